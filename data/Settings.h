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

// A value of the user's store: its exact name and what it reads as when nothing
// (or nothing that parses as T) is stored. T is QString, int, bool or QDateTime.
template <typename T> struct TSetting {
    QString Name;
    T Default;
    T Read() const;
    void Write(const T &Value) const;
};
extern template struct TSetting<QString>;
extern template struct TSetting<int>;
extern template struct TSetting<bool>;
extern template struct TSetting<QDateTime>;

// The settings table.
namespace Setting {
inline const TSetting<QString> LastImportExportPath{RegName::LastImportExportPath, QStringLiteral("")};
inline const TSetting<QString> LastDatabasePath{RegName::LastDatabasePath, QStringLiteral("")};
inline const TSetting<QString> FromEmailAddress{RegName::FromEmailAddress, QStringLiteral("")};
inline const TSetting<bool> UseLegacyFind{RegName::UseLegacyFind, false};
inline const TSetting<bool> SpeedUpSearches{RegName::SpeedUpSearches, false};
inline const TSetting<int> CheckForUpdatesFrequency{RegName::CheckForUpdatesFrequency, 30};
inline const TSetting<QDateTime> LastCheckedForUpdates{RegName::LastCheckedForUpdates, DefaultSettingDate()};
inline const TSetting<int> DatabaseBackupsToKeep{RegName::DatabaseBackupsToKeep, 3};
inline const TSetting<int> OfficePackage{RegName::OfficePackage, 1};
inline const TSetting<bool> RunningOnAMac{RegName::RunningOnAMac, false};
inline const TSetting<bool> DisableMinimizeOnMac{RegName::DisableMinimizeOnMac, false};
inline const TSetting<QString> LastPrinterUsed{RegName::LastPrinterUsed, QStringLiteral("")};
inline const TSetting<QString> PrinterOrientation{RegName::PrinterOrientation, QStringLiteral("Portrait")};
inline const TSetting<int> ReportColumnWidth{RegName::ReportColumnWidth, 0};
inline const TSetting<int> CursorOnExpressionsOpen{RegName::CursorOnExpressionsOpen, 0};
inline const TSetting<int> CheckForNewsFrequency{RegName::CheckForNewsFrequency, 7};
inline const TSetting<QDateTime> LastCheckedForNews{RegName::LastCheckedForNews, DefaultSettingDate()};
inline const TSetting<int> DatabaseVersionForNewDatabases{RegName::DatabaseVersionForNewDatabases, 1};
inline const TSetting<bool> DoExpressionCount{RegName::DoExpressionCount, true};
inline const TSetting<bool> EnableQuickEditing{RegName::EnableQuickEditing, false};
inline const TSetting<QString> AccessOdbcDriver{RegName::AccessOdbcDriver,
                                                QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)")};
inline const TSetting<QString> Version1DatabasePassword{RegName::Version1DatabasePassword, QStringLiteral("")};
} // namespace Setting

// Named readers and writers.
QString ReadRecentDatabase(int Number);
void WriteRecentDatabase(int Number, const QString &FileName);
inline QString ReadLastImportExportPath() { return Setting::LastImportExportPath.Read(); }
inline void WriteLastImportExportPath(const QString &Value) { Setting::LastImportExportPath.Write(Value); }
inline QString ReadLastDatabasePath() { return Setting::LastDatabasePath.Read(); }
inline void WriteLastDatabasePath(const QString &Value) { Setting::LastDatabasePath.Write(Value); }
inline QString ReadFromEmailAddress() { return Setting::FromEmailAddress.Read(); }
inline void WriteFromEmailAddress(const QString &Value) { Setting::FromEmailAddress.Write(Value); }
inline bool ReadUseLegacyFind() { return Setting::UseLegacyFind.Read(); }
inline void WriteUseLegacyFind(bool Value) { Setting::UseLegacyFind.Write(Value); }
inline bool ReadSpeedUpSearches() { return Setting::SpeedUpSearches.Read(); }
inline void WriteSpeedUpSearches(bool Value) { Setting::SpeedUpSearches.Write(Value); }
inline int ReadCheckForUpdatesFrequency() { return Setting::CheckForUpdatesFrequency.Read(); }
inline void WriteCheckForUpdatesFrequency(int Value) { Setting::CheckForUpdatesFrequency.Write(Value); }
inline QDateTime ReadLastCheckedForUpdates() { return Setting::LastCheckedForUpdates.Read(); }
inline void WriteLastCheckedForUpdates(const QDateTime &Value) { Setting::LastCheckedForUpdates.Write(Value); }
// The Configuration dialog takes 0 to 10; a stored value outside them (edited by hand,
// or written by another program) is not usable and reads as the default.
inline constexpr int MinDatabaseBackupsToKeep = 0;
inline constexpr int MaxDatabaseBackupsToKeep = 10;
inline int ReadDatabaseBackupsToKeep()
{
    const int Keep = Setting::DatabaseBackupsToKeep.Read();
    return Keep >= MinDatabaseBackupsToKeep && Keep <= MaxDatabaseBackupsToKeep
               ? Keep
               : Setting::DatabaseBackupsToKeep.Default;
}
inline void WriteDatabaseBackupsToKeep(int Value) { Setting::DatabaseBackupsToKeep.Write(Value); }
inline int ReadOfficePackage() { return Setting::OfficePackage.Read(); }
inline void WriteOfficePackage(int Value) { Setting::OfficePackage.Write(Value); }
inline bool ReadRunningOnAMac() { return Setting::RunningOnAMac.Read(); }
inline void WriteRunningOnAMac(bool Value) { Setting::RunningOnAMac.Write(Value); }
inline bool ReadDisableMinimizeOnMac() { return Setting::DisableMinimizeOnMac.Read(); }
inline void WriteDisableMinimizeOnMac(bool Value) { Setting::DisableMinimizeOnMac.Write(Value); }
inline QString ReadLastPrinterUsed() { return Setting::LastPrinterUsed.Read(); }
inline void WriteLastPrinterUsed(const QString &Value) { Setting::LastPrinterUsed.Write(Value); }
inline QString ReadPrinterOrientation() { return Setting::PrinterOrientation.Read(); }
inline void WritePrinterOrientation(const QString &Value) { Setting::PrinterOrientation.Write(Value); }
inline int ReadReportColumnWidth() { return Setting::ReportColumnWidth.Read(); }
inline void WriteReportColumnWidth(int Value) { Setting::ReportColumnWidth.Write(Value); }
inline int ReadCursorOnExpressionsOpen() { return Setting::CursorOnExpressionsOpen.Read(); }
inline void WriteCursorOnExpressionsOpen(int Value) { Setting::CursorOnExpressionsOpen.Write(Value); }
inline int ReadCheckForNewsFrequency() { return Setting::CheckForNewsFrequency.Read(); }
inline void WriteCheckForNewsFrequency(int Value) { Setting::CheckForNewsFrequency.Write(Value); }
inline QDateTime ReadLastCheckedForNews() { return Setting::LastCheckedForNews.Read(); }
inline void WriteLastCheckedForNews(const QDateTime &Value) { Setting::LastCheckedForNews.Write(Value); }
inline int ReadDatabaseVersionForNewDatabases() { return Setting::DatabaseVersionForNewDatabases.Read(); }
inline void WriteDatabaseVersionForNewDatabases(int Value) { Setting::DatabaseVersionForNewDatabases.Write(Value); }
inline bool ReadDoExpressionCount() { return Setting::DoExpressionCount.Read(); }
inline void WriteDoExpressionCount(bool Value) { Setting::DoExpressionCount.Write(Value); }
inline bool ReadEnableQuickEditing() { return Setting::EnableQuickEditing.Read(); }
inline void WriteEnableQuickEditing(bool Value) { Setting::EnableQuickEditing.Write(Value); }

// Version-1 (Access over ODBC) connection settings.
inline QString ReadAccessOdbcDriver() { return Setting::AccessOdbcDriver.Read(); }
inline void WriteAccessOdbcDriver(const QString &Value) { Setting::AccessOdbcDriver.Write(Value); }
inline QString ReadVersion1DatabasePassword() { return Setting::Version1DatabasePassword.Read(); }
inline void WriteVersion1DatabasePassword(const QString &Value) { Setting::Version1DatabasePassword.Write(Value); }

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
