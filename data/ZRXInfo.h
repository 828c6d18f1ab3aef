#pragma once
// Facts about the program file and the machine, gathered once at start-up into
// the global records AppInfo and SysInfo. Only the memory and disk figures are
// gathered again (GetMemoryInfo, GetDiskInfo). Nothing here throws: a fact that
// cannot be read stays empty or 0.

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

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
    QString IniFileName;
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

extern TAppInfo AppInfo;
extern TSysInfo SysInfo;

// Fills AppInfo and SysInfo; run once at start-up, after the application object exists.
void InitSysInfo();
// Refresh TotalMemoryGB and AvailableMemoryGB, and DiskSizeGB and DiskFreeGB (of the current folder).
void GetMemoryInfo();
void GetDiskInfo();
// Fills Info for the program file FileName; always true.
bool GetAppInfo(const QString &FileName, TAppInfo &Info);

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
