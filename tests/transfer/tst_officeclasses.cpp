// The spreadsheet and word-processor importers and exporters of both profiles
// against an in-memory office: listing and reading rules, sheet and file names,
// layouts, launch failures, the release policy and the Export dialog's failure
// path; and the import engine's matchup question answered without widgets.

#include "tests/common/DatabaseHost.h"
#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"
#include "tests/transfer/OfficeFake.h"
#include "tests/transfer/OfficeTestSupport.h"

#include "data/Settings.h"
#include "data/ZRXInfo.h"
#include "transfer/FormExport.h"
#include "transfer/FormImport.h"
#include "transfer/office/OfficeClasses.h"
#include "transfer/TransferLaunchers.h"
#include "ui/shell/FormMain.h"
#include "ui/base/FormMessage.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

// Lets a list of fake sheets be a data column of the tests below.
Q_DECLARE_METATYPE(QList<TFakeSheet>)

namespace {
// Glossary numbers as the text the exporters take.
QStringList Numbers(const QList<int> &GlosNums)
{
    QStringList R;
    for (int N : GlosNums)
        R << QString::number(N);
    return R;
}

QStringList SheetNames(const QList<TFakeSheet> &Sheets)
{
    QStringList R;
    for (const TFakeSheet &S : Sheets)
        R << S.Name;
    return R;
}

// Constructing either importer starts the office and opens the workbook, so a missing file or a
// failed start is thrown here.
std::unique_ptr<TBaseImport> SpreadsheetImporter(bool Microsoft, const QString &File)
{
    if (Microsoft)
        return std::make_unique<TImportExcel>(TestDb(), File);
    return std::make_unique<TImportOOCalc>(TestDb(), File);
}

// Same as for spreadsheets, but given a folder whose documents are listed as glossaries.
std::unique_ptr<TBaseImport> DocumentImporter(bool Microsoft, const QString &Folder)
{
    if (Microsoft)
        return std::make_unique<TImportWord>(TestDb(), Folder);
    return std::make_unique<TImportOOWriter>(TestDb(), Folder);
}

// Maps source slot 2 to target slot 1 and source slot 1 to target slot 2.
class TSwapMatchup : public ILanguageMatchup {
public:
    // Records the languages of source slots 1 and 2 and accepts the matchup.
    bool Ask(TGlosTable &, const TLangOrExpArray &SourceLanguages) override
    {
        Asked << SourceLanguages[1] + QLatin1Char('|') + SourceLanguages[2];
        return true;
    }
    bool NewLanguage(int) const override { return false; }
    QString NewLanguageName(int) const override { return {}; }
    // Target slot 1 takes source slot 2, target slot 2 takes source slot 1; any other target slot
    // gets 0.
    int SourceSlot(int TargetSlot) const override { return TargetSlot == 1 ? 2 : TargetSlot == 2 ? 1 : 0; }
    QStringList Asked;
};
} // namespace

// Every office comes from a factory that hands out a TFakeOffice, and the workbooks and documents
// it reads and stores are held in FakeFiles, which init empties before each test.
class TestOfficeClasses : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;
    QTemporaryDir Dir;
    // Scripted replies to the dialogs; cleanup checks that each expected one was used.
    TScriptedDialogs Dialogs;
    // Offices the factory made; a failed start is not counted.
    int Starts = 0;
    // When not empty, the factory throws with this text instead of making an office.
    QString StartFailure;
    // The please-wait texts shown while the office started.
    QStringList WaitTexts;

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        InitSysInfo();
        InstallTransferCommands();
        // The factory looks at the windows when it is called, so WaitTexts holds what a visible
        // please-wait window showed while the office was being made, with "+Cancel" when its
        // cancel button was visible.
        SetOfficeFactory([this]() -> std::unique_ptr<IOfficeBackend> {
            for (QWidget *W : QApplication::topLevelWidgets())
                if (auto *Wait = qobject_cast<TfrmMessage *>(W); Wait && Wait->isVisible())
                    WaitTexts << Wait->lblMessage->text() + (Wait->btnCancel->isVisible() ? "+Cancel" : "");
            if (!StartFailure.isEmpty())
                throw Exception(StartFailure);
            ++Starts;
            return std::make_unique<TFakeOffice>();
        });
    }
    void cleanupTestCase() { SetOfficeFactory({}); }
    // A new database file, empty fake files and default settings for each test.
    void init()
    {
        UseDatabaseHost();
        FakeFiles = TFakeFiles();
        StartFailure.clear();
        WaitTexts.clear();
        TestDb().Config = TConfigRec();
        FreshDatabase(Dir.filePath(QStringLiteral("office.qvdl2")));
    }
    // Shutting down the office here and then checking OpenDocuments requires every fake document a
    // test opened to have been closed.
    void cleanup()
    {
        Dialogs.VerifyDone();
        ShutdownOffice();
        TestDb().Close();
        QCOMPARE(FakeFiles.OpenDocuments, 0);
    }

    void spreadsheetImport_data()
    {
        QTest::addColumn<bool>("microsoft");
        QTest::addColumn<QList<TFakeSheet>>("sheets");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("imported");

        QStringList Fourteen, Values;
        for (int I = 1; I <= 14; ++I) {
            Fourteen << QStringLiteral("L%1").arg(I);
            Values << QStringLiteral("v%1").arg(I);
        }
        // Sheets that test the listing rules: an empty first cell or no cells at all keeps a sheet
        // out of the list.
        const QList<TFakeSheet> Sheets{
            {QStringLiteral("Blank A1"), {{QString(), QStringLiteral("x")}, {QStringLiteral("1"), QStringLiteral("2")}}},
            {QStringLiteral("Wide"), {Fourteen, Values}},
            {QStringLiteral("Gap"), {{QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("d")},
                                     {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}}},
            {QStringLiteral("Ends"), {{QStringLiteral("Русский"), QStringLiteral("Ελληνικά")},
                                      {QStringLiteral(" дом"), QStringLiteral("007")},
                                      {QStringLiteral(" "), QStringLiteral("\t")},
                                      {QStringLiteral("after"), QStringLiteral("blank")}}},
            {QStringLiteral("Sheet2"), {}},
        };
        // Of 14 columns only 12 are imported; a blank heading ends the columns, so "Gap" keeps
        // two; a row of blanks ends the rows, so "after|blank" is lost; each value gets a blank
        // added, and the leading blank of " дом" stays.
        const QStringList Imported{
            QStringLiteral("Wide: ") + Fourteen.mid(0, 12).join(QLatin1Char('|')), Values.mid(0, 12).join(QStringLiteral(" |")) + ' ',
            QStringLiteral("Gap: a|b"), QStringLiteral("1 |2 "),
            QStringLiteral("Ends: Русский|Ελληνικά"), QStringLiteral(" дом |007 ")};
        for (bool Microsoft : {false, true})
            QTest::addRow("%s", Microsoft ? "excel" : "calc")
                << Microsoft << Sheets << QStringList{"Wide", "Gap", "Ends"} << Imported;
    }
    void spreadsheetImport()
    {
        QFETCH(bool, microsoft);
        QFETCH(QList<TFakeSheet>, sheets);
        const QString File = Dir.filePath(QStringLiteral("in.xls"));
        FakeFiles.Workbooks[File] = sheets;
        auto Importer = SpreadsheetImporter(microsoft, File);
        QStringList Names;
        Importer->ListGlossaries(Names);
        QTEST(Names, "listed");
        // -1 in place of a glossary number: each listed sheet becomes a new glossary.
        Importer->Import(Names, -1, {});
        QTEST(DumpGlossaries(), "imported");
        // The workbook is loaded once, for listing and import together.
        QCOMPARE(FakeFiles.Loaded, QStringList{File});
    }

    void spreadsheetOpenFailure_data()
    {
        QTest::addColumn<bool>("microsoft");
        QTest::addColumn<QString>("message");
        const QString File = Dir.filePath(QStringLiteral("none.xls"));
        // The OpenOffice message names the file, the Microsoft one does not; both end with the
        // office's reason after two carriage returns.
        QTest::newRow("calc") << false << "Problem Opening Excel Spreadsheet '" + File + ".'\r\rno such workbook";
        QTest::newRow("excel") << true << QStringLiteral("Problem Opening Spreadsheet.\r\rno such workbook");
    }
    void spreadsheetOpenFailure()
    {
        QFETCH(bool, microsoft);
        try {
            // The failure comes from the constructor; the importer is never used.
            SpreadsheetImporter(microsoft, Dir.filePath(QStringLiteral("none.xls")));
            QFAIL("opened a missing workbook");
        } catch (const Exception &E) {
            QTEST(E.Message(), "message");
        }
    }

    void documentImport_data()
    {
        QTest::addColumn<bool>("microsoft");
        QTest::addColumn<QStringList>("imported");
        QStringList Fifteen, Values;
        for (int I = 1; I <= 15; ++I) {
            Fifteen << QStringLiteral("L%1").arg(I);
            Values << QStringLiteral("v%1").arg(I);
        }
        // Unlike a sheet, a document's row of blanks is skipped and the rows after it are still
        // imported; 15 columns become 12 as with sheets.
        const QStringList Common{QStringLiteral("a: x|y"), QStringLiteral("docx |1 "), QStringLiteral("after |blank "),
                                 QStringLiteral("B: ") + Fifteen.mid(0, 12).join(QLatin1Char('|')),
                                 Values.mid(0, 12).join(QStringLiteral(" |")) + ' '};
        // A line break inside a cell is kept by the Writer profile and dropped by the Word one.
        QTest::newRow("writer") << false << (Common + QStringList{QStringLiteral("c: p"), QStringLiteral("one\ntwo ")});
        QTest::newRow("word") << true << (Common + QStringList{QStringLiteral("c: p"), QStringLiteral("onetwo ")});
    }
    void documentImport()
    {
        QFETCH(bool, microsoft);
        const QString Folder = Dir.filePath(QStringLiteral("docs"));
        QDir(Folder).removeRecursively();
        QVERIFY(QDir().mkpath(Folder));
        QStringList Fifteen, Values;
        for (int I = 1; I <= 15; ++I) {
            Fifteen << QStringLiteral("L%1").arg(I);
            Values << QStringLiteral("v%1").arg(I);
        }
        const auto Put = [&](const QString &Name, const TCellBlock &Table) {
            const QString File = Folder + QLatin1Char('/') + Name;
            FakeStore(File);
            FakeFiles.Documents[File] = TFakeTextDocument{{}, {}, Table, 2, false, true};
        };
        // Two documents share the name "a"; only a.DOCX is read, as FakeFiles.Loaded shows below.
        Put(QStringLiteral("a.doc"), {{"x", "y"}, {"doc", "1"}});
        Put(QStringLiteral("a.DOCX"), {{"x", "y"}, {"docx", "1"}, {" ", ""}, {"after", "blank"}});
        // A document whose name begins with "~$" is neither listed nor read.
        Put(QStringLiteral("~$a.docx"), {{"owner", "file"}});
        Put(QStringLiteral("B.DOC"), {Fifteen, Values});
        Put(QStringLiteral("c.docx"), {{"p"}, {"one\ntwo"}});
        // Not a document extension, so it is not listed.
        FakeStore(Folder + QStringLiteral("/d.txt"));

        auto Importer = DocumentImporter(microsoft, Folder);
        QStringList Names;
        Importer->ListGlossaries(Names);
        QCOMPARE(Names, (QStringList{"a", "B", "c"}));
        Importer->Import(Names, -1, {});
        QTEST(DumpGlossaries(), "imported");
        // Only the three listed documents are loaded, each once.
        QCOMPARE(FakeFiles.Loaded,
                 (QStringList{Folder + "/a.DOCX", Folder + "/B.DOC", Folder + "/c.docx"}));
    }

    // A blank glossary name (a sheet named with blanks, a document named so) is refused
    // with its workbook and sheet, or its document; glossaries before it stay imported.
    void blankGlossaryNameNamesItsPlace_data()
    {
        QTest::addColumn<bool>("microsoft");
        QTest::addColumn<bool>("documents");
        for (bool Microsoft : {false, true}) {
            QTest::addRow("%s", Microsoft ? "excel" : "calc") << Microsoft << false;
            QTest::addRow("%s", Microsoft ? "word" : "writer") << Microsoft << true;
        }
    }
    void blankGlossaryNameNamesItsPlace()
    {
        QFETCH(bool, microsoft);
        QFETCH(bool, documents);
        std::unique_ptr<TBaseImport> Importer;
        QString Place;
        QStringList Before;
        // The document " .doc" sorts before "a.doc", so nothing is imported before the refusal and
        // Before stays empty.
        if (documents) {
            const QString Folder = Dir.filePath(QStringLiteral("blank-docs"));
            QDir(Folder).removeRecursively();
            QVERIFY(QDir().mkpath(Folder));
            for (const QString &Name : {QStringLiteral(" .doc"), QStringLiteral("a.doc")}) {
                FakeStore(Folder + QLatin1Char('/') + Name);
                FakeFiles.Documents[Folder + QLatin1Char('/') + Name] =
                    TFakeTextDocument{{}, {}, {{"x"}, {"1"}}, 1, false, true};
            }
            Importer = DocumentImporter(microsoft, Folder);
            Place = QStringLiteral("Document '") + Folder + QStringLiteral("/ .doc'");
        } else {
            // In the workbook the blank sheet is the second, so "First" is imported before the
            // refusal.
            const QString File = Dir.filePath(QStringLiteral("blank.xls"));
            FakeFiles.Workbooks[File] = {{QStringLiteral("First"), {{"x"}, {"1"}}},
                                         {QStringLiteral("  "), {{"y"}, {"2"}}}};
            Importer = SpreadsheetImporter(microsoft, File);
            Place = QStringLiteral("Spreadsheet '") + File + QStringLiteral("', Sheet 2");
            Before = QStringList{QStringLiteral("First: x"), QStringLiteral("1 ")};
        }
        QStringList Names;
        Importer->ListGlossaries(Names);
        // The blank name is listed; the refusal only comes at import.
        QCOMPARE(Names.size(), 2);
        QCOMPARE(ErrorOf([&] { Importer->Import(Names, -1, {}); }),
                 QStringLiteral("Glossary Name Cannot Be Blank!\r\r") + Place);
        QCOMPARE(DumpGlossaries(), Before);
    }

    void spreadsheetExport_data()
    {
        QTest::addColumn<bool>("microsoft");
        QTest::addColumn<QStringList>("sheets");
        const QString Forty = QStringLiteral("0123456789012345678901234567890123456789");
        // Slashes, wildcards, brackets and ':' become blanks, a name already used gets " - 1", a
        // long name is cut to 30 characters, and the new workbook's "Sheet1" comes last; Calc
        // keeps the export order, Excel reverses it.
        QTest::newRow("calc") << false
                              << QStringList{"A B C", "A B C - 1", Forty.left(30), "a b", "Sheet1"};
        QTest::newRow("excel") << true
                               << QStringList{"a b", Forty.left(30), "A B C - 1", "A B C", "Sheet1"};
    }
    void spreadsheetExport()
    {
        QFETCH(bool, microsoft);
        const QString Forty = QStringLiteral("0123456789012345678901234567890123456789");
        const int G1 = GlossaryWithRows(QStringLiteral("A/B*C"), {"en", "ru"},
                                        {{"house", "дом"}, {NullMark, "007"}, {"  lead", "=1+1"}});
        const int G2 = GlossaryWithRows(QStringLiteral("A?B[C"), {"en"}, {});
        const int G3 = GlossaryWithRows(Forty, {"en"}, {{"x"}});
        const int G4 = GlossaryWithRows(QStringLiteral("a:b"), {"en"}, {{"y"}});
        const QString File = Dir.filePath(QStringLiteral("out.xls"));
        {
            std::unique_ptr<TBaseExport> Exporter;
            if (microsoft)
                Exporter = std::make_unique<TExportExcel>(TestDb(), File);
            else
                Exporter = std::make_unique<TExportOOCalc>(TestDb(), File);
            Exporter->Export(Numbers({G1, G2, G3, G4}), {});
            // Export alone writes no workbook; Finish stores it.
            QVERIFY(!FakeFiles.Workbooks.contains(File));
            Exporter->Finish();
        }
        const QList<TFakeSheet> Sheets = FakeFiles.Workbooks.value(File);
        QTEST(SheetNames(Sheets), "sheets");
        const TFakeSheet &First = Sheets[SheetNames(Sheets).indexOf(QStringLiteral("A B C"))];
        TCellBlock Cells = First.Cells;
        // Row order after the heading is not part of what is checked.
        std::sort(Cells.begin() + 1, Cells.end());
        // The NULL expression is exported as one blank; "  lead" and "=1+1" stay as they were.
        QCOMPARE(Cells, (TCellBlock{{"en", "ru"}, {" ", "007"}, {"  lead", "=1+1"}, {"house", "дом"}}));
        // One fitted column per language.
        QCOMPARE(First.FittedColumns, 2);
        QCOMPARE(First.Bold, microsoft);
        // A glossary without rows gives a sheet with only its heading row.
        QCOMPARE(Sheets[SheetNames(Sheets).indexOf(QStringLiteral("A B C - 1"))].Cells, (TCellBlock{{"en"}}));
    }

    // Glossaries without languages are skipped but counted: the Calc position stays within the sheets.
    void spreadsheetPositionAfterSkippedGlossaries()
    {
        const int Empty1 = NewGlossary(QStringLiteral("e1"), {});
        const int Empty2 = NewGlossary(QStringLiteral("e2"), {});
        const int G = GlossaryWithRows(QStringLiteral("g"), {"en"}, {{"x"}});
        const QString File = Dir.filePath(QStringLiteral("skip.xls"));
        TExportOOCalc Exporter(TestDb(), File);
        Exporter.Export(Numbers({Empty1, Empty2, G}), {});
        Exporter.Finish();
        // With two glossaries skipped before it, "g" still lands after "Sheet1" in a workbook of
        // one sheet.
        QCOMPARE(SheetNames(FakeFiles.Workbooks.value(File)), (QStringList{"Sheet1", "g"}));
    }

    void documentExport_data()
    {
        QTest::addColumn<bool>("microsoft");
        QTest::addColumn<QString>("ofWord");
        QTest::addColumn<QString>("nullCell");
        // Writer writes "of" and an empty cell for NULL; Word writes "Of" and a blank.
        QTest::newRow("writer") << false << " of " << "";
        QTest::newRow("word") << true << " Of " << " ";
    }
    void documentExport()
    {
        QFETCH(bool, microsoft);
        QFETCH(QString, nullCell);
        // A folder per profile, so the two data rows never share files.
        const QString Folder = Dir.filePath(QStringLiteral("out-%1").arg(microsoft));
        QDir(Folder).removeRecursively();
        QVERIFY(QDir().mkpath(Folder));
        const int G = GlossaryWithRows(QStringLiteral("Verbs/Nouns"), {"en", "ru"}, {{"go", NullMark}});
        const int Empty = GlossaryWithRows(QStringLiteral("Empty"), {"en"}, {});
        // Two runs into one folder: the second must not overwrite, and its files get " - 1".
        for (int Run = 0; Run < 2; ++Run) {
            std::unique_ptr<TBaseExport> Exporter;
            if (microsoft)
                Exporter = std::make_unique<TExportWord>(TestDb(), Folder);
            else
                Exporter = std::make_unique<TExportOOWriter>(TestDb(), Folder);
            Exporter->Export(Numbers({G, Empty}), {});
            Exporter->Finish();
        }
        QCOMPARE(QDir(Folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{"Empty - 1.doc", "Empty.doc", "Verbs Nouns - 1.doc", "Verbs Nouns.doc"}));
        const TFakeTextDocument Doc = FakeFiles.Documents.value(Folder + QStringLiteral("/Verbs Nouns.doc"));
        QCOMPARE(Doc.Table, (TCellBlock{{"en", "ru"}, {"go", nullCell}}));
        QCOMPARE(Doc.Columns, 2);
        QCOMPARE(Doc.Header.Title, QStringLiteral("Verbs/Nouns"));
        QTEST(Doc.Header.OfWord, "ofWord");
        // Only the Word profile puts the title below and sets the emphasized first row and the
        // document title.
        QCOMPARE(Doc.Header.TitleBelow, microsoft);
        QCOMPARE(Doc.Emphasized, microsoft);
        QCOMPARE(Doc.Title, microsoft ? QStringLiteral("Verbs/Nouns") : QString());
        QCOMPARE(FakeFiles.Documents.value(Folder + QStringLiteral("/Empty.doc")).Table, (TCellBlock{{"en"}}));
    }

    void launchFailure_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("wait");
        // The Excel export message alone ends with a period, as the data rows show.
        const QString Excel = QStringLiteral("Problem Launching Excel.  If You Do Not Own MS Office, You Should Consider OpenOffice (it's free)");
        const QString Word = QStringLiteral("Problem Launching Word.  If You Do Not Own MS Office, You Should Consider OpenOffice (it's free)");
        const QString OO = QStringLiteral("Error Starting OpenOffice");
        const QString MS = QStringLiteral("Starting Microsoft Office, Please Wait ...");
        const QString OOWait = QStringLiteral("Starting OpenOffice, Please Wait ...");
        QTest::newRow("excel import") << 0 << Excel << MS;
        QTest::newRow("excel export") << 1 << Excel + QLatin1Char('.') << MS;
        QTest::newRow("word import") << 2 << Word << MS;
        QTest::newRow("word export") << 3 << Word << MS;
        QTest::newRow("calc import") << 4 << OO << OOWait;
        QTest::newRow("calc export") << 5 << OO << OOWait;
        QTest::newRow("writer import") << 6 << OO << OOWait;
        QTest::newRow("writer export") << 7 << OO << OOWait;
    }
    void launchFailure()
    {
        QFETCH(int, kind);
        QFETCH(QString, lead);
        // Every constructor below fails at the office start with this reason.
        StartFailure = QStringLiteral("soffice not found");
        const QString Path = Dir.filePath(QStringLiteral("x.xls"));
        // One constructor per kind, in the order of the data rows.
        const std::function<void()> Make[] = {
            [&] { TImportExcel X(TestDb(), Path); },    [&] { TExportExcel X(TestDb(), Path); },
            [&] { TImportWord X(TestDb(), Path); },     [&] { TExportWord X(TestDb(), Path); },
            [&] { TImportOOCalc X(TestDb(), Path); },   [&] { TExportOOCalc X(TestDb(), Path); },
            [&] { TImportOOWriter X(TestDb(), Path); }, [&] { TExportOOWriter X(TestDb(), Path); }};
        try {
            Make[kind]();
            QFAIL("started without an office");
        } catch (const Exception &E) {
            QCOMPARE(E.Message(), lead + QStringLiteral("\r\rsoffice not found"));
        }
        // A failed start leaves no file behind.
        QVERIFY(!QFile::exists(Path));
        QFETCH(QString, wait);
        // Exactly one please-wait text was showing when the start was tried, with no Cancel
        // button, and it is gone after the failure.
        QCOMPARE(WaitTexts, QStringList{wait});
        for (QWidget *W : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<TfrmMessage *>(W) || !W->isVisible(), "the please-wait window stayed");
    }

    void releasePolicy_data()
    {
        QTest::addColumn<bool>("keepRunning");
        QTest::addColumn<int>("starts");
        QTest::newRow("ended after each use") << false << 2;
        QTest::newRow("kept between uses") << true << 1;
    }
    // The flag decides whether the office outlives each importer or exporter: two uses start two
    // offices when it is false and one when it is true, even across the two profiles.
    void releasePolicy()
    {
        QFETCH(bool, keepRunning);
        TestDb().Config.RunningOnAMac = keepRunning;
        Starts = 0;
        const QString Folder = Dir.path();
        {
            TImportOOWriter First(TestDb(), Folder);
        }
        {
            TExportWord Second(TestDb(), Folder);
        }
        QTEST(Starts, "starts");
    }

    // A store that fails is reported as the export's failure, and nothing else.
    void exportDialogReportsFailedStore()
    {
        // There is a glossary to export, so only the store can fail.
        GlossaryWithRows(QStringLiteral("g"), {"en"}, {{"x"}});
        const QString File = UnwritableFolder(Dir) + QStringLiteral("/x.xls");
        auto Dlg = MakeForm<TfrmExport>();
        Dlg->InitExporter(std::make_unique<TExportOOCalc>(TestDb(), File));
        Dlg->lstGlossaries->selectAll();
        Dialogs.Expect(QString(), mrOk, 0, -2, mtError);
        Dlg->btnDoExport->click();
        // The failure is the only message; the report must not also say the export completed.
        QCOMPARE(Dialogs.Asked.size(), 1);
        QVERIFY2(Dialogs.Asked.first().startsWith(QStringLiteral("Export Failed!\r\rWrite Error")), qPrintable(Dialogs.Asked.first()));
        QVERIFY(!Dialogs.Asked.contains(QStringLiteral("Export Complete.")));
        // Closing the dialog must leave no fake document open.
        Dlg.reset();
        QCOMPARE(FakeFiles.OpenDocuments, 0);
    }

    void officeLaunchers_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("package");
        QTest::addColumn<QString>("warning");
        const QString W = QStringLiteral("During The %1 Process, %2 Should Not Be Used At All.  Doing So Will Likely Cause Problems With The %1.");
        // Package 2 and 0 both word the warning for OpenOffice, package 1 for Microsoft.
        QTest::newRow("excel import, openoffice") << 0 << 2 << W.arg("Import", "OpenOffice Calc");
        QTest::newRow("excel import, microsoft") << 0 << 1 << W.arg("Import", "Excel");
        QTest::newRow("word import, openoffice") << 1 << 0 << W.arg("Import", "OpenOffice Writer");
        QTest::newRow("excel export, microsoft") << 2 << 1 << W.arg("Export", "Excel");
        QTest::newRow("word export, openoffice") << 3 << 2 << W.arg("Export", "OpenOffice Writer");
        QTest::newRow("word export, microsoft") << 3 << 1 << W.arg("Export", "Word");
    }
    void officeLaunchers()
    {
        QFETCH(int, command);
        QFETCH(int, package);
        QFETCH(QString, warning);
        TestDb().Config.OfficePackage = package;
        GlossaryWithRows(QStringLiteral("g"), {"en"}, {{"x"}});
        const QString Folder = QDir(Dir.filePath(QStringLiteral("launch"))).absolutePath();
        QDir(Folder).removeRecursively();
        QVERIFY(QDir().mkpath(Folder));
        const QString Workbook = Folder + QStringLiteral("/in.xls");
        FakeFiles.Workbooks[Workbook] = {{QStringLiteral("s"), {{"en"}, {"y"}}}};
        FakeStore(Workbook);
        FakeStore(Folder + QStringLiteral("/d.doc"));
        FakeFiles.Documents[Folder + QStringLiteral("/d.doc")] = TFakeTextDocument{{}, {}, {{"en"}, {"z"}}, 1, false, true};

        // The Excel export is answered with a ".csv" name; the workbook still lands at "out.xls",
        // as checked at the end.
        const QString Answers[] = {Workbook, Folder, Folder + QStringLiteral("/out.csv"), Folder};
        Dialogs.ExpectFileName(Answers[command]);
        Dialogs.Expect(warning, mrOk, mbOK, -2, mtInformation);
        const bool Import = command < 2;
        if (!Import)
            Dialogs.Expect(QStringLiteral("Export Complete."), mrOk, mbOK, -2, mtInformation);
        bool Shown = false;
        // Runs on the modal window: the import dialog is closed without importing, the export
        // dialog exports.
        WhenModal([&](QWidget *M) {
            Shown = true;
            if (Import) {
                auto *Dlg = M->findChild<TfrmImport *>();
                QVERIFY(Dlg);
                // Only one dialog of the kind may be alive while it is shown.
                QCOMPARE(LiveWidgets<TfrmImport>(), QList<TfrmImport *>{Dlg});
                QCOMPARE(Dlg->lstGlossaries->count(), 1);
                Dlg->close();
            } else {
                auto *Dlg = M->findChild<TfrmExport *>();
                QVERIFY(Dlg);
                QCOMPARE(LiveWidgets<TfrmExport>(), QList<TfrmExport *>{Dlg});
                Dlg->btnDoExport->click();
            }
        });
        const std::function<void(TDatabase &)> Commands[] = {
            TransferCommands.ImportFromExcelFile, TransferCommands.ImportFromWordFile, TransferCommands.ExportToExcel,
            TransferCommands.ExportToWord};
        Commands[command](TestDb());
        QVERIFY(Shown);
        QVERIFY(WidgetsLeft<TfrmImport>().isEmpty());
        QVERIFY(WidgetsLeft<TfrmExport>().isEmpty());
        // The folder of the chosen file or folder becomes the last import and export path.
        QCOMPARE(ReadLastImportExportPath(), Folder);
        // Each command starts the office once, behind one please-wait window.
        QCOMPARE(WaitTexts.size(), 1);
        if (command == 2)
            QCOMPARE(SheetNames(FakeFiles.Workbooks.value(Folder + QStringLiteral("/out.xls"))), (QStringList{"g", "Sheet1"}));
        if (command == 3)
            QVERIFY(FakeFiles.Documents.contains(Folder + QStringLiteral("/g.doc")));
    }

    // An existing workbook and No: nothing is exported, nothing more is asked, no office starts.
    void excelExportKeepsExistingFile()
    {
        Starts = 0;
        const QString File = Dir.filePath(QStringLiteral("keep.xls"));
        FakeStore(File);
        // An answer without an extension gets ".xls", which names the existing file and brings the
        // overwrite question.
        Dialogs.ExpectFileName(Dir.filePath(QStringLiteral("keep")));
        Dialogs.Expect(QStringLiteral("File Already Exists.  Overwrite?"), mrNo, mbYes | mbNo, -2, mtInformation);
        ExportToExcel(TestDb());
        // Answering No ends the command before any office is started.
        QCOMPARE(Starts, 0);
        QVERIFY(!FakeFiles.Workbooks.contains(File));
    }

    // The engine asks for the matchup through its interface; no widget is involved.
    void importIntoExistingGlossaryThroughMatchup()
    {
        // The target holds ru in slot 1 and en in slot 2, the reverse of the workbook's columns.
        const int Target = GlossaryWithRows(QStringLiteral("t"), {"ru", "en"}, {});
        const QString File = Dir.filePath(QStringLiteral("m.xls"));
        FakeFiles.Workbooks[File] = {{QStringLiteral("s"), {{"en", "ru"}, {"house", "дом"}}}};
        TImportOOCalc Importer(TestDb(), File);
        auto Matchup = std::make_unique<TSwapMatchup>();
        TSwapMatchup *Asked = Matchup.get();
        // The importer owns the matchup; the raw pointer lets the test read what was asked
        // afterwards.
        Importer.Matchup = std::move(Matchup);
        // The target's number instead of -1: the sheet goes into the existing glossary.
        Importer.Import({QStringLiteral("s")}, Target, {});
        QCOMPARE(Asked->Asked, QStringList{QStringLiteral("en|ru")});
        // Each row lands in the swapped slots, and no blank is added to its expressions as it is
        // for a new glossary.
        QCOMPARE(DumpGlossaries(), (QStringList{"t: ru|en", "дом|house"}));
    }
};

QV_TEST_MAIN(TestOfficeClasses)
#include "tst_officeclasses.moc"
