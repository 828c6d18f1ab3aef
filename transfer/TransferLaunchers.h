#pragma once
// The main window's import and export commands: each asks for the source or
// target, remembers its folder, asks its question, then runs the Import or
// Export dialog. InstallTransferCommands hands them to the main window.

#include <QString>

void ImportPreviousVersion();
void ImportFromTextFile();
void ExportToTextFile();
void ImportFromExcelFile();
void ImportFromWordFile();
void ExportToExcel();
void ExportToWord();
void InstallTransferCommands();

// FileName with its last extension replaced by Ext (without dot), or Ext added when it has none.
QString ForceExtension(const QString &FileName, const QString &Ext);
