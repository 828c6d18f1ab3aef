// The News window from the main window, against a real FTP peer.

#include "tests/common/TestData.h"
#include "../common/TestEnv.h"
#include "FtpPeer.h"
#include "online/FormNews.h"
#include "online/OnlineCommands.h"
#include "ui/shell/FormMain.h"

#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>

namespace {

const QByteArray News = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
                        "\\qc{\\b\\fs32 Quovadrel UE News}\\par\\pard\\cf1 Version 2.2 is out\\cf0 .\\par"
                        "\\'93Caf\\'e9\\'94 {\\i glossaries} now sort faster.\\par}";
const QByteArray History = "{\\rtf1 {\\b 2.2}\\tab Faster sorting\\par {\\b 2.1}\\tab First release\\par}";

// Triggers the Help menu's News action the way a user would, then reads back the form the main
// window keeps in frmNews; the cast yields null when that pointer holds no TfrmNews, which Open
// treats as failure.
TfrmNews *OpenNews(TfrmMain *Main)
{
    Main->miHelpNews->trigger();
    return qobject_cast<TfrmNews *>(Main->frmNews.data());
}

// A main window shown, with a News window opened from it whose fetch has ended.
struct TNewsRun {
    // Declared before Main so that it is constructed first and Main is built on a live Session.
    TTestSession Test;
    TFormPtr<TfrmMain> Main = MakeForm<TfrmMain>(Test.Session);
    TfrmNews *News = nullptr;
    // Returns false when no News window appeared or when Loaded() is still false after 20 seconds;
    // only after a true result are the tabs' contents worth checking.
    bool Open()
    {
        // Start-up work on show is switched off, so the News fetch is the only traffic the peer
        // sees.
        Main->RunStartUpOnShow = false;
        Main->show();
        News = OpenNews(Main.get());
        return News && QTest::qWaitFor([this] { return News->Loaded(); }, 20000);
    }
};

} // namespace

class TestNews : public QObject {
    Q_OBJECT

    QString FPython;

private slots:
    void initTestCase()
    {
        InstallOnlineCommands();
        FPython = FindFtpPython();
        // An empty path means no usable interpreter, and every test in the class is then skipped
        // rather than failed.
        if (FPython.isEmpty())
            QSKIP("python3 with pyftpdlib is not installed");
    }

    // Both tabs are filled from one session; opening News again brings the same window
    // forward without a second fetch.
    void bothTabsOnce()
    {
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython));
        UseFtpPeer(Peer);
        // Both files are on the peer before Open, whose wait for Loaded covers the whole fetch.
        Peer.Put(NewsFileName, News);
        Peer.Put(VersionHistoryFileName, History);
        // Nothing is expected here, so VerifyDone below holds only if the fetch raised no dialog.
        TScriptedDialogs Dialogs;
        TNewsRun Run;
        QVERIFY(Run.Open());
        TfrmNews *W = Run.News;
        Dialogs.VerifyDone();
        QCOMPARE(W->Caption(), QStringLiteral("Quovadrel UE News"));
        QCOMPARE(W->PageControl1->currentIndex(), 0);
        QCOMPARE(W->PageControl1->tabText(1), QStringLiteral("Version History"));
        QCOMPARE(W->richNews->toPlainText(),
                 QString::fromUtf8("Quovadrel UE News\nVersion 2.2 is out.\n“Café” glossaries now sort faster.\n"));
        const QTextBlock Title = W->richNews->document()->begin();
        // The mask drops any vertical flags, so only the horizontal alignment set by \qc is
        // compared.
        QCOMPARE(Title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(Title.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        // \fs32 counts half-points, so the title is 16 pt.
        QCOMPARE(Title.begin().fragment().charFormat().fontPointSize(), 16.0);
        // The second block is "Version 2.2 is out"; its first fragment carries \cf1, and colour
        // table entry 1 is (200,0,0), because entry 0 is the empty one before the first semicolon.
        QCOMPARE(Title.next().begin().fragment().charFormat().foreground().color(), QColor(200, 0, 0));
        QCOMPARE(W->richVersionHistory->toPlainText(), QStringLiteral("2.2\tFaster sorting\n2.1\tFirst release\n"));
        QVERIFY(W->richNews->isReadOnly() && W->richVersionHistory->isReadOnly());

        QVERIFY(!W->grab().isNull());
        // A screenshot of the framed window is saved only when this variable names a file; the
        // grab above always runs.
        const QString Shot = qEnvironmentVariable("QUOVADREL_NEWS_SCREENSHOT");
        if (!Shot.isEmpty())
            W->MdiSubWindow()->grab().save(Shot);

        // A second trigger must hand back the same window; processEvents gives any second fetch
        // the chance to start before the log is read, so the counts of one below mean nothing was
        // fetched again.
        QCOMPARE(OpenNews(Run.Main.get()), W);
        QCoreApplication::processEvents();
        const QStringList Log = Peer.Commands();
        QCOMPARE(Log.filter(QStringLiteral("RETR ") + NewsFileName).size(), 1);
        QCOMPARE(Log.filter(QStringLiteral("RETR ") + VersionHistoryFileName).size(), 1);
        // A single USER line means both files came over one login.
        QCOMPARE(Log.filter(QRegularExpression(QStringLiteral("^USER "))).size(), 1);
        QVERIFY(Log.indexOf(QStringLiteral("TYPE A")) < Log.indexOf(QStringLiteral("RETR ") + NewsFileName));
        QVERIFY(W->CloseWindow());
    }

    // A missing version history keeps the news and shows the error; a dead server too.
    void failures_data()
    {
        QTest::addColumn<bool>("ServerUp");
        QTest::newRow("version history missing") << true;
        QTest::newRow("server down") << false;
    }
    void failures()
    {
        QFETCH(bool, ServerUp);
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython));
        UseFtpPeer(Peer);
        // The guard writes port 21 back at every exit, including an early return from a failed
        // QVERIFY, so the next test never starts with the closed port.
        const auto Restore = qScopeGuard([&] { RegWriteInteger(rrCurrentUser, RegName::FtpPort, 21); });
        if (!ServerUp)
            RegWriteInteger(rrCurrentUser, RegName::FtpPort, ClosedPort());
        // Only the news file is put, so in the server-up row the version history download fails.
        Peer.Put(NewsFileName, News);
        TScriptedDialogs Dialogs;
        // Exactly one error box is expected, with its text left unchecked here and answered with
        // OK; the text is read back from Asked below.
        Dialogs.Expect(QString(), mrOk, mbOK, -2, mtError);
        TNewsRun Run;
        QVERIFY(Run.Open());
        TfrmNews *W = Run.News;
        Dialogs.VerifyDone();
        const QString Error = Dialogs.Asked.value(0);
        QVERIFY2(Error.startsWith(QStringLiteral("Problem Connecting To News Server.\r\r")), qPrintable(Error));
        if (ServerUp)
            QVERIFY(Error.contains(VersionHistoryFileName));
        // News text is present only when the server was reachable; in the server-down row the tab
        // stays empty.
        QCOMPARE(W->richNews->toPlainText().startsWith(QStringLiteral("Quovadrel UE News")), ServerUp);
        QVERIFY(W->richVersionHistory->toPlainText().isEmpty());
        // Busy is false once the fetch has ended, even though it failed.
        QVERIFY(!W->Busy());
        QVERIFY(W->CloseWindow());
    }
};

QV_TEST_MAIN(TestNews)
#include "tst_news.moc"
