// TDbQuery: a dataset over one statement on the shared connection, fetched whole or
// read a page at a time by key, writing posted rows back to its base table.

#include "DbConnection.h"
#include "DbDataSet.h"
#include "DbTransaction.h"
#include "DbValue.h"
#include "Exceptions.h"
#include "SQLiteNative.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>

// ---------------------------------------------------------------- TDbQuery

namespace {

// A value read for a field: text fields hold text whatever the column stored.
QVariant FieldValue(QVariant V, bool Text)
{
    if (Text && V.typeId() != QMetaType::QString && V.typeId() != QMetaType::QByteArray)
        return QVariant(V.toString());
    return V;
}

} // namespace

// Where each field's value stands in a statement's columns, matched by name.
class TColumnMap {
public:
    // Only the listed fields are looked for when Only is given.
    TColumnMap(const TSQLiteStatement &St, const std::vector<std::unique_ptr<TDbField>> &Fields, const QList<int> &Only = {})
        : FColumn(Fields.size(), -1), FText(Fields.size(), false)
    {
        const int Count = St.ColumnCount();
        QStringList Names;
        for (int C = 0; C < Count; ++C)
            Names << St.ColumnName(C).remove(QLatin1Char('"'));
        for (size_t No = 0; No < Fields.size(); ++No) {
            if (!Only.isEmpty() && !Only.contains(int(No)))
                continue;
            const TDbField *F = Fields[No].get();
            for (int C = 0; C < Count && FColumn[No] < 0; ++C)
                if (Names[C].compare(F->FieldName(), Qt::CaseInsensitive) == 0)
                    FColumn[No] = C;
            if (FColumn[No] < 0)
                throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(F->FieldName()));
            FText[No] = F->IsText();
        }
    }

    // The statement's column of the field; -1 when it is not looked for.
    int Column(int No) const { return No >= 0 && size_t(No) < FColumn.size() ? FColumn[size_t(No)] : -1; }
    // The current row's value of the field, as the driver path reads it.
    QVariant Value(const TSQLiteStatement &St, int No) const
    {
        const int C = Column(No);
        if (C < 0)
            return QVariant();
        QVariant V = St.Value(C);
        return V.isValid() ? FieldValue(std::move(V), FText[size_t(No)]) : V;
    }

    // The current row's values by field number, as the driver path reads them.
    QList<QVariant> Read(const TSQLiteStatement &St) const
    {
        QList<QVariant> Values(qsizetype(FColumn.size()));
        for (size_t No = 0; No < FColumn.size(); ++No) {
            if (FColumn[No] < 0)
                continue;
            QVariant V = St.Value(FColumn[No]);
            if (V.isValid())
                Values[qsizetype(No)] = FieldValue(std::move(V), FText[No]);
        }
        return Values;
    }

private:
    std::vector<int> FColumn;
    std::vector<bool> FText;
};

namespace {

bool IsNameStart(QChar C) { return C.isLetter() || C == QLatin1Char('_'); }
bool IsNameChar(QChar C) { return C.isLetterOrNumber() || C == QLatin1Char('_'); }

// Replaces every ":Name" outside quotes by "?" and lists the names in text order.
void ParseParams(const QString &Text, QString &Out, QStringList &Names)
{
    Out.clear();
    Out.reserve(Text.size());
    Names.clear();
    QChar Quote;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text[I];
        if (!Quote.isNull()) {
            Out += C;
            if (C == Quote)
                Quote = QChar();
            continue;
        }
        if (C == QLatin1Char('\'') || C == QLatin1Char('"')) {
            Quote = C;
            Out += C;
            continue;
        }
        if (C == QLatin1Char(':') && I + 1 < Text.size() && IsNameStart(Text[I + 1])
            && (I == 0 || (Text[I - 1] != QLatin1Char(':') && !IsNameChar(Text[I - 1])))) {
            qsizetype J = I + 1;
            while (J < Text.size() && IsNameChar(Text[J]))
                ++J;
            Names << Text.mid(I + 1, J - I - 1);
            Out += QLatin1Char('?');
            I = J - 1;
            continue;
        }
        Out += C;
    }
}

QVariant ParamValueForBind(const TDbParam &P)
{
    if (DbValue::IsNull(P.Value))
        return DbValue::ToSql(QVariant());
    switch (P.DataType) {
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return QVariant(P.Value.toLongLong());
    case TFieldType::ftWideString:
    case TFieldType::ftWideMemo:
        return QVariant(DbValue::NonNull(P.Value.toString()));
    default:
        return DbValue::ToSql(P.Value);
    }
}

} // namespace

TDbQuery::TDbQuery(TDbConnection *Connection, QObject *Parent) : TDbDataSet(Parent), FConnection(Connection) {}

TDbQuery::~TDbQuery() = default;

void TDbQuery::SetSQL(const QString &Text)
{
    if (Active())
        Close();
    FSQL = Text;
    QStringList Names;
    ParseParams(Text, FExecSQL, Names);
    FMarkerNames = Names;
    QList<TDbParam> NewParams;
    for (const QString &N : Names) {
        bool Seen = false;
        for (const TDbParam &P : NewParams)
            if (P.Name.compare(N, Qt::CaseInsensitive) == 0)
                Seen = true;
        if (Seen)
            continue;
        TDbParam P;
        P.Name = N;
        if (const TDbParam *Old = FindParam(N)) {
            P.DataType = Old->DataType;
            P.Value = Old->Value;
        }
        NewParams << P;
    }
    FParams = NewParams;
}

TDbParam *TDbQuery::FindParam(const QString &Name)
{
    for (TDbParam &P : FParams)
        if (P.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &P;
    return nullptr;
}

TDbParam &TDbQuery::ParamByName(const QString &Name)
{
    TDbParam *P = FindParam(Name);
    if (!P)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(Name));
    return *P;
}

void TDbQuery::Prepare(QSqlQuery &Q, const QString &Text, const QList<QVariant> &Values) const
{
    if (!FConnection || !FConnection->Connected())
        throw EDatabaseError(QStringLiteral("No database connection"));
    FConnection->CountStatement();
    if (!Q.prepare(Text))
        throw FConnection->Failure(Q.lastError());
    const bool SQLite = FConnection->Dialect() == TDbConnection::dlSQLite;
    for (const QVariant &V : Values)
        Q.addBindValue(SQLite ? ShieldByteOrderMark(V) : V);
}

// The parameters' values in the order of their markers.
QList<QVariant> TDbQuery::BindValues(const QStringList &Names)
{
    QList<QVariant> Values;
    Values.reserve(Names.size());
    for (const QString &N : Names)
        Values << ParamValueForBind(ParamByName(N));
    return Values;
}

TSQLiteStatement TDbQuery::PrepareNative(const QString &Sql, const QList<QVariant> &Values) const
{
    TSQLiteStatement St = TSQLiteStatement::Prepare(NativeSQLiteHandle(FConnection), Sql);
    if (!St.Prepared() || St.ParameterCount() != Values.size())
        return TSQLiteStatement();
    for (int I = 0; I < Values.size(); ++I)
        if (!St.Bind(I + 1, Values[I]))
            return TSQLiteStatement();
    return St;
}

// Reads a SQLite result straight from the connection's handle into defined fields,
// skipping the driver's per-row copy of every column. Declines (false, nothing
// fetched) whenever the driver path would behave differently or report the error.
bool TDbQuery::FetchSQLite(const QList<QVariant> &Values)
{
    if (FFieldStore.empty())
        return false;
    TSQLiteStatement St = PrepareNative(FExecSQL, Values);
    if (!St.Prepared())
        return false;
    FConnection->CountStatement();
    const TColumnMap Map(St, FFieldStore);
    while (St.Step())
        FRows.Append(Map.Read(St));
    return true;
}

// A paged result: the keys of the rows in order, each row read by its key when it
// is first looked at. Declines (false, nothing read) when the table object knows
// no order of keys or the rows cannot be read by key straight from SQLite.
bool TDbQuery::OpenPaged()
{
    if (!ReadKeyOrder || FFieldStore.empty() || !KeyField())
        return false;
    FPageSql = PageSql();
    const auto St = FConnection ? FConnection->KeptStatement(FPageSql) : nullptr;
    if (!St || St->ParameterCount() != 1)
        return false;
    std::vector<qint64> Keys;
    try {
        FPageColumns = std::make_unique<TColumnMap>(*St, FFieldStore);
        if (!ReadKeyOrder(Keys))
            return false;
    } catch (const EDatabaseError &) {
        // The full select reports what is wrong.
        return false;
    }
    FRows.SetKeys(std::move(Keys), this);
    return true;
}

QString TDbQuery::PageSql() const
{
    QStringList Names;
    for (const auto &F : FFieldStore)
        Names << Quoted(F->FieldName());
    return QStringLiteral("select ") + Names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + Quoted(TableName())
           + QStringLiteral(" where ") + Quoted(KeyField()->FieldName()) + QStringLiteral(" = ?");
}

void TDbQuery::ReadRows(const std::vector<TDbRecord *> &Rows)
{
    const auto St = FConnection ? FConnection->KeptStatement(FPageSql) : nullptr;
    if (!St)
        throw EDatabaseError(QStringLiteral("The rows of this result can no longer be read"));
    FConnection->CountStatement();
    const int KeyNo = KeyField()->FieldNo();
    for (TDbRecord *R : Rows) {
        St->Reset();
        St->Bind(1, QVariant(R->Key));
        if (St->Step()) {
            R->Values = FPageColumns->Read(*St);
        } else {
            R->Values.resize(qsizetype(FFieldStore.size()));
            R->Values[KeyNo] = QVariant(R->Key);
        }
    }
    // A statement left on a row would keep the database's read lock.
    St->Reset();
}

bool TDbQuery::CanRead() const
{
    return FConnection && FConnection->KeptStatement(FPageSql);
}

// Reads (key, value) of the whole table once and matches them as the fetched rows
// are matched, then takes the first matching row in the result's order.
int TDbQuery::LocatePaged(TDbField *F, const QVariant &Value, int Options)
{
    const int No = F->FieldNo();
    const TDbField *Key = KeyField();
    std::unordered_set<qint64> Matching;
    if (F != Key) {
        const QString Sql = QStringLiteral("select ") + Quoted(Key->FieldName()) + QStringLiteral(", ")
                            + Quoted(F->FieldName()) + QStringLiteral(" from ") + Quoted(TableName());
        TSQLiteStatement St = PrepareNative(Sql, {});
        if (!St.Prepared())
            throw EDatabaseError(QStringLiteral("The rows of this result can no longer be read"));
        FConnection->CountStatement();
        const TColumnMap Map(St, FFieldStore, {No});
        while (St.Step())
            if (LocateMatch(Map.Read(St).value(No), Value, Options))
                Matching.insert(St.Int64(0));
    }
    for (int I = 0; I < FRows.Count(); ++I) {
        const TRecord R = FRows[I];
        if (!R.Values.isEmpty() ? LocateMatch(R.Values.value(No), Value, Options)
                                : R.Keyed && (F == Key ? LocateMatch(QVariant(R.Key), Value, Options) : Matching.count(R.Key) > 0))
            return I;
    }
    return -1;
}

void TDbQuery::DoOpen()
{
    FChangesSeen = TotalChanges(FConnection);
    FUnplaced.clear();
    FOrderLost = false;
    if (OpenPaged())
        return;
    const QList<QVariant> Values = BindValues(FMarkerNames);
    if (!FetchSQLite(Values))
        FetchDriver(Values);
    if (!AutoIncFieldName.isEmpty())
        if (TDbField *F = FindField(AutoIncFieldName))
            F->InKey = true;
}

// Reads the result through the Qt Sql driver, defining the fields from it when none are.
void TDbQuery::FetchDriver(const QList<QVariant> &Values)
{
    QSqlQuery Q(FConnection ? FConnection->Database() : QSqlDatabase());
    Q.setForwardOnly(true);
    Prepare(Q, FExecSQL, Values);
    if (!Q.exec())
        throw FConnection->Failure(Q.lastError());
    const QSqlRecord Rec = Q.record();
    if (FFieldStore.empty()) {
        for (int I = 0; I < Rec.count(); ++I) {
            TFieldType T;
            switch (Rec.field(I).metaType().id()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                T = TFieldType::ftInteger;
                break;
            case QMetaType::Double:
                T = TFieldType::ftFloat;
                break;
            case QMetaType::QByteArray:
                T = TFieldType::ftBlob;
                break;
            case QMetaType::Bool:
                T = TFieldType::ftBoolean;
                break;
            default:
                T = TFieldType::ftWideString;
            }
            QString Name = Rec.fieldName(I);
            if (FindField(Name))
                Name += QStringLiteral("_%1").arg(I);
            AddField(Name, T);
        }
        FFieldsFromResult = true;
    }
    const int N = int(FFieldStore.size());
    std::vector<int> Column(size_t(N), -1);
    std::vector<bool> TextField(size_t(N), false);
    for (int No = 0; No < N; ++No) {
        const TDbField *F = FFieldStore[size_t(No)].get();
        Column[size_t(No)] = FFieldsFromResult ? No : Rec.indexOf(F->FieldName());
        if (Column[size_t(No)] < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(F->FieldName()));
        TextField[size_t(No)] = F->IsText();
    }
    while (Q.next()) {
        QList<QVariant> Row(N);
        for (int No = 0; No < N; ++No) {
            QVariant V = Q.value(Column[size_t(No)]);
            if (!V.isNull())
                Row[No] = FieldValue(std::move(V), TextField[size_t(No)]);
        }
        FRows.Append(std::move(Row));
    }
    if (Q.lastError().isValid())
        throw FConnection->Failure(Q.lastError());
}

void TDbQuery::ExecSQL()
{
    if (Active())
        Close();
    const QList<QVariant> Values = BindValues(FMarkerNames);
    QSqlQuery Q(FConnection ? FConnection->Database() : QSqlDatabase());
    Prepare(Q, FExecSQL, Values);
    if (!Q.exec())
        throw FConnection->Failure(Q.lastError());
    FRowsAffected = Q.numRowsAffected();
}

void TDbQuery::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    const TDbBookmark B = GetBookmark();
    const int OldRow = FCurrent;
    NotifyAboutToRelayout();
    FRows.Clear();
    try {
        DoOpen();
    } catch (...) {
        ResetAfterFailedRead();
        throw;
    }
    FinishReread(B, OldRow);
}

// The current row after a re-read: the bookmarked one, else the one at the same place.
void TDbQuery::FinishReread(const TDbBookmark &B, int OldRow)
{
    const int Row = RowOfBookmark(B);
    FinishReread(Row >= 0 || FRows.Empty() ? Row : std::clamp(OldRow, 0, FRows.Count() - 1));
}

// The rows are in order again, Row the current one.
void TDbQuery::FinishReread(int Row)
{
    FUnplaced.clear();
    FOrderLost = false;
    FCurrent = Row;
    FEof = FBof = FRows.Empty();
    NotifyRelayout();
    NotifyCurrent();
    if (!FRows.Empty())
        DoAfterScroll();
}

// Whether nothing but this dataset's own posts has written to the database since
// its rows were read.
bool TDbQuery::RowsCurrent() const
{
    return FChangesSeen >= 0 && FChangesSeen == TotalChanges(FConnection);
}

void TDbQuery::RefreshOrder()
{
    CheckActive();
    CheckBrowseMode();
    if (FState == dsBrowse && PlacePosted())
        return;
    const TDbField *Key = KeyField();
    std::vector<qint64> Keys;
    bool Read = false;
    if (ReadKeyOrder && Key && FState == dsBrowse) {
        // Mostly the same rows: about as many keys.
        Keys.reserve(size_t(FRows.Count()));
        try {
            Read = ReadKeyOrder(Keys);
        } catch (const EDatabaseError &) {
            Read = false;
        }
    }
    TDbRowOrder Order;
    const bool Current = Read && RowsCurrent();
    if (Current && FRows.OrderOfKeys(Keys, Key->FieldNo(), Order))
        MoveRows(Order, Keys);
    else if (Read && FRows.Paged())
        SetKeyOrder(Keys, Current);
    else
        Refresh();
}

// Moves the row posted since the rows were in order to its place, or out of the rows
// when it no longer meets the condition; false, with nothing changed, when that
// cannot be done without reading the order of every key again.
bool TDbQuery::PlacePosted()
{
    const TDbField *K = KeyField();
    if (!ReadKeyOrder || !K || RowOrder.Sql.isEmpty() || RowOrder.Sql != FSQL || FOrderLost || FUnplaced.size() > 1
        || !RowsCurrent())
        return false;
    const int KeyNo = K->FieldNo();
    int From = -1, To = -1;
    if (!FUnplaced.empty()) {
        const qint64 Key = FUnplaced.front();
        From = FRows.RowOfKey(Key, KeyNo, FCurrent);
        if (From >= 0) {
            const std::optional<bool> Meets = RowOrder.Condition.isEmpty() ? true : MeetsCondition(Key);
            if (!Meets)
                return false;
            if (*Meets) {
                To = FRows.Place(From, KeyNo, [&](qint64 Other) { return SortsBefore(Other, Key); });
                if (To < 0)
                    return false;
            }
        }
    }
    int Row = FCurrent;
    NotifyAboutToRelayout();
    if (From >= 0 && To < 0) {
        FRows.Erase(From);
        if (Row > From)
            --Row;
        else if (Row == From)
            Row = FRows.Empty() ? -1 : std::min(Row, FRows.Count() - 1);
    } else if (From >= 0) {
        FRows.Move(From, To);
        if (Row == From)
            Row = To;
        else if (From < Row && Row <= To)
            --Row;
        else if (To <= Row && Row < From)
            ++Row;
    }
    FinishReread(Row);
    return true;
}

// Whether the row with Key sorts before the row with Posted in the result's order:
// SQLite orders the two as the full read orders all.
std::optional<bool> TDbQuery::SortsBefore(qint64 Key, qint64 Posted) const
{
    const QString KeyName = Quoted(KeyField()->FieldName());
    const QString Sql = QStringLiteral("select ") + KeyName + QStringLiteral(" from ") + Quoted(RowOrder.Table)
                        + QStringLiteral(" where ") + KeyName + QStringLiteral(" in (?, ?) ") + RowOrder.OrderBy
                        + QStringLiteral(", ") + KeyName;
    const auto St = FConnection ? FConnection->KeptStatement(Sql) : nullptr;
    if (!St || St->ParameterCount() != 2)
        return std::nullopt;
    FConnection->CountStatement();
    St->Reset();
    St->Bind(1, QVariant(Key));
    St->Bind(2, QVariant(Posted));
    std::optional<bool> Before;
    try {
        if (St->Step()) {
            const qint64 First = St->Int64(0);
            if (St->Step())
                Before = First == Key;
        }
    } catch (const EDatabaseError &) {
        Before.reset();
    }
    St->Reset();
    return Before;
}

// Whether the row with Key meets the result's condition.
std::optional<bool> TDbQuery::MeetsCondition(qint64 Key)
{
    QString Sql;
    QStringList Names;
    ParseParams(QStringLiteral("select count(*) from ") + Quoted(RowOrder.Table) + QStringLiteral(" where (")
                    + RowOrder.Condition + QStringLiteral(") and ") + Quoted(KeyField()->FieldName())
                    + QStringLiteral(" = ?"),
                Sql, Names);
    const auto St = FConnection ? FConnection->KeptStatement(Sql) : nullptr;
    if (!St || St->ParameterCount() != Names.size() + 1)
        return std::nullopt;
    std::optional<bool> Meets;
    try {
        const QList<QVariant> Values = BindValues(Names) << QVariant(Key);
        FConnection->CountStatement();
        St->Reset();
        for (int I = 0; I < Values.size(); ++I)
            if (!St->Bind(I + 1, Values[I]))
                return std::nullopt;
        if (St->Step())
            Meets = St->Int64(0) > 0;
    } catch (const EDatabaseError &) {
        Meets.reset();
    }
    St->Reset();
    return Meets;
}

// Notes a row this dataset wrote: it may have to move.
void TDbQuery::Posted(const TRecord &R)
{
    if (FOrderLost)
        return;
    const TDbField *K = KeyField();
    const QVariant V = K ? R.Values.value(K->FieldNo()) : QVariant();
    bool Ok = false;
    const qint64 Key = DbValue::IsNull(V) ? 0 : V.toLongLong(&Ok);
    if (Ok && std::find(FUnplaced.begin(), FUnplaced.end(), Key) == FUnplaced.end())
        FUnplaced.push_back(Key);
    // Beyond one row the order is read again.
    if (!Ok || FUnplaced.size() > 1) {
        FOrderLost = true;
        FUnplaced.clear();
    }
}

// Gives a paged result a new list of keys; the fetched values of rows still listed
// are kept when nothing else has written since they were read.
void TDbQuery::SetKeyOrder(const std::vector<qint64> &Keys, bool KeepFetched)
{
    const TDbBookmark B = GetBookmark();
    const int OldRow = FCurrent;
    NotifyAboutToRelayout();
    FRows.ReplaceKeys(Keys, KeepFetched);
    FChangesSeen = TotalChanges(FConnection);
    FinishReread(B, OldRow);
}

bool TDbQuery::Reorder(const QString &Text, std::vector<qint64> Keys)
{
    CheckActive();
    const TDbField *Key = KeyField();
    QString ExecSql;
    QStringList Names;
    ParseParams(Text, ExecSql, Names);
    TDbRowOrder Order;
    if (FState != dsBrowse || !Key || Names != FMarkerNames || !RowsCurrent()
        || !FRows.OrderOfKeys(Keys, Key->FieldNo(), Order))
        return false;
    FSQL = Text;
    FExecSQL = ExecSql;
    MoveRows(Order, Keys);
    return true;
}

// Puts the fetched rows in a new order, that of Keys.
void TDbQuery::MoveRows(TDbRowOrder &Order, std::vector<qint64> &Keys)
{
    const TDbBookmark B = GetBookmark();
    const int OldRow = FCurrent;
    NotifyAboutToRelayout();
    FRows.TakeOrder(Order, Keys);
    FinishReread(B, OldRow);
}

void TDbQuery::ReadKeyList(const QString &Sql, std::vector<qint64> &Keys, const std::function<void(QStringView)> &OnText)
{
    QString ExecSql;
    QStringList Names;
    ParseParams(Sql, ExecSql, Names);
    const QList<QVariant> Values = BindValues(Names);
    Keys.clear();
    TSQLiteStatement St = PrepareNative(ExecSql, Values);
    if (St.Prepared() && St.ColumnCount() >= (OnText ? 2 : 1)) {
        const bool BigEndian = OnText && StoresUtf16BigEndian(NativeSQLiteHandle(FConnection));
        FConnection->CountStatement();
        while (St.Step()) {
            Keys.push_back(St.Int64(0));
            if (OnText)
                OnText(St.Text(1, BigEndian));
        }
        return;
    }
    QSqlQuery Q(FConnection ? FConnection->Database() : QSqlDatabase());
    Q.setForwardOnly(true);
    Prepare(Q, ExecSql, Values);
    if (!Q.exec())
        throw FConnection->Failure(Q.lastError());
    while (Q.next()) {
        Keys.push_back(Q.value(0).toLongLong());
        if (OnText) {
            const QVariant V = Q.value(1);
            const QString Text = DbValue::IsNull(V) ? QString() : DbValue::NonNull(V.toString());
            OnText(QStringView(Text));
        }
    }
    if (Q.lastError().isValid())
        throw FConnection->Failure(Q.lastError());
}

namespace {

// The current row of a statement stepped through by ReadThrough.
class TStatementRow : public TDbRowView {
public:
    TStatementRow(const TSQLiteStatement &St, const TColumnMap &Map) : FSt(St), FMap(Map) {}
    QVariant Value(int FieldNo) const override { return FMap.Value(FSt, FieldNo); }
    bool IsNull(int FieldNo) const override
    {
        const int C = FMap.Column(FieldNo);
        return C < 0 || FSt.Type(C) == TSQLiteStatement::Null;
    }
    QStringView Text(int FieldNo) const override
    {
        const int C = FMap.Column(FieldNo);
        if (C >= 0 && FSt.Type(C) == TSQLiteStatement::TextValue) {
            const QStringView T = FSt.Text(C);
            // A null view is NULL: an empty stored text reads as "".
            return T.isNull() ? QStringView(u"") : T;
        }
        return TDbRowView::Text(FieldNo);
    }

private:
    const TSQLiteStatement &FSt;
    const TColumnMap &FMap;
};

} // namespace

bool TDbQuery::ReadThrough(const QList<int> &Fields, const std::function<void(const TDbRowView &Row)> &OnRow)
{
    if (Active())
        Close();
    const QList<QVariant> Values = BindValues(FMarkerNames);
    TSQLiteStatement St = PrepareNative(FExecSQL, Values);
    if (!St.Prepared())
        return false;
    FConnection->CountStatement();
    const TColumnMap Map(St, FFieldStore, Fields.isEmpty() ? QList<int>{-1} : Fields);
    const TStatementRow Row(St, Map);
    while (St.Step())
        OnRow(Row);
    return true;
}

QString TDbQuery::TableName() const
{
    if (!UpdateTableName.isEmpty())
        return UpdateTableName;
    static const QRegularExpression From(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto M = From.match(FSQL);
    if (!M.hasMatch())
        throw EDatabaseError(QStringLiteral("Cannot determine the table to update"));
    return M.captured(1);
}

QString TDbQuery::Quoted(const QString &Name) const
{
    return QuotedIdentifier(Name, FConnection ? FConnection->Dialect() : TDbConnection::dlSQLite);
}

// Locates the row as this dataset read it: by its key and the values it read for
// Checked, so that an update or delete never lands on a row another window or program
// has changed meanwhile, nor on a new row that took the number of a deleted one.
QString TDbQuery::WhereForRow(const QList<QVariant> &Stored, const QList<const TDbField *> &Checked,
                              QList<QVariant> &Values) const
{
    const TDbField *K = KeyField();
    QStringList Conds;
    const auto Condition = [&](const TDbField *F) {
        const QVariant &V = Stored.value(F->FieldNo());
        if (DbValue::IsNull(V)) {
            Conds << Quoted(F->FieldName()) + QStringLiteral(" is null");
        } else {
            Conds << Quoted(F->FieldName()) + QStringLiteral(" = ?");
            Values << DbValue::ToSql(V);
        }
    };
    if (!K) {
        // Key-less tables are located by every original value.
        for (const TDbField *F : FFieldList)
            Condition(F);
        return QStringLiteral(" where ") + Conds.join(QStringLiteral(" and "));
    }
    Conds << Quoted(K->FieldName()) + QStringLiteral(" = ?");
    Values << DbValue::ToSql(Stored.value(K->FieldNo()));
    // Long text and binary columns cannot be compared in the first format's SQL.
    const bool AnyType = FConnection && FConnection->Dialect() == TDbConnection::dlSQLite;
    for (const TDbField *F : Checked)
        if (F != K && (AnyType || (F->DataType() != TFieldType::ftWideMemo && F->DataType() != TFieldType::ftBlob)))
            Condition(F);
    return QStringLiteral(" where ") + Conds.join(QStringLiteral(" and "));
}

void TDbQuery::RunWrite(const QString &Sql, const QList<QVariant> &Values, bool ExpectOneRow, QVariant *InsertId)
{
    if (!FConnection || !FConnection->Connected())
        throw EDatabaseError(QStringLiteral("No database connection"));
    // Posts of one table repeat the same statement: keep it prepared.
    if (!FWriteQuery || FWriteSql != Sql || FWriteConnection != FConnection->ConnectionName()) {
        FWriteQuery.reset();
        auto Prepared = std::make_unique<QSqlQuery>(FConnection->Database());
        if (!Prepared->prepare(Sql))
            throw FConnection->Failure(Prepared->lastError());
        FWriteQuery = std::move(Prepared);
        FWriteSql = Sql;
        FWriteConnection = FConnection->ConnectionName();
    }
    FConnection->CountStatement();
    QSqlQuery &Q = *FWriteQuery;
    const bool SQLite = FConnection->Dialect() == TDbConnection::dlSQLite;
    for (int I = 0; I < Values.size(); ++I)
        Q.bindValue(I, SQLite ? ShieldByteOrderMark(Values[I]) : Values[I]);
    // A write meant for one row may find several (rows without a key that are alike
    // in every value): it runs in a savepoint that is undone unless exactly one changed.
    const qint64 ChangesBefore = TotalChanges(FConnection);
    TDbTransaction Savepoint(ExpectOneRow ? FConnection : nullptr);
    if (!Q.exec()) {
        const EDatabaseError Failed = FConnection->Failure(Q.lastError());
        FWriteQuery.reset();
        FWriteSql.clear();
        throw Failed;
    }
    if (ExpectOneRow) {
        const int N = Q.numRowsAffected();
        if (N == 0) {
            Savepoint.Rollback();
            throw RowNotFound(ChangesBefore);
        }
        if (N != 1)
            throw EDatabaseError(QStringLiteral("Update affected %1 rows instead of one").arg(N));
    }
    Savepoint.Commit();
    if (FChangesSeen >= 0 && FChangesSeen == ChangesBefore)
        FChangesSeen = TotalChanges(FConnection);
    if (InsertId)
        *InsertId = Q.lastInsertId();
}

// Why a write meant for one row found none, Changes being the rows the connection
// had written before it. The connection holds its file for itself: nothing but a write
// on it (another window's) changes a row after this dataset read it. With none since
// then, or when SQLite's check of the table finds damage, it is the file that hides the
// row or no longer matches what it gave for it: the file is damaged.
EDatabaseError TDbQuery::RowNotFound(qint64 Changes)
{
    const bool NothingWrittenSince = FChangesSeen >= 0 && FChangesSeen == Changes;
    if (NothingWrittenSince || FConnection->TableDamaged(TableName()))
        return FConnection->DamageFailure();
    return EDatabaseError(QStringLiteral("Record not found or changed by another user"));
}

void TDbQuery::DoPostInsert(TRecord &R)
{
    QStringList Cols;
    QList<QVariant> Values;
    for (TDbField *F : FFieldList) {
        if (!FieldAssigned(F))
            continue;
        Cols << Quoted(F->FieldName());
        Values << DbValue::ToSql(R.Values[F->FieldNo()]);
    }
    const QString Table = Quoted(TableName());
    QString Sql;
    if (Cols.isEmpty())
        Sql = QStringLiteral("insert into ") + Table + QStringLiteral(" default values");
    else
        Sql = QStringLiteral("insert into ") + Table + QStringLiteral(" (") + Cols.join(QStringLiteral(", "))
              + QStringLiteral(") Values (") + QStringList(Cols.size(), QStringLiteral("?")).join(QStringLiteral(", "))
              + QStringLiteral(")");
    QVariant NewId;
    TDbField *AutoInc = AutoIncFieldName.isEmpty() ? nullptr : FindField(AutoIncFieldName);
    if (!AutoInc)
        for (TDbField *F : FFieldList)
            if (F->DataType() == TFieldType::ftAutoInc)
                AutoInc = F;
    RunWrite(Sql, Values, false, AutoInc ? &NewId : nullptr);
    if (AutoInc && !FieldAssigned(AutoInc) && NewId.isValid())
        R.Values[AutoInc->FieldNo()] = QVariant(NewId.toLongLong());
    Posted(R);
}

void TDbQuery::DoPostEdit(TRecord &R, const QList<QVariant> &Old)
{
    QStringList Sets;
    QList<QVariant> Values;
    QList<const TDbField *> Changed;
    for (TDbField *F : FFieldList) {
        const int No = F->FieldNo();
        if (DbValue::SameValue(R.Values[No], Old.value(No)))
            continue;
        Sets << Quoted(F->FieldName()) + QStringLiteral(" = ?");
        Values << DbValue::ToSql(R.Values[No]);
        Changed << F;
    }
    if (Sets.isEmpty())
        return;
    // The fields written must still hold what was read: a value this dataset never saw
    // is not overwritten.
    QString Sql = QStringLiteral("update ") + Quoted(TableName()) + QStringLiteral(" set ") + Sets.join(QStringLiteral(", "));
    Sql += WhereForRow(Old, Changed, Values);
    RunWrite(Sql, Values, true, nullptr);
    Posted(R);
}

void TDbQuery::DoDelete(const TRecord &R, int)
{
    // The row deleted is the one the user saw: its shown values are still stored.
    QList<const TDbField *> Shown;
    for (const TDbField *F : FFieldList)
        if (F->Visible)
            Shown << F;
    QList<QVariant> Values;
    const QString Sql = QStringLiteral("delete from ") + Quoted(TableName()) + WhereForRow(R.Values, Shown, Values);
    RunWrite(Sql, Values, true, nullptr);
}
