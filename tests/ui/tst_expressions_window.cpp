// The Expressions window on real databases: opening on a glossary, switching
// glossaries, editing and posting, the duplicate refusal, the Tab rule, column
// order, sorting, hiding, fonts from either source, the search panel, find and
// the memo walk; and a picture of the window.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"
#include "ui/FormEditMemo.h"
#include "ui/FormExpressions.h"
#include "ui/FormGlossaryIndex.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>

#include <functional>

namespace {

// Runs one step for each modal window that comes up, in order, until the next
// RunModals or the end of the test. A modal window beyond the steps fails the test
// and is closed; a window left waiting ten seconds is closed, so that a failing
// test ends.
void RunModals(QList<std::function<void(QWidget *)>> Steps)
{
    DropModalTimers();
    auto *Timer = new QTimer(qApp);
    auto State = std::make_shared<std::pair<QList<std::function<void(QWidget *)>>, QPointer<QWidget>>>();
    State->first = std::move(Steps);
    auto Ticks = std::make_shared<int>(0);
    QObject::connect(Timer, &QTimer::timeout, Timer, [Timer, State, Ticks] {
        QWidget *M = QApplication::activeModalWidget();
        if (M && M->isVisible() && M != State->second) {
            State->second = M;
            *Ticks = 0;
            if (State->first.isEmpty()) {
                M->close();
                QFAIL("A modal window more than expected came up");
            }
            const auto Step = State->first.takeFirst();
            Step(M);
        } else if (++*Ticks > 2000) {
            Timer->stop();
            Timer->deleteLater();
            if (M)
                M->close();
        }
    });
    Timer->start(5);
    TrackModalTimer(Timer);
}

QString SortKey(const QString &Text)
{
    return MakeTable<TSortConfTable>()->MakeSortKey(Text);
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

} // namespace

class TestExpressionsWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TScriptedDialogs> Dialogs;
    TFormPtr<TfrmMain> Main;
    QString DbFile;

    // A glossary made through the glossary table; Languages[i] names slot i + 1 ("" leaves it blank).
    int NewGlossary(const QString &Name, const QStringList &Languages, const QString &Order = QString())
    {
        auto T = MakeTable<TGlosTable>();
        T->OpenAll();
        T->DataSet->Append();
        T->SetValue(QStringLiteral("cGlosName"), Name);
        for (int I = 0; I < Languages.size(); ++I)
            if (!Languages[I].isEmpty())
                T->SetValue(LangFieldName(I + 1), Languages[I]);
        if (!Order.isEmpty())
            T->SetValue(QStringLiteral("cLangOrder"), Order);
        T->DataSet->Post();
        return T->DataSet->FieldByName(QStringLiteral("iGlosNum"))->AsInteger();
    }
    // Rows of expressions, one text per used slot in slot order; returns their iExpNum.
    QList<int> AddRows(int GlosNum, const QList<QStringList> &Rows)
    {
        auto E = MakeTable<TExpTable>(GlosNum);
        E->OpenAll();
        const QList<int> Slots = E->UsedSlots();
        QList<int> Numbers;
        DatabaseConnection->StartTransaction();
        for (const QStringList &Row : Rows) {
            E->DataSet->Append();
            for (int I = 0; I < Row.size() && I < Slots.size(); ++I)
                E->SetValue(ExpFieldName(Slots[I]), Row[I]);
            E->DataSet->Post();
            Numbers << E->DataSet->FieldByName(QStringLiteral("iExpNum"))->AsInteger();
        }
        DatabaseConnection->Commit();
        return Numbers;
    }
    TfrmExpressions *Open(int GlosNum = 0)
    {
        auto *W = MakeMdiChild<TfrmExpressions>(GlosNum);
        Activate(W);
        return W;
    }
    void Activate(TfrmExpressions *W)
    {
        if (QApplication::activeWindow() != Main.get()) {
            QApplication::setActiveWindow(Main.get());
            QVERIFY(QTest::qWaitForWindowActive(Main.get()));
        }
        if (QMdiSubWindow *Sub = W->MdiSubWindow())
            Main->MdiArea->setActiveSubWindow(Sub);
        W->TheGrid->setFocus();
        WatchGridModels(W);
        QCoreApplication::processEvents();
    }
    void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        QWidget *Target = QApplication::focusWidget();
        QVERIFY(Target);
        QTest::keyClick(Target, Qt::Key(K), Mods);
    }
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
    QStringList Titles(const TfrmExpressions *W) const
    {
        QStringList R;
        for (const TGridColumn &C : W->TheGrid->GridModel()->Columns())
            R << C.Title;
        return R;
    }
    QStringList VisibleTitles(const TfrmExpressions *W) const
    {
        QStringList R;
        const auto &Cols = W->TheGrid->GridModel()->Columns();
        for (int I = 0; I < Cols.size(); ++I)
            if (Cols[I].Visible && !W->TheGrid->isColumnHidden(I))
                R << Cols[I].Title;
        return R;
    }
    // The column of slot Slot, as the grid shows it.
    QStringList Column(const TfrmExpressions *W, int Slot) const
    {
        QStringList R;
        const TDbDataSet *D = W->DataSet();
        const TDbField *F = D->FieldByName(ExpFieldName(Slot));
        for (int Row = 0; Row < D->RecordCount(); ++Row)
            R << D->ValueAt(Row, F).toString();
        return R;
    }
    int CurrentExpNum(const TfrmExpressions *W) const
    {
        return W->DataSet()->FieldByName(QStringLiteral("iExpNum"))->AsInteger();
    }
    void SelectRowOf(TfrmExpressions *W, int ExpNum)
    {
        QVERIFY(W->LocateExpression(ExpNum));
    }
    void RightClickTitle(TfrmExpressions *W, int Column)
    {
        CloseMenus();
        QHeaderView *H = W->TheGrid->horizontalHeader();
        const QPoint P(H->sectionViewportPosition(Column) + H->sectionSize(Column) / 2, H->height() / 2);
        QTest::mouseClick(H->viewport(), Qt::RightButton, Qt::NoModifier, P);
    }
    void CloseMenus()
    {
        for (QWidget *W : QApplication::topLevelWidgets())
            if (auto *M = qobject_cast<QMenu *>(W); M && M->isVisible())
                M->close();
    }
    QByteArray StoredFontAttrs(int GlosNum)
    {
        return Scalar(QStringLiteral("select cFontAttr from GLOS where iGlosNum = %1").arg(GlosNum)).toByteArray();
    }
    void Exec(const QString &Sql, const QVariantList &Values = {})
    {
        QSqlQuery Q(DatabaseConnection->Database());
        QVERIFY(Q.prepare(Sql));
        for (int I = 0; I < Values.size(); ++I)
            Q.bindValue(I, Values[I]);
        QVERIFY2(Q.exec(), qPrintable(Sql));
    }

private slots:
    void init()
    {
        Dir = std::make_unique<QTemporaryDir>();
        Dialogs = std::make_unique<TScriptedDialogs>();
        DbFile = Dir->filePath(QStringLiteral("Expressions.qvdl2"));
        CreateDatabase(DbFile);
        OpenDatabase(DbFile);
        ConfigRec.UseLegacyFind = false;
        Main = MakeForm<TfrmMain>();
        Main->RunStartUpOnShow = false;
        Main->resize(1100, 700);
        Main->show();
        QApplication::setActiveWindow(Main.get());
        QVERIFY(QTest::qWaitForWindowActive(Main.get()));
    }

    void cleanup()
    {
        DropModalTimers();
        CloseMenus();
        Dialogs->VerifyDone();
        Main->MdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeEditMemoDialog();
        FinalizeGlobal();
        Dialogs.reset();
        Dir.reset();
    }

    // ---------------------------------------------------------------- opening

    void opensOnTheGlossaryItIsAskedFor()
    {
        const int Alpha = NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        const int Beta = NewGlossary(QStringLiteral("Beta"), {QStringLiteral("German"), QStringLiteral("Italian")});
        AddRows(Beta, {{QStringLiteral("Hund"), QStringLiteral("cane")}, {QStringLiteral("Apfel"), QStringLiteral("mela")}});
        // Opening Alpha would fail: the window must go to Beta straight away.
        DatabaseConnection->ExecDirect(QStringLiteral("drop table ") + TExpTable::TableNameOf(Alpha));
        ConfigRec.DefaultExpressionColumnWidth = 30;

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
        NewGlossary(QStringLiteral("Zeta"), {QStringLiteral("Polish")});
        const int Beta = NewGlossary(QStringLiteral("Beta"), {QStringLiteral("German")});
        AddRows(Beta, {{QStringLiteral("Hund")}});
        Main->miFileExpressionsClick();
        auto *W = qobject_cast<TfrmExpressions *>(Main->OwnedWindows().last());
        QVERIFY(W);
        QCOMPARE(W->cmbGlos->currentText(), QStringLiteral("Beta"));
        QCOMPARE(Titles(W), QStringList{"German"});
        QCOMPARE(W->DataSet()->RecordCount(), 1);
    }

    void opensOnAGlossaryWithoutLanguages()
    {
        const int Empty = NewGlossary(QStringLiteral("Empty"), {});
        NewGlossary(QStringLiteral("Full"), {QStringLiteral("English")});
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
        Activate(W);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_1, Qt::ControlModifier);
        QVERIFY(W->CloseWindow());
    }

    void switchesGlossaries()
    {
        const int Alpha = NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English"), QStringLiteral("French")},
                                      QStringLiteral("2/1"));
        NewGlossary(QStringLiteral("Gamma"), {});
        const int Beta = NewGlossary(QStringLiteral("Beta"), {QStringLiteral(""), QStringLiteral("Spanish"), QString(),
                                                              QString(), QStringLiteral("Greek")});
        AddRows(Alpha, {{QStringLiteral("one"), QStringLiteral("un")}, {QStringLiteral("two"), QStringLiteral("deux")}});
        AddRows(Beta, {{QStringLiteral("uno"), QStringLiteral("ena")}});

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
        QCOMPARE(W->SearchLanguageNumbers, (QStringList{"-1", "2", "5"}));

        Dialogs->Expect(QStringLiteral("No Langauges Defined In The Selected Glossary"), mrOk, mbOK, -2, mtError);
        W->cmbGlos->setCurrentIndex(W->cmbGlos->findText(QStringLiteral("Gamma")));
        Dialogs->VerifyDone();
        QCOMPARE(W->cmbGlos->currentText(), QStringLiteral("Gamma"));
        QCOMPARE(W->TheGrid->GridModel()->columnCount(), 0);
        QCOMPARE(W->TheGrid->GridModel()->rowCount(), 0);
        QCOMPARE(W->SearchLanguageNumbers, QStringList{"-1"});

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
        NewGlossary(QStringLiteral("Alpha"), {QStringLiteral("English")});
        const int Beta = NewGlossary(QStringLiteral("Beta"), {QStringLiteral("German")});
        AddRows(Beta, {{QStringLiteral("Hund")}});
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

    // ---------------------------------------------------------------- editing

    void editingACellAndMovingPostsWithTheSortKey()
    {
        const int G = NewGlossary(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        const QList<int> Nums =
            AddRows(G, {{QStringLiteral("apple"), QStringLiteral("pomme")}, {QStringLiteral("bread"), QStringLiteral("pain")}});
        TfrmExpressions *W = Open(G);
        W->TheGrid->SetSelectedIndex(1);
        TypeInCell(W, QStringLiteral("Crème brûlée"));
        Key(Qt::Key_Down);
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
        const int G = NewGlossary(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddRows(G, {{QStringLiteral("apple"), QStringLiteral("pomme")}});
        ConfigRec.CheckForDuplicateExpressions = true;
        TfrmExpressions *W = Open(G);
        Key(Qt::Key_Down);
        QCOMPARE(W->DataSet()->State(), dsInsert);
        TypeInCell(W, QStringLiteral("apple"));
        W->TheGrid->CommitEditor();
        W->TheGrid->SetSelectedIndex(1);
        TypeInCell(W, QStringLiteral("pomme"));
        Dialogs->Expect(QStringLiteral("Duplicate Expressions Not Allowed"), mrOk, mbOK, -2, mtError);
        Key(Qt::Key_Up);
        QCoreApplication::processEvents();
        Dialogs->VerifyDone();
        QCOMPARE(W->DataSet()->State(), dsBrowse);
        QCOMPARE(W->DataSet()->RecordCount(), 1);
        QCOMPARE(W->TheGrid->GridModel()->rowCount(), 1);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(G)).toInt(), 1);

        // Still usable: a different row goes in.
        Activate(W);
        W->DataSet()->Last();
        Key(Qt::Key_Down);
        TypeInCell(W, QStringLiteral("pear"));
        W->TheGrid->CommitEditor();
        W->DataSet()->Post();
        QCOMPARE(Scalar(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(G)).toInt(), 2);
        QCOMPARE(W->DataSet()->RecordCount(), 2);
    }

    // Closing the window stores the row being typed, the cell editor's text included;
    // a row the table refuses keeps the window open with its message.
    void closingStoresTheRowBeingTyped()
    {
        const int G = NewGlossary(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddRows(G, {{QStringLiteral("apple"), QStringLiteral("pomme")}});
        ConfigRec.CheckForDuplicateExpressions = true;
        TfrmExpressions *W = Open(G);
        QPointer<TfrmExpressions> Guard(W);
        W->DataSet()->Last();
        Key(Qt::Key_Down);
        TypeInCell(W, QStringLiteral("apple"));
        W->TheGrid->CommitEditor();
        W->TheGrid->SetSelectedIndex(1);
        TypeInCell(W, QStringLiteral("pomme"));
        Dialogs->Expect(QStringLiteral("Duplicate Expressions Not Allowed"), mrOk, mbOK, -2, mtError);
        QVERIFY(!W->CloseWindow());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Dialogs->VerifyDone();
        QVERIFY(Guard && Guard->isVisible());

        Activate(W);
        W->DataSet()->Last();
        Key(Qt::Key_Down);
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
        const int G = NewGlossary(QStringLiteral("Food"), {QStringLiteral("English")});
        AddRows(G, {{QStringLiteral("apple")}});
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
        const int G = NewGlossary(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddRows(G, {{QStringLiteral("apple"), QStringLiteral("pomme")}});
        TfrmExpressions *W = Open(G);
        TDbDataSet *D = W->DataSet();
        D->Last();
        Key(Qt::Key_Down);
        QCOMPARE(D->State(), dsInsert);
        W->TheGrid->SetSelectedIndex(1);
        W->TheGrid->setFocus();
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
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
        const int G = NewGlossary(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French")});
        AddRows(G, {{QStringLiteral("apple"), QStringLiteral("pomme")}, {QStringLiteral("bread"), QStringLiteral("pain")}});
        TfrmExpressions *W = Open(G);
        TDbDataSet *D = W->DataSet();
        if (Inserting) {
            D->Last();
            Key(Qt::Key_Down);
            QCOMPARE(D->State(), dsInsert);
            TypeInCell(W, QStringLiteral("cheese"));
            W->TheGrid->CommitEditor();
            // Tab on the first column moves on as the grid does.
            W->TheGrid->setFocus();
            Key(Qt::Key_Tab);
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
        Key(Qt::Key_Tab);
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
        }
    }

    // ---------------------------------------------------------------- columns

    void columnDragStoresTheOrder_data()
    {
        QTest::addColumn<int>("From");
        QTest::addColumn<int>("To");
        QTest::addColumn<QString>("Stored");
        QTest::addColumn<int>("SortLanguage");
        QTest::addColumn<QStringList>("FirstColumn");
        QTest::newRow("third to first") << 2 << 0 << "3/1/2" << 3 << QStringList{"a", "b", "c"};
        QTest::newRow("first to second") << 0 << 1 << "2/1/3" << 1 << QStringList{"m", "n", "o"};
    }
    void columnDragStoresTheOrder()
    {
        QFETCH(int, From);
        QFETCH(int, To);
        QFETCH(QString, Stored);
        QFETCH(int, SortLanguage);
        QFETCH(QStringList, FirstColumn);
        const int G = NewGlossary(QStringLiteral("Three"), {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        AddRows(G, {{"x", "m", "c"}, {"y", "n", "a"}, {"z", "o", "b"}});
        // Written behind the window: the order post must not bring the old name back.
        TfrmExpressions *W = Open(G);
        Exec(QStringLiteral("update GLOS set cGlosName = 'Renamed' where iGlosNum = ?"), {G});

        // A real drag of the title: the header's move, then the window's handling.
        QHeaderView *H = W->TheGrid->horizontalHeader();
        H->moveSection(From, To);
        QTRY_COMPARE(Scalar(QStringLiteral("select cLangOrder from GLOS where iGlosNum = %1").arg(G)).toString(), Stored);
        QCOMPARE(Scalar(QStringLiteral("select cGlosName from GLOS where iGlosNum = %1").arg(G)).toString(),
                 QStringLiteral("Renamed"));
        for (int I = 0; I < H->count(); ++I)
            QCOMPARE(H->visualIndex(I), I);
        QCOMPARE(W->SortLanguage, SortLanguage);
        const TDbField *First = W->TheGrid->GridModel()->FieldOfColumn(0);
        QVERIFY(First);
        QStringList Shown;
        for (int Row = 0; Row < W->DataSet()->RecordCount(); ++Row)
            Shown << W->DataSet()->ValueAt(Row, First).toString();
        QCOMPARE(Shown, FirstColumn);

        const QStringList Order = Titles(W);
        TfrmExpressions *Again = Open(G);
        QCOMPARE(Titles(Again), Order);
        QCOMPARE(Again->SortLanguage, Stored.section(QLatin1Char('/'), 0, 0).toInt());
    }

    void sortingKeepsTheCurrentExpressionAndTheLayout()
    {
        const int G = NewGlossary(QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German")});
        const QList<int> Nums = AddRows(G, {{"apple", "pomme", "Apfel"}, {"cherry", "cerise", "Kirsche"}, {"bread", "pain", "Brot"}});
        TfrmExpressions *W = Open(G);
        QCOMPARE(Column(W, 1), (QStringList{"apple", "bread", "cherry"}));
        SelectRowOf(W, Nums[1]);
        W->HideVisibleColumn(3);
        W->TheGrid->horizontalHeader()->resizeSection(0, 150);

        // From the column menu of the French column.
        RightClickTitle(W, 1);
        QCOMPARE(W->PopupColumn, 2);
        W->miColSortDescending->trigger();
        QCOMPARE(W->SortLanguage, 2);
        QCOMPARE(Column(W, 2), (QStringList{"pomme", "pain", "cerise"}));
        QCOMPARE(CurrentExpNum(W), Nums[1]);
        QCOMPARE(W->PopupColumn, 0);
        QCOMPARE(VisibleTitles(W), (QStringList{"English", "French"}));
        QCOMPARE(W->TheGrid->columnWidth(0), 150);
        QVERIFY(W->ColumnLayout.isEmpty());

        W->SortChronologically(false);
        QCOMPARE(W->SortLanguage, 0);
        QCOMPARE(Column(W, 1), (QStringList{"bread", "cherry", "apple"}));
        QCOMPARE(CurrentExpNum(W), Nums[1]);
        W->SortByColumn(true, 0);
        QCOMPARE(W->SortLanguage, 1);
        QCOMPARE(Column(W, 1), (QStringList{"apple", "bread", "cherry"}));
        QCOMPARE(CurrentExpNum(W), Nums[1]);
        QCOMPARE(VisibleTitles(W), (QStringList{"English", "French"}));

        // No right-clicked column: the menu's sort does nothing.
        W->PopupColumn = 0;
        W->miColSortDescending->trigger();
        QCOMPARE(W->SortLanguage, 1);
    }

    void hidingAndShowingColumns_data()
    {
        QTest::addColumn<QStringList>("Keys"); // "c1" = Ctrl+1, "cs1" = Ctrl+Shift+1, "ca" = Ctrl+A
        QTest::addColumn<QStringList>("Visible");
        QTest::newRow("Ctrl+1") << QStringList{"c1"} << QStringList{"B", "C"};
        QTest::newRow("Ctrl+3") << QStringList{"c3"} << QStringList{"A", "B"};
        QTest::newRow("Ctrl+1 twice") << QStringList{"c1", "c1"} << QStringList{"C"};
        QTest::newRow("last one stays") << QStringList{"c1", "c1", "c1"} << QStringList{"C"};
        QTest::newRow("Ctrl+2 with two shown") << QStringList{"c1", "c2"} << QStringList{"B"};
        QTest::newRow("Ctrl+4 out of range") << QStringList{"c4"} << QStringList{"A", "B", "C"};
        QTest::newRow("Ctrl+9 is no hide key") << QStringList{"c9"} << QStringList{"A", "B", "C"};
        QTest::newRow("Ctrl+Shift+1") << QStringList{"cs1"} << QStringList{"A", "B", "C"};
        QTest::newRow("Ctrl+A") << QStringList{"c1", "c1", "ca"} << QStringList{"A", "B", "C"};
    }
    void hidingAndShowingColumns()
    {
        QFETCH(QStringList, Keys);
        QFETCH(QStringList, Visible);
        const int G = NewGlossary(QStringLiteral("Abc"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        AddRows(G, {{"1", "2", "3"}});
        TfrmExpressions *W = Open(G);
        for (const QString &K : std::as_const(Keys)) {
            W->TheGrid->setFocus();
            if (K == QLatin1String("ca"))
                Key(Qt::Key_A, Qt::ControlModifier);
            else if (K.startsWith(QLatin1String("cs")))
                Key(Qt::Key_0 + K.mid(2).toInt(), Qt::ControlModifier | Qt::ShiftModifier);
            else
                Key(Qt::Key_0 + K.mid(1).toInt(), Qt::ControlModifier);
        }
        QCOMPARE(VisibleTitles(W), Visible);
        // Hidden columns are not stored anywhere.
        QVERIFY(DbValue::IsNull(Scalar(QStringLiteral("select cLangOrder from GLOS where iGlosNum = %1").arg(G))));
    }

    void hideFromTheColumnMenu()
    {
        const int G = NewGlossary(QStringLiteral("Ab"), {QStringLiteral("A"), QStringLiteral("B")});
        TfrmExpressions *W = Open(G);
        RightClickTitle(W, 1);
        QVERIFY(W->miColHide->isVisible());
        QVERIFY(W->miColSort->menuAction()->isVisible());
        W->miColHide->trigger();
        QCOMPARE(VisibleTitles(W), QStringList{"A"});
        RightClickTitle(W, 0);
        W->miColHide->trigger();
        QCOMPARE(VisibleTitles(W), QStringList{"A"});
        W->miColShowAll->trigger();
        QCOMPARE(VisibleTitles(W), (QStringList{"A", "B"}));
    }

    // ---------------------------------------------------------------- fonts

    void columnFontsStoredInTheGlossaryRow()
    {
        ConfigRec.ChooseFontStylesByLanguage = false;
        ConfigRec.DefaultGridFontSize = 12;
        ConfigRec.DefaultExpressionRowHeight = 2;
        QStringList Twelve;
        for (int N = 1; N <= 12; ++N)
            Twelve << QStringLiteral("L%1").arg(N);
        const int G = NewGlossary(QStringLiteral("Twelve"), Twelve);
        // Slot 12 stored bold, size 14, red.
        TFontAttrArray Attrs;
        Attrs[12].Size = 14;
        Attrs[12].Bold = 1;
        Attrs[12].Color = clRed;
        Exec(QStringLiteral("update GLOS set cFontAttr = ?, cLangOrder = NULL where iGlosNum = ?"), {Attrs.ToBytes(), G});

        TfrmExpressions *W = Open(G);
        TColFontAtt Att;
        W->GetColumnFontAtt(0, ExpFieldName(12), Att);
        QCOMPARE(Att.Size, 14);
        QVERIFY(Att.Bold);
        QCOMPARE(Att.Color, clRed);
        W->GetColumnFontAtt(0, ExpFieldName(1), Att);
        QCOMPARE(Att.Size, 12);
        QCOMPARE(Att.Color, clBlack);
        QCOMPARE(W->BaseRowHeight, 27);
        QCOMPARE(W->RowHeight, 54);
        QCOMPARE(W->TheGrid->DefaultRowHeight(), 54);

        // Written behind the window: the font write must leave it as it is.
        Exec(QStringLiteral("update GLOS set cLang3 = 'Changed' where iGlosNum = ?"), {G});

        RightClickTitle(W, 1);
        QCOMPARE(W->PopupColumn, 2);
        QVERIFY(W->miColBold->isVisible());
        QVERIFY(W->miColResetSizeToDefault->isVisible());
        W->miColSizeIncrease->trigger();
        TFontAttrArray Stored;
        Stored.AssignBytes(StoredFontAttrs(G));
        QCOMPARE(Stored[2].Size, 14);
        QCOMPARE(Stored[12], Attrs[12]);
        QCOMPARE(Stored[1].Size, -1);
        QCOMPARE(Scalar(QStringLiteral("select cLang3 from GLOS where iGlosNum = %1").arg(G)).toString(),
                 QStringLiteral("Changed"));
        QVERIFY(DbValue::IsNull(Scalar(QStringLiteral("select cLangOrder from GLOS where iGlosNum = %1").arg(G))));

        RightClickTitle(W, 1);
        W->miColBold->trigger();
        RightClickTitle(W, 1);
        W->miColColorBlue->trigger();
        Stored.AssignBytes(StoredFontAttrs(G));
        QCOMPARE(Stored[2].Bold, quint8(1));
        QCOMPARE(Stored[2].Color, clBlue);

        RightClickTitle(W, 1);
        W->miColResetSizeToDefault->trigger();
        Stored.AssignBytes(StoredFontAttrs(G));
        QCOMPARE(Stored[2].Size, -1);
        QCOMPARE(Stored[2].Bold, quint8(1));

        // A new window draws the column as stored.
        TfrmExpressions *Again = Open(G);
        Again->GetColumnFontAtt(0, ExpFieldName(2), Att);
        QCOMPARE(Att.Size, 12);
        QVERIFY(Att.Bold);
        QCOMPARE(Att.Color, clBlue);
    }

    void columnFontsFromFontStyles()
    {
        ConfigRec.ChooseFontStylesByLanguage = true;
        ConfigRec.DefaultGridFontSize = 12;
        ConfigRec.DefaultExpressionRowHeight = 1;
        const int G = NewGlossary(QStringLiteral("Styled"), {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German")});
        TFontAttrRec B;
        B.Size = 16;
        B.Italic = 1;
        B.Color = clRed;
        TFontAttrRec C;
        C.Size = -1;
        C.Underline = 1;
        Exec(QStringLiteral("update FONTSTYLES set cFontAttr = ? where cCode = 'B '"), {B.ToBytes()});
        Exec(QStringLiteral("update FONTSTYLES set cFontAttr = ? where cCode = 'C '"), {C.ToBytes()});
        Exec(QStringLiteral("update GLOS set cFontCode2 = 'B ', cFontCode3 = 'C ' where iGlosNum = ?"), {G});
        const QByteArray Before = StoredFontAttrs(G);

        TfrmExpressions *W = Open(G);
        QCOMPARE(W->ColFontAtts.size(), 2);
        TColFontAtt Att;
        W->GetColumnFontAtt(0, ExpFieldName(2), Att);
        QCOMPARE(Att.Size, 16);
        QVERIFY(Att.Italic);
        QCOMPARE(Att.Color, clRed);
        W->GetColumnFontAtt(0, ExpFieldName(3), Att);
        QCOMPARE(Att.Size, 12);
        QVERIFY(Att.Underline);
        W->GetColumnFontAtt(0, ExpFieldName(1), Att);
        QCOMPARE(Att.Index, -1);
        QCOMPARE(Att.Color, clWindowText);
        QCOMPARE(W->RowHeight, RowHeightForFontSize(16));

        RightClickTitle(W, 2);
        for (QAction *A : {W->miColColor->menuAction(), W->miColFontSize, W->miColResetSizeToDefault, W->miColSizeIncrease,
                           W->miColSizeDecrease, W->miColItalics, W->miColBold, W->miColUnderLine, W->miColStrikeOut})
            QVERIFY2(!A->isVisible(), qPrintable(A->text()));
        for (QAction *A : {W->miColSort->menuAction(), W->miColHide, W->miColShowAll})
            QVERIFY(A->isVisible());
        // Nothing is stored while fonts come from the styles.
        W->SetColumnFontAtt(fakBold, true, true);
        QCOMPARE(StoredFontAttrs(G), Before);
    }

    // ---------------------------------------------------------------- search

    void searchAndStop()
    {
        const int G = NewGlossary(QStringLiteral("Cats"), {QStringLiteral("English"), QStringLiteral("French")});
        AddRows(G, {{"black cat", "chat noir"}, {"dog", "chien"}, {"Bobcat", "lynx roux"}, {"mouse", "souris"}});
        TfrmExpressions *W = Open(G);
        W->HideVisibleColumn(2);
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
        Activate(W);
        Key(Qt::Key_Escape);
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
        const int G = NewGlossary(QStringLiteral("Seven"), Seven);
        AddRows(G, {{"cat", "a", "b", "c", "d", "e", "f"}, {"dog", "a", "b", "c", "d", "e", "f"}});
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
        const int G = NewGlossary(QStringLiteral("Gaps"), {QString(), QStringLiteral("French"), QString(), QString(),
                                                            QStringLiteral("Greek")});
        AddRows(G, {{"maison", "spiti"}, {"spiti", "maison"}, {"chat", "gata"}});
        TfrmExpressions *W = Open(G);
        QStringList Items;
        for (int I = 0; I < W->cmbSearchLanguage->count(); ++I)
            Items << W->cmbSearchLanguage->itemText(I);
        QCOMPARE(Items, (QStringList{"All", "French", "Greek"}));
        QCOMPARE(W->SearchLanguageNumbers, (QStringList{"-1", "2", "5"}));
        W->edtSearchText->setText(QStringLiteral("spiti"));
        W->cmbSearchLanguage->setCurrentIndex(2);
        W->btnSearch->click();
        QCOMPARE(Column(W, 5), QStringList{"spiti"});
        QCOMPARE(Column(W, 2), QStringList{"maison"});
        W->cmbSearchLanguage->setCurrentIndex(1);
        W->btnSearch->click();
        QCOMPARE(Column(W, 2), QStringList{"spiti"});
    }

    // ---------------------------------------------------------------- find

    void findWorksOnSortKeys()
    {
        const int G = NewGlossary(QStringLiteral("Find"), {QStringLiteral("English"), QStringLiteral("Other")});
        AddRows(G, {{"abc", "xyz"}, {"pqr", "xyz"}, {"cafe", "xyz"}});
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
        ConfigRec.UseLegacyFind = true;
        const int G = NewGlossary(QStringLiteral("Legacy"), {QStringLiteral("English"), QStringLiteral("French")});
        AddRows(G, {{"apple", "pomme"}, {"Cafe", "café"}, {"cake", "tarte"}});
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
        const int G = NewGlossary(QStringLiteral("Memo"), {QStringLiteral("English"), QStringLiteral("French")});
        AddRows(G, {{"apple", "pomme"}});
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
        const int G = NewGlossary(QStringLiteral("Long"), {QStringLiteral("English"), QStringLiteral("French")});
        const QString Long = QStringLiteral("a very long expression that does not fit & more");
        AddRows(G, {{"short", Long}, {"x", "y"}});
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

        RightClickTitle(W, 0);
        QVERIFY(!W->CellPopup);
        QVERIFY(W->menuGridPopup->isVisible());
        QVERIFY(!W->ColumnMenuShown);
    }

    void keepsItsMinimumSize()
    {
        const int G = NewGlossary(QStringLiteral("Size"), {QStringLiteral("English")});
        TfrmExpressions *W = Open(G);
        W->MdiSubWindow()->resize(300, 100);
        QVERIFY(W->width() >= 800);
        QVERIFY(W->height() >= 250);
    }

    // ---------------------------------------------------------------- layout

    // At the default size every control above the grid shows whole, side by side.
    void panelControlsShowAtDefaultSize()
    {
        const int G = NewGlossary(QStringLiteral("Animals"), {QStringLiteral("English"), QStringLiteral("French")});
        AddRows(G, {{QStringLiteral("cat"), QStringLiteral("chat")}});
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
            const QRect G = C->geometry();
            QVERIFY2(Panel.contains(G), qPrintable(C->objectName() + QStringLiteral(" %1,%2 %3x%4 in %5x%6")
                                                                      .arg(G.x()).arg(G.y()).arg(G.width()).arg(G.height())
                                                                      .arg(Panel.width()).arg(Panel.height())));
            const auto *Label = qobject_cast<QLabel *>(C);
            if (Label && Label->wordWrap())
                QVERIFY2(Label->heightForWidth(G.width()) <= G.height(), qPrintable(C->objectName()));
            else if (const auto *Button = qobject_cast<QPushButton *>(C))
                QVERIFY2(Button->fontMetrics().horizontalAdvance(QString(Button->text()).remove(QLatin1Char('&'))) + 6
                             <= G.width(),
                         qPrintable(C->objectName()));
            else if (!qobject_cast<QLineEdit *>(C) && !qobject_cast<QComboBox *>(C))
                QVERIFY2(C->sizeHint().width() <= G.width(), qPrintable(C->objectName()));
            for (QWidget *Other : Shown)
                if (Other != C)
                    QVERIFY2(!G.intersects(Other->geometry()), qPrintable(C->objectName() + " / " + Other->objectName()));
        }
    }

    // ---------------------------------------------------------------- picture

    void renderPicture()
    {
        const int G = NewGlossary(QStringLiteral("Animals"), {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German")});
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
        AddRows(G, Rows);
        TFontAttrArray Attrs;
        Attrs[2].Size = 14;
        Attrs[2].Bold = 1;
        Attrs[2].Italic = 1;
        Attrs[2].Color = clBlue;
        Exec(QStringLiteral("update GLOS set cFontAttr = ? where iGlosNum = ?"), {Attrs.ToBytes(), G});
        ConfigRec.ChooseFontStylesByLanguage = false;
        TfrmExpressions *W = Open(G);
        W->MdiSubWindow()->resize(900, 480);
        W->edtSearchText->setText(QStringLiteral("chat"));
        W->cmbSearchLanguage->setCurrentIndex(2);
        W->btnSearch->click();
        QCOMPARE(W->DataSet()->RecordCount(), 90);
        QCoreApplication::processEvents();
        const QPixmap Picture = W->MdiSubWindow()->grab();
        QVERIFY(!Picture.isNull());
        QVERIFY(Picture.save(QStringLiteral("/tmp/expressions.png")));
    }
};

QV_TEST_MAIN(TestExpressionsWindow)
#include "tst_expressions_window.moc"
