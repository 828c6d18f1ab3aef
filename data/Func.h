#pragma once
// Database lifecycle (open, create, close) and the per-user settings store.

#include "Settings.h"

#include <QString>

// Opens FileName as the current database; the caller has closed the previous one.
// With Creating the settings and sort rules are not read.
void OpenDatabase(const QString &FileName, bool Creating = false);
// Makes a new, empty database of the format its extension names; leaves none open.
void CreateDatabase(const QString &FileName);
// Closes the open database, if any, and puts it at the top of the recent list.
void CloseDatabase();

// Program folder, ending in "/" (where the version-1 template lives).
QString ProgramFolder();
