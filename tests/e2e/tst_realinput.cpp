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
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyleHints>

#include <csignal>
#include <functional>
#include <sys/types.h>

namespace {

// How long one step (a server starting, a window opening, the input of one xdotool run
// taking effect) may take on a loaded machine.
constexpr int Patience = 30000;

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
    // The server writes its display number once it accepts connections.
    const QDeadlineTimer Deadline(Patience);
    while (!Deadline.hasExpired()) {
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

    // Runs xdotool with Args while this program keeps handling events, then waits until
    // Effect holds: the sign that this program has handled the input. False, with the
    // reason in a warning, when xdotool fails or the effect does not come.
    [[nodiscard]] static bool XDo(const QStringList &Args, const std::function<bool()> &Effect)
    {
        const QByteArray What = "xdotool " + Args.join(QLatin1Char(' ')).toUtf8();
        QProcess P;
        P.start(QStringLiteral("xdotool"), Args);
        if (!P.waitForStarted()) {
            qWarning("%s: did not start", What.constData());
            return false;
        }
        // Ended by the QProcess (by its process id) when it does not end in time.
        if (!QTest::qWaitFor([&P] { return P.state() == QProcess::NotRunning; }, Patience)) {
            qWarning("%s: did not end", What.constData());
            return false;
        }
        if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) {
            qWarning("%s: failed", What.constData());
            return false;
        }
        if (!QTest::qWaitFor(Effect, Patience)) {
            qWarning("%s: the input did not have the effect the test waits for", What.constData());
            return false;
        }
        return true;
    }
    // Types Text into the current cell: done once its editor shows Text.
    [[nodiscard]] static bool TypeInCell(const QString &Text)
    {
        return XDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), Text},
                   [Text] { return EditorText() == Text; });
    }
    [[nodiscard]] static bool Press(const QString &Keys, const std::function<bool()> &Effect)
    {
        return XDo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), Keys}, Effect);
    }
    // A click with Button at the screen position Pos.
    [[nodiscard]] static bool Click(const QPoint &Pos, int Button, const std::function<bool()> &Effect)
    {
        return XDo({QStringLiteral("mousemove"), QString::number(Pos.x()), QString::number(Pos.y()),
                    QStringLiteral("click"), QString::number(Button)},
                   Effect);
    }
    // The text of the cell editor that has the focus; empty when none has.
    static QString EditorText()
    {
        const auto *Editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return Editor ? Editor->text() : QString();
    }
    // The current cell of Grid is in Column.
    static std::function<bool()> InColumn(const TZRXTNTDBGrid *Grid, int Column)
    {
        return [Grid, Column] { return Grid->currentIndex().column() == Column; };
    }
    // Grid shows Rows rows and its current cell is in Column.
    static std::function<bool()> RowsAndColumn(const TZRXTNTDBGrid *Grid, int Rows, int Column)
    {
        return [Grid, Rows, Column] {
            return Grid->GridModel()->rowCount() == Rows && Grid->currentIndex().column() == Column;
        };
    }
    // No cell editor is open in the window's grid and its row is stored.
    static std::function<bool()> RowLeft(const TfrmExpressions *Exp)
    {
        return [Exp] { return !Exp->TheGrid->EditorMode() && Exp->DataSet()->State() == dsBrowse; };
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
        const QPoint G = Grid->viewport()->mapToGlobal(Grid->visualRect(Grid->GridModel()->index(0, NameCol)).center());
        TfrmExpressions *Exp = nullptr;
        const bool Opened = XDo({QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y()),
                                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")},
                                [&] { return (Exp = Main->findChild<TfrmExpressions *>()) != nullptr; });
        return Opened ? Exp : nullptr;
    }
    QList<QStringList> Glossaries() { return Rows(QStringLiteral("select cGlosName, cLang1, cLang2 from GLOS")); }
    const QList<QStringList> MedicalRow{{QStringLiteral("Medical"), QStringLiteral("English"), QStringLiteral("German")}};

    // The Expressions window of the glossary Medical opened on Terms (English, German).
    TfrmExpressions *OpenWithTerms(const QList<QStringList> &Terms)
    {
        AddExpressionRows(GlosNumOf(QStringLiteral("Medical")), Terms, TRowSlots::Used);
        TfrmExpressions *Exp = OpenByDoubleClick();
        if (Exp && !QTest::qWaitFor([Exp] { return FocusIn(Exp->TheGrid); }, Patience))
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
        QVERIFY(QTest::qWaitForWindowExposed(Main.get(), Patience));
        Main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Main.get(), Patience));
        Main->OpenDatabase(DbFile, false);
        QTRY_VERIFY_WITH_TIMEOUT(Main->frmGlossaryIndex, Patience);
    }

    void cleanup() { TearDown(); }

    // Double-click the glossary in the Glossary Index, type two rows with Tab from
    // cell to cell and from the last cell to a new row, then Tab on over the new row.
    void typedRowsLandInTheGlossaryTheyWereTypedIn()
    {
        TfrmExpressions *Exp = OpenByDoubleClick();
        QVERIFY(Exp);
        TZRXTNTDBGrid *Grid = Exp->TheGrid;
        QTRY_VERIFY_WITH_TIMEOUT(FocusIn(Grid), Patience);

        // An empty glossary: Down starts the first row, as the user learns from the grid.
        QVERIFY(Press(QStringLiteral("Down"), [Exp] { return Exp->DataSet()->State() == dsInsert; }));
        QVERIFY(TypeInCell(QStringLiteral("abdomen")));
        QVERIFY(Press(QStringLiteral("Tab"), InColumn(Grid, 1)));
        QVERIFY(TypeInCell(QStringLiteral("Bauch")));
        // Tab in the last cell stores the row and starts a new one.
        QVERIFY(Press(QStringLiteral("Tab"), RowsAndColumn(Grid, 2, 0)));
        QVERIFY(TypeInCell(QStringLiteral("liver")));
        QVERIFY(Press(QStringLiteral("Tab"), InColumn(Grid, 1)));
        QVERIFY(TypeInCell(QStringLiteral("Leber")));
        QVERIFY(Press(QStringLiteral("Tab"), RowsAndColumn(Grid, 3, 0)));
        QVERIFY(Press(QStringLiteral("Tab"), InColumn(Grid, 1)));
        QVERIFY(Press(QStringLiteral("Tab"), InColumn(Grid, 0)));

        const QString Table = TExpTable::TableNameOf(Exp->GlossaryNumber());
        QCOMPARE(Rows(QStringLiteral("select cExp1, cExp2 from %1 order by iExpNum").arg(Table)),
                 (QList<QStringList>{{QStringLiteral("abdomen"), QStringLiteral("Bauch")},
                                     {QStringLiteral("liver"), QStringLiteral("Leber")}}));
        QCOMPARE(Glossaries(), MedicalRow);
        // The focus stayed in the grid the user was typing in.
        QVERIFY(FocusIn(Grid));
    }

    // A row left in the cell editor is stored when the user clicks into the Glossary
    // Index; the Glossary Index's own row stays as it was.
    void clickingAnotherWindowStoresTheTypedRow()
    {
        TfrmExpressions *Exp = OpenByDoubleClick();
        QVERIFY(Exp);
        QTRY_VERIFY_WITH_TIMEOUT(FocusIn(Exp->TheGrid), Patience);
        QVERIFY(TypeInCell(QStringLiteral("abdomen")));
        QVERIFY(Press(QStringLiteral("Tab"), InColumn(Exp->TheGrid, 1)));
        QVERIFY(TypeInCell(QStringLiteral("Bauch")));
        TZRXTNTDBGrid *IndexGrid = Index()->TheGrid;
        const QRect Cell = IndexGrid->visualRect(IndexGrid->GridModel()->index(0, 1));
        const QPoint G = IndexGrid->viewport()->mapToGlobal(Cell.center());
        QVERIFY(Click(G, 1, [IndexGrid] { return FocusIn(IndexGrid); }));
        QVERIFY(TypeInCell(QStringLiteral("x")));
        QVERIFY(Press(QStringLiteral("Escape"), [IndexGrid] { return !IndexGrid->EditorMode(); }));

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
        TZRXTNTDBGrid *Grid = Exp->TheGrid;
        QTRY_VERIFY_WITH_TIMEOUT(FocusIn(Grid), Patience);
        QVERIFY(TypeInCell(QStringLiteral("heart")));
        QVERIFY(Press(QStringLiteral("Tab"), InColumn(Grid, 1)));
        QVERIFY(TypeInCell(QStringLiteral("Herz")));
        QVERIFY(Press(QStringLiteral("Tab"), RowsAndColumn(Grid, 2, 0)));
        QVERIFY(Press(QStringLiteral("Down"), RowLeft(Exp)));
        QPointer<TfrmExpressions> Guard(Exp);
        const auto MenuOpen = [] { return QApplication::activePopupWidget() != nullptr; };
        const auto MenuClosed = [] { return QApplication::activePopupWidget() == nullptr; };
        const QRect Cell = Grid->visualRect(Grid->GridModel()->index(0, 0));
        const QPoint G = Grid->viewport()->mapToGlobal(Cell.center());
        QVERIFY(Click(G, 3, MenuOpen));
        QVERIFY(Press(QStringLiteral("Escape"), MenuClosed));
        QVERIFY(Guard);
        QVERIFY(Guard->isVisible());
        // The window's menu merged into the main window's menu bar.
        QMenuBar *Bar = Main->MenuBar();
        const QRect Item = Bar->actionGeometry(Exp->miGrid->menuAction());
        QVERIFY(Item.isValid());
        const QPoint M = Bar->mapToGlobal(Item.center());
        QVERIFY(Click(M, 1, MenuOpen));
        QVERIFY(Press(QStringLiteral("Escape"), MenuClosed));
        // A moment in which an Escape handled twice would close the window as well.
        QTest::qWait(100);
        QVERIFY(Guard);
        QVERIFY(Click(G, 1, [Grid] { return FocusIn(Grid); }));
        QVERIFY(Press(QStringLiteral("Escape"), [&Guard] { return !Guard || !Guard->isVisible(); }));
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
            QVERIFY(Click(G, 1, [Grid, English, Column] {
                const QModelIndex Current = Grid->currentIndex();
                return Current.column() == Column
                       && Grid->GridModel()->index(Current.row(), 0).data().toString() == English;
            }));
            const QModelIndex Current = Grid->currentIndex();
            QCOMPARE(Grid->GridModel()->index(Current.row(), 0).data().toString(), English);
            QCOMPARE(Current.column(), Column);
            QCOMPARE(Grid->selectionModel()->selectedIndexes(), QModelIndexList{Current});
            QVERIFY(TypeInCell(Step[2]));
        }
        // Up stores the last row typed in.
        QVERIFY(Press(QStringLiteral("Up"), RowLeft(Exp)));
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
        // One xdotool run: the first key follows the click by one key's delay. Once the
        // last key is in the editor, what went in is compared below.
        QVERIFY(XDo({QStringLiteral("mousemove"), QString::number(G.x()), QString::number(G.y()),
                     QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("type"), QStringLiteral("--delay"),
                     QStringLiteral("120"), QStringLiteral("abcdefghijkl")},
                    [] { return EditorText().endsWith(QLatin1Char('l')); }));
        QVERIFY(Press(QStringLiteral("Down"), RowLeft(Exp)));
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

        const auto NoEditor = [Grid] { return !Grid->EditorMode(); };

        QVERIFY(TypeInCell(QStringLiteral("x")));
        QVERIFY(Press(QStringLiteral("ctrl+z"), [] { return EditorText() == QStringLiteral("fever"); }));
        QVERIFY(Grid->EditorMode());
        QVERIFY(Press(QStringLiteral("Escape"), NoEditor));
        QVERIFY(Guard && Guard->isVisible());
        QCOMPARE(Exp->DataSet()->State(), dsBrowse);
        QVERIFY(FocusIn(Grid));

        // A row being edited, with a second cell's editor open.
        QVERIFY(TypeInCell(QStringLiteral("x")));
        QVERIFY(Press(QStringLiteral("Tab"), InColumn(Grid, 1)));
        QVERIFY(TypeInCell(QStringLiteral("y")));
        QCOMPARE(Exp->DataSet()->State(), dsEdit);
        QVERIFY(Press(QStringLiteral("Escape"), NoEditor));
        QVERIFY(Guard && Guard->isVisible());
        QCOMPARE(Exp->DataSet()->State(), dsEdit);
        QCOMPARE(Cell(0), QStringLiteral("x"));
        QCOMPARE(Cell(1), QStringLiteral("Fieber"));
        QVERIFY(Press(QStringLiteral("Escape"), [Exp] { return Exp->DataSet()->State() == dsBrowse; }));
        QVERIFY(Guard && Guard->isVisible());
        QCOMPARE(Cell(0), QStringLiteral("fever"));

        QVERIFY(Press(QStringLiteral("Escape"), [&Guard] { return !Guard || !Guard->isVisible(); }));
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
        QTRY_VERIFY_WITH_TIMEOUT(FocusIn(GI->TheGrid), Patience);
        QVERIFY(Press(QStringLiteral("F1"), [] {
            return THelpWindow::Instance() && QApplication::activeWindow() == THelpWindow::Instance();
        }));
        QCOMPARE(THelpWindow::Instance()->Browser()->source(), HelpTopicUrl(20));

        QMenuBar *Bar = Main->MenuBar();
        const QPoint Menu = Bar->mapToGlobal(Bar->actionGeometry(Main->miUtilities->menuAction()).center());
        QVERIFY(Click(Menu, 1, [this] { return Main->miUtilities->isVisible(); }));
        QCOMPARE(QApplication::activeWindow(), THelpWindow::Instance());
        const QPoint Item = Main->miUtilities->mapToGlobal(
            Main->miUtilities->actionGeometry(Main->miUtilitiesConfiguration).center());

        // The dialog's own loop runs inside the click: what happens in it is scripted here.
        // The dialog is closed whatever happens in it, so that the test goes on.
        QWidget *DialogParent = nullptr;
        bool DialogActive = false;
        bool HelpCame = false;
        QUrl Shown;
        bool HelpOverTheDialog = false;
        WhenModal([&](QWidget *Dialog) {
            DialogParent = Dialog->parentWidget();
            DialogActive = QTest::qWaitFor([Dialog] { return QApplication::activeWindow() == Dialog; }, Patience);
            if (DialogActive) {
                // Longer than the waits of one step: only a program that hangs runs into it.
                THangGuard Guard(QStringLiteral("F1 in the Configuration dialog"), 90, [] { StopXvfb(); });
                HelpCame = Press(QStringLiteral("F1"),
                                 [] { return THelpWindow::Instance() && THelpWindow::Instance()->isVisible(); });
            }
            if (HelpCame) {
                Shown = THelpWindow::Instance()->Browser()->source();
                HelpOverTheDialog = THelpWindow::Instance()->parentWidget() == Dialog;
            }
            if (Main->frmConfiguration)
                Main->frmConfiguration->CloseWindow();
        });
        QVERIFY(Click(Item, 1, [this] { return !Main->frmConfiguration; }));
        QVERIFY(DialogActive);
        QVERIFY(HelpCame);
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
        // The two clicks of a double-click are 80 ms apart when xdotool sends them; a
        // loaded machine may hand them to the program further apart than the usual
        // 400 ms, which would make them two single clicks.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(2000);
        TestRealInput Tc;
        QTEST_SET_MAIN_SOURCE_PATH
        Rc = QTest::qExec(&Tc, argc, argv);
    }
    StopXvfb();
    return Rc;
}

#include "tst_realinput.moc"
