// The Language Matchup dialog: its entries, moving and deleting source languages,
// the result lines and their reading, the refusal without a source language, and
// modal runs with the real dialog.

#include "tests/common/LanguageMatchupDriver.h"
#include "tests/common/MainWindowFixture.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/ZRXFunc.h"
#include "ui/windows/FormLanguageMatchup.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

// The exact text of the refusal; Dialogs->Expect matches it in okRefusedWithoutFromLanguage, so
// the dialog's wording and this string must change together.
const QString NoFromLanguage = QStringLiteral("You Need To Have At Least One From Language.");

// Collects the item texts in display order, so index 0 is the first line the user sees, for
// example "01-Anglais".
QStringList Lines(const QListWidget *List)
{
    QStringList R;
    for (int I = 0; I < List->count(); ++I)
        R << List->item(I)->text();
    return R;
}

// Twelve source names from a short list (the rest empty).
TLangOrExpArray Sources(const QStringList &Names)
{
    // Slots are numbered from 1, as the loops over N = 1..12 read them, so Names[0] lands in slot
    // 1: {"English", "French"} fills slots 1 and 2 and leaves 3 to 12 as the array holds them.
    TLangOrExpArray A;
    for (int I = 0; I < Names.size(); ++I)
        A[I + 1] = Names[I];
    return A;
}

} // namespace

// Each test gets a fresh Matchup.qvdl2 database and an open glossary table from init. It builds a
// target with NewTarget and a dialog with NewDialog, then either calls the dialog's handlers
// directly or drives it through a modal run with WhenModal.
class TestLanguageMatchup : public TWindowTestBase {
    Q_OBJECT
    std::unique_ptr<TGlosTable> Glos;

    // A target glossary with the given languages (an entry of "<NULL>" leaves the slot NULL),
    // made current in Glos.
    int NewTarget(const QString &Name, const QStringList &Languages)
    {
        // Appends and posts one glossary row; Languages[I] goes to language field I + 1. "<NULL>"
        // skips the field, so it stays NULL, while "" is written as a value, which lets the tests
        // tell a blank slot from a NULL one.
        Glos->DataSet->Append();
        Glos->SetValue(QStringLiteral("cGlosName"), Name);
        for (int I = 0; I < Languages.size(); ++I)
            if (Languages[I] != QStringLiteral("<NULL>"))
                Glos->SetValue(LangFieldName(I + 1), Languages[I]);
        Glos->DataSet->Post();
        // After Post the appended row is still the current one; modalRuns shows the dialog reading
        // the newest target, "Second", through TargetGlosTable.
        return Glos->DataSet->FieldByName(QStringLiteral("iGlosNum"))->AsInteger();
    }

    // Only sets the dialog's two inputs: the tests either call FillLists themselves or rely on
    // ShowModal, whose modal runs find the lists already filled.
    TFormPtr<TfrmLanguageMatchup> NewDialog(const TLangOrExpArray &Source)
    {
        auto Dlg = MakeForm<TfrmLanguageMatchup>();
        Dlg->TargetGlosTable = Glos.get();
        Dlg->SourceLanguages = Source;
        return Dlg;
    }

private slots:
    void init()
    {
        StartTest(QStringLiteral("Matchup.qvdl2"));
        Glos = MakeTable<TGlosTable>(TestDb());
        Glos->OpenAll();
    }

    void cleanup()
    {
        // Glos is released between the two teardown steps, so the table goes away before the
        // database session that made it ends.
        BeginTearDown();
        Glos.reset();
        EndTearDown();
    }

    void creationAndLayout()
    {
        auto Dlg = MakeForm<TfrmLanguageMatchup>();
        QCOMPARE(Dlg->Caption(), QStringLiteral("Language Matchup"));
        // Context 10 is the help context this dialog opens with F1.
        QCOMPARE(Dlg->HelpContext(), 10);
        for (int N = 1; N <= 12; ++N)
            QVERIFY(Dlg->SourceLanguages[N].isEmpty());
        QVERIFY(Dlg->Matchup.isEmpty());
        QCOMPARE(Dlg->btnOk->text(), QStringLiteral("&Ok"));
        QCOMPARE(Dlg->btnOk->toolTip(), QStringLiteral("Save Language Matchup"));
        QCOMPARE(Dlg->btnCancel->text(), QStringLiteral("&Cancel"));
        QCOMPARE(Dlg->btnCancel->toolTip(), QStringLiteral("Cancel Language Matchup"));
        QCOMPARE(Dlg->btnMoveLanguageUp->toolTip(), QStringLiteral("Move Language Up"));
        QCOMPARE(Dlg->btnMoveLanguageDown->toolTip(), QStringLiteral("Move Language Down"));
        QCOMPARE(Dlg->btnDeleteLanguage->toolTip(), QStringLiteral("Delete Language"));
        QCOMPARE(Dlg->ToolBarBase->orientation(), Qt::Vertical);
        // The tool bar stands between the two lists.
        QVERIFY(Dlg->ToolBarBase->geometry().left() >= Dlg->lbFromLanguages->geometry().right());
        QVERIFY(Dlg->ToolBarBase->geometry().right() <= Dlg->lbToLanguages->geometry().left());
        QCOMPARE(Dlg->lbFromLanguages->size(), Dlg->lbToLanguages->size());
    }

    void entriesAndResultLines_data()
    {
        QTest::addColumn<QStringList>("SourceNames");
        QTest::addColumn<QStringList>("TargetNames");
        QTest::addColumn<QStringList>("Expected");

        // Slots 3 to 12 are empty on both sides, and an empty target slot reads "** New Language
        // **" with its number zero-padded to two digits: N = 3 gives "03-=03-** New Language **".
        QStringList Same;
        Same << "01-English=01-English" << "02-French=02-French";
        for (int N = 3; N <= 12; ++N) {
            const QString NN = (N < 10 ? "0" : "") + QString::number(N);
            Same << NN + "-=" + NN + "-** New Language **";
        }
        QTest::newRow("unchanged, slot n to slot n") << QStringList{"English", "French"}
                                                     << QStringList{"English", "French"} << Same;

        // Traced by slot: 2 keeps the untrimmed " " source while the blank "  " target reads as
        // new. Slot 3 shows that a NULL target reads as new too. In slot 4 an empty source stands
        // over a named target, "Polish". Slot 12 keeps "Dutch " and "  Welsh" unchanged.
        QStringList Gaps{"01-German=01-English",       "02- =02-** New Language **", "03-Italian=03-** New Language **",
                         "04-=04-Polish",              "05-=05-** New Language **", "06-=06-** New Language **",
                         "07-=07-** New Language **",  "08-=08-** New Language **", "09-=09-** New Language **",
                         "10-=10-** New Language **",  "11-=11-** New Language **", "12-Dutch =12-  Welsh"};
        QTest::newRow("blank and NULL target slots, untrimmed names")
            << QStringList{"German", " ", "Italian", "", "", "", "", "", "", "", "", "Dutch "}
            << QStringList{"English", "  ", "<NULL>", "Polish", "", "", "", "", "", "", "", "  Welsh"} << Gaps;
    }
    void entriesAndResultLines()
    {
        QFETCH(QStringList, SourceNames);
        QFETCH(QStringList, TargetNames);
        QFETCH(QStringList, Expected);
        NewTarget(QStringLiteral("Target"), TargetNames);
        auto Dlg = NewDialog(Sources(SourceNames));
        Dlg->FillLists();
        QCOMPARE(Dlg->lbFromLanguages->count(), 12);
        QCOMPARE(Dlg->lbToLanguages->count(), 12);
        // Called directly with no modal run; Matchup then holds twelve lines of the form
        // "NN-from=NN-to", one per slot in list order.
        Dlg->btnOkClick();
        QCOMPARE(Dlg->Matchup, Expected);
        for (int N = 1; N <= 12; ++N) {
            const QString Line = Expected[N - 1];
            QCOMPARE(Dlg->MatchupFrom(N) + "=" + Dlg->MatchupTo(N), Line);
            // NewLanguage(N) must be true exactly when the line ends in that slot's marker; for N
            // = 3, "=03-** New Language **".
            QCOMPARE(Dlg->NewLanguage(N), Line.endsWith(QStringLiteral("=") + PadLeftW(QString::number(N), 2, '0')
                                                        + QStringLiteral("-** New Language **")));
        }
    }

    void moveAndDeleteSourceLanguages()
    {
        // Target slot 3 is NULL, so it reads as "03-** New Language **", while German sits in slot
        // 4.
        NewTarget(QStringLiteral("Target"), {"English", "French", "<NULL>", "German"});
        auto Dlg = NewDialog(Sources({"Englisch", "Franzoesisch", "Spanisch", "Deutsch"}));
        Dlg->FillLists();
        QListWidget *From = Dlg->lbFromLanguages;
        QListWidget *To = Dlg->lbToLanguages;

        // Nothing selected: the buttons do nothing.
        Dlg->btnMoveLanguageUpClick();
        Dlg->btnDeleteLanguageClick();
        QCOMPARE(From->item(0)->text(), QStringLiteral("01-Englisch"));

        From->setCurrentRow(3);
        QCOMPARE(To->currentRow(), 3);
        // Only the From list reorders: rows 2 and 3 swap, and each name keeps its own number
        // prefix. The selection follows to row 2 in both lists.
        Dlg->btnMoveLanguageUpClick();
        QCOMPARE(From->currentRow(), 2);
        QCOMPARE(To->currentRow(), 2);
        QCOMPARE(From->item(2)->text(), QStringLiteral("04-Deutsch"));
        QCOMPARE(From->item(3)->text(), QStringLiteral("03-Spanisch"));

        From->setCurrentRow(0);
        // Row 0 cannot go higher; the list and the selection stay as they were. Row 11 behaves the
        // same way going down.
        Dlg->btnMoveLanguageUpClick();
        QCOMPARE(From->item(0)->text(), QStringLiteral("01-Englisch"));
        QCOMPARE(From->currentRow(), 0);

        From->setCurrentRow(11);
        Dlg->btnMoveLanguageDownClick();
        QCOMPARE(From->item(11)->text(), QStringLiteral("12-"));
        QCOMPARE(From->currentRow(), 11);

        To->setCurrentRow(1);
        QCOMPARE(From->currentRow(), 1);
        // Deleting blanks the name but keeps the line and its number, "02-", so both lists still
        // hold twelve lines and the selection stays on row 1.
        Dlg->btnDeleteLanguageClick();
        QCOMPARE(From->item(1)->text(), QStringLiteral("02-"));
        QCOMPARE(From->currentRow(), 1);
        QCOMPARE(To->currentRow(), 1);

        Dlg->btnOkClick();
        // The result is read line by line across the two lists. Source 04-Deutsch now stands on
        // target 3, which is new, and 03-Spanisch stands on target 4, German.
        QCOMPARE(Dlg->Matchup.mid(0, 4), (QStringList{"01-Englisch=01-English", "02-=02-French",
                                                      "04-Deutsch=03-** New Language **", "03-Spanisch=04-German"}));
        // The readers: target slot 3 is new and named after source slot 4, slot 4 takes source slot 3.
        QCOMPARE(Dlg->SourceSlot(1), 1);
        // 0 means that no source name stands on the slot: slot 2's name was deleted and slot 5 was
        // empty from the start.
        QCOMPARE(Dlg->SourceSlot(2), 0);
        QCOMPARE(Dlg->SourceSlot(3), 4);
        QCOMPARE(Dlg->SourceSlot(4), 3);
        QCOMPARE(Dlg->SourceSlot(5), 0);
        QVERIFY(!Dlg->NewLanguage(1));
        QVERIFY(Dlg->NewLanguage(3));
        QCOMPARE(Dlg->NewLanguageName(3), QStringLiteral("Deutsch"));
        QVERIFY(Dlg->NewLanguage(5));
        // A new slot with a blank source name has an empty name, so the loop below skips it and
        // leaves that field alone.
        QCOMPARE(Dlg->NewLanguageName(5), QString());

        // The caller names the new slot and posts: the glossary gains its third language.
        for (int N = 1; N <= 12; ++N)
            if (Dlg->NewLanguage(N) && !IsBlank(Dlg->NewLanguageName(N))) {
                // Only the first assignment needs Edit; after it the dataset is no longer in
                // dsBrowse.
                if (Glos->DataSet->State() == dsBrowse)
                    Glos->DataSet->Edit();
                Glos->SetValue(LangFieldName(N), Dlg->NewLanguageName(N));
            }
        Glos->DataSet->Post();
        QCOMPARE(Glos->GetText(LangFieldName(3)), QStringLiteral("Deutsch"));
        // Four languages: English, French, the new Deutsch, and German.
        QCOMPARE(Glos->LanguageCount(), 4);
    }

    void nameWithEqualsSign()
    {
        NewTarget(QStringLiteral("Target"), {"<NULL>", "A=B"});
        auto Dlg = NewDialog(Sources({"x=y", "Latin"}));
        Dlg->FillLists();
        Dlg->btnOkClick();
        // A name holding "=" comes back whole from every reader: "x=y" as a new name and "02-A=B"
        // as a target line.
        QCOMPARE(Dlg->Matchup.mid(0, 2), (QStringList{"01-x=y=01-** New Language **", "02-Latin=02-A=B"}));
        QVERIFY(Dlg->NewLanguage(1));
        QCOMPARE(Dlg->NewLanguageName(1), QStringLiteral("x=y"));
        QCOMPARE(Dlg->SourceSlot(1), 1);
        QCOMPARE(Dlg->MatchupTo(2), QStringLiteral("02-A=B"));
        QVERIFY(!Dlg->NewLanguage(2));
    }

    void okRefusedWithoutFromLanguage_data()
    {
        QTest::addColumn<QStringList>("SourceNames");
        QTest::addColumn<int>("Deletes");
        QTest::newRow("no source language") << QStringList{} << 0;
        // Names of whitespace only count as no language at all.
        QTest::newRow("blank names only") << QStringList{" ", "  ", "\t"} << 0;
        // Three deletes at rows 0, 1 and 2 clear every name, including the empty slot 2.
        QTest::newRow("every language deleted") << QStringList{"English", "", "French"} << 3;
    }
    void okRefusedWithoutFromLanguage()
    {
        QFETCH(QStringList, SourceNames);
        QFETCH(int, Deletes);
        NewTarget(QStringLiteral("Target"), {"English"});
        auto Dlg = NewDialog(Sources({"Welsh"}));
        // An earlier OK's result survives the refused one.
        Dlg->FillLists();
        // A valid OK first, so the test can show that the refused OK leaves this result untouched.
        Dlg->btnOkClick();
        const QStringList Earlier = Dlg->Matchup;
        QCOMPARE(Earlier.size(), 12);

        Dlg->SourceLanguages = Sources(SourceNames);
        int Result = -1;
        WhenModal([&](QWidget *) {
            for (int Row = 0; Row < Deletes; ++Row) {
                ClickLine(Dlg->lbFromLanguages, Row);
                ClickTool(Dlg.get(), Dlg->btnDeleteLanguage);
            }
            // The expected error is registered before the click that raises it, and answered with
            // OK.
            Dialogs->Expect(NoFromLanguage, mrOk, mbOK, -2, mtError);
            QTest::mouseClick(Dlg->btnOk, Qt::LeftButton);
            // Still open.
            QVERIFY(Dlg->IsModal());
            QVERIFY(QApplication::activeModalWidget());
            QTest::mouseClick(Dlg->btnCancel, Qt::LeftButton);
        });
        Result = Dlg->ShowModal();
        // Fails if the expected error was never shown.
        Dialogs->VerifyDone();
        QCOMPARE(Result, int(mrCancel));
        QCOMPARE(Dlg->Matchup, Earlier);
    }

    void modalRuns()
    {
        NewTarget(QStringLiteral("First"), {"English", "French"});
        auto Dlg = NewDialog(Sources({"Anglais", "Francais", "Allemand"}));
        QStringList FromShown, ToShown;
        WhenModal([&](QWidget *Host) {
            FromShown = Lines(Dlg->lbFromLanguages);
            ToShown = Lines(Dlg->lbToLanguages);
            QCOMPARE(Host->windowTitle(), QStringLiteral("Language Matchup"));
            // A click in either list selects the same line in the other.
            ClickLine(Dlg->lbToLanguages, 2);
            QCOMPARE(Dlg->lbFromLanguages->currentRow(), 2);
            ClickTool(Dlg.get(), Dlg->btnMoveLanguageUp);
            ClickTool(Dlg.get(), Dlg->btnMoveLanguageUp);
            QCOMPARE(Dlg->lbFromLanguages->currentRow(), 0);
            QCOMPARE(Dlg->lbToLanguages->currentRow(), 0);
            ClickLine(Dlg->lbFromLanguages, 5);
            QCOMPARE(Dlg->lbToLanguages->currentRow(), 5);
            // Enter clicks the default button, OK.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Host, Qt::Key_Return);
        });
        QCOMPARE(Dlg->ShowModal(), int(mrOk));
        QCOMPARE(FromShown.size(), 12);
        // Captured when the run began, before the moves: three names and nine empty lines.
        QCOMPARE(FromShown.mid(0, 4), (QStringList{"01-Anglais", "02-Francais", "03-Allemand", "04-"}));
        QCOMPARE(ToShown.mid(0, 3), (QStringList{"01-English", "02-French", "03-** New Language **"}));
        QCOMPARE(Dlg->Matchup.mid(0, 3),
                 (QStringList{"03-Allemand=01-English", "01-Anglais=02-French", "02-Francais=03-** New Language **"}));
        const QStringList Confirmed = Dlg->Matchup;

        // Shown again: twelve fresh lines with the new names; Escape gives up and keeps the old result.
        NewTarget(QStringLiteral("Second"), {"<NULL>", "Italian"});
        // The newest target, "Second", is current now; its NULL slot 1 reads as new on the next
        // run.
        Dlg->SourceLanguages = Sources({"Russian"});
        WhenModal([&](QWidget *Host) {
            FromShown = Lines(Dlg->lbFromLanguages);
            ToShown = Lines(Dlg->lbToLanguages);
            QTest::keyClick(Host, Qt::Key_Escape);
        });
        QCOMPARE(Dlg->ShowModal(), int(mrCancel));
        QCOMPARE(FromShown.size(), 12);
        QCOMPARE(FromShown.mid(0, 2), (QStringList{"01-Russian", "02-"}));
        QCOMPARE(ToShown.size(), 12);
        QCOMPARE(ToShown.mid(0, 2), (QStringList{"01-** New Language **", "02-Italian"}));
        // Escape cancels the run, so the result from the confirmed first run stays as it was.
        QCOMPARE(Dlg->Matchup, Confirmed);
    }
};

QV_TEST_MAIN(TestLanguageMatchup)
#include "tst_languagematchup.moc"
