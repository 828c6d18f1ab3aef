#pragma once
// Per-user settings in QSettings (organisation and application "Quovadrel UE",
// window placement in the group "Forms"), the recent-database list and the one
// machine-wide value of the earlier product. Nothing is cached: every reader
// and writer opens the store, reads or writes one value and closes it again.
//
// The store keeps text, so a value that does not parse strictly as its type
// reads as the setting's default (and stays stored until it is written again).
// Readers never throw; writers throw Exception when the store cannot be written.
// The user's store holds credentials too, so every write keeps its file at mode 0600.

#include <QDateTime>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <functional>

// User scope stands for the current user's key, system scope for the machine's.
enum TRegRoot { rrCurrentUser, rrLocalMachine };

// The subkey of window placement.
inline constexpr QLatin1String RegFormsSubKey("Forms");

// Value names, exactly as stored (misspellings included).
namespace RegName {
inline constexpr QLatin1String OpenedDatabase("Opened Database"); // + 1 … 5
inline constexpr QLatin1String LastImportExportPath("Last Import Export Path");
inline constexpr QLatin1String LastDatabasePath("Last Database Path");
inline constexpr QLatin1String FromEmailAddress("From Email Address");
inline constexpr QLatin1String UseLegacyFind("Use Legacy Find");
inline constexpr QLatin1String SpeedUpSearches("Speed Up Searches In Multi Glossary Search");
inline constexpr QLatin1String CheckForUpdatesFrequency("Check For Updates Frequency");
inline constexpr QLatin1String LastCheckedForUpdates("Last Checked For Updates Date");
inline constexpr QLatin1String DatabaseBackupsToKeep("Database Backups To Keep");
inline constexpr QLatin1String OfficePackage("Office Package");
inline constexpr QLatin1String RunningOnAMac("Running On A Mac");
inline constexpr QLatin1String DisableMinimizeOnMac("Disable Minimizie On Mac");
inline constexpr QLatin1String LastPrinterUsed("Last Printer Used");
inline constexpr QLatin1String PrinterOrientation("Printer Orientation");
inline constexpr QLatin1String ReportColumnWidth("Expressions Report Column Width");
inline constexpr QLatin1String CursorOnExpressionsOpen("Has The Curson Upon Expressions Opening");
inline constexpr QLatin1String CheckForNewsFrequency("Check For News Frequency");
inline constexpr QLatin1String LastCheckedForNews("Last Checked For News Date");
inline constexpr QLatin1String DatabaseVersionForNewDatabases("Database Version For New Databases");
inline constexpr QLatin1String DoExpressionCount("Do Expression Count In Glossary Index");
inline constexpr QLatin1String EnableQuickEditing("Enable Quick Editing In Grids");
inline constexpr QLatin1String AccessOdbcDriver("Access ODBC Driver");
inline constexpr QLatin1String Version1DatabasePassword("Version 1 Database Password");
// Placement items, after the window's base name and a blank.
inline constexpr QLatin1String FormHeight("Height");
inline constexpr QLatin1String FormWidth("Width");
inline constexpr QLatin1String FormWindowState("Window State");
} // namespace RegName

// Default of the two "Last Checked … Date" values.
QDateTime DefaultSettingDate();

// Common routines. SubKey is "" or "Forms" (a leading "\" is allowed).
QString RegReadString(TRegRoot Root, const QString &Name, const QString &Default, const QString &SubKey = QString());
int RegReadInteger(TRegRoot Root, const QString &Name, int Default, const QString &SubKey = QString());
bool RegReadBool(TRegRoot Root, const QString &Name, bool Default, const QString &SubKey = QString());
QDateTime RegReadDate(TRegRoot Root, const QString &Name, const QString &SubKey, const QDateTime &Default);
void RegWriteString(TRegRoot Root, const QString &Name, const QString &Value, const QString &SubKey = QString());
void RegWriteInteger(TRegRoot Root, const QString &Name, int Value, const QString &SubKey = QString());
void RegWriteBool(TRegRoot Root, const QString &Name, bool Value, const QString &SubKey = QString());
void RegWriteDate(TRegRoot Root, const QString &Name, const QString &SubKey, const QDateTime &Value);

// Runs Write, a write of a value that the program remembers on its own (the last
// database folder, window placement, the dates of the start-up checks). A store that
// cannot be written must not stop the work at hand: the first failure of a streak is
// shown as a warning, later ones pass silently until such a write succeeds again.
// Writes the user asks for (the Configuration dialog) keep throwing.
void RememberSetting(const std::function<void()> &Write);

// Strict parsers of stored text (also used by the readers above).
bool ParseSettingInteger(const QString &Text, int &Value);
bool ParseSettingBool(const QString &Text, bool &Value);
// ISO 8601 text, or a day number counted from 30 December 1899 (the fraction is the time of day).
bool ParseSettingDate(const QString &Text, QDateTime &Value);
// The stored form of a date: ISO 8601 with milliseconds, local time.
QString FormatSettingDate(const QDateTime &Value);

// Named readers and writers.
QString ReadRecentDatabase(int Number);
void WriteRecentDatabase(int Number, const QString &FileName);
QString ReadLastImportExportPath();
void WriteLastImportExportPath(const QString &Path);
QString ReadLastDatabasePath();
void WriteLastDatabasePath(const QString &Path);
QString ReadFromEmailAddress();
void WriteFromEmailAddress(const QString &Address);
bool ReadUseLegacyFind();
void WriteUseLegacyFind(bool Value);
bool ReadSpeedUpSearches();
void WriteSpeedUpSearches(bool Value);
int ReadCheckForUpdatesFrequency();
void WriteCheckForUpdatesFrequency(int Value);
QDateTime ReadLastCheckedForUpdates();
void WriteLastCheckedForUpdates(const QDateTime &Value);
int ReadDatabaseBackupsToKeep();
void WriteDatabaseBackupsToKeep(int Value);
int ReadOfficePackage();
void WriteOfficePackage(int Value);
bool ReadRunningOnAMac();
void WriteRunningOnAMac(bool Value);
bool ReadDisableMinimizeOnMac();
void WriteDisableMinimizeOnMac(bool Value);
QString ReadLastPrinterUsed();
void WriteLastPrinterUsed(const QString &Printer);
QString ReadPrinterOrientation();
void WritePrinterOrientation(const QString &Orientation);
int ReadReportColumnWidth();
void WriteReportColumnWidth(int Value);
int ReadCursorOnExpressionsOpen();
void WriteCursorOnExpressionsOpen(int Value);
int ReadCheckForNewsFrequency();
void WriteCheckForNewsFrequency(int Value);
QDateTime ReadLastCheckedForNews();
void WriteLastCheckedForNews(const QDateTime &Value);
int ReadDatabaseVersionForNewDatabases();
void WriteDatabaseVersionForNewDatabases(int Value);
bool ReadDoExpressionCount();
void WriteDoExpressionCount(bool Value);
bool ReadEnableQuickEditing();
void WriteEnableQuickEditing(bool Value);

// Version-1 (Access over ODBC) connection settings.
QString ReadAccessOdbcDriver();
void WriteAccessOdbcDriver(const QString &Driver);
QString ReadVersion1DatabasePassword();
void WriteVersion1DatabasePassword(const QString &Password);

// Recent databases: "Opened Database" 1 to 5 in that order, empty entries included.
inline constexpr int RecentDatabaseCount = 5;
QStringList ReadRecentDatabases();
// Moves FileName to the top (exact, case-sensitive match); the list keeps five entries.
void AddRecentDatabase(const QString &FileName);

// Window placement, by the window's component name.
enum TFormWindowState { fwsNormal = 0, fwsMinimized = 1, fwsMaximized = 2 };
struct TFormPlacement {
    int Height = 0;
    int Width = 0;
    int WindowState = fwsNormal;
};
// The name up to its first "_" (so frmExpressions_1 shares frmExpressions' values).
QString FormBaseName(const QString &ComponentName);
// Reads the stored values with Placement's values as defaults; a stored minimized state reads as normal.
void LoadFormPlacement(const QString &ComponentName, TFormPlacement &Placement);
// Height and width only when not maximized; the state always.
void SaveFormPlacement(const QString &ComponentName, const TFormPlacement &Placement);

// Install folder of the earlier product (machine-wide), trimmed; "" when absent.
QString ReadPreviousVersionPath();
