#include "DbConnection.h"
#include "BackupNames.h"
#include "DbFile.h"
#include "Exceptions.h"
#include "SQLiteNative.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <cstddef>
#include <algorithm>
#include <utility>
#include <vector>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace {
QAtomicInt ConnectionCounter;

// How long a check waits for another program's write to the database to end.
constexpr int CheckBusyWaitMs = 10000;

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

// Whether this process may write Path, asked as the file system answers its writes:
// with the effective rights of the process.
bool Writable(const QString &Path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(Path).constData(), W_OK, AT_EACCESS) == 0;
}

} // namespace

bool IsDamageError(int Code, const QString &Message, const QString &FileName)
{
    switch (Code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return true;
    case SQLITE_ERROR:
        return Message.startsWith(QLatin1String("malformed database schema"))
               || Message == QLatin1String("unsupported file format");
    case SQLITE_READONLY:
        // SQLite refuses writes also to a file whose header names a write version it does
        // not know: that is damage when neither the file nor its folder refuses writes.
        // Its other refusals (a journal that cannot be rolled back, a lock that cannot be
        // had, a file moved away) never are.
        return Code == SQLITE_READONLY && !FileName.isEmpty() && Writable(FileName)
               && Writable(QFileInfo(FileName).absolutePath());
    default:
        return false;
    }
}

namespace {

// Whether FileName's folder holds no backup copy of it; false when the file is not known.
// A backup copy opened has the other copies of its database beside it.
bool NoBackupCopy(const QString &FileName)
{
    if (FileName.isEmpty())
        return false;
    const QString Database = DatabaseOfBackup(FileName);
    const QString Own = QFileInfo(FileName).fileName();
    const QStringList Copies = FindBackupFiles(Database.isEmpty() ? FileName : Database);
    return std::none_of(Copies.cbegin(), Copies.cend(),
                        [&](const QString &Copy) { return QFileInfo(Copy).fileName() != Own; });
}

const QString NoBackupCopyText = QStringLiteral(" There is no backup copy of it in its folder.");

QString DamagedFileText(const QString &FileName)
{
    if (NoBackupCopy(FileName))
        return DamagedFileLead(FileName) + NoBackupCopyText;
    return DamagedFileLead(FileName)
           + QStringLiteral(" Open a backup copy of the database (a file in the same folder whose name holds "
                            "\"_qvdl_backup_\") to go on with the data as it was when the copy was made.");
}

QString NotADatabaseLead(const QString &FileName)
{
    return QStringLiteral("The file '") + FileName + QStringLiteral("' is not a Quovadrel UE database: ");
}

// SQLite's file header: its magic text (16 bytes with the closing zero), then fields of
// which some have one value or a few. A file with those fields but another beginning is
// a database whose first bytes were overwritten: damage, which SQLite's open reports.
bool BeginsAsDatabase(const unsigned char *Header, qint64 Size)
{
    const qsizetype Length = qsizetype(std::min<qint64>(Size, 100));
    if (HasSQLiteMagic(Header, Length))
        return true;
    if (Size < 100)
        return false;
    return HeaderPageSize(Header, Length) != 0 && Header[21] == 64 && Header[22] == 32 && Header[23] == 32;
}

// What the program says of the file FileName when it is no SQLite database at all; empty
// when it begins as one, or cannot be read (SQLite's open then says why). The file is
// read through SQLite's own file layer: closing a descriptor of our own would end the
// locks that another connection of this process holds on the file.
QString NotADatabaseText(const QString &FileName)
{
    const QString Lead = NotADatabaseLead(FileName);
    // Never opened: a named pipe would wait for a writer.
    if (!IsRegularFile(FileName))
        return Lead + QStringLiteral("it is not a database file.");
    sqlite3_vfs *Vfs = sqlite3_vfs_find(nullptr);
    if (!Vfs)
        return QString();
    const QByteArray Path = QFile::encodeName(QFileInfo(FileName).absoluteFilePath());
    auto *Name = sqlite3_create_filename(Path.constData(), "", "", 0, nullptr);
    const auto FreeName = qScopeGuard([&] { sqlite3_free_filename(Name); });
    if (!Name)
        return QString();
    std::vector<std::max_align_t> Space((size_t(Vfs->szOsFile) + sizeof(std::max_align_t) - 1)
                                        / sizeof(std::max_align_t));
    auto *File = reinterpret_cast<sqlite3_file *>(Space.data());
    int OpenedAs = 0;
    const int Opened = Vfs->xOpen(Vfs, Name, File, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &OpenedAs);
    const auto CloseFile = qScopeGuard([&] {
        if (File->pMethods)
            File->pMethods->xClose(File);
    });
    sqlite3_int64 Size = 0;
    if (Opened != SQLITE_OK || File->pMethods->xFileSize(File, &Size) != SQLITE_OK)
        return QString();
    if (Size == 0)
        return Lead + QStringLiteral("it is empty.");
    unsigned char Header[100] = {};
    const int Read = File->pMethods->xRead(File, Header, sizeof Header, 0);
    if (Read != SQLITE_OK && Read != SQLITE_IOERR_SHORT_READ)
        return QString();
    return BeginsAsDatabase(Header, Size) ? QString() : Lead + QStringLiteral("it is not a database file.");
}

} // namespace

QString DamagedFileLead(const QString &FileName)
{
    return QStringLiteral("The database file")
           + (FileName.isEmpty() ? QString() : QStringLiteral(" '") + FileName + QLatin1Char('\''))
           + QStringLiteral(" is damaged, so its data cannot be read or changed safely.");
}

TFileCheck QuickCheckFile(const QString &FileName, const QStringList &Tables)
{
    const TDatabaseRead Read(FileName, CheckBusyWaitMs);
    // A failure to open or to check is damage only when SQLite says the file is damaged.
    const auto Failed = [&] {
        const int Code = Read.Db() ? sqlite3_extended_errcode(Read.Db()) : Read.Result();
        const QString Text = Read.Db() ? QString::fromUtf8(sqlite3_errmsg(Read.Db())) : QString();
        return IsDamageError(Code, Text, FileName) ? fcDamaged : fcNotChecked;
    };
    if (Read.Result() != SQLITE_OK)
        return Failed();
    sqlite3 *Db = Read.Db();
    // A file cut short passes the check below: SQLite reads the bytes it lacks as zeros.
    const std::optional<bool> Whole = Read.Whole();
    if (!Whole)
        return fcNotChecked;
    if (!*Whole)
        return fcDamaged;
    sqlite3_stmt *Check = nullptr;
    // One row "ok" when the check finds nothing, otherwise a row for each fault.
    int Rc = sqlite3_prepare_v2(Db, "PRAGMA quick_check", -1, &Check, nullptr);
    const auto EndCheck = qScopeGuard([&] { sqlite3_finalize(Check); });
    bool Sound = false;
    bool Faults = false;
    if (Rc == SQLITE_OK) {
        while ((Rc = sqlite3_step(Check)) == SQLITE_ROW) {
            const auto *Text = reinterpret_cast<const char *>(sqlite3_column_text(Check, 0));
            if (Text && qstrcmp(Text, "ok") == 0)
                Sound = true;
            else
                Faults = true;
        }
    }
    if (Rc != SQLITE_DONE && Rc != SQLITE_OK)
        return Failed();
    if (Faults)
        return fcDamaged;
    if (!Sound)
        return fcNotChecked;
    if (Tables.isEmpty())
        return fcSound;
    sqlite3_stmt *Find = nullptr;
    const auto EndFind = qScopeGuard([&] { sqlite3_finalize(Find); });
    if (sqlite3_prepare_v2(Db, "select 1 from sqlite_master where type = 'table' and lower(name) = lower(?1)", -1,
                           &Find, nullptr)
        != SQLITE_OK)
        return Failed();
    for (const QString &Table : Tables) {
        const QByteArray Name = Table.toUtf8();
        sqlite3_reset(Find);
        sqlite3_bind_text(Find, 1, Name.constData(), int(Name.size()), SQLITE_TRANSIENT);
        Rc = sqlite3_step(Find);
        if (Rc == SQLITE_DONE)
            return fcDamaged;
        if (Rc != SQLITE_ROW)
            return Failed();
    }
    return fcSound;
}

namespace {
// The driver's message of Error.
QString DriverMessage(const QSqlError &Error)
{
    QString Text = Error.databaseText();
    if (Text.isEmpty())
        Text = Error.driverText();
    if (Text.isEmpty())
        Text = Error.text();
    return Text;
}
} // namespace

EDatabaseError SqlFailure(const QSqlError &Error, const QString &FileName)
{
    const QString Text = DriverMessage(Error);
    // QSQLITE gives SQLite's result code as the native code; QODBC marks its own texts.
    bool IsCode = false;
    const int Code = Error.nativeErrorCode().toInt(&IsCode);
    if (IsCode && !Error.driverText().startsWith(QLatin1String("QODBC")))
        return SQLiteFailure(Code, Text, FileName);
    return EDatabaseError(Text);
}

EDatabaseError SQLiteFailure(int Code, const QString &Message, const QString &FileName)
{
    if (IsDamageError(Code, Message, FileName))
        return EDatabaseError(DamagedFileText(FileName), true);
    switch (Code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return EDatabaseError(
            QStringLiteral("Another program has the database open (perhaps another Quovadrel UE). Close the "
                           "database in that program, then try again."));
    case SQLITE_READONLY:
        return EDatabaseError(
            QStringLiteral("The database file or its folder is read-only, so the change cannot be saved. Allow "
                           "writing to both, or use Database Save As to save a copy in a folder where you may "
                           "write."));
    case SQLITE_FULL:
        return EDatabaseError(
            QStringLiteral("The disk that holds the database is full, so the change cannot be saved. Free some "
                           "space on it, then try again."));
    case SQLITE_CANTOPEN:
        return EDatabaseError(
            QStringLiteral("The database file cannot be opened: the file or its folder is missing, or you are not "
                           "allowed to read and write them. Check the name and the permissions of the file and "
                           "its folder."));
    case SQLITE_ERROR: {
        // A plain error has no code of its own: a missing expression table is known by its text.
        static const QRegularExpression MissingExpTable(QStringLiteral("^no such table: (?:main\\.)?(EXP\\d+)$"),
                                                        QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch M = MissingExpTable.match(Message);
        if (M.hasMatch())
            return EDatabaseError(
                QStringLiteral("The expressions of this glossary (table ") + M.captured(1)
                    + QStringLiteral(") are missing from the database, which is damaged.")
                    + (NoBackupCopy(FileName)
                           ? NoBackupCopyText
                           : QStringLiteral(" Open a backup copy of the database (a file whose name holds "
                                            "\"_qvdl_backup_\") to get them back.")),
                true);
        break;
    }
    default:
        break;
    }
    return EDatabaseError(Message);
}

TDbConnection::TDbConnection() : FName(QStringLiteral("qvconn_%1").arg(ConnectionCounter.fetchAndAddOrdered(1))) {}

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
    FDamageMet = false;
    FCutShort = false;
    if (!CreateMissing) {
        if (!QFileInfo::exists(FileName))
            throw EDatabaseError(QStringLiteral("File '%1' not found").arg(FileName));
        // Before SQLite opens it: SQLite takes an empty file for a new database.
        if (const QString Refusal = NotADatabaseText(FileName); !Refusal.isEmpty())
            throw EDatabaseError(Refusal);
    }
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        if (!Db.isValid())
            throw EDatabaseError(QStringLiteral("The SQLite driver (QSQLITE) is not available"));
        Db.setDatabaseName(FileName);
        // The busy timeout is the driver's connect option; the other settings follow as pragmas.
        Db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        if (!Db.open()) {
            const EDatabaseError Failed = Noted(SqlFailure(Db.lastError(), FileName));
            Db = QSqlDatabase();
            QSqlDatabase::removeDatabase(FName);
            throw Failed;
        }
    }
    FDialect = dlSQLite;
    FFileName = FileName;
    FConnected = true;
    FDdlInTransactions = true;
    TieSQLiteHandle(DriverHandle(), this);
    try {
        ApplySQLiteSettings();
        // Reading the schema proves the file is a database and takes the (kept) lock.
        if (!HoldsProgramTables() && !CreateMissing)
            throw EDatabaseError(NotADatabaseLead(FileName)
                                 + QStringLiteral("it holds no glossaries of this program."));
    } catch (...) {
        Close();
        throw;
    }
    if (CreateMissing)
        return;
    // The read of the schema took SQLite's lock, which the connection keeps: no commit of
    // another program is half-written in the file now.
    const std::optional<bool> Whole = MainFileIsWhole(DriverHandle());
    if (Whole && !*Whole) {
        FCutShort = true;
        FDamageMet = true;
    }
}

bool TDbConnection::HoldsProgramTables()
{
    QSqlQuery Q(Database());
    Q.setForwardOnly(true);
    ++FStatementCount;
    // The count reads every row: a schema that cannot be read whole is damage, whatever
    // it names.
    if (!Q.exec(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name collate nocase in "
                               "('GLOS', 'CONFIG', 'SORTCONF', 'FONTSTYLES')"))
        || !Q.next())
        throw Failure(Q.lastError());
    return Q.value(0).toInt() > 0;
}

void TDbConnection::ApplySQLiteSettings()
{
    // UTF-16 big-endian: SQLite compares text bytewise, and only the big-endian form
    // orders by code point. The pragma has effect only on a file without tables.
    ExecDirect(QStringLiteral("PRAGMA encoding = \"UTF-16be\""));
    ExecDirect(QStringLiteral("PRAGMA cache_size = 10000"));
    ExecDirect(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    ExecDirect(QStringLiteral("PRAGMA synchronous = FULL"));
    ExecDirect(QStringLiteral("PRAGMA journal_mode = DELETE"));
    ExecDirect(QStringLiteral("PRAGMA foreign_keys = ON"));
}

TDbConnection::TWriteBlock TDbConnection::WriteBlock() const
{
    if (!FConnected || FDialect != dlSQLite)
        return wbNone;
    if (!Writable(FFileName))
        return wbFile;
    if (!Writable(QFileInfo(FFileName).absolutePath()))
        return wbFolder;
    return wbNone;
}

void TDbConnection::OpenODBC(const QString &FileName, const QString &DriverName, const QString &Password)
{
    Close();
    FDamageMet = false;
    FCutShort = false;
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FName);
        if (!Db.isValid())
            throw EDatabaseError(QStringLiteral("The ODBC driver (QODBC) is not available"));
        QString Conn = QStringLiteral("DRIVER={%1};DBQ=%2;").arg(DriverName, FileName);
        Db.setDatabaseName(Conn);
        Db.setPassword(Password);
        if (!Db.open(QString(), Password)) {
            const EDatabaseError Failed = Noted(SqlFailure(Db.lastError(), FileName));
            Db = QSqlDatabase();
            QSqlDatabase::removeDatabase(FName);
            throw Failed;
        }
    }
    FDialect = dlAccess;
    FFileName = FileName;
    FConnected = true;
    FDdlInTransactions = OdbcDdlInTransactions(Database());
}

void TDbConnection::Close()
{
    FControl.clear();
    // The driver closes no handle that still has statements of ours.
    FKept.clear();
    if (sqlite3 *Db = DriverHandle())
        TieSQLiteHandle(Db, nullptr);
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

QString QuotedIdentifier(const QString &Name, TDbConnection::TDialect Dialect)
{
    static const QRegularExpression Plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (Plain.match(Name).hasMatch())
        return Name;
    if (Dialect == TDbConnection::dlAccess)
        return QLatin1Char('[') + QString(Name).replace(QLatin1Char(']'), QStringLiteral("]]")) + QLatin1Char(']');
    return QLatin1Char('"') + QString(Name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

std::shared_ptr<TSQLiteStatement> TDbConnection::KeptStatement(const QString &Sql)
{
    if (const auto It = FKept.find(Sql); It != FKept.end())
        return It->second;
    sqlite3 *Db = NativeSQLiteHandle(this);
    if (!Db)
        return nullptr;
    auto St = std::make_shared<TSQLiteStatement>(TSQLiteStatement::Prepare(Db, Sql));
    if (!St->Prepared())
        return nullptr;
    // Texts made from a search's words vary: the kept ones stay few.
    if (FKept.size() >= 64)
        FKept.clear();
    FKept.emplace(Sql, St);
    return St;
}

void TDbConnection::ExecDirect(const QString &Sql)
{
    QSqlQuery Q(Database());
    ++FStatementCount;
    if (!Q.exec(Sql))
        throw Failure(Q.lastError());
}

bool TDbConnection::TableExists(const QString &Table, const QString &Column)
{
    if (!FConnected)
        return false;
    QSqlQuery Q(Database());
    Q.setForwardOnly(true);
    ++FStatementCount;
    if (FDialect != dlSQLite)
        return Q.exec(QStringLiteral("select ") + (Column.isEmpty() ? QStringLiteral("*") : Column)
                      + QStringLiteral(" from ") + Table);
    if (Column.isEmpty()) {
        Q.prepare(
            QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = ? collate nocase"));
        Q.addBindValue(Table);
    } else {
        Q.prepare(QStringLiteral("select count(*) from pragma_table_info(?) where name = ? collate nocase"));
        Q.addBindValue(Table);
        Q.addBindValue(Column);
    }
    if (!Q.exec() || !Q.next())
        throw Failure(Q.lastError());
    return Q.value(0).toInt() > 0;
}

sqlite3 *TDbConnection::DriverHandle() const
{
    if (!FConnected || FDialect != dlSQLite)
        return nullptr;
    const QVariant H = Database().driver()->handle();
    if (qstrcmp(H.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(H.constData());
}

int TDbConnection::LikePatternLimit() const
{
    sqlite3 *Db = DriverHandle();
    return Db ? sqlite3_limit(Db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1) : 0;
}

EDatabaseError TDbConnection::Noted(EDatabaseError Error)
{
    if (Error.Damage())
        FDamageMet = true;
    return Error;
}

EDatabaseError TDbConnection::Failure(const QSqlError &Error)
{
    // Qt leaves SQLite's result code out of some errors (a failed commit); the connection still holds it.
    if (Error.nativeErrorCode().isEmpty())
        if (sqlite3 *Db = DriverHandle(); Db && sqlite3_errcode(Db) != SQLITE_OK)
            return Failure(sqlite3_extended_errcode(Db), DriverMessage(Error));
    return Noted(SqlFailure(Error, FFileName));
}

EDatabaseError TDbConnection::Failure(int Code, const QString &Message)
{
    return Noted(SQLiteFailure(Code, Message, FFileName));
}

QString TDbConnection::DamagedText() const
{
    return SQLiteFailure(SQLITE_CORRUPT, QString(), FFileName).Message();
}

EDatabaseError TDbConnection::DamageFailure()
{
    return Failure(SQLITE_CORRUPT, QString());
}

bool TDbConnection::TableDamaged(const QString &Table)
{
    if (!FConnected || FDialect != dlSQLite)
        return false;
    QSqlQuery Q(Database());
    Q.setForwardOnly(true);
    ++FStatementCount;
    // One row "ok" when the check finds nothing, otherwise a row for each fault.
    if (Q.prepare(QStringLiteral("select * from pragma_quick_check(?)"))) {
        Q.addBindValue(Table);
        if (Q.exec() && Q.next())
            return Q.value(0).toString() != QLatin1String("ok");
    }
    const QSqlError Error = Q.lastError();
    if (!Error.isValid())
        return false;
    bool IsCode = false;
    int Code = Error.nativeErrorCode().toInt(&IsCode);
    if (!IsCode)
        if (sqlite3 *Db = DriverHandle())
            Code = sqlite3_extended_errcode(Db);
    return IsDamageError(Code, Error.databaseText(), FFileName);
}

// Transaction control is not counted as a statement.
void TDbConnection::ExecControl(const QString &Sql)
{
    std::shared_ptr<QSqlQuery> &Q = FControl[Sql];
    if (!Q) {
        auto Prepared = std::make_shared<QSqlQuery>(Database());
        if (!Prepared->prepare(Sql)) {
            FControl.remove(Sql);
            throw Failure(Prepared->lastError());
        }
        Q = std::move(Prepared);
    }
    if (!Q->exec())
        throw Failure(Q->lastError());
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
            throw Failure(Db.lastError());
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
        const EDatabaseError Failed = Failure(Db.lastError());
        Db.rollback();
        throw Failed;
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

TBulkWrite::TBulkWrite(TDbConnection *Connection) : FConnection(Connection)
{
    if (FConnection)
        FConnection->StartTransaction();
}

TBulkWrite::~TBulkWrite()
{
    try {
        Commit();
    } catch (...) {
    }
}

void TBulkWrite::Commit()
{
    if (TDbConnection *C = std::exchange(FConnection, nullptr))
        C->Commit();
}
