/*
 * Begins the connection's transaction when constructed and ends it at most once: Commit and
 * Rollback each take the connection out with std::exchange before acting, so later calls do
 * nothing.
 */
#include "DbTransaction.h"
#include "DbConnection.h"

#include <utility>

TDbTransaction::TDbTransaction(TDbConnection *Connection) : FConnection(Connection)
{
    if (FConnection)
        FConnection->StartTransaction();
}

void TDbTransaction::Commit()
{
    if (TDbConnection *C = std::exchange(FConnection, nullptr))
        C->Commit();
}

void TDbTransaction::Rollback() noexcept
{
    if (TDbConnection *C = std::exchange(FConnection, nullptr)) {
        try {
            C->Rollback();
        } catch (...) {
            // Runs in destructors during unwinding: nothing may escape.
        }
    }
}
