#pragma once
// A SQLite database as a file on disk: whether its size is the one its header gives,
// and a copy of it as it is at one moment, read under SQLite's own lock on it.

#include <QString>
#include <QtGlobal>

#include <optional>

struct sqlite3;

// Whether Header (Length bytes of a file's beginning) begins with SQLite's text
// "SQLite format 3" and its closing zero.
bool HasSQLiteMagic(const unsigned char *Header, qsizetype Length);
// The page size that a SQLite header (Length bytes of it) gives; 0 when it gives none
// that SQLite writes (a power of two from 512 to 65536, the last stored as 1).
qint64 HeaderPageSize(const unsigned char *Header, qsizetype Length);

// Whether a database file of Size bytes that begins with Header (Length bytes of it) is
// at least as long as its header says. SQLite reads bytes missing at the end of a file
// as zeros, and its checks pass on a file cut short; but where the header holds a valid
// page count (not 0, and written by the writer that last changed the file: the change
// counter at 24 equals the number at 92), a whole file holds that many pages of the
// header's page size. Bytes after them are never read, and do no harm. A header too
// short or without a valid count tells nothing: true.
bool LongEnoughForHeader(const unsigned char *Header, qsizetype Length, qint64 Size);

// LongEnoughForHeader of the main database file of SQLite's connection Db, read through the
// connection's own descriptor; nullopt when the file could not be read.
std::optional<bool> MainFileIsWhole(sqlite3 *Db);

// Writes Size bytes of Data to Fd, through the writes that a signal or a disk cut short:
// 0 when all are written, else the errno of the write that failed (ENOSPC for one that
// wrote nothing).
int WriteAll(int Fd, const char *Data, size_t Size);

// Removes the files SQLite keeps beside the database file FileName: its rollback journal,
// its log and the log's index (FileName + "-journal", "-wal", "-shm"). They belong to that
// file alone: left beside another file put at its name, SQLite would play them into it.
void RemoveJournalFiles(const QString &FileName);

// Whether Path is a regular file, a link to one followed. Nothing else can be a database
// or a copy of one, and opening another kind (a named pipe) can wait for ever.
bool IsRegularFile(const QString &Path);

// A connection of its own on the SQLite database file FileName, in a read transaction:
// what it reads is one moment of the database as SQLite reads it. In rollback-journal
// mode the read holds SQLite's lock on the file: a writer in another connection or
// program waits until the read ends, and a commit under way is waited for (up to BusyMs,
// then the read fails busy). In WAL mode the read is of the database as it was when the
// read began, the log included; writers and checkpoints go on beside it.
// The connection is opened for reading and writing where the file and its folder allow
// it (read-only otherwise; a file is never made), so that SQLite rolls back the journal
// a writer that crashed left behind, as any open of a database does. A name that is not
// a regular file is never opened (a named pipe would wait for ever).
class TDatabaseRead {
public:
    TDatabaseRead(const QString &FileName, int BusyMs);
    ~TDatabaseRead();
    TDatabaseRead(const TDatabaseRead &) = delete;
    TDatabaseRead &operator=(const TDatabaseRead &) = delete;

    // SQLITE_OK once the read is under way, else SQLite's (extended) result code.
    int Result() const { return FResult; }
    sqlite3 *Db() const { return FDb; }
    // Whether the database is in WAL mode: its main file alone is then not the database,
    // and another program's checkpoint may write to it during the read.
    bool Wal() const { return FWal; }
    // Whether the main file is at least as long as its header says (LongEnoughForHeader):
    // the read's lock keeps a commit from being half-written meanwhile. In WAL mode the
    // main file is judged only while the log holds no frame (no checkpoint can write to
    // the file during the read then); otherwise true. nullopt when the file could not be
    // read.
    std::optional<bool> Whole() const;

private:
    QString FFileName;
    sqlite3 *FDb = nullptr;
    int FResult = 0;
    bool FWal = false;
    qint64 FBusyMs = 0;
    qint64 FBusySince = -1;
    static int OnBusy(void *Read, int Count);
};

// Called at every wait of a TDatabaseRead for another connection's lock (tests end that
// connection's write there).
extern void (*DatabaseReadBusyHook)(const QString &FileName);

// What became of a copy of a database file.
struct TLockedCopy {
    enum TResult {
        lcCopied,  // the whole database is in the copy, and on disk
        lcDamaged, // SQLite says the file is damaged, or it is shorter than its header says
        lcBusy,    // another program kept the database locked for writing
        lcFailed,  // reading or writing failed, or the file changed size during the copy
    };
    TResult Result = lcFailed;
    // The errno of a failed write (the copy's disk), 0 when the write did not fail.
    int WriteErrno = 0;
    // Why the copy failed, in the user's words (empty when it was made).
    QString Why;
};

// Copies the SQLite database FileName, as SQLite reads it at one moment (TDatabaseRead),
// into OutName, an empty file of the caller's open for writing as Out, and syncs the copy
// to disk. In rollback-journal mode the file's bytes are read under the read's lock,
// through the read's own descriptor (a descriptor of the file closed anywhere in the
// process would drop the process's locks on it). In WAL mode SQLite's online backup
// copies the moment, the log's pages included. Either way the copy is a database in
// rollback-journal mode, with no journal or log beside it.
TLockedCopy CopyDatabaseAsRead(const QString &FileName, int Out, const QString &OutName, int BusyMs);

// Called once while a copy holds its read, before the last of the database is read (tests
// write to the database there, as another program would).
extern void (*LockedCopyHook)(const QString &FileName);
