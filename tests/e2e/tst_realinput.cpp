// The main road typed with real input events: the program runs on its own Xvfb
// server and xdotool types into it, so focus and window activation go through the
// window system as they do for a user (offscreen key clicks skip both).

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "ui/FormEditMemo.h"
#include "ui/FormExpressions.h"
#include "ui/FormGlossaryIndex.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QMdiArea>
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

class TestRealInput : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TScriptedDialogs> Dialogs;
    TFormPtr<TfrmMain> Main;
    QString DbFile;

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

private slots:
    void init()
    {
        Dir = std::make_unique<QTemporaryDir>();
        Dialogs = std::make_unique<TScriptedDialogs>();
        DbFile = Dir->filePath(QStringLiteral("Typing.qvdl2"));
        CreateDatabase(DbFile);
        OpenDatabase(DbFile);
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

    void cleanup()
    {
        DropModalTimers();
        Dialogs->VerifyDone();
        if (Main) {
            Main->MdiArea->closeAllSubWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Main.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeEditMemoDialog();
        FinalizeGlobal();
        Dialogs.reset();
        Dir.reset();
    }

    // Double-click the glossary in the Glossary Index, type two rows with Tab from
    // cell to cell and from the last cell to a new row, then leave the window.
    void typedRowsLandInTheGlossaryTheyWereTypedIn()
    {
        auto *Index = qobject_cast<TfrmGlossaryIndex *>(Main->frmGlossaryIndex.data());
        QVERIFY(Index);
        QTRY_VERIFY(Index->isVisible());
        TZRXTNTDBGrid *IndexGrid = Index->TheGrid;
        const int NameCol = IndexGrid->GridModel()->ColumnOfField(QStringLiteral("cGlosName"));
        QVERIFY(NameCol >= 0);
        const QRect Cell = IndexGrid->visualRect(IndexGrid->GridModel()->index(0, NameCol));
        DoubleClick(IndexGrid->viewport(), Cell.center());

        TfrmExpressions *Exp = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((Exp = Main->findChild<TfrmExpressions *>()) != nullptr, 5000);
        QTRY_VERIFY(Exp->TheGrid->hasFocus() || Exp->TheGrid->isAncestorOf(QApplication::focusWidget()));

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
        QCOMPARE(Rows(QStringLiteral("select cGlosName, cLang1, cLang2 from GLOS")),
                 (QList<QStringList>{{QStringLiteral("Medical"), QStringLiteral("English"), QStringLiteral("German")}}));
        // The focus stayed in the grid the user was typing in.
        QVERIFY(Exp->TheGrid->hasFocus() || Exp->TheGrid->isAncestorOf(QApplication::focusWidget()));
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
