#include "MultiGlossarySearchTable.h"
#include "Global.h"

#include <utility>

namespace {

// The result rows, each holding its values up to its last one that is not NULL.
class TCompactMemTable : public TDbMemTable {
public:
    void AppendRow(QList<QVariant> Values)
    {
        CheckActive();
        CheckBrowseMode();
        const int Row = FRows.Count();
        NotifyAboutToInsert(Row);
        FRows.Append(std::move(Values));
        FCurrent = Row;
        FEof = FBof = false;
        NotifyInserted(Row);
        NotifyCurrent();
        DoAfterScroll();
    }
};

} // namespace

TMultiGlossarySearchTable::TMultiGlossarySearchTable(TDatabase &Db) : TBaseTable(Db)
{
    FMemTable = std::make_unique<TCompactMemTable>();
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

void TMultiGlossarySearchTable::AppendRow(QList<QVariant> Values)
{
    static_cast<TCompactMemTable *>(MemTable)->AppendRow(std::move(Values));
}
