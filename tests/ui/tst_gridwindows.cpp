// The grid windows on real databases: the base grid window (Grid menu, keys, sizes,
// column menu, cell drawing, find), the Glossary Index and the Font Styles window.

#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"

#include "data/Func.h"
#include "data/GlosColumns.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"
#include "ui/grid/FormBaseGrid.h"
#include "ui/grid/FormFind.h"
#include "ui/windows/FormFontStyles.h"
#include "ui/windows/FormGlossaryIndex.h"
#include "ui/shell/FormMain.h"
#include "ui/base/FormMessage.h"
#include "ui/base/ImageStrip.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

// A main window for the tests: it records each glossary number handed to OpenExpressions and opens
// nothing, so a test can tell which glossary a double-click, Enter or the Expressions button would
// open by comparing Opened.
class TTestMain : public TfrmMain {
public:
    using TfrmMain::TfrmMain;
    // Numbers in call order; a repeated call adds its number again. The tests compare it with an
    // empty list or a one-element list.
    QList<qint64> Opened;
    // Does not call the base version, so no expressions window appears and the glossary number is
    // only recorded.
    void OpenExpressions(qint64 GlosNum) override { Opened << GlosNum; }
};

// A second grid window, over the font styles, shown as an MDI child.
class TTestGrid : public TfrmBaseGrid {
public:
    // The caption "Test Grid" is what the menu-merge test finds in the menu bar as "Test Grid
    // Menu", next to the Glossary Index's own menu.
    TTestGrid() : TfrmBaseGrid(QStringLiteral("frmTestGrid")) { SetCaption(QStringLiteral("Test Grid")); }
    // Its table is the font styles table on the test database, so this child has rows and a Grid
    // menu of its own.
    void CreateTableObject() override { Table = MakeTable<TFontStylesTable>(TestDb()); }
};

} // namespace

// The fixture is built over TTestMain, so Main is the recording window and Main->Opened can be
// checked after each dispatch.
class TestGridWindows : public TMainWindowFixture<TTestMain> {
    Q_OBJECT

    TfrmGlossaryIndex *Index() const { return GlossaryIndexWindow(); }

    // Inserts Count rows into the glossary's expression table, one statement per row, each with
    // cExp1 = 'x'. A Count of zero or less inserts nothing. The number is an int, so the 64-bit
    // test writes its rows inline with its own number instead.
    void AddExpressions(int GlosNum, int Count)
    {
        for (int I = 0; I < Count; ++I)
            TestDb().Connection->ExecDirect(QStringLiteral("insert into ") + TExpTable::TableNameOf(GlosNum)
                                            + QStringLiteral(" (cExp1) Values ('x')"));
    }
    // Closes the Glossary Index and opens it again, so that settings read at creation apply.
    TfrmGlossaryIndex *ReopenIndex()
    {
        // Closes the current index first, if there is one, so that the File command below makes a
        // new window rather than bringing the old one forward.
        if (TfrmGlossaryIndex *GI = Index())
            GI->CloseWindow();
        // A closed window is only deleted when deferred deletes are sent (the Escape test shows
        // this), so they are sent here before the new window is made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Reopens through the same handler as the File menu's Glossary Index command.
        Main->miFileGlossaryIndexClick();
        TfrmGlossaryIndex *GI = Index();
        // Activates only a window the command actually made; a null result is returned as it is.
        if (GI)
            Activate(GI);
        return GI;
    }
    // Activates the child with its grid as the focus target, so the keys that PressKey sends reach
    // the grid.
    void Activate(TfrmBaseGrid *W) { ActivateChild(W, W->TheGrid); }
    // Centre of a data cell, and of a column title, in the coordinates of their widgets.
    static QPoint CellCentre(TZRXTNTDBGrid *G, int Row, int Column)
    {
        // The centre of the cell's visual rectangle, in viewport coordinates, which is where the
        // mouse helpers must click.
        return G->visualRect(G->GridModel()->index(Row, Column)).center();
    }
    // A double-click as the user makes it: a click, then the double-click.
    static void DoubleClick(TZRXTNTDBGrid *G, int Row, int Column)
    {
        // The click comes before the double-click so that the grid first makes the cell current,
        // as a real double-click does.
        const QPoint P = G->visualRect(G->GridModel()->index(Row, Column)).center();
        QTest::mouseClick(G->viewport(), Qt::LeftButton, Qt::NoModifier, P);
        QTest::mouseDClick(G->viewport(), Qt::LeftButton, Qt::NoModifier, P);
    }
    // Row is the data set's record number (0 is the first record); the record is set first, then
    // the grid's selected column.
    void SelectCell(TfrmBaseGrid *W, int Row, int Column)
    {
        W->DataSet()->SetRecNo(Row);
        W->TheGrid->SetSelectedIndex(Column);
    }
    // Reads from the data set, not the grid, and gives "<NULL>" for a null so that it can be told
    // apart from an empty text.
    QString CellText(TfrmBaseGrid *W, int Row, const QString &Field)
    {
        const TDbDataSet *D = W->DataSet();
        return DbValue::IsNull(D->ValueAt(Row, D->FieldByName(Field))) ? QStringLiteral("<NULL>")
                                                                       : D->ValueAt(Row, D->FieldByName(Field)).toString();
    }

private:
    // Pixels of one cell as painted now.
    static QImage CellImage(TZRXTNTDBGrid *G, int Row, int Column)
    {
        // A synchronous repaint, so the grab shows the attributes set just before rather than a
        // frame painted earlier.
        G->viewport()->repaint();
        // Only the cell's own rectangle of the viewport is grabbed.
        return G->viewport()->grab(G->visualRect(G->GridModel()->index(Row, Column))).toImage();
    }
    // Counts the strongly red pixels: red above 180 with green and blue below 90. A pixel at
    // 200/40/40 counts; white at 255/255/255 and black at 0/0/0 do not.
    static int ReddishPixels(const QImage &Image)
    {
        int N = 0;
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X) {
                const QColor C = Image.pixelColor(X, Y);
                // The bool adds 1 or 0.
                N += C.red() > 180 && C.green() < 90 && C.blue() < 90;
            }
        return N;
    }
    // Glossaries for the find: three rows, Alpha, Beta, Gamma, languages as given.
    TfrmGlossaryIndex *FindFixture()
    {
        // Rows in name order: Alpha is row 0 with one, abc and two in language columns 1 to 3;
        // Beta is row 1 with three and xABCy; Gamma is row 2 with four, five and six.
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("one"), QStringLiteral("abc"), QStringLiteral("two")});
        NewGlossary(QStringLiteral("Beta"), {QStringLiteral("three"), QStringLiteral("xABCy"), QStringLiteral("")});
        NewGlossary(QStringLiteral("Gamma"), {QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six")});
        // Beta's third language is NULL; a hidden field holds the text "secret".
        TestDb().Connection->ExecDirect(QStringLiteral("update GLOS set cLang3 = NULL, cLangOrder = 'secret' "
                                                       "where cGlosName = 'Beta'"));
        // Opening the database makes a new Glossary Index that reads these rows; that window is
        // what the fixture returns.
        Main->OpenDatabase(DbFile, false);
        return Index();
    }

private slots:
    void init()
    {
        // Open for the fixtures; the main window's open closes and reopens it.
        StartTest(QStringLiteral("Grids.qvdl2"));
        // Each test starts with a fresh database file and the main window shown at 1000 by 640.
        ShowMainWindow(QSize(1000, 640));
    }

    // Each test's windows and database are torn down so the next test starts clean.
    void cleanup() { TearDown(); }

    // ---------------------------------------------------------------- base grid window

    // The Glossary Index re-reads its rows when the database announces a glossary made,
    // or filled, elsewhere (an import), as its Refresh command does; other announcements
    // leave it as it is.
    void glossaryIndexRefreshesOnAnnouncements()
    {
        // Opening the database gives an empty Glossary Index, because no glossary exists yet.
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        QVERIFY(GI);
        // NewGlossary writes straight to the database, so the open window still shows no rows
        // until something makes it read again.
        const int Alpha = NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        QCOMPARE(GI->DataSet()->RecordCount(), 0);
        // A rename and a change of languages are announced, but the test expects neither to make
        // the window read again: the count stays 0.
        TestDb().NotifyRenamed(Alpha);
        TestDb().NotifyLanguagesChanged(Alpha);
        QCOMPARE(GI->DataSet()->RecordCount(), 0);
        // The added-glossary announcement makes the window read again, and Alpha now shows.
        TestDb().NotifyAdded(Alpha);
        QCOMPARE(GI->DataSet()->RecordCount(), 1);
        NewGlossary(QStringLiteral("Beta"), {QStringLiteral("English")});
        // The announcement names only Alpha, yet Beta appears too: the window reads all of its
        // rows again, not only the glossary named.
        TestDb().NotifyExpressionsChanged(Alpha);
        QCOMPARE(GI->DataSet()->RecordCount(), 2);
    }

    // A glossary made in the Glossary Index is announced once its row and table are
    // stored, so that the other windows list it; the window itself is not read again.
    // Changing a glossary announces no new one.
    void glossaryIndexAnnouncesTheGlossariesMadeInIt()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        QVERIFY(GI);
        Activate(GI);
        QList<qint64> Announced;
        QStringList TablesThen;
        // GI is the context object, so the lambda is disconnected when the window goes. It notes
        // whether the expression table already existed when the signal came.
        connect(&TestDb(), &TDatabase::GlossaryAdded, GI, [&](qint64 Num) {
            Announced << Num;
            TablesThen << (TableExists(TExpTable::TableNameOf(Num)) ? QStringLiteral("table") : QStringLiteral("none"));
        });
        // LayoutChanged is counted as a sign of a full read; the test expects none from a glossary
        // made in the window itself.
        QSignalSpy Reread(GI->DataSet(), &TDbDataSet::LayoutChanged);
        TDbDataSet *D = GI->DataSet();
        // Down on an empty grid starts a new row, so the data set is in insert.
        PressKey(Qt::Key_Down);
        QCOMPARE(D->State(), dsInsert);
        D->FieldByName(GlosNameField)->SetValue(QStringLiteral("Alpha"));
        D->FieldByName(LangFieldName(1))->SetValue(QStringLiteral("English"));
        // Nothing is announced while the row is only being typed in.
        QVERIFY(Announced.isEmpty());
        D->Post();
        QCOMPARE(D->State(), dsBrowse);
        const qint64 Alpha = GlosNumOf(QStringLiteral("Alpha"));
        QCOMPARE(Announced, QList<qint64>{Alpha});
        QCOMPARE(TablesThen, QStringList{QStringLiteral("table")});
        // No read happened, yet the count is 1: the posted row itself is what the window shows.
        QCOMPARE(Reread.count(), 0);
        QCOMPARE(D->RecordCount(), 1);

        // Renaming an existing glossary and posting it must not announce a new one, so Announced
        // still holds only Alpha.
        D->Edit();
        D->FieldByName(GlosNameField)->SetValue(QStringLiteral("Beta"));
        D->Post();
        QCOMPARE(Announced, QList<qint64>{Alpha});
    }

    void gridMenuMergesWithTheActiveChild()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        QVERIFY(GI);
        // The child's menu is titled after the window's caption, and it is merged as the last
        // entry of the main menu bar.
        QCOMPARE(GI->miGrid->title(), QStringLiteral("Glossary Index Menu"));
        QCOMPARE(Main->MergedMenuAction(), GI->miGrid->menuAction());
        QCOMPARE(ActionTexts(Main->MenuBar()).last(), QStringLiteral("Glossary Index Menu"));
        // Shortcut keys are part of each text after a tab, and the empty strings are separators.
        QCOMPARE(ActionTexts(GI->miGrid), (QStringList{"Increase Column Width\tCtrl+Right", "Decrease Column Width\tCtrl+Left",
                                     "Increase Row Height\tCtrl+Down", "Decrease Row Height\tCtrl+Up", "&Find",
                                     "Find &Again", "&Refresh", "Print Grid", "", "Copy Glossary", "Cut Glossary",
                                     "Paste Glossary", "", "&Close"}));

        // Activating another grid child swaps the merged menu: exactly one "Test Grid Menu" and no
        // Glossary Index menu.
        auto *Other = MakeMdiChild<TTestGrid>();
        Activate(Other);
        QCOMPARE(Main->MergedMenuAction(), Other->miGrid->menuAction());
        QCOMPARE(ActionTexts(Main->MenuBar()).count(QStringLiteral("Test Grid Menu")), 1);
        QVERIFY(!ActionTexts(Main->MenuBar()).contains(QStringLiteral("Glossary Index Menu")));

        // Going back to the index swaps the menus once more, with nothing of the other child left
        // behind.
        Activate(GI);
        QCOMPARE(Main->MergedMenuAction(), GI->miGrid->menuAction());
        QVERIFY(!ActionTexts(Main->MenuBar()).contains(QStringLiteral("Test Grid Menu")));

        // Shortcuts act on the child holding the focus only: F5 re-reads that window alone.
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        // The new glossary was written straight to the database, so the index still counts 0 rows.
        QCOMPARE(GI->DataSet()->RecordCount(), 0);
        Activate(Other);
        // F5 with the other child active refreshes only that child; the index stays at 0.
        PressKey(Qt::Key_F5);
        QCOMPARE(GI->DataSet()->RecordCount(), 0);
        Activate(GI);
        // F5 with the index active reads its rows again and shows Alpha.
        PressKey(Qt::Key_F5);
        QCOMPARE(GI->DataSet()->RecordCount(), 1);

        // Once both children are closed and their deferred deletes and events are processed, no
        // menu is merged any more.
        QVERIFY(Other->CloseWindow());
        GI->CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(!Main->MergedMenuAction());
    }

    // WidthDelta is what each of the first two columns gains, and RowLines is the row height in
    // base heights. Ctrl+Up at one line stays at one line, so one line is the lower bound. With
    // Shift or Alt added, or with a cell editor open, nothing changes.
    void ctrlArrowSizing_data()
    {
        QTest::addColumn<int>("KeyCode");
        QTest::addColumn<int>("Mods");
        QTest::addColumn<bool>("Editor");
        QTest::addColumn<int>("WidthDelta");
        QTest::addColumn<int>("RowLines");
        QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << false << 5 << 1;
        QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << int(Qt::ControlModifier) << false << -5 << 1;
        QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier) << false << 0 << 2;
        QTest::newRow("Ctrl+Up at one line") << int(Qt::Key_Up) << int(Qt::ControlModifier) << false << 0 << 1;
        QTest::newRow("Ctrl+Shift+Right") << int(Qt::Key_Right) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                          << false << 0 << 1;
        QTest::newRow("Ctrl+Alt+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier | Qt::AltModifier) << false
                                       << 0 << 1;
        QTest::newRow("Ctrl+Right in the cell editor") << int(Qt::Key_Right) << int(Qt::ControlModifier) << true << 0
                                                       << 1;
        QTest::newRow("Ctrl+Down in the cell editor") << int(Qt::Key_Down) << int(Qt::ControlModifier) << true << 0
                                                      << 1;
    }
    // For each row of the table above, the grid's column widths and row height are checked after
    // one key press.
    void ctrlArrowSizing()
    {
        QFETCH(int, KeyCode);
        QFETCH(int, Mods);
        QFETCH(bool, Editor);
        QFETCH(int, WidthDelta);
        QFETCH(int, RowLines);
        // Two glossaries give two rows, so record 1 is a real record to select.
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        NewGlossary(QStringLiteral("Beta"), {QStringLiteral("French")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        Activate(GI);
        SelectCell(GI, 1, 1);
        const int Base = GI->BaseRowHeight;
        QVERIFY(Base > 0);
        const int Width0 = GI->TheGrid->columnWidth(0), Width1 = GI->TheGrid->columnWidth(1);
        // With the editor open the focus is in the editor rather than in the grid, which the check
        // just below confirms, and then the Ctrl+arrow keys size nothing.
        if (Editor) {
            GI->TheGrid->edit(GI->TheGrid->currentIndex());
            QVERIFY(GI->TheGrid->EditorMode());
        }
        QCOMPARE(QApplication::focusWidget() == GI->TheGrid, !Editor);
        PressKey(KeyCode, Qt::KeyboardModifiers(Mods));
        // Ctrl+Right widens columns 0 and 1 by 5 each; with a base of 23, Ctrl+Down gives rows of
        // 46, that is 2 times 23.
        QCOMPARE(GI->TheGrid->columnWidth(0), Width0 + WidthDelta);
        QCOMPARE(GI->TheGrid->columnWidth(1), Width1 + WidthDelta);
        QCOMPARE(GI->TheGrid->DefaultRowHeight(), RowLines * Base);
        // The window's RowHeight and the grid's default row height agree, while BaseRowHeight
        // never moves.
        QCOMPARE(GI->RowHeight, RowLines * Base);
        QCOMPARE(GI->BaseRowHeight, Base);
        // The same record stays current.
        QCOMPARE(GI->DataSet()->RecNo(), 1);
    }

    // A refresh keeps the column widths the user sees: those the window gave, and one
    // the user dragged.
    void refreshKeepsColumnWidths()
    {
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English"), QStringLiteral("Deutsch")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        Activate(GI);
        // Widens column 1 by 37 pixels, as a drag on its title would.
        GI->TheGrid->setColumnWidth(1, GI->TheGrid->columnWidth(1) + 37);
        QList<int> Seen;
        for (int I = 0; I < GI->TheGrid->GridModel()->columnCount(); ++I)
            Seen << GI->TheGrid->columnWidth(I);
        // Two refreshes in a row: the widths must survive a refresh that follows another refresh.
        for (int Refresh = 0; Refresh < 2; ++Refresh) {
            PressKey(Qt::Key_F5);
            QList<int> Now;
            for (int I = 0; I < GI->TheGrid->GridModel()->columnCount(); ++I)
                Now << GI->TheGrid->columnWidth(I);
            QCOMPARE(Now, Seen);
        }
    }

    // Row height moves in whole base heights, at least one line and, as checked here, up to seven
    // and back.
    void rowHeightBounds()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        const int Base = GI->BaseRowHeight;
        // The base height follows the database's default grid font size; for size 12 it is 23, as
        // sizesAndStyles shows.
        QCOMPARE(Base, RowHeightForFontSize(TestDb().Config.DefaultGridFontSize));
        // A decrease at one line is refused: the height stays at one base height.
        GI->miGridDecreaseRowHeightClick();
        QCOMPARE(GI->TheGrid->DefaultRowHeight(), Base);
        // Six increases from one line give 7 times the base height.
        for (int I = 0; I < 6; ++I)
            GI->miGridIncreaseRowHeightClick();
        QCOMPARE(GI->TheGrid->DefaultRowHeight(), 7 * Base);
        QCOMPARE(GI->RowHeight, 7 * Base);
        GI->miGridDecreaseRowHeightClick();
        QCOMPARE(GI->RowHeight, 6 * Base);
        // Column widths have no lower bound of their own: every step takes 5 pixels.
        const int W = GI->TheGrid->columnWidth(0);
        // Two decreases take 10 pixels, 5 each, from a column's width.
        GI->miGridDecreaseColumnWidthClick();
        GI->miGridDecreaseColumnWidthClick();
        QCOMPARE(GI->TheGrid->columnWidth(0), W - 10);
    }

    void escapeClosesInBrowseAndCancelsAnEdit()
    {
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        Main->OpenDatabase(DbFile, false);
        QPointer<TfrmGlossaryIndex> GI = Index();
        Activate(GI);
        TDbDataSet *D = GI->DataSet();
        // Starts an edit with a changed name, so that Escape has something to cancel.
        D->Edit();
        D->FieldByName(QStringLiteral("cGlosName"))->SetValue(QStringLiteral("Changed"));
        // Escape during an edit cancels it: the window stays open and the name is Alpha again.
        PressKey(Qt::Key_Escape);
        QVERIFY(GI);
        QCOMPARE(D->State(), dsBrowse);
        QCOMPARE(CellText(GI, 0, QStringLiteral("cGlosName")), QStringLiteral("Alpha"));

        // A busy window refuses.
        GI->SetControlsEnabled(false);
        QVERIFY(!GI->CloseWindow());
        QVERIFY(GI && !GI->Destroyed());
        GI->SetControlsEnabled(true);

        Activate(GI);
        // Escape in browse closes the window. Destroyed is true at once, but the object goes only
        // with the deferred delete, and Main's pointer to it is cleared.
        PressKey(Qt::Key_Escape);
        QVERIFY(GI->Destroyed());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!GI);
        QVERIFY(!Main->frmGlossaryIndex);
    }

    // A negative delta is a turn towards the user and moves to the next record; a positive one
    // moves to the previous. Neither goes past the first or last record, and -720, six notches,
    // still moves one record.
    void wheelMovesOneRecord_data()
    {
        QTest::addColumn<int>("Start");
        QTest::addColumn<int>("Delta");
        QTest::addColumn<int>("Expected");
        QTest::newRow("towards the user") << 0 << -120 << 1;
        QTest::newRow("away from the user") << 2 << 120 << 1;
        QTest::newRow("towards the user on the last") << 2 << -120 << 2;
        QTest::newRow("away from the user on the first") << 0 << 120 << 0;
        QTest::newRow("a large turn is one record") << 0 << -720 << 1;
    }
    void wheelMovesOneRecord()
    {
        QFETCH(int, Start);
        QFETCH(int, Delta);
        QFETCH(int, Expected);
        for (const char *Name : {"Alpha", "Beta", "Gamma"})
            NewGlossary(QLatin1String(Name), {QStringLiteral("English")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        GI->DataSet()->SetRecNo(Start);
        QWidget *Port = GI->TheGrid->viewport();
        const QPoint P = Port->rect().center();
        // The delta is given as the vertical angle delta, with no pixel delta, no buttons, no
        // modifiers and no inversion.
        QWheelEvent E(P, Port->mapToGlobal(P), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // Sent straight to the viewport, which is where the grid receives a real wheel turn.
        QApplication::sendEvent(Port, &E);
        QCOMPARE(GI->DataSet()->RecNo(), Expected);
    }

    // Each item of the column menu's colour list, with the integer the test expects it to carry
    // and to store for the column.
    void colourItems_data()
    {
        QTest::addColumn<QString>("Item");
        QTest::addColumn<int>("Value");
        QTest::newRow("Red") << "Red" << 255;
        QTest::newRow("Blue") << "Blue" << 16711680;
        QTest::newRow("Black") << "Black" << 0;
        QTest::newRow("Green") << "Green" << 32768;
        QTest::newRow("Yellow") << "Yellow" << 65535;
        QTest::newRow("Purple") << "Purple" << 8388736;
        QTest::newRow("Aqua") << "Aqua" << 16776960;
        QTest::newRow("Fuchsia") << "Fuchsia" << 16711935;
    }
    void colourItems()
    {
        QFETCH(QString, Item);
        QFETCH(int, Value);
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        // A right-click on title 1 gives PopupColumn 2, one more than the grid column; 0 means no
        // column once the menu has closed.
        RightClickTitle(GI->TheGrid, 1);
        QCOMPARE(GI->PopupColumn, 2);
        QVERIFY(GI->menuGridPopup->isVisible());
        // Never coloured: the system colour, so no item is checked.
        for (const auto &[A, V] : GI->ColorItems())
            QVERIFY(!A->isChecked());
        QAction *Chosen = nullptr;
        // Finds the item by its text and checks the value paired with it.
        for (const auto &[A, V] : GI->ColorItems())
            if (A->text() == Item) {
                Chosen = A;
                QCOMPARE(V, Value);
            }
        QVERIFY(Chosen);
        Chosen->trigger();
        CloseOpenMenus();
        QCOMPARE(GI->PopupColumn, 0);
        TColFontAtt Att;
        // Only the chosen column takes the colour: cLang1 has the item's value while cGlosName
        // keeps clWindowText.
        GI->GetColumnFontAtt(0, LangFieldName(1), Att);
        QCOMPARE(Att.Color, Value);
        GI->GetColumnFontAtt(0, QStringLiteral("cGlosName"), Att);
        QCOMPARE(Att.Color, clWindowText);

        // Reopened, the menu checks exactly the item that was chosen.
        RightClickTitle(GI->TheGrid, 1);
        for (const auto &[A, V] : GI->ColorItems())
            QCOMPARE(A->isChecked(), A == Chosen);
        CloseOpenMenus();
        // A repaint so that drawing with the stored colour runs.
        GI->TheGrid->viewport()->repaint();
    }

    void sizesAndStyles()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        // Size 12 gives a base row height of 23.
        QCOMPARE(TestDb().Config.DefaultGridFontSize, 12);
        QCOMPARE(GI->BaseRowHeight, 23);
        // The menu is reopened before each command, so the command acts on column 0.
        const auto Popup = [&](int Column) {
            RightClickTitle(GI->TheGrid, Column);
            return GI->miColFontSize->text();
        };
        QCOMPARE(Popup(0), QStringLiteral("Current Font Size: 12"));
        // Four increases take 12 to 20; the fifth leaves 20, so 20 is the top. At 20 the rows are
        // 37 high.
        for (int I = 0; I < 4; ++I) {
            Popup(0);
            GI->miColSizeIncrease->trigger();
        }
        CloseOpenMenus();
        TColFontAtt Att;
        GI->GetColumnFontAtt(-1, QStringLiteral("cGlosName"), Att);
        QCOMPARE(Att.Size, 20);
        QCOMPARE(GI->TheGrid->DefaultRowHeight(), 37);
        QCOMPARE(GI->BaseRowHeight, 37);
        QCOMPARE(Popup(0), QStringLiteral("Current Font Size: 20"));
        GI->miColSizeIncrease->trigger();
        GI->GetColumnFontAtt(-1, QStringLiteral("cGlosName"), Att);
        QCOMPARE(Att.Size, 20);
        // Four decreases take 20 back to 12 and the rows back to 23; four more reach 7, the
        // bottom.
        for (int I = 0; I < 4; ++I) {
            Popup(0);
            GI->miColSizeDecrease->trigger();
        }
        GI->GetColumnFontAtt(-1, QStringLiteral("cGlosName"), Att);
        QCOMPARE(Att.Size, 12);
        QCOMPARE(GI->TheGrid->DefaultRowHeight(), 23);
        for (int I = 0; I < 4; ++I) {
            Popup(0);
            GI->miColSizeDecrease->trigger();
        }
        GI->GetColumnFontAtt(-1, QStringLiteral("cGlosName"), Att);
        QCOMPARE(Att.Size, 7);
        // The rows follow the largest size in use, never below the window font.
        QCOMPARE(GI->TheGrid->DefaultRowHeight(), RowHeightForFontSize(std::max(12, GI->WindowFontSize())));

        // A taller multi-line row height is given up by an attribute change.
        GI->miGridIncreaseRowHeightClick();
        Popup(0);
        QVERIFY(!GI->miColBold->isChecked());
        GI->miColBold->trigger();
        GI->GetColumnFontAtt(-1, QStringLiteral("cGlosName"), Att);
        QVERIFY(Att.Bold);
        QCOMPARE(GI->RowHeight, GI->BaseRowHeight);
        Popup(0);
        QVERIFY(GI->miColBold->isChecked());
        GI->miColBold->trigger();
        GI->GetColumnFontAtt(-1, QStringLiteral("cGlosName"), Att);
        QVERIFY(!Att.Bold);
        // Each toggle comes from a freshly opened menu, and all three end up set on the name
        // column.
        for (QAction *A : {GI->miColItalics, GI->miColUnderLine, GI->miColStrikeOut}) {
            Popup(0);
            A->trigger();
        }
        GI->GetColumnFontAtt(-1, QStringLiteral("cGlosName"), Att);
        QVERIFY(Att.Italic && Att.Underline && Att.StrikeOut);

        // The indicator column and the space beside the columns change nothing.
        const QList<TColFontAtt> Before = GI->ColFontAtts;
        QHeaderView *V = GI->TheGrid->verticalHeader();
        CloseOpenMenus();
        QTest::mouseClick(V->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
        QVERIFY(GI->PopupColumn <= 0);
        QVERIFY(GI->menuGridPopup->isVisible());
        GI->miColSizeIncrease->trigger();
        CloseOpenMenus();
        QCOMPARE(GI->ColFontAtts.size(), Before.size());
        for (int I = 0; I < Before.size(); ++I)
            QCOMPARE(GI->ColFontAtts[I].Size, Before[I].Size);
        // The column entries hold the fields that were visible, in field order.
        QCOMPARE(GI->ColFontAtts.first().FieldName, QStringLiteral("cGlosName"));
        QCOMPARE(GI->ColFontAtts.first().Index, 0);
        QCOMPARE(GI->ColFontAtts.size(), 14);
    }

    void cellDrawing()
    {
        // A name longer than its column, so that cell (0, 0) is drawn cut short with an ellipsis.
        NewGlossary(QStringLiteral("A glossary whose name is much too long for the width of its column in the grid "
                                   "of the Glossary Index window"),
                    {QStringLiteral("English")});
        NewGlossary(QStringLiteral("Beta"), {QStringLiteral("French")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        Activate(GI);
        TZRXTNTDBGrid *G = GI->TheGrid;
        // Selects (1, 0), so that cell (0, 1) is not the focused cell.
        SelectCell(GI, 1, 0);
        // The column's colour, except in the focused cell.
        QCOMPARE(ReddishPixels(CellImage(G, 0, 1)), 0);
        GI->PopupColumn = 2;
        // PopupColumn 2 stands for grid column 1, and this call gives that column red. Only then
        // does cell (0, 1) show red pixels.
        GI->SetColumnFontAtt(fakColor, QVariant(qlonglong(clRed)), true);
        QVERIFY(ReddishPixels(CellImage(G, 0, 1)) > 0);
        // Once cell (0, 1) itself is focused it shows no red: the focused cell is drawn without
        // the column's colour.
        SelectCell(GI, 0, 1);
        QVERIFY(G->hasFocus());
        QCOMPARE(ReddishPixels(CellImage(G, 0, 1)), 0);

        // The ellipsis only while no row is edited or inserted, and only in single-line rows.
        SelectCell(GI, 1, 1);
        // The browse picture of the long name is compared with the picture during an edit, which
        // differs, and again after Cancel, which is identical.
        const QImage Browsing = CellImage(G, 0, 0);
        GI->DataSet()->Edit();
        const QImage Editing = CellImage(G, 0, 0);
        QVERIFY(Browsing != Editing);
        GI->DataSet()->Cancel();
        QCOMPARE(CellImage(G, 0, 0), Browsing);
        GI->miGridIncreaseRowHeightClick();
        // With two-line rows the cell is taller, so only its top-left part, the size of the browse
        // picture, is compared, and it differs.
        QVERIFY(CellImage(G, 0, 0).copy(QRect(QPoint(0, 0), Browsing.size())) != Browsing);
    }

    // Font, colour and line rule of a cell are the grid model's, per column and row state.
    void cellAttributesComeFromTheModel()
    {
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        Activate(GI);
        // The checks read the grid model's roles directly, not the painted pixels.
        const TDbGridModel *M = GI->TheGrid->GridModel();
        const QModelIndex Cell = M->index(0, 1);
        QVERIFY(Cell.data(Qt::ForegroundRole).value<QColor>() != QColor(Qt::red));
        QVERIFY(!Cell.data(Qt::FontRole).value<QFont>().bold());
        // ElideRole is true for a cell in browse with single-line rows.
        QVERIFY(Cell.data(TDbGridModel::ElideRole).toBool());
        GI->PopupColumn = 2;
        GI->SetColumnFontAtt(fakColor, QVariant(qlonglong(clRed)), true);
        // PopupColumn is set again before the second call, so that call also acts on grid column
        // 1.
        GI->PopupColumn = 2;
        GI->SetColumnFontAtt(fakBold, QVariant(true), true);
        QCOMPARE(Cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(Cell.data(Qt::FontRole).value<QFont>().bold());
        // Column 0 keeps its colour and weight; only column 1 changed.
        QVERIFY(M->index(0, 0).data(Qt::ForegroundRole).value<QColor>() != QColor(Qt::red));
        QVERIFY(!M->index(0, 0).data(Qt::FontRole).value<QFont>().bold());

        // Editing turns eliding off and Cancel turns it back on; taller rows turn it off as well.
        GI->DataSet()->Edit();
        QVERIFY(!Cell.data(TDbGridModel::ElideRole).toBool());
        GI->DataSet()->Cancel();
        QVERIFY(Cell.data(TDbGridModel::ElideRole).toBool());
        GI->miGridIncreaseRowHeightClick();
        QVERIFY(!Cell.data(TDbGridModel::ElideRole).toBool());
    }

    void find_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<int>("StartRow");
        QTest::addColumn<int>("StartColumn");
        // Answers are consumed in order: each "Y" or "N" answers one end-of-file question, and
        // "NF" expects the not-found warning.
        QTest::addColumn<QStringList>("Answers"); // "Y"/"N" to the end-of-file question, "NF" the warning
        QTest::addColumn<int>("Row");
        QTest::addColumn<int>("Column");
        // Moves counts CurrentRowChanged: 0 when the match is in the start record, 1 when the find
        // lands on another one.
        QTest::addColumn<int>("Moves"); // times the current record moves: only to the found row
        // Columns: 0 name, 1..12 languages, 13 unlimited width.
        QTest::newRow("substring in another case") << "abc" << 1 << 0 << QStringList() << 1 << 2 << 0;
        QTest::newRow("next column of the start record") << "abc" << 0 << 1 << QStringList() << 0 << 2 << 0;
        // From (0, 3), "two" sits in the start cell itself, which is skipped at first; after the
        // end is reached and Yes is given, the wrap finds it at (0, 3).
        QTest::newRow("start cell itself is found after the wrap")
            << "two" << 0 << 3 << QStringList{"Y"} << 0 << 3 << 0;
        QTest::newRow("later record") << "five" << 0 << 0 << QStringList() << 2 << 2 << 1;
        // From (2, 0), "one" needs the wrap: Yes lands on (0, 1) with one move, while No keeps (2,
        // 0).
        QTest::newRow("wrap to an earlier record") << "one" << 2 << 0 << QStringList{"Y"} << 0 << 1 << 1;
        QTest::newRow("No at the end of the file") << "one" << 2 << 0 << QStringList{"N"} << 2 << 0 << 0;
        // " abc" keeps its leading blank, and no cell holds it, so the wrap ends in the not-found
        // warning.
        QTest::newRow("a leading blank counts") << " abc" << 0 << 0 << QStringList{"Y", "NF"} << 0 << 0 << 0;
        QTest::newRow("hidden fields are never matched") << "secret" << 0 << 0 << QStringList{"Y", "NF"} << 0 << 0 << 0;
        QTest::newRow("not found from the middle") << "zzz" << 1 << 3 << QStringList{"Y", "NF"} << 1 << 3 << 0;
        // With the last column, 13, selected, the scan starts with the next record, so Alpha at
        // (0, 0) is reached only after the wrap.
        QTest::newRow("selected last column starts with the next record")
            << "Alpha" << 0 << 13 << QStringList{"Y"} << 0 << 0 << 0;
        QTest::newRow("a blank text scans nothing") << "   " << 1 << 1 << QStringList() << 1 << 1 << 0;
        // Row 0's flag in column 13 matches "false", the word it is shown as.
        QTest::newRow("a flag reads as its word") << "false" << 0 << 0 << QStringList() << 0 << 13 << 0;
        QTest::newRow("a hidden column is never matched") << "xabcy" << 0 << 0 << QStringList{"Y", "NF"} << 0 << 0 << 0;
    }
    void find()
    {
        QFETCH(QString, Text);
        QFETCH(int, StartRow);
        QFETCH(int, StartColumn);
        QFETCH(QStringList, Answers);
        QFETCH(int, Row);
        QFETCH(int, Column);
        QFETCH(int, Moves);
        TfrmGlossaryIndex *GI = FindFixture();
        Activate(GI);
        // Only for this data row, column 2 is hidden, so that xABCy can no longer match.
        if (Text == QLatin1String("xabcy"))
            GI->TheGrid->setColumnHidden(2, true);
        // Queues the expected dialogs with their answers; it is called once for each of the two
        // scans below.
        const auto ExpectAnswers = [&] {
            for (const QString &A : Answers) {
                if (A == QLatin1String("NF"))
                    Dialogs->Expect(Text + QStringLiteral(" Not Found!"), mrOk, mbOK, -2, mtWarning);
                else
                    Dialogs->Expect(QStringLiteral("Reached End Of File.  Continue At Top?"),
                                    A == QLatin1String("Y") ? mrYes : mrNo, mbYes | mbNo, mrYes, mtConfirmation);
            }
        };
        SelectCell(GI, StartRow, StartColumn);
        ExpectAnswers();
        QSignalSpy CurrentMoves(GI->DataSet(), &TDbDataSet::CurrentRowChanged);
        GI->FindText(Text);
        Dialogs->VerifyDone();
        QCOMPARE(CurrentMoves.count(), Moves);
        // Events are processed so that the grid's current index has caught up before it is
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(GI->DataSet()->RecNo(), Row);
        QCOMPARE(GI->TheGrid->SelectedIndex(), Column);
        QCOMPARE(GI->TheGrid->currentIndex(), GI->TheGrid->GridModel()->index(Row, Column));
        // After the find the window is not busy and its data set, grid and menu are enabled again.
        QVERIFY(!GI->Busy());
        QVERIFY(!GI->DataSet()->ControlsDisabled());
        QVERIFY(GI->TheGrid->isEnabled());
        QVERIFY(GI->miGrid->isEnabled());

        // The scan itself, without the index window's own suspension of the scroll
        // hook: the hook runs only for the move to where the scan stops.
        SelectCell(GI, StartRow, StartColumn);
        ExpectAnswers();
        TDbDataSet *D = GI->DataSet();
        int Scrolls = 0;
        int ScrolledTo = -1;
        // Swaps in a counting AfterScroll hook; the scope guard puts the previous hook back even
        // when a failed QCOMPARE returns early.
        const TDbDataSet::THook Previous = D->AfterScroll;
        D->AfterScroll = [&](TDbDataSet &S) {
            ++Scrolls;
            ScrolledTo = S.RecNo();
        };
        const auto Restore = qScopeGuard([&] { D->AfterScroll = Previous; });
        // The qualified call runs the base grid's scan without the index window's own version, and
        // the hook still fires only for the final move.
        GI->TfrmBaseGrid::FindText(Text);
        Dialogs->VerifyDone();
        QCOMPARE(Scrolls, Moves);
        if (Moves > 0)
            QCOMPARE(ScrolledTo, Row);
        QCOMPARE(D->RecNo(), Row);
        QCOMPARE(GI->TheGrid->SelectedIndex(), Column);
    }

    void findCommandsUseTheSharedDialog()
    {
        TfrmGlossaryIndex *GI = FindFixture();
        Activate(GI);
        // Find Again before any Find: the dialog's empty text, nothing said.
        FindDialog()->edtTextToFind->clear();
        PressKey(Qt::Key_F3);
        QCOMPARE(GI->DataSet()->RecNo(), 0);
        Activate(GI);

        SelectCell(GI, 2, 3);
        WhenModal([](QWidget *M) {
            auto *F = M->findChild<TfrmFind *>();
            QVERIFY(F);
            QCOMPARE(F->Caption(), QStringLiteral("Find"));
            // The find dialog has a fixed size of 555 by 151, since its minimum and maximum sizes
            // are equal, and each control lies within its client area.
            QCOMPARE(M->size(), QSize(555, 151));
            QCOMPARE(M->minimumSize(), M->maximumSize());
            for (QWidget *C : {static_cast<QWidget *>(F->lblTextToFind), static_cast<QWidget *>(F->edtTextToFind),
                               static_cast<QWidget *>(F->btnOk), static_cast<QWidget *>(F->btnCancel)})
                QVERIFY2(F->Client()->rect().contains(C->geometry()), qPrintable(C->objectName()));
            // The dialog opens with its whole text selected.
            QCOMPARE(F->edtTextToFind->selectedText(), F->edtTextToFind->text());
            F->edtTextToFind->setText(QStringLiteral("ABC"));
            F->btnOk->click();
        });
        PressKey(Qt::Key_F, Qt::ControlModifier);
        // From the first record, after the selected column.
        QCOMPARE(GI->DataSet()->RecNo(), 1);
        QCOMPARE(GI->TheGrid->SelectedIndex(), 2);
        Activate(GI);
        // Find Again goes on from there and wraps to the first record.
        Dialogs->Expect(QStringLiteral("Reached End Of File.  Continue At Top?"), mrYes);
        PressKey(Qt::Key_F3);
        QCOMPARE(GI->DataSet()->RecNo(), 0);
        QCOMPARE(GI->TheGrid->SelectedIndex(), 2);
        Activate(GI);

        // A cancelled dialog finds nothing, but keeps its text for Find Again.
        SelectCell(GI, 2, 0);
        WhenModal([](QWidget *M) {
            auto *F = M->findChild<TfrmFind *>();
            F->edtTextToFind->setText(QStringLiteral("five"));
            F->btnCancel->click();
        });
        // Cancel leaves (2, 0) as it was, but the dialog keeps "five". F3 then finds it at (2, 2)
        // in the same record.
        PressKey(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(GI->DataSet()->RecNo(), 2);
        QCOMPARE(GI->TheGrid->SelectedIndex(), 0);
        Activate(GI);
        PressKey(Qt::Key_F3);
        QCOMPARE(GI->TheGrid->SelectedIndex(), 2);
        QCOMPARE(FindDialog()->TextToFind(), QStringLiteral("five"));
    }

    void findOnAnEmptyTableEnds()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        // On an empty table the find still asks about the end of the file and then warns that it
        // found nothing, and the window is not left busy.
        Dialogs->Expect(QStringLiteral("Reached End Of File.  Continue At Top?"), mrYes);
        Dialogs->Expect(QStringLiteral("abc Not Found!"), mrOk);
        GI->FindText(QStringLiteral("abc"));
        QVERIFY(!GI->Busy());
    }

    void findInRowSelectModeExaminesTheStartRecordLast()
    {
        TfrmGlossaryIndex *GI = FindFixture();
        // In row-select mode the start record is examined last: "three" in record 1 is found only
        // after the wrap.
        GI->TheGrid->SetRowSelect(true);
        SelectCell(GI, 1, 0);
        // In the start record only: found after the wrap.
        Dialogs->Expect(QStringLiteral("Reached End Of File.  Continue At Top?"), mrYes);
        GI->FindText(QStringLiteral("three"));
        QCOMPARE(GI->DataSet()->RecNo(), 1);
        Dialogs->Expect(QStringLiteral("Reached End Of File.  Continue At Top?"), mrYes);
        Dialogs->Expect(QStringLiteral("nowhere Not Found!"), mrOk);
        // "nowhere" wraps, is not found, and leaves record 1 current.
        GI->FindText(QStringLiteral("nowhere"));
        QCOMPARE(GI->DataSet()->RecNo(), 1);
    }

    void findCanBeCancelled()
    {
        // Forty glossaries named "Glossary 00" to "Glossary 39" give the scan enough records to
        // still be running when it is cancelled.
        for (int I = 0; I < 40; ++I)
            NewGlossary(QStringLiteral("Glossary %1").arg(I, 2, 10, QLatin1Char('0')), {QStringLiteral("English")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        QPointer<TfrmMessage> Seen;
        QString Message;
        // The zero timer runs inside the find's own event loop. It finds the visible progress
        // message, checks that the window is busy, its grid disabled and its closing refused, and
        // then presses Cancel.
        QTimer::singleShot(0, GI, [&] {
            for (QWidget *W : QApplication::topLevelWidgets())
                if (auto *M = qobject_cast<TfrmMessage *>(W); M && M->isVisible()) {
                    Seen = M;
                    Message = M->lblMessage->text();
                    QVERIFY(GI->Busy());
                    QVERIFY(!GI->TheGrid->isEnabled());
                    QVERIFY(!GI->CloseWindow());
                    M->btnCancel->click();
                }
        });
        GI->FindText(QStringLiteral("nowhere"));
        // The message is deleted by the time the find returns, and the scan stopped before record
        // 3.
        QVERIFY(Seen.isNull());
        QCOMPARE(Message, QStringLiteral("Finding Text nowhere"));
        QVERIFY(GI->DataSet()->RecNo() < 3);
        QVERIFY(!GI->Busy());
        QVERIFY(!GI->DataSet()->ControlsDisabled());
    }

    // ---------------------------------------------------------------- Glossary Index

    void glossaryIndexDispatch_data()
    {
        // Action is "dbl" for a double-click, "enter" for Return, or anything else for the
        // Expressions button.
        QTest::addColumn<QString>("Action"); // dbl, enter, button
        QTest::addColumn<int>("Column");
        QTest::addColumn<bool>("Editing");
        QTest::addColumn<bool>("Opens");
        QTest::addColumn<int>("StateAfter");
        // A double-click on the name in browse opens the glossary; on a language cell it starts an
        // edit instead. Enter on the name opens it in browse only. The button always opens,
        // posting an edit first.
        QTest::newRow("double-click name, browse") << "dbl" << 0 << false << true << int(dsBrowse);
        QTest::newRow("double-click name, edit") << "dbl" << 0 << true << false << int(dsEdit);
        QTest::newRow("double-click language, browse") << "dbl" << 1 << false << false << int(dsEdit);
        QTest::newRow("double-click language, edit") << "dbl" << 1 << true << false << int(dsEdit);
        QTest::newRow("Enter on name, browse") << "enter" << 0 << false << true << int(dsBrowse);
        QTest::newRow("Enter on language, browse") << "enter" << 1 << false << false << int(dsBrowse);
        QTest::newRow("Enter on name, edit") << "enter" << 0 << true << false << int(dsEdit);
        QTest::newRow("button, browse") << "button" << 1 << false << true << int(dsBrowse);
        QTest::newRow("button posts an edit first") << "button" << 1 << true << true << int(dsBrowse);
    }
    void glossaryIndexDispatch()
    {
        QFETCH(QString, Action);
        QFETCH(int, Column);
        QFETCH(bool, Editing);
        QFETCH(bool, Opens);
        QFETCH(int, StateAfter);
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        const int Beta = NewGlossary(QStringLiteral("Beta"), {QStringLiteral("French")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        Activate(GI);
        SelectCell(GI, 1, Column);
        TDbDataSet *D = GI->DataSet();
        if (Editing) {
            D->Edit();
            // The edit writes the same language back, so the row is in edit with no real change of
            // value.
            D->FieldByName(LangFieldName(1))->SetValue(QStringLiteral("French"));
        }
        if (Action == QLatin1String("dbl"))
            DoubleClick(GI->TheGrid, 1, Column);
        else if (Action == QLatin1String("enter"))
            PressKey(Qt::Key_Return);
        else
            GI->btnExpressions->trigger();
        // Beta is record 1, so only Beta's number may have been opened.
        QCOMPARE(Main->Opened, Opens ? QList<qint64>{Beta} : QList<qint64>());
        QCOMPARE(int(D->State()), StateAfter);
        QCOMPARE(D->RecNo(), 1);
        // An edit left pending by the case is cancelled, leaving the data set in browse.
        if (D->State() != dsBrowse)
            D->Cancel();
    }

    void emptyIndexOpensNothing()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        Activate(GI);
        GI->btnExpressions->trigger();
        PressKey(Qt::Key_Return);
        QVERIFY(Main->Opened.isEmpty());
        // With no rows, nothing opens. The count label shows "0" only when expression counting is
        // on, and is empty otherwise.
        QCOMPARE(GI->lblExpressionCount->text(), TestDb().Config.DoExpressionCountInGlossaryIndex ? "0" : "");
    }

    void newGlossaryInTheGridCreatesItsExpressionTable()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        Activate(GI);
        // Down on the empty grid starts a new row; typing fills the cells, Tab moves on.
        PressKey(Qt::Key_Down);
        QCOMPARE(GI->DataSet()->State(), dsInsert);
        TypeText(QStringLiteral("Medical"));
        PressKey(Qt::Key_Tab);
        TypeText(QStringLiteral("English"));
        PressKey(Qt::Key_Tab);
        TypeText(QStringLiteral("French"));
        // Return leaves the row in insert; only the navigator's Post stores it.
        PressKey(Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(GI->DataSet()->State(), dsInsert);
        GI->TheDBNavigator->BtnClick(TDBNavigator::nbPost);
        QCOMPARE(GI->DataSet()->State(), dsBrowse);
        const int N = GI->DataSet()->FieldByName(QStringLiteral("iGlosNum"))->AsInteger();
        QVERIFY(N > 0);
        QCOMPARE(Scalar(QStringLiteral("select cGlosName from GLOS where iGlosNum = %1").arg(N)).toString(),
                 QStringLiteral("Medical"));
        QCOMPARE(Scalar(QStringLiteral("select cLang2 from GLOS where iGlosNum = %1").arg(N)).toString(),
                 QStringLiteral("French"));
        // The new glossary gets its expression table named EXP followed by its number, with two
        // indexes, _1 and _2, and no _3. For number 7 these are EXP7, EXP7_1 and EXP7_2.
        QCOMPARE(Scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'EXP%1'")
                            .arg(N))
                     .toInt(),
                 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from sqlite_master where type = 'index' and name in "
                                       "('EXP%1_1', 'EXP%1_2')")
                            .arg(N))
                     .toInt(),
                 2);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from sqlite_master where name = 'EXP%1_3'").arg(N)).toInt(), 0);
    }

    void deletingAGlossaryAsksOnlyItsOwnQuestion()
    {
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        const int Beta = NewGlossary(QStringLiteral("Beta"), {QStringLiteral("French")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        Activate(GI);
        SelectCell(GI, 1, 0);
        // Ctrl+Delete asks one question naming the glossary; No keeps both rows.
        Dialogs->Expect(QStringLiteral("Delete Glossary 'Beta' And Associated Expressions?"), mrNo);
        PressKey(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(GI->DataSet()->RecordCount(), 2);
        Dialogs->Expect(QStringLiteral("Delete Glossary 'Beta' And Associated Expressions?"), mrYes);
        // The navigator's Delete asks the same question; Yes removes the row and drops its
        // expression table.
        GI->TheDBNavigator->BtnClick(TDBNavigator::nbDelete);
        Dialogs->VerifyDone();
        QCOMPARE(GI->DataSet()->RecordCount(), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from sqlite_master where name = '%1'")
                            .arg(TExpTable::TableNameOf(Beta)))
                     .toInt(),
                 0);
    }

    void renamingToAnExistingNameIsRefused()
    {
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        NewGlossary(QStringLiteral("Beta"), {QStringLiteral("French")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        Activate(GI);
        SelectCell(GI, 1, 0);
        // Typing over Beta's name with Alpha and pressing Return keeps the edit and opens nothing,
        // since Enter on the name in edit does not dispatch.
        TypeText(QStringLiteral("Alpha"));
        PressKey(Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(GI->DataSet()->State(), dsEdit);
        QVERIFY(Main->Opened.isEmpty());
        Dialogs->Expect(QStringLiteral("You Cannot Have Glossaries With The Same Name."), mrOk, mbOK, -2, mtError);
        // Leaving the row tries to post, which the duplicate name refuses with an error; the row
        // stays in edit on record 1, and the database still holds one Alpha.
        PressKey(Qt::Key_Up);
        QCoreApplication::processEvents();
        Dialogs->VerifyDone();
        // The row keeps its edit; the grid stays on it.
        QCOMPARE(GI->DataSet()->State(), dsEdit);
        QCOMPARE(GI->DataSet()->RecNo(), 1);
        QCOMPARE(GI->TheGrid->currentIndex().row(), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from GLOS where cGlosName = 'Alpha'")).toInt(), 1);
        // Escape cancels the edit rather than closing the window, and Beta returns.
        PressKey(Qt::Key_Escape);
        QCOMPARE(GI->DataSet()->State(), dsBrowse);
        QCOMPARE(CellText(GI, 1, QStringLiteral("cGlosName")), QStringLiteral("Beta"));
        QVERIFY(Index());
    }

    void expressionCount_data()
    {
        QTest::addColumn<bool>("On");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void expressionCount()
    {
        QFETCH(bool, On);
        const int A = NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        const int B = NewGlossary(QStringLiteral("Beta"), {QStringLiteral("French")});
        const int C = NewGlossary(QStringLiteral("Gamma"), {QStringLiteral("German")});
        // Alpha counts 3 and Beta 5, while Gamma's expression table is dropped so that opening it
        // fails.
        AddExpressions(A, 3);
        AddExpressions(B, 5);
        TestDb().Connection->ExecDirect(QStringLiteral("drop table ") + TExpTable::TableNameOf(C));
        Main->OpenDatabase(DbFile, false);
        // The setting is read when the window is made, so it is set first and the index is then
        // reopened.
        TestDb().Config.DoExpressionCountInGlossaryIndex = On;
        TfrmGlossaryIndex *GI = ReopenIndex();
        // Both labels joined with "|": on gives "Number Of Expressions:|3", off gives "|".
        const auto Labels = [&] { return GI->lblExpressionCountLabel->text() + "|" + GI->lblExpressionCount->text(); };
        const QString Label = On ? QStringLiteral("Number Of Expressions:|") : QStringLiteral("|");
        QCOMPARE(Labels(), Label + (On ? "3" : ""));
        GI->DataSet()->Next();
        QCOMPARE(Labels(), Label + (On ? "5" : ""));
        // A glossary whose table cannot be opened counts 0.
        GI->DataSet()->Next();
        QCOMPARE(Labels(), Label + (On ? "0" : ""));
        GI->DataSet()->First();
        QCOMPARE(Labels(), Label + (On ? "3" : ""));
        // A new appended row counts 0; cancelling it leaves the last record, 2, current.
        GI->DataSet()->Append();
        QCOMPARE(Labels(), Label + (On ? "0" : ""));
        GI->DataSet()->Cancel();
        QCOMPARE(GI->DataSet()->RecNo(), 2);
        // The find does not count every record it passes, only where it stops.
        GI->DataSet()->First();
        GI->TheGrid->SetSelectedIndex(0);
        // The find from (0, 0) lands on French in record 1, and the label shows Beta's 5.
        GI->FindText(QStringLiteral("French"));
        QCOMPARE(GI->DataSet()->RecNo(), 1);
        QCOMPARE(Labels(), Label + (On ? "5" : ""));
    }

    // A glossary numbered beyond 32 bits is counted, located and opened as itself.
    void glossaryNumberBeyond32Bits()
    {
        // 2 to the 32nd plus 1 is 4294967297; cut to 32 bits it would read as 1, so Beta must keep
        // the full number to be located, counted and opened.
        const qint64 Big = (Q_INT64_C(1) << 32) + 1;
        const int A = NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        AddExpressions(A, 3);
        NewGlossaryNumbered(Big, QStringLiteral("Beta"), {QStringLiteral("French")});
        for (int I = 0; I < 5; ++I)
            TestDb().Connection->ExecDirect(QStringLiteral("insert into ") + TExpTable::TableNameOf(Big)
                                            + QStringLiteral(" (cExp1) Values ('x')"));
        Main->OpenDatabase(DbFile, false);
        TestDb().Config.DoExpressionCountInGlossaryIndex = true;
        TfrmGlossaryIndex *GI = ReopenIndex();
        QVERIFY(GI->LocateGlossary(Big));
        // Beta is located as record 1, with its five expressions counted.
        QCOMPARE(GI->DataSet()->RecNo(), 1);
        QCOMPARE(GI->lblExpressionCount->text(), QStringLiteral("5"));
        GI->btnExpressions->trigger();
        QCOMPARE(Main->Opened, QList<qint64>{Big});
    }

    void sortKeepsTheCurrentGlossary()
    {
        for (const char *Name : {"Alpha", "Beta", "Gamma", "Delta"})
            NewGlossary(QLatin1String(Name), {QStringLiteral("English")});
        Main->OpenDatabase(DbFile, false);
        TfrmGlossaryIndex *GI = Index();
        Activate(GI);
        // In name order Alpha, Beta, Delta and Gamma are records 0 to 3, so record 1 is Beta.
        GI->DataSet()->SetRecNo(1);
        QCOMPARE(CellText(GI, 1, "cGlosName"), QStringLiteral("Beta"));
        RightClickTitle(GI->TheGrid, 0);
        QVERIFY(GI->miGlosColSort->menuAction()->isVisible());
        // Sorting by name descending gives Gamma, Delta, Beta and Alpha, and the current record
        // follows Beta to record 2.
        GI->miGlosColSortDescending->trigger();
        CloseOpenMenus();
        QCOMPARE(CellText(GI, 0, "cGlosName"), QStringLiteral("Gamma"));
        QCOMPARE(GI->DataSet()->FieldByName("cGlosName")->AsString(), QStringLiteral("Beta"));
        QCOMPARE(GI->DataSet()->RecNo(), 2);
        QCOMPARE(GI->TheGrid->currentIndex().row(), 2);
        // Sorting ascending brings Beta back to record 1, still current.
        GI->miGlosColSortAscendingClick();
        QCOMPARE(GI->DataSet()->RecNo(), 1);
        // The number read from record 3 is located at record 3, while 9999 names no glossary and
        // gives false.
        QVERIFY(GI->LocateGlossary(GI->DataSet()->ValueAt(3, GI->DataSet()->FieldByName("iGlosNum")).toInt()));
        QCOMPARE(GI->DataSet()->RecNo(), 3);
        QVERIFY(!GI->LocateGlossary(9999));
        // A language column's title menu has no Sort.
        RightClickTitle(GI->TheGrid, 2);
        QVERIFY(!GI->miGlosColSort->menuAction()->isVisible());
        QVERIFY(GI->menuGridPopup->isVisible());
    }

    void legacyFind()
    {
        for (const char *Name : {"Alpha", "Beta", "Bravo", "Gamma"})
            NewGlossary(QLatin1String(Name), {QStringLiteral("English")});
        Main->OpenDatabase(DbFile, false);
        // Legacy find is read when the window is made, so the index is reopened; its Find Again is
        // then hidden and disabled.
        TestDb().Config.UseLegacyFind = true;
        TfrmGlossaryIndex *GI = ReopenIndex();
        QVERIFY(!GI->miGridFindAgain->isVisible());
        QVERIFY(!GI->miGridFindAgain->isEnabled());
        GI->DataSet()->Last();
        // From record 3, "bR" lands on Bravo at record 2, the only name containing "br" in any
        // case.
        GI->FindText(QStringLiteral("bR"));
        QCOMPARE(GI->DataSet()->RecNo(), 2);
        // No match: nothing said, nothing moved.
        GI->FindText(QStringLiteral("English"));
        QCOMPARE(GI->DataSet()->RecNo(), 2);
        PressKey(Qt::Key_F3);
        QCOMPARE(GI->DataSet()->RecNo(), 2);
    }

    void fontCodePicker_data()
    {
        QTest::addColumn<bool>("Ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void fontCodePicker()
    {
        QFETCH(bool, Ok);
        const int N = NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English"), QStringLiteral("French")});
        Main->OpenDatabase(DbFile, false);
        // With font styles chosen by language, each language column is followed by its font code
        // column: cLang1 and cFontCode1 are columns 1 and 2, cLang2 and cFontCode2 columns 3 and
        // 4.
        TestDb().Config.ChooseFontStylesByLanguage = true;
        TfrmGlossaryIndex *GI = ReopenIndex();
        TZRXTNTDBGrid *G = GI->TheGrid;
        // Name, then each language followed by its font code.
        QCOMPARE(G->GridModel()->Columns()[3].FieldName, QStringLiteral("cLang2"));
        QCOMPARE(G->GridModel()->Columns()[4].FieldName, QStringLiteral("cFontCode2"));
        SelectCell(GI, 0, 4);
        QString Caption;
        // The picker runs modally, in select mode with whole rows selected. The code "C " is
        // located and then either OK or Cancel is pressed.
        WhenModal([&](QWidget *M) {
            auto *FS = M->findChild<TfrmFontStyles *>();
            QVERIFY(FS);
            Caption = FS->Caption();
            QVERIFY(FS->SelectMode());
            QVERIFY(FS->TheGrid->RowSelect());
            QVERIFY(FS->DataSet()->Locate(QStringLiteral("cCode"), QStringLiteral("C ")));
            (Ok ? FS->btnOk : FS->btnCancel)->click();
        });
        DoubleClick(G, 0, 4);
        // Column 4 belongs to language 2, so the caption names French.
        QCOMPARE(Caption, QStringLiteral("Select A Font Style For Language - French"));
        if (Ok)
            QCOMPARE(GI->DataSet()->State(), dsEdit);
        GI->DataSet()->Post();
        // OK stores "C "; Cancel keeps the stored two blanks.
        QCOMPARE(Scalar(QStringLiteral("select cFontCode2 from GLOS where iGlosNum = %1").arg(N)).toString(),
                 Ok ? QStringLiteral("C ") : QStringLiteral("  "));

        // Entering a font-code column while the row is edited opens the picker too.
        SelectCell(GI, 0, 1);
        // In an edit, moving to cFontCode1, column 2, opens the picker for English, and OK writes
        // "Z " into the row without posting it.
        GI->DataSet()->Edit();
        WhenModal([&](QWidget *M) {
            auto *FS = M->findChild<TfrmFontStyles *>();
            Caption = FS->Caption();
            FS->DataSet()->Locate(QStringLiteral("cCode"), QStringLiteral("Z "));
            FS->btnOk->click();
        });
        GI->TheGrid->SetSelectedIndex(2);
        QCOMPARE(Caption, QStringLiteral("Select A Font Style For Language - English"));
        QCOMPARE(GI->DataSet()->FieldByName("cFontCode1")->AsString(), QStringLiteral("Z "));
        GI->DataSet()->Cancel();
    }

    // ---------------------------------------------------------------- pictures

    // Every command shows a picture of its own: Print is no disk, Refresh no export arrow,
    // and copying, cutting and pasting no Word, Excel or text file. Order and hints stay.
    void commandsShowTheirOwnPictures()
    {
        // Icons are compared as 24 by 24 images.
        const auto Image = [](const QIcon &Icon) { return Icon.pixmap(24, 24).toImage(); };
        // Past the strip's end is the blank placeholder, which no picture of the strip may be.
        for (int I = 0; I <= siStripCount; ++I)
            for (int J = 0; J < I; ++J)
                QVERIFY2(Image(StripIcon(I)) != Image(StripIcon(J)), qPrintable(QStringLiteral("%1 = %2").arg(I).arg(J)));

        TfrmGlossaryIndex *GI = FindFixture();
        QStringList Hints;
        for (QAction *A : GI->ToolBarBase->actions())
            Hints << A->toolTip();
        QCOMPARE(Hints.first(), QStringLiteral("Close This Window"));
        QCOMPARE(Hints.at(1), QStringLiteral("Print The Grid As You See It"));
        QCOMPARE(Hints.at(2), QStringLiteral("Open Up The Expressions For The Selected Glossary"));
        // The entry at index 3 is not checked; from index 4 on come exactly the copy, cut and
        // paste hints.
        QCOMPARE(Hints.mid(4), (QStringList{QStringLiteral("Copy The Current Glossary"), QStringLiteral("Cut The Current Glossary"),
                                            QStringLiteral("Paste The Copied Or Cut Glossary Into The Current Glossary")}));
        // Each toolbar button and its menu twin must show the strip picture named with it.
        const QList<std::pair<QAction *, int>> Pictures = {
            {GI->btnPrint, siPrint},       {GI->PrintGrid1, siPrint},          {GI->miGridRefresh, siRefresh},
            {GI->btnCopyGlossary, siCopy}, {GI->miGridCopyGlossary, siCopy},   {GI->btnCutGlossary, siCut},
            {GI->miGridCutGlossary, siCut}, {GI->btnPasteGlossary, siPaste},   {GI->miGridPasteGlossary, siPaste},
        };
        for (const auto &[Action, Picture] : Pictures)
            QVERIFY2(Image(Action->icon()) == Image(StripIcon(Picture)), qPrintable(Action->text() + Action->toolTip()));
    }

    // ---------------------------------------------------------------- default column widths

    // A default column shows its whole title, and a code column its every code with room to spare.
    void defaultColumnsShowTitlesAndCodes()
    {
        // Each title, plus the header margin on both sides, must fit within its column's width.
        const auto TitlesFit = [](TZRXTNTDBGrid *G) {
            QHeaderView *H = G->horizontalHeader();
            const int Margin = G->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, H);
            const auto &Cols = G->GridModel()->Columns();
            QVERIFY(!Cols.isEmpty());
            for (int I = 0; I < Cols.size(); ++I)
                QVERIFY2(H->fontMetrics().horizontalAdvance(Cols[I].Title) + 2 * Margin <= G->columnWidth(I),
                         qPrintable(Cols[I].Title + QStringLiteral(": %1 < %2").arg(G->columnWidth(I)).arg(H->fontMetrics().horizontalAdvance(Cols[I].Title) + 2 * Margin)));
        };
        TfrmGlossaryIndex *GI = FindFixture();
        TitlesFit(GI->TheGrid);
        QCOMPARE(GI->TheGrid->GridModel()->Columns().last().Title, QStringLiteral("Unlimited Field Widths?"));

        // The Font Styles window is made on its own and shown, so that its columns have their
        // laid-out widths.
        auto FS = MakeForm<TfrmFontStyles>();
        FS->show();
        QVERIFY(QTest::qWaitForWindowExposed(FS.get()));
        TZRXTNTDBGrid *G = FS->TheGrid;
        TitlesFit(G);
        // A cell shows its text whole only when the text followed by "..." fits beside the 3-pixel margin.
        for (int Row = 0; Row < G->model()->rowCount(); ++Row) {
            const QModelIndex Code = G->model()->index(Row, 0);
            QFont Font = G->font();
            if (const QVariant F = G->model()->data(Code, Qt::FontRole); F.canConvert<QFont>())
                Font = F.value<QFont>();
            const QString Text = Code.data().toString() + QStringLiteral("...");
            QVERIFY2(QFontMetrics(Font).horizontalAdvance(Text) + 3 <= G->columnWidth(0), qPrintable(Text));
        }
    }

    // ---------------------------------------------------------------- Font Styles

    void fontStylesDefineMode()
    {
        auto FS = MakeForm<TfrmFontStyles>();
        FS->show();
        QVERIFY(QTest::qWaitForWindowExposed(FS.get()));
        QCOMPARE(FS->Caption(), QStringLiteral("Font Styles"));
        QCOMPARE(FS->miGrid->title(), QStringLiteral("Font Styles Menu"));
        QCOMPARE(FS->MenuBar()->actions().value(0), FS->miGrid->menuAction());
        QVERIFY(!FS->ChildMenu());
        // In define mode the Font Styles rows start 37 high, and the bottom panel and the
        // navigator's insert and delete buttons are hidden.
        QCOMPARE(FS->TheGrid->DefaultRowHeight(), 37);
        QCOMPARE(FS->BaseRowHeight, 37);
        QVERIFY(FS->PanelBottom->isHidden());
        QVERIFY(FS->TheDBNavigator->Button(TDBNavigator::nbInsert)->isHidden());
        QVERIFY(FS->TheDBNavigator->Button(TDBNavigator::nbDelete)->isHidden());
        QCOMPARE(FS->DataSet()->RecordCount(), 27);
        TZRXTNTDBGrid *G = FS->TheGrid;

        // A right-click on a title opens nothing.
        RightClickTitle(G, 1);
        QVERIFY(!FS->menuGridPopup->isVisible());
        // On a data cell it opens the menu for that row.
        QTest::mouseClick(G->viewport(), Qt::RightButton, Qt::NoModifier, CellCentre(G, 2, 1));
        QCOMPARE(FS->DataSet()->RecNo(), 2);
        QVERIFY(FS->menuGridPopup->isVisible());
        QCOMPARE(FS->miColFontSize->text(), QStringLiteral("Current Font Size: 12"));
        FS->miColColorRed->trigger();
        FS->miColBold->trigger();
        CloseOpenMenus();
        TFontAttrRec R;
        // The red and bold commands are stored at once: colour 255, bold, and size -1 for the
        // default, with the row back in browse. The stored bytes of the 'B ' row match.
        FS->FontStylesTable()->ReadFontAttr(R);
        QCOMPARE(R.Color, 255);
        QCOMPARE(int(R.Bold), 1);
        QCOMPARE(R.Size, -1);
        QCOMPARE(FS->DataSet()->State(), dsBrowse);
        QCOMPARE(Scalar("select cFontAttr from FONTSTYLES where cCode = 'B '").toByteArray(), R.ToBytes());
        // Every row is drawn in its own style.
        TColFontAtt Att;
        // Here the first argument is a record number, and each row reads its own style: row 2 is
        // red and bold, while row 3 has colour 0, no bold and size 12.
        FS->GetColumnFontAtt(2, QString(), Att);
        QCOMPARE(Att.Color, 255);
        QVERIFY(Att.Bold);
        FS->GetColumnFontAtt(3, QString(), Att);
        QCOMPARE(Att.Color, 0);
        QVERIFY(!Att.Bold);
        QCOMPARE(Att.Size, 12);
        G->viewport()->repaint();

        // A double-click does not close the window in define mode.
        DoubleClick(G, 3, 0);
        QVERIFY(FS->isVisible());
        FS->Destroy();
    }

    void fontStyleSizes_data()
    {
        QTest::addColumn<int>("Stored");
        QTest::addColumn<QString>("Command");
        QTest::addColumn<int>("Expected");
        // 20 is the largest size and 7 the smallest. Increases from 10, or decreases from 14, come
        // to the default, stored as -1; an increase from the default gives 14, and reset always
        // gives -1.
        QTest::newRow("19 up") << 19 << "up" << 20;
        QTest::newRow("20 up") << 20 << "up" << 20;
        QTest::newRow("7 down") << 7 << "down" << 7;
        QTest::newRow("10 up to the default") << 10 << "up" << -1;
        QTest::newRow("default up") << -1 << "up" << 14;
        QTest::newRow("14 down to the default") << 14 << "down" << -1;
        QTest::newRow("reset") << 17 << "reset" << -1;
    }
    void fontStyleSizes()
    {
        QFETCH(int, Stored);
        QFETCH(QString, Command);
        QFETCH(int, Expected);
        auto FS = MakeForm<TfrmFontStyles>();
        // The command acts on the current record, here code "D ", without any menu being opened.
        QVERIFY(FS->DataSet()->Locate(QStringLiteral("cCode"), QStringLiteral("D ")));
        TFontAttrRec R;
        R.Size = Stored;
        FS->FontStylesTable()->WriteFontAttr(R);
        if (Command == QLatin1String("up"))
            FS->miColSizeIncrease->trigger();
        else if (Command == QLatin1String("down"))
            FS->miColSizeDecrease->trigger();
        else
            FS->miColResetSizeToDefault->trigger();
        TFontAttrRec After;
        FS->FontStylesTable()->ReadFontAttr(After);
        QCOMPARE(After.Size, Expected);
        QCOMPARE(Scalar("select cFontAttr from FONTSTYLES where cCode = 'D '").toByteArray(), After.ToBytes());
        FS->Destroy();
    }

    void fontStylesRefusals()
    {
        auto FS = MakeForm<TfrmFontStyles>();
        FS->show();
        QVERIFY(QTest::qWaitForWindowExposed(FS.get()));
        QApplication::setActiveWindow(FS.get());
        QVERIFY(QTest::qWaitForWindowActive(FS.get()));
        FS->TheGrid->setFocus();
        // The default style is the row whose code is two blanks, and its stored bytes are kept for
        // the comparison at the end.
        const QByteArray Default = Scalar("select cFontAttr from FONTSTYLES where cCode = '  '").toByteArray();
        TZRXTNTDBGrid *G = FS->TheGrid;
        QTest::mouseClick(G->viewport(), Qt::RightButton, Qt::NoModifier, CellCentre(G, 0, 1));
        QVERIFY(FS->menuGridPopup->isVisible());
        // Making the default style bold is refused with an error, and its bytes stay unchanged.
        Dialogs->Expect(QStringLiteral("You Cannot Edit The Default Font Style."), mrOk, mbOK, -2, mtError);
        FS->miColBold->trigger();
        CloseOpenMenus();
        Dialogs->VerifyDone();
        QCOMPARE(Scalar("select cFontAttr from FONTSTYLES where cCode = '  '").toByteArray(), Default);

        // Its description cannot be changed either: the row keeps its edit until Escape.
        FS->DataSet()->First();
        FS->TheGrid->SetSelectedIndex(1);
        FS->TheGrid->setFocus();
        // Typing a new description and pressing Return starts an edit; leaving the row with Down
        // is refused, and the row stays in edit on record 0 until Escape cancels it.
        TypeText(QStringLiteral("Plain"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        Dialogs->Expect(QStringLiteral("You Cannot Edit The Default Font Style."), mrOk);
        QTest::keyClick(FS->TheGrid, Qt::Key_Down);
        QCoreApplication::processEvents();
        Dialogs->VerifyDone();
        QCOMPARE(FS->DataSet()->State(), dsEdit);
        QCOMPARE(FS->DataSet()->RecNo(), 0);
        QTest::keyClick(FS->TheGrid, Qt::Key_Escape);
        QCOMPARE(FS->DataSet()->State(), dsBrowse);
        QCOMPARE(Scalar("select cDesc from FONTSTYLES where cCode = '  '").toString(),
                 QStringLiteral("Default Font Style"));

        // No style can be added or removed.
        FS->DataSet()->Last();
        // Down on the last row is refused as an insert, and Ctrl+Delete asks its question and is
        // then refused; 27 styles remain.
        Dialogs->Expect(QStringLiteral("You Cannot Insert Font Styles."), mrOk);
        QTest::keyClick(FS->TheGrid, Qt::Key_Down);
        Dialogs->Expect(QStringLiteral("Delete record?"), mrOk);
        Dialogs->Expect(QStringLiteral("You Cannot Delete Font Styles."), mrOk);
        QTest::keyClick(FS->TheGrid, Qt::Key_Delete, Qt::ControlModifier);
        Dialogs->VerifyDone();
        QCOMPARE(Scalar("select count(*) from FONTSTYLES").toInt(), 27);
        FS->Destroy();
    }

    void fontStylesSelectMode_data()
    {
        QTest::addColumn<QString>("Language");
        QTest::addColumn<QString>("Caption");
        QTest::newRow("French") << "French" << "Select A Font Style For Language - French";
        // The language goes into the caption as given, blanks included, while an empty or blank
        // language gives the plain caption.
        QTest::newRow("untrimmed") << " French " << "Select A Font Style For Language -  French ";
        QTest::newRow("blank") << "   " << "Select A Font Style";
        QTest::newRow("empty") << "" << "Select A Font Style";
    }
    void fontStylesSelectMode()
    {
        QFETCH(QString, Language);
        QFETCH(QString, Caption);
        auto FS = MakeForm<TfrmFontStyles>();
        FS->SetSelectMode(Language);
        QCOMPARE(FS->Caption(), Caption);
        QString Shown;
        bool PanelShown = false, ToolBarHidden = false, NavigatorHidden = false;
        QStringList Unselected;
        // Inside the modal run, the bottom panel shows while the toolbar and the navigator panel
        // are hidden, and every visible column of the current row is selected. A double-click on
        // record 5 then ends the run.
        WhenModal([&](QWidget *M) {
            Shown = M->windowTitle();
            PanelShown = FS->PanelBottom->isVisible();
            ToolBarHidden = FS->ToolBarBase->isHidden();
            NavigatorHidden = !FS->PanelGridBase->isVisible();
            TZRXTNTDBGrid *G = FS->TheGrid;
            // The picker opens with the whole current row selected.
            const int Row = G->currentIndex().row();
            for (int C = 0; C < G->GridModel()->columnCount(); ++C)
                if (!G->isColumnHidden(C) && !G->selectionModel()->isSelected(G->GridModel()->index(Row, C)))
                    Unselected << G->GridModel()->Columns()[C].FieldName;
            DoubleClick(G, 5, 1);
        });
        QCOMPARE(FS->ShowModal(), int(mrOk));
        QCOMPARE(Shown, Caption);
        QVERIFY(PanelShown && ToolBarHidden && NavigatorHidden);
        QCOMPARE(Unselected, QStringList());
        // The double-click ended the run with OK and picked record 5's code, "E ".
        QCOMPARE(FS->SelectedCode(), QStringLiteral("E "));
        // Escape in the browsed grid leaves with Cancel.
        WhenModal([&](QWidget *) {
            FS->TheGrid->setFocus();
            QTest::keyClick(FS->TheGrid, Qt::Key_Escape);
        });
        QCOMPARE(FS->ShowModal(), int(mrCancel));
        FS->Destroy();
    }

    void mainWindowCommands()
    {
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English"), QStringLiteral("French")});
        Main->OpenDatabase(DbFile, false);
        QPointer<TfrmGlossaryIndex> GI = Index();
        QVERIFY(GI);
        // The Glossary Index command brings the one window forward.
        auto *Other = MakeMdiChild<TTestGrid>();
        Activate(Other);
        // With another child active, the File command brings the same index forward as the active
        // subwindow and does not list it twice.
        Main->miFileGlossaryIndexClick();
        QCOMPARE(Index(), GI.data());
        QCOMPARE(Main->MdiArea->activeSubWindow(), GI->MdiSubWindow());
        QCOMPARE(Main->OwnedWindows().count(GI.data()), 1);
        // Define Font Styles runs the window modally.
        QString Title;
        // Define Font Styles runs the window modally; closing it from inside ends the run.
        WhenModal([&](QWidget *M) {
            Title = M->windowTitle();
            M->findChild<TfrmFontStyles *>()->CloseWindow();
        });
        Main->miFileDefineFontStylesClick();
        QCOMPARE(Title, QStringLiteral("Font Styles"));
    }

    void renderMainWindow()
    {
        const int A = NewGlossary(QStringLiteral("Medical"), {QStringLiteral("English"), QStringLiteral("French"),
                                                             QStringLiteral("German")});
        NewGlossary(QStringLiteral("Legal & Finance"), {QStringLiteral("English"), QStringLiteral("Spanish")});
        NewGlossary(QStringLiteral("A glossary whose name is far too long to fit in its column"),
                    {QStringLiteral("Italian")});
        // Forty-two expressions in Medical, so the count label shows 42 once Medical is current.
        AddExpressions(A, 42);
        Main->OpenDatabase(DbFile, false);
        TestDb().Config.DoExpressionCountInGlossaryIndex = true;
        TfrmGlossaryIndex *GI = ReopenIndex();
        GI->MdiSubWindow()->setGeometry(10, 10, 900, 420);
        // Column 1 is made red and bold through its title menu, each command from a freshly opened
        // menu.
        RightClickTitle(GI->TheGrid, 1);
        GI->miColColorRed->trigger();
        RightClickTitle(GI->TheGrid, 1);
        GI->miColBold->trigger();
        CloseOpenMenus();
        QVERIFY(GI->LocateGlossary(A));
        QCoreApplication::processEvents();
        const QImage Shot = Main->grab().toImage();
        // The picture is saved in a temporary folder that is removed when Shots goes out of scope.
        const QTemporaryDir Shots;
        QVERIFY(Shot.save(Shots.filePath(QStringLiteral("gridwindows.png"))));
        QCOMPARE(GI->lblExpressionCount->text(), QStringLiteral("42"));
    }
};

QV_TEST_MAIN(TestGridWindows)
#include "tst_gridwindows.moc"
