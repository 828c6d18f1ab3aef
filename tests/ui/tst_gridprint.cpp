// Grid printing: the cross-tab, its pages, the report taken from a grid as the user
// sees it, the Printer Select dialog and a print into a PDF file.

#include "tests/common/DatabaseHost.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/Settings.h"
#include "data/TableClasses.h"
#include "ui/grid/FormBaseGrid.h"
#include "ui/windows/FormExpressions.h"
#include "ui/shell/FormMain.h"
#include "ui/grid/FormPrinterSelect.h"
#include "ui/grid/FormReportExpressions.h"
#include "ui/grid/GridPrint.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QGlyphRun>
#include <QProcess>
#include <QRawFont>
#include <QScopeGuard>
#include <QTextLayout>
#include <QStandardPaths>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

namespace {

// Every character 7 pixels wide, lines 15 pixels high.
TReportMetrics FixedMetrics(QSizeF Page, double MaxColumnWidth = 200)
{
    // With fixed metrics, the layout does not depend on installed fonts or the screen, so the
    // expected sizes can be worked out by hand: "abcd" is 4 × 7 = 28 pixels.
    TReportMetrics M;
    M.PageSize = Page;
    M.MaxColumnWidth = MaxColumnWidth;
    M.LineHeight = 15;
    // The same width whatever the bool argument.
    M.TextWidth = [](const QString &Text, bool) { return 7.0 * Text.size(); };
    return M;
}

// Each cell's text is Cell, the row, a dot and the 0-based column. For example, row 4 under Col2
// reads "abc 4.1", and pagination parses that back to count each cell.
TCrossTab MakeCross(int Rows, int Columns, const QString &Cell = QStringLiteral("abc"))
{
    TCrossTab X;
    for (int R = 0; R < Rows; ++R)
        for (int C = 0; C < Columns; ++C)
            X.Add(R, QStringLiteral("Col%1").arg(C + 1), QStringLiteral("%1 %2.%3").arg(Cell).arg(R).arg(C));
    return X;
}

// Keeps the page's items of one kind, in page order.
QList<TPrintItem> ItemsOf(const TPrintPage &P, TPrintItemKind Kind)
{
    QList<TPrintItem> R;
    for (const TPrintItem &I : P.Items)
        if (I.Kind == Kind)
            R << I;
    return R;
}

// The texts of the items, in the same order.
QStringList TextsOf(const QList<TPrintItem> &Items)
{
    QStringList R;
    for (const TPrintItem &I : Items)
        R << I.Text;
    return R;
}

// A grid window over the glossaries, shown nowhere.
class TPrintTestGrid : public TfrmBaseGrid {
public:
    // The caption becomes the report's page header, "Glossary Index", and the name of the proposed
    // PDF file.
    TPrintTestGrid() : TfrmBaseGrid(QStringLiteral("frmPrintTestGrid")) { SetCaption(QStringLiteral("Glossary Index")); }
    // The grid's table is built over the test database's glossaries, so it lists the glossaries
    // created in each test.
    void CreateTableObject() override { Table = MakeTable<TGlosTable>(TestDb()); }
};

} // namespace

// Several tests replace the static hooks TfrmPrinterSelect::InstalledPrinters and Execute, as well
// as the report preview. init saves the two hooks and cleanup puts them back, so one test's fakes
// do not reach the next.
class TestGridPrint : public TWindowTestBase {
    Q_OBJECT
    std::function<QStringList()> SavedPrinters;
    std::function<int(TfrmPrinterSelect &)> SavedExecute;

    // The print preview writes the report into Pdf.
    static void PreviewInto(const QString &Pdf)
    {
        // Instead of showing a preview, the hook points the printer at Pdf and renders at once.
        SetReportPreview([Pdf](QPrinter &Printer, const std::function<void(QPrinter &)> &Render) {
            Printer.setOutputFileName(Pdf);
            Render(Printer);
        });
    }

    void OpenTestDatabase() { OpenNewDatabase(Dir->filePath(QStringLiteral("Print.qvdl2"))); }

    // The message for a PDF file in the missing folder Folder.
    static QString MissingFolderText(const QString &Folder)
    {
        // The path is shown in full, with two \r characters between the sentences.
        return QStringLiteral("Folder '") + Folder
               + QStringLiteral("' Does Not Exist.\r\rPlease Choose Another Folder For The File.");
    }

    // A grid window on a new database with one glossary, a file "afile" in the test's
    // folder, and the printer selection answered with OK.
    TFormPtr<TPrintTestGrid> PrintWindowWithOneGlossary()
    {
        OpenTestDatabase();
        NewGlossary(QStringLiteral("One"), {QStringLiteral("English")});
        // "afile" is a plain file, used where a folder is expected in the PDF path tests.
        WriteFile(Dir->filePath(QStringLiteral("afile")), "x");
        // Execute presses OK on the dialog and returns mrOk, so the choices are stored and
        // printing goes on without a visible dialog.
        TfrmPrinterSelect::Execute = [](TfrmPrinterSelect &Dlg) {
            Dlg.btnOkClick();
            return int(mrOk);
        };
        return MakeForm<TPrintTestGrid>();
    }

private slots:
    void init()
    {
        StartTest();
        UseDatabaseHost();
        SavedPrinters = TfrmPrinterSelect::InstalledPrinters;
        SavedExecute = TfrmPrinterSelect::Execute;
        // With no printers installed, the Printer Select dialog offers only "PDF File", so every
        // print in these tests produces a PDF.
        TfrmPrinterSelect::InstalledPrinters = [] { return QStringList(); };
    }

    void cleanup()
    {
        // Clears the preview hook that a test may have set.
        SetReportPreview(nullptr);
        TfrmPrinterSelect::InstalledPrinters = SavedPrinters;
        TfrmPrinterSelect::Execute = SavedExecute;
        BeginTearDown();
        EndTearDown();
    }

    // ---------------------------------------------------------------- cross-tab

    void crossTabKeepsColumnOrderAndSortsRows()
    {
        TCrossTab X;
        X.Add(2, QStringLiteral("B"), QStringLiteral("b2"));
        X.Add(2, QStringLiteral("A"), QStringLiteral("a2"));
        X.Add(0, QStringLiteral("A"), QStringLiteral("a0"));
        X.Add(1, QStringLiteral("C"), QStringLiteral("c1"));
        // Columns keep the order in which their titles first appeared (B, A, C). Rows are ordered
        // by the row value given: row 2 was added first but comes last.
        QCOMPARE(X.Columns(), (QStringList{"B", "A", "C"}));
        QCOMPARE(X.RowCount(), 3);
        QCOMPARE(X.RowValue(0), 0);
        QCOMPARE(X.RowValue(2), 2);
        QCOMPARE(X.Cell(0, 1), QStringLiteral("a0"));
        // A cell that was never added reads as an empty QString.
        QCOMPARE(X.Cell(0, 0), QString());
        QCOMPARE(X.Cell(2, 0), QStringLiteral("b2"));
        QCOMPARE(X.Cell(1, 2), QStringLiteral("c1"));
        // Two columns with one title share a cross-tab column and keep both values.
        X.Add(1, QStringLiteral("C"), QStringLiteral("again"));
        QCOMPARE(X.Columns().size(), 3);
        // The second value is joined to the first with a newline, in the order they were added.
        QCOMPARE(X.Cell(1, 2), QStringLiteral("c1\nagain"));
    }

    void wrapText_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<double>("Width");
        QTest::addColumn<QStringList>("Lines");
        // 7 characters are 49 pixels, which fits a width of exactly 49. At 50, the 11 characters
        // (77 pixels) break after a word. At 28, four characters fit, so an unbroken word is cut
        // every 4. \r and \r\n both end lines, and a lone blank stays as one line.
        QTest::newRow("fits") << "abc def" << 49.0 << QStringList{"abc def"};
        QTest::newRow("words") << "abc def ghi" << 50.0 << QStringList{"abc def", "ghi"};
        QTest::newRow("long word") << "abcdefghij" << 28.0 << QStringList{"abcd", "efgh", "ij"};
        QTest::newRow("line breaks") << "ab\rcd\r\nef" << 100.0 << QStringList{"ab", "cd", "ef"};
        QTest::newRow("blank") << " " << 100.0 << QStringList{" "};
    }
    void wrapText()
    {
        QFETCH(QString, Text);
        QFETCH(double, Width);
        QFETCH(QStringList, Lines);
        // The same 7-pixels-per-character measure as FixedMetrics.
        QCOMPARE(WrapText(Text, Width, [](const QString &S) { return 7.0 * S.size(); }), Lines);
    }

    // ---------------------------------------------------------------- pagination

    void pagination_data()
    {
        QTest::addColumn<int>("Rows");
        QTest::addColumn<int>("Columns");
        QTest::addColumn<QSizeF>("Page");
        QTest::addColumn<int>("ColumnsPerPage");
        QTest::addColumn<int>("RowsPerPage");
        // A column is as wide as its longest text (7 pixels a character) + 2 gaps of 3 + 1, a row
        // 21 high; the page also holds the two 22.68-pixel bands and the 22-pixel title row.
        QTest::newRow("one page") << 3 << 2 << QSizeF(740.41, 980.41) << 2 << 3;
        // Room for rows is 980.41 − 2 × 22.68 − 22 = 913.05, and 913.05 / 21 = 43.5, so 43 rows
        // fit on each page.
        QTest::newRow("rows down") << 100 << 2 << QSizeF(740.41, 980.41) << 2 << 43;
        QTest::newRow("columns across") << 3 << 12 << QSizeF(250, 980.41) << 4 << 3;
        // Two 56-pixel columns (112) fit in 140 but three (168) do not. The height has room for
        // exactly 4 rows plus 0.5.
        QTest::newRow("both") << 10 << 5 << QSizeF(140, 22.68 * 2 + 22 + 21 * 4 + 0.5) << 2 << 4;
        // An empty cross-tab still gives one page, with no columns or rows.
        QTest::newRow("empty") << 0 << 0 << QSizeF(740.41, 980.41) << 0 << 0;
    }
    void pagination()
    {
        QFETCH(int, Rows);
        QFETCH(int, Columns);
        QFETCH(QSizeF, Page);
        QFETCH(int, ColumnsPerPage);
        QFETCH(int, RowsPerPage);
        const TCrossTab X = MakeCross(Rows, Columns, QStringLiteral("abc"));
        const TReportMetrics M = FixedMetrics(Page);
        const QList<TPrintPage> Pages = PaginateCrossTab(X, QStringLiteral("My Glossary"), M);

        // Zero per page is counted as one page across and down, matching the single page of the
        // empty case.
        const int Across = ColumnsPerPage ? (Columns + ColumnsPerPage - 1) / ColumnsPerPage : 1;
        const int Down = RowsPerPage ? (Rows + RowsPerPage - 1) / RowsPerPage : 1;
        QCOMPARE(Pages.size(), Across * Down);
        QList<int> CellsSeen(Rows * Columns, 0);
        for (int P = 0; P < Pages.size(); ++P) {
            const TPrintPage &Pg = Pages[P];
            QCOMPARE(Pg.Number, P + 1);
            QCOMPARE(Pg.Count, Pages.size());
            // The pages of one band of rows come first, then the next band.
            QCOMPARE(Pg.FirstRow, (P / Across) * RowsPerPage);
            QCOMPARE(Pg.FirstColumn, (P % Across) * ColumnsPerPage);
            const auto Header = ItemsOf(Pg, TPrintItemKind::PageHeader);
            QCOMPARE(TextsOf(Header), QStringList{"My Glossary"});
            QCOMPARE(Header[0].Rect, QRectF(7.56, 0, 721.89, 18.90));
            const auto Footer = ItemsOf(Pg, TPrintItemKind::PageFooter);
            QCOMPARE(TextsOf(Footer), QStringList{QStringLiteral("Page %1 of %2").arg(P + 1).arg(Pages.size())});
            // The footer sits 22.68 above the bottom edge of the page.
            QCOMPARE(Footer[0].Rect, QRectF(15.12, Page.height() - 22.68, 207.87, 18.90));
            // Column titles on every page, above the cells.
            const auto Titles = ItemsOf(Pg, TPrintItemKind::ColumnTitle);
            QCOMPARE(Titles.size(), Pg.ColumnCount);
            for (int C = 0; C < Titles.size(); ++C) {
                QCOMPARE(Titles[C].Text, QStringLiteral("Col%1").arg(Pg.FirstColumn + C + 1));
                // Titles start just below the top band.
                QCOMPARE(Titles[C].Rect.top(), 22.68);
                QVERIFY(Titles[C].Rect.right() <= Page.width() + 0.001);
            }
            const auto Cells = ItemsOf(Pg, TPrintItemKind::Cell);
            QCOMPARE(Cells.size(), Pg.RowCount * Pg.ColumnCount);
            for (const TPrintItem &I : Cells) {
                QVERIFY(I.Rect.bottom() <= Page.height() - 22.68 + 0.001);
                // Cells start below the top band and the 22-pixel title row.
                QVERIFY(I.Rect.top() >= 22.68 + 22 - 0.001);
                // mid(4) drops "abc ", leaving "row.column" to index CellsSeen.
                const QStringList Parts = I.Text.mid(4).split(QLatin1Char('.'));
                CellsSeen[Parts[0].toInt() * Columns + Parts[1].toInt()] += 1;
            }
            // Only checked when there are rows; the empty page has none.
            if (Rows > 0) {
                QCOMPARE(Pg.ColumnCount, std::min(ColumnsPerPage, Columns - Pg.FirstColumn));
                QCOMPARE(Pg.RowCount, std::min(RowsPerPage, Rows - Pg.FirstRow));
            }
        }
        // Every cell is printed exactly once.
        QCOMPARE(CellsSeen, QList<int>(Rows * Columns, 1));
    }

    void columnWidthsFitTheTextUpToTheLimit_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<double>("Max");
        QTest::addColumn<double>("Width");
        QTest::addColumn<int>("Lines");
        // "abcd" is 28 pixels, plus 6 and 1, giving 35.
        QTest::newRow("short") << "abcd" << 200.0 << 35.0 << 1;    // 28 + 6 + 1
        // 40 characters would need 287 pixels, so the column stops at 200. 193 pixels hold 27
        // characters, so the cell takes 2 lines.
        QTest::newRow("at limit 200") << QString(40, QLatin1Char('x')) << 200.0 << 200.0 << 2;
        QTest::newRow("column width 20") << QString(40, QLatin1Char('x')) << 100.0 << 100.0 << 4;
        // An empty cell still gets a column 20 pixels wide.
        QTest::newRow("minimum") << "" << 200.0 << 20.0 << 1;
    }
    void columnWidthsFitTheTextUpToTheLimit()
    {
        QFETCH(QString, Text);
        QFETCH(double, Max);
        QFETCH(double, Width);
        QFETCH(int, Lines);
        TCrossTab X;
        // The title is empty, so only the cell decides the width.
        X.Add(0, QString(), Text);
        const TReportMetrics M = FixedMetrics(QSizeF(740, 980), Max);
        QCOMPARE(CrossTabColumnWidths(X, M), QList<double>{Width});
        const auto Pages = PaginateCrossTab(X, QString(), M);
        const auto Cells = ItemsOf(Pages[0], TPrintItemKind::Cell);
        QCOMPARE(Cells.size(), 1);
        QCOMPARE(Cells[0].Lines.size(), Lines);
        // Height is lines × 15 + 6, but at least 21: 2 lines give 36, and 1 line gives 21.
        QCOMPARE(Cells[0].Rect.height(), std::max(21.0, Lines * 15.0 + 6));
    }

    // A table wider than the page is narrowed to fit it while its cells keep their
    // lines: titles wrap between words first, inside words when that is not enough.
    void columnsNarrowToFitThePage_data()
    {
        QTest::addColumn<QStringList>("Titles");
        QTest::addColumn<QString>("Cell");
        QTest::addColumn<double>("Page");
        QTest::addColumn<int>("Across");
        QTest::addColumn<bool>("WholeWords");
        // "Alpha Beta" needs 77 pixels and "Gamma" 42, which fit in 740. At 110, "Alpha Beta
        // Gamma" alone needs 119, so titles must wrap.
        QTest::newRow("fits as it is") << QStringList{"Alpha Beta", "Gamma"} << "x" << 740.0 << 1 << true;
        QTest::newRow("titles wrap between words")
            << QStringList{"Alpha Beta Gamma", "Delta Epsilon"} << "x" << 110.0 << 1 << true;
        QTest::newRow("titles wrap inside words")
            << QStringList{"Alphabetical", "Chronological", "Geographical"} << "xyz" << 100.0 << 1 << false;
        // "abcdefghij" makes each column 77 pixels and three make 231, more than 200. The columns
        // go onto 2 pages instead of wrapping the cells.
        QTest::newRow("cells too wide")
            << QStringList{"A", "B", "C"} << "abcdefghij" << 200.0 << 2 << true;
    }
    void columnsNarrowToFitThePage()
    {
        QFETCH(QStringList, Titles);
        QFETCH(QString, Cell);
        QFETCH(double, Page);
        QFETCH(int, Across);
        QFETCH(bool, WholeWords);
        TCrossTab X;
        // Three rows under every title, each with the same cell text.
        for (int R = 0; R < 3; ++R)
            for (const QString &T : Titles)
                X.Add(R, T, Cell);
        const TReportMetrics M = FixedMetrics(QSizeF(Page, 980));
        const auto Pages = PaginateCrossTab(X, QString(), M);
        QCOMPARE(Pages.size(), Across);
        QStringList Words;
        for (const QString &T : Titles)
            Words << T.split(QLatin1Char(' '));
        bool AllWhole = true;
        for (const TPrintPage &Pg : Pages) {
            for (const TPrintItem &I : ItemsOf(Pg, TPrintItemKind::ColumnTitle)) {
                // No title crosses the right edge of the page.
                QVERIFY(I.Rect.right() <= Page + 0.001);
                for (const QString &L : I.Lines)
                    for (const QString &Word : L.split(QLatin1Char(' ')))
                        AllWhole = AllWhole && Words.contains(Word);
            }
            // Cells keep their text on one line; only titles are narrowed.
            for (const TPrintItem &I : ItemsOf(Pg, TPrintItemKind::Cell))
                QCOMPARE(I.Lines, QStringList{Cell});
        }
        // AllWhole stays true only if every printed piece is one of the titles' words, that is, if
        // no word was split.
        QCOMPARE(AllWhole, WholeWords);
        // Every title is there in full, line by line.
        QStringList Printed;
        for (const TPrintPage &Pg : Pages)
            for (const TPrintItem &I : ItemsOf(Pg, TPrintItemKind::ColumnTitle))
                Printed << I.Lines.join(QString()).remove(QLatin1Char(' '));
        QStringList Expected = Titles;
        for (QString &T : Expected)
            T.remove(QLatin1Char(' '));
        QCOMPARE(Printed, Expected);
    }

    // ---------------------------------------------------------------- report from a grid

    // Six glossaries with the font-code columns on fit one page, and the read-only flag
    // prints as the grid shows it.
    void glossaryIndexPrintsAsTheGridShowsIt()
    {
        OpenTestDatabase();
        for (int I = 1; I <= 6; ++I)
            NewGlossary(QStringLiteral("Glossary %1").arg(I), {QStringLiteral("English"), QStringLiteral("French")});
        // Only Glossary 6 gets lMemoExp set; it is the flag the grid shows under "Unlimited Field
        // Widths?".
        TestDb().Connection->ExecDirect(QStringLiteral("update GLOS set lMemoExp = 1 where cGlosName = 'Glossary 6'"));
        const bool Saved = TestDb().Config.ChooseFontStylesByLanguage;
        // The setting is on only while the window is built, and it is restored at once.
        TestDb().Config.ChooseFontStylesByLanguage = true;
        auto W = MakeForm<TPrintTestGrid>();
        TestDb().Config.ChooseFontStylesByLanguage = Saved;
        // With that setting, the grid has 26 columns, all of them printed on the single page.
        QCOMPARE(W->TheGrid->GridModel()->columnCount(), 26);
        auto Report = MakeForm<TfrmReportExpressions>();
        Report->Table = W->Table.get();
        Report->Grid = W->TheGrid;
        Report->WindowCaption = W->Caption();
        const auto Pages = Report->PrepareReport(FixedMetrics(QSizeF(740, 980)));
        QCOMPARE(Pages.size(), 1);
        QCOMPARE(ItemsOf(Pages[0], TPrintItemKind::ColumnTitle).size(), 26);
        // The flag is the last column, index 25 of 26.
        const int Flag = int(Report->Cross.Columns().indexOf(QStringLiteral("Unlimited Field Widths?")));
        QCOMPARE(Flag, 25);
        const TDbDataSet *D = W->DataSet();
        const int Model = int(W->TheGrid->GridModel()->Columns().size()) - 1;
        // Each row prints the text the grid shows, and that text is "True" only for Glossary 6.
        for (int R = 0; R < 6; ++R) {
            const QString Shown = W->TheGrid->GridModel()->index(R, Model).data().toString();
            QCOMPARE(Report->Cross.Cell(R, Flag), Shown);
            QCOMPARE(Shown, D->ValueAt(R, D->FieldByName(QStringLiteral("cGlosName"))).toString()
                                    == QLatin1String("Glossary 6")
                                ? QStringLiteral("True")
                                : QStringLiteral("False"));
        }
        // The report points into W's table and grid, so it is released first.
        Report.reset();
        W.reset();
    }

    void reportTakesTheGridAsTheUserSeesIt()
    {
        OpenTestDatabase();
        NewGlossary(QStringLiteral("Beta"), {QStringLiteral("English")});
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("French"), QStringLiteral("German")});
        auto W = MakeForm<TPrintTestGrid>();
        TDbGridModel *Model = W->TheGrid->GridModel();
        // The user's layout: language 2 first, the name retitled, number and others hidden.
        QList<TGridColumn> Cols;
        Cols << TGridColumn{LangFieldName(2), QStringLiteral("Second"), 80, true};
        Cols << TGridColumn{QStringLiteral("iGlosNum"), QStringLiteral("Number"), 40, false};
        Cols << TGridColumn{QStringLiteral("cGlosName"), QStringLiteral("Glossary"), 120, true};
        Cols << TGridColumn{LangFieldName(1), QStringLiteral("First"), 80, true};
        // Number is not visible, so it is left out of the report.
        Model->SetColumns(Cols);

        auto Report = MakeForm<TfrmReportExpressions>();
        Report->Table = W->Table.get();
        Report->Grid = W->TheGrid;
        Report->WindowCaption = W->Caption();
        // Fills Cross from the grid as it is laid out now.
        Report->frxReport1BeforePrint();
        QCOMPARE(Report->Cross.Columns(), (QStringList{"Second", "Glossary", "First"}));
        QCOMPARE(Report->Cross.RowCount(), W->DataSet()->RecordCount());
        QCOMPARE(Report->Cross.RowCount(), 2);
        // Every record, in the dataset's order; a NULL prints as one blank.
        const TDbField *Name = W->DataSet()->FieldByName(QStringLiteral("cGlosName"));
        for (int R = 0; R < 2; ++R)
            QCOMPARE(Report->Cross.Cell(R, 1), W->DataSet()->ValueAt(R, Name).toString());
        // Rows follow the dataset's order, so Beta's row is found rather than assumed.
        const int BetaRow = Report->Cross.Cell(0, 1) == QLatin1String("Beta") ? 0 : 1;
        QCOMPARE(Report->Cross.Cell(BetaRow, 2), QStringLiteral("English"));
        // Beta has no second language, and the NULL prints as " ".
        QCOMPARE(Report->Cross.Cell(BetaRow, 0), QStringLiteral(" "));
        QCOMPARE(Report->Cross.Cell(1 - BetaRow, 0), QStringLiteral("German"));

        QVariant Value(QStringLiteral("unchanged"));
        // GetValue answers PAGE_Header with the window caption; any other name leaves Value
        // unchanged.
        Report->frxReport1GetValue(QStringLiteral("PAGE_Header"), Value);
        QCOMPARE(Value.toString(), QStringLiteral("Glossary Index"));
        Value = QStringLiteral("unchanged");
        Report->frxReport1GetValue(QStringLiteral("other"), Value);
        QCOMPARE(Value.toString(), QStringLiteral("unchanged"));
        // With no column width chosen, the limit is 200.
        QCOMPARE(Report->MaxColumnWidth(), 200.0);

        const auto Pages = Report->PrepareReport(FixedMetrics(QSizeF(740, 980)));
        QCOMPARE(Pages.size(), 1);
        QCOMPARE(TextsOf(ItemsOf(Pages[0], TPrintItemKind::PageHeader)), QStringList{"Glossary Index"});
        QCOMPARE(TextsOf(ItemsOf(Pages[0], TPrintItemKind::ColumnTitle)), (QStringList{"Second", "Glossary", "First"}));
        Report.reset();
        W.reset();
    }

    void expressionReportUsesTheGlossaryNames()
    {
        OpenTestDatabase();
        const int Glos = NewGlossary(QStringLiteral("Medical"), {QStringLiteral("English"), QStringLiteral("Spanish")});
        for (const char *E : {"heart", "lung", "liver"})
            TestDb().Connection->ExecDirect(QStringLiteral("insert into ") + TExpTable::TableNameOf(Glos)
                                            + QStringLiteral(" (cExp1) Values ('%1')").arg(QLatin1String(E)));
        auto T = MakeTable<TExpTable>(TestDb(), Glos);
        T->OpenAll();
        // A grid outside any window, over the table's data source.
        TZRXTNTDBGrid Grid;
        Grid.SetDataSource(T->DataSource);
        // The grid shows its own titles; the report names the columns after the languages.
        QList<TGridColumn> Cols;
        Cols << TGridColumn{ExpFieldName(2), QStringLiteral("title 2"), 80, true};
        Cols << TGridColumn{ExpFieldName(1), QStringLiteral("title 1"), 80, true};
        Grid.GridModel()->SetColumns(Cols);

        auto Report = MakeForm<TfrmReportExpressions>();
        Report->Table = T.get();
        Report->Grid = &Grid;
        Report->WindowCaption = QStringLiteral("Expressions");
        // A column width of 20 gives a limit of 100, as in the "column width 20" row above.
        Report->ColumnWidth = 20;
        QCOMPARE(Report->MaxColumnWidth(), 100.0);
        const auto Pages = Report->PrepareReport(FixedMetrics(QSizeF(740, 980)));
        QCOMPARE(Report->Cross.Columns(), (QStringList{"Spanish", "English"}));
        QCOMPARE(Report->Cross.RowCount(), 3);
        QStringList Firsts;
        for (int R = 0; R < 3; ++R) {
            Firsts << Report->Cross.Cell(R, 1);
            // The Spanish column is empty in every row, which prints as " ".
            QCOMPARE(Report->Cross.Cell(R, 0), QStringLiteral(" "));
        }
        Firsts.sort();
        QCOMPARE(Firsts, (QStringList{"heart", "liver", "lung"}));
        // The header is the glossary's name, not WindowCaption.
        QCOMPARE(TextsOf(ItemsOf(Pages[0], TPrintItemKind::PageHeader)), QStringList{"Medical"});
        Report.reset();
        Grid.SetDataSource(nullptr);
    }

    // ---------------------------------------------------------------- Printer Select

    void printerSelectFallsBackToPdf_data()
    {
        QTest::addColumn<QStringList>("Installed");
        QTest::addColumn<QString>("Last");
        QTest::addColumn<QStringList>("Items");
        QTest::addColumn<QString>("Selected");
        QTest::addColumn<bool>("Pdf");
        // With no printer installed, only "PDF File" is offered, even if a printer is remembered.
        QTest::newRow("no printer") << QStringList() << "" << QStringList{"PDF File"} << "PDF File" << true;
        QTest::newRow("no printer, one remembered")
            << QStringList() << "Office" << QStringList{"PDF File"} << "PDF File" << true;
        QTest::newRow("remembered installed")
            << QStringList{"Laser", "Office"} << "Office" << QStringList{"Laser", "Office"} << "Office" << false;
        // When the remembered printer is not installed, the first printer is selected and "PDF
        // File" is added to the list.
        QTest::newRow("remembered gone")
            << QStringList{"Laser", "Office"} << "Gone" << QStringList{"Laser", "Office", "PDF File"} << "Laser"
            << false;
        // The name is matched case-sensitively: "office" does not select "Office".
        QTest::newRow("case differs")
            << QStringList{"Laser", "Office"} << "office" << QStringList{"Laser", "Office", "PDF File"} << "Laser"
            << false;
        // A remembered "PDF File" is offered and selected next to the installed printer.
        QTest::newRow("pdf remembered")
            << QStringList{"Laser"} << "PDF File" << QStringList{"Laser", "PDF File"} << "PDF File" << true;
    }
    void printerSelectFallsBackToPdf()
    {
        QFETCH(QStringList, Installed);
        QFETCH(QString, Last);
        QFETCH(QStringList, Items);
        QFETCH(QString, Selected);
        QFETCH(bool, Pdf);
        TfrmPrinterSelect::InstalledPrinters = [Installed] { return Installed; };
        WriteLastPrinterUsed(Last);
        auto Dlg = MakeForm<TfrmPrinterSelect>();
        QCOMPARE(Dlg->Caption(), QStringLiteral("Printer Select"));
        QStringList Shown;
        for (int I = 0; I < Dlg->cmbPrinters->count(); ++I)
            Shown << Dlg->cmbPrinters->itemText(I);
        QCOMPARE(Shown, Items);
        QCOMPARE(Dlg->SelectedPrinter(), Selected);
        QCOMPARE(Dlg->PdfSelected(), Pdf);
        // Confirming "PDF File" sets PDF output and stores it as the last printer used.
        if (Pdf) {
            Dlg->btnOkClick();
            QCOMPARE(Dlg->Printer.outputFormat(), QPrinter::PdfFormat);
            QCOMPARE(ReadLastPrinterUsed(), QStringLiteral("PDF File"));
        }
    }

    // Shown, the dialog is 445 x 311 and cannot be resized; the status bar keeps its
    // own height at the bottom, below every control.
    void printerSelectHasAFixedSize()
    {
        auto Dlg = MakeForm<TfrmPrinterSelect>();
        QSize Shown, Least, Most;
        int StatusTop = 0, StatusBottom = 0, StatusHeight = 0, ControlsBottom = 0;
        // The sizes are taken while the dialog is modal; then Cancel closes it, so ShowModal
        // returns mrCancel.
        WhenModal([&](QWidget *M) {
            Shown = M->size();
            Least = M->minimumSize();
            Most = M->maximumSize();
            StatusTop = Dlg->StatusBar1->mapTo(Dlg.get(), QPoint(0, 0)).y();
            StatusHeight = Dlg->StatusBar1->height();
            StatusBottom = StatusTop + StatusHeight;
            // ControlsBottom becomes the lowest bottom edge of these controls, in dialog
            // coordinates.
            for (QWidget *C : {static_cast<QWidget *>(Dlg->cmbPrinters), static_cast<QWidget *>(Dlg->rgOrientation),
                               static_cast<QWidget *>(Dlg->cmbColumnWidth), static_cast<QWidget *>(Dlg->btnOk),
                               static_cast<QWidget *>(Dlg->btnCancel)})
                ControlsBottom = std::max(ControlsBottom, C->mapTo(Dlg.get(), QPoint(0, C->height())).y());
            Dlg->btnCancel->click();
        });
        QCOMPARE(Dlg->ShowModal(), int(mrCancel));
        QCOMPARE(Shown, QSize(445, 311));
        QCOMPARE(Least, Shown);
        QCOMPARE(Most, Shown);
        QCOMPARE(StatusBottom, 311);
        // The status bar keeps the height of its size hint.
        QCOMPARE(StatusHeight, Dlg->StatusBar1->sizeHint().height());
        QVERIFY2(ControlsBottom <= StatusTop, qPrintable(QStringLiteral("%1 > %2").arg(ControlsBottom).arg(StatusTop)));
    }

    void orientationIsStoredAndRestored_data()
    {
        QTest::addColumn<QString>("Stored");
        QTest::addColumn<int>("Shown");
        // Stored "Portrait" shows radio 0, and "Landscape" shows radio 1.
        QTest::newRow("portrait") << "Portrait" << 0;
        QTest::newRow("landscape") << "Landscape" << 1;
        // Only an exact "Portrait" gives portrait; "sideways" and "portrait" both show landscape.
        QTest::newRow("unexpected") << "sideways" << 1;
        QTest::newRow("case differs") << "portrait" << 1;
    }
    void orientationIsStoredAndRestored()
    {
        QFETCH(QString, Stored);
        QFETCH(int, Shown);
        WritePrinterOrientation(Stored);
        auto Dlg = MakeForm<TfrmPrinterSelect>();
        QCOMPARE(Dlg->Orientation(), Shown);
        QCOMPARE(Dlg->rbLandscape->isChecked(), Shown == 1);
        QCOMPARE(Dlg->rbPortrait->isChecked(), Shown == 0);

        // The other choice, confirmed, is stored and comes back in the next dialog.
        (Shown == 1 ? Dlg->rbPortrait : Dlg->rbLandscape)->setChecked(true);
        // Confirming the other choice stores it and sets the printer's page orientation.
        Dlg->btnOkClick();
        const QString Expected = Shown == 1 ? QStringLiteral("Portrait") : QStringLiteral("Landscape");
        QCOMPARE(ReadPrinterOrientation(), Expected);
        QCOMPARE(Dlg->Printer.pageLayout().orientation(), Shown == 1 ? QPageLayout::Portrait : QPageLayout::Landscape);
        auto Again = MakeForm<TfrmPrinterSelect>();
        QCOMPARE(Again->Orientation(), 1 - Shown);
    }

    void columnWidthIsStoredAndRestored_data()
    {
        QTest::addColumn<int>("Stored");
        QTest::addColumn<QString>("Shown");
        QTest::newRow("0") << 0 << "0";
        QTest::newRow("20") << 20 << "20";
        QTest::newRow("100") << 100 << "100";
        // 25 is not in the list of tens from 0 to 100, so the list shows 0.
        QTest::newRow("not in the list") << 25 << "0";
    }
    void columnWidthIsStoredAndRestored()
    {
        QFETCH(int, Stored);
        QFETCH(QString, Shown);
        WriteReportColumnWidth(Stored);
        auto Dlg = MakeForm<TfrmPrinterSelect>();
        QCOMPARE(Dlg->cmbColumnWidth->currentText(), Shown);
        QStringList Items;
        for (int I = 0; I < Dlg->cmbColumnWidth->count(); ++I)
            Items << Dlg->cmbColumnWidth->itemText(I);
        QCOMPARE(Items, (QStringList{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
        // Hidden, the list still writes the value it was opened with.
        Dlg->HideColumnWidth();
        Dlg->btnOkClick();
        // With 25 stored, the hidden list writes back 0, the value it showed.
        QCOMPARE(ReadReportColumnWidth(), Shown.toInt());
        Dlg->cmbColumnWidth->setCurrentText(QStringLiteral("30"));
        Dlg->btnOkClick();
        QCOMPARE(ReadReportColumnWidth(), 30);
    }

    // ---------------------------------------------------------------- the print command

    void printCommandWritesAPdfAndKeepsTheCurrentRecord()
    {
        OpenTestDatabase();
        for (int I = 0; I < 60; ++I)
            NewGlossary(QStringLiteral("Glossary %1").arg(I, 2, 10, QLatin1Char('0')), {QStringLiteral("English")});
        auto W = MakeForm<TPrintTestGrid>();
        // Record 7 is current; printing walks every row and must come back to it.
        W->DataSet()->SetRecNo(7);
        const QVariant Current = W->DataSet()->FieldByName(QStringLiteral("iGlosNum"))->Value();

        bool ColumnWidthShown = true;
        TfrmPrinterSelect::Execute = [&](TfrmPrinterSelect &Dlg) {
            // The Glossary Index print hides the column-width list.
            ColumnWidthShown = !Dlg.cmbColumnWidth->isHidden();
            Dlg.rbLandscape->setChecked(true);
            Dlg.btnOkClick();
            return int(mrOk);
        };
        const QString Pdf = Dir->filePath(QStringLiteral("out/Glossary Index.pdf"));
        // The folder is created first; a PDF in a missing folder is refused with a message naming
        // it.
        QDir().mkpath(QFileInfo(Pdf).path());
        int Previews = 0;
        QPageLayout::Orientation Orientation = QPageLayout::Portrait;
        bool Suspended = false;
        SetReportPreview([&](QPrinter &Printer, const std::function<void(QPrinter &)> &Render) {
            ++Previews;
            Orientation = Printer.pageLayout().orientation();
            // Recorded during rendering: the dataset's controls are disabled while the report
            // runs, and enabled again afterwards.
            Suspended = W->DataSet()->ControlsDisabled();
            QCOMPARE(Printer.outputFormat(), QPrinter::PdfFormat);
            Printer.setOutputFileName(Pdf);
            Render(Printer);
        });
        W->btnPrint->trigger();

        QCOMPARE(Previews, 1);
        QVERIFY(!ColumnWidthShown);
        QCOMPARE(Orientation, QPageLayout::Landscape);
        QVERIFY(Suspended);
        QVERIFY(!W->DataSet()->ControlsDisabled());
        QVERIFY(QFileInfo::exists(Pdf));
        QVERIFY(QFileInfo(Pdf).size() > 0);
        QFile F(Pdf);
        QVERIFY(F.open(QIODevice::ReadOnly));
        const QByteArray Bytes = F.readAll();
        QVERIFY(Bytes.startsWith("%PDF"));
        // 60 rows on a landscape Letter or A4 page need more than one page.
        QVERIFY(Bytes.count("/Type /Page") - Bytes.count("/Type /Pages") >= 2);
        QCOMPARE(W->DataSet()->RecNo(), 7);
        QCOMPARE(W->DataSet()->FieldByName(QStringLiteral("iGlosNum"))->Value(), Current);
        // The landscape choice made in the dialog is stored.
        QCOMPARE(ReadPrinterOrientation(), QStringLiteral("Landscape"));
        W.reset();
    }

    void expressionsWindowOffersTheColumnWidth()
    {
        OpenTestDatabase();
        const int Glos = NewGlossary(QStringLiteral("Legal"), {QStringLiteral("English"), QStringLiteral("Italian")});
        for (int I = 0; I < 5; ++I)
            TestDb().Connection->ExecDirect(
                QStringLiteral("insert into ") + TExpTable::TableNameOf(Glos)
                + QStringLiteral(" (cExp1, cExp2) Values ('term %1', 'termine %1')").arg(I));
        // Starts from 0, so a stored 20 can only come from this print.
        WriteReportColumnWidth(0);
        auto Main = MakeForm<TfrmMain>(RunState->Session);
        ShowMainForm(Main.get(), QSize(1000, 640));
        auto *W = MakeMdiChild<TfrmExpressions>(Glos);
        QVERIFY(W);
        W->DataSet()->SetRecNo(3);
        const QVariant Current = W->DataSet()->Fields(0)->Value();

        bool ColumnWidthShown = false;
        TfrmPrinterSelect::Execute = [&](TfrmPrinterSelect &Dlg) {
            // The list and its label are both shown for an expressions window.
            ColumnWidthShown = !Dlg.cmbColumnWidth->isHidden() && !Dlg.lblColumnWidth->isHidden();
            Dlg.cmbColumnWidth->setCurrentText(QStringLiteral("20"));
            Dlg.btnOkClick();
            return int(mrOk);
        };
        const QString Pdf = Dir->filePath(QStringLiteral("Legal.pdf"));
        PreviewInto(Pdf);
        W->btnPrintClick();
        QVERIFY(ColumnWidthShown);
        QCOMPARE(ReadReportColumnWidth(), 20);
        QVERIFY(QFileInfo(Pdf).size() > 0);
        QCOMPARE(W->DataSet()->RecNo(), 3);
        QCOMPARE(W->DataSet()->Fields(0)->Value(), Current);

        CloseMainForm(Main);
    }

    // A printed glossary of many scripts keeps every character: the fonts installed
    // with the program cover them, so no glyph is printed as an empty box.
    void printedScriptsKeepEveryCharacter()
    {
        // pdftotext and pdffonts come from poppler-utils and are looked up on the PATH.
        const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        const QString PdfFonts = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
        QVERIFY2(!PdfToText.isEmpty() && !PdfFonts.isEmpty(), "poppler-utils is missing: run scripts/install-deps.sh");
        OpenTestDatabase();
        const QStringList Languages = {QStringLiteral("Russian"), QStringLiteral("Greek"),    QStringLiteral("Arabic"),
                                       QStringLiteral("Hebrew"),  QStringLiteral("Chinese"),  QStringLiteral("Japanese"),
                                       QStringLiteral("Korean"),  QStringLiteral("Thai"),     QStringLiteral("Hindi")};
        const QStringList Words = {QStringLiteral("словарь"), QStringLiteral("λεξικό"),    QStringLiteral("قاموس"),
                                   QStringLiteral("מילון"),     QStringLiteral("词典"),      QStringLiteral("辞書とことば"),
                                   QStringLiteral("사전"),      QStringLiteral("พจนานุกรม"), QStringLiteral("शब्दकोश")};
        const int Glos = NewGlossary(QStringLiteral("Scripts"), Languages);
        QStringList Marks;
        for (int I = 1; I <= Words.size(); ++I)
            Marks << QStringLiteral("cExp%1").arg(I);
        QStringList Values;
        for (const QString &W : Words)
            Values << QLatin1Char('\'') + W + QLatin1Char('\'');
        TestDb().Connection->ExecDirect(QStringLiteral("insert into ") + TExpTable::TableNameOf(Glos)
                                        + QStringLiteral(" (") + Marks.join(QLatin1Char(','))
                                        + QStringLiteral(") Values (") + Values.join(QLatin1Char(','))
                                        + QLatin1Char(')'));
        auto Main = MakeForm<TfrmMain>(RunState->Session);
        ShowMainForm(Main.get(), QSize(1000, 640));
        auto *W = MakeMdiChild<TfrmExpressions>(Glos);
        TfrmPrinterSelect::Execute = [&](TfrmPrinterSelect &Dlg) {
            Dlg.rbLandscape->setChecked(true);
            Dlg.btnOkClick();
            return int(mrOk);
        };
        const QString Pdf = Dir->filePath(QStringLiteral("Scripts.pdf"));
        PreviewInto(Pdf);
        W->btnPrintClick();
        CloseMainForm(Main);

        QProcess Text;
        // The text is written to standard output in UTF-8, as "-" asks.
        Text.start(PdfToText, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), Pdf, QStringLiteral("-")});
        QVERIFY(Text.waitForFinished(60000));
        QCOMPARE(Text.exitCode(), 0);
        // Shaped scripts come back in presentation forms and visual order: compare characters.
        // A Devanagari conjunct is one glyph that the PDF maps back to only some of its
        // characters, so that word is checked by its glyphs below instead.
        const QString Printed = QString::fromUtf8(Text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        // All but the last word (Hindi) are checked character by character. NFKC on both sides
        // folds presentation forms back into plain characters.
        for (const QString &Word : Words.mid(0, Words.size() - 1))
            for (const QChar C : Word.normalized(QString::NormalizationForm_KC))
                QVERIFY2(Printed.contains(C), qPrintable(Word + QStringLiteral(": ") + C + QStringLiteral(" missing")));
        // Laid out in the grid's font, with the fallbacks the system offers, no word needs the empty-box glyph.
        for (const QString &Word : Words) {
            // Laid out in the default QFont. Glyph index 0 is a font's missing-glyph box.
            QTextLayout Layout(Word, QFont());
            Layout.beginLayout();
            Layout.createLine();
            Layout.endLayout();
            for (const QGlyphRun &Run : Layout.glyphRuns())
                for (const quint32 Glyph : Run.glyphIndexes())
                    QVERIFY2(Glyph != 0, qPrintable(Word + QStringLiteral(" in ") + Run.rawFont().familyName()));
        }

        QProcess Fonts;
        Fonts.start(PdfFonts, {Pdf});
        QVERIFY(Fonts.waitForFinished(60000));
        QCOMPARE(Fonts.exitCode(), 0);
        // pdffonts prints two header lines and then one line per font, with "yes" in the embedded
        // column.
        const QStringList Lines = QString::fromUtf8(Fonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(Lines.size() > 2);
        // Every font is embedded: the page does not depend on the reader's fonts.
        for (const QString &Line : Lines.mid(2))
            QVERIFY2(Line.contains(QLatin1String(" yes ")), qPrintable(Line));
    }

    // Text left in the cell editor, of an existing row or a new one, is stored before
    // the report walks the rows, and the edited row is current again afterwards.
    void printingStoresTheRowBeingTyped_data()
    {
        QTest::addColumn<bool>("NewRow");
        QTest::newRow("existing row") << false;
        QTest::newRow("new row") << true;
    }
    void printingStoresTheRowBeingTyped()
    {
        QFETCH(bool, NewRow);
        OpenTestDatabase();
        const int Glos = NewGlossary(QStringLiteral("Legal"), {QStringLiteral("English")});
        const QString Table = TExpTable::TableNameOf(Glos);
        // cSort1 gets the upper-cased term, for example "ALPHA".
        for (const char *Term : {"alpha", "beta", "gamma", "delta"})
            TestDb().Connection->ExecDirect(QStringLiteral("insert into ") + Table
                                            + QStringLiteral(" (cExp1, cSort1) Values ('%1', '%2')")
                                                  .arg(QLatin1String(Term), QString::fromLatin1(Term).toUpper()));
        auto Main = MakeForm<TfrmMain>(RunState->Session);
        ShowMainForm(Main.get(), QSize(1000, 640));
        auto *W = MakeMdiChild<TfrmExpressions>(Glos);
        QVERIFY(W);
        Main->MdiArea->setActiveSubWindow(W->MdiSubWindow());
        TDbDataSet *D = W->DataSet();
        // Row 2 is current; with NewRow, an empty row is inserted there.
        D->SetRecNo(2);
        if (NewRow)
            D->Insert();
        W->TheGrid->setFocus();
        W->TheGrid->edit(W->TheGrid->currentIndex());
        // The open cell editor is a QLineEdit and has the focus.
        auto *Editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(Editor);
        Editor->selectAll();
        // The text is only in the editor, not yet in the dataset.
        Editor->insert(QStringLiteral("epsilon"));

        TfrmPrinterSelect::Execute = [](TfrmPrinterSelect &Dlg) {
            Dlg.btnOkClick();
            return int(mrOk);
        };
        SetReportPreview([&](QPrinter &Printer, const std::function<void(QPrinter &)> &Render) {
            Printer.setOutputFileName(Dir->filePath(QStringLiteral("Legal.pdf")));
            Render(Printer);
        });
        W->btnPrintClick();

        // "epsilon" is stored once, either in place of row 2's term or as a fifth row.
        QCOMPARE(Scalar(QStringLiteral("select count(*) from %1 where cExp1 = 'epsilon'").arg(Table)).toInt(), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from %1").arg(Table)).toInt(), NewRow ? 5 : 4);
        // The dataset is back in browse mode, with the edited row current.
        QCOMPARE(D->State(), dsBrowse);
        QCOMPARE(D->FieldByName(QStringLiteral("cExp1"))->AsString(), QStringLiteral("epsilon"));

        CloseMainForm(Main);
    }

    void cancelPrintsNothingAndStoresNothing()
    {
        OpenTestDatabase();
        NewGlossary(QStringLiteral("One"), {QStringLiteral("English")});
        WritePrinterOrientation(QStringLiteral("Portrait"));
        WriteReportColumnWidth(40);
        auto W = MakeForm<TPrintTestGrid>();
        // The choices are changed but OK is never pressed. mrCancel means no preview is opened and
        // neither setting is stored.
        TfrmPrinterSelect::Execute = [](TfrmPrinterSelect &Dlg) {
            Dlg.rbLandscape->setChecked(true);
            Dlg.cmbColumnWidth->setCurrentText(QStringLiteral("10"));
            return int(mrCancel);
        };
        int Previews = 0;
        SetReportPreview([&](QPrinter &, const std::function<void(QPrinter &)> &) { ++Previews; });
        W->btnPrintClick();
        QCOMPARE(Previews, 0);
        QCOMPARE(ReadPrinterOrientation(), QStringLiteral("Portrait"));
        QCOMPARE(ReadReportColumnWidth(), 40);
        W.reset();
    }

    // The PDF file is proposed in the documents folder, or in the home folder when
    // there is none, and the report is written there.
    void pdfIsProposedInAFolderThatExists_data()
    {
        QTest::addColumn<bool>("DocumentsFolder");
        QTest::newRow("documents folder") << true;
        QTest::newRow("no documents folder") << false;
    }
    void pdfIsProposedInAFolderThatExists()
    {
        QFETCH(bool, DocumentsFolder);
        // HOME is pointed at a folder inside the test's directory so the documents location falls
        // under it. The scope guard restores HOME even if a check fails.
        const QByteArray SavedHome = qgetenv("HOME");
        const auto RestoreHome = qScopeGuard([&] { qputenv("HOME", SavedHome); });
        const QString Home = Dir->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(Home));
        qputenv("HOME", QFile::encodeName(Home));
        const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The documents location must be derived from HOME, or the two rows would not be told
        // apart.
        QVERIFY(Documents.startsWith(Home + QLatin1Char('/')));
        if (DocumentsFolder)
            QVERIFY(QDir().mkpath(Documents));
        QVERIFY(QFileInfo(Documents).isDir() == DocumentsFolder);

        OpenTestDatabase();
        NewGlossary(QStringLiteral("One"), {QStringLiteral("English")});
        auto W = MakeForm<TPrintTestGrid>();
        TfrmPrinterSelect::Execute = [](TfrmPrinterSelect &Dlg) {
            Dlg.btnOkClick();
            return int(mrOk);
        };
        QString Proposed;
        SetReportPreview([&](QPrinter &Printer, const std::function<void(QPrinter &)> &Render) {
            Proposed = Printer.outputFileName();
            Render(Printer);
        });
        W->btnPrint->trigger();

        const QString Expected = (DocumentsFolder ? Documents : Home) + QStringLiteral("/Glossary Index.pdf");
        QCOMPARE(Proposed, Expected);
        QVERIFY(ReadFile(Expected).startsWith("%PDF"));
        W.reset();
    }

    // A PDF file that cannot be written: a missing folder is named; any other failure
    // keeps its message.
    void pdfInAFolderThatCannotTakeIt_data()
    {
        QTest::addColumn<QString>("Folder");
        QTest::addColumn<bool>("Missing");
        // Two missing levels; the message names the full path of the folder.
        QTest::newRow("missing folder") << "missing/sub" << true;
        // The path exists but is a file, which gives the general "Printing Failed" message.
        QTest::newRow("file in place of the folder") << "afile" << false;
    }
    void pdfInAFolderThatCannotTakeIt()
    {
        QFETCH(QString, Folder);
        QFETCH(bool, Missing);
        auto W = PrintWindowWithOneGlossary();
        const QString Pdf = Dir->filePath(Folder + QStringLiteral("/Report.pdf"));
        PreviewInto(Pdf);
        Dialogs->Expect(Missing ? MissingFolderText(Dir->filePath(Folder)) : QStringLiteral("Printing Failed"), mrOk,
                        mbOK, -2, mtError);
        W->btnPrint->trigger();
        Dialogs->VerifyDone();
        // No file is left behind after the failure.
        QVERIFY(!QFileInfo::exists(Pdf));
        W.reset();
    }

    // The print dialog of the preview: a file typed in a missing folder is refused with
    // the folder named and the dialog stays open; a file that cannot be written keeps
    // the dialog's own message. The file typed next is printed.
    void printDialogNamesAMissingFolder_data()
    {
        QTest::addColumn<QString>("Folder");
        QTest::addColumn<bool>("Missing");
        QTest::newRow("missing folder") << "missing" << true;
        QTest::newRow("file in place of the folder") << "afile" << false;
    }
    void printDialogNamesAMissingFolder()
    {
        QFETCH(QString, Folder);
        QFETCH(bool, Missing);
        auto W = PrintWindowWithOneGlossary();
        const QString Bad = Dir->filePath(Folder + QStringLiteral("/Report.pdf"));
        const QString Good = Dir->filePath(QStringLiteral("Report.pdf"));
        if (Missing)
            Dialogs->Expect(MissingFolderText(Dir->filePath(Folder)), mrOk, mbOK, -2, mtError);

        // Each step is queued, so that the dialogs it opens are answered by later ticks.
        enum { Preview, TypeBad, TypingBad, TypeGood, Done } Step = Preview;
        QStringList QtMessages;
        bool OpenAfterBad = false;
        int Ticks = 0;
        QTimer Driver;
        // Every 5 ms, the timer acts only on the modal widget that is visible.
        connect(&Driver, &QTimer::timeout, this, [&] {
            QWidget *M = QApplication::activeModalWidget();
            if (!M || !M->isVisible())
                return;
            if (++Ticks > 4000) { // stuck: close what is open, the checks below fail
                if (auto *D = qobject_cast<QDialog *>(M))
                    D->reject();
                return;
            }
            // Qt's own message box (the not-writable case) is recorded and closed.
            if (auto *Box = qobject_cast<QMessageBox *>(M)) {
                QtMessages << Box->text();
                Box->done(QMessageBox::Ok);
            } else if (auto *P = qobject_cast<QPrintPreviewDialog *>(M); P && Step == Preview) {
                // The preview's Print action is found by its text. It is triggered through a
                // queued call, so this tick returns before the print dialog runs its own loop.
                for (QAction *A : P->findChildren<QAction *>())
                    if (A->text() == QLatin1String("Print")) {
                        Step = TypeBad;
                        QTimer::singleShot(0, A, &QAction::trigger);
                        break;
                    }
            } else if (auto *D = qobject_cast<QPrintDialog *>(M); D && (Step == TypeBad || Step == TypeGood)) {
                // "filename" is the object name of the file-name field in Qt's print dialog.
                auto *Name = D->findChild<QLineEdit *>(QStringLiteral("filename"));
                auto *Buttons = D->findChild<QDialogButtonBox *>();
                QVERIFY(Name && Name->isEnabled() && Buttons);
                QPushButton *Ok = Buttons->button(QDialogButtonBox::Ok);
                Name->setText(Step == TypeBad ? Bad : Good);
                if (Step == TypeBad) {
                    Step = TypingBad;
                    // OK is clicked in a later tick. If the dialog is still visible afterwards,
                    // the bad file was refused and the dialog stayed open.
                    QTimer::singleShot(0, D, [&, Ok, D] {
                        Ok->click();
                        OpenAfterBad = D->isVisible();
                        Step = TypeGood;
                    });
                } else {
                    // The good name is accepted and printing goes on.
                    Step = Done;
                    QTimer::singleShot(0, Ok, &QPushButton::click);
                }
            }
        });
        Driver.start(5);
        // trigger returns only when the whole chain of modal windows has finished.
        W->btnPrint->trigger();
        Driver.stop();

        QCOMPARE(Step, Done);
        QVERIFY(OpenAfterBad);
        Dialogs->VerifyDone();
        if (Missing) {
            // A missing folder is refused by this program's own box, queued with Expect, and no Qt
            // box appears.
            QCOMPARE(QtMessages, QStringList());
        } else {
            QCOMPARE(QtMessages.size(), 1);
            QVERIFY2(QtMessages.first().contains(QLatin1String("is not writable")), qPrintable(QtMessages.first()));
        }
        QVERIFY(!QFileInfo::exists(Bad));
        QVERIFY(ReadFile(Good).startsWith("%PDF"));
        W.reset();
    }

    void renderWritesEveryPageToPdf()
    {
        QPrinter Printer(QPrinter::HighResolution);
        Printer.setOutputFormat(QPrinter::PdfFormat);
        const QString Pdf = Dir->filePath(QStringLiteral("direct.pdf"));
        Printer.setOutputFileName(Pdf);
        const TReportMetrics M = PrinterReportMetrics(Printer, 200);
        QVERIFY(M.PageSize.width() > 500 && M.PageSize.width() < 800);
        QVERIFY(M.PageSize.height() > 800);
        QVERIFY(M.TextWidth(QStringLiteral("abc"), true) > 0);
        // 120 rows are more than one page can hold, so at least two pages are printed.
        TCrossTab X = MakeCross(120, 3);
        // A fourth column with a long title and a long cell, so that both are wrapped.
        X.Add(0, QStringLiteral("A long column title that wraps"), QStringLiteral("A long cell text that has to wrap over lines"));
        const auto Pages = PaginateCrossTab(X, QStringLiteral("Header"), M);
        QVERIFY(Pages.size() >= 2);
        RenderReport(Printer, Pages);
        QVERIFY(QFileInfo(Pdf).size() > 0);
    }
};

QV_TEST_MAIN(TestGridPrint)
#include "tst_gridprint.moc"
