#pragma once
// The one database connection: a QSqlDatabase with the dialect of its format.

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class TDbConnection {
public:
    enum TDialect { dlSQLite, dlAccess };

    TDbConnection();
    ~TDbConnection();
    TDbConnection(const TDbConnection &) = delete;
    TDbConnection &operator=(const TDbConnection &) = delete;

    // Version 2: opens (creating a missing file when CreateMissing) a SQLite file and
    // applies the connection settings in their fixed order. Throws EDatabaseError.
    void OpenSQLite(const QString &FileName, bool CreateMissing = true);
    // Version 1: an Access file through the ODBC driver manager. Throws EDatabaseError.
    void OpenODBC(const QString &FileName, const QString &DriverName, const QString &Password);
    void Close();

    bool Connected() const { return FConnected; }
    TDialect Dialect() const { return FDialect; }
    QString FileName() const { return FFileName; }
    QSqlDatabase Database() const;
    QString ConnectionName() const { return FName; }

    // Runs one statement without parameters or results. Throws EDatabaseError.
    void ExecDirect(const QString &Sql);

    // Nesting transactions. The outermost Start/Commit/Rollback begin and end the
    // database transaction. Inside it, SQLite nests savepoints, so an inner Rollback
    // undoes only the inner work; on other drivers an inner Rollback dooms the outer
    // transaction, whose Commit then rolls back and throws.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FTransactionDepth > 0; }
    // Whether schema statements run inside a transaction and roll back with it.
    bool DdlInTransactions() const { return FDdlInTransactions; }

    // Statements run on the connection since it was created (tests and diagnostics).
    quint64 StatementCount() const { return FStatementCount; }
    void CountStatement() { ++FStatementCount; }

private:
    void ApplySQLiteSettings();
    void ExecControl(const QString &Sql);
    QString SavepointName() const;

    QString FName;
    QString FFileName;
    TDialect FDialect = dlAccess;
    bool FConnected = false;
    int FTransactionDepth = 0;
    bool FRollbackOnly = false;
    bool FDdlInTransactions = false;
    quint64 FStatementCount = 0;
};

// Text of a Qt Sql error, the driver's message first.
QString SqlErrorText(const class QSqlError &Error);
