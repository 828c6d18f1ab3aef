#pragma once
// The fixture of the Expressions window tests: a fresh database and a shown main
// window per test, glossaries and rows made through the tables, and ways to read
// the window's grid as the user sees it.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "ui/FormEditMemo.h"
#include "ui/FormExpressions.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSqlQuery>
#include <QTemporaryDir>

class TExpressionsWindowFixture : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TScriptedDialogs> Dialogs;
    TFormPtr<TfrmMain> Main;
    QString DbFile;

    // Run by the test's init() and cleanup().
    void SetUpWindow()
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
    void TearDownWindow()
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
};
