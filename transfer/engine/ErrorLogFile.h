#pragma once
// The error log files of a run: the temporary folder + Prefix + the local date and
// time as yymmdd_hhmmss + ".txt", created for the user alone, each line UTF-8 with
// CR LF, then opened for the user.

#include <QString>
#include <QStringList>

// Writes and opens the file; returns its name. Throws when it cannot be written.
QString WriteErrorLogFile(const QString &Prefix, const QStringList &Lines);
