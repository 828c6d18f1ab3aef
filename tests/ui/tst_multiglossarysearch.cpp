// The Multi Glossary Search window on real databases: its layout, the stored
// glossary selection, plain and full-word searches over several glossaries with
// result columns keyed by language name, Stop and Escape, the busy state (also
// after a failure), the limit of 300 result columns, the refused full-word search
// of one glossary, opening a hit in an Expressions window, the cell pop-up, and the
// glossary list following what the Glossary Index does.

#include "tests/common/GlossaryIndexDriver.h"
#include "tests/common/TestData.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/Settings.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"
#include "ui/windows/FormExpressions.h"
#include "ui/windows/FormGlossaryIndex.h"
#include "ui/shell/FormMain.h"
#include "ui/windows/FormMultiGlossarySearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

using TRows = QList<QStringList>;
// Marker text for a NULL cell. AddRows leaves a slot NULL where a row gives this text, and Shown
// turns every NULL value back into it, so expected and shown rows compare in one form. An
// expression whose real text is "<NULL>" would therefore look the same as a NULL one.
const QString Null = QStringLiteral("<NULL>");

} // namespace

// Each test slot follows the same steps: build glossaries in the test database, open it with
// Main->OpenDatabase, open the search window with Open, run Search, then compare what the grid
// shows through Titles and Shown. Most tests end with VerifyIdle. QtTest runs init before and
// cleanup after every slot and every data row, so each one starts from a new database.
class TestMultiGlossarySearch : public TMainWindowFixture<> {
    Q_OBJECT

    // Rows of expressions, one text per used slot in slot order (Null leaves it NULL);
    // returns their iExpNum.
    QList<int> AddRows(int GlosNum, const TRows &Rows) { return AddExpressionRows(GlosNum, Rows, TRowSlots::Used, Null); }

    // Returns null when the main window holds no search window of this type, so callers QVERIFY
    // the result before using it.
    TfrmMultiGlossarySearch *Open()
    {
        // The File menu handler either makes the window or brings up the one that exists;
        // creationAndLayout checks that a second call keeps the same window.
        Main->miFileMultiGlossarySearchClick();
        // qobject_cast gives nullptr both when the main window holds nothing and when it holds
        // another type. enterSearchesEscapeCloses relies on this pointer going null once the
        // window closes.
        auto *W = qobject_cast<TfrmMultiGlossarySearch *>(Main->frmMultiGlossarySearch.data());
        if (W) {
            // Room for the rows whatever size an earlier test left in the placement.
            W->MdiSubWindow()->resize(900, 520);
            // Makes this the active child, so focus checks and key presses reach it.
            Activate(W);
        }
        return W;
    }
    void Activate(TfrmBase *W) { ActivateChild(W); }
    // The tests read the results as soon as this returns, so the click runs the whole search,
    // pumping events on the way; stopDuringSearch uses that pump to act mid-search.
    static void Search(TfrmMultiGlossarySearch *W, const QString &Text, bool FullWord = false)
    {
        W->edtSearchText->setText(Text);
        // Set both ways on every call, so a full-word state left by an earlier search in the same
        // test does not carry over.
        W->chbFullWordSearch->setChecked(FullWord);
        QTest::mouseClick(W->btnSearch, Qt::LeftButton);
    }
    // Only visible columns count, so the dataset's hidden fields never appear here. At the start
    // the dataset has 303 fields but only one title shows.
    static QStringList Titles(TfrmMultiGlossarySearch *W) { return VisibleColumnTitles(W->TheGrid); }
    // The result rows as the grid shows them: one text per visible column, Null for no value.
    static TRows Shown(TfrmMultiGlossarySearch *W)
    {
        TRows R;
        const TDbDataSet *D = W->DataSet();
        const auto *Model = W->TheGrid->GridModel();
        for (int Row = 0; Row < D->RecordCount(); ++Row) {
            QStringList Line;
            for (int C = 0; C < Model->columnCount(); ++C) {
                // The value is read by row index and field, so the loop does not walk the dataset
                // with its own navigation calls.
                const QVariant V = D->ValueAt(Row, Model->FieldOfColumn(C));
                Line << (DbValue::IsNull(V) ? Null : V.toString());
            }
            R << Line;
        }
        return R;
    }
    // Every switched-off control is back and the window is idle.
    static void VerifyIdle(TfrmMultiGlossarySearch *W)
    {
        QVERIFY(!W->Busy());
        QVERIFY(!W->IsSearching());
        // isVisibleTo(PanelGridBase) checks the buttons' own show state within the panel. During a
        // search Stop takes Search's place, and the reverse must hold afterwards.
        QVERIFY(W->btnSearch->isVisibleTo(W->PanelGridBase));
        QVERIFY(!W->btnStopSearch->isVisibleTo(W->PanelGridBase));
        // QVERIFY2 reports the objectName, so a failure names the control that stayed disabled.
        for (QWidget *C : std::initializer_list<QWidget *>{W->edtSearchText, W->chbMakeSearchFaster, W->chbFullWordSearch,
                                                           W->chbLimitSearchToCertainGlossaries, W->btnSelectAll,
                                                           W->btnUnselectAll, W->clbGlossariesToSearch, W->TheGrid,
                                                           W->TheDBNavigator, W->PanelGridBase, W->ToolBarBase})
            QVERIFY2(C->isEnabled(), qPrintable(C->objectName()));
        QVERIFY(W->btnCloseWindow->isEnabled());
        QVERIFY(W->btnExpressions->isEnabled());
        QVERIFY(W->miGrid->isEnabled());
        // In faster mode the search disables the dataset's controls (stopDuringSearch compares
        // ControlsDisabled with Faster). They must be enabled again, or the grid would stop
        // following the data.
        QVERIFY(!W->DataSet()->ControlsDisabled());
        // During a search panel 0 shows the hit count and panel 1 the glossary being searched;
        // both must be cleared at the end.
        QCOMPARE(W->StatusText(0), QString());
        QCOMPARE(W->StatusText(1), QString());
        // Focus goes back to the search text with all of it selected, so the next typing replaces
        // the old text.
        QCOMPARE(QApplication::focusWidget(), W->edtSearchText);
        QCOMPARE(W->edtSearchText->selectedText(), W->edtSearchText->text());
    }

private slots:
    void init()
    {
        // Open for the fixtures; the main window's open closes and reopens it.
        StartTest(QStringLiteral("Search.qvdl2"));
        // 1100 by 700 leaves room for the 900 by 520 child that Open sizes.
        ShowMainWindow(QSize(1100, 700));
    }

    void cleanup() { TearDown(); }

    // The glossaries are made in the order beta, Alpha, Gamma, so their numbers differ from the
    // list order. The expected list "Alpha", "beta", "Gamma" ignores case: plain code-point order
    // would put "beta" after "Gamma".
    void creationAndLayout()
    {
        const int Beta = NewGlossaryWithGaps(QStringLiteral("beta"), {QStringLiteral("English")});
        const int Alpha = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        const int Gamma = NewGlossaryWithGaps(QStringLiteral("Gamma"), {QStringLiteral("English")});
        // Written before the database opens, so the speed box starts checked (checked below).
        WriteSpeedUpSearches(true);
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        QVERIFY(W);
        QCOMPARE(W->Caption(), QStringLiteral("Multi Glossary Search"));
        QCOMPARE(W->Name(), QStringLiteral("frmMultiGlossarySearch"));
        QCOMPARE(W->HelpContext(), 40);
        QCOMPARE(W->btnExpressions->toolTip(), QStringLiteral("Open Up The Expression For The Selected Record"));
        QCOMPARE(W->btnSearch->text(), QStringLiteral("&Search"));
        QCOMPARE(W->btnSearch->toolTip(), QStringLiteral("Perform The Multi Glossary Search"));
        QCOMPARE(W->btnStopSearch->text(), QStringLiteral("S&top"));
        QCOMPARE(W->lblSearchText->text(), QStringLiteral("Search Text"));
        QCOMPARE(W->chbMakeSearchFaster->text(), QStringLiteral("Make Search Faster By Not Refreshing As Often"));
        QCOMPARE(W->chbFullWordSearch->text(), QStringLiteral("Full Word Search Only"));
        QCOMPARE(W->chbLimitSearchToCertainGlossaries->text(), QStringLiteral("Limit Search To Certain Glossaries"));
        QCOMPARE(W->btnSelectAll->toolTip(), QStringLiteral("Select All Glossaries To Search"));
        QCOMPARE(W->btnUnselectAll->toolTip(), QStringLiteral("Unselect All Glossaries"));
        QVERIFY(W->chbMakeSearchFaster->isChecked());
        QVERIFY(!W->chbLimitSearchToCertainGlossaries->isChecked());
        // 110 is the panel height with the glossary list hidden; glossarySelectionIsStored expects
        // 198 once the list shows.
        QCOMPARE(W->PanelGridBase->height(), 110);
        QVERIFY(!W->clbGlossariesToSearch->isVisibleTo(W));
        VerifyIdle(W);

        // Every glossary in the default order (by the name's sort key), checked, its number as item data.
        QStringList Items;
        for (int I = 0; I < W->clbGlossariesToSearch->count(); ++I) {
            Items << W->clbGlossariesToSearch->item(I)->text();
            QCOMPARE(W->clbGlossariesToSearch->item(I)->checkState(), Qt::Checked);
        }
        QCOMPARE(Items, (QStringList{"Alpha", "beta", "Gamma"}));
        // GlossaryNumbers follows the list order, not creation order: Alpha, Beta, Gamma here.
        QCOMPARE(W->GlossaryNumbers(),
                 (QStringList{QString::number(Alpha), QString::number(Beta), QString::number(Gamma)}));

        // The grid starts with the one column "Glossary Name"; only four navigator buttons.
        QCOMPARE(Titles(W), QStringList{"Glossary Name"});
        QCOMPARE(W->DataSet()->FieldCount(), 303);
        // Each navigator button is visible exactly when its index is at most nbLast.
        for (int B = 0; B < TDBNavigator::ButtonCount; ++B)
            QCOMPARE(W->TheDBNavigator->Button(TDBNavigator::TNavigateBtn(B))->isVisibleTo(W->TheDBNavigator),
                     B <= TDBNavigator::nbLast);

        // At most one such window; it cannot be made smaller than 520 by 200.
        Main->miFileMultiGlossarySearchClick();
        QCOMPARE(Main->frmMultiGlossarySearch.data(), W);
        // Counts the owned windows of this type, to prove the second menu click made no new one.
        int Count = 0;
        for (TfrmBase *F : Main->OwnedWindows())
            Count += qobject_cast<TfrmMultiGlossarySearch *>(F) ? 1 : 0;
        QCOMPARE(Count, 1);
        // Asks for 300 by 100; the window's minimum size keeps it at least 520 by 200.
        W->MdiSubWindow()->resize(300, 100);
        QVERIFY(W->width() >= 520);
        QVERIFY(W->height() >= 200);

        // The speed option is written at once.
        W->chbMakeSearchFaster->click();
        QVERIFY(!ReadSpeedUpSearches());
        W->chbMakeSearchFaster->click();
        QVERIFY(ReadSpeedUpSearches());
    }

    // Seven glossaries in a new database take the numbers 1 to 7 (checked for the third and
    // seventh), so the expected selection texts can be written out.
    void glossarySelectionIsStored()
    {
        QList<int> Numbers;
        for (int N = 1; N <= 7; ++N)
            Numbers << NewGlossaryWithGaps(QStringLiteral("G") + QString::number(N), {QStringLiteral("English")});
        QCOMPARE(Numbers.at(2), 3);
        QCOMPARE(Numbers.at(6), 7);
        Main->OpenDatabase(DbFile, false);
        // Nothing is stored before the first limited search.
        QCOMPARE(TestDb().Config.MultiGlossarySearchGlosNums, QString());
        TfrmMultiGlossarySearch *W = Open();
        QListWidget *List = W->clbGlossariesToSearch;

        // Ticked without a stored selection: the list shows and every glossary is unchecked.
        W->chbLimitSearchToCertainGlossaries->click();
        QCOMPARE(W->PanelGridBase->height(), 198);
        QVERIFY(List->isVisibleTo(W));
        QVERIFY(W->btnSelectAll->isVisibleTo(W));
        for (int I = 0; I < List->count(); ++I)
            QCOMPARE(List->item(I)->checkState(), Qt::Unchecked);

        // The list is sorted by name, so items 2 and 6 are G3 and G7. The stored text wraps each
        // number in semicolons and joins them: 3 and 7 give ";3;;7;".
        List->item(2)->setCheckState(Qt::Checked);
        List->item(6)->setCheckState(Qt::Checked);
        Search(W, QStringLiteral("x"));
        QCOMPARE(TestDb().Config.MultiGlossarySearchGlosNums, QStringLiteral(";3;;7;"));
        // The same text is in the CONFIG table row as well as in the loaded configuration, so it
        // is saved to the database when the search starts.
        QCOMPARE(Scalar(QStringLiteral("select cConfigMemo from CONFIG where cConfigName = :Param1"),
                        QStringLiteral("Multi Glossary Search Glos Nums"))
                     .toString(),
                 QStringLiteral(";3;;7;"));

        // Cleared: every glossary checked again and the list hidden; the stored text stays.
        W->chbLimitSearchToCertainGlossaries->click();
        QCOMPARE(W->PanelGridBase->height(), 110);
        QVERIFY(!List->isVisibleTo(W));
        for (int I = 0; I < List->count(); ++I)
            QCOMPARE(List->item(I)->checkState(), Qt::Checked);
        QCOMPARE(TestDb().Config.MultiGlossarySearchGlosNums, QStringLiteral(";3;;7;"));

        // Ticked again: the stored selection comes back.
        W->chbLimitSearchToCertainGlossaries->click();
        for (int I = 0; I < List->count(); ++I)
            QCOMPARE(List->item(I)->checkState(), I == 2 || I == 6 ? Qt::Checked : Qt::Unchecked);
        // Select All over seven glossaries gives all seven numbers wrapped. Unselect All gives an
        // empty text rather than bare semicolons.
        QTest::mouseClick(W->btnSelectAll, Qt::LeftButton);
        QCOMPARE(W->GlossarySelection(), QStringLiteral(";1;;2;;3;;4;;5;;6;;7;"));
        QTest::mouseClick(W->btnUnselectAll, Qt::LeftButton);
        QCOMPARE(W->GlossarySelection(), QString());
        // Stored only when a search starts with the box ticked.
        QCOMPARE(TestDb().Config.MultiGlossarySearchGlosNums, QStringLiteral(";3;;7;"));
        // A limited search with nothing ticked stores that empty text over the earlier ";3;;7;".
        Search(W, QStringLiteral("x"));
        QCOMPARE(TestDb().Config.MultiGlossarySearchGlosNums, QString());
    }

    // The glossary list follows what the Glossary Index does: a renamed glossary keeps its
    // tick under its new name (and is searched by it), a deleted one leaves, a new one is
    // ticked unless the search is limited to the glossaries ticked.
    void glossaryListFollowsTheIndex()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("A"), {QStringLiteral("English")});
        AddRows(A, {{"cat"}});
        const int B = NewGlossaryWithGaps(QStringLiteral("B"), {QStringLiteral("English")});
        AddRows(B, {{"cat"}});
        const int C = NewGlossaryWithGaps(QStringLiteral("C"), {QStringLiteral("English")});
        AddRows(C, {{"cat"}});
        Main->OpenDatabase(DbFile, false);
        auto *GI = qobject_cast<TfrmGlossaryIndex *>(Main->frmGlossaryIndex.data());
        QVERIFY(GI);
        TfrmMultiGlossarySearch *W = Open();
        QListWidget *List = W->clbGlossariesToSearch;
        // Each item's text, with " +" added when it is checked, so that one comparison covers both
        // order and ticks.
        const auto Listed = [List] {
            QStringList R;
            for (int I = 0; I < List->count(); ++I)
                R << List->item(I)->text()
                         + (List->item(I)->checkState() == Qt::Checked ? QStringLiteral(" +") : QString());
            return R;
        };
        // With no stored selection the list starts all unchecked. Only A and C are ticked, and C
        // is made current to see whether the current item follows a rename.
        W->chbLimitSearchToCertainGlossaries->click();
        List->item(0)->setCheckState(Qt::Checked);
        List->item(2)->setCheckState(Qt::Checked);
        List->setCurrentRow(2);
        QCOMPARE(Listed(), (QStringList{"A +", "B", "C +"}));

        // "Aa" sorts between "A" and "B", so the renamed item moves to position 1 and keeps both
        // its tick and its current state.
        RenameGlossaryIn(GI, C, QStringLiteral("Aa"));
        QCOMPARE(Listed(), (QStringList{"A +", "Aa +", "B"}));
        QCOMPARE(List->currentItem()->text(), QStringLiteral("Aa"));
        // Added while the search is limited, so D arrives unchecked.
        const qint64 D = AddGlossaryIn(GI, QStringLiteral("D"), QStringLiteral("English"));
        QVERIFY(D > 0);
        DeleteGlossaryIn(GI, *Dialogs, B);
        Dialogs->VerifyDone();
        QCOMPARE(Listed(), (QStringList{"A +", "Aa +", "D"}));
        // After the delete, the numbers in list order are A, C (now named "Aa") and D.
        QCOMPARE(W->GlossaryNumbers(), (QStringList{QString::number(A), QString::number(C), QString::number(D)}));

        // Brought back to the front before searching, since the Glossary Index was worked on in
        // between.
        Activate(W);
        Search(W, QStringLiteral("cat"));
        // Only the ticked A and Aa are searched, and the hit shows the new name. D is unticked and
        // B no longer exists.
        QCOMPARE(Shown(W), (TRows{{"A", "cat"}, {"Aa", "cat"}}));
        QCOMPARE(TestDb().Config.MultiGlossarySearchGlosNums, QStringLiteral(";%1;;%2;").arg(A).arg(C));

        // Not limited: every glossary is searched, a new one too.
        W->chbLimitSearchToCertainGlossaries->click();
        AddGlossaryIn(GI, QStringLiteral("E"), QStringLiteral("English"));
        QCOMPARE(Listed(), (QStringList{"A +", "Aa +", "D +", "E +"}));
        VerifyIdle(W);
    }

    // Every combination of full word and faster. Each speed expects the same rows, so the speed
    // option may change only the refreshing, not the results.
    void searchOverTwoGlossaries_data()
    {
        QTest::addColumn<bool>("FullWord");
        QTest::addColumn<bool>("Faster");
        QTest::addColumn<TRows>("Expected");
        // "Bobcat" and "cats" contain "cat" only as part of a word, so the full-word rows drop
        // them. Beta's "Kater cat" row, whose English was left NULL, is expected to show a single
        // space in English.
        const TRows Plain{{"Alpha", "black cat", "chat noir", Null},
                          {"Alpha", "Bobcat", "lynx", Null},
                          {"Alpha", "cats", "chats", Null},
                          {"Beta", " ", Null, "Kater cat"},
                          {"Beta", "cat food", Null, "Katze"}};
        const TRows Full{{"Alpha", "black cat", "chat noir", Null},
                         {"Beta", " ", Null, "Kater cat"},
                         {"Beta", "cat food", Null, "Katze"}};
        QTest::newRow("plain") << false << false << Plain;
        QTest::newRow("plain, faster") << false << true << Plain;
        QTest::newRow("full word") << true << false << Full;
        QTest::newRow("full word, faster") << true << true << Full;
    }
    void searchOverTwoGlossaries()
    {
        QFETCH(bool, FullWord);
        QFETCH(bool, Faster);
        QFETCH(TRows, Expected);
        const int Alpha = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English"), QStringLiteral("French")});
        AddRows(Alpha, {{"dog", "chien"}, {"black cat", "chat noir"}, {"Bobcat", "lynx"}, {"cats", "chats"}});
        // English in slot 3 here shares the column of Alpha's English.
        const int Beta = NewGlossaryWithGaps(QStringLiteral("Beta"), {QStringLiteral("German"), QString(), QStringLiteral("English")});
        AddRows(Beta, {{"Katze", "cat food"}, {"Kater cat", Null}, {"Hund", "dog"}});
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        W->chbMakeSearchFaster->setChecked(Faster);

        Search(W, QStringLiteral("cat"), FullWord);
        // Columns are keyed by language name and come in the order the names are first met:
        // Alpha's English and French, then Beta's German. Beta's English reuses the first column.
        QCOMPARE(Titles(W), (QStringList{"Glossary Name", "English", "French", "German"}));
        QCOMPARE(W->LanguageNames, (QStringList{"English", "French", "German"}));
        QCOMPARE(Shown(W), Expected);
        QCOMPARE(W->HitCount(), int(Expected.size()));
        // After the search the cursor is on the first hit, record 0.
        QCOMPARE(W->DataSet()->RecNo(), 0);
        // Glossary and expression numbers of each hit.
        const TDbDataSet *D = W->DataSet();
        for (int Row = 0; Row < D->RecordCount(); ++Row) {
            const bool InAlpha = Expected[Row][0] == QStringLiteral("Alpha");
            // The first cell of each expected row names the glossary, which selects the number to
            // expect.
            QCOMPARE(D->ValueAt(Row, D->FieldByName(QStringLiteral("iGlosNum"))).toInt(), InAlpha ? Alpha : Beta);
            QVERIFY(D->ValueAt(Row, D->FieldByName(QStringLiteral("iExpNum"))).toInt() > 0);
        }
        // The fields keep their own labels; the titles belong to the grid columns.
        QCOMPARE(D->FieldByName(QStringLiteral("cMgsExp1"))->DisplayLabel(), QStringLiteral("cMgsExp1"));
        VerifyIdle(W);
        // Four entries, as many as the visible columns: the glossary name and three languages.
        QCOMPARE(W->ColFontAtts.size(), 4);
    }

    // More hits than one refresh of the grid shows: every one is listed and shown in
    // order once the search ends, whichever way it refreshes.
    void manyHitsAllShown_data()
    {
        QTest::addColumn<bool>("Faster");
        QTest::newRow("refreshing") << false;
        QTest::newRow("faster") << true;
    }
    void manyHitsAllShown()
    {
        QFETCH(bool, Faster);
        // Numbers are padded to five digits ("cat 00042"), so text order matches number order and
        // an index can be turned into its expected row.
        const int Count = 3000;
        TRows Rows;
        for (int I = 0; I < Count; ++I)
            Rows << QStringList{QStringLiteral("cat %1").arg(I, 5, 10, QLatin1Char('0')), QStringLiteral("chat")};
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English"), QStringLiteral("French")});
        AddRows(A, Rows);
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), {QStringLiteral("German")});
        AddRows(B, {{"Katze cat"}});
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        W->chbMakeSearchFaster->setChecked(Faster);

        Search(W, QStringLiteral("cat"));
        // 3001 hits: 3000 from Alpha plus Beta's "Katze cat".
        QCOMPARE(W->HitCount(), Count + 1);
        QCOMPARE(W->DataSet()->RecordCount(), Count + 1);
        // The grid model's row count must also reach 3001, not only the dataset's.
        QCOMPARE(W->TheGrid->model()->rowCount(), Count + 1);
        QCOMPARE(Titles(W), (QStringList{"Glossary Name", "English", "French", "German"}));
        const TRows All = Shown(W);
        QCOMPARE(All.first(), (QStringList{"Alpha", "cat 00000", "chat", Null}));
        // Count / 2 is 1500, so the middle row must be "cat 01500".
        QCOMPARE(All[Count / 2], (QStringList{"Alpha", QStringLiteral("cat %1").arg(Count / 2, 5, 10, QLatin1Char('0')), "chat", Null}));
        QCOMPARE(All[Count - 1], (QStringList{"Alpha", QStringLiteral("cat %1").arg(Count - 1, 5, 10, QLatin1Char('0')), "chat", Null}));
        QCOMPARE(All.last(), (QStringList{"Beta", Null, Null, "Katze cat"}));
        // The grid paints the last hits (the current row is the first).
        W->DataSet()->Last();
        QCOMPARE(W->TheGrid->currentIndex().row(), Count);
        QCOMPARE(W->TheGrid->model()->data(W->TheGrid->model()->index(Count, 0)).toString(), QStringLiteral("Beta"));
        VerifyIdle(W);
    }

    // "English", "english" and "English " (with a trailing space) get three separate columns, so
    // names are matched exactly, with no case folding or trimming.
    void columnsKeyedByExactLanguageName()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("A"), {QStringLiteral("English"), QStringLiteral("english")});
        AddRows(A, {{"tree", "tree"}});
        const int B = NewGlossaryWithGaps(QStringLiteral("B"), {QStringLiteral("Spanish"), QStringLiteral("English ")});
        AddRows(B, {{"arbol", "tree"}, {"casa", "house"}});
        const int C = NewGlossaryWithGaps(QStringLiteral("C"), {QStringLiteral("Welsh")});
        AddRows(C, {{"ty"}});
        // No language: skipped although checked.
        NewGlossaryWithGaps(QStringLiteral("D"), {});
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        // Made after the window: not in its list, so not searched.
        const int E = NewGlossaryWithGaps(QStringLiteral("E"), {QStringLiteral("Latin")});
        AddRows(E, {{"tree"}});

        Search(W, QStringLiteral("tree"));
        // Names in the order first met: A's two, then B's "Spanish" and "English ".
        QCOMPARE(W->LanguageNames, (QStringList{"English", "english", "Spanish", "English "}));
        QCOMPARE(Titles(W), (QStringList{"Glossary Name", "English", "english", "Spanish", "English "}));
        QCOMPARE(Shown(W), (TRows{{"A", "tree", "tree", Null, Null}, {"B", Null, Null, "arbol", "tree"}}));

        // A later search starts empty but keeps every column in its place, with its title.
        Search(W, QStringLiteral("ty"));
        QCOMPARE(Titles(W), (QStringList{"Glossary Name", "English", "english", "Spanish", "English ", "Welsh"}));
        QCOMPARE(Shown(W), (TRows{{"C", Null, Null, Null, Null, "ty"}}));
        Search(W, QStringLiteral("house"));
        QCOMPARE(Titles(W), (QStringList{"Glossary Name", "English", "english", "Spanish", "English ", "Welsh"}));
        QCOMPARE(Shown(W), (TRows{{"B", Null, Null, "casa", "house", Null}}));
        // Nothing found: no row, the columns stay.
        Search(W, QStringLiteral("zzz"));
        QCOMPARE(W->DataSet()->RecordCount(), 0);
        QCOMPARE(Titles(W).size(), 6);
        VerifyIdle(W);
    }

    // Escape is tried only without faster mode.
    void stopDuringSearch_data()
    {
        QTest::addColumn<bool>("ByEscape");
        QTest::addColumn<bool>("Faster");
        QTest::newRow("Stop") << false << false;
        QTest::newRow("Stop, faster") << false << true;
        QTest::newRow("Escape") << true << false;
    }
    void stopDuringSearch()
    {
        QFETCH(bool, ByEscape);
        QFETCH(bool, Faster);
        const int A = NewGlossaryWithGaps(QStringLiteral("A"), {QStringLiteral("English")});
        AddRows(A, {{"cat 1"}, {"cat 2"}, {"cat 3"}});
        const int B = NewGlossaryWithGaps(QStringLiteral("B"), {QStringLiteral("English")});
        AddRows(B, {{"cat 4"}});
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        // Faster decides whether the dataset's controls are disabled during the search (checked
        // inside the timer).
        W->chbMakeSearchFaster->setChecked(Faster);

        // Set first thing in the callback, so the check after Search proves the mid-search checks
        // ran. A QVERIFY that fails inside the lambda returns only from the lambda.
        bool Checked = false;
        // Runs at the first pump of the search, right after the first hit.
        QTimer::singleShot(0, W, [&] {
            Checked = true;
            QVERIFY(W->Busy());
            QVERIFY(W->IsSearching());
            QVERIFY(W->btnStopSearch->isVisibleTo(W->PanelGridBase));
            QVERIFY(!W->btnSearch->isVisibleTo(W->PanelGridBase));
            QVERIFY(W->PanelGridBase->isEnabled());
            QVERIFY(W->btnStopSearch->isEnabled());
            for (QWidget *C : std::initializer_list<QWidget *>{W->edtSearchText, W->chbMakeSearchFaster,
                                                               W->chbFullWordSearch, W->chbLimitSearchToCertainGlossaries,
                                                               W->clbGlossariesToSearch, W->TheGrid, W->TheDBNavigator,
                                                               W->ToolBarBase})
                QVERIFY2(!C->isEnabled(), qPrintable(C->objectName()));
            QVERIFY(!W->btnCloseWindow->isEnabled());
            QVERIFY(!W->btnExpressions->isEnabled());
            QVERIFY(!W->miGrid->isEnabled());
            QCOMPARE(W->DataSet()->ControlsDisabled(), Faster);
            // Panel 0 counts the hits so far ("1", for "cat 1"); panel 1 names the glossary being
            // searched.
            QCOMPARE(W->StatusText(0), QStringLiteral("1"));
            QCOMPARE(W->StatusText(1), QStringLiteral("Searching Glossary A"));
            // A busy window refuses to close.
            QVERIFY(!W->CloseWindow());
            QVERIFY(!W->MdiSubWindow()->close());
            if (ByEscape) {
                // During a search focus sits on Stop, so Escape there stops the search; when idle,
                // Escape closes the window (enterSearchesEscapeCloses).
                QCOMPARE(QApplication::focusWidget(), W->btnStopSearch);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            } else {
                QTest::mouseClick(W->btnStopSearch, Qt::LeftButton);
            }
            // The searching flag is already off when the click or key returns, before the search
            // loop has unwound.
            QVERIFY(!W->IsSearching());
        });
        Search(W, QStringLiteral("cat"));
        QVERIFY(Checked);
        // Stopped after the current hit; the row found stays.
        QCOMPARE(Shown(W), (TRows{{"A", "cat 1"}}));
        VerifyIdle(W);
        // Neither the refused closes nor the Escape closed the window; now idle, it closes.
        QVERIFY(Main->OwnedWindows().contains(W));
        QVERIFY(W->CloseWindow());
    }

    void failureRestoresTheWindow()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("A"), {QStringLiteral("English")});
        AddRows(A, {{"cat"}, {"cat food"}});
        const int B = NewGlossaryWithGaps(QStringLiteral("B"), {QStringLiteral("English")});
        AddRows(B, {{"cat"}});
        const int C = NewGlossaryWithGaps(QStringLiteral("C"), {QStringLiteral("English")});
        AddRows(C, {{"cat"}});
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        W->chbMakeSearchFaster->setChecked(true);
        // B's expressions are gone behind the window's back: the search stops there.
        TestDb().Connection->ExecDirect(QStringLiteral("drop table ") + TExpTable::TableNameOf(B));
        Dialogs->Expect(QString(), mrOk, mbOK, -2, mtError);
        Search(W, QStringLiteral("cat"));
        Dialogs->VerifyDone();
        // The error text is checked afterwards by the table's name, case ignored, and not compared
        // as a whole.
        QVERIFY(Dialogs->Asked.last().contains(TExpTable::TableNameOf(B), Qt::CaseInsensitive));
        // A's hits stay and C's hit is missing: the search ends at the failing glossary instead of
        // skipping it.
        QCOMPARE(Shown(W), (TRows{{"A", "cat"}, {"A", "cat food"}}));
        VerifyIdle(W);
        // The window works again: without B the search runs to its end.
        W->chbLimitSearchToCertainGlossaries->click();
        // The list is in name order A, B, C, so items 0 and 2 leave B out.
        W->clbGlossariesToSearch->item(0)->setCheckState(Qt::Checked);
        W->clbGlossariesToSearch->item(2)->setCheckState(Qt::Checked);
        Search(W, QStringLiteral("cat"));
        QCOMPARE(Shown(W), (TRows{{"A", "cat"}, {"A", "cat food"}, {"C", "cat"}}));
        VerifyIdle(W);
        QVERIFY(W->CloseWindow());
    }

    void atMost300LanguageColumns()
    {
        // 26 glossaries of 12 languages each: 312 different names.
        for (int G = 1; G <= 26; ++G) {
            QStringList Languages;
            for (int N = 1; N <= 12; ++N)
                Languages << QStringLiteral("L%1").arg((G - 1) * 12 + N, 3, 10, QLatin1Char('0'));
            const int Num = NewGlossaryWithGaps(QStringLiteral("G%1").arg(G, 2, 10, QLatin1Char('0')), Languages);
            // One row per glossary, filling only its first language.
            AddRows(Num, {{"x"}});
        }
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        // G01 to G25 use exactly 300 names (25 times 12), so G26's first language, L301, is the
        // first that does not fit.
        Dialogs->Expect(QStringLiteral("The Search Results Can Show At Most 300 Different Languages.\r"
                                       "The Search Stopped At The Language 'L301' Of The Glossary 'G26'."),
                        mrOk, mbOK, -2, mtError);
        Search(W, QStringLiteral("x"));
        Dialogs->VerifyDone();
        QCOMPARE(W->LanguageNames.size(), 300);
        QCOMPARE(W->LanguageNames.last(), QStringLiteral("L300"));
        QCOMPARE(Titles(W).size(), 301);
        QCOMPARE(Titles(W).last(), QStringLiteral("L300"));
        // The hits before stay; the hit that needed a 301st column is not listed.
        QCOMPARE(W->DataSet()->RecordCount(), 25);
        QCOMPARE(W->DataSet()->State(), dsBrowse);
        VerifyIdle(W);
    }

    void fullWordSearchRefusedForOneGlossary()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        AddRows(A, {{"cat"}});
        QStringList Seven;
        for (int N = 1; N <= 7; ++N)
            Seven << QStringLiteral("Lang") + QString::number(N);
        const int S = NewGlossaryWithGaps(QStringLiteral("Seven"), Seven);
        AddRows(S, {{"cat"}});
        const int Z = NewGlossaryWithGaps(QStringLiteral("Zulu"), {QStringLiteral("English")});
        AddRows(Z, {{"the cat"}});
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        // "Seven" is searched as on a version-1 database, which refuses a full-word
        // search over more than six languages.
        W->ExpTableFactory = [S](int GlosNum) {
            auto E = MakeTable<TExpTable>(TestDb(), GlosNum);
            if (GlosNum == S)
                E->Dialect = TSchemaDialect::Of(false);
            return E;
        };
        Dialogs->Expect(QStringLiteral("Too Many Languages In 'Seven' To Do Full Word Search Only."), mrOk, mbOK, -2,
                        mtError);
        Search(W, QStringLiteral("cat"), true);
        Dialogs->VerifyDone();
        // Unlike the dropped table in failureRestoresTheWindow, the refusal skips only "Seven":
        // the search goes on to Zulu, where "the cat" matches as a full word.
        QCOMPARE(Shown(W), (TRows{{"Alpha", "cat"}, {"Zulu", "the cat"}}));
        VerifyIdle(W);
    }

    // A search text too long for the database is refused once, with the program's
    // message, and the window comes back idle.
    void searchTextTooLong()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        AddRows(A, {{"cat"}});
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), {QStringLiteral("German")});
        AddRows(B, {{"Katze"}});
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        // One dialog is expected for a search over two glossaries, so the refusal happens once and
        // not once per glossary.
        Dialogs->Expect(QStringLiteral("Search Text Too Long"), mrOk, mbOK, -2, mtError);
        Search(W, QStringLiteral("日").repeated(16667));
        Dialogs->VerifyDone();
        QCOMPARE(W->DataSet()->RecordCount(), 0);
        VerifyIdle(W);
        // After the refusal a normal search works.
        Search(W, QStringLiteral("cat"));
        QCOMPARE(Shown(W), (TRows{{"Alpha", "cat"}}));
    }

    void openingAHit_data()
    {
        QTest::addColumn<bool>("ByDoubleClick");
        QTest::newRow("tool button") << false;
        QTest::newRow("double-click") << true;
    }
    void openingAHit()
    {
        QFETCH(bool, ByDoubleClick);
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        AddRows(A, {{"cat"}});
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), {QStringLiteral("German"), QStringLiteral("English")});
        const QList<int> Numbers = AddRows(B, {{"Affe", "ape"}, {"Hund", "dog"}, {"Katze", "cat"}, {"Zebra", "zebra"}});
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();

        // With no hit nothing opens.
        const qsizetype Before = Main->OwnedWindows().size();
        W->btnExpressions->trigger();
        QCOMPARE(Main->OwnedWindows().size(), Before);

        Search(W, QStringLiteral("cat"));
        // English is the first language column because Alpha's English is met before Beta's
        // German.
        QCOMPARE(Shown(W), (TRows{{"Alpha", "cat", Null}, {"Beta", "cat", "Katze"}}));
        // Selects Beta's "Katze"/"cat" hit, the third row added to B; that row's number is
        // Numbers.at(2).
        W->DataSet()->SetRecNo(1);
        if (ByDoubleClick) {
            // The centre of the English cell of row 1. A single click comes first, then the
            // double-click at the same spot.
            const QPoint P = W->TheGrid->visualRect(W->TheGrid->GridModel()->index(1, 1)).center();
            QTest::mouseClick(W->TheGrid->viewport(), Qt::LeftButton, Qt::NoModifier, P);
            QTest::mouseDClick(W->TheGrid->viewport(), Qt::LeftButton, Qt::NoModifier, P);
        } else {
            auto *Button = W->ToolBarBase->widgetForAction(W->btnExpressions);
            QVERIFY(Button);
            QTest::mouseClick(Button, Qt::LeftButton);
        }
        QCOMPARE(Main->OwnedWindows().size(), Before + 1);
        // The new Expressions window is the last owned window. It is opened on glossary B with its
        // cursor on the hit's expression.
        auto *E = qobject_cast<TfrmExpressions *>(Main->OwnedWindows().last());
        QVERIFY(E);
        QCOMPARE(E->GlossaryNumber(), B);
        const TDbDataSet *D = E->DataSet();
        QCOMPARE(D->FieldByName(QStringLiteral("iExpNum"))->AsInteger(), Numbers.at(2));
        // The grid is only read: no cell editor opened.
        QVERIFY(!W->TheGrid->EditorMode());
        QCOMPARE(W->DataSet()->State(), dsBrowse);
    }

    // A hit whose glossary and expression are numbered beyond 32 bits opens on itself.
    void openingAHitBeyond32Bits()
    {
        // 2^32 + 1 and 2^32 + 7. Cut to 32 bits they would read as 1 and 7, so any loss of the
        // high bits would send the hit elsewhere.
        const qint64 Big = (Q_INT64_C(1) << 32) + 1;
        const qint64 BigExp = (Q_INT64_C(1) << 32) + 7;
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        AddRows(A, {{"dog"}, {"cat"}});
        NewGlossaryNumbered(Big, QStringLiteral("Beta"), {QStringLiteral("English")});
        const QString T = TExpTable::TableNameOf(Big);
        // Rows are inserted directly with SQL, so the large expression number is written as it
        // stands: "ant" at 1 and "wildcat" at 2^32 + 7.
        TestDb().Connection->ExecDirect(
            QStringLiteral("insert into %1 (iExpNum, cExp1, cSort1) Values (1, 'ant', 'ANT')").arg(T));
        TestDb().Connection->ExecDirect(
            QStringLiteral("insert into %1 (iExpNum, cExp1, cSort1) Values (%2, 'wildcat', 'WILDCAT')")
                .arg(T)
                .arg(BigExp));
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        Search(W, QStringLiteral("wildcat"));
        QCOMPARE(Shown(W), (TRows{{"Beta", "wildcat"}}));
        W->btnExpressions->trigger();
        auto *E = qobject_cast<TfrmExpressions *>(Main->OwnedWindows().last());
        QVERIFY(E);
        QCOMPARE(E->GlossaryNumber(), Big);
        // The Expressions window lands on its second record, "wildcat" after "ant", and the full
        // 64-bit number is read back.
        QCOMPARE(E->DataSet()->RecNo(), 1);
        QCOMPARE(E->DataSet()->FieldByName(QStringLiteral("iExpNum"))->AsLargeInt(), BigExp);
    }

    void readOnlyGrid()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        AddRows(A, {{"cat"}});
        // Set on both sides of OpenDatabase, so quick editing is on when the window is made, even
        // if opening replaces the configuration.
        TestDb().Config.EnableQuickEditingInGrids = true;
        Main->OpenDatabase(DbFile, false);
        TestDb().Config.EnableQuickEditingInGrids = true;
        TfrmMultiGlossarySearch *W = Open();
        Search(W, QStringLiteral("cat"));
        W->TheGrid->setFocus();
        // Selects column 1, the English cell of the only hit.
        W->TheGrid->SetSelectedIndex(1);
        // Down on the last row, Insert, Ctrl+Delete, typing a letter and F2 are all keys an
        // editable grid could act on. After each one there must still be one record in browse,
        // with no editor open.
        for (const auto &[Key, Mods] : {std::pair{Qt::Key_Down, Qt::NoModifier}, std::pair{Qt::Key_Insert, Qt::NoModifier},
                                        std::pair{Qt::Key_Delete, Qt::ControlModifier}, std::pair{Qt::Key_X, Qt::NoModifier},
                                        std::pair{Qt::Key_F2, Qt::NoModifier}}) {
            QTest::keyClick(W->TheGrid, Key, Mods);
            QCOMPARE(W->DataSet()->RecordCount(), 1);
            QCOMPARE(W->DataSet()->State(), dsBrowse);
            QVERIFY(!W->TheGrid->EditorMode());
        }
        QCOMPARE(Shown(W), (TRows{{"Alpha", "cat"}}));
    }

    void cellPopup()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        AddRows(A, {{"cats & dogs"}});
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), {QStringLiteral("French")});
        AddRows(B, {{"catastrophe"}});
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        Search(W, QStringLiteral("cat"));
        QCOMPARE(Shown(W), (TRows{{"Alpha", "cats & dogs", Null}, {"Beta", Null, "catastrophe"}}));

        // The pop-up opens at the press; what it shows is read before the button goes up.
        const auto RightClick = [W](int Row, int Column) {
            const QPoint P = W->TheGrid->visualRect(W->TheGrid->GridModel()->index(Row, Column)).center();
            QTest::mousePress(W->TheGrid->viewport(), Qt::RightButton, Qt::NoModifier, P);
            // This local list hides the member function Shown inside the lambda.
            QStringList Shown;
            if (QMenu *M = W->CellPopup) {
                Shown << (M->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"));
                for (QAction *Item : M->actions())
                    Shown << Item->text();
                M->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            QTest::mouseRelease(W->TheGrid->viewport(), Qt::RightButton, Qt::NoModifier, P);
            return Shown;
        };
        // A cell without a value has nothing to show.
        QCOMPARE(RightClick(1, 1), QStringList());
        QCOMPARE(W->DataSet()->RecNo(), 1);
        // The ampersand is doubled in the action text, so it shows as "&" and not as a shortcut
        // mark.
        QCOMPARE(RightClick(0, 1), (QStringList{"visible", "cats && dogs"}));
        QCOMPARE(W->DataSet()->RecNo(), 0);
        QVERIFY(!W->CellPopup);
        QCOMPARE(RightClick(1, 2), (QStringList{"visible", "catastrophe"}));
        QCOMPARE(W->DataSet()->RecNo(), 1);
        // Column 0 pops up the glossary name too.
        QCOMPARE(RightClick(0, 0), (QStringList{"visible", "Alpha"}));
        // Left presses open nothing.
        QTest::mouseClick(W->TheGrid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          W->TheGrid->visualRect(W->TheGrid->GridModel()->index(1, 2)).center());
        QVERIFY(!W->CellPopup);
    }

    void enterSearchesEscapeCloses()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        AddRows(A, {{"cat"}});
        Main->OpenDatabase(DbFile, false);
        TfrmMultiGlossarySearch *W = Open();
        W->edtSearchText->setFocus();
        QCOMPARE(QApplication::focusWidget(), W->edtSearchText);
        QTest::keyClicks(W->edtSearchText, QStringLiteral("cat"));
        // Return in the search text starts the search, and the typed text stays in the box
        // afterwards.
        QTest::keyClick(W->edtSearchText, Qt::Key_Return);
        QCOMPARE(Shown(W), (TRows{{"Alpha", "cat"}}));
        QCOMPARE(W->edtSearchText->text(), QStringLiteral("cat"));
        // Escape while idle closes the window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Lets the close finish, so the main window's pointer to the search window is cleared.
        QCoreApplication::processEvents();
        QVERIFY(!Main->frmMultiGlossarySearch);
    }
};

QV_TEST_MAIN(TestMultiGlossarySearch)
#include "tst_multiglossarysearch.moc"
