#pragma once
// Database files on disk: safe copies and the rotating backup copies made when
// the program closes.
//
// A backup of /data/Terms.qvdl2 made on 31 January 2024 at 23:59:58 is
// /data/Terms_qvdl_backup_20240131_235958.qvdl2.

#include <QDateTime>
#include <QString>
#include <QStringList>

inline constexpr const char *BackupMarker = "_qvdl_backup_";

// What a failed write into Folder with the system's error Errno means, in words of ours
// that say what to do (the system's own text for the errors without such words).
QString FileWriteFailureText(int Errno, const QString &Folder);
// Copies Source to Target through a temporary file beside Target, which replaces
// Target only once the copy is complete. False, with the reason, when that failed.
bool CopyDatabaseFile(const QString &Source, const QString &Target, QString *ErrorText = nullptr);
// True when the file name (not its folder) contains "_qvdl_backup_".
bool IsBackupDatabase(const QString &DatabaseFile);
// The backup name for a copy made at When (local time).
QString BackupFileName(const QString &DatabaseFile, const QDateTime &When);
// The backup copies of DatabaseFile in its folder, oldest first: the files named as the
// rotation names its copies (base + "_qvdl_backup_" + 8 digits + "_" + 6 digits +
// extension) and no other, so that a copy the user made of one, or a file of notes
// beside them, is never taken for one.
QStringList FindBackupFiles(const QString &DatabaseFile);
// Where the rotation writes a new copy of DatabaseFile until the copy is found sound:
// names no backup has, each run its own, made of this prefix + "-" + the process number
// + "-" + a random tag. A run killed in the middle leaves its file; a later rotation
// removes the files of runs that are no longer alive.
QString PartialBackupPrefix(const QString &DatabaseFile);

// What became of a backup rotation.
struct TBackupOutcome {
    // The database was found damaged (its new copy failed the check, or the run met
    // damage in it): no copy was kept and no older copy deleted.
    bool Damaged = false;
    // Then: the newest backup copy that is sound ("" when none is) ...
    QString NewestBackup;
    // ... how many backup copies there are ...
    int Backups = 0;
    // ... and how many of those newer than NewestBackup (all of them when there is
    // none) are damaged, and how many could not be read.
    int DamagedNewer = 0;
    int UnreadableNewer = 0;
};
// Makes a new copy stamped Now (when Keep > 0), then deletes the oldest of the other
// copies until at most Keep remain, the new one among them (Keep 0: all of them, none
// made). A backup copy is never backed up.
// The copy is written under a name of its own (PartialBackupPrefix) and synced; a copy
// of a version-2 database must then have the database's size, pass SQLite's quick check
// and hold this program's tables. Only then does it take its backup name and may older
// copies go. Nothing is deleted when the copy could not be made, was damaged, or could
// not be checked; nor, whatever Keep is, when the database is damaged: when the run met
// damage in it, or (Keep 0) when the database itself fails the check. Other failures
// are silent: the program closes anyway.
TBackupOutcome RotateBackups(const QString &DatabaseFile, int Keep, const QDateTime &Now, bool DamageMet);
// Called with the new copy once it is written and synced, before it is checked (tests
// stop the rotation there, as a kill or a power cut would).
extern void (*BackupCopiedHook)(const QString &Copy);
// What the user is told when the rotation of DatabaseFile found the database damaged.
QString DamagedBackupText(const QString &DatabaseFile, const TBackupOutcome &Outcome);
