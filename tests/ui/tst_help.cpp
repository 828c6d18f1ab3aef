// The help: a topic for every help context number whose title names its window,
// the contents list, links between topics, and nothing loaded from outside.

#include "tests/common/TestEnv.h"

#include "ui/base/FormBase.h"
#include "ui/base/HelpWindow.h"

#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

class TestHelp : public QObject {
    Q_OBJECT

private:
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
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
