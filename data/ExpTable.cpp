#include "ExpTable.h"
#include "GlosColumns.h"
#include "Global.h"
#include "Database.h"
#include "SortConfTable.h"
#include "ZRXFunc.h"
#include "db/DbValue.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

const QString ExpNumField = QStringLiteral("iExpNum");

QString SortColumn(int Slot)
{
    return QStringLiteral("cSort") + QString::number(Slot);
}

// Follows keys listed with their sort texts, and whether they come in the order of
// "order by upper(cSortN)": NULL first, then the texts with their ASCII letters
// upper-cased (SQLite's upper() changes no other letter) by UTF-16 code units, as
// SQLite compares text in a UTF-16 big-endian database; equal texts by key.
class TSortedOrderCheck {
public:
    explicit TSortedOrderCheck(const std::vector<qint64> &Keys) : FKeys(Keys) {}

    bool InOrder = true;
    std::vector<bool> TiedWithPrevious;

    // Called once the row's key is listed.
    void operator()(QStringView Text)
    {
        const size_t Row = FKeys.size() - 1;
        if (Row > 0) {
            const int C = CompareToPrevious(Text);
            if (C < 0 || (C == 0 && FKeys[Row - 1] > FKeys[Row]))
                InOrder = false;
            TiedWithPrevious.push_back(C == 0);
        } else {
            TiedWithPrevious.push_back(false);
        }
        FPreviousNull = Text.isNull();
        FPrevious.assign(reinterpret_cast<const char16_t *>(Text.utf16()), size_t(Text.size()));
    }

private:
    static char16_t Upper(char16_t C) { return C >= u'a' && C <= u'z' ? char16_t(C - 32) : C; }
    int CompareToPrevious(QStringView Text) const
    {
        if (FPreviousNull || Text.isNull())
            return int(FPreviousNull) - int(Text.isNull());
        const size_t N = std::min(FPrevious.size(), size_t(Text.size()));
        for (size_t I = 0; I < N; ++I) {
            const char16_t A = Upper(FPrevious[I]);
            const char16_t B = Upper(Text[qsizetype(I)].unicode());
            if (A != B)
                return A < B ? 1 : -1;
        }
        return FPrevious.size() == size_t(Text.size()) ? 0 : (FPrevious.size() < size_t(Text.size()) ? 1 : -1);
    }

    const std::vector<qint64> &FKeys;
    std::u16string FPrevious;
    bool FPreviousNull = false;
};

// The descending sorted select keeps equal texts by ascending key.
void ReverseKeepingTies(std::vector<qint64> &Keys, const std::vector<bool> &TiedWithPrevious)
{
    std::vector<qint64> Out;
    Out.reserve(Keys.size());
    size_t End = Keys.size();
    while (End > 0) {
        size_t Begin = End - 1;
        while (Begin > 0 && TiedWithPrevious[Begin])
            --Begin;
        Out.insert(Out.end(), Keys.begin() + qsizetype(Begin), Keys.begin() + qsizetype(End));
        End = Begin;
    }
    Keys.swap(Out);
}

} // namespace

// ---------------------------------------------------------------- statements

QString TExpTable::OrderByFor(int SortLang, bool Ascending, int DefaultSlot, const TSchemaDialect &D)
{
    const int Slot = SortLang < 0 ? DefaultSlot : SortLang;
    QString S;
    if (Slot > 0)
        S = D.Version2 ? QStringLiteral("order by upper(") + SortColumn(Slot) + QLatin1Char(')')
                       : QStringLiteral("order by ") + SortColumn(Slot);
    else
        S = QStringLiteral("order by iExpNum");
    if (!Ascending)
        S += QStringLiteral(" desc");
    return S;
}

QStringList TExpTable::SplitLanguageOrder(const QString &Text)
{
    QStringList Pieces;
    Split(Text, Pieces, QStringLiteral("/"), true);
    return Pieces;
}

// ---------------------------------------------------------------- TExpTable

TExpTable::TExpTable(TDatabase &Db, qint64 Number) : TExpSchema(Db, Number, false)
{
    FDeletions = Database.Deletions(GlosNum);
    GlosTable = TGlosTable::OpenStored(Database, GlosNum);
    CheckNumber(GlosNum);
    FUsedSlots = TGlosTable::UsedLanguages(*GlosTable->DataSet);
    FMemoExp = GlosTable->DataSet->FieldByName(MemoExpField)->AsBoolean();
    FGlossaryName = GlosTable->GetText(GlosNameField);
    // Rows of a deleted glossary are not shown any longer: the next glossary made may
    // take its number, and its rows would be read in their place.
    QObject::connect(&Database, &TDatabase::GlossaryDeleted, Query, [this](qint64 Num) {
        if (Num == this->GlosNum)
            Query->Close();
    });
    // What is done through the closed rows of a deleted glossary says so in its words.
    Query->OnClosedUse = [this] { CheckGlossary(); };
    // The glossary is named in those words as it was last called.
    QObject::connect(&Database, &TDatabase::GlossaryRenamed, Query, [this](qint64 Num) {
        if (Num != this->GlosNum || GlossaryDeleted())
            return;
        try {
            FGlossaryName = TGlosTable::OpenStored(Database, GlosNum)->GetText(GlosNameField);
        } catch (const Exception &) {
            // A name that cannot be read now leaves the one read before.
        }
    });
    // The glossary's row as read stays for what the window shows, but is never
    // written to a glossary that took its number.
    GlosTable->DataSet->BeforeEdit = [this](TDbDataSet &) { CheckGlossary(); };
}

bool TExpTable::GlossaryDeleted() const
{
    return Database.Deletions(GlosNum) != FDeletions;
}

void TExpTable::CheckGlossary() const
{
    if (GlossaryDeleted())
        throw EGlossaryDeleted(FGlossaryName);
}

void TExpTable::BeforeDelete(TDbDataSet &D)
{
    CheckGlossary();
    TExpSchema::BeforeDelete(D);
}

void TExpTable::BeforeInsert(TDbDataSet &D)
{
    CheckGlossary();
    TExpSchema::BeforeInsert(D);
}

TExpTable::~TExpTable()
{
    // The query outlives this object's own members.
    Query->OnClosedUse = nullptr;
    GlosTable.reset();
}

void TExpTable::CreateTable(const TDbDataSet &GlosRow)
{
    CreateTable(TGlosTable::UsedLanguages(GlosRow));
}

QList<int> TExpTable::DisplayOrder() const
{
    QList<int> Order;
    const TDbField *Stored = GlosTable->DataSet->FieldByName(LangOrderField);
    const QVariant V = Stored->Value();
    if (!DbValue::IsNull(V) && V.typeId() != QMetaType::QByteArray) {
        for (const QString &Piece : SplitLanguageOrder(V.toString())) {
            bool Ok = false;
            const int Slot = Piece.toInt(&Ok);
            if (Ok && QString::number(Slot) == Piece && SlotUsed(Slot) && !Order.contains(Slot))
                Order << Slot;
        }
    }
    for (int Slot : FUsedSlots)
        if (!Order.contains(Slot))
            Order << Slot;
    return Order;
}

int TExpTable::DefaultSortSlot() const
{
    const QList<int> Order = DisplayOrder();
    return Order.isEmpty() ? 0 : Order.first();
}

void TExpTable::DefineFields()
{
    Query->Close();
    Query->ClearFields();
    TDbField *F = Query->AddField(ExpNumField, Dialect.Version2 ? TFieldType::ftInteger : TFieldType::ftAutoInc);
    F->SetDisplayLabel(QStringLiteral("Expression Number"));
    F->Visible = false;
    F->InKey = Dialect.Version2;
    const bool Memo = !Dialect.Version2 && FMemoExp;
    const TFieldType Kind = Memo ? TFieldType::ftWideMemo : TFieldType::ftWideString;
    for (int Slot : DisplayOrder()) {
        F = Query->AddField(ExpFieldName(Slot), Kind, Dialect.WideStringSize);
        F->SetDisplayLabel(ExpFieldName(Slot));
        F->DisplayWidth = 20;
        F->Tag = Slot;
        if (Memo)
            F->OnGetText = [](const TDbField &, const QVariant &) { return QString(); };
        F = Query->AddField(SortFieldName(Slot), Kind, Dialect.WideStringSize);
        F->SetDisplayLabel(QStringLiteral("Sort ") + QString::number(Slot));
        F->Visible = false;
    }
}

bool TExpTable::OpenSorted(int SortLang, bool Ascending)
{
    CheckGlossary();
    DefineFields();
    OrderByClause = OrderByFor(SortLang, Ascending, DefaultSortSlot(), Dialect);
    Query->ReadKeyOrder = nullptr;
    Query->RowOrder = {};
    FOpenSQL.clear();
    // Knowing the order of the keys before the open lets the query read rows by key.
    if (Dialect.Version2 && SelectClause == QStringLiteral("select *"))
        KeepKeyOrder(SortLang < 0 ? DefaultSortSlot() : SortLang, Ascending);
    const bool Found = BaseOpen();
    Query->AutoIncFieldName = ExpNumField;
    return Found;
}

bool TExpTable::Resort(int SortLang, bool Ascending)
{
    CheckGlossary();
    QStringList Fields{ExpNumField};
    for (int Slot : DisplayOrder())
        Fields << ExpFieldName(Slot) << SortFieldName(Slot);
    QStringList Open;
    for (const TDbField *F : Query->FieldList())
        Open << F->FieldName();
    const QString Rows = FromClause + QLatin1Char(' ') + WhereClause;
    if (!Dialect.Version2 || !Query->Active() || Query->State() != dsBrowse || SelectClause != QStringLiteral("select *")
        || !ParamQueue.isEmpty() || Query->SQL() != FOpenSQL || Rows != FOpenRows || Open != Fields)
        return OpenSorted(SortLang, Ascending);
    const QString OrderBy = OrderByFor(SortLang, Ascending, DefaultSortSlot(), Dialect);
    const int Slot = SortLang < 0 ? DefaultSortSlot() : SortLang;
    // The same rows in another order: as many keys as rows.
    std::vector<qint64> Keys;
    Keys.reserve(size_t(Query->RecordCount()));
    try {
        ReadOrderedKeys(Rows, Slot, Ascending, Keys);
    } catch (const EDatabaseError &) {
        return OpenSorted(SortLang, Ascending);
    }
    if (!Query->Reorder(SelectClause + QLatin1Char(' ') + Rows + QLatin1Char(' ') + OrderBy, std::move(Keys)))
        return OpenSorted(SortLang, Ascending);
    OrderByClause = OrderBy;
    KeepKeyOrder(Slot, Ascending);
    return !Query->IsEmpty();
}

void TExpTable::KeepKeyOrder(int Slot, bool Ascending)
{
    FOpenSQL = SelectText();
    FOpenRows = FromClause + QLatin1Char(' ') + WhereClause;
    Query->ReadKeyOrder = [this, Sql = FOpenSQL, Rows = FOpenRows, Slot, Ascending](std::vector<qint64> &Keys) {
        if (Query->SQL() != Sql)
            return false;
        ReadOrderedKeys(Rows, Slot, Ascending, Keys);
        return true;
    };
    // A posted row finds its place among the others by the same order.
    Query->RowOrder = {};
    static const QRegularExpression Where(QStringLiteral("^\\s*where\\s+(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch M = Where.match(WhereClause);
    if (FromClause.trimmed() == QStringLiteral("from ") + TableName() && (WhereClause.trimmed().isEmpty() || M.hasMatch()))
        Query->RowOrder = {FOpenSQL, TableName(), M.hasMatch() ? M.captured(1).trimmed() : QString(),
                           OrderByFor(Slot, Ascending, 0, Dialect)};
}

// The slot's index orders without regard to ASCII case (and compares as UTF-8);
// the sorted select orders by the upper-cased key (as UTF-16 code units). The two
// differ for keys with any of [\]^_` beside letters, or with characters from U+E000
// beside characters beyond U+FFFF: the index order is taken only when the keys it
// lists are in the sorted order, and the sorted select runs otherwise. A search
// result is not read through the index: its rows would be fetched one by one.
void TExpTable::ReadOrderedKeys(const QString &Rows, int Slot, bool Ascending, std::vector<qint64> &Keys)
{
    const QString Desc = Ascending ? QString() : QStringLiteral(" desc");
    const bool Whole = Rows.trimmed() == QStringLiteral("from ") + TableName();
    if (Whole && Keys.capacity() == 0) {
        // The highest number tells about how many rows there are (a look at the end of
        // the table): room made for them at once, not as the list grows. Room never
        // filled costs address space only.
        std::vector<qint64> Highest;
        Query->ReadKeyList(QStringLiteral("select max(iExpNum) ") + Rows, Highest);
        constexpr qint64 MostReserved = qint64(1) << 26;
        if (!Highest.empty() && Highest.front() > 0)
            Keys.reserve(size_t(std::min(Highest.front(), MostReserved)));
    }
    if (Slot <= 0) {
        Query->ReadKeyList(QStringLiteral("select iExpNum ") + Rows + QStringLiteral(" order by iExpNum") + Desc, Keys);
        return;
    }
    if (Whole) {
        const QString Column = SortColumn(Slot);
        TSortedOrderCheck Check(Keys);
        Query->ReadKeyList(QStringLiteral("select iExpNum, ") + Column + QLatin1Char(' ') + Rows + QStringLiteral(" order by ")
                               + Column + QStringLiteral(" collate nocase"),
                           Keys, std::ref(Check));
        if (Check.InOrder) {
            if (!Ascending)
                ReverseKeepingTies(Keys, Check.TiedWithPrevious);
            return;
        }
    }
    // Equal texts by key, as the index lists them.
    Query->ReadKeyList(QStringLiteral("select iExpNum ") + Rows + QLatin1Char(' ') + OrderByFor(Slot, Ascending, 0, Dialect)
                           + QStringLiteral(", iExpNum"),
                       Keys);
}

QString TExpTable::SelectAll()
{
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from ") + TableName();
    WhereClause.clear();
    OrderByClause = OrderByFor(-1, true, DefaultSortSlot(), Dialect);
    return SelectText();
}

bool TExpTable::OpenAll()
{
    CheckGlossary();
    SelectAll();
    return OpenSorted(-1, true);
}

void TExpTable::SetLanguageOrder(const QStringList &Order)
{
    QString Text = DbValue::EmptyText();
    for (const QString &Item : Order) {
        if (!IsBlank(Text))
            Text += QLatin1Char('/');
        Text += Item;
    }
    // The order is the window's own: it replaces what another window may have stored
    // meanwhile, on the row as it is stored now.
    RefreshGlossaryRow();
    GlosTable->DataSet->Edit();
    GlosTable->SetValue(LangOrderField, Text);
    GlosTable->DataSet->Post();
}

QString TExpTable::SortKey(const QString &Text)
{
    // The rules live in Database.SortRules, so one rule object serves every post and search.
    if (!FSortConf)
        FSortConf = MakeTable<TSortConfTable>(Database);
    return FSortConf->MakeSortKey(Text);
}

bool TExpTable::DuplicateExists()
{
    // Equality over no languages at all would make every row a duplicate.
    if (FUsedSlots.isEmpty())
        return false;
    auto Other = MakeTable<TExpTable>(Database, GlosNum);
    Other->SelectClause = QStringLiteral("select iExpNum");
    Other->FromClause = QStringLiteral("from ") + TableName();
    Other->WhereClause = QStringLiteral("where ");
    Other->OrderByClause.clear();
    if (DataSet->State() == dsEdit)
        Other->WhereClause += QStringLiteral("iExpNum <> ")
                              + Other->AddParam(DataSet->FieldByName(ExpNumField)->AsLargeInt(), TFieldType::ftLargeint)
                              + QStringLiteral(" and ");
    QStringList Conditions;
    for (int Slot : FUsedSlots)
        Conditions << QStringLiteral("Trim(") + ExpFieldName(Slot) + QStringLiteral(") = ")
                          + Other->AddParam(GetValue(ExpFieldName(Slot)), TFieldType::ftWideString);
    Other->WhereClause += Conditions.join(QStringLiteral(" and "));
    return Other->Open();
}

void TExpTable::RefreshGlossaryRow()
{
    CheckGlossary();
    TDbDataSet *Row = GlosTable->DataSet;
    if (Row->State() != dsBrowse)
        return;
    Row->Refresh();
    if (Row->IsEmpty())
        throw EGlossaryDeleted(FGlossaryName);
}

void TExpTable::BeforePost(TDbDataSet &D)
{
    CheckGlossary();
    for (int Slot : FUsedSlots) {
        TDbField *Exp = D.FieldByName(ExpFieldName(Slot));
        TDbField *Sort = D.FieldByName(SortFieldName(Slot));
        if (Exp->IsNull())
            Exp->SetValue(QStringLiteral(" "));
        QString Key;
        try {
            Key = SortKey(Exp->AsString());
        } catch (const EVariantTypeCastError &) {
            Key = QStringLiteral(" ");
        }
        Sort->SetValue(Key);
    }
    if (Database.Config.CheckForDuplicateExpressions && DuplicateExists()) {
        D.Cancel();
        throw EDuplicatesNotAllowed();
    }
}

QString TExpTable::BuildSearchCondition(int Lang, const QString &Text, bool FullWord)
{
    const QString K = SortKey(Text);
    // The longest pattern is the key and two characters, four for a full word.
    const int Limit = Database.Connection ? Database.Connection->LikePatternLimit() : 0;
    if (Limit > 0 && K.toUtf8().size() + (FullWord ? 4 : 2) > Limit)
        throw ESearchTextTooLong();
    const QString C = SortColumn(Lang);
    if (!FullWord)
        return C + QStringLiteral(" like ") + AddParam(QStringLiteral("%") + K + QStringLiteral("%"), TFieldType::ftWideString);
    auto Like = [&](const QString &Pattern) { return C + QStringLiteral(" like ") + AddParam(Pattern, TFieldType::ftWideString); };
    QStringList Terms;
    Terms << Like(K + QStringLiteral(" %"));
    Terms << C + QStringLiteral(" = ") + AddParam(K, TFieldType::ftWideString);
    Terms << Like(QStringLiteral("% ") + K);
    Terms << Like(QStringLiteral("% ") + K + QStringLiteral(" %"));
    static const QString Marks = QStringLiteral(".?!;:,");
    for (QChar M : Marks)
        Terms << Like(K + M + QLatin1Char('%'));
    for (QChar M : Marks)
        Terms << Like(QStringLiteral("% ") + K + M + QLatin1Char('%'));
    return QLatin1Char('(') + Terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

bool TExpTable::Search(int Lang, const QString &Text, bool FullWord)
{
    CheckGlossary();
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from ") + TableName();
    SetSearchCondition(Lang, Text, FullWord);
    return OpenSorted(-1, true);
}

bool TExpTable::SearchRows(int Lang, const QString &Text, bool FullWord,
                           const std::function<void(const TDbRowView &Row)> &OnRow)
{
    CheckGlossary();
    if (Dialect.Version2) {
        // Only what a hit shows is read, in one statement, in the order of the keys
        // of Search's result (ties by key).
        DefineFields();
        QStringList Columns{ExpNumField};
        for (int Slot : DisplayOrder())
            Columns << ExpFieldName(Slot);
        QList<int> Fields;
        for (const QString &C : Columns)
            Fields << Query->FieldByName(C)->FieldNo();
        SelectClause = QStringLiteral("select ") + Columns.join(QStringLiteral(", "));
        FromClause = QStringLiteral("from ") + TableName();
        SetSearchCondition(Lang, Text, FullWord);
        const int Slot = DefaultSortSlot();
        OrderByClause = OrderByFor(Slot, true, 0, Dialect);
        if (Slot > 0)
            OrderByClause += QStringLiteral(", iExpNum");
        SetQueryText();
        bool Found = false;
        if (Query->ReadThrough(Fields, [&](const TDbRowView &Row) {
                Found = true;
                OnRow(Row);
            }))
            return Found;
    }
    // The result of Search, row by row.
    class TResultRow : public TDbRowView {
    public:
        explicit TResultRow(const TDbDataSet &D) : FD(D), FFields(size_t(D.FieldCount()), nullptr)
        {
            for (const TDbField *F : D.FieldList())
                FFields[size_t(F->FieldNo())] = F;
        }
        QVariant Value(int FieldNo) const override
        {
            const TDbField *F = FieldNo >= 0 && size_t(FieldNo) < FFields.size() ? FFields[size_t(FieldNo)] : nullptr;
            return F ? FD.ReadValueAt(Row, F) : QVariant();
        }
        int Row = 0;

    private:
        const TDbDataSet &FD;
        std::vector<const TDbField *> FFields;
    };
    const bool Found = Search(Lang, Text, FullWord);
    TResultRow Row(*DataSet);
    for (; Row.Row < DataSet->RecordCount(); ++Row.Row)
        OnRow(Row);
    return Found;
}

void TExpTable::SetSearchCondition(int Lang, const QString &Text, bool FullWord)
{
    WhereClause = QStringLiteral("where ");
    int Count = 0;
    try {
        if (Lang == -1) {
            for (int Slot : FUsedSlots) {
                if (Count > 0)
                    WhereClause += QStringLiteral(" or ");
                WhereClause += BuildSearchCondition(Slot, Text, FullWord);
                ++Count;
            }
            // No language to search in: an empty result rather than a broken statement.
            if (Count == 0)
                WhereClause += QStringLiteral("0 = 1");
        } else {
            WhereClause += BuildSearchCondition(Lang, Text, FullWord);
        }
    } catch (const ESearchTextTooLong &) {
        ClearParamQueue();
        WhereClause.clear();
        throw;
    }
    if (FullWord && !Dialect.Version2 && Count > 6) {
        ClearParamQueue();
        WhereClause.clear();
        throw ETooManyFieldsFullWordSearch();
    }
}
