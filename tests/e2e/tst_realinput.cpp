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
        QSqlQuery Q(DatabaseConnection->Database());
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

private slots:
    void init()
    {
        StartTest(QStringLiteral("Typing.qvdl2"));
        NewGlossary(QStringLiteral("Medical"), {QStringLiteral("English"), QStringLiteral("German")});
        CloseDatabase();
        Main = MakeForm<TfrmMain>();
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
