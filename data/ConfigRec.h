/*
 * The settings ReadConfig fills and WriteConfig stores; these zero and false values are what Reset
 * restores, while ReadConfig supplies its own defaults for missing numbers.
 */
#pragma once
// The configuration record: per-database settings (CONFIG) and per-user settings.

#include <QString>

struct TConfigRec {
    bool UnlimitedFieldWidth = false;
    int DefaultGridFontSize = 0;
    int DefaultExpressionColumnWidth = 0;
    int DefaultExpressionRowHeight = 0;
    bool UseLegacyFind = false;
    bool CheckForDuplicateExpressions = false;
    // Stored in CONFIG's memo column, not in cConfigValue.
    QString MultiGlossarySearchGlosNums;
    int CheckForUpdatesFrequency = 0;
    int DatabaseBackupsToKeep = 0;
    int OfficePackage = 0;
    bool RunningOnAMac = false;
    bool DisableMinimizeOnMac = false;
    bool ChooseFontStylesByLanguage = false;
    int CursorOnExpressionsOpen = 0;
    int CheckForNewsFrequency = 0;
    int DatabaseVersionForNewDatabases = 0;
    bool DoExpressionCountInGlossaryIndex = false;
    bool EnableQuickEditingInGrids = false;
};
