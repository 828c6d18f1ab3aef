// The main road typed with real input events: the program runs on its own Xvfb
// server and xdotool types into it, so focus and window activation go through the
// window system as they do for a user (offscreen key clicks skip both).

#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "ui/base/HelpWindow.h"
#include "ui/grid/FormEditMemo.h"
#include "ui/windows/FormExpressions.h"
#include "ui/windows/FormGlossaryIndex.h"
#include "ui/shell/FormMain.h"

#include <QApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>

#include <csignal>
#include <sys/types.h>

namespace {

qint64 XvfbPid = 0;

// Starts a private Xvfb and points DISPLAY at it; false when none can run here.
bool StartXvfb()
{
    const QString Xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (Xvfb.isEmpty())
        return false;
    QProcess P;
    P.setProgram(Xvfb);
    P.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    P.setStandardErrorFile(QProcess::nullDevice());
    qint64 Pid = 0;
    // Detached, so that the server outlives this QProcess; its display number comes on stdout.
    QTemporaryFile Out;
    if (!Out.open())
        return false;
    P.setStandardOutputFile(Out.fileName());
    if (!P.startDetached(&Pid))
        return false;
    XvfbPid = Pid;
    for (int I = 0; I < 500; ++I) {
        QFile F(Out.fileName());
        if (F.open(QIODevice::ReadOnly)) {
            const QByteArray Line = F.readAll().trimmed();
            if (!Line.isEmpty()) {
                qputenv("DISPLAY", ":" + Line);
                return true;
            }
        }
        QThread::msleep(10);
    }
    return false;
}

void StopXvfb()
{
    if (XvfbPid > 0)
        ::kill(pid_t(XvfbPid), SIGTERM);
    XvfbPid = 0;
}

} // namespace

class TestRealInput : public TMainWindowFixture<> {
    Q_OBJECT

    // Runs xdotool with Args while this program keeps handling events.
    void XDo(const QStringList &Args)
    {
        QProcess P;
        P.start(QStringLiteral("xdotool"), Args);
        QVERIFY(P.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(P.state() == QProcess::NotRunning, 20000);
        QCOMPARE(P.exitCode(), 0);
        // Let the last events arrive and be handled.
        QTest::qWait(150);
    }
    void Type(const QString &Text) { XDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), Text}); }
    void Press(const QString &Keys) { XDo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), Keys}); }
    void DoubleClick(QWidget *W, const QPoint &Pos)
    {
        const QPoint G = W->mapToGlobal(Pos);
        XDo({QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y())});
        XDo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
    }
    QList<QStringList> Rows(const QString &Sql)
    {
        QList<QStringList> R;
        QSqlQuery Q(TestDb().Connection->Database());
        if (!Q.exec(Sql))
            return R;
        while (Q.next()) {
            QStringList Row;
            for (int I = 0; I < Q.record().count(); ++I)
                Row << Q.value(I).toString();
            R << Row;
        }
        return R;
    }

    TfrmGlossaryIndex *Index() const { return qobject_cast<TfrmGlossaryIndex *>(Main->frmGlossaryIndex.data()); }
    static bool FocusIn(QWidget *W) { return W->hasFocus() || W->isAncestorOf(QApplication::focusWidget()); }
    // The Expressions window of the first glossary, opened by double-clicking its
    // name in the Glossary Index.
    TfrmExpressions *OpenByDoubleClick()
    {
        TfrmGlossaryIndex *GI = Index();
        if (!GI)
            return nullptr;
        TZRXTNTDBGrid *Grid = GI->TheGrid;
        const int NameCol = Grid->GridModel()->ColumnOfField(QStringLiteral("cGlosName"));
        DoubleClick(Grid->viewport(), Grid->visualRect(Grid->GridModel()->index(0, NameCol)).center());
        TfrmExpressions *Exp = nullptr;
        for (int I = 0; I < 100 && !(Exp = Main->findChild<TfrmExpressions *>()); ++I)
            QTest::qWait(50);
        return Exp;
    }
    QList<QStringList> Glossaries() { return Rows(QStringLiteral("select cGlosName, cLang1, cLang2 from GLOS")); }
    const QList<QStringList> MedicalRow{{QStringLiteral("Medical"), QStringLiteral("English"), QStringLiteral("German")}};

    // The Expressions window of the glossary Medical opened on Terms (English, German).
    TfrmExpressions *OpenWithTerms(const QList<QStringList> &Terms)
    {
        AddExpressionRows(GlosNumOf(QStringLiteral("Medical")), Terms, TRowSlots::Used);
        TfrmExpressions *Exp = OpenByDoubleClick();
        if (Exp && !QTest::qWaitFor([Exp] { return FocusIn(Exp->TheGrid); }))
            return nullptr;
        return Exp;
    }
    // The stored terms of the window's glossary (English, German) in English order.
    QList<QStringList> StoredTerms(const TfrmExpressions *Exp)
    {
        return Rows(QStringLiteral("select cExp1, cExp2 from %1 order by cExp1").arg(TExpTable::TableNameOf(Exp->GlossaryNumber())));
    }
    // The screen position of the centre of a grid cell.
    static QPoint CellCentre(const TZRXTNTDBGrid *Grid, int Row, int Column)
    {
        return Grid->viewport()->mapToGlobal(Grid->visualRect(Grid->GridModel()->index(Row, Column)).center());
    }
    // The row of the grid whose first column shows Text; -1 when none does.
    static int RowShowing(const TZRXTNTDBGrid *Grid, const QString &Text)
    {
        for (int Row = 0; Row < Grid->GridModel()->rowCount(); ++Row)
            if (Grid->GridModel()->index(Row, 0).data().toString() == Text)
                return Row;
        return -1;
    }

private slots:
    void init()
    {
        StartTest(QStringLiteral("Typing.qvdl2"));
        NewGlossary(QStringLiteral("Medical"), {QStringLiteral("English"), QStringLiteral("German")});
        TestDb().Close();
        Main = MakeForm<TfrmMain>(RunState->Session);
        Main->RunStartUpOnShow = false;
        Main->setGeometry(40, 40, 1100, 760);
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main.get()));
        Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Main.get()));
        Main->OpenDatabase(DbFile, false);
        QTRY_VERIFY(Main->frmGlossaryIndex);
    }

    void cleanup() { TearDown(); }

    // Double-click the glossary in the Glossary Index, type two rows with Tab from
    // cell to cell and from the last cell to a new row, then Tab on over the new row.
    void typedRowsLandInTheGlossaryTheyWereTypedIn()
    {
        TfrmExpressions *Exp = OpenByDoubleClick();
        QVERIFY(Exp);
        QTRY_VERIFY(FocusIn(Exp->TheGrid));

        // An empty glossary: Down starts the first row, as the user learns from the grid.
        Press(QStringLiteral("Down"));
        Type(QStringLiteral("abdomen"));
        Press(QStringLiteral("Tab"));
        Type(QStringLiteral("Bauch"));
        Press(QStringLiteral("Tab"));
        Type(QStringLiteral("liver"));
        Press(QStringLiteral("Tab"));
        Type(QStringLiteral("Leber"));
        Press(QStringLiteral("Tab"));
        Press(QStringLiteral("Tab"));
        Press(QStringLiteral("Tab"));

        const QString Table = TExpTable::TableNameOf(Exp->GlossaryNumber());
        QCOMPARE(Rows(QStringLiteral("select cExp1, cExp2 from %1 order by iExpNum").arg(Table)),
                 (QList<QStringList>{{QStringLiteral("abdomen"), QStringLiteral("Bauch")},
                                     {QStringLiteral("liver"), QStringLiteral("Leber")}}));
        QCOMPARE(Glossaries(), MedicalRow);
        // The focus stayed in the grid the user was typing in.
        QVERIFY(FocusIn(Exp->TheGrid));
    }

    // A row left in the cell editor is stored when the user clicks into the Glossary
    // Index; the Glossary Index's own row stays as it was.
    void clickingAnotherWindowStoresTheTypedRow()
    {
        TfrmExpressions *Exp = OpenByDoubleClick();
        QVERIFY(Exp);
        QTRY_VERIFY(FocusIn(Exp->TheGrid));
        Type(QStringLiteral("abdomen"));
        Press(QStringLiteral("Tab"));
        Type(QStringLiteral("Bauch"));
        TZRXTNTDBGrid *IndexGrid = Index()->TheGrid;
        const QRect Cell = IndexGrid->visualRect(IndexGrid->GridModel()->index(0, 1));
        const QPoint G = IndexGrid->viewport()->mapToGlobal(Cell.center());
        XDo({QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y()), QStringLiteral("click"),
             QStringLiteral("1")});
        QTRY_VERIFY(FocusIn(IndexGrid));
        Type(QStringLiteral("x"));
        Press(QStringLiteral("Escape"));

        const QString Table = TExpTable::TableNameOf(Exp->GlossaryNumber());
        QCOMPARE(Rows(QStringLiteral("select cExp1, cExp2 from %1").arg(Table)),
                 (QList<QStringList>{{QStringLiteral("abdomen"), QStringLiteral("Bauch")}}));
        QCOMPARE(Glossaries(), MedicalRow);
        QCOMPARE(Exp->DataSet()->State(), dsBrowse);
    }

    // Escape closes an open menu and nothing else; the next Escape closes the window.
    void escapeInAMenuClosesOnlyTheMenu()
    {
        TfrmExpressions *Exp = OpenByDoubleClick();
        QVERIFY(Exp);
        QTRY_VERIFY(FocusIn(Exp->TheGrid));
        Type(QStringLiteral("heart"));
        Press(QStringLiteral("Tab"));
        Type(QStringLiteral("Herz"));
        Press(QStringLiteral("Tab"));
        Press(QStringLiteral("Down"));
        QTRY_COMPARE(Exp->DataSet()->State(), dsBrowse);
        QPointer<TfrmExpressions> Guard(Exp);
        const QRect Cell = Exp->TheGrid->visualRect(Exp->TheGrid->GridModel()->index(0, 0));
        const QPoint G = Exp->TheGrid->viewport()->mapToGlobal(Cell.center());
        XDo({QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y()), QStringLiteral("click"),
             QStringLiteral("3")});
        QTRY_VERIFY(QApplication::activePopupWidget());
        Press(QStringLiteral("Escape"));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(Guard);
        QVERIFY(Guard->isVisible());
        // The window's menu merged into the main window's menu bar.
        QMenuBar *Bar = Main->MenuBar();
        const QRect Item = Bar->actionGeometry(Exp->miGrid->menuAction());
        QVERIFY(Item.isValid());
        const QPoint M = Bar->mapToGlobal(Item.center());
        XDo({QStringLiteral("mousemove"), QString::number(M.x()), QString::number(M.y()), QStringLiteral("click"),
             QStringLiteral("1")});
        QTRY_VERIFY(QApplication::activePopupWidget());
        Press(QStringLiteral("Escape"));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTest::qWait(100);
        QVERIFY(Guard);
        XDo({QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y()), QStringLiteral("click"),
             QStringLiteral("1")});
        QTRY_VERIFY(FocusIn(Exp->TheGrid));
        Press(QStringLiteral("Escape"));
        QTRY_VERIFY(!Guard || !Guard->isVisible());
    }

    // A click on a cell of another row while a cell is being typed in stores the row
    // typed in (re-sorted when its English changed) and makes the clicked cell
    // current, the one the next typing goes into.
    void typingAfterAClickGoesIntoTheClickedCell_data()
    {
        using TRows = QList<QStringList>;
        QTest::addColumn<TRows>("Terms");
        // Each step: the English of the row to click, the column clicked, the text typed.
        QTest::addColumn<TRows>("Steps");
        QTest::addColumn<TRows>("Stored");
        const auto L = [](std::initializer_list<const char *> Texts) {
            QStringList R;
            for (const char *T : Texts)
                R << QString::fromUtf8(T);
            return R;
        };
        QTest::newRow("German cells, same order")
            << TRows{L({"cough", ""}), L({"fever", ""}), L({"headache", ""})}
            << TRows{L({"cough", "1", "Husten"}), L({"fever", "1", "Fieber"}), L({"headache", "1", "Kopfschmerz"})}
            << TRows{L({"cough", "Husten"}), L({"fever", "Fieber"}), L({"headache", "Kopfschmerz"})};
        QTest::newRow("clicked row moved up by the post")
            << TRows{L({"apple", "Apfel"}), L({"banana", "Banane"}), L({"cherry", "Kirsche"}), L({"date", "Dattel"})}
            << TRows{L({"apple", "0", "zucchini"}), L({"cherry", "1", "Sauerkirsche"}), L({"date", "0", "elderberry"})}
            << TRows{L({"banana", "Banane"}), L({"cherry", "Sauerkirsche"}), L({"elderberry", "Dattel"}),
                     L({"zucchini", "Apfel"})};
        QTest::newRow("clicked row moved down by the post")
            << TRows{L({"apple", "Apfel"}), L({"banana", "Banane"}), L({"cherry", "Kirsche"}), L({"date", "Dattel"})}
            << TRows{L({"date", "0", "aardvark"}), L({"banana", "1", "Kochbanane"})}
            << TRows{L({"aardvark", "Dattel"}), L({"apple", "Apfel"}), L({"banana", "Kochbanane"}),
                     L({"cherry", "Kirsche"})};
    }
    void typingAfterAClickGoesIntoTheClickedCell()
    {
        QFETCH(QList<QStringList>, Terms);
        QFETCH(QList<QStringList>, Steps);
        QFETCH(QList<QStringList>, Stored);
        const TStrayEditorWarnings Warnings;
        TfrmExpressions *Exp = OpenWithTerms(Terms);
        QVERIFY(Exp);
        TZRXTNTDBGrid *Grid = Exp->TheGrid;
        for (const QStringList &Step : Steps) {
            const QString English = Step[0];
            const int Column = Step[1].toInt();
            const int Row = RowShowing(Grid, English);
            QVERIFY2(Row >= 0, qPrintable(English));
            const QPoint G = CellCentre(Grid, Row, Column);
            XDo({QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
            const QModelIndex Current = Grid->currentIndex();
            QCOMPARE(Grid->GridModel()->index(Current.row(), 0).data().toString(), English);
            QCOMPARE(Current.column(), Column);
            QCOMPARE(Grid->selectionModel()->selectedIndexes(), QModelIndexList{Current});
            Type(Step[2]);
        }
        // Up stores the last row typed in.
        Press(QStringLiteral("Up"));
        QTRY_COMPARE(Exp->DataSet()->State(), dsBrowse);
        QCOMPARE(StoredTerms(Exp), Stored);
        QCOMPARE(Warnings.Seen, QStringList());
    }

    // Typing at once after a click on the cell that is already current: every key
    // goes into the cell, none is lost while the grid tells a click from a double-click.
    void typingRightAfterAClickOnTheCurrentCell()
    {
        const TStrayEditorWarnings Warnings;
        TfrmExpressions *Exp = OpenWithTerms({{QStringLiteral("fever"), QStringLiteral("Fieber")},
                                              {QStringLiteral("nausea"), QStringLiteral("Brechreiz")}});
        QVERIFY(Exp);
        TZRXTNTDBGrid *Grid = Exp->TheGrid;
        QCOMPARE(Grid->currentIndex(), Grid->GridModel()->index(0, 0));
        const QPoint G = CellCentre(Grid, 0, 0);
        // One xdotool run: the first key follows the click by one key's delay.
        XDo({QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y()), QStringLiteral("click"),
             QStringLiteral("1"), QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("120"),
             QStringLiteral("abcdefghijkl")});
        Press(QStringLiteral("Down"));
        QTRY_COMPARE(Exp->DataSet()->State(), dsBrowse);
        QCOMPARE(StoredTerms(Exp), (QList<QStringList>{{QStringLiteral("abcdefghijkl"), QStringLiteral("Fieber")},
                                                       {QStringLiteral("nausea"), QStringLiteral("Brechreiz")}}));
        QCOMPARE(Warnings.Seen, QStringList());
    }

    // Escape ends an edit a step at a time: an open cell editor first (its text
    // dropped, also when undo took it back to the cell's text), then the row's edit;
    // only in browse state with no editor open does it close the window.
    void escapeEndsTheEditBeforeItClosesTheWindow()
    {
        const TStrayEditorWarnings Warnings;
        TfrmExpressions *Exp = OpenWithTerms({{QStringLiteral("fever"), QStringLiteral("Fieber")}});
        QVERIFY(Exp);
        QPointer<TfrmExpressions> Guard(Exp);
        TZRXTNTDBGrid *Grid = Exp->TheGrid;
        const auto Cell = [Grid](int Column) { return Grid->GridModel()->index(0, Column).data().toString(); };

        Type(QStringLiteral("x"));
        Press(QStringLiteral("ctrl+z"));
        QVERIFY(Grid->EditorMode());
        Press(QStringLiteral("Escape"));
        QVERIFY(Guard && Guard->isVisible());
        QVERIFY(!Grid->EditorMode());
        QCOMPARE(Exp->DataSet()->State(), dsBrowse);
        QVERIFY(FocusIn(Grid));

        // A row being edited, with a second cell's editor open.
        Type(QStringLiteral("x"));
        Press(QStringLiteral("Tab"));
        Type(QStringLiteral("y"));
        QCOMPARE(Exp->DataSet()->State(), dsEdit);
        Press(QStringLiteral("Escape"));
        QVERIFY(Guard && Guard->isVisible());
        QVERIFY(!Grid->EditorMode());
        QCOMPARE(Exp->DataSet()->State(), dsEdit);
        QCOMPARE(Cell(0), QStringLiteral("x"));
        QCOMPARE(Cell(1), QStringLiteral("Fieber"));
        Press(QStringLiteral("Escape"));
        QVERIFY(Guard && Guard->isVisible());
        QCOMPARE(Exp->DataSet()->State(), dsBrowse);
        QCOMPARE(Cell(0), QStringLiteral("fever"));

        Press(QStringLiteral("Escape"));
        QTRY_VERIFY(!Guard || !Guard->isVisible());
        QCOMPARE(Rows(QStringLiteral("select cExp1, cExp2 from %1").arg(TExpTable::TableNameOf(GlosNumOf(QStringLiteral("Medical"))))),
                 (QList<QStringList>{{QStringLiteral("fever"), QStringLiteral("Fieber")}}));
        QCOMPARE(Warnings.Seen, QStringList());
    }

    // F1 in the Glossary Index opens the help window, which becomes the active window.
    // Utilities > Configuration, clicked while it still is (no window manager moves the
    // focus on a click), opens over the main window, and F1 in it shows its topic in the
    // help window: the program goes on instead of hanging.
    void helpInADialogOpenedWhileTheHelpWindowIsActive()
    {
        TfrmGlossaryIndex *GI = Index();
        QVERIFY(GI);
        QTRY_VERIFY(FocusIn(GI->TheGrid));
        Press(QStringLiteral("F1"));
        QTRY_VERIFY(THelpWindow::Instance() && QApplication::activeWindow() == THelpWindow::Instance());
        QCOMPARE(THelpWindow::Instance()->Browser()->source(), HelpTopicUrl(20));

        QMenuBar *Bar = Main->MenuBar();
        const QPoint Menu = Bar->mapToGlobal(Bar->actionGeometry(Main->miUtilities->menuAction()).center());
        XDo({QStringLiteral("mousemove"), QString::number(Menu.x()), QString::number(Menu.y()),
             QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY(Main->miUtilities->isVisible());
        QCOMPARE(QApplication::activeWindow(), THelpWindow::Instance());
        const QPoint Item = Main->miUtilities->mapToGlobal(
            Main->miUtilities->actionGeometry(Main->miUtilitiesConfiguration).center());

        // The dialog's own loop runs inside the click: what happens in it is scripted here.
        QWidget *DialogParent = nullptr;
        QUrl Shown;
        bool HelpOverTheDialog = false;
        WhenModal([&](QWidget *Dialog) {
            DialogParent = Dialog->parentWidget();
            QTRY_COMPARE(QApplication::activeWindow(), Dialog);
            {
                THangGuard Guard(QStringLiteral("F1 in the Configuration dialog"), 60, [] { StopXvfb(); });
                Press(QStringLiteral("F1"));
                QTRY_VERIFY(THelpWindow::Instance() && THelpWindow::Instance()->isVisible());
            }
            Shown = THelpWindow::Instance()->Browser()->source();
            HelpOverTheDialog = THelpWindow::Instance()->parentWidget() == Dialog;
            if (Main->frmConfiguration)
                Main->frmConfiguration->CloseWindow();
        });
        XDo({QStringLiteral("mousemove"), QString::number(Item.x()), QString::number(Item.y()),
             QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY(!Main->frmConfiguration);
        QCOMPARE(DialogParent, Main.get());
        QCOMPARE(Shown, HelpTopicUrl(60));
        QVERIFY(HelpOverTheDialog);
    }
};

int main(int argc, char *argv[])
{
    SetUpTestEnvironment();
    if (!StartXvfb()) {
        qWarning("Xvfb is not installed: the real-input tests need it (scripts/install-deps.sh installs it)");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int Rc;
    {
        QApplication App(argc, argv);
        TestRealInput Tc;
        QTEST_SET_MAIN_SOURCE_PATH
        Rc = QTest::qExec(&Tc, argc, argv);
    }
    StopXvfb();
    return Rc;
}

#include "tst_realinput.moc"
