#include "DbFile.h"
#include "DbConnection.h"

#include <QFile>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

void (*LockedCopyHook)(const QString &FileName) = nullptr;

namespace {

quint32 BigEndian32(const unsigned char *P)
{
    return quint32(P[0]) << 24 | quint32(P[1]) << 16 | quint32(P[2]) << 8 | quint32(P[3]);
}

// The file that SQLite's connection Db reads for its main database; null when it has none.
sqlite3_file *MainFile(sqlite3 *Db)
{
    sqlite3_file *File = nullptr;
    if (sqlite3_file_control(Db, "main", SQLITE_FCNTL_FILE_POINTER, &File) != SQLITE_OK || !File || !File->pMethods)
        return nullptr;
    return File;
}

} // namespace

bool HasSQLiteMagic(const unsigned char *Header, qsizetype Length)
{
    return Length >= 16 && std::memcmp(Header, "SQLite format 3", 16) == 0;
}

qint64 HeaderPageSize(const unsigned char *Header, qsizetype Length)
{
    if (Length < 18)
        return 0;
    const qint64 Stored = quint32(Header[16]) << 8 | Header[17];
    if (Stored == 1)
        return 65536;
    return Stored >= 512 && Stored <= 32768 && (Stored & (Stored - 1)) == 0 ? Stored : 0;
}

bool LongEnoughForHeader(const unsigned char *Header, qsizetype Length, qint64 Size)
{
    const qint64 PageSize = HeaderPageSize(Header, Length);
    if (Length < 100 || !HasSQLiteMagic(Header, Length) || PageSize == 0)
        return true;
    const quint32 Pages = BigEndian32(Header + 28);
    if (Pages == 0 || BigEndian32(Header + 24) != BigEndian32(Header + 92))
        return true;
    // Bytes after the last page are never read: only a file cut short lacks data.
    return Size >= qint64(Pages) * PageSize;
}

int WriteAll(int Fd, const char *Data, size_t Size)
{
    for (size_t Done = 0; Done < Size;) {
        const ssize_t W = ::write(Fd, Data + Done, Size - Done);
        if (W < 0 && errno == EINTR)
            continue;
        if (W <= 0)
            return W < 0 ? errno : ENOSPC;
        Done += size_t(W);
    }
    return 0;
}

bool IsRegularFile(const QString &Path)
{
    struct stat St {};
    return ::stat(QFile::encodeName(Path).constData(), &St) == 0 && S_ISREG(St.st_mode);
}

namespace {

// LongEnoughForHeader of File, Size bytes long; nullopt when its header could not be read.
std::optional<bool> FileIsWhole(sqlite3_file *File, sqlite3_int64 Size)
{
    unsigned char Header[100] = {};
    if (Size < qint64(sizeof Header))
        return true;
    if (File->pMethods->xRead(File, Header, int(sizeof Header), 0) != SQLITE_OK)
        return std::nullopt;
    return LongEnoughForHeader(Header, qsizetype(sizeof Header), Size);
}

} // namespace

std::optional<bool> MainFileIsWhole(sqlite3 *Db)
{
    sqlite3_file *File = MainFile(Db);
    sqlite3_int64 Size = 0;
    if (!File || File->pMethods->xFileSize(File, &Size) != SQLITE_OK)
        return std::nullopt;
    return FileIsWhole(File, Size);
}

TLockedCopy CopyDatabaseLocked(const QString &FileName, int Out, int BusyMs)
{
    TLockedCopy R;
    const auto Failed = [&](TLockedCopy::TResult Result, const QString &Why) {
        R.Result = Result;
        R.Why = Why;
        return R;
    };
    const QString CannotRead =
        QStringLiteral("The database file '") + FileName + QStringLiteral("' could not be read to its end.");
    if (!IsRegularFile(FileName))
        return Failed(TLockedCopy::lcFailed, SQLiteFailure(SQLITE_CANTOPEN, QString(), FileName).Message());
    sqlite3 *Db = nullptr;
    const int Opened = sqlite3_open_v2(QFile::encodeName(FileName).constData(), &Db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const auto CloseDb = qScopeGuard([&] { sqlite3_close_v2(Db); });
    // What SQLite said of a failed step, sorted by what the caller does about it.
    const auto SQLiteFailed = [&] {
        const int Code = sqlite3_extended_errcode(Db);
        const EDatabaseError Error = SQLiteFailure(Code, QString::fromUtf8(sqlite3_errmsg(Db)), FileName);
        if (Error.Damage())
            return Failed(TLockedCopy::lcDamaged, DamagedFileLead(FileName));
        const int Primary = Code & 0xff;
        return Failed(Primary == SQLITE_BUSY || Primary == SQLITE_LOCKED ? TLockedCopy::lcBusy : TLockedCopy::lcFailed,
                      Error.Message());
    };
    if (Opened != SQLITE_OK)
        return SQLiteFailed();
    sqlite3_extended_result_codes(Db, 1);
    sqlite3_busy_timeout(Db, BusyMs);
    // A read inside a transaction takes the lock, and the lock stays until it ends.
    if (sqlite3_exec(Db, "begin; pragma schema_version", nullptr, nullptr, nullptr) != SQLITE_OK)
        return SQLiteFailed();
    const auto EndRead = qScopeGuard([&] { sqlite3_exec(Db, "commit", nullptr, nullptr, nullptr); });

    sqlite3_file *File = MainFile(Db);
    sqlite3_int64 Size = 0;
    if (!File || File->pMethods->xFileSize(File, &Size) != SQLITE_OK)
        return Failed(TLockedCopy::lcFailed, CannotRead);
    const std::optional<bool> Whole = FileIsWhole(File, Size);
    if (!Whole)
        return Failed(TLockedCopy::lcFailed, CannotRead);
    if (!*Whole)
        return Failed(TLockedCopy::lcDamaged, DamagedFileLead(FileName));

    std::vector<char> Buffer(size_t(1) << 20);
    bool First = true;
    for (sqlite3_int64 Done = 0; Done < Size;) {
        const int N = int(std::min<sqlite3_int64>(Size - Done, sqlite3_int64(Buffer.size())));
        if (File->pMethods->xRead(File, Buffer.data(), N, Done) != SQLITE_OK)
            return Failed(TLockedCopy::lcFailed, CannotRead);
        if ((R.WriteErrno = WriteAll(Out, Buffer.data(), size_t(N))) != 0)
            return Failed(TLockedCopy::lcFailed, QString());
        Done += N;
        if (First && LockedCopyHook)
            LockedCopyHook(FileName);
        First = false;
    }
    // A program that writes without SQLite's locks can still have changed the file.
    sqlite3_int64 After = 0;
    if (File->pMethods->xFileSize(File, &After) != SQLITE_OK || After != Size)
        return Failed(TLockedCopy::lcFailed, QStringLiteral("The database file '") + FileName
                                                 + QStringLiteral("' was changed by another program during the copy."));
    if (::fdatasync(Out) != 0) {
        R.WriteErrno = errno;
        return Failed(TLockedCopy::lcFailed, QString());
    }
    R.Result = TLockedCopy::lcCopied;
    return R;
}
