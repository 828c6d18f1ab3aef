// Copy, cut and paste of whole glossaries in the Glossary Index, on real databases
// with the real windows: the question boxes are scripted, the Language Matchup
// dialog and the progress window are driven through their widgets.

#include "tests/common/LanguageMatchupDriver.h"
#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbConnection.h"
#include "data/db/DbValue.h"
#include "ui/windows/FormGlossaryIndex.h"
#include "ui/windows/FormLanguageMatchup.h"
#include "ui/shell/FormMain.h"
#include "ui/base/FormProgress.h"
#include "ui/windows/GlossaryPaste.h"

#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

int Count(int GlosNum)
{
    return Scalar(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(GlosNum)).toInt();
}

// Text of the confirmation box asked before every paste: %1 is the source glossary's name, %2 the
// target's. For example, Question.arg("Alpha", "Beta") gives "... Paste 'Alpha' Into 'Beta'?".
// Dialogs->Expect must be given exactly this text.
const QString Question = QStringLiteral("Are You Sure You Want To Paste '%1' Into '%2'?");

} // namespace

// Each test slot builds its glossaries in a fresh database, opens that database in the main window
// and drives copy, cut and paste through the Glossary Index's actions. The answers to the boxes
// the paste asks are queued beforehand with Dialogs->Expect.
class TestGlossaryPaste : public TMainWindowFixture<> {
    Q_OBJECT

    TfrmGlossaryIndex *Index() const { return GlossaryIndexWindow(); }

    // Opens the database in the main window (which opens the Glossary Index) and
    // makes the glossary Current the current row.
    TfrmGlossaryIndex *OpenIndex()
    {
        // The Glossary Index comes from opening the database, so the tests create their glossaries
        // before this call; Index() then finds the window that opening made.
        Main->OpenDatabase(DbFile, false);
        return Index();
    }
    // QVERIFY returns only from this helper when the glossary is not found, so the calling slot
    // carries on; the failure is still recorded by QTest.
    void Select(TfrmGlossaryIndex *GI, int GlosNum) { QVERIFY(GI->LocateGlossary(GlosNum)); }

private slots:
    void init()
    {
        StartTest(QStringLiteral("Paste.qvdl2"));
        ShowMainWindow(QSize(1000, 640));
        // PumpIntervalMs is static on GlossaryPaste, so it is reset for every test; tests that
        // need other pacing overwrite it after init.
        GlossaryPaste::PumpIntervalMs = 100;
    }

    void cleanup() { TearDown(); }

    // Copy and cut only note a glossary: ClipboardMode goes 0 → 1 for copy, 1 → 2 for cut, and
    // ClipboardGlosNum follows the glossary selected last. GLOS still has its 2 rows afterwards,
    // so the cut by itself deletes nothing.
    void copyAndCutOnlyNote()
    {
        const int A = NewGlossary(QStringLiteral("Alpha"), {"English"});
        const int B = NewGlossary(QStringLiteral("Beta"), {"English"});
        TfrmGlossaryIndex *GI = OpenIndex();
        QVERIFY(GI);
        QCOMPARE(GI->ClipboardMode, 0);
        Select(GI, A);
        GI->btnCopyGlossary->trigger();
        QCOMPARE(GI->ClipboardMode, 1);
        QCOMPARE(GI->ClipboardGlosNum, A);
        Select(GI, B);
        GI->miGridCutGlossary->trigger();
        QCOMPARE(GI->ClipboardMode, 2);
        QCOMPARE(GI->ClipboardGlosNum, B);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from GLOS")).toInt(), 2);

        // A glossary still being typed in is stored first, so that its number can be noted.
        GI->DataSet()->Append();
        // The new record is left in edit mode here: it has a name and a first language but no
        // stored number yet.
        GI->GlosTable()->SetValue(QStringLiteral("cGlosName"), QStringLiteral("Gamma"));
        GI->GlosTable()->SetValue(LangFieldName(1), QStringLiteral("English"));
        GI->btnCopyGlossary->trigger();
        // Browse state shows that the appended record was posted, not cancelled, before its number
        // was noted.
        QCOMPARE(GI->DataSet()->State(), dsBrowse);
        // The number is given by the database, so it is read back by name rather than predicted.
        const int Gamma = Scalar(QStringLiteral("select iGlosNum from GLOS where cGlosName = 'Gamma'")).toInt();
        QVERIFY(Gamma > 0);
        QCOMPARE(GI->ClipboardMode, 1);
        QCOMPARE(GI->ClipboardGlosNum, Gamma);
    }

    // Each action is tried with each pacing: 100000 ms keeps a three-row paste in one batch, while
    // 0 pumps events after every row, as the row names say.
    void copyPasteMatchedLanguages_data()
    {
        QTest::addColumn<bool>("UseMenu");
        QTest::addColumn<int>("PumpInterval");
        QTest::newRow("tool button, batched") << false << 100000;
        QTest::newRow("menu item, pump after every row") << true << 0;
    }
    void copyPasteMatchedLanguages()
    {
        QFETCH(bool, UseMenu);
        QFETCH(int, PumpInterval);
        // Overrides the 100 ms that init set.
        GlossaryPaste::PumpIntervalMs = PumpInterval;
        const int A = NewGlossary(QStringLiteral("Alpha"), {"English", "French"});
        const int B = NewGlossary(QStringLiteral("Beta"), {"English", "French"});
        // Carries non-ASCII text and an empty second language (cat) over, to see both arrive
        // unchanged.
        AddExpressionRows(A, {{"dog", "chien"}, {"Ça va", "été"}, {"cat", ""}});
        AddExpressionRows(B, {{"house", "maison"}});
        // Source rows as text, one per expression, in the form "cat|CAT| | ": an empty French
        // value reads back as a blank, and so does its sort key.
        const QStringList SourceRows = StoredRows(A, {1, 2});
        QCOMPARE(SourceRows.size(), 3);
        QVERIFY(SourceRows.contains(QStringLiteral("cat|CAT| | ")));

        TfrmGlossaryIndex *GI = OpenIndex();
        Select(GI, A);
        (UseMenu ? GI->miGridCopyGlossary : GI->btnCopyGlossary)->trigger();
        Select(GI, B);
        // Queued before the trigger, because the paste asks this question before the Language
        // Matchup opens; Yes lets it go on.
        Dialogs->Expect(Question.arg("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        QStringList ToShown;
        // The callback sees the open dialog and records its target list. That list shows the
        // target's languages and then a slot for a new one.
        AnswerMatchup([&](TfrmLanguageMatchup *Dlg) {
            for (int I = 0; I < Dlg->lbToLanguages->count(); ++I)
                ToShown << Dlg->lbToLanguages->item(I)->text();
        });
        (UseMenu ? GI->miGridPasteGlossary : GI->btnPasteGlossary)->trigger();
        Dialogs->VerifyDone();

        // Target slots are shown as a two-digit number and a hyphen. The third entry offers a new
        // language in the target.
        QCOMPARE(ToShown.mid(0, 3), (QStringList{"01-English", "02-French", "03-** New Language **"}));
        // The target keeps its own row and gains every source row. Sorting makes the check
        // independent of the order in which rows were stored.
        QStringList Expected = SourceRows;
        Expected << QStringLiteral("house|HOUSE|maison|MAISON");
        Expected.sort();
        QCOMPARE(StoredRows(B, {1, 2}), Expected);
        // A copy leaves all 3 source rows in place.
        QCOMPARE(Count(A), 3);
        // A finished paste forgets the noted glossary, which is why the second paste below is
        // refused.
        QCOMPARE(GI->ClipboardMode, 0);
        QVERIFY(!GI->Busy());
        // After the paste no transaction is left open, the index is no longer busy and the
        // progress window is gone.
        QVERIFY(!TestDb().Connection->InTransaction());
        QVERIFY(!VisibleProgress());

        // Pasted once: a second paste needs a new copy.
        Dialogs->Expect(QStringLiteral("Must Copy Or Cut Before Pasting"), mrOk, mbOK, -2, mtError);
        GI->btnPasteGlossary->trigger();
        // Still 4 rows (house plus the 3 pasted), so the refused paste wrote nothing.
        QCOMPARE(Count(B), 4);
    }

    // German sits in source slot 3. Left there, it fills a new third language in the target, so
    // the first row expects German as cLang3. Moved up one place, it lands opposite French in slot
    // 2, so Hund goes into cExp2 and no third language is added.
    void newLanguageFromMatchup_data()
    {
        QTest::addColumn<bool>("MoveGermanUp");
        QTest::addColumn<QString>("Lang2");
        QTest::addColumn<QString>("Lang3");
        QTest::addColumn<QStringList>("Expected");
        // Source: slot 1 English, slot 2 blank, slot 3 German. Target: English, French.
        QTest::newRow("German into a new third language")
            << false << "French" << "German"
            << QStringList{"dog| |Hund", "house|maison|<NULL>"};
        QTest::newRow("German moved beside French") << true << "French" << " "
                                                     << QStringList{"dog|Hund|<NULL>", "house|maison|<NULL>"};
    }
    void newLanguageFromMatchup()
    {
        QFETCH(bool, MoveGermanUp);
        QFETCH(QString, Lang2);
        QFETCH(QString, Lang3);
        QFETCH(QStringList, Expected);
        // Slot 2 of the source holds an empty string, not NULL.
        const int A = NewGlossary(QStringLiteral("Alpha"), {"English", "", "German"});
        const int B = NewGlossary(QStringLiteral("Beta"), {"English", "French"});
        AddExpressionRows(A, {{"dog", "", "Hund"}});
        AddExpressionRows(B, {{"house", "maison"}});

        TfrmGlossaryIndex *GI = OpenIndex();
        Select(GI, A);
        // Cut rather than copy, so the paste ends with the question about deleting the source.
        GI->btnCutGlossary->trigger();
        Select(GI, B);
        Dialogs->Expect(Question.arg("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        QStringList FromShown;
        AnswerMatchup([&](TfrmLanguageMatchup *Dlg) {
            for (int I = 0; I < Dlg->lbFromLanguages->count(); ++I)
                FromShown << Dlg->lbFromLanguages->item(I)->text();
            if (MoveGermanUp) {
                // Index 2 is the third line, "03-German"; one step up puts it second, opposite the
                // target's French.
                ClickLine(Dlg->lbFromLanguages, 2);
                ClickTool(Dlg, Dlg->btnMoveLanguageUp);
            }
        });
        // Yes to this second question deletes the source after its rows are pasted.
        Dialogs->Expect(QStringLiteral("Delete Glossary 'Alpha' And Associated Expressions?"), mrYes, mbYes | mbNo,
                        mrYes, mtConfirmation);
        GI->btnPasteGlossary->trigger();
        Dialogs->VerifyDone();

        // A source slot without a language shows its number and a hyphen with its text
        // ("" stays empty, NULL reads as a blank).
        QCOMPARE(FromShown.mid(0, 4), (QStringList{"01-English", "02-", "03-German", "04- "}));
        // The target's second language stays French in both cases.
        QCOMPARE(Scalar(QStringLiteral("select cLang2 from GLOS where iGlosNum = %1").arg(B)).toString(), Lang2);
        const QVariant L3 = Scalar(QStringLiteral("select cLang3 from GLOS where iGlosNum = %1").arg(B));
        // A NULL third language is turned into " " so it can be compared with the data row's " ".
        QCOMPARE(DbValue::IsNull(L3) ? QStringLiteral(" ") : L3.toString(), Lang3);
        // The third expression column is filled only when the language was added.
        const bool Third = Lang3 != QStringLiteral(" ");
        QStringList Got;
        // The target's expression table is read directly, with a NULL cExp3 written as <NULL> so
        // that it differs from an empty or blank value.
        TDbQuery Q(TestDb().Connection.get());
        Q.SetSQL(QStringLiteral("select * from ") + TExpTable::TableNameOf(B));
        Q.Open();
        for (Q.First(); !Q.Eof(); Q.Next()) {
            const TDbField *F3 = Q.FieldByName(QStringLiteral("cExp3"));
            Got << Q.FieldByName(QStringLiteral("cExp1"))->AsString() + QLatin1Char('|')
                       + Q.FieldByName(QStringLiteral("cExp2"))->AsString() + QLatin1Char('|')
                       + (F3->IsNull() ? QStringLiteral("<NULL>") : F3->AsString());
        }
        Got.sort();
        QCOMPARE(Got, Expected);
        // The sort key follows its expression: "HUND" in upper case when German got a new third
        // column, NULL when it went into slot 2.
        const QVariant Sort3 =
            Scalar(QStringLiteral("select cSort3 from %1 where cExp1 = 'dog'").arg(TExpTable::TableNameOf(B)));
        QCOMPARE(DbValue::IsNull(Sort3) ? QStringLiteral("<NULL>") : Sort3.toString(),
                 Third ? QStringLiteral("HUND") : QStringLiteral("<NULL>"));
        // Slot 2 of the first case had no source: its cells hold a blank with its sort key.
        if (Third)
            QCOMPARE(Scalar(QStringLiteral("select cSort2 from %1 where cExp1 = 'dog'").arg(TExpTable::TableNameOf(B)))
                         .toString(),
                     QStringLiteral(" "));
        // The cut source is gone with its table.
        QCOMPARE(Scalar(QStringLiteral("select count(*) from GLOS where iGlosNum = %1").arg(A)).toInt(), 0);
        // A cut that is answered Yes removes both the GLOS row and the source's expression table.
        QVERIFY(!TableExists(TExpTable::TableNameOf(A)));
        // The index is refreshed and lists only Beta.
        QCOMPARE(GI->DataSet()->RecordCount(), 1);
    }

    // The rows cover a Yes and a No to the delete question, and a cut of an empty glossary that
    // still reaches the question.
    void cutDeletesSourceAfterQuestion_data()
    {
        QTest::addColumn<int>("Answer");
        QTest::addColumn<int>("SourceRows");
        QTest::newRow("Yes deletes the source") << int(mrYes) << 2;
        QTest::newRow("No keeps the source") << int(mrNo) << 2;
        QTest::newRow("empty source, Yes") << int(mrYes) << 0;
    }
    void cutDeletesSourceAfterQuestion()
    {
        QFETCH(int, Answer);
        QFETCH(int, SourceRows);
        const int A = NewGlossary(QStringLiteral("Alpha"), {"English"});
        const int B = NewGlossary(QStringLiteral("Beta"), {"English"});
        QList<QStringList> Entries;
        for (int I = 0; I < SourceRows; ++I)
            Entries << QStringList{QStringLiteral("word %1").arg(I)};
        AddExpressionRows(A, Entries);

        TfrmGlossaryIndex *GI = OpenIndex();
        Select(GI, A);
        GI->btnCutGlossary->trigger();
        Select(GI, B);
        Dialogs->Expect(Question.arg("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        int ProgressMax = -1;
        // The callback runs while the matchup is open, so it can only start a timer. The timer
        // keeps firing until the progress window appears after the dialog closes.
        AnswerMatchup([&](TfrmLanguageMatchup *) {
            // The progress window comes after the dialog; look for it once it is shown.
            auto *Poll = new QTimer(qApp);
            // The connection's context is Poll itself, so the handler stops running once the timer
            // is deleted.
            QObject::connect(Poll, &QTimer::timeout, Poll, [&ProgressMax, Poll] {
                if (TfrmProgress *P = VisibleProgress()) {
                    // The bar's maximum is the number of source rows. It is read the first time
                    // the window is seen.
                    ProgressMax = P->ProgressBar1->maximum();
                    QCOMPARE(P->Caption(), QStringLiteral("Pasting Expressions"));
                    // deleteLater, not delete, because the timer is inside its own timeout
                    // handler.
                    Poll->deleteLater();
                    Poll->stop();
                }
            });
            Poll->start(0);
            TrackModalTimer(Poll);
        });
        // The answer comes from the data row. The rows are pasted before this question, so B holds
        // them whichever answer is given.
        Dialogs->Expect(QStringLiteral("Delete Glossary 'Alpha' And Associated Expressions?"), Answer, mbYes | mbNo,
                        mrYes, mtConfirmation);
        GI->btnPasteGlossary->trigger();
        Dialogs->VerifyDone();

        QCOMPARE(Count(B), SourceRows);
        // The maximum is checked only when there were rows to paste.
        if (SourceRows > 0)
            QCOMPARE(ProgressMax, SourceRows);
        const bool Deleted = Answer == mrYes;
        QCOMPARE(Scalar(QStringLiteral("select count(*) from GLOS where iGlosNum = %1").arg(A)).toInt(),
                 Deleted ? 0 : 1);
        QCOMPARE(TableExists(TExpTable::TableNameOf(A)), !Deleted);
        // A declined delete keeps the cut noted (mode 2); a deleted source clears the note.
        QCOMPARE(GI->ClipboardMode, Deleted ? 0 : 2);
        // Refreshed only when the command ran to its end.
        QCOMPARE(GI->DataSet()->RecordCount(), Deleted ? 1 : 2);
        QVERIFY(!GI->Busy());
        QVERIFY(!VisibleProgress());
    }

    // A has dog, cat, cat and bird, and B has "dog ". With checking off, all 4 rows are pasted,
    // giving 5. With it on, dog matches "dog " and the second cat matches the first, which leaves
    // 1 + 2 = 3.
    void duplicatesSkipped_data()
    {
        QTest::addColumn<bool>("CheckDuplicates");
        QTest::addColumn<int>("Expected");
        QTest::newRow("check on") << true << 3;
        QTest::newRow("check off") << false << 5;
    }
    void duplicatesSkipped()
    {
        QFETCH(bool, CheckDuplicates);
        QFETCH(int, Expected);
        const int A = NewGlossary(QStringLiteral("Alpha"), {"English", "French"});
        const int B = NewGlossary(QStringLiteral("Beta"), {"English", "French"});
        // Checking is switched off while the test data is stored, so that A can hold cat twice. It
        // is set for the paste only after the index is open.
        TestDb().Config.CheckForDuplicateExpressions = false;
        // A: one row already in B (stored there with a trailing blank), one twice in A itself.
        AddExpressionRows(A, {{"dog", "chien"}, {"cat", "chat"}, {"cat", "chat"}, {"bird", "oiseau"}});
        // The trailing blank still counts as a duplicate of "dog" when checking is on.
        AddExpressionRows(B, {{"dog ", "chien"}});

        TfrmGlossaryIndex *GI = OpenIndex();
        TestDb().Config.CheckForDuplicateExpressions = CheckDuplicates;
        Select(GI, A);
        GI->btnCopyGlossary->trigger();
        Select(GI, B);
        Dialogs->Expect(Question.arg("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        // A null callback leaves the matching as the dialog proposes it. The refusals test passes
        // false to cancel the dialog instead.
        AnswerMatchup(nullptr);
        GI->btnPasteGlossary->trigger();
        Dialogs->VerifyDone();
        QCOMPARE(Count(B), Expected);
        // With checking on, cat is kept once: duplicates within A count too, not only rows already
        // in B.
        QCOMPARE(Scalar(QStringLiteral("select count(*) from %1 where cExp1 = 'cat'").arg(TExpTable::TableNameOf(B)))
                     .toInt(),
                 CheckDuplicates ? 1 : 2);
        QCOMPARE(GI->ClipboardMode, 0);
        QVERIFY(!TestDb().Connection->InTransaction());
    }

    // Interval 0 lets events through after every row, so the click on Cancel is handled while the
    // paste is still running.
    void cancelInTheMiddle()
    {
        GlossaryPaste::PumpIntervalMs = 0;
        const int A = NewGlossary(QStringLiteral("Alpha"), {"English"});
        const int B = NewGlossary(QStringLiteral("Beta"), {"English"});
        QList<QStringList> Entries;
        for (int I = 0; I < 60; ++I)
            Entries << QStringList{QStringLiteral("word %1").arg(I, 2, 10, QLatin1Char('0'))};
        AddExpressionRows(A, Entries);

        TfrmGlossaryIndex *GI = OpenIndex();
        Select(GI, A);
        GI->btnCutGlossary->trigger();
        Select(GI, B);
        Dialogs->Expect(Question.arg("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        int PastedAtCancel = -1;
        bool WasBusy = false, CloseRefused = false, OpenRefused = false, NotReentered = false;
        AnswerMatchup([&](TfrmLanguageMatchup *) {
            auto *Poll = new QTimer(qApp);
            QObject::connect(Poll, &QTimer::timeout, Poll, [&, Poll] {
                TfrmProgress *P = VisibleProgress();
                // Waits until at least 5 rows are done, so that the cancel falls in the middle of
                // the paste.
                if (!P || P->ProgressBar1->value() < 5)
                    return;
                Poll->stop();
                Poll->deleteLater();
                // The bar's value at cancel is later compared with the rows stored in B: no row is
                // written after the click.
                PastedAtCancel = P->ProgressBar1->value();
                // Meanwhile the Glossary Index cannot close, so the database cannot either.
                WasBusy = GI->Busy();
                CloseRefused = !GI->CloseWindow();
                // An empty expected text answers the box that CheckOpenWindows shows, whatever its
                // wording; the test expects the call to return true while the paste runs.
                Dialogs->Expect(QString(), mrYes);
                OpenRefused = Main->CheckOpenWindows(QStringLiteral("You Cannot Open Another Database"));
                // A second paste started meanwhile does nothing.
                GI->miGridPasteGlossaryClick();
                NotReentered = GI->ClipboardMode == 2;
                // Queued before the click, because the click ends the paste with this error box.
                Dialogs->Expect(QStringLiteral("Pasting Aborted By User."), mrOk, mbOK, -2, mtError);
                QTest::mouseClick(P->btnCancel, Qt::LeftButton);
            });
            Poll->start(0);
            TrackModalTimer(Poll);
        });
        GI->btnPasteGlossary->trigger();
        Dialogs->VerifyDone();

        QVERIFY(PastedAtCancel >= 5);
        QVERIFY(PastedAtCancel < 60);
        QVERIFY(WasBusy);
        QVERIFY(CloseRefused);
        QVERIFY(OpenRefused);
        QVERIFY(NotReentered);
        // The rows pasted before the cancel stay in B; they are not rolled back.
        QCOMPARE(Count(B), PastedAtCancel);
        // The cut source stays whole; the noted glossary is forgotten.
        QCOMPARE(Count(A), 60);
        QCOMPARE(GI->ClipboardMode, 0);
        QVERIFY(!GI->Busy());
        // The index is still the same window object: it was neither closed nor reopened.
        QVERIFY(Index() == GI);
        QVERIFY(!TestDb().Connection->InTransaction());
        // A database is still open after the refused attempts to close it.
        QVERIFY(!TestDb().FileName.isEmpty());
    }

    // The pacing means events are barely pumped. Rows a1 and a2 are stored before the trigger
    // refuses boom, and c after it is never stored.
    void failureKeepsRowsPostedSoFar()
    {
        GlossaryPaste::PumpIntervalMs = 100000;
        const int A = NewGlossary(QStringLiteral("Alpha"), {"English"});
        const int B = NewGlossary(QStringLiteral("Beta"), {"English"});
        AddExpressionRows(A, {{"a1"}, {"a2"}, {"boom"}, {"c"}});
        // A SQLite trigger makes only the insert of "boom" fail, with the message "boom refused".
        TestDb().Connection->ExecDirect(QStringLiteral("create trigger RefuseBoom before insert on ")
                                        + TExpTable::TableNameOf(B)
                                        + QStringLiteral(" when new.cExp1 = 'boom' begin select raise(abort, "
                                                         "'boom refused'); end"));
        TfrmGlossaryIndex *GI = OpenIndex();
        Select(GI, A);
        GI->btnCutGlossary->trigger();
        Select(GI, B);
        Dialogs->Expect(Question.arg("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        AnswerMatchup(nullptr);
        // An empty text with mtError accepts any error message. Its wording is checked below
        // through Dialogs->Asked.
        Dialogs->Expect(QString(), mrOk, mbOK, -2, mtError);
        GI->btnPasteGlossary->trigger();
        Dialogs->VerifyDone();
        QVERIFY(Dialogs->Asked.last().contains(QStringLiteral("boom refused")));
        // Only English, so each row reads as expression|SORTKEY; the two rows before boom are
        // kept.
        QCOMPARE(StoredRows(B, {1}), (QStringList{"a1|A1", "a2|A2"}));
        QVERIFY(!TestDb().Connection->InTransaction());
        // Nothing is deleted after a failure; everything switched off is on again.
        QCOMPARE(Count(A), 4);
        // After the failure the cut is still noted, and the source keeps all 4 rows.
        QCOMPARE(GI->ClipboardMode, 2);
        QVERIFY(!GI->Busy());
        QVERIFY(!VisibleProgress());
        QVERIFY(GI->ToolBarBase->isEnabled());
        QVERIFY(GI->TheGrid->isEnabled());
    }

    // The source has German and the target only English, so the paste has to add a language to the
    // target's GLOS row. The trigger refuses any GLOS update, so the paste fails before any
    // expression is written.
    void refusedNewLanguageChangesNothing()
    {
        const int A = NewGlossary(QStringLiteral("Alpha"), {"English", "German"});
        const int B = NewGlossary(QStringLiteral("Beta"), {"English"});
        AddExpressionRows(A, {{"dog", "Hund"}});
        TestDb().Connection->ExecDirect(QStringLiteral(
            "create trigger RefuseGlos before update on GLOS begin select raise(abort, 'glossary refused'); end"));
        TfrmGlossaryIndex *GI = OpenIndex();
        Select(GI, A);
        GI->btnCopyGlossary->trigger();
        Select(GI, B);
        Dialogs->Expect(Question.arg("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        AnswerMatchup(nullptr);
        Dialogs->Expect(QString(), mrOk, mbOK, -2, mtError);
        GI->btnPasteGlossary->trigger();
        Dialogs->VerifyDone();
        QVERIFY(Dialogs->Asked.last().contains(QStringLiteral("glossary refused")));
        // The failed edit of the GLOS row is not left pending, and the target's second language
        // still reads as a blank.
        QCOMPARE(GI->DataSet()->State(), dsBrowse);
        QCOMPARE(GI->GlosTable()->GetText(LangFieldName(2)), QStringLiteral(" "));
        QCOMPARE(Count(B), 0);
        // A copy stays noted after this failure.
        QCOMPARE(GI->ClipboardMode, 1);
        QVERIFY(!GI->Busy());
        QVERIFY(!TestDb().Connection->InTransaction());
    }

    // Each row is one way a paste ends before anything is written. An empty Message means no error
    // box follows; the declined question is the last box.
    void refusals_data()
    {
        QTest::addColumn<QString>("Case");
        QTest::addColumn<QString>("Message");
        QTest::newRow("nothing noted") << "nothing" << "Must Copy Or Cut Before Pasting";
        QTest::newRow("same glossary") << "same" << "Cannot Paste Into Same Glossary";
        QTest::newRow("source gone") << "gone" << "Source Glossary Not Found Any More";
        QTest::newRow("question declined") << "declined" << "";
        QTest::newRow("matchup cancelled") << "cancelled" << "Paste Aborted";
    }
    void refusals()
    {
        QFETCH(QString, Case);
        QFETCH(QString, Message);
        const int A = NewGlossary(QStringLiteral("Alpha"), {"English"});
        const int B = NewGlossary(QStringLiteral("Beta"), {"English"});
        AddExpressionRows(A, {{"dog"}});
        TfrmGlossaryIndex *GI = OpenIndex();
        Select(GI, A);
        if (Case != QStringLiteral("nothing"))
            GI->btnCopyGlossary->trigger();
        // The GLOS row is removed after the copy noted A, without the index's knowledge.
        if (Case == QStringLiteral("gone"))
            TestDb().Connection->ExecDirect(QStringLiteral("delete from GLOS where iGlosNum = %1").arg(A));
        // Leaving A selected makes the target the same as the source.
        if (Case != QStringLiteral("same"))
            Select(GI, B);
        if (Case == QStringLiteral("declined"))
            Dialogs->Expect(Question.arg("Alpha", "Beta"), mrNo, mbYes | mbNo, mrYes, mtConfirmation);
        if (Case == QStringLiteral("cancelled")) {
            Dialogs->Expect(Question.arg("Alpha", "Beta"), mrYes, mbYes | mbNo, mrYes, mtConfirmation);
            // false has the matchup cancelled, which gives "Paste Aborted".
            AnswerMatchup(nullptr, false);
        }
        if (!Message.isEmpty())
            Dialogs->Expect(Message, mrOk, mbOK, -2, mtError);
        GI->btnPasteGlossary->trigger();
        Dialogs->VerifyDone();
        QCOMPARE(Count(B), 0);
        // Only when nothing was noted is the mode 0; every other refusal keeps the copy noted.
        QCOMPARE(GI->ClipboardMode, Case == QStringLiteral("nothing") ? 0 : 1);
        QVERIFY(!GI->Busy());
    }
};

QV_TEST_MAIN(TestGlossaryPaste)
#include "tst_glossarypaste.moc"
