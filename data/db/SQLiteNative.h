#pragma once
// The direct path to SQLite, beside Qt Sql, for reading large results without the
// driver's per-row copies. It is used only on connections whose driver runs on the
// SQLite library this program links; values read here are what the QSQLITE driver
// returns for the same columns.

#include <QString>
#include <QStringView>
#include <QVariant>

#include <string>

struct sqlite3;
struct sqlite3_stmt;
class TDbConnection;

// Whether a driver reporting this sqlite_source_id() runs on the linked library.
bool SameSQLiteLibrary(const QString &DriverSourceId);

// The connection's SQLite handle, borrowed from its driver; null when the connection
// is not SQLite or its driver runs on another SQLite library.
sqlite3 *NativeSQLiteHandle(TDbConnection *Connection);

// Rows the connection has written since it opened; -1 without the direct path.
qint64 TotalChanges(TDbConnection *Connection);

// SQLite takes a UTF-16 text that begins with U+FEFF or U+FFFE for one that begins
// with a byte-order mark: it drops the first, and reads the whole text byte-swapped
// after the second. A text bound as UTF-16 that begins with either gets one U+FEFF
// more in front, the mark of the order it is in, which SQLite drops: what is stored
// is the text as given.
QString ShieldByteOrderMark(const QString &Text);
QVariant ShieldByteOrderMark(const QVariant &Value);

// Whether the database stores its texts as UTF-16 in big-endian order.
bool StoresUtf16BigEndian(sqlite3 *Db);

// Ties the SQLite handle Db to Connection, whose driver's handle it is, while the
// connection is open (a null Connection unties it): the errors met on the handle are the
// connection's, naming its file as it was given.
void TieSQLiteHandle(sqlite3 *Db, TDbConnection *Connection);

// The handle's last error as an EDatabaseError, reported by the connection tied to the
// handle (TDbConnection::Failure); a handle tied to none names SQLite's file name.
[[noreturn]] void ThrowSQLiteError(sqlite3 *Db);

// One prepared statement, finalized with its owner; moving it moves the ownership.
class TSQLiteStatement {
public:
    TSQLiteStatement() = default;
    ~TSQLiteStatement();
    TSQLiteStatement(TSQLiteStatement &&Other) noexcept;
    TSQLiteStatement &operator=(TSQLiteStatement &&Other) noexcept;
    TSQLiteStatement(const TSQLiteStatement &) = delete;
    TSQLiteStatement &operator=(const TSQLiteStatement &) = delete;

    // Sql prepared on Db; nothing prepared when the text is not exactly one valid statement.
    static TSQLiteStatement Prepare(sqlite3 *Db, const QString &Sql);
    bool Prepared() const { return FStatement != nullptr; }
    // 1-based, bound as the QSQLITE driver binds the value; false when refused.
    bool Bind(int Index, const QVariant &Value);
    int ParameterCount() const;
    int ColumnCount() const;
    QString ColumnName(int Column) const;
    // Back to before the first row, keeping the bound values.
    void Reset();
    // True on a row, false at the end; throws EDatabaseError on failure.
    bool Step();
    // The storage class of the column's value in the current row.
    enum TType { Integer = 1, Float = 2, TextValue = 3, Blob = 4, Null = 5 };
    TType Type(int Column) const;
    // The column of the current row as the QSQLITE driver reads it; NULL is invalid.
    QVariant Value(int Column) const;
    qint64 Int64(int Column) const;
    // The column as text, valid until the next step; a null view for NULL. On a
    // database that stores UTF-16 big-endian (StoredBigEndian), a stored text is read
    // as it is stored, without SQLite's converted copy of it.
    QStringView Text(int Column, bool StoredBigEndian = false) const;

private:
    mutable std::u16string FUnits;
    sqlite3 *FDb = nullptr;
    sqlite3_stmt *FStatement = nullptr;
};
