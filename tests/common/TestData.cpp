#include "TestData.h"

#include "data/GlosTable.h"
#include "data/Global.h"

QVariant Scalar(const QString &Sql)
{
    TDbQuery Q(DatabaseConnection.get());
    Q.SetSQL(Sql);
    Q.Open();
    return Q.IsEmpty() ? QVariant() : Q.Fields(0)->Value();
}

int NewGlossary(const QString &Name, const QStringList &Languages)
{
    auto T = MakeTable<TGlosTable>();
    T->OpenAll();
    T->DataSet->Append();
    T->SetValue(QStringLiteral("cGlosName"), Name);
    for (int I = 0; I < Languages.size(); ++I)
        T->SetValue(LangFieldName(I + 1), Languages[I]);
    T->DataSet->Post();
    return T->DataSet->FieldByName(QStringLiteral("iGlosNum"))->AsInteger();
}
