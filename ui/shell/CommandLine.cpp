/*
 * Recognises switches written as "/" or "-" plus a word in any letter case, and takes the start-up
 * database from the first argument.
 */
#include "ui/shell/CommandLine.h"

#include "data/Global.h"

#include <QFileInfo>

namespace {

bool IsSwitchWord(const QString &Argument, const QString &Word)
{
    // The length check comes first so at(0) is valid and longer words fail; e.g. "-nologo" has 7
    // characters, one more than "NOLOGO".
    if (Argument.size() != Word.size() + 1)
        return false;
    const QChar Lead = Argument.at(0);
    if (Lead != QLatin1Char('/') && Lead != QLatin1Char('-'))
        return false;
    return UpperAscii(Argument.mid(1)) == UpperAscii(Word);
}

} // namespace

bool IsCommandLineSwitch(const QString &Argument)
{
    return IsSwitchWord(Argument, QLatin1String(NoLogoSwitch));
}

bool HasCommandLineSwitch(const QStringList &Arguments, const QString &Word)
{
    for (const QString &A : Arguments)
        if (IsSwitchWord(A, Word))
            return true;
    return false;
}

QString StartUpDatabaseArgument(const QStringList &Arguments)
{
    if (Arguments.isEmpty() || Arguments.first().isEmpty() || IsCommandLineSwitch(Arguments.first()))
        return QString();
    return QFileInfo(Arguments.first()).absoluteFilePath();
}
