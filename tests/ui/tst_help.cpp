// The help: a topic for every help context number whose title names its window,
// the contents list, links between topics, nothing loaded from outside, and the
// help window beside the dialogs: it never owns one, nor is owned by one of its own.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "ui/base/FormBase.h"
#include "ui/base/HelpWindow.h"
#include "data/Database.h"
#include "ui/base/WindowHost.h"

#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

namespace {

// The program's main window as the windows see it: the owner of modal windows.
class TOwnerHost : public IWindowHost {
public:
    TOwnerHost()
    {
        Owner.resize(800, 600);
        Owner.show();
        SetWindowHost(this);
    }
    ~TOwnerHost() override { SetWindowHost(nullptr); }
    void RegisterWindow(TfrmBase *) override {}
    void UnregisterWindow(TfrmBase *) override {}
    QList<TfrmBase *> OwnedWindows() const override { return {}; }
    QWidget *OwnerWindow() override { return &Owner; }
    QMdiSubWindow *AddMdiChild(TfrmBase *) override { return nullptr; }
    void FitIntoMdiArea(QMdiSubWindow *) const override {}
    void SetAllWindowsEnabled(bool) override {}
    TDatabase &Database() override { return TestDb(); }

    QWidget Owner;
};

// A modal window with the help topic of the Configuration dialog.
class TfrmHelpProbe : public TfrmBase {
public:
    TfrmHelpProbe() : TfrmBase(QStringLiteral("frmConfiguration")), Edit(new QLineEdit(Client())) {}
    QLineEdit *Edit;
};

// Whether W is Ancestor or lies inside it, across window boundaries.
bool Within(const QWidget *W, const QWidget *Ancestor)
{
    for (; W && Ancestor; W = W->parentWidget())
        if (W == Ancestor)
            return true;
    return false;
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;

private:
    // Shows the help window and makes it the active window, as the user's F1 leaves it.
    static THelpWindow *ActiveHelpWindow(int Context)
    {
        THelpWindow *Help = THelpWindow::ShowContext(Context);
        Help->activateWindow();
        return QTest::qWaitFor([Help] { return QApplication::activeWindow() == Help; }) ? Help : nullptr;
    }
    static QString TopicHtml(const QUrl &Topic)
    {
        QFile F(QLatin1Char(':') + Topic.path());
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    }

private slots:
    void cleanup() { delete THelpWindow::Instance(); }

    void topicOfEveryWindow_data()
    {
        QTest::addColumn<QString>("WindowName");
        QTest::addColumn<QString>("Caption");
        QTest::newRow("main window") << "frmMain" << "Quovadrel UE";
        QTest::newRow("glossary index") << "frmGlossaryIndex" << "Glossary Index";
        QTest::newRow("expressions") << "frmExpressions" << "Expressions";
        QTest::newRow("multi glossary search") << "frmMultiGlossarySearch" << "Multi Glossary Search";
        QTest::newRow("sort conf") << "frmSortConf" << "Search And Sort Configurations";
        QTest::newRow("configuration") << "frmConfiguration" << "Configuration";
        QTest::newRow("import") << "frmImport" << "Import";
        QTest::newRow("export") << "frmExport" << "Export";
        QTest::newRow("send email") << "frmSendEmail" << "Send Email";
        QTest::newRow("check for updates") << "frmCheckForUpdates" << "Check For Updates";
        QTest::newRow("upload database") << "frmUploadDatabase" << "Upload Database";
        QTest::newRow("font styles") << "frmFontStyles" << "Font Styles";
        QTest::newRow("news") << "frmNews" << "News";
        QTest::newRow("second expressions window") << "frmExpressions_1" << "Quovadrel UE";
        QTest::newRow("find dialog") << "frmFind" << "Quovadrel UE";
    }

    void topicOfEveryWindow()
    {
        QFETCH(QString, WindowName);
        QFETCH(QString, Caption);
        const int Context = FormHelpContext(WindowName);
        ShowHelpForContext(Context);
        THelpWindow *Help = THelpWindow::Instance();
        QVERIFY(Help);
        QVERIFY(Help->isVisible());
        QCOMPARE(Help->Browser()->source(), HelpTopicUrl(Context));
        QVERIFY2(Help->Browser()->documentTitle().contains(Caption), qPrintable(Help->Browser()->documentTitle()));
        QVERIFY(Help->windowTitle().contains(Help->Browser()->documentTitle()));
        QVERIFY(Help->Browser()->toPlainText().size() > 300);
        // The contents list marks the topic shown.
        QVERIFY(Help->Contents()->currentItem());
        QCOMPARE(Help->Contents()->currentItem()->data(Qt::UserRole).toUrl(), HelpTopicUrl(Context));
    }

    // Distinct windows have distinct topics, and the list holds every topic.
    void contentsListsEveryTopic()
    {
        QStringList Listed;
        for (const auto &Entry : HelpContents())
            Listed << Entry.second.path();
        QStringList Files;
        for (QDirIterator It(QStringLiteral(":/help")); It.hasNext();)
            Files << It.next().mid(1);
        Listed.sort();
        Files.sort();
        QCOMPARE(Listed, Files);
        QVERIFY(Listed.contains(QStringLiteral("/help/getting-started.html")));

        QSet<QString> Topics;
        for (int Context : {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 130, 140})
            Topics.insert(HelpTopicUrl(Context).path());
        QCOMPARE(Topics.size(), 13);

        ShowHelpForContext(10);
        THelpWindow *Help = THelpWindow::Instance();
        QListWidget *List = Help->Contents();
        const auto Found = List->findItems(QStringLiteral("Getting Started"), Qt::MatchExactly);
        QCOMPARE(Found.size(), 1);
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(Found.first()).center());
        QCOMPARE(Help->Browser()->documentTitle(), QStringLiteral("Getting Started"));
    }

    // Every link of every topic leads to a compiled-in topic, and following it shows that topic.
    void linksBetweenTopics()
    {
        static const QRegularExpression Href(QStringLiteral("<a href=\"([^\"]+)\""));
        ShowHelpForContext(10);
        THelpBrowser *Browser = THelpWindow::Instance()->Browser();
        int Links = 0;
        for (const auto &Entry : HelpContents()) {
            const QString Html = TopicHtml(Entry.second);
            QVERIFY2(!Html.isEmpty(), qPrintable(Entry.second.toString()));
            QVERIFY2(!Html.contains(QLatin1String("src=")), qPrintable(Entry.second.toString()));
            for (auto It = Href.globalMatch(Html); It.hasNext();) {
                const QUrl Link(It.next().captured(1));
                QVERIFY2(Link.isRelative(), qPrintable(Link.toString()));
                const QUrl Target = Entry.second.resolved(Link);
                QVERIFY2(!TopicHtml(Target).isEmpty(), qPrintable(Entry.second.toString() + " -> " + Link.toString()));
                Browser->setSource(Entry.second);
                Browser->setSource(Link);
                QCOMPARE(Browser->source(), Target);
                QVERIFY(!Browser->documentTitle().isEmpty());
                ++Links;
            }
        }
        QVERIFY(Links > 20);
        Browser->backward();
        QVERIFY(!Browser->documentTitle().isEmpty());
    }

    // Links and resources outside the compiled-in topics are not followed.
    void nothingExternal()
    {
        ShowHelpForContext(30);
        THelpBrowser *Browser = THelpWindow::Instance()->Browser();
        const QUrl Before = Browser->source();
        for (const QString &Outside : {QStringLiteral("https://example.org/"), QStringLiteral("file:///etc/passwd"),
                                       QStringLiteral("qrc:/other/x.html")}) {
            Browser->setSource(QUrl(Outside));
            QCOMPARE(Browser->source(), Before);
            QVERIFY(Browser->loadResource(QTextDocument::ImageResource, QUrl(Outside)).isNull());
        }
    }

    // A dialog opened while the help window is the active window belongs to the
    // program's main window; F1 in it then shows the dialog's topic in the help window,
    // which moves over to the dialog.
    void dialogOpenedOverTheHelpWindow()
    {
        TOwnerHost Host;
        THelpWindow *Help = ActiveHelpWindow(20);
        QVERIFY(Help);
        auto Probe = MakeForm<TfrmHelpProbe>();
        QWidget *ModalParent = nullptr;
        bool HelpOverTheDialog = false;
        QUrl Shown;
        WhenModal([&](QWidget *Modal) {
            ModalParent = Modal->parentWidget();
            // F1 over a dialog that the help window owns would make the help window its own ancestor.
            if (!Within(Modal, THelpWindow::Instance())) {
                Modal->activateWindow();
                QTRY_COMPARE(QApplication::activeWindow(), Modal);
                Probe->Edit->setFocus();
                THangGuard Guard(QStringLiteral("F1 in a dialog over the help window"), 60);
                QTest::keyClick(Probe->Edit, Qt::Key_F1);
                if (THelpWindow *Now = THelpWindow::Instance()) {
                    HelpOverTheDialog = Now->parentWidget() == Modal;
                    Shown = Now->Browser()->source();
                }
            }
            Probe->CloseWindow();
        });
        Probe->ShowModal();
        QCOMPARE(ModalParent, &Host.Owner);
        QVERIFY(HelpOverTheDialog);
        QCOMPARE(Shown, HelpTopicUrl(60));
    }

    // Help asked for from a dialog that lies inside the help window leaves the help
    // window where it is instead of moving it into its own child.
    void helpFromADialogInsideTheHelpWindow()
    {
        THelpWindow *Help = ActiveHelpWindow(10);
        QVERIFY(Help);
        QPointer<QWidget> HelpParent;
        bool Shown = false;
        QDialog Inside(Help);
        WhenModal([&](QWidget *) {
            {
                THangGuard Guard(QStringLiteral("Help asked for from a dialog inside the help window"), 60);
                Shown = THelpWindow::ShowContext(60) == Help;
            }
            HelpParent = Help->parentWidget();
            Inside.reject();
        });
        Inside.exec();
        QVERIFY(Shown);
        QVERIFY(!Within(HelpParent, Help));
        QCOMPARE(Help->Browser()->source(), HelpTopicUrl(60));
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
