// Copy, cut and paste of expressions between Expressions windows, on real
// databases with the real windows: rows are picked with the mouse in copy mode,
// the questions are scripted and the Language Matchup dialog is driven through
// its widgets.

#include "tests/common/LanguageMatchupDriver.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbConnection.h"
#include "data/db/DbValue.h"
#include "ui/windows/ExpressionPaste.h"
#include "ui/grid/FormEditMemo.h"
#include "ui/windows/FormExpressions.h"
#include "ui/windows/FormLanguageMatchup.h"
#include "ui/shell/FormMain.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

// Counts the rows of a glossary's expression table straight from the database, so that the tests
// can check what a paste or a cut wrote or removed whatever the window shows.
int Count(int GlosNum)
{
    return Scalar(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(GlosNum)).toInt();
}

// The question that pasting into the glossary the buffer was copied from asks first; its wording
// must match the window's word for word, as Dialogs->Expect is given this text.
const QString SameGlossary =
    QStringLiteral("This Is The Same Glossary That You Cut/Copied From Are You Sure You Want To Paste Into It");
// Asked before a cut removes anything; the answer decides whether the rows are deleted and the
// buffer filled.
const QString CutQuestion =
    QStringLiteral("Cut Will Delete The Selected Expressions From This Glossary.  Are You Sure That You Want To Do This?");

// The last question before a paste writes; for example CopyQuestion("Alpha", "Beta") asks about
// copying from Glossary 'Alpha' to Glossary 'Beta'.
QString CopyQuestion(const QString &From, const QString &To)
{
    return QStringLiteral("Are You Sure That You Want To Copy From Glossary '%1' To Glossary '%2'?").arg(From, To);
}

} // namespace

// Each test starts its own database in init, and cleanup empties the copy buffer, which is global
// state shared by all windows and outlives them, so that a copy from one test is never pasted in
// the next.
class TestExpressionPaste : public TMainWindowFixture<> {
    Q_OBJECT

    TfrmExpressions *Open(int GlosNum) { return OpenGridChild<TfrmExpressions>(GlosNum); }
    // Brings an Expressions window back to the front with the focus in its grid; it is needed
    // before picking rows in a window that a later Open pushed behind another.
    void Activate(TfrmExpressions *W) { ActivateChild(W, W->TheGrid); }
    // Clicks the grid row that shows the expression (Ctrl held adds or removes it).
    void ClickRowOf(TfrmExpressions *W, int ExpNum, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        // Finds the grid row by scanning every record for its iExpNum; a number that is not there
        // fails the test, and with a repeated number the last match is used.
        const TDbDataSet *D = W->DataSet();
        const TDbField *Num = D->FieldByName(QStringLiteral("iExpNum"));
        int Row = -1;
        for (int R = 0; R < D->RecordCount(); ++R)
            if (D->ValueAt(R, Num).toInt() == ExpNum)
                Row = R;
        QVERIFY(Row >= 0);
        // Scrolling first matters: visualRect of a row that is out of view lies outside the
        // viewport, and the click would miss it.
        const QModelIndex I = W->TheGrid->model()->index(Row, 0);
        W->TheGrid->scrollTo(I);
        QTest::mouseClick(W->TheGrid->viewport(), Qt::LeftButton, Mods, W->TheGrid->visualRect(I).center());
    }
    // Copy mode is switched on only when it is off, because the action toggles; the first click
    // replaces the selection and each later one adds to it with Ctrl.
    void PickRows(TfrmExpressions *W, const QList<int> &ExpNums)
    {
        if (!W->miGridToggleCopyMode->isChecked())
            W->miGridToggleCopyMode->trigger();
        QVERIFY(W->miGridToggleCopyMode->isChecked());
        for (int I = 0; I < ExpNums.size(); ++I)
            ClickRowOf(W, ExpNums[I], I == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
    // Opens the Grid menu's handler as opening the menu does.
    bool PasteEnabled(TfrmExpressions *W)
    {
        // The Paste action's enabled state is updated only by the handler the Grid menu runs when
        // it opens, so reading isEnabled without this call could give a stale answer.
        W->miGridClick();
        return W->miGridPasteExpressions->isEnabled();
    }
    // Opens the Grid menu (which enables Paste Expressions) and clicks Paste Expressions.
    void Paste(TfrmExpressions *W)
    {
        // Fails the test rather than triggering a disabled action, which would do nothing and make
        // the scripted dialogs report missing questions instead.
        QVERIFY(PasteEnabled(W));
        W->miGridPasteExpressions->trigger();
    }

private slots:
    void init()
    {
        // Starts each test on a fresh database named by the given file, so glossary and expression
        // numbers begin anew.
        StartTest(QStringLiteral("ExpPaste.qvdl2"));
        // Off by default, so that copies into the same glossary are not refused;
        // duplicatesAreSkippedInTheSameGlossary switches it on itself after copying.
        TestDb().Config.CheckForDuplicateExpressions = false;
        ShowMainWindow(QSize(1100, 700));
    }

    void cleanup()
    {
        // The windows are taken down first, and the buffer is then emptied, since it survives the
        // windows.
        TearDown();
        ClearExpressionCopyBuffer();
    }

    // Copy mode turns the grid into whole-row, multi-row selection with no cell editing; switching
    // it off must bring back exactly the edit triggers saved beforehand, and it hides the
    // always-shown editor.
    void copyModeSwitchesTheGrid()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English"});
        AddExpressionRows(A, {{"dog"}});
        TfrmExpressions *W = Open(A);
        QVERIFY(!W->miGridCopyExpressions->isEnabled());
        QVERIFY(!W->miGridCutExpressions->isEnabled());
        QVERIFY(!PasteEnabled(W));
        const auto EditTriggers = W->TheGrid->editTriggers();

        W->miGridToggleCopyMode->trigger();
        QVERIFY(W->miGridToggleCopyMode->isChecked());
        QVERIFY(W->miGridCopyExpressions->isEnabled());
        QVERIFY(W->miGridCutExpressions->isEnabled());
        QVERIFY(W->TheGrid->RowSelect());
        QCOMPARE(W->TheGrid->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(W->TheGrid->editTriggers(), QAbstractItemView::NoEditTriggers);

        W->miGridToggleCopyMode->trigger();
        QVERIFY(!W->miGridToggleCopyMode->isChecked());
        QVERIFY(!W->miGridCopyExpressions->isEnabled());
        QVERIFY(!W->miGridCutExpressions->isEnabled());
        QVERIFY(!W->TheGrid->RowSelect());
        QCOMPARE(W->TheGrid->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(W->TheGrid->editTriggers(), EditTriggers);
        QVERIFY(!W->TheGrid->AlwaysShowEditor());
    }

    // Expected holds Beta's stored cExp1|cExp2 pairs in sorted order, with " " for a blank. Moving
    // French up in the matchup sends Alpha's French to Beta's first slot, so "cat", whose French
    // is a blank, lands as " |cat".
    void copyAndPasteIntoAnotherGlossary_data()
    {
        QTest::addColumn<bool>("SwapInMatchup");
        QTest::addColumn<QStringList>("TargetLanguages");
        QTest::addColumn<QStringList>("Expected"); // cExp1|cExp2 of Beta
        // Alpha: English, French. "cat" has no French (NULL, copied as a blank).
        QTest::newRow("same slots") << false << QStringList{"English", "French"}
                                    << QStringList{"Ça va|été", "cat| ", "house|maison"};
        QTest::newRow("slots swapped in the matchup") << true << QStringList{"French", "English"}
                                                      << QStringList{" |cat", "maison|house", "été|Ça va"};
    }
    void copyAndPasteIntoAnotherGlossary()
    {
        QFETCH(bool, SwapInMatchup);
        QFETCH(QStringList, TargetLanguages);
        QFETCH(QStringList, Expected);
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English", "French"});
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), TargetLanguages);
        // Nums[1] is "Ça va" and Nums[2] is "cat"; "dog" stays behind and is never copied.
        const QList<int> Nums = AddExpressionRows(A, {{"dog", "chien"}, {"Ça va", "été"}, {"cat", ""}});
        AddExpressionRows(B, {SwapInMatchup ? QStringList{"maison", "house"} : QStringList{"house", "maison"}});

        TfrmExpressions *Source = Open(A);
        PickRows(Source, {Nums[1], Nums[2]});
        Source->miGridCopyExpressions->trigger();
        // A copy ends copy mode on its own.
        QVERIFY(!Source->miGridToggleCopyMode->isChecked());
        QCOMPARE(ExpressionCopyGlossaryName, QStringLiteral("Alpha"));
        // Row 0 of the buffer holds the language names by slot from 1 on (slot 3 is Alpha's blank
        // third language, " "), and each further row holds one expression; the NULL French of
        // "cat" is held as " " and the unused slot 3 as a null string.
        QCOMPARE(ExpressionCopyBuffer.size(), 3);
        QCOMPARE(ExpressionCopyBuffer[0][1], QStringLiteral("English"));
        QCOMPARE(ExpressionCopyBuffer[0][2], QStringLiteral("French"));
        QCOMPARE(ExpressionCopyBuffer[0][3], QStringLiteral(" "));
        // Table order, whatever the order of the clicks.
        QCOMPARE(ExpressionCopyBuffer[1][1], QStringLiteral("cat"));
        QCOMPARE(ExpressionCopyBuffer[1][2], QStringLiteral(" "));
        QCOMPARE(ExpressionCopyBuffer[1][3], QString());
        QCOMPARE(ExpressionCopyBuffer[2][1], QStringLiteral("Ça va"));
        QCOMPARE(ExpressionCopyBuffer[2][2], QStringLiteral("été"));
        // After the copy, the source's current record is the first row clicked, not the last one.
        QCOMPARE(Source->DataSet()->FieldByName(QStringLiteral("iExpNum"))->AsInteger(), Nums[1]);
        QCOMPARE(Count(A), 3);

        TfrmExpressions *Target = Open(B);
        QVERIFY(PasteEnabled(Target));
        QStringList FromShown, ToShown;
        AnswerMatchup([&](TfrmLanguageMatchup *Dlg) {
            for (int I = 0; I < 3; ++I) {
                FromShown << Dlg->lbFromLanguages->item(I)->text();
                ToShown << Dlg->lbToLanguages->item(I)->text();
            }
            if (SwapInMatchup) {
                ClickLine(Dlg->lbFromLanguages, 1);
                ClickTool(Dlg, Dlg->btnMoveLanguageUp);
            }
        });
        // Expected after the matchup has closed; Yes lets the paste write.
        Dialogs->Expect(CopyQuestion("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        Paste(Target);
        Dialogs->VerifyDone();

        // Lines are numbered from 01; the third target line offers a new language because Beta has
        // only two.
        QCOMPARE(FromShown, (QStringList{"01-English", "02-French", "03- "}));
        QCOMPARE(ToShown[0], QStringLiteral("01-") + TargetLanguages[0]);
        QCOMPARE(ToShown[2], QStringLiteral("03-** New Language **"));
        // Every pasted value has the sort key of its text.
        QStringList WithKeys;
        for (const QString &Row : std::as_const(Expected)) {
            const QStringList Texts = Row.split(QLatin1Char('|'));
            // For example "cat| " becomes "cat", SortKey("cat"), " " and SortKey(" ") joined by
            // bars, the form StoredRows gives for slots 1 and 2.
            WithKeys << Texts[0] + QLatin1Char('|') + SortKey(Texts[0]) + QLatin1Char('|') + Texts[1] + QLatin1Char('|')
                            + SortKey(Texts[1]);
        }
        WithKeys.sort();
        QCOMPARE(StoredRows(B, {1, 2}), WithKeys);
        // Three rows are Beta's own "house" row plus the two pasted; browse state shows that no
        // insert was left open.
        QCOMPARE(Target->DataSet()->RecordCount(), 3);
        QCOMPARE(Target->DataSet()->State(), dsBrowse);
        // The buffer stays for another paste.
        QCOMPARE(ExpressionCopyBuffer.size(), 3);
        QCOMPARE(Count(A), 3);
    }

    // The answers are stored as ints so that a single column carries both mrYes and mrNo.
    void cutRemovesTheSourceRows_data()
    {
        QTest::addColumn<int>("Answer");
        QTest::newRow("Yes cuts") << int(mrYes);
        QTest::newRow("No keeps everything") << int(mrNo);
    }
    void cutRemovesTheSourceRows()
    {
        QFETCH(int, Answer);
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English"});
        const QList<int> Nums = AddExpressionRows(A, {{"a1"}, {"a2"}, {"a3"}, {"a4"}, {"a5"}});
        TfrmExpressions *W = Open(A);
        // The rows are picked out of table order (a5, then a2, then a3); a Yes cut must still fill
        // the buffer in table order: a2, a3, a5.
        PickRows(W, {Nums[4], Nums[1], Nums[2]});
        Dialogs->Expect(CutQuestion, Answer, mbYes | mbNo, mrYes, mtConfirmation);
        W->miGridCutExpressions->trigger();
        Dialogs->VerifyDone();
        if (Answer == mrYes) {
            // Only a1 and a4 remain, each with its upper-case sort key.
            QCOMPARE(StoredRows(A, {1}), (QStringList{"a1|A1", "a4|A4"}));
            QCOMPARE(W->DataSet()->RecordCount(), 2);
            QVERIFY(!W->miGridToggleCopyMode->isChecked());
            QCOMPARE(ExpressionCopyBuffer.size(), 4);
            QCOMPARE(ExpressionCopyBuffer[1][1], QStringLiteral("a2"));
            QCOMPARE(ExpressionCopyBuffer[2][1], QStringLiteral("a3"));
            QCOMPARE(ExpressionCopyBuffer[3][1], QStringLiteral("a5"));
        } else {
            QCOMPARE(Count(A), 5);
            // A declined cut leaves copy mode on and the selection usable, puts nothing in the
            // buffer and deletes nothing.
            QVERIFY(W->miGridToggleCopyMode->isChecked());
            QVERIFY(ExpressionCopyBuffer.isEmpty());
        }
    }

    void copyModeInAnyWindowEmptiesTheBuffer()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English"});
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), {"English"});
        const QList<int> Nums = AddExpressionRows(A, {{"dog"}});
        TfrmExpressions *First = Open(A);
        PickRows(First, {Nums[0]});
        First->miGridCopyExpressions->trigger();
        // Two buffer rows: the language header and "dog".
        QCOMPARE(ExpressionCopyBuffer.size(), 2);
        TfrmExpressions *Second = Open(B);
        QVERIFY(PasteEnabled(Second));

        // Switching copy mode on in another window clears the buffer and its glossary name, so
        // Paste is then disabled in both windows, the source included.
        Second->miGridToggleCopyMode->trigger();
        QVERIFY(ExpressionCopyBuffer.isEmpty());
        QVERIFY(ExpressionCopyGlossaryName.isEmpty());
        QVERIFY(!PasteEnabled(First));
        QVERIFY(!PasteEnabled(Second));
        // Turning copy mode off again leaves the buffer empty.
        Second->miGridToggleCopyMode->trigger();
        QVERIFY(ExpressionCopyBuffer.isEmpty());
    }

    // Both rows are copied and "cat" is then changed in the table itself, followed by a refresh.
    // With duplicate checking on, the paste back into Alpha adds only the old "cat|chat" and skips
    // "dog|chien", which is still stored.
    void duplicatesAreSkippedInTheSameGlossary()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English", "French"});
        const QList<int> Nums = AddExpressionRows(A, {{"dog", "chien"}, {"cat", "chat"}});
        TfrmExpressions *W = Open(A);
        PickRows(W, {Nums[0], Nums[1]});
        W->miGridCopyExpressions->trigger();
        // One row changed, so it is no longer a duplicate of its copy.
        TestDb().Connection->ExecDirect(QStringLiteral("update ") + TExpTable::TableNameOf(A)
                                        + QStringLiteral(" set cExp2 = 'matou', cSort2 = 'MATOU' where iExpNum = ")
                                        + QString::number(Nums[1]));
        W->miGridRefreshClick();
        TestDb().Config.CheckForDuplicateExpressions = true;

        // Questions come in this order: same glossary, then the matchup (accepted as offered),
        // then the copy question.
        Dialogs->Expect(SameGlossary, mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        AnswerMatchup(nullptr);
        Dialogs->Expect(CopyQuestion("Alpha", "Alpha"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        Paste(W);
        Dialogs->VerifyDone();
        QCOMPARE(StoredRows(A, {1, 2}), (QStringList{"cat|CAT|chat|CHAT", "cat|CAT|matou|MATOU", "dog|DOG|chien|CHIEN"}));
        QCOMPARE(W->DataSet()->RecordCount(), 3);
        QCOMPARE(W->DataSet()->State(), dsBrowse);

        // Declining the same-glossary question pastes nothing.
        Dialogs->Expect(SameGlossary, mrNo, mbYes | mbNo, mrYes, mtConfirmation);
        Paste(W);
        Dialogs->VerifyDone();
        QCOMPARE(Count(A), 3);
    }

    // Beta has only English. The default matchup puts Alpha's German into Beta's second slot as a
    // new language: GLOS records it, the grid gains a column, and Beta's own row keeps NULL there.
    void newLanguageThroughTheMatchup()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English", "German"});
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), {"English"});
        const QList<int> Nums = AddExpressionRows(A, {{"dog", "Hund"}, {"cat", "Katze"}});
        AddExpressionRows(B, {{"house"}});
        TfrmExpressions *Source = Open(A);
        PickRows(Source, {Nums[0], Nums[1]});
        Source->miGridCopyExpressions->trigger();

        TfrmExpressions *Target = Open(B);
        QCOMPARE(Target->TheGrid->GridModel()->Columns().size(), 1);
        AnswerMatchup(nullptr);
        Dialogs->Expect(CopyQuestion("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        Paste(Target);
        Dialogs->VerifyDone();

        QCOMPARE(Scalar(QStringLiteral("select cLang2 from GLOS where iGlosNum = %1").arg(B)).toString(),
                 QStringLiteral("German"));
        QCOMPARE(StoredRows(B, {1, 2}), (QStringList{"cat|CAT|Katze|KATZE", "dog|DOG|Hund|HUND", "house|HOUSE|<NULL>|<NULL>"}));
        QStringList Titles;
        for (const TGridColumn &C : Target->TheGrid->GridModel()->Columns())
            Titles << C.Title;
        QCOMPARE(Titles, (QStringList{"English", "German"}));
        QCOMPARE(Target->DataSet()->RecordCount(), 3);
    }

    // A language that another window of the same glossary added is offered as the
    // glossary's own, and the paste fills its column.
    void secondWindowSeesALanguageAddedByTheFirst()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English", "German"});
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), {"English"});
        const QList<int> Nums = AddExpressionRows(A, {{"dog", "Hund"}, {"cat", "Katze"}});
        TfrmExpressions *Source = Open(A);
        PickRows(Source, {Nums[0]});
        Source->miGridCopyExpressions->trigger();
        // Stale is opened before the first paste adds German to Beta, so its own view of Beta's
        // languages is out of date when it pastes later.
        TfrmExpressions *Stale = Open(B);
        TfrmExpressions *First = Open(B);
        AnswerMatchup(nullptr);
        Dialogs->Expect(CopyQuestion("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        Paste(First);
        Dialogs->VerifyDone();

        PickRows(Source, {Nums[1]});
        Source->miGridCopyExpressions->trigger();
        Activate(Stale);
        // Starts true so that the check below fails if the matchup callback never runs.
        bool OfferedAsNew = true;
        AnswerMatchup([&](TfrmLanguageMatchup *Dlg) { OfferedAsNew = Dlg->NewLanguage(2); });
        Dialogs->Expect(CopyQuestion("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        Paste(Stale);
        Dialogs->VerifyDone();
        QVERIFY(!OfferedAsNew);
        QCOMPARE(StoredRows(B, {1, 2}), (QStringList{"cat|CAT|Katze|KATZE", "dog|DOG|Hund|HUND"}));
        QCOMPARE(Stale->TheGrid->GridModel()->Columns().size(), 2);
    }

    // Search mode is refused for all three commands; the empty selection is tried only for copy
    // and cut, as paste needs no selection.
    void refusals_data()
    {
        QTest::addColumn<QString>("Command");
        QTest::addColumn<bool>("Searching");
        QTest::addColumn<QString>("Message");
        QTest::newRow("copy while searching") << "copy" << true << "Cannot Copy In Search Mode";
        QTest::newRow("cut while searching") << "cut" << true << "Cannot Cut In Search Mode";
        QTest::newRow("paste while searching") << "paste" << true << "Cannot Paste In Search Mode";
        QTest::newRow("copy nothing selected") << "copy" << false << "Cannot Copy ... Nothing Selected";
        QTest::newRow("cut nothing selected") << "cut" << false << "Cannot Cut ... Nothing Selected";
    }
    void refusals()
    {
        QFETCH(QString, Command);
        QFETCH(bool, Searching);
        QFETCH(QString, Message);
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English"});
        const QList<int> Nums = AddExpressionRows(A, {{"dog"}, {"cat"}});
        TfrmExpressions *W = Open(A);
        // Paste needs a filled buffer, so a copy is made before the search starts; the copy also
        // ends copy mode.
        if (Command == QStringLiteral("paste")) {
            PickRows(W, {Nums[0]});
            W->miGridCopyExpressions->trigger();
        }
        if (Searching) {
            W->edtSearchText->setText(QStringLiteral("dog"));
            W->btnSearchClick();
            QVERIFY(W->IsSearching());
        }
        // Copy and cut need copy mode; no row is clicked, so the selection is empty.
        if (Command != QStringLiteral("paste") && !W->miGridToggleCopyMode->isChecked())
            W->miGridToggleCopyMode->trigger();
        QAction *A2 = Command == QStringLiteral("copy")  ? W->miGridCopyExpressions
                      : Command == QStringLiteral("cut") ? W->miGridCutExpressions
                                                         : W->miGridPasteExpressions;
        // Enabling the action by force makes the trigger reach its handler even where the window
        // keeps it disabled, so the handler's own refusal is what is tested; the row count proves
        // nothing changed.
        A2->setEnabled(true);
        Dialogs->Expect(Message, mrOk, mbOK, -2, mtError);
        A2->trigger();
        Dialogs->VerifyDone();
        QCOMPARE(Count(A), 2);
    }

    void cancelledMatchupAbortsThePaste()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English"});
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), {"English"});
        const QList<int> Nums = AddExpressionRows(A, {{"dog"}});
        TfrmExpressions *Source = Open(A);
        PickRows(Source, {Nums[0]});
        Source->miGridCopyExpressions->trigger();
        TfrmExpressions *Target = Open(B);
        // Cancelling the matchup makes the window report "Paste Aborted" and write nothing.
        AnswerMatchup(nullptr, false);
        Dialogs->Expect(QStringLiteral("Paste Aborted"), mrOk, mbOK, -2, mtError);
        Paste(Target);
        Dialogs->VerifyDone();
        QCOMPARE(Count(B), 0);

        // Declining the last question pastes nothing either.
        AnswerMatchup(nullptr);
        Dialogs->Expect(CopyQuestion("Alpha", "Beta"), mrNo, mbYes | mbNo, mrYes, mtConfirmation);
        Paste(Target);
        Dialogs->VerifyDone();
        QCOMPARE(Count(B), 0);
        // Neither abort touches the buffer, which stays ready for another paste.
        QCOMPARE(ExpressionCopyBuffer.size(), 2);
    }

    // A paste and a cut of many rows are each synchronised to disk once, not row by row.
    void pasteAndCutCommitOnce()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English"});
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), {"English"});
        QList<QStringList> Entries;
        // The padding makes names such as "word 03" sort in the order they were added.
        for (int I = 0; I < 12; ++I)
            Entries << QStringList{QStringLiteral("word %1").arg(I, 2, 10, QLatin1Char('0'))};
        const QList<int> Nums = AddExpressionRows(A, Entries);
        TfrmExpressions *Source = Open(A);
        PickRows(Source, Nums);
        Source->miGridCopyExpressions->trigger();

        TfrmExpressions *Target = Open(B);
        AnswerMatchup(nullptr);
        Dialogs->Expect(CopyQuestion("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        {
            // The counter lives only in this block, so it counts just the commits of this paste.
            TCommitCounter Commits;
            Paste(Target);
            Dialogs->VerifyDone();
            QCOMPARE(Commits.Count, 1);
        }
        QCOMPARE(Count(B), 12);

        Activate(Source);
        // Cuts the eight rows from "word 02" to "word 09", leaving four.
        PickRows(Source, Nums.mid(2, 8));
        Dialogs->Expect(CutQuestion, mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        {
            TCommitCounter Commits;
            Source->miGridCutExpressions->trigger();
            Dialogs->VerifyDone();
            QCOMPARE(Commits.Count, 1);
        }
        QCOMPARE(Count(A), 4);
    }

    void failedPostStopsThePasteAndRestoresTheHandlers()
    {
        const int A = NewGlossaryWithGaps(QStringLiteral("Alpha"), {"English"});
        const int B = NewGlossaryWithGaps(QStringLiteral("Beta"), {"English"});
        const QList<int> Nums = AddExpressionRows(A, {{"one"}, {"two"}, {"three"}});
        TfrmExpressions *Source = Open(A);
        PickRows(Source, {Nums[0], Nums[1], Nums[2]});
        Source->miGridCopyExpressions->trigger();

        TfrmExpressions *Target = Open(B);
        TDbDataSet *D = Target->DataSet();
        // The handlers' target type names are recorded so that the end of the test can check the
        // paste put back the same handlers after it failed.
        const char *ScrollType = D->AfterScroll.target_type().name();
        const char *PostType = D->AfterPost.target_type().name();
        // The window's current AfterPost must differ in type from the one it saved, so putting
        // back the wrong one of the two would show at the end.
        QVERIFY(QByteArray(PostType) != QByteArray(Target->SavedAfterPost.target_type().name()));
        int Posts = 0;
        const TDbDataSet::THook TableHook = D->BeforePost;
        // The table's own hook is captured by value, so every post but the second still runs it;
        // the second throws, as a failing disk write would. Posts is captured by reference, so the
        // hook is put back before the test returns.
        D->BeforePost = [&Posts, TableHook](TDbDataSet &DS) {
            if (++Posts == 2)
                throw Exception(QStringLiteral("Disk Trouble"));
            TableHook(DS);
        };
        AnswerMatchup(nullptr);
        Dialogs->Expect(CopyQuestion("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        // The failure is shown to the user as an error after the copy question, and the paste
        // stops there.
        Dialogs->Expect(QStringLiteral("Disk Trouble"), mrOk, mbOK, -2, mtError);
        Paste(Target);
        Dialogs->VerifyDone();
        D->BeforePost = TableHook;

        // Only the first row ("one") was stored, and the dataset is left in browse state with just
        // that row.
        QCOMPARE(StoredRows(B, {1}), (QStringList{"one|ONE"}));
        QCOMPARE(D->State(), dsBrowse);
        QCOMPARE(D->RecordCount(), 1);
        QCOMPARE(QByteArray(D->AfterScroll.target_type().name()), QByteArray(ScrollType));
        QCOMPARE(QByteArray(D->AfterPost.target_type().name()), QByteArray(PostType));
    }
};

QV_TEST_MAIN(TestExpressionPaste)
#include "tst_expressionpaste.moc"
