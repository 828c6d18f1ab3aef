/*
 * Gathers facts about the program, the machine, the user and the locale into the global records
 * AppInfo, SysInfo and LocInfo. InitSysInfo resets all three and then fills them from Qt,
 * environment variables and Linux sources; FinalizeSysInfo resets them again. Memory and disk
 * figures come from replaceable reader functions. When none is set, they fall back to
 * /proc/meminfo or sysinfo, and to QStorageInfo. The parsing and picking steps are separate
 * functions that take their input as parameters, so they can run on given text.
 */
#include "ZRXInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>

#include <cmath>
#include <limits>
#include <langinfo.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

TAppInfo AppInfo;
TSysInfo SysInfo;
TLocInfo LocInfo;

namespace {

// These are empty until SetMemoryReader or SetDiskReader stores one, and an empty reader makes
// GetMemoryInfo and GetDiskInfo use the system sources.
TMemoryReader MemoryReader;
TDiskReader DiskReader;

QString WithDelimiter(const QString &Folder)
{
    // An empty folder stays empty rather than becoming "/", so an unknown location still reads as
    // unknown.
    if (Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')))
        return Folder;
    return Folder + QLatin1Char('/');
}

bool SystemMemory(qint64 &TotalBytes, qint64 &AvailableBytes)
{
    QFile F(QStringLiteral("/proc/meminfo"));
    // /proc/meminfo is tried first. Only when it cannot be opened or parsed does sysinfo answer,
    // with free plus buffer memory as the available figure.
    if (F.open(QIODevice::ReadOnly) && ParseMemInfo(F.readAll(), TotalBytes, AvailableBytes))
        return true;
    struct sysinfo Info {};
    if (::sysinfo(&Info) != 0)
        return false;
    // sysinfo counts in units of mem_unit bytes; a zero unit is taken as 1.
    const qint64 Unit = Info.mem_unit ? qint64(Info.mem_unit) : 1;
    TotalBytes = qint64(Info.totalram) * Unit;
    AvailableBytes = (qint64(Info.freeram) + qint64(Info.bufferram)) * Unit;
    return true;
}

bool SystemDisk(const QString &Folder, qint64 &SizeBytes, qint64 &FreeBytes)
{
    const QStorageInfo Storage(Folder);
    if (!Storage.isValid() || !Storage.isReady())
        return false;
    SizeBytes = Storage.bytesTotal();
    // bytesAvailable is the space this user may write, which can be less than the free space. A
    // negative value from either call counts as failure.
    FreeBytes = Storage.bytesAvailable();
    return SizeBytes >= 0 && FreeBytes >= 0;
}

QString LoginName()
{
    // The password entry of the real user ID is preferred; the USER variable answers only when
    // that lookup gives no name.
    if (const passwd *P = ::getpwuid(::getuid()); P && P->pw_name)
        return QString::fromLocal8Bit(P->pw_name);
    return qEnvironmentVariable("USER");
}

// The addresses of the machine's interfaces that are up; no name service is asked.
QList<QHostAddress> LocalAddresses()
{
    QList<QHostAddress> R;
    const auto Interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &I : Interfaces) {
        // An interface must be both up and running. Loopback interfaces pass too, and
        // PickIPv4Address puts them last.
        if (!I.flags().testFlag(QNetworkInterface::IsUp) || !I.flags().testFlag(QNetworkInterface::IsRunning))
            continue;
        const auto Entries = I.addressEntries();
        for (const QNetworkAddressEntry &E : Entries)
            R << E.ip();
    }
    return R;
}

// A private folder under the user's cache for the program's temporary files.
QString PrivateTempFolder()
{
    const QString Cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (Cache.isEmpty())
        return QString();
    const QString Folder = Cache + QStringLiteral("/Quovadrel UE/tmp");
    // An empty result means no usable folder: either there is no cache location or the folder
    // could not be created.
    if (!QDir().mkpath(Folder))
        return QString();
    // Owner-only permissions are set on every call, even when the folder already existed.
    QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return WithDelimiter(Folder);
}

QString ProgramFilePath()
{
    // Before the application object exists, the executable's path is read through /proc/self/exe.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

double BytesToGB(qint64 Bytes)
{
    // Gives binary gigabytes rounded to three decimals. Example: 1 500 000 000 bytes is 1.39698...
    // GB, which times 1000 is 1396.98, rounds to 1397, and gives 1.397.
    const double GB = double(Bytes) / 1024.0 / 1024.0 / 1024.0;
    return std::nearbyint(GB * 1000.0) / 1000.0;
}

bool ParseMemInfo(const QByteArray &Text, qint64 &TotalBytes, qint64 &AvailableBytes)
{
    qint64 Total = -1, Available = -1, Free = -1;
    const QList<QByteArray> Lines = Text.split('\n');
    for (const QByteArray &Line : Lines) {
        const qsizetype Colon = Line.indexOf(':');
        if (Colon < 0)
            continue;
        const QByteArray Key = Line.left(Colon).trimmed();
        // Each line reads "Key: number unit". After simplified, the number is the first word and
        // the unit the second.
        QList<QByteArray> Parts = Line.mid(Colon + 1).simplified().split(' ');
        bool Ok = false;
        qint64 V = Parts.value(0).toLongLong(&Ok);
        if (!Ok || V < 0)
            continue;
        // Units are compared lower-cased, so "kB" scales by 1024: "MemTotal: 16 kB" gives 16384.
        // No unit means bytes, and any other unit skips the line. A key met twice keeps its last
        // value.
        const QByteArray Unit = Parts.value(1).toLower();
        if (Unit == "kb")
            V *= 1024;
        else if (Unit == "mb")
            V *= 1024 * 1024;
        else if (!Unit.isEmpty())
            continue;
        if (Key == "MemTotal")
            Total = V;
        else if (Key == "MemAvailable")
            Available = V;
        else if (Key == "MemFree")
            Free = V;
    }
    // MemTotal is required. MemAvailable is preferred, with MemFree standing in when it is
    // missing. When this returns false, the outputs are left untouched.
    if (Total < 0 || (Available < 0 && Free < 0))
        return false;
    TotalBytes = Total;
    AvailableBytes = Available >= 0 ? Available : Free;
    return true;
}

quint8 SessionKindOf(const QString &SessionName)
{
    if (SessionName.size() < 3)
        return 0;
    // The first three letters, upper-cased, are searched for in the table string, and the position
    // divided by 3 is the kind. A name starting "rdp" is found at 9 and gives 3; "con" is found at
    // 3 and gives 1. Shorter names and names not found give 0.
    const qsizetype P = QStringLiteral("???CONICARDP").indexOf(SessionName.left(3).toUpper());
    return P < 0 ? 0 : quint8(P / 3);
}

void ParseKernelVersion(const QString &Kernel, TPlatform &Platform)
{
    static const QRegularExpression Numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch M = Numbers.match(Kernel);
    // Groups that did not match capture nothing, and toUInt of nothing is 0; each part is cut to
    // 16 bits. Example: "6.8.0-45" gives 6, 8, 0; "6" gives 6, 0, 0; text not starting with a
    // digit gives all zeros. Release is always 0.
    const auto Part = [&M](int N) { return quint16(M.captured(N).toUInt() & 0xFFFF); };
    Platform.MajorVersion = M.hasMatch() ? Part(1) : 0;
    Platform.MinorVersion = M.hasMatch() ? Part(2) : 0;
    Platform.Release = 0;
    Platform.BuildNumber = M.hasMatch() ? Part(3) : 0;
}

QString PickIPv4Address(const QList<QHostAddress> &Addresses)
{
    QString Loopback;
    // Addresses are taken in list order and only IPv4 counts. The first non-loopback address wins
    // at once; failing that, the first loopback address; failing that, an empty string.
    for (const QHostAddress &A : Addresses) {
        if (A.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!A.isLoopback())
            return A.toString();
        if (Loopback.isEmpty())
            Loopback = A.toString();
    }
    return Loopback;
}

QDateTime ToTwoSecondSteps(const QDateTime &Time)
{
    if (!Time.isValid())
        return QDateTime();
    // The time is converted to local time, then the second is rounded down to an even value and
    // the milliseconds dropped: 12:00:07.900 becomes 12:00:06.
    const QDateTime L = Time.toLocalTime();
    const QTime T = L.time();
    return QDateTime(L.date(), QTime(T.hour(), T.minute(), T.second() & ~1));
}

void SetMemoryReader(TMemoryReader Reader)
{
    MemoryReader = std::move(Reader);
}

void SetDiskReader(TDiskReader Reader)
{
    DiskReader = std::move(Reader);
}

void GetMemoryInfo()
{
    qint64 Total = 0, Available = 0;
    // A failed read sets both figures to 0, not to an older value.
    const bool Ok = MemoryReader ? MemoryReader(Total, Available) : SystemMemory(Total, Available);
    SysInfo.TotalMemoryGB = Ok ? BytesToGB(Total) : 0;
    SysInfo.AvailableMemoryGB = Ok ? BytesToGB(Available) : 0;
}

void GetDiskInfo()
{
    qint64 Size = 0, Free = 0;
    // The figures are for the volume holding the current directory, which need not be the
    // program's folder.
    const QString Folder = QDir::currentPath();
    const bool Ok = DiskReader ? DiskReader(Folder, Size, Free) : SystemDisk(Folder, Size, Free);
    SysInfo.DiskSizeGB = Ok ? BytesToGB(Size) : 0;
    SysInfo.DiskFreeGB = Ok ? BytesToGB(Free) : 0;
}

bool GetAppInfo(const QString &FileName, TAppInfo &Info)
{
    const QFileInfo File(FileName);
    // For a missing file, the size and times keep what Info already held. A time the file system
    // does not report is invalid and also leaves the old value. The function returns true in every
    // case.
    if (File.exists()) {
        Info.FileSize = File.size();
        if (const QDateTime T = ToTwoSecondSteps(File.birthTime()); T.isValid())
            Info.CreationTime = T;
        if (const QDateTime T = ToTwoSecondSteps(File.lastModified()); T.isValid())
            Info.LastWriteTime = T;
    }
    // The version is compiled in; there is no version resource to read.
    Info.MajorVersion = QUOVADREL_VERSION_MAJOR;
    Info.MinorVersion = QUOVADREL_VERSION_MINOR;
    Info.Release = QUOVADREL_VERSION_RELEASE;
    Info.Build = QUOVADREL_VERSION_BUILD;
    Info.CompanyName = GetVersionInfoValue(QStringLiteral("\\CompanyName"));
    Info.FileDescription = GetVersionInfoValue(QStringLiteral("\\FileDescription"));
    Info.FileVersion = GetVersionInfoValue(QStringLiteral("\\FileVersion"));
    Info.InternalName = GetVersionInfoValue(QStringLiteral("\\InternalName"));
    Info.LegalCopyright = GetVersionInfoValue(QStringLiteral("\\LegalCopyright"));
    Info.LegalTrademarks = GetVersionInfoValue(QStringLiteral("\\LegalTrademarks"));
    Info.OriginalFilename = GetVersionInfoValue(QStringLiteral("\\OriginalFilename"));
    Info.ProductName = GetVersionInfoValue(QStringLiteral("\\ProductName"));
    Info.ProductVersion = GetVersionInfoValue(QStringLiteral("\\ProductVersion"));
    Info.Comments = GetVersionInfoValue(QStringLiteral("\\Comments"));
    Info.ExeName = File.fileName();
    Info.ExeFolder = WithDelimiter(File.absolutePath());
    // completeBaseName drops only the last suffix: "/opt/p/run.bin" gives "/opt/p/run.ini". Each
    // call creates a new settings object on that file.
    Info.IniFileName = Info.ExeFolder + File.completeBaseName() + QStringLiteral(".ini");
    Info.IniFile = std::make_shared<QSettings>(Info.IniFileName, QSettings::IniFormat);
    return true;
}

QString GetVersionInfoValue(const QString &Key)
{
    // Keys match with or without the leading backslash and in any case, so "productversion"
    // matches too. Only the two version keys and the product name have values; every other key
    // gives an empty string.
    const QString K = Key.startsWith(QLatin1Char('\\')) ? Key : QLatin1Char('\\') + Key;
    const auto Is = [&K](const char *Name) { return K.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0; };
    if (Is("\\FileVersion") || Is("\\ProductVersion"))
        return QStringLiteral(QUOVADREL_VERSION_STRING);
    if (Is("\\ProductName"))
        return QStringLiteral("Quovadrel UE");
    return QString();
}

int LeadingDecimal(const QString &Text)
{
    int R = 0;
    for (QChar C : Text) {
        // Reads digits from the start until a non-digit appears, or until one more digit could
        // overflow int: "12ab" gives 12, while "-5" and "" give 0.
        if (C < QLatin1Char('0') || C > QLatin1Char('9') || R > (std::numeric_limits<int>::max() - 9) / 10)
            break;
        R = R * 10 + (C.unicode() - '0');
    }
    return R;
}

QString GetLocaleString(const QLocale &Locale, TLocaleItem Item)
{
    switch (Item) {
    case liLanguageId:
    case liDefaultLanguage:
        // Numeric items are Qt's own enum values for the language or territory, and the Id and
        // Default items give the same value.
        return QString::number(int(Locale.language()));
    case liAbbrevLanguageName:
        return QLocale::languageToCode(Locale.language());
    case liEnglishLanguageName:
        return QLocale::languageToString(Locale.language());
    case liCountryCode:
    case liDefaultCountry:
        return QString::number(int(Locale.territory()));
    case liAbbrevCountryName:
        return QLocale::territoryToCode(Locale.territory());
    case liEnglishCountryName:
        return QLocale::territoryToString(Locale.territory());
    case liDefaultAnsiCodePage: {
        // Linux locales carry no code page of their own: the system's character set decides.
        const char *Set = ::nl_langinfo(CODESET);
        const QByteArray Name = QByteArray(Set ? Set : "").toUpper();
        // Only a UTF-8 character set gives a code number. Any other set gives an empty string,
        // which GetLocaleInteger reads as 0.
        return Name == "UTF-8" || Name == "UTF8" ? QStringLiteral("65001") : QString();
    }
    case liMeasure:
        // 1 means US imperial measurement; every other system, UK imperial included, gives 0.
        return Locale.measurementSystem() == QLocale::ImperialUSSystem ? QStringLiteral("1") : QStringLiteral("0");
    case liIntlCurrencySymbol:
        return Locale.currencySymbol(QLocale::CurrencyIsoCode);
    }
    // An item that no case handles gives an empty string.
    return QString();
}

int GetLocaleInteger(const QLocale &Locale, TLocaleItem Item)
{
    return LeadingDecimal(GetLocaleString(Locale, Item));
}

void GetLocaleInfo(const QLocale &Locale, TLocInfo &Info)
{
    Info.LanguageId = GetLocaleInteger(Locale, liLanguageId);
    Info.LanguageAbbrev = GetLocaleString(Locale, liAbbrevLanguageName);
    Info.LanguageName = GetLocaleString(Locale, liEnglishLanguageName);
    Info.CountryCode = GetLocaleInteger(Locale, liCountryCode);
    // The territory code is cut to its first two characters.
    Info.CountryAbbrev = GetLocaleString(Locale, liAbbrevCountryName).left(2);
    Info.CountryName = GetLocaleString(Locale, liEnglishCountryName);
    Info.DefaultLanguage = GetLocaleInteger(Locale, liDefaultLanguage);
    Info.DefaultCountry = GetLocaleInteger(Locale, liDefaultCountry);
    Info.DefaultCodePage = GetLocaleInteger(Locale, liDefaultAnsiCodePage);
    Info.Measure = GetLocaleInteger(Locale, liMeasure);
    Info.CurrencySymbol = GetLocaleString(Locale, liIntlCurrencySymbol);
}

QString GetParamValue(const QString &Name, const QStringList &Arguments)
{
    const QString Wanted = Name.toUpper();
    for (const QString &Argument : Arguments) {
        // The first character of each argument, whatever it is, is dropped, and the rest is
        // compared upper-cased as a prefix. The first matching argument wins, and its text after
        // the name and one separator character comes back upper-cased: "-log=trace" for "Log"
        // gives "TRACE".
        const QString Text = Argument.mid(1).toUpper();
        if (Text.startsWith(Wanted))
            return Text.mid(Wanted.size() + 1);
    }
    return QString();
}

QString GetParamValue(const QString &Name)
{
    // Without an application object there are no arguments and the result is empty. The program
    // path itself is never searched.
    return GetParamValue(Name, QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList());
}

void InitSysInfo()
{
    // All three records are reset first, so no value from an earlier call survives in a field that
    // is not set again.
    SysInfo = TSysInfo();
    AppInfo = TAppInfo();
    LocInfo = TLocInfo();
    GetLocaleInfo(QLocale::system(), LocInfo);

    SysInfo.TempFolder = PrivateTempFolder();
    SysInfo.MyDocumentsFolder = WithDelimiter(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    SysInfo.UserName = LoginName();
    SysInfo.Computer.Name = QSysInfo::machineHostName();
    const QString Client = qEnvironmentVariable("CLIENTNAME");
    // A non-empty CLIENTNAME wins; otherwise the host name is used.
    SysInfo.ClientName = Client.isEmpty() ? SysInfo.Computer.Name : Client;
    SysInfo.SessionName = qEnvironmentVariable("SessionName");
    SysInfo.SessionKind = SessionKindOf(SysInfo.SessionName);
    SysInfo.Computer.IPv4Address = PickIPv4Address(LocalAddresses());

    SysInfo.Computer.Platform.OSName = QSysInfo::prettyProductName();
    ParseKernelVersion(QSysInfo::kernelVersion(), SysInfo.Computer.Platform);

    // Memory and disk figures go through the installed readers, if there are any.
    GetMemoryInfo();
    GetDiskInfo();

    const QLocale L = QLocale::system();
    SysInfo.CountryAbbrev = QLocale::territoryToCode(L.territory());
    SysInfo.CountryName = QLocale::territoryToString(L.territory());
    SysInfo.LanguageAbbrev = QLocale::languageToCode(L.language());
    SysInfo.LanguageName = QLocale::languageToString(L.language());
    SysInfo.CurrencySymbol = L.currencySymbol(QLocale::CurrencyIsoCode);

    // The program's own file supplies the application record: its size, its times and the .ini
    // name beside it.
    GetAppInfo(ProgramFilePath(), AppInfo);
}

void FinalizeSysInfo()
{
    // Only the three records are reset; installed memory and disk readers stay in place.
    AppInfo = TAppInfo();
    SysInfo = TSysInfo();
    LocInfo = TLocInfo();
}
