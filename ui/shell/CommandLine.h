#pragma once
// The program's command line: switches and the start-up database.
//
// An argument is a switch only when it is "/" or "-" followed by a known switch
// word (NOLOGO), in any letter case. Any other first argument, absolute paths
// included, names the database to open; a relative name is taken from the
// current folder.

#include <QString>
#include <QStringList>

inline constexpr const char *NoLogoSwitch = "NOLOGO";

// True when Argument is "/" or "-" followed by one of the known switch words.
bool IsCommandLineSwitch(const QString &Argument);
// True when one of Arguments is the switch Word ("/" or "-" in front, any letter case).
bool HasCommandLineSwitch(const QStringList &Arguments, const QString &Word);
// The database named by the first argument as an absolute path; "" when there is no
// argument or the first one is a switch.
QString StartUpDatabaseArgument(const QStringList &Arguments);
