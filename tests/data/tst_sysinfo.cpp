// System and program facts: the pure helpers of the gathering, injected memory
// and disk figures, and a sanity check of what this machine gives.

#include "tests/common/TestEnv.h"

#include "data/ZRXInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <clocale>

// Qt Test runs each private slot as a test function, and a slot whose name ends in _data supplies
// the rows for the slot of the same name without that suffix; cleanup runs after every test
// function.
class TestSysInfo : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Empty readers are handed back after each test so that the fakes installed by
        // injectedMemoryAndDisk do not outlive it; thisMachine then expects positive memory and
        // disk figures from this machine.
        SetMemoryReader({});
        SetDiskReader({});
    }

    // Bytes are divided by 2^30 and rounded to three decimals, ties to even: 10^9 / 2^30 = 0.93132
    // gives 0.931, 64 MiB is exactly 0.0625 and goes down to 0.062, 192 MiB is 0.1875 and goes up
    // to 0.188, and 2 TB gives 1862.645149 and so 1862.645.
    void bytesToGB_data()
    {
        QTest::addColumn<qint64>("Bytes");
        QTest::addColumn<double>("GB");
        QTest::newRow("2 GiB") << qint64(2147483648) << 2.0;
        QTest::newRow("10^9") << qint64(1000000000) << 0.931;
        QTest::newRow("64 MiB, tie to even below") << qint64(67108864) << 0.062;
        QTest::newRow("192 MiB, tie to even above") << qint64(201326592) << 0.188;
        QTest::newRow("zero") << qint64(0) << 0.0;
        // One byte over 16 GiB adds about 9.3e-10 GB, far below the third decimal, so the result
        // is still exactly 16.0.
        QTest::newRow("16 GiB and a byte") << (qint64(16) << 30) + 1 << 16.0;
        // 6 GiB does not fit in 32 bits, so this row shows the byte count is carried as 64 bits
        // through the division.
        QTest::newRow("above 4 GiB") << qint64(6442450944) << 6.0;
        QTest::newRow("2 TB") << qint64(2000000000000) << 1862.645;
    }
    void bytesToGB()
    {
        QFETCH(qint64, Bytes);
        QFETCH(double, GB);
        QCOMPARE(BytesToGB(Bytes), GB);
    }

    // Figures are in kB and come back multiplied by 1024. Without MemAvailable the MemFree figure
    // stands in for the available memory. Lines may come in any order, with leading blanks or
    // tabs, and the last line may lack its newline. A missing or non-numeric MemTotal, or empty
    // text, makes the parse fail.
    void parseMemInfo_data()
    {
        QTest::addColumn<QByteArray>("Text");
        QTest::addColumn<bool>("Ok");
        QTest::addColumn<qint64>("Total");
        QTest::addColumn<qint64>("Available");
        QTest::newRow("typical") << QByteArray("MemTotal:       16318412 kB\nMemFree:         1234567 kB\n"
                                               "MemAvailable:    8123456 kB\nBuffers:          123456 kB\n")
                                 << true << qint64(16318412) * 1024 << qint64(8123456) * 1024;
        QTest::newRow("no MemAvailable") << QByteArray("MemTotal: 2048 kB\nMemFree: 1024 kB\n") << true
                                         << qint64(2048) * 1024 << qint64(1024) * 1024;
        QTest::newRow("order and blanks") << QByteArray("Cached: 5 kB\n  MemAvailable:\t10 kB\nMemTotal:20 kB")
                                          << true << qint64(20) * 1024 << qint64(10) * 1024;
        QTest::newRow("no total") << QByteArray("MemFree: 1024 kB\n") << false << qint64(0) << qint64(0);
        QTest::newRow("garbage") << QByteArray("MemTotal: lots\nMemFree: some\n") << false << qint64(0) << qint64(0);
        QTest::newRow("empty") << QByteArray() << false << qint64(0) << qint64(0);
    }
    void parseMemInfo()
    {
        QFETCH(QByteArray, Text);
        QFETCH(bool, Ok);
        QFETCH(qint64, Total);
        QFETCH(qint64, Available);
        qint64 T = 0, A = 0;
        QCOMPARE(ParseMemInfo(Text, T, A), Ok);
        // After a failed parse the outputs are left unchecked, because the rows promise nothing
        // about them.
        if (Ok) {
            QCOMPARE(T, Total);
            QCOMPARE(A, Available);
        }
    }

    // Names are matched without regard to case. Two characters or fewer give kind 0, as does any
    // name not recognised. The row names pair Console with 1, ICA with 2 and RDP with 3.
    void sessionKind_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<int>("Kind");
        QTest::newRow("console") << "Console" << 1;
        QTest::newRow("citrix") << "ICA-tcp#1" << 2;
        QTest::newRow("remote desktop") << "RDP-Tcp#0" << 3;
        QTest::newRow("lower case") << "rdp-tcp#1" << 3;
        QTest::newRow("none") << "" << 0;
        QTest::newRow("too short") << "RD" << 0;
        QTest::newRow("other") << "x11" << 0;
        QTest::newRow("question marks") << "???" << 0;
    }
    void sessionKind()
    {
        QFETCH(QString, Name);
        QFETCH(int, Kind);
        QCOMPARE(int(SessionKindOf(Name)), Kind);
    }

    // The first three dotted numbers become major, minor and build number, so in 6.18.44 the 44 is
    // the build number. A missing third number, empty text or text without digits leaves zeros.
    void kernelVersion_data()
    {
        QTest::addColumn<QString>("Kernel");
        QTest::addColumn<int>("Major");
        QTest::addColumn<int>("Minor");
        QTest::addColumn<int>("Build");
        QTest::newRow("debian") << "6.1.0-18-amd64" << 6 << 1 << 0;
        QTest::newRow("patch level") << "6.18.44-fc-v1607" << 6 << 18 << 44;
        QTest::newRow("two numbers") << "5.10" << 5 << 10 << 0;
        QTest::newRow("nothing") << "" << 0 << 0 << 0;
        QTest::newRow("words") << "unknown" << 0 << 0 << 0;
    }
    void kernelVersion()
    {
        QFETCH(QString, Kernel);
        QFETCH(int, Major);
        QFETCH(int, Minor);
        QFETCH(int, Build);
        TPlatform P;
        // Release is preset to a non-zero value so the check below proves the parse always sets it
        // to 0 and never leaves it as it was.
        P.Release = 7;
        ParseKernelVersion(Kernel, P);
        QCOMPARE(int(P.MajorVersion), Major);
        QCOMPARE(int(P.MinorVersion), Minor);
        QCOMPARE(int(P.Release), 0);
        QCOMPARE(int(P.BuildNumber), Build);
    }

    void pickIPv4Address()
    {
        const QHostAddress Lo(QStringLiteral("127.0.0.1"));
        const QHostAddress V6(QStringLiteral("fe80::1"));
        const QHostAddress Lan(QStringLiteral("192.168.1.20"));
        const QHostAddress Lan2(QStringLiteral("10.0.0.5"));
        // Neither an empty list nor an IPv6-only list yields an address. Loopback is taken only
        // when nothing else is there. A LAN address beats loopback even when loopback comes first,
        // and among two LAN addresses the first listed wins.
        QCOMPARE(PickIPv4Address({}), QString());
        QCOMPARE(PickIPv4Address({V6}), QString());
        QCOMPARE(PickIPv4Address({Lo, V6}), QStringLiteral("127.0.0.1"));
        QCOMPARE(PickIPv4Address({Lo, V6, Lan, Lan2}), QStringLiteral("192.168.1.20"));
    }

    void twoSecondSteps()
    {
        // Times are cut down to an even second and lose their milliseconds: 10:00:03.999 becomes
        // 10:00:02, while 10:00:04 stays as it is. An invalid date-time stays invalid.
        const QDateTime T(QDate(2024, 3, 1), QTime(10, 0, 3, 999));
        QCOMPARE(ToTwoSecondSteps(T), QDateTime(QDate(2024, 3, 1), QTime(10, 0, 2)));
        QCOMPARE(ToTwoSecondSteps(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 4))),
                 QDateTime(QDate(2024, 3, 1), QTime(10, 0, 4)));
        QVERIFY(!ToTwoSecondSteps(QDateTime()).isValid());
    }

    // Digits are read from the start up to the first non-digit, so 040C gives 40 and x12 gives 0.
    // The last row shows that only the first nine digits count, which keeps the result within an
    // int.
    void leadingDecimal_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<int>("Value");
        QTest::newRow("language id") << "0409" << 409;
        QTest::newRow("stops at a letter") << "040C" << 40;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("code page") << "1252" << 1252;
        QTest::newRow("letter first") << "x12" << 0;
        QTest::newRow("too many digits") << "99999999999" << 999999999;
    }
    void leadingDecimal()
    {
        QFETCH(QString, Text);
        QFETCH(int, Value);
        QCOMPARE(LeadingDecimal(Text), Value);
    }

    // Measure is 1 only for the United States row and 0 for the others. Language and country
    // abbreviations are the two-letter codes QLocale reports, and the currency is the ISO code
    // rather than a sign.
    void localeInfo_data()
    {
        QTest::addColumn<QLocale>("Locale");
        QTest::addColumn<QString>("Language");
        QTest::addColumn<QString>("LanguageAbbrev");
        QTest::addColumn<QString>("Country");
        QTest::addColumn<QString>("CountryAbbrev");
        QTest::addColumn<QString>("Currency");
        QTest::addColumn<int>("Measure");
        QTest::newRow("German, Germany") << QLocale(QLocale::German, QLocale::Germany) << "German" << "de" << "Germany"
                                         << "DE" << "EUR" << 0;
        QTest::newRow("English, United States") << QLocale(QLocale::English, QLocale::UnitedStates) << "English" << "en"
                                                << "United States" << "US" << "USD" << 1;
        QTest::newRow("English, United Kingdom") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "English" << "en"
                                                 << "United Kingdom" << "GB" << "GBP" << 0;
        QTest::newRow("Japanese, Japan") << QLocale(QLocale::Japanese, QLocale::Japan) << "Japanese" << "ja" << "Japan"
                                         << "JP" << "JPY" << 0;
    }
    void localeInfo()
    {
        QFETCH(QLocale, Locale);
        QFETCH(QString, Language);
        QFETCH(QString, LanguageAbbrev);
        QFETCH(QString, Country);
        QFETCH(QString, CountryAbbrev);
        QFETCH(QString, Currency);
        QFETCH(int, Measure);
        TLocInfo Info;
        // Measure is preset to 7 so that a value of 0 in the row can only come from GetLocaleInfo
        // and not from a default.
        Info.Measure = 7;
        GetLocaleInfo(Locale, Info);
        QCOMPARE(Info.LanguageName, Language);
        QCOMPARE(Info.LanguageAbbrev, LanguageAbbrev);
        QCOMPARE(Info.CountryName, Country);
        QCOMPARE(Info.CountryAbbrev, CountryAbbrev);
        QCOMPARE(Info.CurrencySymbol, Currency);
        QCOMPARE(Info.Measure, Measure);
        // The numeric ids are the QLocale enum values themselves, and the default language and
        // country simply copy them.
        QCOMPARE(Info.LanguageId, int(Locale.language()));
        QCOMPARE(Info.DefaultLanguage, Info.LanguageId);
        QCOMPARE(Info.CountryCode, int(Locale.territory()));
        QCOMPARE(Info.DefaultCountry, Info.CountryCode);
        // The single-item getters must agree with the fields that GetLocaleInfo fills for the same
        // locale.
        QCOMPARE(GetLocaleString(Locale, liAbbrevCountryName), CountryAbbrev);
        QCOMPARE(GetLocaleInteger(Locale, liMeasure), Measure);
    }

    // The code page follows the system's character set, not the locale's language.
    void localeCodePage_data()
    {
        QTest::addColumn<QByteArray>("SystemLocale");
        QTest::addColumn<int>("CodePage");
        QTest::newRow("UTF-8") << QByteArray("C.UTF-8") << 65001;
        QTest::newRow("ASCII") << QByteArray("C") << 0;
    }
    void localeCodePage()
    {
        QFETCH(QByteArray, SystemLocale);
        QFETCH(int, CodePage);
        // The process-wide LC_CTYPE is saved so it can be put back. It is restored before
        // QCOMPARE, because a failed compare returns from the slot and would otherwise leave the
        // changed locale for the later tests.
        const QByteArray Saved = std::setlocale(LC_CTYPE, nullptr);
        // When setlocale fails it returns null and leaves LC_CTYPE unchanged, so skipping needs no
        // restore.
        if (!std::setlocale(LC_CTYPE, SystemLocale.constData()))
            QSKIP("locale not installed");
        TLocInfo Info;
        // A French locale is used so that a UTF-8 result can only come from the C character set
        // and not from the language.
        GetLocaleInfo(QLocale(QLocale::French, QLocale::France), Info);
        std::setlocale(LC_CTYPE, Saved.constData());
        QCOMPARE(Info.DefaultCodePage, CodePage);
    }

    // The first character of each argument is dropped whatever it is. The name is then compared
    // without case, followed by = or :, and the value comes back upper-cased. ini=c fails because
    // dropping the i leaves ni=c. Arguments that do not match, like file.qvdl2 and /nologo, are
    // passed over.
    void paramValue_data()
    {
        QTest::addColumn<QStringList>("Arguments");
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Value");
        QTest::newRow("slash and equals") << QStringList{"/ini=d:\\cfg\\my.ini"} << "INI" << "D:\\CFG\\MY.INI";
        QTest::newRow("hyphen and colon") << QStringList{"-INI:d:\\cfg\\my.ini"} << "INI" << "D:\\CFG\\MY.INI";
        QTest::newRow("name in any case") << QStringList{"/INI=a.ini"} << "ini" << "A.INI";
        QTest::newRow("first match wins") << QStringList{"file.qvdl2", "/nologo", "/ini=a", "/ini=b"} << "INI" << "A";
        QTest::newRow("any first character") << QStringList{"xini=c"} << "INI" << "C";
        QTest::newRow("first character is dropped") << QStringList{"ini=c"} << "INI" << "";
        QTest::newRow("nothing after the name") << QStringList{"/INI"} << "INI" << "";
        QTest::newRow("no arguments") << QStringList{} << "INI" << "";
    }
    void paramValue()
    {
        QFETCH(QStringList, Arguments);
        QFETCH(QString, Name);
        QFETCH(QString, Value);
        QCOMPARE(GetParamValue(Name, Arguments), Value);
    }

    // The leading backslash is optional and the key is matched without case. File and product
    // version both equal the build's version string. A key that is unknown, empty or has no string
    // gives an empty result.
    void versionInfoValue_data()
    {
        QTest::addColumn<QString>("Key");
        QTest::addColumn<QString>("Value");
        const QString Version = QStringLiteral(QUOVADREL_VERSION_STRING);
        QTest::newRow("file version") << "\\FileVersion" << Version;
        QTest::newRow("without the backslash") << "FileVersion" << Version;
        QTest::newRow("letter case") << "\\fileversion" << Version;
        QTest::newRow("product version") << "\\ProductVersion" << Version;
        QTest::newRow("product name") << "\\ProductName" << "Quovadrel UE";
        QTest::newRow("missing string") << "\\CompanyName" << "";
        QTest::newRow("unknown key") << "\\NoSuchKey" << "";
        QTest::newRow("empty key") << "" << "";
    }
    void versionInfoValue()
    {
        QFETCH(QString, Key);
        QFETCH(QString, Value);
        QCOMPARE(GetVersionInfoValue(Key), Value);
    }

    void injectedMemoryAndDisk()
    {
        // The fake readers stand in for the operating system, so only the byte-to-GB conversion
        // and the storing into SysInfo are tested here.
        SetMemoryReader([](qint64 &Total, qint64 &Available) {
            Total = qint64(2147483648);
            Available = qint64(67108864);
            return true;
        });
        QString AskedFolder;
        SetDiskReader([&AskedFolder](const QString &Folder, qint64 &Size, qint64 &Free) {
            AskedFolder = Folder;
            Size = qint64(1000000000);
            Free = qint64(201326592);
            return true;
        });
        GetMemoryInfo();
        GetDiskInfo();
        // The same rounding as in bytesToGB: 2 GiB gives 2.0, 64 MiB 0.062, 10^9 0.931 and 192 MiB
        // 0.188.
        QCOMPARE(SysInfo.TotalMemoryGB, 2.0);
        QCOMPARE(SysInfo.AvailableMemoryGB, 0.062);
        QCOMPARE(SysInfo.DiskSizeGB, 0.931);
        QCOMPARE(SysInfo.DiskFreeGB, 0.188);
        // The disk reader is asked about the current working directory.
        QCOMPARE(AskedFolder, QDir::currentPath());

        // A failing reader resets all four figures to 0.0 rather than keeping the values from the
        // successful call above.
        SetMemoryReader([](qint64 &, qint64 &) { return false; });
        SetDiskReader([](const QString &, qint64 &, qint64 &) { return false; });
        GetMemoryInfo();
        GetDiskInfo();
        QCOMPARE(SysInfo.TotalMemoryGB, 0.0);
        QCOMPARE(SysInfo.AvailableMemoryGB, 0.0);
        QCOMPARE(SysInfo.DiskSizeGB, 0.0);
        QCOMPARE(SysInfo.DiskFreeGB, 0.0);
    }

    void thisMachine()
    {
        // With both variables removed, the client name falls back to the computer name and the
        // session kind is 0.
        qunsetenv("CLIENTNAME");
        qunsetenv("SessionName");
        InitSysInfo();
        QVERIFY(!SysInfo.Computer.Name.isEmpty());
        QCOMPARE(SysInfo.ClientName, SysInfo.Computer.Name);
        QCOMPARE(int(SysInfo.SessionKind), 0);
        QVERIFY(!SysInfo.UserName.isEmpty());
        QVERIFY(!SysInfo.Computer.Platform.OSName.isEmpty());
        QCOMPARE(int(SysInfo.Computer.Platform.Release), 0);
        // A machine without a network may have no IPv4 address; when there is one, it must parse
        // as IPv4.
        if (!SysInfo.Computer.IPv4Address.isEmpty())
            QCOMPARE(QHostAddress(SysInfo.Computer.IPv4Address).protocol(), QAbstractSocket::IPv4Protocol);

        QCOMPARE(SysInfo.MyDocumentsFolder,
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/'));
        QVERIFY(SysInfo.TempFolder.endsWith(QLatin1Char('/')));
        // The temp folder is expected under the test home, and on failure its path is printed.
        QVERIFY2(SysInfo.TempFolder.startsWith(TestHome()), qPrintable(SysInfo.TempFolder));
        const QFileInfo Temp(SysInfo.TempFolder);
        QVERIFY(Temp.isDir());
        // No group or other read or write bits may be set on the temp folder.
        QCOMPARE(Temp.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        QVERIFY(SysInfo.TotalMemoryGB > 0);
        QVERIFY(SysInfo.AvailableMemoryGB <= SysInfo.TotalMemoryGB);
        QVERIFY(SysInfo.DiskSizeGB > 0);
        QVERIFY(SysInfo.DiskFreeGB <= SysInfo.DiskSizeGB);
        // Memory figures are kept to three decimals, so scaling by 1000 and rounding must give
        // back the same value.
        QCOMPARE(SysInfo.TotalMemoryGB, std::nearbyint(SysInfo.TotalMemoryGB * 1000) / 1000);
        QVERIFY(!SysInfo.LanguageName.isEmpty());

        QCOMPARE(AppInfo.ExeFolder, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        QCOMPARE(AppInfo.ExeName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QCOMPARE(AppInfo.FileVersion, QStringLiteral(QUOVADREL_VERSION_STRING));
        // The version string must split into exactly the four stored numbers, joined by dots.
        QCOMPARE(AppInfo.FileVersion, QStringLiteral("%1.%2.%3.%4")
                                          .arg(AppInfo.MajorVersion)
                                          .arg(AppInfo.MinorVersion)
                                          .arg(AppInfo.Release)
                                          .arg(AppInfo.Build));
        QCOMPARE(AppInfo.FileSize, QFileInfo(QCoreApplication::applicationFilePath()).size());
        QCOMPARE(AppInfo.ProductName, QStringLiteral("Quovadrel UE"));
        QCOMPARE(AppInfo.ProductVersion, AppInfo.FileVersion);

        TLocInfo System;
        GetLocaleInfo(QLocale::system(), System);
        // The global locale info must describe the system locale, and SysInfo must carry the same
        // names and currency.
        QCOMPARE(LocInfo.LanguageName, System.LanguageName);
        QCOMPARE(LocInfo.LanguageName, SysInfo.LanguageName);
        QCOMPARE(LocInfo.CountryName, SysInfo.CountryName);
        QCOMPARE(LocInfo.CurrencySymbol, SysInfo.CurrencySymbol);
        QCOMPARE(LocInfo.CountryCode, System.CountryCode);
        QCOMPARE(LocInfo.DefaultCodePage, System.DefaultCodePage);
        QVERIFY(AppInfo.LastWriteTime.isValid());
        // The file time is stored in two-second steps, as in twoSecondSteps: an even second and no
        // milliseconds.
        QCOMPARE(AppInfo.LastWriteTime.time().second() % 2, 0);
        QCOMPARE(AppInfo.LastWriteTime.time().msec(), 0);
    }

    void clientNameFromTheEnvironment()
    {
        qputenv("CLIENTNAME", "THINCLIENT7");
        qputenv("SessionName", "ICA-tcp#3");
        InitSysInfo();
        // The variables are removed before the compares, so a failed compare cannot leave them set
        // for the tests that follow.
        qunsetenv("CLIENTNAME");
        qunsetenv("SessionName");
        QCOMPARE(SysInfo.ClientName, QStringLiteral("THINCLIENT7"));
        QCOMPARE(SysInfo.SessionName, QStringLiteral("ICA-tcp#3"));
        // ICA-tcp#3 gives kind 2, matching the citrix row of sessionKind.
        QCOMPARE(int(SysInfo.SessionKind), 2);
        QVERIFY(SysInfo.Computer.Name != SysInfo.ClientName);
    }

    // GetAppInfo can describe any file, not only the running program. The ini name is formed by
    // replacing the file's extension with .ini in the same folder.
    void appInfoOfAnotherFile()
    {
        QTemporaryDir Dir;
        QFile F(Dir.filePath(QStringLiteral("prog.bin")));
        QVERIFY(F.open(QIODevice::WriteOnly));
        F.write("12345");
        F.close();
        TAppInfo Info;
        QVERIFY(GetAppInfo(F.fileName(), Info));
        QCOMPARE(Info.FileSize, qint64(5));
        QCOMPARE(Info.ExeName, QStringLiteral("prog.bin"));
        QCOMPARE(Info.ExeFolder, Dir.path() + QLatin1Char('/'));
        QCOMPARE(Info.IniFileName, Dir.path() + QStringLiteral("/prog.ini"));
        QVERIFY(Info.IniFile);
        QCOMPARE(Info.IniFile->fileName(), Info.IniFileName);
        QCOMPARE(Info.IniFile->format(), QSettings::IniFormat);
        // The settings object is created without creating the ini file on disk.
        QVERIFY(!QFileInfo::exists(Info.IniFileName));
    }
};

// The moc output is included because the Q_OBJECT class is declared in this .cpp file.
QV_TEST_MAIN_CORE(TestSysInfo)
#include "tst_sysinfo.moc"
