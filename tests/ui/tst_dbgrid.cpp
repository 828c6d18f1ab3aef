// The data grid, its model, the navigator and the column-font rules, driven headless.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "ui/grid/DBGrid.h"
#include "ui/base/GridFonts.h"
#include "ui/base/ImageStrip.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QAbstractItemModelTester>

namespace {

// Table over the test table N: OpenAll builds its query from the clause fields and hides id, so
// the grid's default columns show only name. With Refuse set, BeforePost turns away a row whose
// name is "bad".
class TNames : public TBaseTable {
public:
    using TBaseTable::TBaseTable;
    bool OpenAll() override
    {
        SelectClause = QStringLiteral("select *");
        FromClause = QStringLiteral("from N");
        WhereClause.clear();
        OrderByClause = QStringLiteral("order by id");
        // Names id as the query's auto-increment field. The tests insert only name and leave id to
        // the table's integer primary key.
        Query->AutoIncFieldName = QStringLiteral("id");
        // The field exists only once the dataset is open, so Open comes before hiding id. Each
        // Populate calls OpenAll again, which hides id anew after rowSelectFollowsWithTheWholeRow
        // made it visible.
        const bool R = Open();
        DataSet->FieldByName(QStringLiteral("id"))->Visible = false;
        return R;
    }
    bool Refuse = false;
    void BeforePost(TDbDataSet &D) override
    {
        // The base checks run first; the refusal only adds to them.
        TBaseTable::BeforePost(D);
        if (Refuse && GetText(QStringLiteral("name")) == QStringLiteral("bad")) {
            ShowErrorMessage(QStringLiteral("Bad Name!"));
            // The message goes through the scripted dialogs, so a test that sets Refuse must
            // Expect "Bad Name!". After Abort the post does not happen and the dataset stays in
            // dsEdit, which refusedPostKeepsEditedRowCurrent checks.
            Abort();
        }
    }
};

} // namespace

// One database, table, grid and model tester serve the whole run. Each test rebuilds its rows
// through Populate rather than making a new grid, so state a test leaves on the shared Table or
// Grid (Refuse, row select, callbacks) must be undone before it ends.
class TestDbGrid : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;
    // Holds the database file; it must outlive the session, which is closed in cleanupTestCase.
    QTemporaryDir Dir;
    std::unique_ptr<TNames> Table;
    std::unique_ptr<TZRXTNTDBGrid> Grid;
    // Checks every change the model reports against Qt's model rules, for the whole run.
    std::unique_ptr<QAbstractItemModelTester> ModelTester;
    // Answers message boxes in the order given by Expect; cleanup fails a test that left an
    // expected dialog unshown.
    TScriptedDialogs Dialogs;

    // Empties N and inserts Rows rows named "row 1" to "row Rows", then reopens the table. Rows of
    // 0 gives an empty grid. Restoring the default columns and then applying the layout brings
    // every test back to the same column set, whatever an earlier test changed.
    void Populate(int Rows)
    {
        TestDb().Connection->ExecDirect(QStringLiteral("delete from N"));
        for (int I = 1; I <= Rows; ++I)
            TestDb().Connection->ExecDirect(QStringLiteral("insert into N (name) Values ('row %1')").arg(I));
        Table->OpenAll();
        Grid->GridModel()->RestoreDefaultColumns();
        Grid->ApplyColumnLayout();
    }
    QString Stored(int Id)
    {
        TDbQuery Q(TestDb().Connection.get());
        Q.SetSQL(QStringLiteral("select name from N where id = %1").arg(Id));
        Q.Open();
        return Q.IsEmpty() ? QStringLiteral("<none>") : Q.FieldByName(QStringLiteral("name"))->AsString();
    }

private slots:
    // The model tester is attached before any row exists, so every later change the model reports
    // is checked. The grid is shown and exposed because visualRect, key clicks and mouse clicks
    // need a real window.
    void initTestCase()
    {
        const QString File = Dir.filePath(QStringLiteral("grid.qvdl2"));
        TestDb().Open(File, true);
        TestDb().Connection->ExecDirect(QStringLiteral("create table N (id Integer Primary Key, name WideChar)"));
        Table = MakeTable<TNames>(TestDb());
        Grid = std::make_unique<TZRXTNTDBGrid>();
        Grid->resize(400, 300);
        Grid->SetDataSource(Table->DataSource);
        ModelTester = std::make_unique<QAbstractItemModelTester>(
            Grid->GridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        Grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(Grid.get()));
    }
    // Teardown runs in reverse dependency order: the tester watches the grid's model, the grid
    // holds the table's data source, and the connection goes last.
    void cleanupTestCase()
    {
        ModelTester.reset();
        Grid.reset();
        Table.reset();
        TestDb().Close();
    }
    void cleanup() { Dialogs.VerifyDone(); }

    void defaultColumnsFollowVisibleFields()
    {
        Populate(3);
        // Only name shows, because OpenAll hid id.
        QCOMPARE(Grid->GridModel()->columnCount(), 1);
        QCOMPARE(Grid->GridModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("name"));
        QCOMPARE(Grid->GridModel()->rowCount(), 3);
        QCOMPARE(Grid->currentIndex().row(), 0);
    }

    // Checks both directions of the link: a dataset move moves the view's current index, and a
    // view move moves the dataset. RecNo counts from 0, so view row 1 is RecNo 1, the record "row
    // 2".
    void viewFollowsDataSetAndBack()
    {
        Populate(5);
        Table->DataSet->Last();
        QCOMPARE(Grid->currentIndex().row(), 4);
        Grid->setCurrentIndex(Grid->GridModel()->index(1, 0));
        QCOMPARE(Table->DataSet->RecNo(), 1);
        QCOMPARE(Table->GetText(QStringLiteral("name")), QStringLiteral("row 2"));
    }

    // In row-select mode a move made by the program selects the whole row, as a click does.
    void rowSelectFollowsWithTheWholeRow()
    {
        Populate(3);
        // With id visible and the columns rebuilt, the grid has two columns, so a whole selected
        // row is exactly 2 indexes.
        Table->DataSet->FieldByName(QStringLiteral("id"))->Visible = true;
        Grid->GridModel()->RestoreDefaultColumns();
        Grid->ApplyColumnLayout();
        Grid->SetRowSelect(true);
        // Turns row select off again even when a check fails early, since the grid is shared with
        // later tests.
        const auto Restore = qScopeGuard([this] { Grid->SetRowSelect(false); });
        // Moving down to 2 and then back up to 0 shows that the selection is replaced, not
        // extended: the count stays at 2.
        for (int Row : {2, 0}) {
            Table->DataSet->SetRecNo(Row);
            QVERIFY(Grid->selectionModel()->isRowSelected(Row, QModelIndex()));
            QCOMPARE(Grid->selectionModel()->selectedIndexes().size(), 2);
        }
    }

    // Key_C without Shift types "c", and "hanged" completes "changed" in the editor. Down then
    // posts row 0 and moves to RecNo 1. Id 1 is the first row after Populate, so Stored(1) sees
    // the posted text.
    void editingThenMovingPostsTheRow()
    {
        Populate(3);
        Grid->setFocus();
        QTest::keyClick(Grid.get(), Qt::Key_C); // typing opens the cell editor
        QVERIFY(Grid->EditorMode());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hanged"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(Table->DataSet->State(), dsBrowse);
        QCOMPARE(Table->DataSet->RecNo(), 1);
        QCOMPARE(Stored(1), QStringLiteral("changed"));
    }

    // The indicator shows the current record's state; a change of state announces that
    // record's indicator (and the one shown before, when the record moved meanwhile),
    // never every row of the grid.
    void indicatorFollowsTheState()
    {
        Populate(5);
        TDbGridModel *M = Grid->GridModel();
        // Text of the vertical header for a row, i.e. that row's indicator.
        const auto Indicator = [M](int Row) { return M->headerData(Row, Qt::Vertical).toString(); };
        QSignalSpy Announced(M, &QAbstractItemModel::headerDataChanged);
        // Turns the spied vertical headerDataChanged signals into the list of rows they cover,
        // first to last inclusive, then clears the spy so the next call sees only new
        // announcements. For example, a signal for 2..3 adds 2 and 3.
        const auto Rows = [&Announced] {
            QList<int> R;
            for (const QList<QVariant> &A : std::as_const(Announced)) {
                if (A.at(0).value<Qt::Orientation>() != Qt::Vertical)
                    continue;
                for (int I = A.at(1).toInt(); I <= A.at(2).toInt(); ++I)
                    R << I;
            }
            Announced.clear();
            return R;
        };
        Table->DataSet->SetRecNo(2);
        // Throws away the announcements of the move itself, so the next check sees only those of
        // the state change.
        Rows();
        Table->DataSet->Edit();
        QCOMPARE(Indicator(2), QStringLiteral("I"));
        QCOMPARE(Indicator(1), QString());
        const QList<int> Edited = Rows();
        // At most two distinct rows: the edited record and, if the record moved, the one marked
        // before.
        QVERIFY(Edited.contains(2) && QSet<int>(Edited.begin(), Edited.end()).size() <= 2);
        Table->SetValue(QStringLiteral("name"), QStringLiteral("row 3b"));
        Table->DataSet->Post();
        QCOMPARE(Indicator(2), QStringLiteral("\u25B6"));
        // Leaving dsEdit must announce something, or the "I" mark would stay painted.
        QVERIFY(!Rows().isEmpty());
        Table->DataSet->SetRecNo(4);
        Rows();
        Table->DataSet->Edit();
        const QList<int> Moved = Rows();
        QVERIFY(Moved.contains(4) && QSet<int>(Moved.begin(), Moved.end()).size() <= 2);
        Table->DataSet->Cancel();
        QCOMPARE(Indicator(4), QStringLiteral("\u25B6"));
        const QList<int> Cancelled = Rows();
        QVERIFY(!Cancelled.isEmpty());
        // Cancel with the record unmoved announces row 4 alone.
        QCOMPARE(QSet<int>(Cancelled.begin(), Cancelled.end()), QSet<int>{4});
    }

    // Edits row 0 to "bad" and then asks the view for row 2. The move tries to post, BeforePost
    // refuses, the message is answered Ok, and the grid returns to row 0. QTRY_COMPARE waits
    // because the return to row 0 can come after the click's call stack unwinds.
    void refusedPostKeepsEditedRowCurrent()
    {
        Populate(3);
        Table->Refuse = true;
        Table->DataSet->Edit();
        Table->SetValue(QStringLiteral("name"), QStringLiteral("bad"));
        Dialogs.Expect(QStringLiteral("Bad Name!"), mrOk, mbOK);
        Grid->setCurrentIndex(Grid->GridModel()->index(2, 0));
        QTRY_COMPARE(Grid->currentIndex().row(), 0);
        QCOMPARE(Table->DataSet->State(), dsEdit);
        QCOMPARE(Table->DataSet->RecNo(), 0);
        // Refuse is reset before Cancel so no later test is refused. Stored(1) then proves that
        // nothing reached the database.
        Table->Refuse = false;
        Table->DataSet->Cancel();
        QCOMPARE(Stored(1), QStringLiteral("row 1"));
    }

    // Escape on the grid itself, with no cell editor open, still cancels the dataset's edit, and
    // the field reads its stored "row 1" again.
    void escapeCancelsAnEdit()
    {
        Populate(2);
        Table->DataSet->Edit();
        Table->SetValue(QStringLiteral("name"), QStringLiteral("typed"));
        Grid->setFocus();
        QTest::keyClick(Grid.get(), Qt::Key_Escape);
        QCOMPARE(Table->DataSet->State(), dsBrowse);
        QCOMPARE(Table->GetText(QStringLiteral("name")), QStringLiteral("row 1"));
    }

    // Down on the last of 2 rows appends a third row in dsInsert. Up from that untouched row
    // cancels it, leaving 2 rows and RecNo 1, the last one.
    void downOnLastRowAppendsOnce()
    {
        Populate(2);
        Table->DataSet->Last();
        Grid->setFocus();
        QTest::keyClick(Grid.get(), Qt::Key_Down);
        QCOMPARE(Table->DataSet->State(), dsInsert);
        QCOMPARE(Grid->GridModel()->rowCount(), 3);
        QTest::keyClick(Grid.get(), Qt::Key_Down); // an untouched new row does not append again
        QCOMPARE(Grid->GridModel()->rowCount(), 3);
        QTest::keyClick(Grid.get(), Qt::Key_Up); // leaving it cancels it
        QCOMPARE(Table->DataSet->State(), dsBrowse);
        QCOMPARE(Grid->GridModel()->rowCount(), 2);
        QCOMPARE(Table->DataSet->RecNo(), 1);
    }

    // Every way rows come and go, in the middle and at both ends, told to the view
    // in the order Qt's models must keep (the tester fails the test otherwise).
    void rowChangesReachTheViewInOrder()
    {
        Populate(3);
        TDbDataSet *D = Table->DataSet;
        // Insert at RecNo 1 puts the new row at view row 1 and keeps it current; the rows below
        // shift down.
        D->SetRecNo(1);
        D->Insert();
        QCOMPARE(Grid->GridModel()->rowCount(), 4);
        QCOMPARE(Grid->currentIndex().row(), 1);
        D->Cancel();
        QCOMPARE(Grid->GridModel()->rowCount(), 3);
        D->Append();
        Table->SetValue(QStringLiteral("name"), QStringLiteral("appended"));
        D->Post();
        QCOMPARE(Grid->GridModel()->rowCount(), 4);
        D->First();
        // Deleting the first of 4 rows makes "row 2" the new row 0.
        D->Delete();
        QCOMPARE(Grid->GridModel()->rowCount(), 3);
        QCOMPARE(Grid->GridModel()->index(0, 0).data().toString(), QStringLiteral("row 2"));
        D->Last();
        // Deleting the last of 3 rows leaves 2, and the current index falls back to the new last
        // row, 1.
        D->Delete();
        QCOMPARE(Grid->GridModel()->rowCount(), 2);
        QCOMPARE(Grid->currentIndex().row(), 1);
        D->Refresh();
        QCOMPARE(Grid->GridModel()->rowCount(), 2);
        // The root index, used as a parent, is never editable.
        QVERIFY(!Grid->GridModel()->flags(QModelIndex()).testFlag(Qt::ItemIsEditable));
    }

    // A re-read of a result fetched whole keeps the current cell on its record, the
    // rows scrolled as they were and an open cell editor on its cell, while rows that
    // others removed or added meanwhile go and come; an editor whose record went is
    // closed by the grid, and the row at the same place becomes current.
    void refreshKeepsThePlace()
    {
        // RecNo 30 is "row 31". The grid is scrolled so that row is centred, and processEvents
        // lets the scroll settle before its value is stored.
        Populate(60);
        TDbDataSet *D = Table->DataSet;
        D->SetRecNo(30);
        Grid->scrollTo(Grid->currentIndex(), QAbstractItemView::PositionAtCenter);
        QCoreApplication::processEvents();
        const int Scroll = Grid->verticalScrollBar()->value();
        QVERIFY(Scroll > 0);
        Grid->edit(Grid->currentIndex());
        QVERIFY(Grid->EditorMode());
        // QPointer reads null if the editor is destroyed, so the later compare tells "kept" from
        // "replaced".
        const QPointer<QWidget> Editor = Grid->indexWidget(Grid->currentIndex());
        QVERIFY(Editor);
        // Counted to prove that a refresh reports removed and added rows one by one and never
        // resets the whole model.
        QSignalSpy Resets(Grid->GridModel(), &QAbstractItemModel::modelReset);

        // Removing "row 1" above the current record and adding "row 61" below it keeps the count
        // at 60. "row 31" moves from view row 30 to 29, yet the scroll value must stay as it was.
        TestDb().Connection->ExecDirect(QStringLiteral("delete from N where name = 'row 1'"));
        TestDb().Connection->ExecDirect(QStringLiteral("insert into N (name) Values ('row 61')"));
        D->Refresh();
        QCoreApplication::processEvents();
        QCOMPARE(Table->GetText(QStringLiteral("name")), QStringLiteral("row 31"));
        QCOMPARE(Grid->GridModel()->rowCount(), 60);
        QCOMPARE(Grid->currentIndex(), Grid->GridModel()->index(29, 0));
        QCOMPARE(Grid->selectionModel()->selectedIndexes(), QModelIndexList{Grid->currentIndex()});
        QCOMPARE(Grid->verticalScrollBar()->value(), Scroll);
        QVERIFY(Grid->EditorMode());
        QCOMPARE(Grid->indexWidget(Grid->currentIndex()), Editor.data());

        // Deleting the edited record itself closes the editor. RecNo stays at 29, where "row 32"
        // now sits.
        TestDb().Connection->ExecDirect(QStringLiteral("delete from N where name = 'row 31'"));
        D->Refresh();
        QCoreApplication::processEvents();
        QVERIFY(!Grid->EditorMode());
        QCOMPARE(D->RecNo(), 29);
        QCOMPARE(Table->GetText(QStringLiteral("name")), QStringLiteral("row 32"));
        QCOMPARE(Grid->currentIndex(), Grid->GridModel()->index(29, 0));
        QCOMPARE(Grid->verticalScrollBar()->value(), Scroll);
        QCOMPARE(Resets.count(), 0);
        // The grid edits again as before (the next open closes the editor).
        Grid->edit(Grid->currentIndex());
        QVERIFY(Grid->EditorMode());
    }

    // A re-read that fails leaves an empty, browsable dataset that every reader and
    // the grid cope with; the next good re-read brings the rows back.
    void failedRefreshLeavesAnEmptyConsistentDataSet()
    {
        Populate(5);
        TDbDataSet *D = Table->DataSet;
        D->SetRecNo(3);
        // Renaming N away makes the re-read fail. The rename back comes before any check so that a
        // failing QVERIFY, which returns early, cannot leave later tests without N.
        TestDb().Connection->ExecDirect(QStringLiteral("alter table N rename to N_away"));
        bool Threw = false;
        try {
            D->Refresh();
        } catch (const std::exception &) {
            Threw = true;
        }
        TestDb().Connection->ExecDirect(QStringLiteral("alter table N_away rename to N"));
        QVERIFY(Threw);
        QCOMPARE(D->State(), dsBrowse);
        QCOMPARE(D->RecordCount(), 0);
        QCOMPARE(D->RecNo(), -1);
        QVERIFY(D->Eof() && D->Bof());
        QCOMPARE(Grid->GridModel()->rowCount(), 0);
        QVERIFY(D->FieldByName(QStringLiteral("name"))->IsNull());
        QCOMPARE(D->FieldByName(QStringLiteral("name"))->AsString(), QString());
        // With no rows there is no record to mark, so the bookmark is invalid.
        QVERIFY(!D->GetBookmark().Valid);
        // Every move on the empty dataset must neither throw nor leave RecNo -1, and Locate must
        // find nothing.
        D->First();
        D->Next();
        D->Last();
        D->MoveBy(-2);
        QVERIFY(!D->Locate(QStringLiteral("name"), QStringLiteral("row 1")));
        QCOMPARE(D->RecNo(), -1);
        D->Refresh();
        QCOMPARE(D->RecordCount(), 5);
        QCOMPARE(Grid->GridModel()->rowCount(), 5);
    }

    // A failed open leaves the dataset closed and empty, not half filled.
    void failedOpenLeavesTheDataSetClosed()
    {
        // A standalone query on the same connection; the grid is not involved.
        TDbQuery Q(TestDb().Connection.get());
        Q.SetSQL(QStringLiteral("select * from NoSuchTable"));
        QVERIFY_THROWS_EXCEPTION(std::exception, Q.Open());
        QVERIFY(!Q.Active());
        QCOMPARE(Q.RecordCount(), 0);
        QCOMPARE(Q.RecNo(), -1);
        QCOMPARE(Q.FieldCount(), 0);
    }

    // Typing into a grid without rows starts the first row with the typed text.
    void typingIntoAnEmptyGridStartsARow()
    {
        // Key_N without Shift types "n", and "ew" completes "new". CommitEditor pushes the
        // editor's text into the field before Post, or the post would store an empty name.
        Populate(0);
        Grid->setFocus();
        QTest::keyClick(Grid.get(), Qt::Key_N);
        QCOMPARE(Table->DataSet->State(), dsInsert);
        QVERIFY(Grid->EditorMode());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ew"));
        Grid->CommitEditor();
        Table->DataSet->Post();
        QCOMPARE(Table->DataSet->RecordCount(), 1);
        QCOMPARE(Table->GetText(QStringLiteral("name")), QStringLiteral("new"));
        // Keys that type nothing start no row.
        Populate(0);
        Grid->setFocus();
        QTest::keyClick(Grid.get(), Qt::Key_F5);
        QTest::keyClick(Grid.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Table->DataSet->State(), dsBrowse);
        QCOMPARE(Table->DataSet->RecordCount(), 0);
    }

    // An angleDelta of -120 is one wheel notch down. It moves the current record by one instead of
    // scrolling the view.
    void wheelMovesOneRecord()
    {
        Populate(3);
        Table->DataSet->First();
        QWheelEvent Down(QPointF(10, 10), Grid->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Grid->viewport(), &Down);
        QCOMPARE(Table->DataSet->RecNo(), 1);
        QWheelEvent Up(QPointF(10, 10), Grid->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        // Two notches up from RecNo 1 reach 0 and then stop at the first record.
        QApplication::sendEvent(Grid->viewport(), &Up);
        QApplication::sendEvent(Grid->viewport(), &Up);
        QCOMPARE(Table->DataSet->RecNo(), 0);
    }

    void navigatorButtons()
    {
        Populate(3);
        // A local navigator on the shared data source, destroyed when the test ends. FocusTarget
        // names the grid.
        TDBNavigator Nav;
        Nav.SetDataSource(Table->DataSource);
        Nav.FocusTarget = Grid.get();
        Table->DataSet->First();
        // On the first record Prior is disabled and Next is enabled; Post is enabled only while
        // editing.
        QVERIFY(!Nav.Button(TDBNavigator::nbPrior)->isEnabled());
        QVERIFY(Nav.Button(TDBNavigator::nbNext)->isEnabled());
        QVERIFY(!Nav.Button(TDBNavigator::nbPost)->isEnabled());
        QTest::mouseClick(Nav.Button(TDBNavigator::nbLast), Qt::LeftButton);
        QCOMPARE(Table->DataSet->RecNo(), 2);
        QCOMPARE(Grid->currentIndex().row(), 2);
        QTest::mouseClick(Nav.Button(TDBNavigator::nbEdit), Qt::LeftButton);
        QVERIFY(Nav.Button(TDBNavigator::nbPost)->isEnabled());
        QTest::mouseClick(Nav.Button(TDBNavigator::nbCancel), Qt::LeftButton);
        // Delete asks first. Cancel keeps all 3 rows; Ok deletes the current record, the last one
        // with id 3.
        Dialogs.Expect(QStringLiteral("Delete record?"), mrCancel, mbOK | mbCancel);
        QTest::mouseClick(Nav.Button(TDBNavigator::nbDelete), Qt::LeftButton);
        QCOMPARE(Table->DataSet->RecordCount(), 3);
        Dialogs.Expect(QStringLiteral("Delete record?"), mrOk, mbOK | mbCancel);
        QTest::mouseClick(Nav.Button(TDBNavigator::nbDelete), Qt::LeftButton);
        QCOMPARE(Table->DataSet->RecordCount(), 2);
        QCOMPARE(Stored(3), QStringLiteral("<none>"));
    }

    // Keys typed at once after a click on the selected cell all go into its editor;
    // without keys, the click opens the editor once no double-click can follow.
    void keysRightAfterAClickOnTheSelectedCell()
    {
        // Records warnings about stray cell editors; none may appear during the test.
        const TStrayEditorWarnings Warnings;
        Populate(3);
        Grid->setFocus();
        const QModelIndex First = Grid->GridModel()->index(0, 0);
        QCOMPARE(Grid->currentIndex(), First);
        // Two clicks apart by more than a double-click's distance.
        const QRect Cell = Grid->visualRect(First);
        // The cell is already current, so this is a click on the selected cell. TypeText sends
        // keys at once, and all of "abc" must land in the editor that the first key opens.
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.topLeft() + QPoint(2, 2));
        TypeText(QStringLiteral("abc"));
        QVERIFY(Grid->EditorMode());
        auto *Editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(Editor);
        QCOMPARE(Editor->text(), QStringLiteral("abc"));
        QTest::keyClick(Editor, Qt::Key_Escape);
        QVERIFY(!Grid->EditorMode());
        // Back in the event loop, as the user is before the next click.
        QCoreApplication::processEvents();

        // The opposite corner of the cell is farther away than a double-click allows. With no keys
        // following, the editor opens after a wait, which QTRY_VERIFY allows for, and shows the
        // stored "row 1".
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.bottomRight() - QPoint(2, 2));
        QTRY_VERIFY(Grid->EditorMode());
        Editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(Editor);
        QCOMPARE(Editor->text(), QStringLiteral("row 1"));
        QTest::keyClick(Editor, Qt::Key_Escape);
        QCOMPARE(Table->DataSet->State(), dsBrowse);
        QCOMPARE(Warnings.Seen, QStringList());
    }

    void afterMouseDownSeesTheClickedRow()
    {
        // A right click on row 2 must move the dataset before OnAfterMouseDown runs, so the
        // callback reads RecNo 2.
        Populate(4);
        int SeenRow = -1;
        Grid->OnAfterMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { SeenRow = Table->DataSet->RecNo(); };
        const QRect R = Grid->visualRect(Grid->GridModel()->index(2, 0));
        QTest::mouseClick(Grid->viewport(), Qt::RightButton, Qt::NoModifier, R.center());
        QCOMPARE(SeenRow, 2);
        // The grid outlives this test, and the lambda refers to the local SeenRow, so the callback
        // is cleared.
        Grid->OnAfterMouseDown = nullptr;
    }

    // Font sizes 7 to 20 map to the heights in Expected, indexed by size minus 7: for example 7
    // gives 15 and 20 gives 37. Sizes outside that range, 6 and 21, give 24.
    void rowHeightTable_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("height");
        const int Expected[] = {15, 17, 18, 20, 22, 23, 25, 27, 28, 29, 32, 33, 34, 37};
        for (int S = 7; S <= 20; ++S)
            QTest::addRow("%d", S) << S << Expected[S - 7];
        QTest::newRow("6") << 6 << 24;
        QTest::newRow("21") << 21 << 24;
    }
    void rowHeightTable()
    {
        QFETCH(int, size);
        QFETCH(int, height);
        QCOMPARE(RowHeightForFontSize(size), height);
    }

    // Each stored colour must convert to its RGB value and back to the same stored value.
    void colourConversion_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("Red") << clRed << QColor(255, 0, 0);
        QTest::newRow("Blue") << clBlue << QColor(0, 0, 255);
        QTest::newRow("Black") << clBlack << QColor(0, 0, 0);
        QTest::newRow("Green") << clGreen << QColor(0, 128, 0);
        QTest::newRow("Yellow") << clYellow << QColor(255, 255, 0);
        QTest::newRow("Purple") << clPurple << QColor(128, 0, 128);
        QTest::newRow("Aqua") << clAqua << QColor(0, 255, 255);
        QTest::newRow("Fuchsia") << clFuchsia << QColor(255, 0, 255);
    }
    void colourConversion()
    {
        QFETCH(int, stored);
        QFETCH(QColor, colour);
        QCOMPARE(ColorToQColor(stored), colour);
        QCOMPARE(QColorToColor(colour), stored);
    }

    void systemColourIsASentinel()
    {
        // clWindowText has no fixed RGB value; the fallback passed in is returned unchanged.
        QCOMPARE(ColorToQColor(clWindowText, QColor(1, 2, 3)), QColor(1, 2, 3));
    }

    void fontSizeClamps()
    {
        // Sizes are held to 7..20: 22 gives 20, 5 gives 7, 21 gives 20, and 12 is kept.
        QCOMPARE(ClampFontSize(22), 20);
        QCOMPARE(ClampFontSize(5), 7);
        QCOMPARE(ClampFontSize(19 + 2), 20);
        QCOMPARE(ClampFontSize(12), 12);
    }

    void ellipsisRule()
    {
        const QFontMetrics M(QApplication::font());
        const QString Text = QStringLiteral("The quick brown fox jumps over the lazy dog");
        // One pixel wider than the text plus "...", so the whole text fits and comes back
        // unchanged.
        const int Wide = M.horizontalAdvance(Text + QStringLiteral("...")) + 1;
        QCOMPARE(EllipsisText(Text, M, Wide), Text);
        // Reference: the linear search as the rule states it.
        auto Linear = [&](int Width) {
            for (int K = 1; K <= Text.size(); ++K)
                if (M.horizontalAdvance(Text.left(K) + QStringLiteral("...")) > Width)
                    return K <= 3 ? QStringLiteral("...") : Text.left(K - 3) + QStringLiteral("...");
            return Text;
        };
        // At Wide-2 the first prefix too wide is normally the whole text, so the result is its
        // first size-3 characters plus "...". At width 0, even the one-character prefix with "..."
        // is too wide, giving "...".
        for (int W : {0, 5, 20, 60, 120, Wide - 2})
            QCOMPARE(EllipsisText(Text, M, W), Linear(W));
        QCOMPARE(EllipsisText(Text, M, 1), QStringLiteral("..."));
    }

    // A disabled picture stands out from its enabled form: it has clearly less
    // contrast against the window.
    void disabledPicturesAreFaded()
    {
        const QRgb Window = QApplication::palette().color(QPalette::Window).rgb();
        // Sums, over every pixel, the grey distance from the window colour weighted by alpha, so
        // transparent pixels add nothing.
        const auto Contrast = [Window](const QPixmap &Picture) {
            const QImage I = Picture.toImage().convertToFormat(QImage::Format_ARGB32);
            double Sum = 0;
            for (int Y = 0; Y < I.height(); ++Y)
                for (int X = 0; X < I.width(); ++X) {
                    const QRgb P = I.pixel(X, Y);
                    Sum += qAlpha(P) / 255.0 * std::abs(qGray(P) - qGray(Window));
                }
            return Sum;
        };
        for (int I = 0; I < siStripCount; ++I) {
            const double Enabled = Contrast(StripIcon(I).pixmap(24, QIcon::Normal));
            const double Disabled = Contrast(StripIcon(I).pixmap(24, QIcon::Disabled));
            // Disabled must be at most three quarters of Enabled; the message names the picture
            // and both sums.
            QVERIFY2(Disabled <= 0.75 * Enabled,
                     qPrintable(QStringLiteral("picture %1: %2 of %3").arg(I).arg(Disabled).arg(Enabled)));
        }
    }

    // The expected values fit a truncated mean of the three channels: (30+60+90)/3 = 60, and
    // (255+255+254)/3 = 254.67, which becomes 254.
    void greyImage()
    {
        QImage I(3, 1, QImage::Format_RGB32);
        I.setPixel(0, 0, qRgb(30, 60, 90));
        I.setPixel(1, 0, qRgb(255, 255, 255));
        I.setPixel(2, 0, qRgb(255, 255, 254));
        const QImage G = GreyImage(I);
        QCOMPARE(QColor(G.pixel(0, 0)), QColor(60, 60, 60));
        QCOMPARE(QColor(G.pixel(1, 0)), QColor(255, 255, 255));
        QCOMPARE(QColor(G.pixel(2, 0)), QColor(254, 254, 254));
    }
};

QV_TEST_MAIN(TestDbGrid)
#include "tst_dbgrid.moc"
