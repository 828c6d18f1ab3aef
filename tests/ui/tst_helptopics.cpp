// The help topics beside their windows: what a topic says of a window is what the
// window shows. The windows are opened in the states the topics describe; a control
// that is not there in such a state must not be described as always there, and the
// start-up a topic describes is the program's own.

#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Settings.h"
#include "ui/windows/FormConfiguration.h"
#include "ui/windows/FormExpressions.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

namespace {

const QString Welcome =
    QStringLiteral("To Create A New Database For Yourself, Simply Select New Database Off Of The File Menu.");

// The states of the windows that the table of cases opens.
enum TWindowState {
    wsExpressionsAtFirst,
    wsExpressionsWithSearchText,
    wsExpressionsSearching,
    wsConfigurationVersion2,
};

QString TopicHtml(const QString &Topic)
{
    QFile F(QStringLiteral(":/help/") + Topic);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// The paragraphs and list items of a topic, as HTML.
QStringList Passages(const QString &Html)
{
    static const QRegularExpression Passage(QStringLiteral("<(p|li)>(.*?)</\\1>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QStringList R;
    for (auto It = Passage.globalMatch(Html); It.hasNext();)
        R << It.next().captured(2);
    return R;
}

// The passages of Topic that name the control Caption (in bold, as the topics name controls).
QStringList PassagesNaming(const QString &Topic, const QString &Caption)
{
    QStringList R;
    for (const QString &P : Passages(TopicHtml(Topic)))
        if (P.contains(QStringLiteral("<b>") + Caption.toHtmlEscaped() + QStringLiteral("</b>")))
            R << P;
    return R;
}

// Whether a passage says that a control comes and goes rather than being always there.
bool SaysWhenShown(const QString &Passage)
{
    for (const char *Words : {"appear", "shown only", "only while", "only when"})
        if (Passage.contains(QLatin1String(Words), Qt::CaseInsensitive))
            return true;
    return false;
}

// The labels and buttons of Window captioned Caption (mnemonics left out).
QList<QWidget *> ControlsCaptioned(QWidget *Window, const QString &Caption)
{
    QList<QWidget *> R;
    for (QWidget *W : Window->findChildren<QWidget *>()) {
        QString Text;
        if (const auto *L = qobject_cast<QLabel *>(W))
            Text = L->text();
        else if (const auto *B = qobject_cast<QAbstractButton *>(W))
            Text = B->text();
        if (!Text.isEmpty() && Text.remove(QLatin1Char('&')) == Caption)
            R << W;
    }
    return R;
}

} // namespace

class TestHelpTopics : public TMainWindowFixture<> {
    Q_OBJECT

private slots:
    void init() { QSettings(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE")).clear(); }

    void cleanup()
    {
        TearDown();
        QFile::remove(DocumentsFolder() + QStringLiteral("Sample.qvdl2"));
    }

    // A control the window does not show in a state the topic describes is described
    // with the condition that brings it; a control it shows is named by the topic.
    void controlsAsTheTopicsDescribeThem_data()
    {
        QTest::addColumn<QString>("Topic");
        QTest::addColumn<int>("State");
        QTest::addColumn<QString>("Caption");
        QTest::addColumn<bool>("Shown");
        for (const char *Topic : {"expressions.html", "getting-started.html"}) {
            const auto Row = [Topic](const char *State, const char *Caption) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1: %2, %3").arg(Topic, State, Caption)));
            };
            *Row("at first", "Search Text") << Topic << int(wsExpressionsAtFirst) << "Search Text" << true;
            for (const char *Caption : {"Full Word Search Only", "Language To Search On", "Search", "Stop"})
                *Row("at first", Caption) << Topic << int(wsExpressionsAtFirst) << Caption << false;
            for (const char *Caption : {"Full Word Search Only", "Language To Search On", "Search"})
                *Row("search text typed", Caption) << Topic << int(wsExpressionsWithSearchText) << Caption << true;
            *Row("search text typed", "Stop") << Topic << int(wsExpressionsWithSearchText) << "Stop" << false;
            *Row("searching", "Stop") << Topic << int(wsExpressionsSearching) << "Stop" << true;
        }
        QTest::newRow("configuration.html: version 2 database, unlimited field width")
            << "configuration.html" << int(wsConfigurationVersion2) << "Allow Unlimited Field Width In Expressions?"
            << false;
        QTest::newRow("configuration.html: version 2 database, font styles by language")
            << "configuration.html" << int(wsConfigurationVersion2) << "Choose Font Styles By Language?" << true;
    }

    void controlsAsTheTopicsDescribeThem()
    {
        QFETCH(QString, Topic);
        QFETCH(int, State);
        QFETCH(QString, Caption);
        QFETCH(bool, Shown);

        StartTest(QStringLiteral("Help.qvdl2"));
        QVERIFY(TestDb().IsSQLite());
        ShowMainWindow(QSize(1100, 700));
        QWidget *Window = nullptr;
        TFormPtr<TfrmConfiguration> Configuration;
        if (State == wsConfigurationVersion2) {
            Configuration = MakeForm<TfrmConfiguration>();
            Configuration->show();
            Window = Configuration.get();
        } else {
            const int G =
                NewGlossaryWithGaps(QStringLiteral("Animals"), {QStringLiteral("English"), QStringLiteral("French")});
            AddExpressionRows(G, {{"black cat", "chat noir"}, {"dog", "chien"}}, TRowSlots::Used);
            auto *W = OpenGridChild<TfrmExpressions>(G);
            if (State != wsExpressionsAtFirst)
                QTest::keyClicks(W->edtSearchText, QStringLiteral("cat"));
            if (State == wsExpressionsSearching)
                QTest::mouseClick(W->btnSearch, Qt::LeftButton);
            Window = W;
        }

        const QList<QWidget *> Controls = ControlsCaptioned(Window, Caption);
        QVERIFY2(!Controls.isEmpty(), qPrintable(Caption));
        for (const QWidget *C : Controls)
            QCOMPARE(C->isVisibleTo(Window), Shown);

        const QStringList Described = PassagesNaming(Topic, Caption);
        QVERIFY2(!Described.isEmpty(), qPrintable(Topic + ": " + Caption));
        if (!Shown)
            for (const QString &P : Described)
                QVERIFY2(SaysWhenShown(P), qPrintable(Topic + ": " + P));
    }

    // Each setting of the Configuration dialog is named by its topic with the value "at
    // first" that the dialog shows on a new database for a user with no settings stored.
    void configurationDefaultsAsTheDialogShowsThem()
    {
        StartTest(QStringLiteral("Defaults.qvdl2"));
        ShowMainWindow(QSize(1100, 700));
        auto Configuration = MakeForm<TfrmConfiguration>();
        Configuration->show();
        const QStringList Topic = Passages(TopicHtml(QStringLiteral("configuration.html")));
        // "(12 at first)", "(7 to 20; 12 at first)", "(Yes at first; slower ...)"
        static const QRegularExpression AtFirst(QStringLiteral("[(;] ?([^;()]+?) at first[;)]"));
        qsizetype Settings = 0;
        for (QLabel *Label : Configuration->findChildren<QLabel *>()) {
            // A setting's label has its control below it; the notes wrap.
            auto *Layout = qobject_cast<QBoxLayout *>(Label->parentWidget()->layout());
            if (Label->wordWrap() || !Layout || Layout->indexOf(Label) < 0)
                continue;
            const QLayoutItem *Next = Layout->itemAt(Layout->indexOf(Label) + 1);
            QWidget *Control = Next ? Next->widget() : nullptr;
            QString Shown;
            if (const auto *Combo = qobject_cast<QComboBox *>(Control))
                Shown = Combo->currentText();
            else if (const auto *Edit = qobject_cast<QLineEdit *>(Control))
                Shown = Edit->text();
            else
                continue;
            ++Settings;
            // What the topic says after each mention of the caption, up to the next bold name.
            const QString Named = QStringLiteral("<b>") + Label->text().toHtmlEscaped() + QStringLiteral("</b>");
            QStringList Defaults;
            for (const QString &P : Topic)
                for (qsizetype At = P.indexOf(Named); At >= 0; At = P.indexOf(Named, At + 1)) {
                    const qsizetype From = At + Named.size();
                    const QString After = P.mid(From, P.indexOf(QStringLiteral("<b>"), From) - From);
                    for (auto It = AtFirst.globalMatch(After); It.hasNext();)
                        Defaults << It.next().captured(1);
                }
            QVERIFY2(!Defaults.isEmpty(), qPrintable(Label->text() + ": no value at first"));
            for (const QString &D : Defaults)
                QVERIFY2(D == Shown, qPrintable(Label->text() + ": " + D + " at first, the dialog shows " + Shown));
        }
        // Every control of the dialog was found below its label.
        const qsizetype Controls =
            Configuration->findChildren<QComboBox *>().size() + Configuration->findChildren<QLineEdit *>().size();
        QCOMPARE(Settings, Controls);
    }

    // The start-up that Getting Started describes: with nothing to open the program
    // says what the topic quotes, and opens a sample only when the file the topic
    // names is there.
    void startUpAsGettingStartedDescribesIt_data()
    {
        QTest::addColumn<bool>("SampleThere");
        QTest::newRow("no sample") << false;
        QTest::newRow("Sample.qvdl2 in Documents") << true;
    }

    void startUpAsGettingStartedDescribesIt()
    {
        QFETCH(bool, SampleThere);
        StartTest();
        QDir().mkpath(DocumentsFolder());
        const QString Sample = DocumentsFolder() + QStringLiteral("Sample.qvdl2");
        QFile::remove(Sample);
        if (SampleThere)
            QVERIFY(MakeDatabaseFile(Sample));
        for (int I = 1; I <= RecentDatabaseCount; ++I)
            WriteRecentDatabase(I, QString());

        Main = MakeForm<TfrmMain>(RunState->Session);
        Main->RunStartUpOnShow = false;
        Dialogs->Expect(Welcome, mrOk, mbOK, -2, mtInformation);
        Main->StartUpSequence();
        QCOMPARE(Dialogs->Asked.size(), 1);
        QCOMPARE(TestDb().FileName, SampleThere ? Sample : QString());

        const QString Said = Dialogs->Asked.first();
        QStringList About;
        for (const QString &P : Passages(TopicHtml(QStringLiteral("getting-started.html"))))
            if (P.contains(Said.toHtmlEscaped()))
                About << P;
        QVERIFY2(About.size() == 1, "Getting Started quotes what the program says when it has nothing to open");
        if (SampleThere)
            QVERIFY2(About.first().contains(QFileInfo(TestDb().FileName).fileName()), qPrintable(About.first()));
    }
};

QTEST_MAIN(TestHelpTopics)
#include "tst_helptopics.moc"
