#pragma once
// The one database connection: a QSqlDatabase with the dialect of its format.

#include "Exceptions.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <map>
#include <memory>

class QSqlError;
class QSqlQuery;
struct sqlite3;
class TSQLiteStatement;

class TDbConnection {
public:
    enum TDialect { dlSQLite, dlAccess };

    TDbConnection();
    ~TDbConnection();
    TDbConnection(const TDbConnection &) = delete;
    TDbConnection &operator=(const TDbConnection &) = delete;

    // Version 2: opens (creating a missing file when CreateMissing) a SQLite file and
    // applies the connection settings in their fixed order. Unless CreateMissing, a file
    // that is empty or no SQLite database is refused, untouched, and so is a SQLite
    // database whose schema holds none of the program's tables; a file shorter than its
    // header says opens, damaged (CutShort). Throws EDatabaseError.
    void OpenSQLite(const QString &FileName, bool CreateMissing = true);
    // Version 1: an Access file through the ODBC driver manager. Throws EDatabaseError.
    void OpenODBC(const QString &FileName, const QString &DriverName, const QString &Password);
    void Close();

    // What keeps the open SQLite file from taking changes: a read-only file opens for
    // reading only, and a read-only folder refuses the journal that every change needs.
    enum TWriteBlock { wbNone, wbFile, wbFolder };
    TWriteBlock WriteBlock() const;

    bool Connected() const { return FConnected; }
    TDialect Dialect() const { return FDialect; }
    QString FileName() const { return FFileName; }
    QSqlDatabase Database() const;
    QString ConnectionName() const { return FName; }

    // Runs one statement without parameters or results. Throws EDatabaseError.
    void ExecDirect(const QString &Sql);
    // Whether the database has the table Table and, when Column is given, that column in
    // it (names compare as the database compares them: case-insensitively). SQLite answers
    // from its schema; another dialect is asked by reading the column (or every column) of
    // the table, the statement failing when either is missing. False when not connected.
    bool TableExists(const QString &Table, const QString &Column = QString());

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
    // The longest like pattern the database accepts, in UTF-8 bytes; 0 when unknown.
    int LikePatternLimit() const;

    // Statements run on the connection since it was created (tests and diagnostics).
    quint64 StatementCount() const { return FStatementCount; }
    void CountStatement() { ++FStatementCount; }

    // Sql prepared once on the connection's own SQLite handle and kept until the
    // connection closes (statements run again and again: pages of rows by key); null
    // without the direct path or when Sql is refused. Hold it only while it runs.
    std::shared_ptr<TSQLiteStatement> KeptStatement(const QString &Sql);

    // The errors the connection reports. Each one that says the file is damaged is
    // noted: DamageMet.
    // SqlFailure of Error for this connection's file, with the connection's SQLite result
    // code where Qt left it out.
    EDatabaseError Failure(const QSqlError &Error);
    // SQLiteFailure of SQLite's result Code with its text Message, met on the connection's
    // own handle (the direct path), for this connection's file.
    EDatabaseError Failure(int Code, const QString &Message);
    // The failure of a file found damaged by other means than an error of SQLite (a row
    // the file hides): what SQLiteFailure says of a damaged file, naming this connection's.
    EDatabaseError DamageFailure();
    // DamageFailure's text, noting nothing.
    QString DamagedText() const;
    // Whether an error reported since the last open began said that the file is damaged:
    // the file open, or the one that a failed open was given. Closing keeps the answer.
    bool DamageMet() const { return FDamageMet; }
    // Whether the SQLite file opened last is shorter than its header's page count: damage
    // that no read reports (SQLite reads the missing bytes as zeros), met by the open.
    bool CutShort() const { return FCutShort; }
    // Whether SQLite's quick check of Table (its rows and its indexes) finds damage, or
    // fails because of it. False when the check finds nothing, or for another dialect.
    bool TableDamaged(const QString &Table);

private:
    // The SQLite handle of the driver; null for another dialect.
    sqlite3 *DriverHandle() const;
    void ApplySQLiteSettings();
    // Whether the schema of the open SQLite file holds one of the program's tables, read
    // whole. Throws the failure of a schema that cannot be read.
    bool HoldsProgramTables();
    void ExecControl(const QString &Sql);
    QString SavepointName() const;
    // Error, noted when it is damage.
    EDatabaseError Noted(EDatabaseError Error);

    QString FName;
    QString FFileName;
    TDialect FDialect = dlAccess;
    bool FConnected = false;
    bool FDamageMet = false;
    bool FCutShort = false;
    int FTransactionDepth = 0;
    bool FRollbackOnly = false;
    bool FDdlInTransactions = false;
    // Savepoint statements, kept prepared: bulk writes run one pair per row.
    QHash<QString, std::shared_ptr<QSqlQuery>> FControl;
    quint64 FStatementCount = 0;
    std::map<QString, std::shared_ptr<TSQLiteStatement>> FKept;
};

// The writes of a bulk command as one transaction, so that they are synchronised
// to disk once rather than row by row. The writes made before a failure stay: the
// destructor commits too (errors ignored); Commit reports them. A null connection
// makes it a no-op.
class TBulkWrite {
public:
    explicit TBulkWrite(TDbConnection *Connection);
    ~TBulkWrite();
    TBulkWrite(const TBulkWrite &) = delete;
    TBulkWrite &operator=(const TBulkWrite &) = delete;
    void Commit();

private:
    TDbConnection *FConnection;
};

// A table or column name as the SQL composed for it is written: as it is when it is
// a plain name (letters, digits and underscores), otherwise in the dialect's quotes.
QString QuotedIdentifier(const QString &Name, TDbConnection::TDialect Dialect);

// Whether SQLite's result Code (primary or extended), with its text Message, says that
// the database file FileName (empty when unknown) is no sound database of a format it
// reads: damaged pages, no database at all, a schema that does not parse, or a format
// number beyond the ones it knows (a plain refusal to write, when neither the file nor
// its folder refuses writes). Every check and copy of a database sorts failures so.
bool IsDamageError(int Code, const QString &Message, const QString &FileName);

// The first sentence of what the program says of a damaged database file: that the file
// (FileName, or the database file when empty) is damaged.
QString DamagedFileLead(const QString &FileName);

// What SQLite's quick check (every page, row and index entry, short of comparing the
// indexes with their tables) says of the SQLite database file FileName, read at one
// moment by a connection of its own (TDatabaseRead: a commit under way is waited for, a
// crashed writer's journal rolled back): sound, damaged, or not checked (the file could
// not be read for another reason: no access, a journal that cannot be rolled back, a
// lock not had in time, no memory, a read error of the disk; or it is not a regular file,
// which is never opened). A file shorter than its header says, or that passes the check
// but lacks one of Tables (an empty file passes it), counts as damaged.
enum TFileCheck { fcSound, fcDamaged, fcNotChecked };
TFileCheck QuickCheckFile(const QString &FileName, const QStringList &Tables = {});

// A Qt Sql error as the program reports it, the driver's message first; SQLite's errors
// as SQLiteFailure reports them, for the database file FileName.
EDatabaseError SqlFailure(const QSqlError &Error, const QString &FileName);
// SQLite's result Code (primary or extended) as the program reports it: in words of ours
// that say what to do; Message (SQLite's own text) for the codes without such words. It
// says Damage when the words say that the file is damaged. FileName is the database file
// (empty when unknown): a damaged file is named, and a refused write is put down to a
// read-only file or folder only when one of them is.
EDatabaseError SQLiteFailure(int Code, const QString &Message, const QString &FileName);
