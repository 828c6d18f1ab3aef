#include "MultiGlossarySearchTable.h"
#include "Global.h"
#include "db/DbValue.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The result rows. A row appended with values holds them up to its last one that is
// not NULL; a hit's row holds only its number among the held hits, and its values are
// read from them when it is looked at.
class TCompactMemTable : public TDbMemTable, private TDbRowReader {
public:
    // Nothing reads the held hits once they are gone.
    ~TCompactMemTable() override { FRows.SetReader(nullptr); }

    void AppendRow(QList<QVariant> Values)
    {
        CheckActive();
        CheckBrowseMode();
        const int Row = FRows.Count();
        NotifyAboutToInsert(Row);
        FRows.Append(std::move(Values));
        Appended(Row);
    }

    void BeginHits(qint64 GlosNum, const QString &GlosName, const QList<int> &Fields)
    {
        TGlossary G;
        G.Num = QVariant(GlosNum);
        G.Name = QVariant(DbValue::NonNull(GlosName));
        G.Fields = Fields;
        G.Width = std::max({GlosNumNo, GlosNameNo, ExpNumNo}) + 1;
        for (int No : Fields)
            G.Width = std::max(G.Width, No + 1);
        FGlossaries.push_back(std::move(G));
    }

    int HoldHit(const QVariant &ExpNum)
    {
        THit H;
        H.Glossary = quint32(FGlossaries.size() - 1);
        H.TextAt = Position();
        if (DbValue::IsNull(ExpNum)) {
            H.ExpNumKind = ekNull;
        } else if (ExpNum.typeId() == QMetaType::LongLong) {
            H.ExpNumKind = ekInteger;
            H.ExpNum = ExpNum.toLongLong();
        } else {
            H.ExpNumKind = ekOther;
            H.ExpNum = qint64(FOtherExpNums.size());
            FOtherExpNums.push_back(ExpNum);
        }
        FHits.push_back(H);
        return int(FHits.size() - 1);
    }

    void AddText(QStringView Text)
    {
        const size_t Length = size_t(Text.size());
        if (FChunks.empty() || FUsed + 2 + Length > FChunkSizes.back()) {
            // The texts go on in the next chunk: a length that says so, when it fits.
            if (!FChunks.empty() && FUsed + 2 <= FChunkSizes.back())
                WriteLength(FChunks.back().get() + FUsed, ContinuesInNextChunk);
            const size_t Size = std::max(ChunkUnits, 2 + Length);
            FChunks.push_back(std::make_unique_for_overwrite<char16_t[]>(Size));
            FChunkSizes.push_back(Size);
            FUsed = 0;
        }
        char16_t *At = FChunks.back().get() + FUsed;
        WriteLength(At, quint32(Length));
        std::copy_n(Text.utf16(), Length, At + 2);
        FUsed += 2 + Length;
    }

    void AppendHit(int Hit)
    {
        CheckActive();
        CheckBrowseMode();
        if (!FRows.Paged())
            FRows.SetReader(this);
        const int Row = FRows.Count();
        NotifyAboutToInsert(Row);
        TDbRecord R;
        R.Key = Hit;
        R.Keyed = true;
        R.Id = NextRowId();
        FRows.Insert(Row, std::move(R));
        Appended(Row);
    }

    void EmptyDataSet() override
    {
        if (!Active())
            return;
        NotifyAboutToReset();
        // A new search follows: the rows of the hits hold only their numbers, and what
        // the hits took is kept by the allocator for the hits to come, not given back to
        // the system and faulted in again while the search runs.
        FRows.ClearAtOnce();
        DropRows();
        DropHits();
        SetState(dsBrowse);
        NotifyReset();
        NotifyCurrent();
    }

    int GlosNumNo = 0, GlosNameNo = 0, ExpNumNo = 0;

protected:
    void DoClose() override { DropHits(); }

    // A row edited and posted holds its values from then on.
    void DoPostEdit(TRecord &R, const QList<QVariant> &) override { R.Keyed = false; }

    int LocatePaged(TDbField *F, const QVariant &Value, int Options) override
    {
        const int No = F->FieldNo();
        for (int I = 0; I < FRows.Count(); ++I) {
            const TRecord &R = FRows[I];
            const QVariant V = R.Values.isEmpty() && R.Keyed ? HitValues(R.Key).value(No) : R.Values.value(No);
            if (LocateMatch(V, Value, Options))
                return I;
        }
        return -1;
    }

private:
    enum TExpNumKind : quint8 { ekNull, ekInteger, ekOther };
    struct TGlossary {
        QVariant Num, Name;
        QList<int> Fields;
        int Width = 0;
    };
    struct THit {
        qint64 ExpNum = 0;  // or the place of the value in FOtherExpNums
        quint64 TextAt = 0; // chunk << 32 | offset of its first text
        quint32 Glossary = 0;
        TExpNumKind ExpNumKind = ekNull;
    };
    // The texts are kept one after the other, each after its length (two units), in
    // chunks of this many UTF-16 units or one chunk of its own when longer (small
    // enough for the allocator to reuse after a search, rather than map anew).
    static constexpr size_t ChunkUnits = 1 << 15;
    static constexpr quint32 ContinuesInNextChunk = 0xFFFFFFFF;

    static void WriteLength(char16_t *At, quint32 Length)
    {
        At[0] = char16_t(Length & 0xFFFF);
        At[1] = char16_t(Length >> 16);
    }
    quint64 Position() const { return FChunks.empty() ? 0 : quint64(FChunks.size() - 1) << 32 | FUsed; }

    void Appended(int Row)
    {
        FCurrent = Row;
        FEof = FBof = false;
        NotifyInserted(Row);
        NotifyCurrent();
        DoAfterScroll();
    }

    QList<QVariant> HitValues(qint64 Hit) const
    {
        const THit &H = FHits[size_t(Hit)];
        const TGlossary &G = FGlossaries[H.Glossary];
        QList<QVariant> Values(G.Width);
        Values[GlosNumNo] = G.Num;
        Values[GlosNameNo] = G.Name;
        if (H.ExpNumKind == ekInteger)
            Values[ExpNumNo] = QVariant(H.ExpNum);
        else if (H.ExpNumKind == ekOther)
            Values[ExpNumNo] = FOtherExpNums[size_t(H.ExpNum)];
        size_t Chunk = size_t(H.TextAt >> 32), At = size_t(H.TextAt & 0xFFFFFFFF);
        for (int No : G.Fields) {
            quint32 Length = ContinuesInNextChunk;
            while (Length == ContinuesInNextChunk) {
                if (At + 2 > FChunkSizes[Chunk]) {
                    ++Chunk;
                    At = 0;
                    continue;
                }
                const char16_t *P = FChunks[Chunk].get() + At;
                Length = quint32(P[0]) | quint32(P[1]) << 16;
                if (Length == ContinuesInNextChunk) {
                    ++Chunk;
                    At = 0;
                }
            }
            const char16_t *P = FChunks[Chunk].get() + At + 2;
            Values[No] = QVariant(DbValue::NonNull(QString(reinterpret_cast<const QChar *>(P), qsizetype(Length))));
            At += 2 + Length;
        }
        return Values;
    }

    void ReadRows(const std::vector<TDbRecord *> &Rows) override
    {
        for (TDbRecord *R : Rows)
            R->Values = HitValues(R->Key);
    }

    void DropHits()
    {
        std::vector<TGlossary>().swap(FGlossaries);
        std::vector<THit>().swap(FHits);
        std::vector<QVariant>().swap(FOtherExpNums);
        std::vector<std::unique_ptr<char16_t[]>>().swap(FChunks);
        std::vector<size_t>().swap(FChunkSizes);
        FUsed = 0;
    }

    std::vector<TGlossary> FGlossaries;
    std::vector<THit> FHits;
    std::vector<QVariant> FOtherExpNums;
    std::vector<std::unique_ptr<char16_t[]>> FChunks;
    std::vector<size_t> FChunkSizes;
    size_t FUsed = 0; // units of the last chunk
};

TCompactMemTable *Compact(TDbMemTable *T)
{
    return static_cast<TCompactMemTable *>(T);
}

} // namespace

TMultiGlossarySearchTable::TMultiGlossarySearchTable(TDatabase &Db) : TBaseTable(Db)
{
    auto Table = std::make_unique<TCompactMemTable>();
    TCompactMemTable *C = Table.get();
    FMemTable = std::move(Table);
    MemTable = FMemTable.get();

    TDbField *F = MemTable->AddField(QStringLiteral("iGlosNum"), TFieldType::ftInteger);
    F->SetDisplayLabel(QStringLiteral("Glossary Number"));
    F->Visible = false;
    C->GlosNumNo = F->FieldNo();

    // The name's size follows the format of the database open now.
    F = MemTable->AddField(QStringLiteral("cGlosName"), TFieldType::ftWideString, Database.Dialect.WideStringSize);
    F->SetDisplayLabel(QStringLiteral("Glossary Name"));
    F->DisplayWidth = 35;
    C->GlosNameNo = F->FieldNo();

    F = MemTable->AddField(QStringLiteral("iExpNum"), TFieldType::ftInteger);
    F->SetDisplayLabel(QStringLiteral("Expression Number"));
    F->Visible = false;
    C->ExpNumNo = F->FieldNo();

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
    Compact(MemTable)->AppendRow(std::move(Values));
}

void TMultiGlossarySearchTable::BeginHits(qint64 GlosNum, const QString &GlosName, const QList<int> &Fields)
{
    Compact(MemTable)->BeginHits(GlosNum, GlosName, Fields);
}

int TMultiGlossarySearchTable::HoldHit(const QVariant &ExpNum)
{
    return Compact(MemTable)->HoldHit(ExpNum);
}

void TMultiGlossarySearchTable::AddText(QStringView Text)
{
    Compact(MemTable)->AddText(Text);
}

void TMultiGlossarySearchTable::AppendHit(int Hit)
{
    Compact(MemTable)->AppendHit(Hit);
}
