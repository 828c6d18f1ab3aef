#pragma once
// The names of a database's backup copies and of the files the backup keeps beside it.
//
// A backup of /data/Terms.qvdl2 made on 31 January 2024 at 23:59:58 is
// /data/Terms_qvdl_backup_20240131_235958.qvdl2.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

inline constexpr const char *BackupMarker = "_qvdl_backup_";

// True when the file name (not its folder) contains "_qvdl_backup_".
bool IsBackupDatabase(const QString &DatabaseFile);
// The database that the backup copy CopyFile (named as BackupFileName names copies) was
// made of, in the same folder; empty when CopyFile is named as no copy.
QString DatabaseOfBackup(const QString &CopyFile);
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
// A hidden file of DatabaseFile's own beside it: "." + its file name + Suffix.
QString HiddenFileBeside(const QString &DatabaseFile, const QString &Suffix);
// Where a copy of DatabaseFile is written until it is complete (and, for a backup copy,
// found sound): "." + the file name + ".backup-part-" + the process number Pid + "-" +
// Tag, beside it; each copy has a name no other has. A run killed in the middle leaves
// its file; a later rotation removes the files of runs that are no longer alive.
QString PartialBackupName(const QString &DatabaseFile, qint64 Pid, const QString &Tag);
// The process number read back from Name (a file name in DatabaseFile's folder) when it
// is such a name: 0 for the one name that earlier versions gave every copy; nullopt for
// any other name.
std::optional<qint64> PartialBackupOwner(const QString &DatabaseFile, const QString &Name);
