// The windows under a window host of the test's own, with no main window: what they
// ask of the host (opening Expressions, the single Glossary Index and Search And Sort
// Configurations windows, whether the program ends) and the owner of the help window.

#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"

#include "data/Global.h"
#include "data/SortConfTable.h"
#include "ui/windows/FormExpressions.h"
#include "ui/windows/FormGlossaryIndex.h"
#include "ui/windows/FormMultiGlossarySearch.h"
#include "ui/windows/FormSortConf.h"
#include "ui/base/HelpWindow.h"
#include "data/Database.h"
#include "ui/base/WindowHost.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

namespace {

// Hosts the windows in an MDI area of its own and notes what they ask of it.
class THost : public IWindowHost {
public:
    // Builds a visible 1000 by 700 owner widget with an MDI area of the same size, then installs
    // this object with SetWindowHost, so each window the test makes afterwards reports to it; the
    // destructor installs a null host again.
    THost()
    {
        Owner.resize(1000, 700);
        Area = new QMdiArea(&Owner);
        Area->resize(1000, 700);
        Owner.show();
        SetWindowHost(this);
    }
    ~THost() override { SetWindowHost(nullptr); }

    void RegisterWindow(TfrmBase *Form) override
    {
        // The check keeps each form once in Windows even when it is registered both directly and
        // through AddMdiChild.
        if (!Windows.contains(Form))
            Windows << Form;
    }
    void UnregisterWindow(TfrmBase *Form) override { Windows.removeAll(Form); }
    QList<TfrmBase *> OwnedWindows() const override { return Windows; }
    QWidget *OwnerWindow() override { return &Owner; }
    QMdiSubWindow *AddMdiChild(TfrmBase *Form) override
    {
        RegisterWindow(Form);
        return Area->addSubWindow(Form);
    }
    // Placement and enabling do nothing here, because these tests check only what the windows ask
    // for and who owns them.
    void FitIntoMdiArea(QMdiSubWindow *) const override {}
    void SetAllWindowsEnabled(bool) override {}
    TDatabase &Database() override { return TestDb(); }

    // Every requested glossary number is recorded in Opened; only when OpenWindows is set is a
    // real Expressions window opened as an MDI child, which then shows up in Windows.
    void OpenExpressions(qint64 GlosNum) override
    {
        Opened << GlosNum;
        if (OpenWindows)
            MakeMdiChild<TfrmExpressions>(GlosNum);
    }
    bool ApplicationEnding() const override { return Ending; }
    TfrmBase *GlossaryIndexForm() const override { return GlossaryIndex; }
    TfrmBase *SortConfForm() const override { return SortConf; }

    // Closes every hosted window as the program does.
    void CloseAll()
    {
        // A copy of Windows is iterated because closing a form can unregister it and change the
        // list; the pending deferred deletions are then delivered so the closed forms are
        // destroyed before the host is reset.
        for (TfrmBase *W : QList<TfrmBase *>(Windows)) {
            W->SetControlsEnabled(true);
            W->CloseWindow();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The parent of the MDI area and what OwnerWindow returns; the help test expects help windows
    // to be parented to it.
    QWidget Owner;
    QMdiArea *Area;
    QList<TfrmBase *> Windows;
    QList<qint64> Opened;
    bool OpenWindows = false;
    bool Ending = false;
    // QPointer becomes null when its form is destroyed, so GlossaryIndexForm and SortConfForm hand
    // back null rather than a destroyed form.
    QPointer<TfrmBase> GlossaryIndex;
    QPointer<TfrmBase> SortConf;
};

} // namespace

class TestWindowHost : public TWindowTestBase {
    Q_OBJECT

    std::unique_ptr<THost> Host;

private slots:
    // Each test gets the Host.qvdl2 test data and then a fresh host, so Opened, Ending,
    // OpenWindows and both form pointers start out empty or false.
    void init()
    {
        StartTest(QStringLiteral("Host.qvdl2"));
        Host = std::make_unique<THost>();
    }

    // Windows are closed while the host still exists, and the host is removed before the fixture's
    // teardown finishes.
    void cleanup()
    {
        BeginTearDown();
        Host->CloseAll();
        Host.reset();
        EndTearDown();
    }

    void glossaryIndexOpensExpressionsThroughTheHost()
    {
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English"), QStringLiteral("French")});
        const int Beta = NewGlossary(QStringLiteral("Beta"), {QStringLiteral("German")});
        auto *GI = MakeMdiChild<TfrmGlossaryIndex>();
        // GlossaryIndexWindow takes the form from the host: it stays null after the index window
        // opens and returns it only once Host->GlossaryIndex is set.
        QVERIFY(!GlossaryIndexWindow());
        Host->GlossaryIndex = GI;
        QCOMPARE(GlossaryIndexWindow(), GI);

        // With Beta located, the Expressions action must reach OpenExpressions with Beta's number;
        // OpenWindows is false, so the request is only recorded.
        QVERIFY(GI->DataSet()->Locate(QStringLiteral("cGlosName"), QStringLiteral("Beta")));
        GI->btnExpressions->trigger();
        QCOMPARE(Host->Opened, QList<qint64>{Beta});
    }

    void multiGlossarySearchOpensTheHitThroughTheHost()
    {
        const int Alpha = NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English"), QStringLiteral("French")});
        const QList<int> Rows = AddExpressionRows(Alpha, {{QStringLiteral("dog"), QStringLiteral("chien")},
                                                          {QStringLiteral("cat"), QStringLiteral("chat")}});
        // Here the host really opens the Expressions window, and the test checks it shows Alpha
        // positioned on the cat row, the second entry of Rows.
        Host->OpenWindows = true;
        auto *W = MakeMdiChild<TfrmMultiGlossarySearch>();
        W->edtSearchText->setText(QStringLiteral("cat"));
        QTest::mouseClick(W->btnSearch, Qt::LeftButton);
        QCOMPARE(W->DataSet()->RecordCount(), 1);

        W->btnExpressions->trigger();
        QCOMPARE(Host->Opened, QList<qint64>{Alpha});
        TfrmExpressions *E = nullptr;
        for (TfrmBase *F : Host->Windows)
            if (auto *Found = qobject_cast<TfrmExpressions *>(F))
                E = Found;
        QVERIFY(E);
        QCOMPARE(E->GlossaryNumber(), qint64(Alpha));
        QCOMPARE(E->DataSet()->FieldByName(QStringLiteral("iExpNum"))->AsLargeInt(), qint64(Rows.at(1)));
    }

    void sortConfReloadsTheRulesUnlessTheProgramEnds_data()
    {
        // Runs the sort test once with a normal close and once with the program ending.
        QTest::addColumn<bool>("Ending");
        QTest::newRow("window closed") << false;
        QTest::newRow("program ending") << true;
    }
    void sortConfReloadsTheRulesUnlessTheProgramEnds()
    {
        QFETCH(bool, Ending);
        MakeTable<TSortConfTable>(TestDb())->LoadSortConf();
        const qsizetype Loaded = TestDb().SortRules.size();
        auto *W = MakeMdiChild<TfrmSortConf>();
        Host->SortConf = W;
        QCOMPARE(SortConfWindow(), W);

        // The new rule goes into SORTCONF behind the window's back, so the count grows by one only
        // if closing the window reloads the rules, which must not happen while the program ends.
        Scalar(QStringLiteral("insert into SORTCONF (cFromString, cToString) values ('ph', 'f')"));
        Host->Ending = Ending;
        QVERIFY(W->CloseWindow());
        QCOMPARE(TestDb().SortRules.size(), Ending ? Loaded : Loaded + 1);
    }

    void helpWindowBelongsToTheHostWindow()
    {
        // Asks for the context help with id 10 and checks the help window is parented to the
        // host's Owner; the test deletes it itself.
        THelpWindow *Help = THelpWindow::ShowContext(10);
        QVERIFY(Help);
        QCOMPARE(Help->parentWidget(), &Host->Owner);
        delete Help;
    }
};

QV_TEST_MAIN(TestWindowHost)
#include "tst_windowhost.moc"
