#include "DbFile.h"
#include "DbConnection.h"

#include <QFile>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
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

void RemoveJournalFiles(const QString &FileName)
{
    for (const char *Suffix : {"-journal", "-wal", "-shm"})
        ::unlink((QFile::encodeName(FileName) + Suffix).constData());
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

void (*DatabaseReadBusyHook)(const QString &FileName) = nullptr;

TDatabaseRead::TDatabaseRead(const QString &FileName, int BusyMs) : FFileName(FileName), FBusyMs(BusyMs)
{
    if (!IsRegularFile(FileName)) {
        FResult = SQLITE_CANTOPEN;
        return;
    }
    FResult = sqlite3_open_v2(QFile::encodeName(FileName).constData(), &FDb,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (FDb)
        sqlite3_extended_result_codes(FDb, 1);
    if (FResult != SQLITE_OK) {
        if (FDb)
            FResult = sqlite3_extended_errcode(FDb);
        return;
    }
    sqlite3_busy_handler(FDb, &TDatabaseRead::OnBusy, this);
    // A read inside a transaction takes the lock (or the snapshot), and keeps it until it
    // ends; a hot journal is rolled back here.
    if (sqlite3_exec(FDb, "begin; pragma schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        FResult = sqlite3_extended_errcode(FDb);
        return;
    }
    sqlite3_stmt *Mode = nullptr;
    FResult = sqlite3_prepare_v2(FDb, "pragma journal_mode", -1, &Mode, nullptr);
    if (FResult == SQLITE_OK && sqlite3_step(Mode) == SQLITE_ROW) {
        const auto *Text = reinterpret_cast<const char *>(sqlite3_column_text(Mode, 0));
        FWal = Text && qstricmp(Text, "wal") == 0;
    }
    sqlite3_finalize(Mode);
    if (FResult != SQLITE_OK)
        FResult = sqlite3_extended_errcode(FDb);
}

TDatabaseRead::~TDatabaseRead()
{
    if (FDb && !sqlite3_get_autocommit(FDb))
        sqlite3_exec(FDb, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close_v2(FDb);
}

int TDatabaseRead::OnBusy(void *Read, int Count)
{
    auto *R = static_cast<TDatabaseRead *>(Read);
    if (DatabaseReadBusyHook)
        DatabaseReadBusyHook(R->FFileName);
    const qint64 Now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    if (Count == 0 || R->FBusySince < 0)
        R->FBusySince = Now;
    if (Now - R->FBusySince >= R->FBusyMs)
        return 0;
    sqlite3_sleep(Count < 10 ? 1 + Count : 20);
    return 1;
}

std::optional<bool> TDatabaseRead::Whole() const
{
    if (FWal) {
        // In WAL mode only a checkpoint writes to the main file, and it waits for a read
        // that uses no frame of the log. A read of a log that holds no frame (no more than
        // its 32-byte header) is such a read; otherwise the main file is not judged.
        sqlite3_file *Log = nullptr;
        sqlite3_int64 LogSize = 0;
        if (sqlite3_file_control(FDb, "main", SQLITE_FCNTL_JOURNAL_POINTER, &Log) != SQLITE_OK || !Log || !Log->pMethods
            || Log->pMethods->xFileSize(Log, &LogSize) != SQLITE_OK || LogSize > 32)
            return true;
    }
    return MainFileIsWhole(FDb);
}

namespace {

// Sets the copy (open for writing as Fd) of a database in WAL mode to rollback-journal
// mode: the file format's read and write versions (bytes 18 and 19) 1 in place of 2. Its
// pages are all in its own file: only the header tells of a log.
bool SetRollbackJournalMode(int Fd)
{
    const unsigned char Rollback[2] = {1, 1};
    return ::pwrite(Fd, Rollback, 2, 18) == 2;
}

} // namespace

TLockedCopy CopyDatabaseAsRead(const QString &FileName, int Out, const QString &OutName, int BusyMs)
{
    TLockedCopy R;
    const auto Failed = [&](TLockedCopy::TResult Result, const QString &Why) {
        R.Result = Result;
        R.Why = Why;
        return R;
    };
    const QString CannotRead =
        QStringLiteral("The database file '") + FileName + QStringLiteral("' could not be read to its end.");
    const TDatabaseRead Read(FileName, BusyMs);
    // What SQLite said of a failure, sorted by what the caller does about it.
    const auto SQLiteFailed = [&](int Code, const QString &Text) {
        const EDatabaseError Error = SQLiteFailure(Code, Text, FileName);
        if (Error.Damage())
            return Failed(TLockedCopy::lcDamaged, DamagedFileLead(FileName));
        const int Primary = Code & 0xff;
        return Failed(Primary == SQLITE_BUSY || Primary == SQLITE_LOCKED ? TLockedCopy::lcBusy : TLockedCopy::lcFailed,
                      Error.Message());
    };
    if (Read.Result() != SQLITE_OK)
        return SQLiteFailed(Read.Result(), Read.Db() ? QString::fromUtf8(sqlite3_errmsg(Read.Db())) : QString());

    const std::optional<bool> Whole = Read.Whole();
    if (!Whole)
        return Failed(TLockedCopy::lcFailed, CannotRead);
    if (!*Whole)
        return Failed(TLockedCopy::lcDamaged, DamagedFileLead(FileName));

    if (Read.Wal()) {
        // SQLite's online backup, in one step: it keeps the read's moment for the whole
        // copy (smaller steps start again whenever another program writes).
        sqlite3 *Dest = nullptr;
        int Rc = sqlite3_open_v2(QFile::encodeName(OutName).constData(), &Dest,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        const auto CloseDest = qScopeGuard([&] { sqlite3_close_v2(Dest); });
        if (Rc == SQLITE_OK) {
            sqlite3_extended_result_codes(Dest, 1);
            // The copy is synced once, as a whole, below; no journal is left beside it.
            Rc = sqlite3_exec(Dest, "pragma journal_mode = off; pragma synchronous = off", nullptr, nullptr, nullptr);
        }
        if (Rc == SQLITE_OK) {
            if (LockedCopyHook)
                LockedCopyHook(FileName);
            sqlite3_backup *Backup = sqlite3_backup_init(Dest, "main", Read.Db(), "main");
            if (!Backup)
                Rc = sqlite3_extended_errcode(Dest);
            else {
                const int Step = sqlite3_backup_step(Backup, -1);
                Rc = sqlite3_backup_finish(Backup);
                if (Rc == SQLITE_OK && Step != SQLITE_DONE)
                    Rc = Step;
            }
        }
        if (Rc != SQLITE_OK) {
            const int Code = Dest ? sqlite3_extended_errcode(Dest) : Rc;
            if ((Code & 0xff) == SQLITE_FULL) {
                R.WriteErrno = ENOSPC;
                return Failed(TLockedCopy::lcFailed, QString());
            }
            // The backup's failures, the source's included (damaged pages), are the copy's.
            return SQLiteFailed(Code ? Code : Rc, Dest ? QString::fromUtf8(sqlite3_errmsg(Dest)) : QString());
        }
        sqlite3_close_v2(std::exchange(Dest, nullptr));
        if (!SetRollbackJournalMode(Out)) {
            R.WriteErrno = errno ? errno : EIO;
            return Failed(TLockedCopy::lcFailed, QString());
        }
    } else {
        sqlite3_file *File = MainFile(Read.Db());
        sqlite3_int64 Size = 0;
        if (!File || File->pMethods->xFileSize(File, &Size) != SQLITE_OK)
            return Failed(TLockedCopy::lcFailed, CannotRead);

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
            return Failed(TLockedCopy::lcFailed,
                          QStringLiteral("The database file '") + FileName
                              + QStringLiteral("' was changed by another program during the copy."));
    }
    if (::fdatasync(Out) != 0) {
        R.WriteErrno = errno;
        return Failed(TLockedCopy::lcFailed, QString());
    }
    R.Result = TLockedCopy::lcCopied;
    return R;
}
