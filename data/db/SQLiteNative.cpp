/*
 * Reaches SQLite beneath the Qt driver. NativeSQLiteHandle borrows the driver's sqlite3 handle
 * once it has checked, a single time per run, that the driver uses the linked library.
 * TSQLiteStatement prepares, binds, steps and reads statements on that handle. Errors go through
 * ThrowSQLiteError, which finds the handle's connection in a mutex-guarded table kept by
 * TieSQLiteHandle.
 */
#include "SQLiteNative.h"
#include "DbConnection.h"
#include "Exceptions.h"

#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <optional>
#include <utility>

bool SameSQLiteLibrary(const QString &DriverSourceId)
{
    // Libraries built from different sources report different source ids, so equality means the
    // driver and this program share one library.
    return DriverSourceId == QLatin1String(sqlite3_sourceid());
}

namespace {
// The driver's library does not change while the program runs: asked once.
std::optional<bool> DriverOnLinkedLibrary;
} // namespace

sqlite3 *NativeSQLiteHandle(TDbConnection *Connection)
{
    // Only an open SQLite connection has a handle to borrow; other dialects give null.
    if (!Connection || !Connection->Connected() || Connection->Dialect() != TDbConnection::dlSQLite)
        return nullptr;
    const QSqlDatabase Db = Connection->Database();
    if (!Db.driver())
        return nullptr;
    const QVariant H = Db.driver()->handle();
    if (!H.isValid() || qstrcmp(H.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The query runs through the driver itself, so it reports the driver's library; when it fails
    // nothing is cached and the next call asks again.
    if (!DriverOnLinkedLibrary) {
        QSqlQuery Q(Db);
        if (!Q.exec(QStringLiteral("select sqlite_source_id()")) || !Q.next())
            return nullptr;
        DriverOnLinkedLibrary = SameSQLiteLibrary(Q.value(0).toString());
    }
    // A cached false keeps every connection off the direct path; otherwise the variant's payload
    // is the sqlite3 pointer.
    return *DriverOnLinkedLibrary ? *static_cast<sqlite3 *const *>(H.constData()) : nullptr;
}

qint64 TotalChanges(TDbConnection *Connection)
{
    sqlite3 *Db = NativeSQLiteHandle(Connection);
    return Db ? qint64(sqlite3_total_changes64(Db)) : -1;
}

namespace {
bool StartsLikeAMark(const QString &Text)
{
    return !Text.isEmpty() && (Text.front() == QChar(0xFEFF) || Text.front() == QChar(0xFFFE));
}
} // namespace

QString ShieldByteOrderMark(const QString &Text)
{
    // Example: a text beginning with U+FFFE gets U+FEFF in front, which SQLite takes as the mark
    // and drops, storing the U+FFFE as given.
    return StartsLikeAMark(Text) ? QChar(0xFEFF) + Text : Text;
}

QVariant ShieldByteOrderMark(const QVariant &Value)
{
    // Most values are left as they are, without a copy of their text.
    if (Value.typeId() != QMetaType::QString || !StartsLikeAMark(*static_cast<const QString *>(Value.constData())))
        return Value;
    return QVariant(QChar(0xFEFF) + Value.toString());
}

namespace {
// The open connections by their handles (guarded: nothing ties a connection to one thread).
QMutex ConnectionsLock;
// Statements hold only the raw handle, so this table is how their errors find the connection that
// reports them.
QHash<sqlite3 *, TDbConnection *> Connections;
} // namespace

void TieSQLiteHandle(sqlite3 *Db, TDbConnection *Connection)
{
    if (!Db)
        return;
    const QMutexLocker Lock(&ConnectionsLock);
    if (Connection)
        Connections.insert(Db, Connection);
    else
        Connections.remove(Db);
}

void ThrowSQLiteError(sqlite3 *Db)
{
    if (!Db)
        throw EDatabaseError(QStringLiteral("No database connection"));
    // Code and message are taken first, while the handle's last error still describes the failed
    // call.
    const int Code = sqlite3_extended_errcode(Db);
    const QString Message(static_cast<const QChar *>(sqlite3_errmsg16(Db)));
    TDbConnection *Connection = nullptr;
    {
        const QMutexLocker Lock(&ConnectionsLock);
        Connection = Connections.value(Db);
    }
    if (Connection)
        throw Connection->Failure(Code, Message);
    throw SQLiteFailure(Code, Message, QString::fromUtf8(sqlite3_db_filename(Db, "main")));
}

TSQLiteStatement::~TSQLiteStatement()
{
    // Finalizing a null statement does nothing, so an empty or moved-from statement needs no
    // check.
    sqlite3_finalize(FStatement);
}

TSQLiteStatement::TSQLiteStatement(TSQLiteStatement &&Other) noexcept
    : FDb(std::exchange(Other.FDb, nullptr)), FStatement(std::exchange(Other.FStatement, nullptr))
{
}

TSQLiteStatement &TSQLiteStatement::operator=(TSQLiteStatement &&Other) noexcept
{
    if (this != &Other) {
        // The statement held before is finalized first; a self-move is skipped so the kept
        // statement is not finalized.
        sqlite3_finalize(FStatement);
        FDb = std::exchange(Other.FDb, nullptr);
        FStatement = std::exchange(Other.FStatement, nullptr);
    }
    return *this;
}

TSQLiteStatement TSQLiteStatement::Prepare(sqlite3 *Db, const QString &Sql)
{
    TSQLiteStatement St;
    St.FDb = Db;
    const void *Tail = nullptr;
    sqlite3_stmt *S = nullptr;
    // The length is in bytes, two per UTF-16 unit: a 10-character text passes 20.
    if (!Db || sqlite3_prepare16_v2(Db, Sql.utf16(), int(Sql.size() * 2), &S, &Tail) != SQLITE_OK || !S) {
        sqlite3_finalize(S);
        return St;
    }
    // Tail points past the first statement; anything but whitespace after it refuses the whole
    // text, so "select 1; select 2" prepares nothing.
    if (Tail && !QString(static_cast<const QChar *>(Tail)).trimmed().isEmpty()) {
        sqlite3_finalize(S);
        return St;
    }
    St.FStatement = S;
    return St;
}

bool TSQLiteStatement::Bind(int Index, const QVariant &V)
{
    sqlite3_stmt *S = FStatement;
    int Rc;
    // A null variant, or a null QString or QByteArray inside one, binds SQL NULL; an empty
    // non-null text or blob binds an empty value.
    if (V.isNull() || (V.typeId() == QMetaType::QString && static_cast<const QString *>(V.constData())->isNull())
        || (V.typeId() == QMetaType::QByteArray && static_cast<const QByteArray *>(V.constData())->isNull())) {
        Rc = sqlite3_bind_null(S, Index);
    } else {
        switch (V.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray *B = static_cast<const QByteArray *>(V.constData());
            Rc = sqlite3_bind_blob(S, Index, B->constData(), int(B->size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Int:
        case QMetaType::Bool:
            Rc = sqlite3_bind_int(S, Index, V.toInt());
            break;
        case QMetaType::Double:
            Rc = sqlite3_bind_double(S, Index, V.toDouble());
            break;
        // UInt goes through 64 bits so values above 2147483647 stay positive.
        case QMetaType::UInt:
        case QMetaType::LongLong:
            Rc = sqlite3_bind_int64(S, Index, V.toLongLong());
            break;
        case QMetaType::QString: {
            // T must live until the bind returns; SQLITE_TRANSIENT has SQLite copy it.
            const QString T = ShieldByteOrderMark(*static_cast<const QString *>(V.constData()));
            Rc = sqlite3_bind_text16(S, Index, T.unicode(), int(T.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString T = ShieldByteOrderMark(V.toString());
            Rc = sqlite3_bind_text16(S, Index, T.unicode(), int(T.size() * 2), SQLITE_TRANSIENT);
        }
        }
    }
    return Rc == SQLITE_OK;
}

int TSQLiteStatement::ParameterCount() const
{
    return sqlite3_bind_parameter_count(FStatement);
}

int TSQLiteStatement::ColumnCount() const
{
    return sqlite3_column_count(FStatement);
}

QString TSQLiteStatement::ColumnName(int Column) const
{
    return QString(static_cast<const QChar *>(sqlite3_column_name16(FStatement, Column)));
}

void TSQLiteStatement::Reset()
{
    sqlite3_reset(FStatement);
}

bool TSQLiteStatement::Step()
{
    const int Rc = sqlite3_step(FStatement);
    if (Rc == SQLITE_ROW)
        return true;
    if (Rc == SQLITE_DONE)
        return false;
    // Reset first, so the statement can be run again from its start after the error is thrown.
    sqlite3_reset(FStatement);
    ThrowSQLiteError(FDb);
}

qint64 TSQLiteStatement::Int64(int Column) const
{
    return sqlite3_column_int64(FStatement, Column);
}

bool StoresUtf16BigEndian(sqlite3 *Db)
{
    // An unprepared statement, no row, or an error while stepping all count as not big-endian.
    TSQLiteStatement St = TSQLiteStatement::Prepare(Db, QStringLiteral("pragma encoding"));
    try {
        return St.Prepared() && St.Step() && St.Text(0) == QLatin1String("UTF-16be");
    } catch (const EDatabaseError &) {
        return false;
    }
}

QStringView TSQLiteStatement::Text(int Column, bool StoredBigEndian) const
{
    // Only a value stored as text is read raw: its bytes come in big-endian pairs, so 0x00 0x41
    // becomes the unit 0x0041.
    if (StoredBigEndian && sqlite3_column_type(FStatement, Column) == SQLITE_TEXT) {
        // The stored bytes, big-endian code units: turned round here as SQLite would.
        const auto *Bytes = static_cast<const unsigned char *>(sqlite3_column_blob(FStatement, Column));
        const size_t Count = size_t(sqlite3_column_bytes(FStatement, Column)) / 2;
        // FUnits is reused, so a view it backs lasts only until the next Text call on this
        // statement as well as the next step.
        FUnits.resize(Count);
        for (size_t I = 0; I < Count; ++I)
            FUnits[I] = char16_t((Bytes[2 * I] << 8) | Bytes[2 * I + 1]);
        return QStringView(FUnits.data(), qsizetype(Count));
    }
    const auto *Units = static_cast<const QChar *>(sqlite3_column_text16(FStatement, Column));
    if (!Units)
        return QStringView();
    // The byte count is taken after the text16 call and halved into UTF-16 units.
    return QStringView(Units, sqlite3_column_bytes16(FStatement, Column) / qsizetype(sizeof(QChar)));
}

// Type casts SQLite's storage-class code straight to TType, so the enum must match it; the build
// fails otherwise.
static_assert(TSQLiteStatement::Integer == SQLITE_INTEGER && TSQLiteStatement::Float == SQLITE_FLOAT
              && TSQLiteStatement::TextValue == SQLITE_TEXT && TSQLiteStatement::Blob == SQLITE_BLOB
              && TSQLiteStatement::Null == SQLITE_NULL);

TSQLiteStatement::TType TSQLiteStatement::Type(int Column) const
{
    return TType(sqlite3_column_type(FStatement, Column));
}

QVariant TSQLiteStatement::Value(int C) const
{
    sqlite3_stmt *S = FStatement;
    switch (sqlite3_column_type(S, C)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        // The blob is copied, since SQLite's buffer is valid only until the next step.
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(S, C)), sqlite3_column_bytes(S, C)));
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(S, C)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(S, C));
    default: {
        const auto *Text = static_cast<const QChar *>(sqlite3_column_text16(S, C));
        return QVariant(QString(Text, sqlite3_column_bytes16(S, C) / qsizetype(sizeof(QChar))));
    }
    }
}
