#include "DbConnection.h"
#include "Exceptions.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QAtomicInt ConnectionCounter;
}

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
    FFileName.clear();
}

void TDbConnection::ExecDirect(const QString &Sql)
{
    QSqlQuery Q(Database());
    ++FStatementCount;
    if (!Q.exec(Sql))
        throw EDatabaseError(SqlErrorText(Q.lastError()));
}

void TDbConnection::StartTransaction()
{
    if (FTransactionDepth == 0) {
        QSqlDatabase Db = Database();
        if (!Db.transaction())
            throw EDatabaseError(SqlErrorText(Db.lastError()));
        FRollbackOnly = false;
    }
    ++FTransactionDepth;
}

void TDbConnection::Commit()
{
    if (FTransactionDepth <= 0)
        return;
    if (--FTransactionDepth > 0)
        return;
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
    if (--FTransactionDepth > 0) {
        // An inner rollback dooms the outer transaction.
        FRollbackOnly = true;
        return;
    }
    FRollbackOnly = false;
    Database().rollback();
}
