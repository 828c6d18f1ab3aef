// The Expressions window on real databases: opening on a glossary, switching
// glossaries, rows on a damaged page, editing and posting, the duplicate refusal, the Tab rule, find, the
// memo walk and the cell pop-up, the panel's layout, a glossary deleted or changed in
// the Glossary Index; and a picture of the window.
// Its columns and its search panel have tests of their own
// (tst_expressioncolumns, tst_expressionsearch).

#include "ExpressionsWindowFixture.h"

#include "tests/common/GlossaryIndexDriver.h"
#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"
#include "ui/base/Guard.h"
#include "ui/grid/FormEditMemo.h"
#include "ui/windows/ExpressionPaste.h"
#include "ui/windows/FormExpressions.h"
#include "ui/windows/FormGlossaryIndex.h"
#include "ui/shell/FormMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// Runs one step for each modal window that comes up, in order, until the next
// RunModals or the end of the test. A modal window beyond the steps fails the test
// and is closed; a window left waiting ModalPatience is closed, so that a failing
// test ends.
void RunModals(QList<std::function<void(QWidget *)>> Steps)
{
    DropModalTimers();
    auto *Timer = new QTimer(qApp);
    auto State = std::make_shared<std::pair<QList<std::function<void(QWidget *)>>, QPointer<QWidget>>>();
    State->first = std::move(Steps);
    auto GiveUp = std::make_shared<QDeadlineTimer>(ModalPatience);
    QObject::connect(Timer, &QTimer::timeout, Timer, [Timer, State, GiveUp] {
        QWidget *M = QApplication::activeModalWidget();
        if (M && M->isVisible() && M != State->second) {
            State->second = M;
            GiveUp->setRemainingTime(ModalPatience);
            if (State->first.isEmpty()) {
                M->close();
                QFAIL("A modal window more than expected came up");
            }
            const auto Step = State->first.takeFirst();
            Step(M);
        } else if (GiveUp->hasExpired()) {
            Timer->stop();
            Timer->deleteLater();
            if (M)
                M->close();
        }
    });
    Timer->start(5);
    TrackModalTimer(Timer);
}

// The memo editor's answer: the text to store (OK), or Cancel when empty.
std::function<void(QWidget *)> MemoAnswer(const QString &Text, QStringList *Captions = nullptr)
{
    return [Text, Captions](QWidget *M) {
        auto *Memo = M->findChild<TfrmEditMemo *>();
        QVERIFY(Memo);
        if (Captions)
            *Captions << Memo->Caption();
        if (Text.isEmpty()) {
            Memo->btnCancel->click();
            return;
        }
        Memo->TntMemo1->setPlainText(Text);
        Memo->btnOk->click();
    };
}

// The English of row I of the glossaries made to keep the place.
QString English(int I)
{
    return QStringLiteral("e%1").arg(I * 10, 5, 10, QLatin1Char('0'));
}

// While it lives: notes for each message the scripted dialogs are asked whether a
// widget was painting then, and how many paints of a grid's cells had begun by then.
class TPaintWatch : public QObject {
public:
    explicit TPaintWatch(TScriptedDialogs &Dialogs) : FDialogs(Dialogs)
    {
        FDialogs.OnAsked = [this](const QString &) {
            const QWidgetList Widgets = QApplication::allWidgets();
            AskedInPaint << std::any_of(Widgets.begin(), Widgets.end(),
                                        [](const QWidget *W) { return W->testAttribute(Qt::WA_WState_InPaintEvent); });
            GridPaintsWhenAsked << GridPaints;
        };
        qApp->installEventFilter(this);
    }
    ~TPaintWatch() override
    {
        qApp->removeEventFilter(this);
        FDialogs.OnAsked = nullptr;
    }
    int GridPaints = 0;
    QList<bool> AskedInPaint;
    QList<int> GridPaintsWhenAsked;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint)
            if (auto *Grid = qobject_cast<TZRXTNTDBGrid *>(Watched->parent()); Grid && Grid->viewport() == Watched)
                ++GridPaints;
        return false;
    }

private:
    TScriptedDialogs &FDialogs;
};

// Where the damaged page of unreadableRowsAreToldOnceAfterThePaint lies.
enum TDamage { dmFirstRows, dmLastRows, dmInsideABlock };

} // namespace

class TestExpressionsWindow : public TExpressionsWindowFixture {
    Q_OBJECT

    // Opens the cell editor on the current cell and replaces its text.
    void TypeInCell(TfrmExpressions *W, const QString &Text)
    {
        W->TheGrid->setFocus();
        W->TheGrid->edit(W->TheGrid->currentIndex());
        auto *Editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(Editor);
        Editor->selectAll();
        // Typed as the user does; insert() stands in for letters QTest cannot send.
        Editor->insert(Text);
    }

private slots:
    void init() { StartExpressionsTest(); }
    void cleanup() { TearDown(); }

    // ---------------------------------------------------------------- opening

    void opensOnTheGlossaryItIsAskedFor()
    {
        const int Alpha = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        const int Beta =
            NewGlossaryWithGaps(QStringLiteral("Beta"), {QStringLiteral("German"), QStringLiteral("Italian")});
        AddExpressionRows(
            Beta, {{QStringLiteral("Hund"), QStringLiteral("cane")}, {QStringLiteral("Apfel"), QStringLiteral("mela")}},
            TRowSlots::Used);
        // Opening Alpha would fail: the window must go to Beta straight away.
        TestDb().Connection->ExecDirect(QStringLiteral("drop table ") + TExpTable::TableNameOf(Alpha));
        TestDb().Config.DefaultExpressionColumnWidth = 30;

        Main->OpenExpressions(Beta);
        auto *W = qobject_cast<TfrmExpressions *>(Main->OwnedWindows().last());
        QVERIFY(W);
        QCOMPARE(W->Caption(), QStringLiteral("Expressions"));
        QCOMPARE(W->miGrid->title(), QStringLiteral("Expressions Menu"));
        QCOMPARE(W->cmbGlos->count(), 2);
        QCOMPARE(W->cmbGlos->currentText(), QStringLiteral("Beta"));
        QCOMPARE(W->GlossaryNumbers, (QStringList{QString::number(Alpha), QString::number(Beta)}));
        QCOMPARE(W->GlossaryNumber(), Beta);
        QCOMPARE(Titles(W), (QStringList{"German", "Italian"}));
        QCOMPARE(Column(W, 1), (QStringList{"Apfel", "Hund"}));
        QCOMPARE(W->SortLanguage, 1);
        QCOMPARE(W->TheGrid->columnWidth(0), W->TheGrid->GridModel()->CharsToPixels(30));
        QCOMPARE(W->DataSet()->RecNo(), 0);
        QCOMPARE(W->cmbSearchLanguage->count(), 3);
        QVERIFY(W->edtSearchText->isHidden() == false);
        QVERIFY(W->btnStopSearch->isHidden());
        QVERIFY(W->btnSearch->isHidden());
        QCOMPARE(W->PanelGridBase->height(), 70);
    }

    void opensFromTheMainWindowOnTheFirstGlossary()
    {
        NewGlossaryWithGaps(QStringLiteral("Zeta"), {QStringLiteral("Polish")});
        const int Beta = NewGlossaryWithGaps(QStringLiteral("Beta"), {QStringLiteral("German")});
        AddExpressionRows(Beta, {{QStringLiteral("Hund")}}, TRowSlots::Used);
        Main->miFileExpressionsClick();
        auto *W = qobject_cast<TfrmExpressions *>(Main->OwnedWindows().last());
        QVERIFY(W);
        QCOMPARE(W->cmbGlos->currentText(), QStringLiteral("Beta"));
        QCOMPARE(Titles(W), QStringList{"German"});
        QCOMPARE(W->DataSet()->RecordCount(), 1);
    }

    void opensOnAGlossaryWithoutLanguages()
    {
        const int Empty = NewGlossaryWithGaps(QStringLiteral("Empty"), {});
        NewGlossaryWithGaps(QStringLiteral("Full"), {QStringLiteral("English")});
        Dialogs->Expect(QStringLiteral("No Langauges Defined In The Selected Glossary"), mrOk, mbOK, -2, mtError);
        TfrmExpressions *W = Open(Empty);
        Dialogs->VerifyDone();
        QCOMPARE(W->cmbGlos->currentText(), QStringLiteral("Empty"));
        QCOMPARE(W->TheGrid->GridModel()->columnCount(), 0);
        QCOMPARE(W->TheGrid->GridModel()->rowCount(), 0);
        QVERIFY(!W->TheGrid->DataSource());
        QVERIFY(!W->miGridRefresh->isEnabled());
    }

    void opensEmptyWithoutAnyGlossary()
    {
        TfrmExpressions *W = Open();
        QCOMPARE(W->cmbGlos->count(), 0);
        QCOMPARE(W->cmbGlos->currentIndex(), -1);
        QVERIFY(!W->Table);
        QCOMPARE(W->TheGrid->GridModel()->columnCount(), 0);
        QVERIFY(!W->miGridFind->isEnabled());
        // The window stays usable: typing, keys and a search only say there is nothing.
        W->edtSearchText->setText(QStringLiteral("x"));
        Dialogs->Expect(QStringLiteral("No Langauges Defined In The Selected Glossary"), mrOk, mbOK, -2, mtError);
        QTest::keyClick(W->edtSearchText, Qt::Key_Return);
        Dialogs->VerifyDone();
        ActivateChild(W, W->TheGrid);
        PressKey(Qt::Key_A, Qt::ControlModifier);
        PressKey(Qt::Key_1, Qt::ControlModifier);
        QVERIFY(W->CloseWindow());
    }

    void switchesGlossaries()
    {
        const int Alpha = NewGlossaryWithGaps(
            QStringLiteral("Alpha"), {QStringLiteral("English"), QStringLiteral("French")}, QStringLiteral("2/1"));
        NewGlossaryWithGaps(QStringLiteral("Gamma"), {});
        const int Beta = NewGlossaryWithGaps(QStringLiteral("Beta"), {QStringLiteral(""), QStringLiteral("Spanish"),
                                                                      QString(), QString(), QStringLiteral("Greek")});
        AddExpressionRows(
            Alpha, {{QStringLiteral("one"), QStringLiteral("un")}, {QStringLiteral("two"), QStringLiteral("deux")}},
            TRowSlots::Used);
        AddExpressionRows(Beta, {{QStringLiteral("uno"), QStringLiteral("ena")}}, TRowSlots::Used);

        TfrmExpressions *W = Open(Alpha);
        QCOMPARE(Titles(W), (QStringList{"French", "English"}));
        QCOMPARE(W->SortLanguage, 2);
        W->SortByColumn(true, 1);
        QCOMPARE(W->SortLanguage, 1);

        // Chosen in the list as the user does.
        W->cmbGlos->setCurrentIndex(W->cmbGlos->findText(QStringLiteral("Beta")));
        QCOMPARE(W->GlossaryNumber(), Beta);
        QCOMPARE(Titles(W), (QStringList{"Spanish", "Greek"}));
        QCOMPARE(W->SortLanguage, 2);
        QCOMPARE(W->DataSet()->RecordCount(), 1);
        QCOMPARE(W->SearchPanel->SearchLanguageNumbers, (QStringList{"-1", "2", "5"}));

        Dialogs->Expect(QStringLiteral("No Langauges Defined In The Selected Glossary"), mrOk, mbOK, -2, mtError);
        W->cmbGlos->setCurrentIndex(W->cmbGlos->findText(QStringLiteral("Gamma")));
        Dialogs->VerifyDone();
        QCOMPARE(W->cmbGlos->currentText(), QStringLiteral("Gamma"));
        QCOMPARE(W->TheGrid->GridModel()->columnCount(), 0);
        QCOMPARE(W->TheGrid->GridModel()->rowCount(), 0);
        QCOMPARE(W->SearchPanel->SearchLanguageNumbers, QStringList{"-1"});

        QVERIFY(W->SelectGlossary(Alpha));
        QCOMPARE(W->cmbGlos->currentText(), QStringLiteral("Alpha"));
        QCOMPARE(Titles(W), (QStringList{"French", "English"}));
        QCOMPARE(W->SortLanguage, 2);
        QCOMPARE(Column(W, 2), (QStringList{"deux", "un"}));
        QVERIFY(!W->SelectGlossary(9999));
        QCOMPARE(W->GlossaryNumber(), Alpha);

        // A change of glossary ends a search.
        W->edtSearchText->setText(QStringLiteral("one"));
        W->btnSearch->click();
        QVERIFY(W->IsSearching());
        QCOMPARE(W->DataSet()->RecordCount(), 1);
        QVERIFY(W->SelectGlossary(Beta));
        QVERIFY(!W->IsSearching());
        QVERIFY(W->btnStopSearch->isHidden());
        QCOMPARE(W->PanelGridBase->height(), 70);
        QCOMPARE(W->edtSearchText->text(), QString());
        QCOMPARE(W->DataSet()->RecordCount(), 1);
        QVERIFY(W->SelectGlossary(Alpha));
        QCOMPARE(W->DataSet()->RecordCount(), 2);
    }

    void openedFromTheGlossaryIndex()
    {
        NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        const int Beta = NewGlossaryWithGaps(QStringLiteral("Beta"), {QStringLiteral("German")});
        AddExpressionRows(Beta, {{QStringLiteral("Hund")}}, TRowSlots::Used);
        Main->OpenDatabase(DbFile, false);
        auto *GI = qobject_cast<TfrmGlossaryIndex *>(Main->frmGlossaryIndex.data());
        QVERIFY(GI);
        QVERIFY(GI->LocateGlossary(Beta));
        GI->btnExpressionsClick();
        auto *W = qobject_cast<TfrmExpressions *>(Main->OwnedWindows().last());
        QVERIFY(W);
        QCOMPARE(W->GlossaryNumber(), Beta);
        QCOMPARE(W->cmbGlos->currentText(), QStringLiteral("Beta"));
        QCOMPARE(W->DataSet()->RecordCount(), 1);
        QCOMPARE(W->HelpContext(), 30);
        GI->btnExpressionsClick();
        auto *Second = qobject_cast<TfrmExpressions *>(Main->OwnedWindows().last());
        QVERIFY(Second && Second != W);
        QCOMPARE(Second->Name(), QStringLiteral("frmExpressions_1"));
        QCOMPARE(Second->GlossaryNumber(), Beta);
    }

    // A page of the expression table's rows zeroed behind the program's back, its
    // index whole: the window opens with every row, those on the page blank, and the
    // user is told of the damage once, after the grid has painted them. The rows read
    // together with them show their values, also those after the damaged page, and
    // the damaged rows are not read again while they are painted.
    void unreadableRowsAreToldOnceAfterThePaint_data()
    {
        QTest::addColumn<int>("Damage");
        QTest::newRow("first rows, shown at the open") << int(dmFirstRows);
        QTest::newRow("last rows, scrolled to") << int(dmLastRows);
        QTest::newRow("rows inside a block read together, scrolled to") << int(dmInsideABlock);
    }
    void unreadableRowsAreToldOnceAfterThePaint()
    {
        QFETCH(int, Damage);
        // Ample for a paint and the message after it, even on a loaded machine.
        constexpr int Patience = 20000;
        const int G = NewGlossaryWithGaps(QStringLiteral("Terms"), {QStringLiteral("English")});
        constexpr int Count = 400;
        QList<QStringList> Rows;
        for (int I = 0; I < Count; ++I)
            Rows << QStringList{English(I) + QLatin1Char(' ') + QString(150, QLatin1Char('w'))};
        AddExpressionRows(G, Rows, TRowSlots::Used);
        // The rows sort as they were added, and the table's leaves hold them in that
        // order: its first leaf holds the first rows, its last leaf the last ones.
        const QList<TLeafPage> Leaves = LeafPages(TExpTable::TableNameOf(G));
        QVERIFY(!Leaves.isEmpty());
        // The leaf zeroed; inside a block: the first leaf whose rows start past the first screen.
        const auto Leaf = Damage == dmFirstRows  ? Leaves.cbegin()
                          : Damage == dmLastRows ? Leaves.cend() - 1
                                                 : std::find_if(Leaves.cbegin(), Leaves.cend(),
                                                                [](const TLeafPage &L) { return L.First >= 100; });
        QVERIFY(Leaf != Leaves.cend());
        const int Page = Leaf->Page, First = Leaf->First, OnPage = Leaf->Rows;
        QVERIFY(Page > RootPage(TExpTable::TableNameOf(G)));
        if (Damage == dmInsideABlock)
            QVERIFY(First + OnPage + 20 < TDbQuery::PageSize);
        const int PageSize = Scalar(QStringLiteral("pragma page_size")).toInt();
        Main->CloseDatabase();
        ZeroPage(DbFile, Page, PageSize);
        Main->OpenDatabase(DbFile, false);
        const QString Damaged = TestDb().Connection->DamagedText();
        QVERIFY2(Damaged.startsWith(QStringLiteral("The database file '") + DbFile + QStringLiteral("' is damaged")),
                 qPrintable(Damaged));

        TPaintWatch Watch(*Dialogs);
        const int Before = int(Dialogs->Asked.size());
        Dialogs->Expect(Damaged, mrOk, mbOK, -2, mtError);
        // Opened as the user opens it: only the grid reads the rows.
        Main->OpenExpressions(G);
        auto *W = qobject_cast<TfrmExpressions *>(Main->OwnedWindows().last());
        QVERIFY(W);
        QCOMPARE(W->GlossaryNumber(), G);
        QCOMPARE(W->DataSet()->RecordCount(), Count);
        TDbGridModel *Model = W->TheGrid->GridModel();
        const int Blank = Damage == dmLastRows ? Count - 1 : First;
        const int Whole = Damage == dmFirstRows ? Count - 1 : Damage == dmLastRows ? 0 : First + OnPage;
        const auto ShowRows = [&] {
            if (Damage == dmLastRows)
                W->TheGrid->scrollToBottom();
            else
                W->TheGrid->scrollTo(Model->index(First + OnPage / 2, 0), QAbstractItemView::PositionAtCenter);
        };
        // The grid's paints before it showed a blank row.
        int PaintsBefore = 0;
        if (Damage != dmFirstRows) {
            // Nothing is told while the rows shown can be read.
            QTRY_VERIFY_WITH_TIMEOUT(Watch.GridPaints > 0, Patience);
            QCoreApplication::processEvents();
            QCOMPARE(Dialogs->Asked.size(), Before);
            PaintsBefore = Watch.GridPaints;
            ShowRows();
        }
        QTRY_VERIFY_WITH_TIMEOUT(Dialogs->Asked.size() > Before, Patience);
        QCOMPARE(Dialogs->Asked.mid(Before), QStringList{Damaged});
        QCOMPARE(Watch.AskedInPaint, QList<bool>{false});
        QVERIFY(Watch.GridPaintsWhenAsked.value(0) > PaintsBefore);
        QCOMPARE(Model->index(Blank, 0).data().toString(), QString());
        QVERIFY(Model->index(Whole, 0).data().toString().startsWith(English(Whole)));
        // Every row but those on the damaged page shows its values.
        for (int Row = 0; Row < Count; ++Row) {
            const QString Shown = Model->index(Row, 0).data().toString();
            if (Row >= First && Row < First + OnPage)
                QVERIFY2(Shown.isEmpty(), qPrintable(QString::number(Row)));
            else
                QVERIFY2(Shown.startsWith(English(Row)), qPrintable(QString::number(Row) + QLatin1Char(' ') + Shown));
        }

        // Repainting and scrolling the blank rows again tells nothing more, and reads
        // nothing.
        const quint64 Statements = TestDb().Connection->StatementCount();
        for (int Round = 0; Round < 3; ++Round) {
            const int Paints = Watch.GridPaints;
            W->TheGrid->scrollToTop();
            W->TheGrid->viewport()->repaint();
            ShowRows();
            W->TheGrid->viewport()->repaint();
            QVERIFY(Watch.GridPaints >= Paints + 2);
            QCoreApplication::processEvents();
        }
        QCOMPARE(Dialogs->Asked.size(), Before + 1);
        QCOMPARE(TestDb().Connection->StatementCount(), Statements);
        QCOMPARE(Model->index(Blank, 0).data().toString(), QString());
    }

    // ---------------------------------------------------------------- editing

    void editingACellAndMovingPostsWithTheSortKey()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        const QList<int> Nums = AddExpressionRows(
            G, {{QStringLiteral("apple"), QStringLiteral("pomme")}, {QStringLiteral("bread"), QStringLiteral("pain")}},
            TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        W->TheGrid->SetSelectedIndex(1);
        TypeInCell(W, QStringLiteral("Crème brûlée"));
        PressKey(Qt::Key_Down);
        QCOMPARE(W->DataSet()->State(), dsBrowse);
        const QString Where = QStringLiteral(" from ") + TExpTable::TableNameOf(G) + QStringLiteral(" where iExpNum = ")
                              + QString::number(Nums[0]);
        QCOMPARE(Scalar(QStringLiteral("select cExp2") + Where).toString(), QStringLiteral("Crème brûlée"));
        QCOMPARE(Scalar(QStringLiteral("select cSort2") + Where).toString(), SortKey(QStringLiteral("Crème brûlée")));
        QCOMPARE(Scalar(QStringLiteral("select cSort1") + Where).toString(), SortKey(QStringLiteral("apple")));
        // The post relocates the posted row, selects the first column, and the move goes on.
        QCOMPARE(W->DataSet()->RecNo(), 1);
        QCOMPARE(W->TheGrid->SelectedIndex(), 0);
    }

    void duplicateRefusalKeepsTheWindowUsable()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(G, {{QStringLiteral("apple"), QStringLiteral("pomme")}}, TRowSlots::Used);
        TestDb().Config.CheckForDuplicateExpressions = true;
        TfrmExpressions *W = Open(G);
        PressKey(Qt::Key_Down);
        QCOMPARE(W->DataSet()->State(), dsInsert);
        TypeInCell(W, QStringLiteral("apple"));
        W->TheGrid->CommitEditor();
        W->TheGrid->SetSelectedIndex(1);
        TypeInCell(W, QStringLiteral("pomme"));
        Dialogs->Expect(QStringLiteral("Duplicate Expressions Not Allowed"), mrOk, mbOK, -2, mtError);
        PressKey(Qt::Key_Up);
        QCoreApplication::processEvents();
        Dialogs->VerifyDone();
        QCOMPARE(W->DataSet()->State(), dsBrowse);
        QCOMPARE(W->DataSet()->RecordCount(), 1);
        QCOMPARE(W->TheGrid->GridModel()->rowCount(), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(G)).toInt(), 1);

        // Still usable: a different row goes in.
        ActivateChild(W, W->TheGrid);
        W->DataSet()->Last();
        PressKey(Qt::Key_Down);
        TypeInCell(W, QStringLiteral("pear"));
        W->TheGrid->CommitEditor();
        W->DataSet()->Post();
        QCOMPARE(Scalar(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(G)).toInt(), 2);
        QCOMPARE(W->DataSet()->RecordCount(), 2);
    }

    // Two windows on one glossary: the window that still shows a cell's old value never
    // overwrites what the other stored; it says so and keeps the user's text.
    void anEditOfAValueChangedInAnotherWindowIsRefused()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(G, {{QStringLiteral("apple"), QStringLiteral("pomme")}, {QStringLiteral("bread"), QStringLiteral("pain")}},
                          TRowSlots::Used);
        TfrmExpressions *A = Open(G);
        QCOMPARE(Column(A, 2), QStringList({"pomme", "pain"}));
        TfrmExpressions *B = Open(G);
        B->TheGrid->SetSelectedIndex(1);
        TypeInCell(B, QStringLiteral("pomme verte"));
        PressKey(Qt::Key_Down);
        QCOMPARE(B->DataSet()->State(), dsBrowse);

        ActivateChild(A, A->TheGrid);
        A->DataSet()->First();
        A->TheGrid->SetSelectedIndex(1);
        TypeInCell(A, QStringLiteral("pomme rouge"));
        Dialogs->Expect(QStringLiteral("Record not found or changed by another user"), mrOk, mbOK, -2, mtError);
        PressKey(Qt::Key_Down);
        QCoreApplication::processEvents();
        Dialogs->VerifyDone();
        QCOMPARE(A->DataSet()->State(), dsEdit);
        QCOMPARE(A->DataSet()->RecNo(), 0);
        QCOMPARE(A->DataSet()->FieldByName(ExpFieldName(2))->AsString(), QStringLiteral("pomme rouge"));
        QCOMPARE(SqlColumn(QStringLiteral("select cExp2 from ") + TExpTable::TableNameOf(G) + QStringLiteral(" order by iExpNum")),
                 QStringList({"pomme verte", "pain"}));
        A->DataSet()->Cancel();
    }

    // A window on a glossary that is deleted shows nothing of the glossary made next
    // with its number, writes nothing there and says why in words of ours.
    void aWindowOnADeletedGlossary()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Medical"), {QStringLiteral("English"), QStringLiteral("German")});
        AddExpressionRows(G, {{QStringLiteral("fever"), QStringLiteral("Fieber")}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        {
            auto Glos = MakeTable<TGlosTable>(TestDb());
            Glos->OpenGlossary(G);
            Dialogs->Expect(QString(), mrYes);
            Glos->DataSet->Delete();
        }
        QCOMPARE(NewGlossaryWithGaps(QStringLiteral("Legal"), {QStringLiteral("English"), QStringLiteral("French")}), G);
        AddExpressionRows(G, {{QStringLiteral("court"), QStringLiteral("tribunal")}}, TRowSlots::Used);

        ActivateChild(W, W->TheGrid);
        QCOMPARE(W->TheGrid->GridModel()->rowCount(), 0);
        QTest::keyClicks(W->TheGrid, QStringLiteral("abc"));
        PressKey(Qt::Key_Down);
        W->edtSearchText->setText(QStringLiteral("court"));
        Dialogs->Expect(QStringLiteral("Glossary 'Medical' Has Been Deleted."), mrOk, mbOK, -2, mtError);
        W->btnSearch->click();
        QCoreApplication::processEvents();
        Dialogs->VerifyDone();
        QCOMPARE(W->TheGrid->GridModel()->rowCount(), 0);
        QCOMPARE(SqlColumn(QStringLiteral("select cExp1 || '=' || cExp2 from ") + TExpTable::TableNameOf(G)),
                 QStringList({"court=tribunal"}));
    }

    // A window whose glossary the Glossary Index deletes says so, once, for whatever it
    // is asked to do with the glossary, changes nothing on the way, and goes on to show
    // another glossary.
    void aWindowOnAGlossaryDeletedInTheIndex_data()
    {
        QTest::addColumn<QString>("Command");
        for (const char *Command :
             {"refresh", "find", "find again", "print", "sort by column", "sort chronologically", "column style",
              "column move", "search", "stop search", "copy mode", "copy", "cut", "paste", "post", "append"})
            QTest::newRow(Command) << QString::fromLatin1(Command);
    }
    void aWindowOnAGlossaryDeletedInTheIndex()
    {
        QFETCH(QString, Command);
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Medical"), {QStringLiteral("English"), QStringLiteral("German")});
        AddExpressionRows(
            G,
            {{QStringLiteral("fever"), QStringLiteral("Fieber")}, {QStringLiteral("cough"), QStringLiteral("Husten")}},
            TRowSlots::Used);
        const int Legal =
            NewGlossaryWithGaps(QStringLiteral("Legal"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(Legal, {{QStringLiteral("court"), QStringLiteral("tribunal")}}, TRowSlots::Used);
        Main->OpenDatabase(DbFile, false);
        auto *GI = qobject_cast<TfrmGlossaryIndex *>(Main->frmGlossaryIndex.data());
        QVERIFY(GI);
        TfrmExpressions *W = Open(G);
        ClearExpressionCopyBuffer();

        // What the window was doing when the glossary went.
        if (Command == QStringLiteral("stop search")) {
            W->edtSearchText->setText(QStringLiteral("fever"));
            W->btnSearch->click();
            QVERIFY(W->IsSearching());
        } else if (Command == QStringLiteral("copy") || Command == QStringLiteral("cut")) {
            W->miGridToggleCopyMode->trigger();
            W->TheGrid->selectRow(0);
        } else if (Command == QStringLiteral("paste")) {
            TLangOrExpArray Languages, Row;
            Languages[1] = QStringLiteral("English");
            Row[1] = QStringLiteral("verdict");
            ExpressionCopyBuffer = {Languages, Row};
            ExpressionCopyGlossaryName = QStringLiteral("Legal");
        } else if (Command == QStringLiteral("post")) {
            W->DataSet()->Edit();
            W->ExpTable()->SetValue(ExpFieldName(2), QStringLiteral("Schüttelfrost"));
        }
        DeleteGlossaryIn(GI, *Dialogs, G);
        Dialogs->VerifyDone();
        const QList<TColFontAtt> Fonts = W->ColFontAtts;

        const QString Deleted = QStringLiteral("Glossary 'Medical' Has Been Deleted.");
        Dialogs->Expect(Deleted, mrOk, mbOK, -2, mtError);
        const qsizetype Before = Dialogs->Asked.size();
        // No other window (Find, the printer's, Language Matchup) comes up.
        RunModals({});
        if (Command == QStringLiteral("refresh")) {
            PressKey(Qt::Key_F5);
        } else if (Command == QStringLiteral("find")) {
            W->miGridFind->trigger();
        } else if (Command == QStringLiteral("find again")) {
            W->miGridFindAgain->trigger();
        } else if (Command == QStringLiteral("print")) {
            W->btnPrint->trigger();
        } else if (Command == QStringLiteral("sort by column")) {
            W->PopupColumn = 1;
            W->miColSortDescending->trigger();
        } else if (Command == QStringLiteral("sort chronologically")) {
            W->miSortChronologicalDescending->trigger();
        } else if (Command == QStringLiteral("column style")) {
            W->PopupColumn = 1;
            W->miColBold->trigger();
        } else if (Command == QStringLiteral("column move")) {
            W->TheGrid->horizontalHeader()->moveSection(0, 1);
        } else if (Command == QStringLiteral("search")) {
            W->edtSearchText->setText(QStringLiteral("cough"));
            W->btnSearch->click();
        } else if (Command == QStringLiteral("stop search")) {
            W->btnStopSearch->click();
        } else if (Command == QStringLiteral("copy mode")) {
            W->miGridToggleCopyMode->trigger();
        } else if (Command == QStringLiteral("copy")) {
            W->miGridCopyExpressions->trigger();
        } else if (Command == QStringLiteral("cut")) {
            W->miGridCutExpressions->trigger();
        } else if (Command == QStringLiteral("paste")) {
            W->miGridClick();
            W->miGridPasteExpressions->trigger();
        } else if (Command == QStringLiteral("post")) {
            // The window's table, as its handlers use it.
            Guarded([W] { W->DataSet()->Post(); });
        } else if (Command == QStringLiteral("append")) {
            Guarded([W] { W->DataSet()->Append(); });
        }
        QTRY_COMPARE(Dialogs->Asked.mid(Before), QStringList{Deleted});
        Dialogs->VerifyDone();

        // Nothing changed half way.
        QVERIFY(!W->Busy());
        QVERIFY(!W->IsSearching());
        QCOMPARE(W->PanelGridBase->height(), 70);
        QCOMPARE(W->miGridToggleCopyMode->isChecked(),
                 Command == QStringLiteral("copy") || Command == QStringLiteral("cut"));
        QCOMPARE(ExpressionCopyBuffer.size(), Command == QStringLiteral("paste") ? 2 : 0);
        QCOMPARE(W->ColFontAtts.size(), Fonts.size());
        for (int I = 0; I < Fonts.size(); ++I)
            QCOMPARE(W->ColFontAtts[I].Bold, Fonts[I].Bold);
        QVERIFY(!W->DataSet()->Active());
        QCOMPARE(W->TheGrid->GridModel()->rowCount(), 0);

        // The list has lost the glossary; another one is shown as usual.
        QCOMPARE(W->GlossaryNumbers, QStringList{QString::number(Legal)});
        QCOMPARE(W->cmbGlos->currentIndex(), -1);
        W->cmbGlos->setCurrentIndex(0);
        QCOMPARE(W->GlossaryNumber(), Legal);
        QCOMPARE(Column(W, 1), QStringList{QStringLiteral("court")});
        QCOMPARE(SqlColumn(QStringLiteral("select cExp1 || '=' || cExp2 from ") + TExpTable::TableNameOf(Legal)),
                 QStringList({"court=tribunal"}));
        QVERIFY(!TableExists(TExpTable::TableNameOf(G)));
        if (W->miGridToggleCopyMode->isChecked())
            W->miGridToggleCopyMode->trigger();
    }

    // The glossary list follows what the Glossary Index does: a new glossary appears, a
    // renamed one takes its place by its new name, a deleted one leaves; the glossary
    // chosen stays chosen, and none is chosen once it has gone (not even a new glossary
    // given its number).
    void glossaryListFollowsTheIndex()
    {
        const int Alpha = NewGlossaryWithGaps(QStringLiteral("Alpha"), {QStringLiteral("English")});
        const int Gamma = NewGlossaryWithGaps(QStringLiteral("Gamma"), {QStringLiteral("English")});
        const int Beta = NewGlossaryWithGaps(QStringLiteral("Beta"), {QStringLiteral("English")});
        AddExpressionRows(Beta, {{QStringLiteral("bee")}}, TRowSlots::Used);
        Main->OpenDatabase(DbFile, false);
        auto *GI = qobject_cast<TfrmGlossaryIndex *>(Main->frmGlossaryIndex.data());
        QVERIFY(GI);
        TfrmExpressions *W = Open(Beta);
        const TExpTable *Shown = W->ExpTable();
        const auto Listed = [W] {
            QStringList R;
            for (int I = 0; I < W->cmbGlos->count(); ++I)
                R << W->cmbGlos->itemText(I) + QLatin1Char('=') + W->GlossaryNumbers.value(I);
            return R;
        };
        const auto Entry = [](const char *Name, qint64 Num) {
            return QString::fromLatin1(Name) + QLatin1Char('=') + QString::number(Num);
        };
        QCOMPARE(Listed(), (QStringList{Entry("Alpha", Alpha), Entry("Beta", Beta), Entry("Gamma", Gamma)}));

        RenameGlossaryIn(GI, Gamma, QStringLiteral("Aardvark"));
        QCOMPARE(Listed(), (QStringList{Entry("Aardvark", Gamma), Entry("Alpha", Alpha), Entry("Beta", Beta)}));
        QCOMPARE(W->cmbGlos->currentText(), QStringLiteral("Beta"));
        const qint64 Delta = AddGlossaryIn(GI, QStringLiteral("Delta"), QStringLiteral("English"));
        QVERIFY(Delta > 0);
        QCOMPARE(Listed(), (QStringList{Entry("Aardvark", Gamma), Entry("Alpha", Alpha), Entry("Beta", Beta),
                                        Entry("Delta", Delta)}));
        DeleteGlossaryIn(GI, *Dialogs, Alpha);
        Dialogs->VerifyDone();
        QCOMPARE(Listed(), (QStringList{Entry("Aardvark", Gamma), Entry("Beta", Beta), Entry("Delta", Delta)}));
        QCOMPARE(W->cmbGlos->currentText(), QStringLiteral("Beta"));
        // The window went on showing its glossary all along.
        QCOMPARE(W->ExpTable(), Shown);
        QCOMPARE(Column(W, 1), QStringList{QStringLiteral("bee")});

        DeleteGlossaryIn(GI, *Dialogs, Delta);
        DeleteGlossaryIn(GI, *Dialogs, Beta);
        Dialogs->VerifyDone();
        QCOMPARE(Listed(), QStringList{Entry("Aardvark", Gamma)});
        QCOMPARE(W->cmbGlos->currentIndex(), -1);
        QCOMPARE(AddGlossaryIn(GI, QStringLiteral("Epsilon"), QStringLiteral("English")), Beta);
        QCOMPARE(Listed(), (QStringList{Entry("Aardvark", Gamma), Entry("Epsilon", Beta)}));
        QCOMPARE(W->cmbGlos->currentIndex(), -1);
        QCOMPARE(W->ExpTable(), Shown);
        QVERIFY(!W->DataSet()->Active());
    }

    // Closing the window stores the row being typed, the cell editor's text included;
    // a row the table refuses keeps the window open with its message.
    void closingStoresTheRowBeingTyped()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(G, {{QStringLiteral("apple"), QStringLiteral("pomme")}}, TRowSlots::Used);
        TestDb().Config.CheckForDuplicateExpressions = true;
        TfrmExpressions *W = Open(G);
        QPointer<TfrmExpressions> Guard(W);
        W->DataSet()->Last();
        PressKey(Qt::Key_Down);
        TypeInCell(W, QStringLiteral("apple"));
        W->TheGrid->CommitEditor();
        W->TheGrid->SetSelectedIndex(1);
        TypeInCell(W, QStringLiteral("pomme"));
        Dialogs->Expect(QStringLiteral("Duplicate Expressions Not Allowed"), mrOk, mbOK, -2, mtError);
        QVERIFY(!W->CloseWindow());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Dialogs->VerifyDone();
        QVERIFY(Guard && Guard->isVisible());

        ActivateChild(W, W->TheGrid);
        W->DataSet()->Last();
        PressKey(Qt::Key_Down);
        TypeInCell(W, QStringLiteral("pear"));
        QVERIFY(W->CloseWindow());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Guard);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from %1 where cExp1 = 'pear'").arg(TExpTable::TableNameOf(G)))
                     .toInt(),
                 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(G)).toInt(), 2);
    }

    // A window taken down while its grid or cell editor has the focus (the main window
    // going away with it) ends its watch on the application's focus first.
    void destroyedWhileFocused_data()
    {
        QTest::addColumn<bool>("WithEditor");
        QTest::newRow("grid") << false;
        QTest::newRow("cell editor") << true;
    }
    void destroyedWhileFocused()
    {
        QFETCH(bool, WithEditor);
        const int G = NewGlossaryWithGaps(QStringLiteral("Food"), {QStringLiteral("English")});
        AddExpressionRows(G, {{QStringLiteral("apple")}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        QPointer<TfrmExpressions> Guard(W);
        if (WithEditor)
            TypeInCell(W, QStringLiteral("pear"));
        QVERIFY(W->TheGrid->hasFocus() || W->TheGrid->isAncestorOf(QApplication::focusWidget()));
        delete W->MdiSubWindow();
        QVERIFY(!Guard);
        QWidget *Probe = new QLineEdit(Main.get());
        Probe->show();
        Probe->setFocus();
        QCoreApplication::processEvents();
        delete Probe;
    }

    // Tab on the last column of a new row nobody typed into stores no row of blanks.
    void tabOnAnUntouchedNewRowStoresNothing()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(G, {{QStringLiteral("apple"), QStringLiteral("pomme")}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        TDbDataSet *D = W->DataSet();
        D->Last();
        PressKey(Qt::Key_Down);
        QCOMPARE(D->State(), dsInsert);
        W->TheGrid->SetSelectedIndex(1);
        W->TheGrid->setFocus();
        PressKey(Qt::Key_Tab);
        PressKey(Qt::Key_Tab);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(G)).toInt(), 1);
        QCOMPARE(D->State(), dsInsert);
        QCOMPARE(D->RecordCount(), 2);
        QVERIFY(W->TheGrid->hasFocus() || W->TheGrid->isAncestorOf(QApplication::focusWidget()));
    }

    void tabRule_data()
    {
        QTest::addColumn<bool>("Inserting");
        QTest::addColumn<bool>("WithEditor");
        QTest::newRow("new row, grid") << true << false;
        QTest::newRow("new row, cell editor") << true << true;
        QTest::newRow("existing row") << false << false;
        QTest::newRow("existing row, cell editor") << false << true;
    }
    void tabRule()
    {
        QFETCH(bool, Inserting);
        QFETCH(bool, WithEditor);
        const TStrayEditorWarnings Warnings;
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(
            G, {{QStringLiteral("apple"), QStringLiteral("pomme")}, {QStringLiteral("bread"), QStringLiteral("pain")}},
            TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        TDbDataSet *D = W->DataSet();
        if (Inserting) {
            D->Last();
            PressKey(Qt::Key_Down);
            QCOMPARE(D->State(), dsInsert);
            TypeInCell(W, QStringLiteral("cheese"));
            W->TheGrid->CommitEditor();
            // Tab on the first column moves on as the grid does.
            W->TheGrid->setFocus();
            PressKey(Qt::Key_Tab);
            QCOMPARE(W->TheGrid->SelectedIndex(), 1);
            QCOMPARE(D->State(), dsInsert);
        } else {
            D->First();
            W->TheGrid->SetSelectedIndex(1);
        }
        if (WithEditor)
            TypeInCell(W, QStringLiteral("fromage"));
        else
            W->TheGrid->setFocus();
        PressKey(Qt::Key_Tab);
        QCoreApplication::processEvents();
        const int Stored = Scalar(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(G)).toInt();
        if (Inserting) {
            QCOMPARE(Stored, 3);
            QCOMPARE(D->State(), dsInsert);
            QCOMPARE(D->RecordCount(), 4);
            QCOMPARE(W->TheGrid->SelectedIndex(), 0);
            QCOMPARE(Scalar(QStringLiteral("select cExp2 from ") + TExpTable::TableNameOf(G)
                            + QStringLiteral(" where cExp1 = 'cheese'"))
                         .toString(),
                     WithEditor ? QStringLiteral("fromage") : QStringLiteral(" "));
        } else {
            QCOMPARE(Stored, 2);
            QCOMPARE(D->State(), dsBrowse);
            QCOMPARE(D->RecNo(), 1);
            QCOMPARE(W->TheGrid->SelectedIndex(), 0);
            // Tab from an open editor goes on editing the next cell.
            QCOMPARE(W->TheGrid->EditorMode(), WithEditor);
        }
        QCOMPARE(Warnings.Seen, QStringList());
    }

    // A click on a cell of another row while a row is being edited stores that row
    // first (moved to its sorted place when its English changed, read again whole when
    // something else wrote meanwhile) and makes the clicked cell current, the one the
    // next typing goes into; a row refused as a duplicate stays current.
    void clickMakesTheClickedCellCurrent_data()
    {
        // The row edited (by its English) and its cells typed into: column, text, ...
        QTest::addColumn<QStringList>("Edit");
        // The row clicked (by its English) and the column.
        QTest::addColumn<QStringList>("Click");
        QTest::addColumn<bool>("OtherWrite");
        QTest::addColumn<bool>("Refused");
        // The English of the current row after the click, and the current column.
        QTest::addColumn<QString>("Lands");
        QTest::addColumn<int>("LandsColumn");
        // English|French by English, once "neu" is typed into the current cell and stored.
        QTest::addColumn<QStringList>("Stored");
        QTest::newRow("same order") << QStringList{"apple", "1", "pommes"} << QStringList{"cheese", "1"} << false
                                    << false << "cheese" << 1
                                    << QStringList{"apple|pommes", "bread|pain", "cheese|neu", "date|datte"};
        QTest::newRow("clicked row moved up") << QStringList{"apple", "0", "zucchini"} << QStringList{"cheese", "1"}
                                              << false << false << "cheese" << 1
                                              << QStringList{"bread|pain", "cheese|neu", "date|datte", "zucchini|pomme"};
        QTest::newRow("clicked row moved down") << QStringList{"date", "0", "avocado"} << QStringList{"bread", "1"}
                                                << false << false << "bread" << 1
                                                << QStringList{"apple|pomme", "avocado|datte", "bread|neu", "cheese|fromage"};
        QTest::newRow("rows read again") << QStringList{"apple", "0", "zucchini"} << QStringList{"date", "0"} << true
                                         << false << "date" << 0
                                         << QStringList{"bread|pain", "cheese|fromage", "neu|dattes", "zucchini|pomme"};
        QTest::newRow("refused as a duplicate") << QStringList{"bread", "0", "apple", "1", "pomme"}
                                                << QStringList{"date", "0"} << false << true << "bread" << 1
                                                << QStringList{"apple|pomme", "bread|neu", "cheese|fromage", "date|datte"};
    }
    void clickMakesTheClickedCellCurrent()
    {
        QFETCH(QStringList, Edit);
        QFETCH(QStringList, Click);
        QFETCH(bool, OtherWrite);
        QFETCH(bool, Refused);
        QFETCH(QString, Lands);
        QFETCH(int, LandsColumn);
        QFETCH(QStringList, Stored);
        const TStrayEditorWarnings Warnings;
        TestDb().Config.CheckForDuplicateExpressions = true;
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(G,
                          {{"apple", "pomme"}, {"bread", "pain"}, {"cheese", "fromage"}, {"date", "datte"}},
                          TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        TZRXTNTDBGrid *Grid = W->TheGrid;
        const auto RowOf = [this, W](const QString &English) { return int(Column(W, 1).indexOf(English)); };

        W->DataSet()->SetRecNo(RowOf(Edit[0]));
        for (int I = 1; I + 1 < Edit.size(); I += 2) {
            Grid->CommitEditor();
            Grid->SetSelectedIndex(Edit[I].toInt());
            TypeInCell(W, Edit[I + 1]);
        }
        const QString Table = TExpTable::TableNameOf(G);
        if (OtherWrite)
            Exec(QStringLiteral("update %1 set cExp2 = 'dattes' where cExp1 = 'date'").arg(Table));
        if (Refused)
            Dialogs->Expect(QStringLiteral("Duplicate Expressions Not Allowed"), mrOk, mbOK, -2, mtError);
        // The click closes the cell editor (writing its text) before the grid sees it.
        const QModelIndex Clicked = Grid->GridModel()->index(RowOf(Click[0]), Click[1].toInt());
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, Grid->visualRect(Clicked).center());
        QCoreApplication::processEvents();
        Dialogs->VerifyDone();

        const QModelIndex Current = Grid->currentIndex();
        QCOMPARE(Column(W, 1).value(Current.row()), Lands);
        QCOMPARE(Current.column(), LandsColumn);
        QCOMPARE(W->DataSet()->RecNo(), Current.row());
        QCOMPARE(Grid->selectionModel()->selectedIndexes(), QModelIndexList{Current});
        TypeText(QStringLiteral("neu"));
        Grid->CommitEditor();
        W->DataSet()->Post();
        QCOMPARE(SqlColumn(QStringLiteral("select cExp1 || '|' || cExp2 from %1 order by cExp1").arg(Table)), Stored);
        QCOMPARE(Warnings.Seen, QStringList());
    }

    // Escape ends an edit a step at a time: an open cell editor first, its text dropped
    // (also when undo took it back to the cell's text), then the row's edit; only in
    // browse state with no editor open does it close the window.
    void escapeEndsTheEditBeforeItClosesTheWindow()
    {
        const TStrayEditorWarnings Warnings;
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(G, {{"apple", "pomme"}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        QPointer<TfrmExpressions> Guard(W);
        TDbDataSet *D = W->DataSet();

        TypeText(QStringLiteral("x"));
        PressKey(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(W->TheGrid->EditorMode());
        PressKey(Qt::Key_Escape);
        QVERIFY(Guard && !W->Destroyed());
        QVERIFY(!W->TheGrid->EditorMode());
        QCOMPARE(D->State(), dsBrowse);

        TypeText(QStringLiteral("x"));
        PressKey(Qt::Key_Tab);
        TypeText(QStringLiteral("y"));
        QCOMPARE(D->State(), dsEdit);
        PressKey(Qt::Key_Escape);
        QVERIFY(Guard && !W->Destroyed());
        QVERIFY(!W->TheGrid->EditorMode());
        QCOMPARE(D->State(), dsEdit);
        QCOMPARE(Column(W, 2), QStringList{QStringLiteral("pomme")});
        PressKey(Qt::Key_Escape);
        QVERIFY(Guard && !W->Destroyed());
        QCOMPARE(D->State(), dsBrowse);
        QCOMPARE(Column(W, 1), QStringList{QStringLiteral("apple")});

        PressKey(Qt::Key_Escape);
        QVERIFY(W->Destroyed());
        QCOMPARE(Warnings.Seen, QStringList());
    }

    // ---------------------------------------------------------------- keeping the place

    // A post that moves the edited row and a re-sort keep the user on the record, in
    // the column, with the rows scrolled as they were while the record stays in view
    // (else scrolled to show it), and a re-sort keeps the open cell editor: the grid's
    // model announces a new order, never a reset that would drop the view's state.
    // For a result whose rows are all fetched and for one too large to keep fetched,
    // read a page at a time.
    void postAndResortKeepThePlace_data()
    {
        QTest::addColumn<int>("Rows");
        // "post" types into the first column and posts; "sort N" sorts by column N.
        QTest::addColumn<QString>("Action");
        // The text the post gives the English (the row moves to its sorted place).
        QTest::addColumn<QString>("Text");
        QTest::addColumn<bool>("StaysInView");
        const struct {
            const char *Size;
            int Rows;
        } Sizes[] = {{"fetched", 120}, {"paged", 6000}};
        for (const auto &S : Sizes) {
            const int Start = S.Rows / 3;
            const auto Name = [&](const char *What) { return QByteArray(S.Size) + ", " + What; };
            // Between the second and the third row below: two rows down.
            QTest::newRow(Name("post moves the row a little").constData()) << S.Rows << "post" << English(Start + 2) + '5' << true;
            QTest::newRow(Name("post moves the row to the top").constData()) << S.Rows << "post" << "a" << false;
            // French runs in the English order, German in the reverse one.
            QTest::newRow(Name("sort by French, same order").constData()) << S.Rows << "sort 1" << QString() << true;
            QTest::newRow(Name("sort by German, reverse order").constData()) << S.Rows << "sort 2" << QString() << false;
        }
    }
    void postAndResortKeepThePlace()
    {
        QFETCH(int, Rows);
        QFETCH(QString, Action);
        QFETCH(QString, Text);
        QFETCH(bool, StaysInView);
        const TStrayEditorWarnings Warnings;
        const int G = NewGlossaryWithGaps(QStringLiteral("Many"),
                                          {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German")});
        {
            TestDb().Connection->StartTransaction();
            QSqlQuery Q(TestDb().Connection->Database());
            QVERIFY(Q.prepare(QStringLiteral("insert into %1 (cExp1, cSort1, cExp2, cSort2, cExp3, cSort3) "
                                             "values (?, ?, ?, ?, ?, ?)")
                                  .arg(TExpTable::TableNameOf(G))));
            for (int I = 0; I < Rows; ++I)
                for (const QString &T : {English(I), QStringLiteral("f%1").arg(I, 5, 10, QLatin1Char('0')),
                                         QStringLiteral("g%1").arg(Rows - I, 5, 10, QLatin1Char('0'))}) {
                    Q.addBindValue(T);
                    Q.addBindValue(SortKey(T));
                    if (T.startsWith(QLatin1Char('g')))
                        QVERIFY(Q.exec());
                }
            TestDb().Connection->Commit();
        }
        TfrmExpressions *W = Open(G);
        TZRXTNTDBGrid *Grid = W->TheGrid;
        TDbDataSet *D = W->DataSet();
        QCOMPARE(D->RecordCount(), Rows);
        const int Start = Rows / 3;
        const int SortColumn = Action.startsWith(QStringLiteral("sort")) ? Action.back().digitValue() : -1;
        // The column the user is in: the one typed into, or another than the sorted one.
        const int Column = SortColumn < 0 ? 0 : 3 - SortColumn;
        D->SetRecNo(Start);
        Grid->SetSelectedIndex(Column);
        Grid->scrollTo(Grid->currentIndex(), QAbstractItemView::PositionAtCenter);
        QCoreApplication::processEvents();
        const int Scroll = Grid->verticalScrollBar()->value();
        QVERIFY(Scroll > 0);
        const int ExpNum = CurrentExpNum(W);

        int Lands = Start;
        if (SortColumn < 0) {
            TypeInCell(W, Text);
        } else {
            Grid->setFocus();
            Grid->edit(Grid->currentIndex());
        }
        const QPointer<QWidget> Editor = Grid->indexWidget(Grid->currentIndex());
        QVERIFY(Editor);
        QSignalSpy Resets(Grid->GridModel(), &QAbstractItemModel::modelAboutToBeReset);
        if (SortColumn < 0) {
            // The navigator takes the focus back to the grid: the editor closes, its text written.
            W->TheDBNavigator->BtnClick(TDBNavigator::nbPost);
            QCOMPARE(D->State(), dsBrowse);
            Lands = Text == QStringLiteral("a") ? 0 : Start + 2;
        } else {
            W->SortByColumn(true, SortColumn);
            QCOMPARE(W->SortLanguage, SortColumn + 1);
            if (SortColumn == 2)
                Lands = Rows - 1 - Start;
        }
        QCoreApplication::processEvents();

        const QModelIndex Current = Grid->currentIndex();
        QCOMPARE(CurrentExpNum(W), ExpNum);
        QCOMPARE(D->RecNo(), Lands);
        QCOMPARE(Current.row(), Lands);
        QCOMPARE(Current.column(), Column);
        QCOMPARE(Grid->selectionModel()->selectedIndexes(), QModelIndexList{Current});
        QVERIFY(Grid->viewport()->rect().contains(Grid->visualRect(Current)));
        QCOMPARE(Resets.count(), 0);
        if (SortColumn >= 0) {
            QVERIFY(Grid->EditorMode());
            QCOMPARE(Grid->indexWidget(Current), Editor.data());
        }
        if (StaysInView)
            QCOMPARE(Grid->verticalScrollBar()->value(), Scroll);
        else
            QVERIFY(Grid->verticalScrollBar()->value() != Scroll);
        QCOMPARE(Warnings.Seen, QStringList());
    }

    // ---------------------------------------------------------------- find

    void findWorksOnSortKeys()
    {
        const int G = NewGlossaryWithGaps(QStringLiteral("Find"), {QStringLiteral("English"), QStringLiteral("Other")});
        AddExpressionRows(G, {{"abc", "xyz"}, {"pqr", "xyz"}, {"cafe", "xyz"}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        W->DataSet()->First();
        W->TheGrid->SetSelectedIndex(0);
        W->FindText(QStringLiteral("é"));
        QCOMPARE(W->DataSet()->FieldByName(ExpFieldName(1))->AsString(), QStringLiteral("cafe"));
        QCOMPARE(W->DataSet()->RecNo(), 1);
        QCOMPARE(W->TheGrid->SelectedIndex(), 0);
        QCOMPARE(W->GetFindField(W->DataSet()->FieldByName(ExpFieldName(2)))->FieldName(), SortFieldName(2));
        QVERIFY(!W->Busy());
    }

    void legacyFind()
    {
        TestDb().Config.UseLegacyFind = true;
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Legacy"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(G, {{"apple", "pomme"}, {"Cafe", "café"}, {"cake", "tarte"}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        QVERIFY(!W->miGridFindAgain->isVisible());
        QVERIFY(!W->miGridFindAgain->isEnabled());
        W->DataSet()->First();
        W->FindText(QStringLiteral("cà"));
        QCOMPARE(W->DataSet()->FieldByName(ExpFieldName(1))->AsString(), QStringLiteral("Cafe"));
        // After a sort by a language column, that column is searched, also once Stop reopened the rows.
        W->SortByColumn(true, 1);
        W->edtSearchText->setText(QStringLiteral("a"));
        W->btnSearch->click();
        W->btnStopSearch->click();
        W->DataSet()->First();
        W->FindText(QStringLiteral("TAR"));
        QCOMPARE(W->DataSet()->FieldByName(ExpFieldName(1))->AsString(), QStringLiteral("cake"));

        W->SortChronologically(true);
        const int Row = W->DataSet()->RecNo();
        Dialogs->Expect(QStringLiteral("Cannot Use Legacy Find When Sorting Chronologically!"), mrOk, mbOK, -2, mtError);
        W->FindText(QStringLiteral("apple"));
        Dialogs->VerifyDone();
        QCOMPARE(W->DataSet()->RecNo(), Row);
    }

    // ---------------------------------------------------------------- memo walk and pop-up

    void memoWalk()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Memo"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(G, {{"apple", "pomme"}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        W->IsMemoField = [](const TDbField *F) { return F && F->FieldName().startsWith(QLatin1String("cExp")); };
        TDbDataSet *D = W->DataSet();

        // Insert opens the editor on the first column; OK walks to the next column and,
        // on the last one, posts and starts the next row; Cancel stops the walk.
        QStringList Captions;
        RunModals({MemoAnswer(QStringLiteral("cherry"), &Captions), MemoAnswer(QStringLiteral("cerise"), &Captions),
                   MemoAnswer(QStringLiteral("grape"), &Captions), MemoAnswer(QString(), &Captions)});
        D->Insert();
        QCOMPARE(Captions, (QStringList{"Edit Memo For Lanugage English", "Edit Memo For Lanugage French",
                                        "Edit Memo For Lanugage English", "Edit Memo For Lanugage French"}));
        QCOMPARE(Scalar(QStringLiteral("select cExp2 from ") + TExpTable::TableNameOf(G)
                        + QStringLiteral(" where cExp1 = 'cherry'"))
                     .toString(),
                 QStringLiteral("cerise"));
        QCOMPARE(D->State(), dsInsert);
        QCOMPARE(D->FieldByName(ExpFieldName(1))->AsString(), QStringLiteral("grape"));
        QCOMPARE(W->TheGrid->SelectedIndex(), 1);
        D->Cancel();

        // A double-click on a browsed row edits it; OK on the last column posts it.
        D->First();
        W->TheGrid->SetSelectedIndex(1);
        RunModals({MemoAnswer(QStringLiteral("pomme verte"))});
        W->TheGrid->doubleClicked(W->TheGrid->currentIndex());
        QCOMPARE(D->State(), dsBrowse);
        QCOMPARE(Scalar(QStringLiteral("select cExp2 from ") + TExpTable::TableNameOf(G)
                        + QStringLiteral(" where cExp1 = 'apple'"))
                     .toString(),
                 QStringLiteral("pomme verte"));

        // Not a memo field: nothing opens.
        W->IsMemoField = [](const TDbField *) { return false; };
        W->TheGrid->doubleClicked(W->TheGrid->currentIndex());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void cellPopupShowsTheWholeText()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Long"), {QStringLiteral("English"), QStringLiteral("French")});
        const QString Long = QStringLiteral("a very long expression that does not fit & more");
        AddExpressionRows(G, {{"short", Long}, {"x", "y"}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        const QRect Cell = W->TheGrid->visualRect(W->TheGrid->GridModel()->index(0, 1));
        QTest::mouseClick(W->TheGrid->viewport(), Qt::RightButton, Qt::NoModifier, Cell.center());
        QVERIFY(W->CellPopup);
        QCOMPARE(W->CellPopup->actions().size(), 1);
        QCOMPARE(W->CellPopup->actions().first()->text().replace(QStringLiteral("&&"), QStringLiteral("&")), Long);
        QVERIFY(!W->menuGridPopup->isVisible());
        W->CellPopup->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!W->CellPopup);

        RightClickTitle(W->TheGrid, 0);
        QVERIFY(!W->CellPopup);
        QVERIFY(W->menuGridPopup->isVisible());
        QVERIFY(!W->ColumnMenuShown);
    }

    void keepsItsMinimumSize()
    {
        const int G = NewGlossaryWithGaps(QStringLiteral("Size"), {QStringLiteral("English")});
        TfrmExpressions *W = Open(G);
        W->MdiSubWindow()->resize(300, 100);
        QVERIFY(W->width() >= 800);
        QVERIFY(W->height() >= 250);
    }

    // ---------------------------------------------------------------- layout

    // At the default size every control above the grid shows whole, side by side.
    void panelControlsShowAtDefaultSize()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Animals"), {QStringLiteral("English"), QStringLiteral("French")});
        AddExpressionRows(G, {{QStringLiteral("cat"), QStringLiteral("chat")}}, TRowSlots::Used);
        Main->resize(841, 484);
        Open(G);
        // The second window is placed below and right of the first, yet inside the main window.
        TfrmExpressions *W = Open(G);
        // The search controls show once there is a text, Stop while the search is in force.
        W->edtSearchText->setText(QStringLiteral("cat"));
        W->btnSearch->click();
        QCoreApplication::processEvents();
        QVERIFY(W->MdiSubWindow()->width() >= 800);
        QVERIFY(QRect(QPoint(0, 0), Main->MdiArea->contentsRect().size()).contains(W->MdiSubWindow()->geometry()));
        const QRect Panel = W->PanelGridBase->rect();
        QList<QWidget *> Shown;
        for (QWidget *C : W->PanelGridBase->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (C->isVisibleTo(W) && !C->objectName().isEmpty() && C != W->lblSearchMessage)
                Shown << C;
        QVERIFY(Shown.contains(W->btnSearch));
        QVERIFY(Shown.contains(W->btnStopSearch));
        QVERIFY(Shown.contains(W->TheDBNavigator));
        for (QWidget *C : Shown) {
            const QRect Box = C->geometry();
            QVERIFY2(Panel.contains(Box), qPrintable(C->objectName() + QStringLiteral(" %1,%2 %3x%4 in %5x%6")
                                                                      .arg(Box.x()).arg(Box.y()).arg(Box.width()).arg(Box.height())
                                                                      .arg(Panel.width()).arg(Panel.height())));
            const auto *Label = qobject_cast<QLabel *>(C);
            if (Label && Label->wordWrap())
                QVERIFY2(Label->heightForWidth(Box.width()) <= Box.height(), qPrintable(C->objectName()));
            else if (const auto *Button = qobject_cast<QPushButton *>(C))
                QVERIFY2(Button->fontMetrics().horizontalAdvance(QString(Button->text()).remove(QLatin1Char('&'))) + 6
                             <= Box.width(),
                         qPrintable(C->objectName()));
            else if (!qobject_cast<QLineEdit *>(C) && !qobject_cast<QComboBox *>(C))
                QVERIFY2(C->sizeHint().width() <= Box.width(), qPrintable(C->objectName()));
            for (QWidget *Other : Shown)
                if (Other != C)
                    QVERIFY2(!Box.intersects(Other->geometry()), qPrintable(C->objectName() + " / " + Other->objectName()));
        }
    }

    // ---------------------------------------------------------------- picture

    void renderPicture()
    {
        const int G = NewGlossaryWithGaps(
            QStringLiteral("Animals"), {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German")});
        static const char *const Words[][3] = {
            {"cat", "chat", "Katze"},         {"dog", "chien", "Hund"},           {"horse", "cheval", "Pferd"},
            {"bird", "oiseau", "Vogel"},      {"black cat", "chat noir", "schwarze Katze"},
            {"fish", "poisson", "Fisch"},     {"mouse", "souris", "Maus"},        {"wild cat", "chat sauvage", "Wildkatze"},
            {"cow", "vache", "Kuh"},          {"sheep", "mouton", "Schaf"},
        };
        QList<QStringList> Rows;
        for (int I = 0; I < 300; ++I) {
            const auto &W = Words[I % 10];
            Rows << QStringList{QStringLiteral("%1 %2").arg(QString::fromUtf8(W[0])).arg(I),
                                QStringLiteral("%1 %2").arg(QString::fromUtf8(W[1])).arg(I),
                                QStringLiteral("%1 %2").arg(QString::fromUtf8(W[2])).arg(I)};
        }
        AddExpressionRows(G, Rows, TRowSlots::Used);
        TFontAttrArray Attrs;
        Attrs[2].Size = 14;
        Attrs[2].Bold = 1;
        Attrs[2].Italic = 1;
        Attrs[2].Color = clBlue;
        Exec(QStringLiteral("update GLOS set cFontAttr = ? where iGlosNum = ?"), {Attrs.ToBytes(), G});
        TestDb().Config.ChooseFontStylesByLanguage = false;
        TfrmExpressions *W = Open(G);
        W->MdiSubWindow()->resize(900, 480);
        W->edtSearchText->setText(QStringLiteral("chat"));
        W->cmbSearchLanguage->setCurrentIndex(2);
        W->btnSearch->click();
        QCOMPARE(W->DataSet()->RecordCount(), 90);
        QCoreApplication::processEvents();
        const QPixmap Picture = W->MdiSubWindow()->grab();
        QVERIFY(!Picture.isNull());
        const QTemporaryDir Shots;
        QVERIFY(Picture.save(Shots.filePath(QStringLiteral("expressions.png"))));
    }
};

QV_TEST_MAIN(TestExpressionsWindow)
#include "tst_expressions_window.moc"
