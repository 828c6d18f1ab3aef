#pragma once
// Database files on disk: safe copies and the rotating backup copies made when
// the program closes.
//
// A backup of /data/Terms.qvdl2 made on 31 January 2024 at 23:59:58 is
// /data/Terms_qvdl_backup_20240131_235958.qvdl2.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

inline constexpr const char *BackupMarker = "_qvdl_backup_";

// What a failed write into Folder with the system's error Errno means, in words of ours
// that say what to do (the system's own text for the errors without such words).
QString FileWriteFailureText(int Errno, const QString &Folder);
// Copies the database Source, as it is at one moment, to Target: a version-2 database
// is read under SQLite's lock on it, so that no other program writes to it meanwhile.
// The copy is written under a name of its own beside Target (PartialBackupName) and
// synced, and replaces Target only once it is complete. False, with the reason, when
// that failed.
bool CopyDatabaseFile(const QString &Source, const QString &Target, QString *ErrorText = nullptr);
// True when the file name (not its folder) contains "_qvdl_backup_".
bool IsBackupDatabase(const QString &DatabaseFile);
// The backup name for a copy made at When (local time).
QString BackupFileName(const QString &DatabaseFile, const QDateTime &When);
// The backup copies of DatabaseFile in its folder, oldest first: the files named as the
// rotation names its copies (base + "_qvdl_backup_" + 8 digits + "_" + 6 digits +
// extension) and no other, so that a copy the user made of one, or a file of notes
// beside them, is never taken for one. Only regular files (or links to them, or to
// nothing: copies that cannot be read) count: a named pipe or a folder is no copy.
// The stamps order the copies; given the run's clock Now, copies stamped more than a day
// later than Now (made while the clock was ahead) come first, as older than every other
// copy. A copy stamped less than a day ahead (a repeated hour) ranks by its stamp.
QStringList FindBackupFiles(const QString &DatabaseFile, const QDateTime &Now = QDateTime());
// Where a copy of DatabaseFile is written until it is complete (and, for a backup copy,
// found sound): "." + the file name + ".backup-part-" + the process number Pid + "-" +
// Tag, beside it; each copy has a name no other has. A run killed in the middle leaves
// its file; a later rotation removes the files of runs that are no longer alive.
QString PartialBackupName(const QString &DatabaseFile, qint64 Pid, const QString &Tag);
// The process number read back from Name (a file name in DatabaseFile's folder) when it
// is such a name: 0 for the one name that earlier versions gave every copy; nullopt for
// any other name.
std::optional<qint64> PartialBackupOwner(const QString &DatabaseFile, const QString &Name);

// What became of a backup rotation.
struct TBackupOutcome {
    // The database was found damaged (its new copy failed the check, or the run met
    // damage in it): no copy was kept and no older copy deleted.
    bool Damaged = false;
    // Then: the newest backup copy that is sound ("" when none is) ...
    QString NewestBackup;
    // ... how many backup copies there are ...
    int BackupCount = 0;
    // ... and how many of those newer than NewestBackup (all of them when there is
    // none) are damaged, and how many could not be read.
    int DamagedNewer = 0;
    int UnreadableNewer = 0;
};
// Makes a new copy stamped Now (when Keep > 0), then deletes the oldest of the other
// copies until at most Keep remain, the new one among them (Keep 0: all of them, none
// made). A backup copy is never backed up.
// One rotation of a database runs at a time, across processes: a rotation waits for
// another one's end (up to BackupLockWaitMs) and does nothing when it waits in vain.
// The copy is made as CopyDatabaseFile makes it; a copy of a version-2 database must
// then be as long as its header says, pass SQLite's quick check and hold this program's
// tables. Only then does it take its backup name and may older copies go. Nothing is
// deleted when the copy could not be made, was damaged, or could not be checked; nor,
// whatever Keep is, when the database is damaged: when the run met damage in it
// (DamageMet), when it is not as long as its header says, or (Keep 0) when it fails the
// check. Other failures are silent: the program closes anyway.
TBackupOutcome RotateBackups(const QString &DatabaseFile, int Keep, const QDateTime &Now, bool DamageMet);
// How long a rotation waits for another one of the same database to end.
extern int BackupLockWaitMs;
// The steps of a rotation at which tests stop it, as a kill, a power cut or another
// program would: brLockBusy (File is the database) when another rotation holds the
// lock, once per wait; brCopied once the new copy (File) is written and synced, before it
// is checked; brNamed once it has its backup name (File), before older copies go.
enum TBackupStep { brLockBusy, brCopied, brNamed };
extern void (*BackupStepHook)(TBackupStep Step, const QString &File);
// What the user is told when the rotation of DatabaseFile found the database damaged.
QString DamagedBackupText(const QString &DatabaseFile, const TBackupOutcome &Outcome);
