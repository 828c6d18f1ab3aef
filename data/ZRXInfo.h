#pragma once
// Facts about the program file, the machine and the locale, gathered once at
// start-up into the global records AppInfo, SysInfo and LocInfo. Only the memory
// and disk figures are gathered again (GetMemoryInfo, GetDiskInfo). Nothing here
// throws: a fact that cannot be read stays empty or 0.

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSettings;

struct TAppInfo {
    quint16 MajorVersion = 0;
    quint16 MinorVersion = 0;
    quint16 Release = 0;
    quint16 Build = 0;
    QDateTime CreationTime;  // invalid when the file system does not keep it
    QDateTime LastWriteTime; // local time, in steps of 2 seconds
    qint64 FileSize = 0;
    quint16 LanguageId = 0;
    QString LanguageName;
    QString CompanyName;
    QString FileDescription;
    QString FileVersion; // "2.1.0.1"
    quint32 FileFlags = 0;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFilename;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString ExeName;   // the program file's name without its folder
    QString ExeFolder; // the program's folder, ending in "/"
    // The program folder + the program's name with ".ini". The "/INI=" switch is not
    // honoured here: on Linux such an argument is an absolute path.
    QString IniFileName;
    // Opened on IniFileName; nothing in the program reads or writes it.
    std::shared_ptr<QSettings> IniFile;
};

struct TPlatform {
    QString OSName;
    quint16 MajorVersion = 0;
    quint16 MinorVersion = 0;
    quint16 Release = 0; // always 0
    quint16 BuildNumber = 0;
};

struct TComputer {
    QString Name;
    QString IPv4Address; // dotted form
    TPlatform Platform;
};

struct TSysInfo {
    TComputer Computer;
    QString UserName;
    QString ClientName;
    QString TempFolder;  // the program's private folder for temporary files, ending in "/"
    QString WindowsFolder;
    QString SystemFolder;
    QString MyDocumentsFolder; // ending in "/"
    QString CountryAbbrev;
    QString CountryName;
    QString LanguageAbbrev;
    QString LanguageName;
    QString CurrencySymbol;
    QString SessionName;
    quint8 SessionKind = 0; // 1 console, 2 Citrix ICA, 3 remote desktop, 0 other or none
    double TotalMemoryGB = 0;
    double AvailableMemoryGB = 0;
    double DiskSizeGB = 0;
    double DiskFreeGB = 0;
};

// The locale's facts. The numbers are Qt's: its language and territory numbers
// stand for the language id and the country code (there are no Windows locale
// ids here), the code page is 65001 under a UTF-8 locale (else 0), and the
// measurement system is 1 for US units, else 0 (metric).
struct TLocInfo {
    int LanguageId = 0;
    QString LanguageAbbrev; // ISO 639 code
    QString LanguageName;   // English name
    int CountryCode = 0;
    QString CountryAbbrev;  // the first two characters of the ISO 3166 code
    QString CountryName;    // English name
    int DefaultLanguage = 0;
    int DefaultCountry = 0;
    int DefaultCodePage = 0;
    int Measure = 0;
    QString CurrencySymbol; // international (ISO 4217) symbol
};

// One item of a locale, as GetLocaleString and GetLocaleInteger read it.
enum TLocaleItem {
    liLanguageId,
    liAbbrevLanguageName,
    liEnglishLanguageName,
    liCountryCode,
    liAbbrevCountryName,
    liEnglishCountryName,
    liDefaultLanguage,
    liDefaultCountry,
    liDefaultAnsiCodePage,
    liMeasure,
    liIntlCurrencySymbol,
};

extern TAppInfo AppInfo;
extern TSysInfo SysInfo;
extern TLocInfo LocInfo;

// Fills LocInfo, SysInfo and AppInfo; run once at start-up, after the application object exists.
void InitSysInfo();
// Releases the records and the INI-file object (the program's end).
void FinalizeSysInfo();
// Refresh TotalMemoryGB and AvailableMemoryGB, and DiskSizeGB and DiskFreeGB (of the current folder).
void GetMemoryInfo();
void GetDiskInfo();
// Fills Info for the program file FileName; always true.
bool GetAppInfo(const QString &FileName, TAppInfo &Info);
// One string of the program's version data ("\FileVersion", "\ProductVersion",
// "\ProductName"; a key without its leading "\" gets one, letter case does not
// count); "" for any other key. The version is the one compiled in.
QString GetVersionInfoValue(const QString &Key);

// Fills Info from Locale, item by item.
void GetLocaleInfo(const QLocale &Locale, TLocInfo &Info);
QString GetLocaleString(const QLocale &Locale, TLocaleItem Item);
// The item's text read as decimal digits up to the first other character.
int GetLocaleInteger(const QLocale &Locale, TLocaleItem Item);
// "0409" gives 409, "040C" 40, "" 0.
int LeadingDecimal(const QString &Text);

// The value of a command-line switch: the first argument that, without its first
// character and upper-cased, begins with the upper-cased Name gives what follows the
// name and one separator character, upper-cased ("/ini=a.ini" and "-INI:a.ini" give
// "A.INI" for "INI"); "" when none does. Without Arguments, the program's own.
QString GetParamValue(const QString &Name, const QStringList &Arguments);
QString GetParamValue(const QString &Name);

// Where the memory and disk figures come from. An empty function restores the
// system's; a reader that answers false leaves both figures 0.
using TMemoryReader = std::function<bool(qint64 &TotalBytes, qint64 &AvailableBytes)>;
using TDiskReader = std::function<bool(const QString &Folder, qint64 &SizeBytes, qint64 &FreeBytes)>;
void SetMemoryReader(TMemoryReader Reader);
void SetDiskReader(TDiskReader Reader);

// Pure helpers of the gathering.
// Bytes in GB rounded to 3 decimals, a tie going to the even neighbour.
double BytesToGB(qint64 Bytes);
// "MemTotal" and "MemAvailable" (or, without it, "MemFree") of /proc/meminfo's text, in bytes.
bool ParseMemInfo(const QByteArray &Text, qint64 &TotalBytes, qint64 &AvailableBytes);
// 1 "Console", 2 "ICA…", 3 "RDP…", 0 otherwise (from the first three characters).
quint8 SessionKindOf(const QString &SessionName);
// The platform's version numbers from a kernel release text ("6.1.0-18-amd64" gives 6, 1, 0, 0).
void ParseKernelVersion(const QString &Kernel, TPlatform &Platform);
// The first IPv4 address that is not a loopback address, else the first IPv4 address; "" when none.
QString PickIPv4Address(const QList<QHostAddress> &Addresses);
// A last-write time as a 2-second-step local time.
QDateTime ToTwoSecondSteps(const QDateTime &Time);
