#include "Func.h"
#include "Database.h"

#include <QCoreApplication>

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

void OpenDatabase(const QString &FileName, bool Creating)
{
    TheDatabase().Open(FileName, Creating);
}

void CreateDatabase(const QString &FileName)
{
    TheDatabase().Create(FileName);
}

void CloseDatabase()
{
    TheDatabase().Close();
}
