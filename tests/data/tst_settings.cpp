// Per-user settings: stored names and defaults, strict parsing, the recent-database
// list, window placement and the machine-wide value of the earlier product.

#include "tests/common/TestEnv.h"

#include "data/Settings.h"
#include "data/db/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>

#include <functional>

#include <sys/stat.h>

namespace {

// Opens the user-scope store under the program's own organization and application names. Fallbacks
// are off, so a value kept only in the machine-wide store or an organization-wide file is never
// answered here. The caller owns the returned object; every caller wraps it in a unique_ptr.
QSettings *NewRaw()
{
    auto *S = new QSettings(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE"));
    S->setFallbacksEnabled(false);
    return S;
}

// The stored text of a value, as another program would see it.
QString RawText(const QString &Name, const QString &Group = QString())
{
    std::unique_ptr<QSettings> S(NewRaw());
    if (!Group.isEmpty())
        S->beginGroup(Group);
    // The "<missing>" default lets a test tell an absent value from one stored as empty text. For
    // example, the recent list stores its unused slots as "".
    return S->value(Name, QStringLiteral("<missing>")).toString();
}

// The QSettings object is destroyed when the function returns, and that writes the value out to
// the file. So each raw write is already stored when the program's reader looks for it.
void RawWrite(const QString &Name, const QVariant &Value, const QString &Group = QString())
{
    std::unique_ptr<QSettings> S(NewRaw());
    if (!Group.isEmpty())
        S->beginGroup(Group);
    S->setValue(Name, Value);
}

// Renders a boolean the way the case table writes it, so readers of different types can all be
// compared as text.
QString B(bool V) { return V ? QStringLiteral("true") : QStringLiteral("false"); }
// ISO with milliseconds, so SampleDate renders as "2023-04-05T06:07:08.009", the Sample text of
// both date cases.
QString D(const QDateTime &V) { return V.toString(Qt::ISODateWithMs); }

// No time spec is given, so this is a local time, the kind the date readers answer.
const QDateTime SampleDate(QDate(2023, 4, 5), QTime(6, 7, 8, 9));

// Each case ties one stored name to the program's reader and writer for it. Read renders the
// reader's answer as text, and Write stores exactly the value whose text is Sample.
struct TSettingCase {
    QString Name;     // exact stored name
    QString Default;  // the reader's answer with nothing stored, as text
    QString Sample;   // what the sample write stores and the reader then answers, as text
    bool Typed;       // not a string: garbage reads as the default
    std::function<QString()> Read;
    std::function<void()> Write;
};

// Built once on first call. Data rows refer to cases by position, so reordering the list renames
// nothing but changes which index each row carries.
const QList<TSettingCase> &Cases()
{
    // The path holds a comma, blanks and non-ASCII letters, so the writer test also checks that
    // such text comes back unchanged.
    static const QString Path = QStringLiteral("/home/ana/Glossaries, Ünïcødé ∑");
    static const QList<TSettingCase> L = {
        {"Last Import Export Path", "", Path, false, [] { return ReadLastImportExportPath(); },
         [] { WriteLastImportExportPath(Path); }},
        {"Last Database Path", "", Path, false, [] { return ReadLastDatabasePath(); },
         [] { WriteLastDatabasePath(Path); }},
        {"From Email Address", "", "Ana <ana@example.org>", false, [] { return ReadFromEmailAddress(); },
         [] { WriteFromEmailAddress(QStringLiteral("Ana <ana@example.org>")); }},
        {"Use Legacy Find", "false", "true", true, [] { return B(ReadUseLegacyFind()); },
         [] { WriteUseLegacyFind(true); }},
        {"Speed Up Searches In Multi Glossary Search", "false", "true", true, [] { return B(ReadSpeedUpSearches()); },
         [] { WriteSpeedUpSearches(true); }},
        {"Check For Updates Frequency", "30", "14", true, [] { return QString::number(ReadCheckForUpdatesFrequency()); },
         [] { WriteCheckForUpdatesFrequency(14); }},
        {"Last Checked For Updates Date", "2000-01-01T00:00:00.000", "2023-04-05T06:07:08.009", true,
         [] { return D(ReadLastCheckedForUpdates()); }, [] { WriteLastCheckedForUpdates(SampleDate); }},
        {"Database Backups To Keep", "3", "0", true, [] { return QString::number(ReadDatabaseBackupsToKeep()); },
         [] { WriteDatabaseBackupsToKeep(0); }},
        {"Office Package", "1", "2", true, [] { return QString::number(ReadOfficePackage()); },
         [] { WriteOfficePackage(2); }},
        {"Running On A Mac", "false", "true", true, [] { return B(ReadRunningOnAMac()); },
         [] { WriteRunningOnAMac(true); }},
        {"Disable Minimizie On Mac", "false", "true", true, [] { return B(ReadDisableMinimizeOnMac()); },
         [] { WriteDisableMinimizeOnMac(true); }},
        {"Last Printer Used", "", "PDF", false, [] { return ReadLastPrinterUsed(); },
         [] { WriteLastPrinterUsed(QStringLiteral("PDF")); }},
        {"Printer Orientation", "Portrait", "Landscape", false, [] { return ReadPrinterOrientation(); },
         [] { WritePrinterOrientation(QStringLiteral("Landscape")); }},
        {"Expressions Report Column Width", "0", "-25", true, [] { return QString::number(ReadReportColumnWidth()); },
         [] { WriteReportColumnWidth(-25); }},
        {"Has The Curson Upon Expressions Opening", "0", "2", true,
         [] { return QString::number(ReadCursorOnExpressionsOpen()); }, [] { WriteCursorOnExpressionsOpen(2); }},
        {"Check For News Frequency", "7", "0", true, [] { return QString::number(ReadCheckForNewsFrequency()); },
         [] { WriteCheckForNewsFrequency(0); }},
        {"Last Checked For News Date", "2000-01-01T00:00:00.000", "2023-04-05T06:07:08.009", true,
         [] { return D(ReadLastCheckedForNews()); }, [] { WriteLastCheckedForNews(SampleDate); }},
        {"Database Version For New Databases", "1", "0", true,
         [] { return QString::number(ReadDatabaseVersionForNewDatabases()); },
         [] { WriteDatabaseVersionForNewDatabases(0); }},
        {"Do Expression Count In Glossary Index", "true", "false", true, [] { return B(ReadDoExpressionCount()); },
         [] { WriteDoExpressionCount(false); }},
        {"Enable Quick Editing In Grids", "false", "true", true, [] { return B(ReadEnableQuickEditing()); },
         [] { WriteEnableQuickEditing(true); }},
        {"Access ODBC Driver", "Microsoft Access Driver (*.mdb, *.accdb)", "MDBTools", false,
         [] { return ReadAccessOdbcDriver(); }, [] { WriteAccessOdbcDriver(QStringLiteral("MDBTools")); }},
        {"Version 1 Database Password", "", "secret", false, [] { return ReadVersion1DatabasePassword(); },
         [] { WriteVersion1DatabasePassword(QStringLiteral("secret")); }},
        {"Opened Database3", "", Path, false, [] { return ReadRecentDatabase(3); },
         [] { WriteRecentDatabase(3, Path); }},
    };
    return L;
}

// The store's file path as QSettings reports it; the file need not exist yet.
QString SettingsFile()
{
    std::unique_ptr<QSettings> S(NewRaw());
    return S->fileName();
}

} // namespace

// Checks each setting's reader and writer against the raw store. Every test function and data row
// starts from an empty store, because init runs before each of them.
class TestSettings : public QObject {
    Q_OBJECT

private:
    // One data row per case, named after its stored name and carrying its index. TypedOnly keeps
    // just the cases where garbage reads as the default; a string setting would simply answer the
    // garbage back.
    void settingCases(bool TypedOnly = false)
    {
        QTest::addColumn<int>("Index");
        for (int I = 0; I < Cases().size(); ++I)
            if (!TypedOnly || Cases().at(I).Typed)
                QTest::newRow(Cases().at(I).Name.toUtf8().constData()) << I;
    }

private slots:
    // Clearing and then syncing writes the empty store to disk. Without this, a value left by an
    // earlier row would change what the next reader answers.
    void init()
    {
        std::unique_ptr<QSettings> S(NewRaw());
        S->clear();
        S->sync();
    }

    // The store must lie under the test home and carry the program's own folder and file name.
    // That keeps the tests away from the real user's settings.
    void storeIsTheProgramsOwn()
    {
        const QString F = SettingsFile();
        QVERIFY2(F.startsWith(TestHome()), qPrintable(F));
        QVERIFY(F.endsWith(QStringLiteral("/Quovadrel UE/Quovadrel UE.conf")));
    }

    void defaultsWhenNothingStored_data() { settingCases(); }
    // A reader with nothing stored must answer its default without writing that default into the
    // store.
    void defaultsWhenNothingStored()
    {
        QFETCH(int, Index);
        const TSettingCase &C = Cases().at(Index);
        QCOMPARE(C.Read(), C.Default);
        QCOMPARE(RawText(C.Name), QStringLiteral("<missing>")); // reading creates nothing
    }

    void writerStoresTheExactName_data() { settingCases(); }
    // The raw value must sit under exactly the case's name, with its spelling and letter case kept
    // as written in the table.
    void writerStoresTheExactName()
    {
        QFETCH(int, Index);
        const TSettingCase &C = Cases().at(Index);
        C.Write();
        QCOMPARE(RawText(C.Name), C.Sample);
        QCOMPARE(C.Read(), C.Sample);
        // Names are case-sensitive: another spelling is another value.
        QCOMPARE(RawText(C.Name.toLower()), QStringLiteral("<missing>"));
    }

    void unparsableValueReadsDefaultAndStays_data() { settingCases(true); }
    // Only typed cases run here. The reader answers the default but leaves the unparsable text as
    // stored, so readers never rewrite the store.
    void unparsableValueReadsDefaultAndStays()
    {
        QFETCH(int, Index);
        const TSettingCase &C = Cases().at(Index);
        RawWrite(C.Name, QStringLiteral("garbage"));
        QCOMPARE(C.Read(), C.Default);
        QCOMPARE(RawText(C.Name), QStringLiteral("garbage"));
    }

    // A list or raw bytes stored under a string setting read as the default. An empty string
    // written by the program reads back empty, so empty text is not taken as missing.
    void stringOfAnotherTypeReadsDefault()
    {
        RawWrite(QStringLiteral("Printer Orientation"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(ReadPrinterOrientation(), QStringLiteral("Portrait"));
        RawWrite(QStringLiteral("Printer Orientation"), QByteArray("\x01\x02", 2));
        QCOMPARE(ReadPrinterOrientation(), QStringLiteral("Portrait"));
        WritePrinterOrientation(QStringLiteral(""));
        QCOMPARE(ReadPrinterOrientation(), QStringLiteral(""));
    }

    // The default here is 30. Blanks around the digits are accepted, but trailing letters,
    // fractions, empty text, boolean text and 4294967296 (one past the 32-bit unsigned range) all
    // read as 30.
    void integerParsing_data()
    {
        QTest::addColumn<QString>("Stored");
        QTest::addColumn<int>("Read");
        QTest::newRow("plain") << "12" << 12;
        QTest::newRow("negative") << "-4" << -4;
        QTest::newRow("blanks around") << " 12 " << 12;
        QTest::newRow("trailing letters") << "12abc" << 30;
        QTest::newRow("fraction") << "1.5" << 30;
        QTest::newRow("empty") << "" << 30;
        QTest::newRow("too large") << "4294967296" << 30;
        QTest::newRow("boolean text") << "true" << 30;
    }
    void integerParsing()
    {
        QFETCH(QString, Stored);
        QFETCH(int, Read);
        // Stored as text, the way another program or a hand edit would leave it.
        RawWrite(QStringLiteral("Check For Updates Frequency"), Stored);
        QCOMPARE(ReadCheckForUpdatesFrequency(), Read);
    }

    // The number of backups to keep is usable from 0 to 10 only: anything else would
    // make every end delete every copy (or keep a hundred), so it reads as the default.
    void backupsToKeepRange_data()
    {
        // The default is 3; values outside 0 to 10 read as 3.
        QTest::addColumn<QString>("Stored");
        QTest::addColumn<int>("Read");
        QTest::newRow("lowest") << "0" << 0;
        QTest::newRow("highest") << "10" << 10;
        QTest::newRow("negative") << "-1" << 3;
        QTest::newRow("above the range") << "11" << 3;
        QTest::newRow("far above") << "2147483647" << 3;
    }
    void backupsToKeepRange()
    {
        QFETCH(QString, Stored);
        QFETCH(int, Read);
        RawWrite(QStringLiteral("Database Backups To Keep"), Stored);
        QCOMPARE(ReadDatabaseBackupsToKeep(), Read);
        // The out-of-range text is not replaced by the default in the store.
        QCOMPARE(RawText(QStringLiteral("Database Backups To Keep")), Stored);
    }

    // Only lower-case "true" and "false" and integer text parse. Any non-zero integer reads as
    // true, and everything else falls back to the default, true.
    void booleanParsing_data()
    {
        QTest::addColumn<QString>("Stored");
        QTest::addColumn<bool>("Read"); // the default is true
        QTest::newRow("false") << "false" << false;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("any other integer") << "2" << true;
        QTest::newRow("upper case") << "FALSE" << true;
        QTest::newRow("yes") << "no" << true;
        QTest::newRow("empty") << "" << true;
    }
    void booleanParsing()
    {
        QFETCH(QString, Stored);
        QFETCH(bool, Read);
        RawWrite(QStringLiteral("Do Expression Count In Glossary Index"), Stored);
        QCOMPARE(ReadDoExpressionCount(), Read);
    }

    // A value stored as a number rather than as text is also accepted: 1 reads as true and 0 as
    // false.
    void booleanWrittenAsInteger()
    {
        RawWrite(QStringLiteral("Use Legacy Find"), 1);
        QCOMPARE(ReadUseLegacyFind(), true);
        RawWrite(QStringLiteral("Do Expression Count In Glossary Index"), 0);
        QCOMPARE(ReadDoExpressionCount(), false);
    }

    // Besides ISO text, a plain number counts days from 1899-12-30, with the fraction giving the
    // time of day. 45000.75 is 2023-03-15 at 18:00, since 0.75 × 24 = 18. Below zero the whole
    // part picks the day and the fraction's size the time, so -1.25 is 1899-12-29 at 06:00.
    void dateParsing_data()
    {
        QTest::addColumn<QString>("Stored");
        QTest::addColumn<QDateTime>("Read");
        // The default for both date settings, answered for text that is not a valid date or a day
        // number in range.
        const QDateTime Def(QDate(2000, 1, 1), QTime(0, 0));
        QTest::newRow("iso with ms") << "2024-02-29T23:59:58.123" << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
        QTest::newRow("iso without ms") << "2024-02-29T23:59:58" << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58));
        QTest::newRow("day number") << "45000" << QDateTime(QDate(2023, 3, 15), QTime(0, 0));
        QTest::newRow("day number with time") << "45000.75" << QDateTime(QDate(2023, 3, 15), QTime(18, 0));
        QTest::newRow("day zero") << "0" << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("before the base") << "-1.25" << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
        QTest::newRow("garbage") << "yesterday" << Def;
        QTest::newRow("empty") << "" << Def;
        QTest::newRow("invalid date") << "2023-02-30T00:00:00" << Def;
        QTest::newRow("infinite") << "inf" << Def;
        QTest::newRow("out of range") << "1e12" << Def;
    }
    // Uses the news date; its default and text forms are the same as the updates date.
    void dateParsing()
    {
        QFETCH(QString, Stored);
        QFETCH(QDateTime, Read);
        RawWrite(QStringLiteral("Last Checked For News Date"), Stored);
        QCOMPARE(ReadLastCheckedForNews(), Read);
    }

    // The current time, milliseconds included, reads back equal. A UTC time reads back as the same
    // instant, converted to local time.
    void dateRoundTrip()
    {
        const QDateTime Now = QDateTime::currentDateTime();
        WriteLastCheckedForUpdates(Now);
        QCOMPARE(ReadLastCheckedForUpdates(), Now);
        const QDateTime Utc(QDate(2022, 7, 1), QTime(12, 0, 0, 500), Qt::UTC);
        WriteLastCheckedForUpdates(Utc);
        QCOMPARE(ReadLastCheckedForUpdates(), Utc.toLocalTime());
        // QCOMPARE of date-times compares instants only, so the local spec is checked on its own.
        QCOMPARE(ReadLastCheckedForUpdates().timeSpec(), Qt::LocalTime);
    }

    // The Reg* routines take a subkey naming a group. "\\Forms" with a leading backslash and plain
    // "Forms" reach the same group. A value written under a subkey is not visible at the top
    // level, where reading X answers the default 9.
    void commonRoutinesUseSubkeys()
    {
        RegWriteInteger(rrCurrentUser, QStringLiteral("X"), 5, QStringLiteral("\\Forms"));
        QCOMPARE(RawText(QStringLiteral("X"), QStringLiteral("Forms")), QStringLiteral("5"));
        QCOMPARE(RawText(QStringLiteral("X")), QStringLiteral("<missing>"));
        QCOMPARE(RegReadInteger(rrCurrentUser, QStringLiteral("X"), 0, QStringLiteral("Forms")), 5);
        QCOMPARE(RegReadInteger(rrCurrentUser, QStringLiteral("X"), 9), 9);
        // A comma inside a string value comes back unchanged rather than as a list.
        RegWriteString(rrCurrentUser, QStringLiteral("S"), QStringLiteral("a,b"));
        QCOMPARE(RegReadString(rrCurrentUser, QStringLiteral("S"), QStringLiteral("d")), QStringLiteral("a,b"));
        RegWriteDate(rrCurrentUser, QStringLiteral("D"), QStringLiteral("Forms"), SampleDate);
        QCOMPARE(RegReadDate(rrCurrentUser, QStringLiteral("D"), QStringLiteral("Forms"), QDateTime()), SampleDate);
    }

    // Removing the file and making a folder at its path leaves the store unable to write. The
    // writer must then raise an Exception whose message starts with the setting's name.
    void writerReportsTheStoresError()
    {
        // A folder where the store's file belongs cannot be replaced by a file.
        WriteOfficePackage(2);
        const QString F = SettingsFile();
        QVERIFY(QFile::remove(F));
        QVERIFY(QDir().mkpath(F));
        // If a check fails midway, the guard removes the folder so later tests can write the store
        // again. Once the folder is removed explicitly and checked, the guard is dismissed.
        auto Restore = qScopeGuard([F] { QDir(F).removeRecursively(); });
        bool Raised = false;
        try {
            WriteOfficePackage(0);
        } catch (const Exception &E) {
            Raised = true;
            QVERIFY2(E.Message().startsWith(QStringLiteral("Unable To Write Setting 'Office Package'.\r")),
                     qPrintable(E.Message()));
        }
        QVERIFY(Raised);
        // 1 is the default. The earlier 2 is not answered either, because the file that held it
        // was removed.
        QCOMPARE(ReadOfficePackage(), 1); // the unstored 0 is not answered; readers never throw
        Restore.dismiss();
        QVERIFY(QDir(F).removeRecursively());
        WriteOfficePackage(0);
        QCOMPARE(ReadOfficePackage(), 0);
    }

    // The store also keeps the mail account's password: only its owner may read it,
    // whether the store is new or was left readable by others.
    void storeIsPrivateToItsOwner_data()
    {
        QTest::addColumn<int>("Before"); // -1: no store yet
        QTest::newRow("new store") << -1;
        QTest::newRow("readable by all") << 0644;
        QTest::newRow("writable by the group") << 0664;
    }

    // The umask is forced to 022, under which a new file would be 0644. A mode of 0600 therefore
    // comes from the program, not from the mask; the guard restores the old mask.
    void storeIsPrivateToItsOwner()
    {
        QFETCH(int, Before);
        const mode_t OldMask = ::umask(022);
        auto RestoreMask = qScopeGuard([OldMask] { ::umask(OldMask); });
        // Encoded the way the file system expects, for the POSIX calls below.
        const QByteArray F = QFile::encodeName(SettingsFile());
        if (Before < 0)
            QVERIFY(QFile::remove(SettingsFile()));
        else
            QCOMPARE(::chmod(F.constData(), mode_t(Before)), 0);
        RegWriteString(rrCurrentUser, QStringLiteral("SMTP Password"), QStringLiteral("secret"));
        struct stat St {};
        QCOMPARE(::stat(F.constData(), &St), 0);
        // Only the permission bits, including setuid, setgid and sticky, are compared.
        QCOMPARE(int(St.st_mode & 07777), 0600);
        QCOMPARE(RawText(QStringLiteral("SMTP Password")), QStringLiteral("secret"));
        // A later write through another writer must leave the mode at 0600 as well.
        WriteOfficePackage(2);
        QCOMPARE(::stat(F.constData(), &St), 0);
        QCOMPARE(int(St.st_mode & 07777), 0600);
    }

    // A store that others can already read (restored from a backup, say) is narrowed as
    // soon as the program reads from it, before any write; reading creates no store.
    void storeNarrowedWhenRead_data()
    {
        QTest::addColumn<int>("Before"); // -1: no store
        QTest::newRow("readable by all") << 0644;
        QTest::newRow("readable by the group") << 0640;
        QTest::newRow("writable by all") << 0666;
        QTest::newRow("no store") << -1;
    }

    // RawWrite first creates a store holding a value, then chmod widens its mode. A single read
    // through the program must narrow the mode to 0600. With no store, the reader answers its
    // default and no file appears.
    void storeNarrowedWhenRead()
    {
        QFETCH(int, Before);
        const QByteArray F = QFile::encodeName(SettingsFile());
        if (Before < 0) {
            QVERIFY(QFile::remove(SettingsFile()));
        } else {
            RawWrite(QStringLiteral("SMTP Password"), QStringLiteral("secret"));
            QCOMPARE(::chmod(F.constData(), mode_t(Before)), 0);
        }
        QCOMPARE(RegReadString(rrCurrentUser, QStringLiteral("SMTP Password"), QStringLiteral("none")),
                 Before < 0 ? QStringLiteral("none") : QStringLiteral("secret"));
        struct stat St {};
        if (Before < 0) {
            QVERIFY(!QFileInfo::exists(SettingsFile()));
            return;
        }
        QCOMPARE(::stat(F.constData(), &St), 0);
        QCOMPARE(int(St.st_mode & 07777), 0600);
    }

    // Recent databases.

    void recentListHasFiveEntries()
    {
        // The list always has five entries, with empty text for unused slots. Adding writes all
        // five numbered names, 1 to 5, so empty slots are stored as "" rather than missing.
        QCOMPARE(ReadRecentDatabases(), QStringList(5, QString()));
        AddRecentDatabase(QStringLiteral("/d/A.qvdl2"));
        QCOMPARE(ReadRecentDatabases(), (QStringList{"/d/A.qvdl2", "", "", "", ""}));
        for (int I = 1; I <= 5; ++I)
            QCOMPARE(RawText(QStringLiteral("Opened Database") + QString::number(I)), QString::fromLatin1(I == 1 ? "/d/A.qvdl2" : ""));
    }

    // The rows show the list rules. Every entry equal to the closed path is removed, and that path
    // goes on top. The list is then cut or padded with empty entries to five. Comparison is
    // case-sensitive and untrimmed, and an empty slot moves down like any entry.
    void recentListMoves_data()
    {
        QTest::addColumn<QStringList>("Before");
        QTest::addColumn<QString>("Closed");
        QTest::addColumn<QStringList>("After");
        QTest::newRow("moves to top") << QStringList{"A", "B", "C", "D", "E"} << "D" << QStringList{"D", "A", "B", "C", "E"};
        QTest::newRow("sixth drops last") << QStringList{"D", "A", "B", "C", "E"} << "F" << QStringList{"F", "D", "A", "B", "C"};
        QTest::newRow("already on top") << QStringList{"A", "B", "", "", ""} << "A" << QStringList{"A", "B", "", "", ""};
        QTest::newRow("case-sensitive") << QStringList{"/x/A.qvdl2", "", "", "", ""} << "/x/a.qvdl2"
                                        << QStringList{"/x/a.qvdl2", "/x/A.qvdl2", "", "", ""};
        QTest::newRow("gap stays") << QStringList{"A", "", "B", "", ""} << "C" << QStringList{"C", "A", "", "B", ""};
        QTest::newRow("duplicates removed") << QStringList{"A", "B", "A", "C", "A"} << "A" << QStringList{"A", "B", "C", "", ""};
        QTest::newRow("no trimming") << QStringList{"A ", "B", "C", "D", "E"} << "A" << QStringList{"A", "A ", "B", "C", "D"};
    }
    void recentListMoves()
    {
        QFETCH(QStringList, Before);
        QFETCH(QString, Closed);
        QFETCH(QStringList, After);
        for (int I = 0; I < 5; ++I)
            WriteRecentDatabase(I + 1, Before.at(I));
        AddRecentDatabase(Closed);
        QCOMPARE(ReadRecentDatabases(), After);
    }

    // Window placement.

    void formBaseName_data()
    {
        // The base is the text before the first underscore, so "_1" and "_2" copies of a form
        // share one placement. A leading underscore gives an empty base.
        QTest::addColumn<QString>("Component");
        QTest::addColumn<QString>("Base");
        QTest::newRow("plain") << "frmGlossaryIndex" << "frmGlossaryIndex";
        QTest::newRow("first copy") << "frmExpressions_1" << "frmExpressions";
        QTest::newRow("second copy") << "frmExpressions_2" << "frmExpressions";
        QTest::newRow("up to the first") << "frm_A_B" << "frm";
        QTest::newRow("leading") << "_x" << "";
    }
    void formBaseName()
    {
        QFETCH(QString, Component);
        QFETCH(QString, Base);
        QCOMPARE(FormBaseName(Component), Base);
    }

    // A placement is stored in the Forms group as "<base> Height", "<base> Width" and "<base>
    // Window State", with the normal state as 0. Loading through another copy's name reads the
    // same values into P, replacing what P held.
    void placementKeys()
    {
        SaveFormPlacement(QStringLiteral("frmExpressions_2"), TFormPlacement{480, 640, fwsNormal});
        const QString Forms = QStringLiteral("Forms");
        QCOMPARE(RawText(QStringLiteral("frmExpressions Height"), Forms), QStringLiteral("480"));
        QCOMPARE(RawText(QStringLiteral("frmExpressions Width"), Forms), QStringLiteral("640"));
        QCOMPARE(RawText(QStringLiteral("frmExpressions Window State"), Forms), QStringLiteral("0"));
        QCOMPARE(RawText(QStringLiteral("frmExpressions Height")), QStringLiteral("<missing>"));

        TFormPlacement P{1, 2, fwsNormal};
        LoadFormPlacement(QStringLiteral("frmExpressions_1"), P);
        QCOMPARE(P.Height, 480);
        QCOMPARE(P.Width, 640);
        QCOMPARE(P.WindowState, int(fwsNormal));
    }

    // Saving a maximized placement stores only the state and keeps the earlier normal size.
    // Loading therefore gives 300 by 400, maximized.
    void maximizedKeepsNormalSize()
    {
        SaveFormPlacement(QStringLiteral("frmGlossaryIndex"), TFormPlacement{300, 400, fwsNormal});
        SaveFormPlacement(QStringLiteral("frmGlossaryIndex"), TFormPlacement{900, 1600, fwsMaximized});
        TFormPlacement P{10, 20, fwsNormal};
        LoadFormPlacement(QStringLiteral("frmGlossaryIndex"), P);
        QCOMPARE(P.Height, 300);
        QCOMPARE(P.Width, 400);
        QCOMPARE(P.WindowState, int(fwsMaximized));
    }

    // A minimized state is stored as 1 but loads as normal, so a form never opens minimized; the
    // stored size is still loaded.
    void minimizedOpensNormal()
    {
        SaveFormPlacement(QStringLiteral("frmNews"), TFormPlacement{300, 400, fwsMinimized});
        QCOMPARE(RawText(QStringLiteral("frmNews Window State"), QStringLiteral("Forms")), QStringLiteral("1"));
        TFormPlacement P{10, 20, fwsMaximized};
        LoadFormPlacement(QStringLiteral("frmNews"), P);
        QCOMPARE(P.WindowState, int(fwsNormal));
        QCOMPARE(P.Height, 300);
    }

    // The values P holds act as the defaults. An unparsable width leaves 222, a missing height
    // leaves 111, and a missing state leaves maximized.
    void placementDefaultsAreTheCurrentValues()
    {
        RawWrite(QStringLiteral("frmSortConf Width"), QStringLiteral("wide"), QStringLiteral("Forms"));
        TFormPlacement P{111, 222, fwsMaximized};
        LoadFormPlacement(QStringLiteral("frmSortConf"), P);
        QCOMPARE(P.Height, 111);
        QCOMPARE(P.Width, 222);
        QCOMPARE(P.WindowState, int(fwsMaximized));
    }

    // The earlier product's install folder, machine-wide.

    void previousVersionPath()
    {
        // The path is read from the machine-wide store. Nothing stored reads as empty, surrounding
        // blanks and tabs are trimmed, and a list reads as empty.
        QCOMPARE(ReadPreviousVersionPath(), QStringLiteral(""));
        {
            QSettings S(QSettings::SystemScope, QStringLiteral("Microsoft"), QStringLiteral("Windows"));
            // The machine-wide store must also lie under the test home, so writing it here leaves
            // the real machine's store untouched.
            QVERIFY2(S.fileName().startsWith(TestHome()), qPrintable(S.fileName()));
            S.setValue(QStringLiteral("CurrentVersion/App Paths/Kelt5Rov.exe/Path"), QStringLiteral("  /opt/Marnavell \t"));
        }
        QCOMPARE(ReadPreviousVersionPath(), QStringLiteral("/opt/Marnavell"));
        {
            QSettings S(QSettings::SystemScope, QStringLiteral("Microsoft"), QStringLiteral("Windows"));
            S.setValue(QStringLiteral("CurrentVersion/App Paths/Kelt5Rov.exe/Path"), QStringList{"a", "b"});
        }
        QCOMPARE(ReadPreviousVersionPath(), QStringLiteral(""));
        {
            // Clearing at the end keeps this value out of later tests; init clears only the user
            // store.
            QSettings S(QSettings::SystemScope, QStringLiteral("Microsoft"), QStringLiteral("Windows"));
            S.clear();
        }
    }

    // A machine-wide value is answered by the local-machine reader (2 rather than its default 7).
    // The user-scope reader still answers its own default 1, since user reads never fall back to
    // the machine store.
    void machineWideValuesDoNotLeakIntoUserValues()
    {
        {
            QSettings S(QSettings::SystemScope, QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE"));
            S.setValue(QStringLiteral("Office Package"), QStringLiteral("2"));
        }
        QCOMPARE(RegReadInteger(rrLocalMachine, QStringLiteral("Office Package"), 7), 2);
        QCOMPARE(ReadOfficePackage(), 1);
        // A temporary QSettings clears the machine-wide store and writes that out as it is
        // destroyed, before the next test runs.
        QSettings(QSettings::SystemScope, QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE")).clear();
    }
};

QV_TEST_MAIN_CORE(TestSettings)
#include "tst_settings.moc"
