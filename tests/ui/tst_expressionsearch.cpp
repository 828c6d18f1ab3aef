// The search panel of the Expressions window: the option controls while there is
// a text, Search and Stop with the panel's height and message, a refused search,
// and the language list of the glossary shown.

#include "ExpressionsWindowFixture.h"

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"
#include "data/db/Exceptions.h"
#include "ui/windows/ExpressionSearchPanel.h"
#include "ui/grid/FormBaseGrid.h"
#include "ui/windows/FormExpressions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

namespace {

// The window's side of the panel, writing down each step with the panel's state at
// that moment.
class TRecordingHost : public TExpressionSearchHost {
public:
    virtual ~TRecordingHost() = default;
    TExpressionSearchPanel *Panel = nullptr;
    TAnchorPanel *PanelWidget = nullptr;
    QStringList Steps;
    bool RefuseSearch = false;

    void BeforeReopen(bool Searching) override { Note(Searching ? QStringLiteral("before search") : QStringLiteral("before stop")); }
    void OpenSearchResult(int Language, const QString &Text, bool FullWord) override
    {
        Note(QStringLiteral("search %1 \"%2\" %3").arg(Language).arg(Text).arg(FullWord ? "full" : "part"));
        if (RefuseSearch)
            throw Exception(QStringLiteral("Too Many Languages For Full Word Search"));
    }
    void OpenAllRows() override { Note(QStringLiteral("all rows")); }
    void AfterReopen() override { Note(QStringLiteral("after")); }

private:
    void Note(const QString &Step)
    {
        Steps << QStringLiteral("%1 (%2, %3, \"%4\")")
                     .arg(Step)
                     .arg(Panel->IsSearching() ? "searching" : "not searching")
                     .arg(PanelWidget->height())
                     .arg(Panel->edtSearchText->text());
    }
};

} // namespace

class TestExpressionSearch : public TExpressionsWindowFixture {
    Q_OBJECT

private slots:
    void init() { StartExpressionsTest(); }
    void cleanup() { TearDown(); }

    // ---------------------------------------------------------------- search

    void searchAndStop()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Cats"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(G,
                          {{"black cat", "chat noir"}, {"dog", "chien"}, {"Bobcat", "lynx roux"}, {"mouse", "souris"}},
                          TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        W->Columns->HideVisibleColumn(2);
        QVERIFY(!W->IsSearching());
        QCOMPARE(W->PanelGridBase->height(), 70);

        W->edtSearchText->setText(QStringLiteral("   "));
        QVERIFY(W->btnSearch->isHidden());
        QVERIFY(W->chbFullWordSearch->isHidden());
        W->edtSearchText->setText(QStringLiteral(" cat"));
        for (QWidget *C : std::initializer_list<QWidget *>{W->chbFullWordSearch, W->lblSearchLanguage, W->cmbSearchLanguage, W->btnSearch})
            QVERIFY(!C->isHidden());
        QCOMPARE(W->cmbSearchLanguage->currentText(), QStringLiteral("All"));

        QTest::keyClick(W->edtSearchText, Qt::Key_Return);
        QVERIFY(W->IsSearching());
        QVERIFY(!W->btnStopSearch->isHidden());
        QCOMPARE(W->PanelGridBase->height(), 95);
        QCOMPARE(W->lblSearchMessage->text(), QStringLiteral("Searching on \" cat\" for language All."));
        // The text as typed, its blank included: Bobcat does not match.
        QCOMPARE(Column(W, 1), QStringList{"black cat"});
        QCOMPARE(W->edtSearchText->selectedText(), QStringLiteral(" cat"));
        QCOMPARE(VisibleTitles(W), QStringList{"English"});

        W->cmbSearchLanguage->setCurrentIndex(2);
        W->chbFullWordSearch->setChecked(true);
        W->edtSearchText->setText(QStringLiteral("chat"));
        W->btnSearch->click();
        QCOMPARE(W->lblSearchMessage->text(), QStringLiteral("Searching on \"chat\" for language French."));
        QCOMPARE(Column(W, 1), QStringList{"black cat"});
        QCOMPARE(W->SortLanguage, 1);

        // Esc anywhere in the window stops.
        ActivateChild(W, W->TheGrid);
        PressKey(Qt::Key_Escape);
        QVERIFY(!W->IsSearching());
        QVERIFY(W->btnStopSearch->isHidden());
        QCOMPARE(W->PanelGridBase->height(), 70);
        QCOMPARE(W->edtSearchText->text(), QString());
        QVERIFY(W->btnSearch->isHidden());
        QCOMPARE(W->DataSet()->RecordCount(), 4);
        QCOMPARE(VisibleTitles(W), QStringList{"English"});
        QVERIFY(W->Busy() == false);

        // An empty text searches too, and Stop shows.
        QTest::keyClick(W->edtSearchText, Qt::Key_Return);
        QVERIFY(W->IsSearching());
        QCOMPARE(W->lblSearchMessage->text(), QStringLiteral("Searching on \"\" for language French."));
        W->btnStopSearch->click();
        QVERIFY(!W->IsSearching());
    }

    void refusedFullWordSearchLeavesTheWindowUsable()
    {
        QStringList Seven;
        for (int N = 1; N <= 7; ++N)
            Seven << QStringLiteral("L%1").arg(N);
        const int G = NewGlossaryWithGaps(QStringLiteral("Seven"), Seven);
        AddExpressionRows(G, {{"cat", "a", "b", "c", "d", "e", "f"}, {"dog", "a", "b", "c", "d", "e", "f"}},
                          TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        // Version 1's rule, on this database's table object.
        W->ExpTable()->Dialect.Version2 = false;
        W->edtSearchText->setText(QStringLiteral("dog"));
        W->btnSearch->click();
        QCOMPARE(W->DataSet()->RecordCount(), 1);
        W->chbFullWordSearch->setChecked(true);
        W->edtSearchText->setText(QStringLiteral("cat"));
        Dialogs->Expect(QStringLiteral("Too Many Languages For Full Word Search"), mrOk, mbOK, -2, mtError);
        W->btnSearch->click();
        Dialogs->VerifyDone();
        QVERIFY(W->IsSearching());
        QCOMPARE(Column(W, 1), QStringList{"dog"});
        W->btnStopSearch->click();
        QVERIFY(!W->IsSearching());
        QCOMPARE(W->DataSet()->RecordCount(), 2);
        W->chbFullWordSearch->setChecked(false);
        W->edtSearchText->setText(QStringLiteral("cat"));
        W->btnSearch->click();
        QCOMPARE(Column(W, 1), QStringList{"cat"});
    }

    void searchLanguageListFollowsTheGlossary()
    {
        const int G = NewGlossaryWithGaps(QStringLiteral("Gaps"), {QString(), QStringLiteral("French"), QString(),
                                                                   QString(), QStringLiteral("Greek")});
        AddExpressionRows(G, {{"maison", "spiti"}, {"spiti", "maison"}, {"chat", "gata"}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        QStringList Items;
        for (int I = 0; I < W->cmbSearchLanguage->count(); ++I)
            Items << W->cmbSearchLanguage->itemText(I);
        QCOMPARE(Items, (QStringList{"All", "French", "Greek"}));
        QCOMPARE(W->SearchPanel->SearchLanguageNumbers, (QStringList{"-1", "2", "5"}));
        W->edtSearchText->setText(QStringLiteral("spiti"));
        W->cmbSearchLanguage->setCurrentIndex(2);
        W->btnSearch->click();
        QCOMPARE(Column(W, 5), QStringList{"spiti"});
        QCOMPARE(Column(W, 2), QStringList{"maison"});
        W->cmbSearchLanguage->setCurrentIndex(1);
        W->btnSearch->click();
        QCOMPARE(Column(W, 2), QStringList{"spiti"});
    }

    // The panel on its own: the window's steps come in the order of a search and of
    // Stop, the state changing between them; a refused search stays a search.
    void panelStepsAndStates()
    {
        TAnchorPanel Widget;
        Widget.resize(800, 70);
        TRecordingHost Host;
        TExpressionSearchPanel Panel(&Widget, 800, Host);
        Host.Panel = &Panel;
        Host.PanelWidget = &Widget;
        Panel.Reset();
        Panel.BuildSearchLanguages(nullptr);
        QCOMPARE(Panel.SearchLanguageNumbers, QStringList{"-1"});
        QCOMPARE(Panel.cmbSearchLanguage->currentText(), QStringLiteral("All"));
        QVERIFY(Panel.btnStopSearch->isHidden());
        QVERIFY(Panel.btnSearch->isHidden());

        Panel.edtSearchText->setText(QStringLiteral("cat "));
        QVERIFY(!Panel.btnSearch->isHidden());
        Panel.chbFullWordSearch->setChecked(true);
        QTest::keyClick(Panel.edtSearchText, Qt::Key_Enter);
        QCOMPARE(Host.Steps, (QStringList{"before search (not searching, 70, \"cat \")",
                                          "search -1 \"cat \" full (searching, 95, \"cat \")",
                                          "after (searching, 95, \"cat \")"}));
        QCOMPARE(Panel.lblSearchMessage->text(), QStringLiteral("Searching on \"cat \" for language All."));
        QVERIFY(!Panel.btnStopSearch->isHidden());

        Host.Steps.clear();
        Host.RefuseSearch = true;
        Panel.edtSearchText->setText(QStringLiteral("dog"));
        Dialogs->Expect(QStringLiteral("Too Many Languages For Full Word Search"), mrOk, mbOK, -2, mtError);
        Panel.btnSearch->click();
        Dialogs->VerifyDone();
        QCOMPARE(Host.Steps, (QStringList{"before search (searching, 95, \"dog\")",
                                          "search -1 \"dog\" full (searching, 95, \"dog\")"}));
        QVERIFY(Panel.IsSearching());

        Host.Steps.clear();
        Panel.btnStopSearch->click();
        QCOMPARE(Host.Steps, (QStringList{"before stop (searching, 95, \"dog\")", "all rows (not searching, 70, \"\")",
                                          "after (not searching, 70, \"\")"}));
        QVERIFY(Panel.btnStopSearch->isHidden());
        QVERIFY(Panel.btnSearch->isHidden());

        // Esc in the text is taken by the edit and asks for nothing.
        Host.Steps.clear();
        QTest::keyClick(Panel.edtSearchText, Qt::Key_Escape);
        QVERIFY(Host.Steps.isEmpty());
    }

};

QV_TEST_MAIN(TestExpressionSearch)
#include "tst_expressionsearch.moc"
