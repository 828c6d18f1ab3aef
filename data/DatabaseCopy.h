#pragma once
// A database file copied as it is at one moment: the copy that Database Save As makes and
// the one the backup rotation makes.

#include "data/db/DbConnection.h"

#include <QString>

#include <functional>

// What a failed write into Folder with the system's error Errno means, in words of ours
// that say what to do (the system's own text for the errors without such words).
QString FileWriteFailureText(int Errno, const QString &Folder);

// What became of a copy: fcSound when it took its name; fcDamaged when the database or
// the copy was found damaged; fcNotChecked when it could not be made (Why says why) or
// checked.
struct TCopyMade {
    TFileCheck Check = fcNotChecked;
    QString Why;
};
// The one copy of a database: Source, as it is at one moment (a version-2 database as
// SQLite reads it, CopyDatabaseAsRead), into a new file of its own beside Owner
// (PartialBackupName), synced. Check, when given, judges the complete copy under that
// name; only a copy it finds sound (any copy, without Check) then takes the name Target,
// replacing a file of that name (and the journal files SQLite kept beside it), and the
// folder is synced.
TCopyMade WriteDatabaseCopy(const QString &Source, const QString &Owner, const QString &Target,
                            const std::function<TFileCheck(const QString &Copy)> &Check = {});
// WriteDatabaseCopy of Source to Target, without a check. False, with the reason, when
// that failed.
bool CopyDatabaseFile(const QString &Source, const QString &Target, QString *ErrorText = nullptr);
