#pragma once
// The rotating backup copies of a database made when the program closes.

#include "data/db/BackupNames.h"

#include <QDateTime>
#include <QString>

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
// The copy is made as WriteDatabaseCopy makes it; a copy of a version-2 database must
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
