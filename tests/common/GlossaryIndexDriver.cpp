/*
 * Edits glossaries through the Glossary Index's dataset the way its grid does, and lets QVERIFY or
 * QCOMPARE fail the test when a row cannot be located or saved.
 */
#include "GlossaryIndexDriver.h"

#include "tests/common/TestEnv.h"

#include "data/GlosColumns.h"
#include "ui/windows/FormGlossaryIndex.h"

qint64 AddGlossaryIn(TfrmGlossaryIndex *Index, const QString &Name, const QString &Language)
{
    TDbDataSet *D = Index->DataSet();
    D->Append();
    D->FieldByName(GlosNameField)->SetValue(Name);
    D->FieldByName(LangFieldName(1))->SetValue(Language);
    D->Post();
    // The dataset is back in browse state only after a successful post; in any other state 0 is
    // returned and the number field is not read.
    return D->State() == dsBrowse ? D->FieldByName(GlosNumField)->AsLargeInt() : 0;
}

void RenameGlossaryIn(TfrmGlossaryIndex *Index, qint64 GlosNum, const QString &Name)
{
    QVERIFY(Index->LocateGlossary(GlosNum));
    TDbDataSet *D = Index->DataSet();
    D->Edit();
    D->FieldByName(GlosNameField)->SetValue(Name);
    D->Post();
    QCOMPARE(D->State(), dsBrowse);
}

void DeleteGlossaryIn(TfrmGlossaryIndex *Index, TScriptedDialogs &Dialogs, qint64 GlosNum)
{
    QVERIFY(Index->LocateGlossary(GlosNum));
    TDbDataSet *D = Index->DataSet();
    // The expected question is built from the name of the located row, so the name must be read
    // before Delete runs.
    Dialogs.Expect(QStringLiteral("Delete Glossary '") + D->FieldByName(GlosNameField)->AsString()
                       + QStringLiteral("' And Associated Expressions?"),
                   mrYes, mbYes | mbNo, mrYes, mtConfirmation);
    D->Delete();
}
