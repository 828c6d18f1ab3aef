#pragma once
// The fixture of the Expressions window tests: the shared main window on a fresh
// database per test, and ways to read the window's grid as the user sees it.

#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "ui/windows/FormExpressions.h"

#include <QSqlQuery>

class TExpressionsWindowFixture : public TMainWindowFixture<> {
protected:
    // For init(); cleanup() calls TearDown().
    void StartExpressionsTest()
    {
        StartTest(QStringLiteral("Expressions.qvdl2"));
        TestDb().Config.UseLegacyFind = false;
        ShowMainWindow(QSize(1100, 700));
    }

    TfrmExpressions *Open(int GlosNum = 0) { return OpenGridChild<TfrmExpressions>(GlosNum); }
    QStringList Titles(const TfrmExpressions *W) const
    {
        QStringList R;
        for (const TGridColumn &C : W->TheGrid->GridModel()->Columns())
            R << C.Title;
        return R;
    }
    QStringList VisibleTitles(const TfrmExpressions *W) const { return VisibleColumnTitles(W->TheGrid); }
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
    void SelectRowOf(TfrmExpressions *W, int ExpNum) { QVERIFY(W->LocateExpression(ExpNum)); }
    QByteArray StoredFontAttrs(int GlosNum)
    {
        return Scalar(QStringLiteral("select cFontAttr from GLOS where iGlosNum = %1").arg(GlosNum)).toByteArray();
    }
    void Exec(const QString &Sql, const QVariantList &Values = {})
    {
        QSqlQuery Q(TestDb().Connection->Database());
        QVERIFY(Q.prepare(Sql));
        for (int I = 0; I < Values.size(); ++I)
            Q.bindValue(I, Values[I]);
        QVERIFY2(Q.exec(), qPrintable(Sql));
    }
};
