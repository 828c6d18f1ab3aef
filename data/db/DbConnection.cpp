#include "DbConnection.h"
#include "Exceptions.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sql.h>
#include <sqlext.h>

namespace {
QAtomicInt ConnectionCounter;

// The driver's own answer (SQL_TXN_CAPABLE): only SQL_TC_ALL keeps schema
// statements inside a transaction; the other answers commit or ignore them.
bool OdbcDdlInTransactions(const QSqlDatabase &Db)
{
    const QVariant V = Db.driver() ? Db.driver()->handle() : QVariant();
    if (!V.isValid() || !V.constData())
        return false;
    SQLHDBC Handle = *static_cast<SQLHDBC const *>(V.constData());
    SQLUSMALLINT Capable = SQL_TC_NONE;
    const SQLRETURN Rc = SQLGetInfo(Handle, SQL_TXN_CAPABLE, &Capable, sizeof(Capable), nullptr);
    return SQL_SUCCEEDED(Rc) && Capable == SQL_TC_ALL;
}
} // namespace

QString SqlErrorText(const QSqlError &Error)
{
    QString Text = Error.databaseText();
    if (Text.isEmpty())
        Text = Error.driverText();
    if (Text.isEmpty())
        Text = Error.text();
    return Text;
}

TDbConnection::TDbConnection()
    : FName(QStringLiteral("qvconn_%1").arg(ConnectionCounter.fetchAndAddOrdered(1)))
{
}

TDbConnection::~TDbConnection()
{
    Close();
}

QSqlDatabase TDbConnection::Database() const
{
    return QSqlDatabase::database(FName, false);
}

void TDbConnection::OpenSQLite(const QString &FileName, bool CreateMissing)
{
    Close();
    if (!CreateMissing && !QFileInfo::exists(FileName))
        throw EDatabaseError(QStringLiteral("File '%1' not found").arg(FileName));
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        if (!Db.isValid())
            throw EDatabaseError(QStringLiteral("The SQLite driver (QSQLITE) is not available"));
        Db.setDatabaseName(FileName);
        // The busy timeout is the driver's connect option; the other settings follow as pragmas.
        Db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        if (!Db.open()) {
            const QString Msg = SqlErrorText(Db.lastError());
            Db = QSqlDatabase();
            QSqlDatabase::removeDatabase(FName);
            throw EDatabaseError(Msg);
        }
    }
    FDialect = dlSQLite;
    FFileName = FileName;
    FConnected = true;
    FDdlInTransactions = true;
    try {
        ApplySQLiteSettings();
    } catch (...) {
        Close();
        throw;
    }
}

void TDbConnection::ApplySQLiteSettings()
{
    // UTF-16 big-endian: SQLite compares text bytewise, and only the big-endian form
    // orders by code point. The pragma has effect only on a file without tables.
    ExecDirect(QStringLiteral("PRAGMA encoding = \"UTF-16be\""));
    ExecDirect(QStringLiteral("PRAGMA cache_size = 10000"));
    ExecDirect(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    ExecDirect(QStringLiteral("PRAGMA synchronous = OFF"));
    ExecDirect(QStringLiteral("PRAGMA journal_mode = DELETE"));
    ExecDirect(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Reading the schema proves the file is a database and takes the (kept) lock.
    ExecDirect(QStringLiteral("select count(*) from sqlite_master"));
}

void TDbConnection::OpenODBC(const QString &FileName, const QString &DriverName, const QString &Password)
{
    Close();
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FName);
        if (!Db.isValid())
            throw EDatabaseError(QStringLiteral("The ODBC driver (QODBC) is not available"));
        QString Conn = QStringLiteral("DRIVER={%1};DBQ=%2;").arg(DriverName, FileName);
        Db.setDatabaseName(Conn);
        Db.setPassword(Password);
        if (!Db.open(QString(), Password)) {
            const QString Msg = SqlErrorText(Db.lastError());
            Db = QSqlDatabase();
            QSqlDatabase::removeDatabase(FName);
            throw EDatabaseError(Msg);
        }
    }
    FDialect = dlAccess;
    FFileName = FileName;
    FConnected = true;
    FDdlInTransactions = OdbcDdlInTransactions(Database());
}

void TDbConnection::Close()
{
    if (QSqlDatabase::contains(FName)) {
        {
            QSqlDatabase Db = QSqlDatabase::database(FName, false);
            if (FTransactionDepth > 0 && Db.isOpen())
                Db.rollback();
            Db.close();
        }
        QSqlDatabase::removeDatabase(FName);
    }
    FConnected = false;
    FTransactionDepth = 0;
    FRollbackOnly = false;
    FDdlInTransactions = false;
    FFileName.clear();
}

void TDbConnection::ExecDirect(const QString &Sql)
{
    QSqlQuery Q(Database());
    ++FStatementCount;
    if (!Q.exec(Sql))
        throw EDatabaseError(SqlErrorText(Q.lastError()));
}

// Transaction control is not counted as a statement.
void TDbConnection::ExecControl(const QString &Sql)
{
    QSqlQuery Q(Database());
    if (!Q.exec(Sql))
        throw EDatabaseError(SqlErrorText(Q.lastError()));
}

QString TDbConnection::SavepointName() const
{
    return QStringLiteral("qv_level%1").arg(FTransactionDepth);
}

void TDbConnection::StartTransaction()
{
    if (FTransactionDepth == 0) {
        QSqlDatabase Db = Database();
        if (!Db.transaction())
            throw EDatabaseError(SqlErrorText(Db.lastError()));
        FRollbackOnly = false;
    } else if (FDialect == dlSQLite) {
        ExecControl(QStringLiteral("savepoint ") + SavepointName());
    }
    ++FTransactionDepth;
}

void TDbConnection::Commit()
{
    if (FTransactionDepth <= 0)
        return;
    if (FTransactionDepth > 1) {
        --FTransactionDepth;
        if (FDialect == dlSQLite)
            ExecControl(QStringLiteral("release ") + SavepointName());
        return;
    }
    FTransactionDepth = 0;
    QSqlDatabase Db = Database();
    if (FRollbackOnly) {
        Db.rollback();
        FRollbackOnly = false;
        throw EDatabaseError(QStringLiteral("Transaction rolled back"));
    }
    if (!Db.commit()) {
        const QString Msg = SqlErrorText(Db.lastError());
        Db.rollback();
        throw EDatabaseError(Msg);
    }
}

void TDbConnection::Rollback()
{
    if (FTransactionDepth <= 0)
        return;
    if (FTransactionDepth > 1) {
        --FTransactionDepth;
        if (FDialect != dlSQLite) {
            FRollbackOnly = true;
            return;
        }
        const QString Name = SavepointName();
        try {
            ExecControl(QStringLiteral("rollback to ") + Name);
            ExecControl(QStringLiteral("release ") + Name);
        } catch (const EDatabaseError &) {
            // The savepoint is gone with the whole transaction (SQLite rolls back by
            // itself on some errors): the outer levels cannot commit any more.
            FRollbackOnly = true;
        }
        return;
    }
    FTransactionDepth = 0;
    FRollbackOnly = false;
    Database().rollback();
}
