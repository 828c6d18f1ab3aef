// The private LibreOffice: start-up, block reads and writes of spreadsheets and
// text documents through real files, and that exactly our soffice ends.

#include "tests/common/TestEnv.h"
#include "tests/transfer/OfficeTestSupport.h"

#include "data/ZRXInfo.h"
#include "data/db/Exceptions.h"
#include "transfer/office/LibreOffice.h"

#include <QCoreApplication>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace {
// The header row is in four scripts; the last row holds values a spreadsheet would otherwise turn
// into something else (leading blanks, a leading zero, a formula, a fraction or date), so the
// exact comparisons after a round trip show each cell came back as text.
const TCellBlock UnicodeCells{
    {QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("Ελληνικά"), QStringLiteral("日本語")},
    {QStringLiteral("house"), QStringLiteral("дом"), QStringLiteral("σπίτι"), QStringLiteral("家")},
    {QStringLiteral("  leading"), QStringLiteral("007"), QStringLiteral("=1+1"), QStringLiteral("1/2")},
};
} // namespace

// One real office serves every test of the case: it is started in initTestCase and released in
// cleanupTestCase, and each test works on it through documents it creates and releases itself. Qt
// runs the slots in their declared order, and spreadsheetRoundTrip lists FDir expecting only its
// own file, so it must stay ahead of the other tests that write into FDir.
class TestLibreOffice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void spreadsheetRoundTrip();
    void textDocumentRoundTrip();
    void failedStoreAndMissingFile();
    void otherFilesAsTextDocuments();
    void otherFilesAsSpreadsheets_data();
    void otherFilesAsSpreadsheets();
    void emphasizedHeadingRow();
    void emphasizedFirstRowOfAWorkbook();
    void refusalsInWordsOfOurs_data();
    void refusalsInWordsOfOurs();
    void deadOfficeIsStartedAgain();
    void officeEndsWithAKilledProgram();
    void litterOfAKilledProgramIsRemoved();

private:
    // Shared by the tests that keep their files for the whole case; tests that need a clean folder
    // make their own QTemporaryDir.
    QTemporaryDir FDir;
    std::unique_ptr<TLibreOffice> FOffice;
    // Kept apart from FOffice so the process can still be checked after the office object is gone.
    qint64 FPid = 0;
};

// Starting the office here makes every later test use the same soffice process; its id is recorded
// before anything else can replace it.
void TestLibreOffice::initTestCase()
{
    QVERIFY(FDir.isValid());
    FOffice = std::make_unique<TLibreOffice>();
    FPid = FOffice->Pid();
    QVERIFY(ProcessExists(FPid));
    QVERIFY(FOffice->Alive());
}

// The check follows the reset at once, so releasing the office must not return before its soffice
// process is gone.
void TestLibreOffice::cleanupTestCase()
{
    FOffice.reset();
    QVERIFY2(!ProcessExists(FPid), "soffice still running after the office was released");
}

void TestLibreOffice::spreadsheetRoundTrip()
{
    // The name holds a space, '#', '%' and a non-ASCII letter, each special in a file URL, so a
    // wrong conversion of the path would store under another name and fail the listing below.
    const QString FileName = FDir.filePath(QStringLiteral("a #1 100% ü.xls"));
    {
        auto Doc = FOffice->NewSpreadsheet();
        // A new spreadsheet already has its own sheets; only the growth by one is checked.
        const int Initial = Doc->SheetCount();
        const int Sheet = Doc->InsertSheet(QStringLiteral("Wörter"), 0);
        QCOMPARE(Sheet, 0);
        QCOMPARE(Doc->SheetCount(), Initial + 1);
        QVERIFY(Doc->HasSheet(QStringLiteral("Wörter")));
        Doc->SetCells(Sheet, UnicodeCells);
        Doc->FitColumns(Sheet, 4);
        // A ':' in a sheet name is refused with our Exception; the document is still stored
        // afterwards.
        QVERIFY_THROWS_EXCEPTION(Exception, Doc->InsertSheet(QStringLiteral("a:b"), 0));
        Doc->Store(FileName, QStringLiteral("MS Excel 97"));
    }
    QVERIFY(QFile::exists(FileName));
    // Without QDir::Hidden this sees only visible files; the later listing includes hidden lock
    // files too.
    QCOMPARE(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a #1 100% ü.xls")});

    auto Doc = FOffice->OpenSpreadsheet(FileName);
    QCOMPARE(Doc->SheetName(0), QStringLiteral("Wörter"));
    // The column limit of 12 is above the 4 used, so the whole block must come back unchanged.
    QCOMPARE(Doc->UsedCells(0, 12), UnicodeCells);
    // A limit of 2 cuts every row to its first two cells.
    QCOMPARE(Doc->UsedCells(0, 2).first(), (QStringList{QStringLiteral("English"), QStringLiteral("Русский")}));
    // The sheet inserted at position 0 pushed the new workbook's own first sheet to index 1; an
    // empty sheet reads as one row holding one empty string.
    QCOMPARE(Doc->UsedCells(1, 12), (TCellBlock{{QString()}}));
    // Read-only: nothing is left beside the user's file.
    QCOMPARE(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a #1 100% ü.xls")});
}

void TestLibreOffice::textDocumentRoundTrip()
{
    // "%20" in the name must stay literal and not be read as an encoded blank.
    const QString FileName = FDir.filePath(QStringLiteral("Verbs #2 %20.doc"));
    {
        auto Doc = FOffice->NewTextDocument();
        // The header gets the title and the word between page number and page count; it reads back
        // below as tab-separated text with the page fields filled for a one-page document.
        Doc->SetHeader({QStringLiteral("Verbs"), QStringLiteral(" of "), false});
        // No title, 4 columns, no emphasized first row.
        Doc->AddTable(QString(), UnicodeCells, 4, false);
        Doc->Store(FileName, QStringLiteral("MS Word 97"));
    }
    auto Doc = FOffice->OpenTextDocument(FileName);
    QCOMPARE(Doc->TableCount(), 1);
    QCOMPARE(Doc->TableCells(0, 12), UnicodeCells);
    // A column limit of 3 keeps three of the last row's four cells.
    QCOMPARE(Doc->TableCells(0, 3).last().size(), 3);
    QCOMPARE(Doc->HeaderText(), QStringLiteral("\tVerbs\tPage 1 of 1"));
}

void TestLibreOffice::failedStoreAndMissingFile()
{
    auto Doc = FOffice->NewSpreadsheet();
    // Either kind of path UnwritableFolder returns makes the store fail the same way.
    const QString Unwritable = UnwritableFolder(FDir) + QStringLiteral("/x.xls");
    // In words of ours, without the office's error codes and source locations.
    QCOMPARE(ErrorOf([&] { Doc->Store(Unwritable, QStringLiteral("MS Excel 97")); }),
             QStringLiteral("Could Not Write '%1': Access Denied.").arg(Unwritable));
    // Opening a file that does not exist is refused with our Exception in both kinds of document.
    QVERIFY_THROWS_EXCEPTION(Exception, FOffice->OpenSpreadsheet(FDir.filePath(QStringLiteral("none.xls"))));
    QVERIFY_THROWS_EXCEPTION(Exception, FOffice->OpenTextDocument(FDir.filePath(QStringLiteral("none.doc"))));
}

// A text document is read without a view only when it is a Writer format; a
// web page saved as ".doc" still opens, a spreadsheet is refused.
void TestLibreOffice::otherFilesAsTextDocuments()
{
    // An HTML page with a UTF-8 declaration, named ".doc", whose one table must be read as a text
    // document's table.
    const QString Page = FDir.filePath(QStringLiteral("page.doc"));
    QFile Html(Page);
    QVERIFY(Html.open(QIODevice::WriteOnly));
    Html.write(QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>"
                              "<tr><td>English</td><td>Русский</td></tr><tr><td>house</td><td>дом</td></tr>"
                              "</table></body></html>").toUtf8());
    Html.close();
    {
        auto Doc = FOffice->OpenTextDocument(Page);
        QCOMPARE(Doc->TableCount(), 1);
        QCOMPARE(Doc->TableCells(0, 12), (TCellBlock{{QStringLiteral("English"), QStringLiteral("Русский")},
                                                     {QStringLiteral("house"), QStringLiteral("дом")}}));
    }
    // A real workbook given a ".doc" name: the name says text document, the content does not.
    const QString Workbook = FDir.filePath(QStringLiteral("sheet.doc"));
    {
        auto Sheet = FOffice->NewSpreadsheet();
        Sheet->SetCells(0, UnicodeCells);
        Sheet->Store(Workbook, QStringLiteral("MS Excel 97"));
    }
    QString Message;
    // Only our Exception is caught; any other exception leaves the test as a failure, and no
    // exception leaves Message empty.
    try {
        FOffice->OpenTextDocument(Workbook);
    } catch (const Exception &E) {
        Message = E.Message();
    }
    QCOMPARE(Message, QStringLiteral("The file is not a text document."));
}

// Only a spreadsheet is opened as one: bytes, text or a web page named ".xls" are
// refused rather than read as a sheet of junk.
void TestLibreOffice::otherFilesAsSpreadsheets_data()
{
    QTest::addColumn<QByteArray>("content");
    // The 4096 bytes come from a fixed formula, so every run feeds the office the same content.
    QByteArray Random(4096, '\0');
    for (int I = 0; I < Random.size(); ++I)
        Random[I] = char((I * 7919 + 13) % 251);
    QTest::newRow("random bytes") << Random;
    QTest::newRow("text") << QByteArray("English;Deutsch\nhouse;Haus\n");
    QTest::newRow("web page") << QByteArray("<html><body><table><tr><td>English</td><td>Deutsch</td></tr>"
                                            "<tr><td>house</td><td>Haus</td></tr></table></body></html>");
}

void TestLibreOffice::otherFilesAsSpreadsheets()
{
    QFETCH(QByteArray, content);
    // A folder of its own per row keeps each row's junk and real workbooks apart.
    QTemporaryDir Dir;
    const QString FileName = Dir.filePath(QStringLiteral("junk.xls"));
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(content);
    File.close();
    QCOMPARE(ErrorOf([&] { FOffice->OpenSpreadsheet(FileName); }), QStringLiteral("The file is not a spreadsheet."));
    // A workbook under any of the names the import offers opens.
    for (const auto &[Name, Filter] : {std::pair{"real.xls", "MS Excel 97"}, std::pair{"real.xlsx", "Calc MS Excel 2007 XML"},
                                       std::pair{"real.ods", "calc8"}}) {
        const QString Workbook = Dir.filePath(QString::fromUtf8(Name));
        auto Doc = FOffice->NewSpreadsheet();
        Doc->SetCells(0, UnicodeCells);
        Doc->Store(Workbook, QString::fromUtf8(Filter));
        // The opened document is a temporary released at the end of this statement, before the
        // next format is tried.
        QCOMPARE(FOffice->OpenSpreadsheet(Workbook)->UsedCells(0, 12), UnicodeCells);
    }
}

// The Word layout: a bold first row, repeated on every page.
void TestLibreOffice::emphasizedHeadingRow()
{
    // The flat XML format stores the document as one plain XML file, so its styles can be read as
    // text.
    const QString FileName = FDir.filePath(QStringLiteral("heading.fodt"));
    {
        auto Doc = FOffice->NewTextDocument();
        // Titled "Verbs", 4 columns, with the first row emphasized.
        Doc->AddTable(QStringLiteral("Verbs"), UnicodeCells, 4, true);
        Doc->Store(FileName, QStringLiteral("OpenDocument Text Flat XML"));
    }
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::ReadOnly));
    const QString Xml = QString::fromUtf8(File.readAll());
    // A header-rows element is what makes the first row repeat at the top of each page.
    QVERIFY(Xml.contains(QStringLiteral("<table:table-header-rows>")));
    // Each heading cell is made bold itself, over the paragraph style; no other cell is.
    static const QRegularExpression Used(QStringLiteral("<text:p text:style-name=\"(\\w+)\">English</text:p>"));
    // The style name of the paragraph holding "English" is taken as the heading cells' style.
    const QString Name = Used.match(Xml).captured(1);
    QVERIFY(!Name.isEmpty());
    // The named paragraph style's first child must set the font weight to bold.
    const QRegularExpression Bold(QStringLiteral("<style:style style:name=\"%1\" style:family=\"paragraph\"[^>]*>\\s*"
                                                 "<style:text-properties fo:font-weight=\"bold\"/>").arg(Name));
    QVERIFY2(Bold.match(Xml).hasMatch(), qPrintable(Name));
    for (const QString &Heading : UnicodeCells.first())
        QVERIFY2(Xml.contains(QStringLiteral("<text:p text:style-name=\"%1\">%2</text:p>").arg(Name, Heading)),
                 qPrintable(Heading));
    // The count of uses equals the four headings, so no body cell shares the heading style.
    QCOMPARE(Xml.count(QStringLiteral("text:style-name=\"") + Name + QLatin1Char('"')), UnicodeCells.first().size());
}

// What the office refuses is said in words of ours, never with the office's error
// codes and source locations.
void TestLibreOffice::refusalsInWordsOfOurs_data()
{
    // The kind number picks the case in the switch below; 3 and any other number take the default
    // case.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("protected document") << 0 << QStringLiteral("The File Is Protected By A Password.");
    QTest::newRow("protected workbook") << 1 << QStringLiteral("The File Is Protected By A Password.");
    QTest::newRow("merged cells")
        << 2 << QStringLiteral("The Table Has Merged Or Split Cells, Which The Import Cannot Read.");
    QTest::newRow("workbook open elsewhere")
        << 3 << QStringLiteral("The File Is Open In Another Program (user \"someone\" on host \"elsewhere\"). Close It There "
                               "And Try Again.");
}

void TestLibreOffice::refusalsInWordsOfOurs()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    QTemporaryDir Dir;
    QString Message;
    switch (kind) {
    // Stored with a password and opened without one, so the office meets a protected file.
    case 0: {
        const QString FileName = Dir.filePath(QStringLiteral("protected.doc"));
        auto Doc = FOffice->NewTextDocument();
        Doc->AddTable(QString(), UnicodeCells, 4, false);
        Doc->Store(FileName, QStringLiteral("MS Word 97"), QStringLiteral("secret"));
        Message = ErrorOf([&] { FOffice->OpenTextDocument(FileName); });
        break;
    }
    case 1: {
        const QString FileName = Dir.filePath(QStringLiteral("protected.xls"));
        auto Doc = FOffice->NewSpreadsheet();
        Doc->SetCells(0, UnicodeCells);
        Doc->Store(FileName, QStringLiteral("MS Excel 97"), QStringLiteral("secret"));
        Message = ErrorOf([&] { FOffice->OpenSpreadsheet(FileName); });
        break;
    }
    // A cell spanning two columns: the document opens, and only reading its table is refused.
    case 2: {
        const QString FileName = Dir.filePath(QStringLiteral("merged.doc"));
        QFile Html(FileName);
        QVERIFY(Html.open(QIODevice::WriteOnly));
        Html.write("<html><body><table><tr><td colspan=\"2\">English</td></tr><tr><td>a</td><td>b</td></tr>"
                   "</table></body></html>");
        Html.close();
        auto Doc = FOffice->OpenTextDocument(FileName);
        Message = ErrorOf([&] { Doc->TableCells(0, 12); });
        break;
    }
    default: {
        // The lock file another LibreOffice keeps beside a document it has open.
        const QString FileName = Dir.filePath(QStringLiteral("open.xls"));
        QFile Lock(Dir.filePath(QStringLiteral(".~lock.open.xls#")));
        QVERIFY(Lock.open(QIODevice::WriteOnly));
        // The first two comma-separated fields are the user and host that the expected message
        // names.
        Lock.write("someone,elsewhere,file:///home/someone/.config/libreoffice/4;,01.01.2026 10:00,");
        Lock.close();
        QFile Open(FileName);
        QVERIFY(Open.open(QIODevice::WriteOnly));
        Open.write("in use");
        Open.close();
        auto Doc = FOffice->NewSpreadsheet();
        // The store is refused and the existing file keeps its bytes; storing must not have
        // replaced it first.
        Message = ErrorOf([&] { Doc->Store(FileName, QStringLiteral("MS Excel 97")); });
        QCOMPARE(ReadFile(FileName), QByteArray("in use"));
        break;
    }
    }
    QCOMPARE(Message, message);
}

// The Excel layout as the stored workbook holds it: the headings bold in Western,
// Asian and complex scripts alike.
void TestLibreOffice::emphasizedFirstRowOfAWorkbook()
{
    QTemporaryDir Dir;
    const QString Workbook = Dir.filePath(QStringLiteral("bold.xls"));
    // Latin, Japanese and Arabic headings, so bold must be set for each of the three script fonts.
    const QStringList Headings{QStringLiteral("English"), QStringLiteral("日本語"), QStringLiteral("العربية")};
    {
        auto Doc = FOffice->NewSpreadsheet();
        const int Sheet = Doc->InsertSheet(QStringLiteral("Words"), 0);
        Doc->SetCells(Sheet, {Headings, {QStringLiteral("house"), QStringLiteral("家"), QStringLiteral("بيت")}});
        // Emphasizes the first row over its 3 columns.
        Doc->EmphasizeFirstRow(Sheet, 3);
        Doc->Store(Workbook, QStringLiteral("MS Excel 97"));
    }
    // An .xls cell has one font: each heading's, as the office reads the workbook back.
    const QString Flat = Dir.filePath(QStringLiteral("bold.fods"));
    // Opened again and stored as flat ODS, so the cell styles can be read as plain XML.
    FOffice->OpenSpreadsheet(Workbook)->Store(Flat, QStringLiteral("OpenDocument Spreadsheet Flat XML"));
    const QString Xml = QString::fromUtf8(ReadFile(Flat));
    for (const QString &Heading : Headings) {
        // Finds the style name on the cell whose first paragraph begins with this heading.
        const QRegularExpression Cell(QStringLiteral("<table:table-cell table:style-name=\"(\\w+)\"[^>]*>\\s*<text:p>") + Heading);
        const QString Name = Cell.match(Xml).captured(1);
        QVERIFY2(!Name.isEmpty(), qPrintable(Heading));
        const qsizetype At = Xml.indexOf(QStringLiteral("<style:style style:name=\"%1\"").arg(Name));
        // The text from the style's opening tag up to its closing tag, so only that style's
        // properties are searched.
        const QString Style = Xml.mid(At, Xml.indexOf(QStringLiteral("</style:style>"), At) - At);
        QVERIFY2(Style.contains(QStringLiteral("fo:font-weight=\"bold\"")), qPrintable(Heading + Style));
    }
}

// The factory counts the offices it makes and keeps the id of the latest one.
void TestLibreOffice::deadOfficeIsStartedAgain()
{
    int Started = 0;
    qint64 Pid = 0;
    SetOfficeFactory([&] {
        ++Started;
        auto Office = std::make_unique<TLibreOffice>();
        Pid = Office->Pid();
        return Office;
    });
    // The first acquisition starts office number one.
    AcquireOffice();
    const qint64 First = Pid;
    ::kill(pid_t(First), SIGKILL);
    // Retried until the killed office is noticed: the current office reports it is dead, or an
    // acquisition already replaced it.
    QTRY_VERIFY(!AcquireOffice().Alive() || Started == 2);
    IOfficeBackend &Office = AcquireOffice();
    // Exactly one replacement: the dead office was started once more and not again on the next
    // acquisition.
    QCOMPARE(Started, 2);
    QVERIFY(Office.Alive());
    QVERIFY(!ProcessExists(First));
    auto Doc = Office.NewSpreadsheet();
    QVERIFY(Doc->SheetCount() >= 1);
    // The document is released before the office, so none outlives it.
    Doc.reset();
    ReleaseOffice(false);
    QVERIFY(!ProcessExists(Pid));
    // Later tests get the default factory back.
    SetOfficeFactory({});
}

// A program killed outright (no chance to end its office) takes its office with it.
void TestLibreOffice::officeEndsWithAKilledProgram()
{
    // The child is this same test program; with QV_OFFICE_THEN_WAIT set, main starts an office,
    // prints its process id and waits.
    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QV_OFFICE_THEN_WAIT"), QStringLiteral("1"));
    Program.setProcessEnvironment(Env);
    Program.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(Program.waitForStarted());
    // Up to two minutes for the id line, since the child has to start an office first.
    QVERIFY(Program.waitForReadyRead(120000));
    const qint64 Pid = Program.readLine().trimmed().toLongLong();
    QVERIFY(ProcessExists(Pid));
    // QProcess::kill sends SIGKILL on Unix, so no destructor in the child runs.
    Program.kill();
    QVERIFY(Program.waitForFinished(10000));
    // An office that is busy on a loaded machine takes its time to notice.
    const bool Ended = QTest::qWaitFor([&] { return !ProcessExists(Pid); }, 60000);
    // A leftover office is killed so it does not outlive the test, then the failure is reported.
    if (!Ended)
        ::kill(pid_t(Pid), SIGKILL);
    QVERIFY(Ended);
}

// A program killed while its office stores a file leaves the office's profile, and
// beside the file the office's lock and temporary files; the next office started
// removes them, and leaves a profile whose program still runs.
void TestLibreOffice::litterOfAKilledProgramIsRemoved()
{
    // Temp takes the office profiles of the child and of the office started later; Target takes
    // the workbook being stored.
    QTemporaryDir Temp;
    QTemporaryDir Target;
    // A profile folder whose owner file names this running test process: it stands for an office
    // still in use and must survive the cleanup.
    const QString Live = Temp.filePath(QStringLiteral("office-LiveXX"));
    QVERIFY(QDir().mkpath(Live));
    QFile Owner(Live + QStringLiteral("/owner"));
    QVERIFY(Owner.open(QIODevice::WriteOnly));
    Owner.write(QByteArray::number(QCoreApplication::applicationPid()));
    Owner.close();

    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // Ends with a '/', like the value set for the next office below.
    Env.insert(QStringLiteral("QV_OFFICE_TEMP"), Temp.path() + QLatin1Char('/'));
    Env.insert(QStringLiteral("QV_OFFICE_STORE"), Target.filePath(QStringLiteral("big.xls")));
    Program.setProcessEnvironment(Env);
    Program.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(Program.waitForStarted());
    QVERIFY(Program.waitForReadyRead(120000));
    // The child prints its office's id before the store begins.
    const qint64 OfficePid = Program.readLine().trimmed().toLongLong();
    // The office's lock beside the file and its temporary file there, while it writes.
    const auto Storing = [&] {
        const QStringList Files = QDir(Target.path()).entryList(QDir::Files | QDir::Hidden);
        return Files.contains(QStringLiteral(".~lock.big.xls#"))
               && !Files.filter(QRegularExpression(QStringLiteral("^lu.*\\.tmp$"))).isEmpty();
    };
    // Up to five minutes to catch the store half done; the child's 65536-row workbook keeps the
    // store busy long enough.
    const bool Caught = QTest::qWaitFor(Storing, 300000);
    Program.kill();
    QVERIFY(Program.waitForFinished(10000));
    // The office is given time to end by itself; if it does not, it is killed so the litter stays
    // as it was left.
    if (!QTest::qWaitFor([&] { return !ProcessExists(OfficePid); }, 20000))
        ::kill(pid_t(OfficePid), SIGKILL);
    QVERIFY(Caught);
    // The lock and temporary file are still there after both processes ended.
    QVERIFY(Storing());
    // The live profile and the killed program's.
    QCOMPARE(QDir(Temp.path()).entryList({QStringLiteral("office-*")}, QDir::Dirs).size(), 2);

    // The next office must make its profile in Temp; the guard puts the old folder back even when
    // a check below returns early.
    const QString Saved = SysInfo.TempFolder;
    SysInfo.TempFolder = Temp.path() + QLatin1Char('/');
    const auto Restore = qScopeGuard([&] { SysInfo.TempFolder = Saved; });
    // Constructing an office is what removes the dead program's litter.
    TLibreOffice Next;
    const QStringList Profiles = QDir(Temp.path()).entryList({QStringLiteral("office-*")}, QDir::Dirs);
    // Still two: the killed program's profile is gone, the live one is kept and this office's own
    // was added.
    QCOMPARE(Profiles.size(), 2);
    QVERIFY(Profiles.contains(QStringLiteral("office-LiveXX")));
    QCOMPARE(QDir(Target.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^(\\.~lock|lu)"))),
             QStringList());
}

// Besides the normal run, main has two child modes that the kill tests start through environment
// variables; the start-up limit is raised before any of them.
int main(int argc, char *argv[])
{
    SetUpTestEnvironment();
    // A first start with a new profile on a loaded machine can take longer than a
    // minute; the start-up limit is not what these tests are about.
    TLibreOffice::StartLimitMs = 300000;
    if (qEnvironmentVariableIsSet("QV_OFFICE_THEN_WAIT")) {
        // The program the test above kills: its office's process id, then nothing.
        QCoreApplication App(argc, argv);
        // The office lives until this process is killed; pause never returns here.
        TLibreOffice Office;
        std::printf("%lld\n", Office.Pid());
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (qEnvironmentVariableIsSet("QV_OFFICE_STORE")) {
        // The program the test above kills while its office stores a large workbook.
        QCoreApplication App(argc, argv);
        // Set before the office is made, so its profile lands in the folder the parent watches.
        SysInfo.TempFolder = qEnvironmentVariable("QV_OFFICE_TEMP");
        TLibreOffice Office;
        auto Doc = Office.NewSpreadsheet();
        TCellBlock Cells;
        // 65536 rows of 12 cells, the most rows an .xls sheet holds, so the store lasts long
        // enough to be caught.
        for (int R = 0; R < 65536; ++R)
            Cells << QStringList(12, QStringLiteral("cell %1").arg(R));
        Doc->SetCells(0, Cells);
        // The id goes out before the store, which blocks until the parent kills this process.
        std::printf("%lld\n", Office.Pid());
        std::fflush(stdout);
        Doc->Store(qEnvironmentVariable("QV_OFFICE_STORE"), QStringLiteral("MS Excel 97"));
        for (;;)
            ::pause();
    }
    QCoreApplication App(argc, argv);
    TestLibreOffice T;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&T, argc, argv);
}
#include "tst_libreoffice.moc"
