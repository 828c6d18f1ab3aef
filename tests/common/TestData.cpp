#include "TestData.h"

#include "data/GlosTable.h"
#include "data/Global.h"
#include "data/db/DbConnection.h"

#include <QSqlDriver>

#include <sqlite3.h>

QVariant Scalar(const QString &Sql)
{
    TDbQuery Q(DatabaseConnection.get());
    Q.SetSQL(Sql);
    Q.Open();
    return Q.IsEmpty() ? QVariant() : Q.Fields(0)->Value();
}

int NewGlossary(const QString &Name, const QStringList &Languages)
{
    return int(NewGlossaryNumbered(0, Name, Languages));
}

qint64 NewGlossaryNumbered(qint64 Number, const QString &Name, const QStringList &Languages)
{
    auto T = MakeTable<TGlosTable>();
    T->OpenAll();
    T->DataSet->Append();
    if (Number != 0)
        T->SetValue(QStringLiteral("iGlosNum"), Number);
    T->SetValue(QStringLiteral("cGlosName"), Name);
    for (int I = 0; I < Languages.size(); ++I)
        T->SetValue(LangFieldName(I + 1), Languages[I]);
    T->DataSet->Post();
    return T->DataSet->FieldByName(QStringLiteral("iGlosNum"))->AsLargeInt();
}

TCommitCounter::TCommitCounter()
{
    const QVariant V = DatabaseConnection->Database().driver()->handle();
    if (!V.isValid() || qstrcmp(V.typeName(), "sqlite3*") != 0)
        qFatal("TCommitCounter needs a version-2 database");
    FHandle = *static_cast<sqlite3 *const *>(V.constData());
    sqlite3_commit_hook(
        static_cast<sqlite3 *>(FHandle),
        [](void *Counter) {
            ++static_cast<TCommitCounter *>(Counter)->Count;
            return 0;
        },
        this);
}

TCommitCounter::~TCommitCounter()
{
    sqlite3_commit_hook(static_cast<sqlite3 *>(FHandle), nullptr, nullptr);
}
