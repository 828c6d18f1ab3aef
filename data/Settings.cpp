#include "Settings.h"

#include <QSettings>

#define UserSettings() QSettings(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE"))

void WriteLastDatabasePath(const QString &Path)
{
    UserSettings().setValue(QStringLiteral("Last Database Path"), Path);
}

QString ReadLastDatabasePath()
{
    return UserSettings().value(QStringLiteral("Last Database Path")).toString();
}

void AddRecentDatabase(const QString &FileName)
{
    QSettings S(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE"));
    QStringList L = S.value(QStringLiteral("Recent Databases")).toStringList();
    L.removeAll(FileName);
    L.prepend(FileName);
    S.setValue(QStringLiteral("Recent Databases"), L);
}

QStringList ReadRecentDatabases()
{
    return UserSettings().value(QStringLiteral("Recent Databases")).toStringList();
}

QString ReadAccessOdbcDriver()
{
    return UserSettings()
        .value(QStringLiteral("Access ODBC Driver"), QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)"))
        .toString();
}

QString ReadVersion1DatabasePassword()
{
    return UserSettings().value(QStringLiteral("Version 1 Database Password"), QString()).toString();
}
