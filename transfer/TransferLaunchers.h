#pragma once
// The main window's import and export commands: each asks for the source or
// target, remembers its folder, asks its question, then runs the Import or
// Export dialog. InstallTransferCommands hands them to the main window, which
// gives each its database: the office commands read their settings from it and
// the previous-version import makes its importer on it; the dialogs themselves
// work on their host's database, which is the same.

#include <QString>

class TDatabase;

void ImportPreviousVersion(TDatabase &Database);
void ImportFromTextFile(TDatabase &Database);
void ExportToTextFile(TDatabase &Database);
void ImportFromExcelFile(TDatabase &Database);
void ImportFromWordFile(TDatabase &Database);
void ExportToExcel(TDatabase &Database);
void ExportToWord(TDatabase &Database);
void InstallTransferCommands();

// FileName with its last extension replaced by Ext (without dot), or Ext added when it has none.
QString ForceExtension(const QString &FileName, const QString &Ext);
