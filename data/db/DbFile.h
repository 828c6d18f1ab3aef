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

// Whether Path is a regular file, a link to one followed. Nothing else can be a database
// or a copy of one, and opening another kind (a named pipe) can wait for ever.
bool IsRegularFile(const QString &Path);

// What became of a copy of a database file.
struct TLockedCopy {
    enum TResult {
        lcCopied,  // the whole file is in the copy, and on disk
        lcDamaged, // SQLite says the file is damaged, or it is not as long as its header says
        lcBusy,    // another program kept the database locked for writing
        lcFailed,  // reading or writing failed, or the file changed size during the copy
    };
    TResult Result = lcFailed;
    // The errno of a failed write (the copy's disk), 0 when the write did not fail.
    int WriteErrno = 0;
    // Why the copy failed, in the user's words (empty when it was made).
    QString Why;
};

// Copies the SQLite database file FileName, as it is at one moment, into Out (an empty
// file open for writing) and syncs the copy's data to disk. The file is read under
// SQLite's read lock, taken by a read-only connection of the copy's own: a writer in
// another connection or program waits until the copy is done, and a write under way is
// waited for up to BusyMs. The file's bytes are read through that connection's own
// descriptor: a descriptor of the file closed anywhere in the process would drop the
// process's locks on it.
TLockedCopy CopyDatabaseLocked(const QString &FileName, int Out, int BusyMs);

// Called once while a copy holds its lock, after its first block is written (tests write
// to the database there, as another program would).
extern void (*LockedCopyHook)(const QString &FileName);
