/*
 * Returns the executable's folder with a trailing slash, ready to have a file name appended.
 */
#include "Func.h"

#include <QCoreApplication>

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}
