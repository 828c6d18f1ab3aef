#pragma once
// Per-user settings in QSettings (organisation and application "Quovadrel UE").

#include <QString>
#include <QStringList>

void WriteLastDatabasePath(const QString &Path);
QString ReadLastDatabasePath();
void AddRecentDatabase(const QString &FileName);
QStringList ReadRecentDatabases();

// Version-1 (Access over ODBC) connection settings.
QString ReadAccessOdbcDriver();
QString ReadVersion1DatabasePassword();
