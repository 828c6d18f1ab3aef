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
// The backup copies of DatabaseFile in its folder, by prefix and suffix, sorted
// ascending without regard to letter case (the oldest first).
QStringList FindBackupFiles(const QString &DatabaseFile);

// What became of a backup rotation.
struct TBackupOutcome {
    // The new copy was found damaged: it was removed and the older copies were kept.
    bool Damaged = false;
    // Then: the newest backup copy left ("" when there is none).
    QString NewestBackup;
};
// Makes a new copy stamped Now (when Keep > 0), then deletes the oldest copies until
// at most Keep remain (Keep 0: all of them). A backup copy is never backed up.
// A copy of a version-2 database is read through by SQLite's quick check first; only
// a sound copy may take the place of older ones. A copy that is damaged (the database
// is) or cannot be checked is removed, and no older copy is deleted. Other failures
// are silent: the program closes anyway.
TBackupOutcome RotateBackups(const QString &DatabaseFile, int Keep, const QDateTime &Now);
// What the user is told when the rotation of DatabaseFile found the database damaged.
QString DamagedBackupText(const QString &DatabaseFile, const TBackupOutcome &Outcome);
