#include "MultiGlossarySearchTable.h"
#include "Global.h"

TMultiGlossarySearchTable::TMultiGlossarySearchTable(TDatabase &Db) : TBaseTable(Db)
{
    FMemTable = std::make_unique<TDbMemTable>();
    MemTable = FMemTable.get();

    TDbField *F = MemTable->AddField(QStringLiteral("iGlosNum"), TFieldType::ftInteger);
    F->SetDisplayLabel(QStringLiteral("Glossary Number"));
    F->Visible = false;

    // The name's size follows the format of the database open now.
    F = MemTable->AddField(QStringLiteral("cGlosName"), TFieldType::ftWideString, Database.Dialect.WideStringSize);
    F->SetDisplayLabel(QStringLiteral("Glossary Name"));
    F->DisplayWidth = 35;

    F = MemTable->AddField(QStringLiteral("iExpNum"), TFieldType::ftInteger);
    F->SetDisplayLabel(QStringLiteral("Expression Number"));
    F->Visible = false;

    for (int N = 1; N <= MgsExpCount; ++N) {
        F = MemTable->AddField(QStringLiteral("cMgsExp") + QString::number(N), TFieldType::ftWideString, 1000);
        F->Visible = false;
        F->DisplayWidth = 20;
    }

    MemTable->CreateDataSet();
    DataSet = MemTable;
    DataSource->SetDataSet(MemTable);
}

TMultiGlossarySearchTable::~TMultiGlossarySearchTable()
{
    DataSet = Query;
    MemTable = nullptr;
    FMemTable.reset();
}

bool TMultiGlossarySearchTable::OpenAll()
{
    return true;
}
