// The Search And Sort Configurations window on real databases: its layout, rules
// edited in its grid, the reload of the rules on close, and Resort All Glossaries.

#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/Settings.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"
#include "ui/shell/FormMain.h"
#include "ui/base/FormProgress.h"
#include "ui/windows/FormSortConf.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

const QString ResortQuestion =
    QStringLiteral("This May Take Several Minutes.  Are You Sure You Want To Resort All Of The Glossaries?");

QString Key(const QString &Text)
{
    return MakeTable<TSortConfTable>(TestDb())->MakeSortKey(Text);
}

// What a watcher saw while the re-sort ran.
struct TRunObservation {
    // Stays false unless Observe ran, so a run that never showed a progress window is detectable.
    // The other defaults are the opposite of what a confirmed run must show, so an unobserved run
    // fails every check on them.
    bool Seen = false;
    bool MainEnabled = true;
    bool ChildrenEnabled = true;
    bool SortConfBusy = false;
    bool DuplicateCheck = true;
    QString Caption;
    bool SecondBar = false;
    bool Cancelable = false;
    // -1 is no maximum at all; the confirmed re-sort expects 3, matching the three glossaries that
    // test adds.
    int Max1 = -1;
};

} // namespace

// Each test function reopens Rules.qvdl2 through init and closes it through cleanup, so rows,
// glossaries and triggers added by one test never reach the next.
class TestSortConf : public TMainWindowFixture<> {
    Q_OBJECT
    // Watches the run from inside its message pumping; stopped by cleanup.
    QPointer<QTimer> Watcher;

    // Rows with stale sort keys, written past the table object.
    void AddRawExpressions(int GlosNum, const QStringList &Texts)
    {
        TDbQuery Q(TestDb().Connection.get());
        // Writes straight into the glossary's expression table with the literal key 'STALE', so
        // any row a re-sort touched no longer matches it. The second text gets " ph" appended so a
        // rule on "ph" also changes the second key: "Photo" is stored with cExp2 "Photo ph", later
        // keyed "FOTO F".
        Q.SetSQL(QStringLiteral("insert into ") + TExpTable::TableNameOf(GlosNum)
                 + QStringLiteral(" (cExp1, cSort1, cExp2, cSort2) Values (:E1, 'STALE', :E2, 'STALE')"));
        for (const QString &T : Texts) {
            Q.ParamByName(QStringLiteral("E1")).DataType = TFieldType::ftWideString;
            Q.ParamByName(QStringLiteral("E1")).Value = T;
            Q.ParamByName(QStringLiteral("E2")).DataType = TFieldType::ftWideString;
            Q.ParamByName(QStringLiteral("E2")).Value = T + QStringLiteral(" ph");
            Q.ExecSQL();
        }
    }
    void StaleGlossaryKey(int GlosNum, const QString &Stale)
    {
        TDbQuery Q(TestDb().Connection.get());
        // Overwrites the glossary's name key in GLOS, so a test can tell whether the re-sort
        // recomputed it or left it alone.
        Q.SetSQL(QStringLiteral("update GLOS set cGlosSort = :S where iGlosNum = :N"));
        Q.ParamByName(QStringLiteral("S")).DataType = TFieldType::ftWideString;
        Q.ParamByName(QStringLiteral("S")).Value = Stale;
        Q.ParamByName(QStringLiteral("N")).DataType = TFieldType::ftInteger;
        Q.ParamByName(QStringLiteral("N")).Value = GlosNum;
        Q.ExecSQL();
    }
    int CountWhere(int GlosNum, const QString &Condition)
    {
        // Condition is pasted into the SQL as it stands, so callers pass literal SQL with quoted
        // strings.
        return Scalar(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(GlosNum)
                      + QStringLiteral(" where ") + Condition)
            .toInt();
    }
    // Rows whose two keys are those of the rules now loaded.
    int FreshRows(int GlosNum)
    {
        // Compares the stored keys against Key() at call time, so the count only means "recomputed
        // with the current rules" after those rules have been loaded.
        TDbQuery Q(TestDb().Connection.get());
        Q.SetSQL(QStringLiteral("select cExp1, cSort1, cExp2, cSort2 from ") + TExpTable::TableNameOf(GlosNum));
        Q.Open();
        int N = 0;
        // A row counts only when both of its keys match; a row with one stale key is not counted.
        for (Q.First(); !Q.Eof(); Q.Next())
            if (Q.Fields(1)->AsString() == Key(Q.Fields(0)->AsString())
                && Q.Fields(3)->AsString() == Key(Q.Fields(2)->AsString()))
                ++N;
        return N;
    }
    TfrmSortConf *OpenWindow()
    {
        // Goes through the same menu command a user would, so the returned window is whatever that
        // command created or brought forward; null if it made none.
        Main->miFileSearchAndSortConfigurationsClick();
        TfrmSortConf *W = SortConfWindow();
        if (W) {
            // Activates the sub-window and focuses the grid, then pumps events, so keys typed
            // afterwards land in the grid.
            if (QMdiSubWindow *Sub = W->MdiSubWindow())
                Main->MdiArea->setActiveSubWindow(Sub);
            W->TheGrid->setFocus();
            QCoreApplication::processEvents();
        }
        return W;
    }
    void CloseWindow(TfrmSortConf *W)
    {
        // Flushes deferred deletions after the close is accepted, so the form is really destroyed
        // before the test checks its pointer or the reloaded rules.
        QVERIFY(W->CloseWindow());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void AddRule(TfrmSortConf *W, const QString &From, const QString &To)
    {
        // Appends and posts through the window's own dataset rather than the grid, so the rule is
        // stored in SORTCONF exactly as a posted grid row would be.
        TDbDataSet *D = W->DataSet();
        D->Append();
        D->FieldByName(QStringLiteral("cFromString"))->SetValue(From);
        D->FieldByName(QStringLiteral("cToString"))->SetValue(To);
        D->Post();
    }
    // Runs Body every time the run pumps messages, while a progress window is up.
    void WatchRun(std::function<void(TfrmProgress *)> Body)
    {
        // A zero-interval timer fires whenever the event loop is pumped, including the pumping
        // done inside the run. Body only runs while a progress window is visible.
        auto *T = new QTimer(this);
        T->setInterval(0);
        connect(T, &QTimer::timeout, this, [Body] {
            if (TfrmProgress *P = VisibleProgress())
                Body(P);
        });
        T->start();
        // Held in a QPointer so StopWatching can be called both by the test and again by cleanup;
        // deleting a null pointer does nothing.
        Watcher = T;
    }
    void StopWatching() { delete Watcher.data(); }
    TRunObservation Observe(TfrmProgress *P, TfrmSortConf *W)
    {
        TRunObservation O;
        O.Seen = true;
        O.MainEnabled = Main->isEnabled();
        // Starts false and ORs in each sub-window, so it ends true if any one of them is still
        // enabled. With no sub-windows it stays false.
        O.ChildrenEnabled = false;
        for (QMdiSubWindow *Sub : Main->MdiArea->subWindowList())
            O.ChildrenEnabled = O.ChildrenEnabled || Sub->isEnabled();
        O.SortConfBusy = W->Busy();
        O.DuplicateCheck = TestDb().Config.CheckForDuplicateExpressions;
        O.Caption = P->Caption();
        O.SecondBar = !P->ProgressBar2->isHidden();
        O.Cancelable = !P->btnCancel->isHidden();
        O.Max1 = P->ProgressBar1->maximum();
        return O;
    }
    // The state every run must leave behind: main window and every sub-window enabled, no owned
    // window busy, no progress window left on screen.
    void VerifyAllEnabled()
    {
        QVERIFY(Main->isEnabled());
        for (QMdiSubWindow *Sub : Main->MdiArea->subWindowList())
            QVERIFY(Sub->isEnabled());
        for (TfrmBase *W : Main->OwnedWindows())
            QVERIFY2(!W->Busy(), qPrintable(W->Name()));
        QVERIFY(!VisibleProgress());
    }

private slots:
    void init()
    {
        // Qt Test calls init before each test function and each data row, so every case starts
        // from a fresh copy of the rules database.
        StartTest(QStringLiteral("Rules.qvdl2"));
        ShowMainWindow(QSize(1000, 640));
    }

    void cleanup()
    {
        // Stops the watcher before teardown, because a test that failed early returns with the
        // timer still running. Its Body captures that test's locals by reference.
        StopWatching();
        TearDown();
    }

    void layoutAndSingleInstance()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmSortConf *W = OpenWindow();
        QVERIFY(W);
        QCOMPARE(W->Caption(), QStringLiteral("Search And Sort Configurations"));
        QCOMPARE(W->Name(), QStringLiteral("frmSortConf"));
        // The window's help topic number.
        QCOMPARE(W->HelpContext(), 50);
        QVERIFY(W->IsMdiChild());
        QCOMPARE(W->btnResortGlossaries->toolTip(), QStringLiteral("Resort All Glossaries With This Configuration"));
        QVERIFY(W->ToolBarBase->actions().contains(W->btnResortGlossaries));
        QCOMPARE(W->miGrid->title(), QStringLiteral("Search And Sort Configurations Menu"));
        QCOMPARE(W->miGrid->actions().last(), W->miGridResortAllGlossaries);
        QCOMPARE(W->miGridResortAllGlossaries->text(), QStringLiteral("&Resort All Glossaries"));
        QCOMPARE(W->TheDBNavigator->x(), 100);
        const QHeaderView *H = W->TheGrid->horizontalHeader();
        QCOMPARE(W->TheGrid->GridModel()->columnCount(), 2);
        QCOMPARE(W->TheGrid->GridModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("From String"));
        QCOMPARE(W->TheGrid->GridModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("To String"));
        QVERIFY(H->count() == 2);
        // The 17 default rules, by find-text and then replacement.
        QCOMPARE(W->DataSet()->RecordCount(), 17);
        // The first row's find-text is a double quote, the first rule in the grid's order.
        QCOMPARE(W->DataSet()->ValueAt(0, W->DataSet()->FieldByName(QStringLiteral("cFromString"))).toString(),
                 QStringLiteral("\""));

        // The command brings the one window forward instead of making another.
        Main->miFileSearchAndSortConfigurationsClick();
        QCOMPARE(SortConfWindow(), W);
        // Counts sort configuration forms among all owned windows, so a second hidden instance
        // would be caught too.
        int Count = 0;
        for (TfrmBase *F : Main->OwnedWindows())
            Count += qobject_cast<TfrmSortConf *>(F) ? 1 : 0;
        QCOMPARE(Count, 1);
        CloseWindow(W);
        // Destroying the form clears the main window's pointer to it.
        QVERIFY(!Main->frmSortConf);
    }

    // A fixed border: the window opens at its own size beside a maximized Glossary
    // Index, also when its stored placement says maximized, and offers no way to
    // resize or maximize it.
    void fixedBorder()
    {
        // Stores a maximized 700 by 900 placement; the window is still expected at 347 by 390, so
        // both the stored size and the stored state are ignored.
        SaveFormPlacement(QStringLiteral("frmSortConf"), TFormPlacement{700, 900, fwsMaximized});
        Main->OpenDatabase(DbFile, false);
        QVERIFY(Main->frmGlossaryIndex);
        // A maximized Glossary Index sets up the case where a newly activated sub-window would
        // open maximized.
        Main->frmGlossaryIndex->MdiSubWindow()->showMaximized();
        TfrmSortConf *W = OpenWindow();
        QVERIFY(W);
        QMdiSubWindow *Sub = W->MdiSubWindow();
        QTRY_VERIFY(!Sub->isMaximized());
        QCOMPARE(Main->MdiArea->activeSubWindow(), Sub);
        QCOMPARE(W->size(), QSize(347, 390));
        // Equal minimum and maximum sizes leave the sub-window no room to resize.
        QCOMPARE(Sub->minimumSize(), Sub->maximumSize());
        QVERIFY(!(Sub->windowFlags() & Qt::WindowMaximizeButtonHint));
        // A double click on the title bar maximizes a window that has the button.
        const QPoint Title(Sub->width() / 2, Sub->contentsMargins().top() / 2);
        QTest::mouseDClick(Sub, Qt::LeftButton, Qt::NoModifier, Title);
        QCoreApplication::processEvents();
        QVERIFY(!Sub->isMaximized());
        QCOMPARE(W->size(), QSize(347, 390));
        CloseWindow(W);
    }

    void rulesEditedInTheGridReachSortconfAndTheListOnClose()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmSortConf *W = OpenWindow();
        QVERIFY(W);
        // Kept to show that the in-memory rule list does not change size while the grid is edited.
        const qsizetype Loaded = TestDb().SortRules.size();

        // A new rule typed into the grid.
        W->TheDBNavigator->BtnClick(TDBNavigator::nbInsert);
        QCOMPARE(W->DataSet()->State(), dsInsert);
        // Column 0 is From String. Tab moves the editor to To String, and Return commits the cell
        // before Post stores the row.
        W->TheGrid->SetSelectedIndex(0);
        TypeText(QStringLiteral("ph"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        TypeText(QStringLiteral("f"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        W->TheDBNavigator->BtnClick(TDBNavigator::nbPost);
        QCOMPARE(W->DataSet()->State(), dsBrowse);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from SORTCONF where cFromString = 'ph' and cToString = 'f'")).toInt(),
                 1);

        // A changed rule and a deleted one.
        QVERIFY(W->DataSet()->Locate(QStringLiteral("cFromString"), QStringLiteral("\u00DF")));
        W->DataSet()->Edit();
        W->DataSet()->FieldByName(QStringLiteral("cToString"))->SetValue(QStringLiteral("sz"));
        W->DataSet()->Post();
        QVERIFY(W->DataSet()->Locate(QStringLiteral("cFromString"), QStringLiteral("\u00FC")));
        // The delete button asks for confirmation, so its answer is registered before the click.
        Dialogs->Expect(QStringLiteral("Delete record?"), mrOk, mbOK | mbCancel);
        W->TheDBNavigator->BtnClick(TDBNavigator::nbDelete);
        QCOMPARE(Scalar(QStringLiteral("select cToString from SORTCONF where cFromString = '\u00DF'")).toString(),
                 QStringLiteral("sz"));
        QCOMPARE(Scalar(QStringLiteral("select count(*) from SORTCONF where cFromString = '\u00FC'")).toInt(), 0);

        // Until the window closes, keys are made with the rules loaded before.
        QCOMPARE(TestDb().SortRules.size(), Loaded);
        QCOMPARE(Key(QStringLiteral("Phosph\u00DF\u00FC")), QStringLiteral("PHOSPHSSU"));
        CloseWindow(W);
        QCOMPARE(TestDb().SortRules.size(), Loaded);
        QCOMPARE(Key(QStringLiteral("Phosph\u00DF\u00FC")), QStringLiteral("PHOSFSZ\u00DC"));
    }

    void closingWhileTheProgramEndsKeepsTheLoadedRules()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmSortConf *W = OpenWindow();
        QVERIFY(W);
        AddRule(W, QStringLiteral("ph"), QStringLiteral("f"));
        // Measured after the "ph" rule was posted, so an unchanged size and key below mean the
        // rules were not reloaded while the program closed.
        const qsizetype Loaded = TestDb().SortRules.size();
        QVERIFY(Main->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The main window must be fully gone before the loaded rules are checked.
        QVERIFY(Main->Destroyed());
        QCOMPARE(TestDb().SortRules.size(), Loaded);
        QCOMPARE(Key(QStringLiteral("ph")), QStringLiteral("PH"));
    }

    void resortRecomputesEveryKey_data()
    {
        QTest::addColumn<int>("Answer");
        QTest::addColumn<bool>("DuplicateCheck");
        // Two confirmed rows check that the duplicate setting is restored whether it was on or
        // off. The refused row checks that nothing runs.
        QTest::newRow("Yes, duplicate check on") << int(mrYes) << true;
        QTest::newRow("Yes, duplicate check off") << int(mrYes) << false;
        QTest::newRow("No") << int(mrNo) << true;
    }
    void resortRecomputesEveryKey()
    {
        QFETCH(int, Answer);
        QFETCH(bool, DuplicateCheck);
        // Empty has no expression rows, yet its name key must still be recomputed.
        const int Alpha = NewGlossary(QStringLiteral("Alpha phrases"), {QStringLiteral("English"), QStringLiteral("French")});
        const int Empty = NewGlossary(QStringLiteral("Empty"), {QStringLiteral("English")});
        const int Beta = NewGlossary(QStringLiteral("Beta"), {QStringLiteral("English"), QStringLiteral("German")});
        QStringList Texts;
        for (int I = 0; I < 25; ++I)
            Texts << QStringLiteral("phrase %1 caf\u00E9").arg(I);
        // Two equal rows: the duplicate check must not refuse them during the re-sort.
        Texts << QStringLiteral("twin") << QStringLiteral("twin");
        AddRawExpressions(Alpha, Texts);
        AddRawExpressions(Beta, {QStringLiteral("Photo"), QStringLiteral("graph")});
        // Each glossary gets its own stale name key "STALE <number>", so a skipped one is caught
        // individually.
        for (int N : {Alpha, Empty, Beta})
            StaleGlossaryKey(N, QStringLiteral("STALE %1").arg(N));

        Main->OpenDatabase(DbFile, false);
        // Set after the database opens; the run must put back exactly this value.
        TestDb().Config.CheckForDuplicateExpressions = DuplicateCheck;
        TfrmSortConf *W = OpenWindow();
        QVERIFY(W);
        // A rule left open in the grid is stored before the rules are read.
        AddRule(W, QStringLiteral("ph"), QStringLiteral("f"));
        // Left in insert state, not posted. The rule must still be stored, whatever the answer,
        // and applied when the run goes ahead.
        W->DataSet()->Append();
        W->DataSet()->FieldByName(QStringLiteral("cFromString"))->SetValue(QStringLiteral("Ph"));
        W->DataSet()->FieldByName(QStringLiteral("cToString"))->SetValue(QStringLiteral("F"));

        TRunObservation Seen;
        // Keeps only the first snapshot, taken while the run is in progress.
        WatchRun([&](TfrmProgress *P) {
            if (!Seen.Seen)
                Seen = Observe(P, W);
        });
        Dialogs->Expect(ResortQuestion, Answer, mbYes | mbNo, mrYes, mtConfirmation);
        // Returns only after the whole run, so everything the run showed comes from the watcher's
        // snapshot.
        W->btnResortGlossaries->trigger();
        StopWatching();

        QCOMPARE(TestDb().Config.CheckForDuplicateExpressions, DuplicateCheck);
        VerifyAllEnabled();
        // The open row was posted even when the answer was No.
        QCOMPARE(Scalar(QStringLiteral("select count(*) from SORTCONF where cFromString = 'Ph'")).toInt(), 1);
        // On No there is no progress window, every key stays stale, and "ph" still keys as "PH",
        // so the rules were not reloaded either.
        if (Answer != mrYes) {
            QVERIFY(!Seen.Seen);
            QCOMPARE(CountWhere(Alpha, QStringLiteral("cSort1 = 'STALE' and cSort2 = 'STALE'")), 27);
            QCOMPARE(Scalar(QStringLiteral("select cGlosSort from GLOS where iGlosNum = %1").arg(Beta)).toString(),
                     QStringLiteral("STALE %1").arg(Beta));
            QCOMPARE(Key(QStringLiteral("ph")), QStringLiteral("PH"));
            return;
        }

        // During the run the main window and all sub-windows were disabled, this form was busy,
        // and the duplicate check was switched off. The progress window had two bars and a cancel
        // button, and the first bar counted the three glossaries.
        QVERIFY(Seen.Seen);
        QVERIFY(!Seen.MainEnabled);
        QVERIFY(!Seen.ChildrenEnabled);
        QVERIFY(Seen.SortConfBusy);
        QVERIFY(!Seen.DuplicateCheck);
        QCOMPARE(Seen.Caption, QStringLiteral("Resorting All Of The Glossaries"));
        QVERIFY(Seen.SecondBar);
        QVERIFY(Seen.Cancelable);
        QCOMPARE(Seen.Max1, 3);

        // The rules were reloaded first, this window's edits included.
        QCOMPARE(Key(QStringLiteral("Photo ph")), QStringLiteral("FOTO F"));
        // All 27 rows, the twins included, got fresh keys, so the duplicate check did not refuse
        // the second twin.
        QCOMPARE(FreshRows(Alpha), 27);
        QCOMPARE(FreshRows(Beta), 2);
        QCOMPARE(Scalar(QStringLiteral("select cSort1 from EXP%1 where cExp1 = 'phrase 3 caf\u00E9'").arg(Alpha)).toString(),
                 QStringLiteral("FRASE 3 CAFE"));
        QCOMPARE(Scalar(QStringLiteral("select cSort2 from EXP%1 where cExp1 = 'Photo'").arg(Beta)).toString(),
                 QStringLiteral("FOTO F"));
        QCOMPARE(CountWhere(Alpha, QStringLiteral("cExp1 = 'twin'")), 2);
        // Every glossary, Empty included, ends with the key of its own name.
        for (int N : {Alpha, Empty, Beta}) {
            const QString Name = Scalar(QStringLiteral("select cGlosName from GLOS where iGlosNum = %1").arg(N)).toString();
            QCOMPARE(Scalar(QStringLiteral("select cGlosSort from GLOS where iGlosNum = %1").arg(N)).toString(), Key(Name));
        }
        // The run left no transaction open on the connection.
        QVERIFY(!TestDb().Connection->InTransaction());
    }

    void resortWithoutGlossariesEndsAtOnce()
    {
        Main->OpenDatabase(DbFile, false);
        TfrmSortConf *W = OpenWindow();
        QVERIFY(W);
        TRunObservation Seen;
        WatchRun([&](TfrmProgress *P) {
            if (!Seen.Seen)
                Seen = Observe(P, W);
        });
        Dialogs->Expect(ResortQuestion, mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        // The menu item runs the same command as the toolbar button. With no glossaries, only the
        // end state is checked.
        W->miGridResortAllGlossaries->trigger();
        StopWatching();
        VerifyAllEnabled();
        QVERIFY(!TestDb().Connection->InTransaction());
    }

    void cancelStopsWithinTenExpressions()
    {
        const int Alpha = NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English"), QStringLiteral("French")});
        const int Beta = NewGlossary(QStringLiteral("Beta"), {QStringLiteral("English"), QStringLiteral("French")});
        QStringList Texts;
        // Zero-padded texts, "word 000" to "word 099", give 100 rows in Alpha; Beta gets the first
        // 30.
        for (int I = 0; I < 100; ++I)
            Texts << QStringLiteral("word %1").arg(I, 3, 10, QLatin1Char('0'));
        AddRawExpressions(Alpha, Texts);
        AddRawExpressions(Beta, Texts.mid(0, 30));
        StaleGlossaryKey(Alpha, QStringLiteral("A STALE"));
        StaleGlossaryKey(Beta, QStringLiteral("B STALE"));
        Main->OpenDatabase(DbFile, false);
        TestDb().Config.CheckForDuplicateExpressions = true;
        TfrmSortConf *W = OpenWindow();
        QVERIFY(W);

        int CancelledAt = -1;
        WatchRun([&](TfrmProgress *P) {
            // Cancels the first time the second bar reaches 20. Expecting exactly 20 later means
            // the watcher saw the bar at 20 itself, not a jump past it.
            if (CancelledAt < 0 && P->ProgressBar2->value() >= 20) {
                CancelledAt = P->ProgressBar2->value();
                QTest::mouseClick(P->btnCancel, Qt::LeftButton);
            }
        });
        Dialogs->Expect(ResortQuestion, mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        W->btnResortGlossaries->trigger();
        StopWatching();

        QCOMPARE(CancelledAt, 20);
        const int Done = CountWhere(Alpha, QStringLiteral("cSort1 <> 'STALE'"));
        // Between 20 and 30 rows done: the cancel took effect within ten more expressions, and
        // each row it did update carries a current key.
        QVERIFY2(Done >= 20 && Done <= 30, qPrintable(QString::number(Done)));
        QCOMPARE(FreshRows(Alpha), Done);
        // The glossary after the cancel keeps its old keys.
        QCOMPARE(CountWhere(Beta, QStringLiteral("cSort1 = 'STALE' and cSort2 = 'STALE'")), 30);
        // Beta's name key was also left alone.
        QCOMPARE(Scalar(QStringLiteral("select cGlosSort from GLOS where iGlosNum = %1").arg(Beta)).toString(),
                 QStringLiteral("B STALE"));
        // The duplicate check is restored after a cancel as well.
        QVERIFY(TestDb().Config.CheckForDuplicateExpressions);
        VerifyAllEnabled();
        QVERIFY(!TestDb().Connection->InTransaction());
    }

    void failureRollsBackItsGlossaryAndRestoresEverything_data()
    {
        QTest::addColumn<bool>("MissingTable");
        QTest::newRow("expression table missing") << true;
        QTest::newRow("row refused while posting") << false;
    }
    void failureRollsBackItsGlossaryAndRestoresEverything()
    {
        QFETCH(bool, MissingTable);
        const QStringList Languages = {QStringLiteral("English"), QStringLiteral("French")};
        const int Alpha = NewGlossary(QStringLiteral("Alpha"), Languages);
        const int Beta = NewGlossary(QStringLiteral("Beta"), Languages);
        const int Gamma = NewGlossary(QStringLiteral("Gamma"), Languages);
        QStringList Texts;
        for (int I = 0; I < 15; ++I)
            Texts << QStringLiteral("item %1").arg(I);
        for (int N : {Alpha, Beta, Gamma})
            AddRawExpressions(N, Texts);
        StaleGlossaryKey(Alpha, QStringLiteral("A STALE"));
        StaleGlossaryKey(Beta, QStringLiteral("B STALE"));
        StaleGlossaryKey(Gamma, QStringLiteral("C STALE"));
        // Either Beta has no expression table at all, or an SQLite trigger aborts the update of
        // its 'item 12' row. Any of Beta's rows updated before that row would show up below unless
        // the whole glossary was rolled back.
        if (MissingTable)
            TestDb().Connection->ExecDirect(QStringLiteral("drop table EXP%1").arg(Beta));
        else
            TestDb().Connection->ExecDirect(QStringLiteral("create trigger RefuseItem12 before update on EXP%1 "
                                                           "when new.cExp1 = 'item 12' begin select raise(abort, "
                                                           "'Row Refused'); end")
                                                .arg(Beta));
        Main->OpenDatabase(DbFile, false);
        TestDb().Config.CheckForDuplicateExpressions = true;
        TfrmSortConf *W = OpenWindow();
        QVERIFY(W);

        Dialogs->Expect(ResortQuestion, mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        // A second dialog, an error, is expected after the confirmation. Asked records every
        // prompt shown, so its last entry carries the trigger's message.
        Dialogs->Expect(QString(), mrOk, mbOK, -2, mtError);
        W->btnResortGlossaries->trigger();
        QCOMPARE(Dialogs->Asked.size(), 2);
        if (!MissingTable)
            QVERIFY2(Dialogs->Asked.last().contains(QStringLiteral("Row Refused")), qPrintable(Dialogs->Asked.last()));

        QVERIFY(TestDb().Config.CheckForDuplicateExpressions);
        VerifyAllEnabled();
        QVERIFY(!TestDb().Connection->InTransaction());
        // Alpha, done before the failure, keeps its new row keys and the name key "ALPHA".
        QCOMPARE(FreshRows(Alpha), 15);
        QCOMPARE(Scalar(QStringLiteral("select cGlosSort from GLOS where iGlosNum = %1").arg(Alpha)).toString(),
                 QStringLiteral("ALPHA"));
        // The failed glossary is left as a whole, its name key included.
        if (!MissingTable)
            QCOMPARE(CountWhere(Beta, QStringLiteral("cSort1 = 'STALE'")), 15);
        QCOMPARE(Scalar(QStringLiteral("select cGlosSort from GLOS where iGlosNum = %1").arg(Beta)).toString(),
                 QStringLiteral("B STALE"));
        // Gamma keeps its stale keys, so the run stopped at the failure instead of going on to the
        // next glossary.
        QCOMPARE(CountWhere(Gamma, QStringLiteral("cSort1 = 'STALE'")), 15);
        QCOMPARE(Scalar(QStringLiteral("select cGlosSort from GLOS where iGlosNum = %1").arg(Gamma)).toString(),
                 QStringLiteral("C STALE"));

        // The window works on after the failure.
        AddRule(W, QStringLiteral("it"), QStringLiteral("IT-"));
        CloseWindow(W);
        QCOMPARE(Key(QStringLiteral("item")), QStringLiteral("IT-EM"));
    }
};

QV_TEST_MAIN(TestSortConf)
#include "tst_sortconf.moc"
