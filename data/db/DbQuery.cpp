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

    // The current row's values by field number, as the driver path reads them.
    QList<QVariant> Read(const TSQLiteStatement &St) const
    {
        QList<QVariant> Values(qsizetype(FColumn.size()));
        for (size_t No = 0; No < FColumn.size(); ++No) {
            if (FColumn[No] < 0)
                continue;
            QVariant V = St.Value(FColumn[No]);
            if (!V.isValid())
                continue;
            if (FText[No] && V.typeId() != QMetaType::QString && V.typeId() != QMetaType::QByteArray)
                V = QVariant(V.toString());
            Values[qsizetype(No)] = std::move(V);
        }
        return Values;
    }

private:
    std::vector<int> FColumn;
    std::vector<bool> FText;
};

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
        throw EDatabaseError(SqlErrorText(Q.lastError()));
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

// Sql prepared on the connection's own SQLite handle with Values bound; false when
// the driver's path has to run it.
bool TDbQuery::PrepareNative(TSQLiteStatement &St, const QString &Sql, const QList<QVariant> &Values) const
{
    sqlite3 *Db = NativeSQLiteHandle(FConnection);
    if (!Db || !St.TryPrepare(Db, Sql) || St.ParameterCount() != Values.size())
        return false;
    for (int I = 0; I < Values.size(); ++I)
        if (!St.Bind(I + 1, Values[I]))
            return false;
    return true;
}

// Reads a SQLite result straight from the connection's handle into defined fields,
// skipping the driver's per-row copy of every column. Declines (false, nothing
// fetched) whenever the driver path would behave differently or report the error.
bool TDbQuery::FetchSQLite(const QList<QVariant> &Values)
{
    TSQLiteStatement St;
    if (FFieldStore.empty() || !PrepareNative(St, FExecSQL, Values))
        return false;
    FConnection->CountStatement();
    const TColumnMap Map(St, FFieldStore);
    while (St.Step()) {
        TRecord R;
        R.Values = Map.Read(St);
        R.Id = NextRowId();
        FRows.push_back(std::move(R));
    }
    return true;
}

// A paged result: the keys of the rows in order, each row read by its key when it
// is first looked at. Declines (false, nothing read) when the table object knows
// no order of keys or the rows cannot be read by key straight from SQLite.
bool TDbQuery::OpenPaged()
{
    const TDbField *Key = KeyField();
    TSQLiteStatement St;
    if (!ReadKeyOrder || FFieldStore.empty() || !Key || !PrepareNative(St, PageSql(), {QVariant(qint64(0))}))
        return false;
    std::vector<qint64> Keys;
    try {
        if (!ReadKeyOrder(Keys))
            return false;
    } catch (const EDatabaseError &) {
        // The full select reports what is wrong.
        return false;
    }
    FRows = UnfetchedRows(Keys);
    FPaged = true;
    FFetchedCount = 0;
    return true;
}

// The rows of a paged result with these keys, none of them fetched yet.
std::vector<TDbDataSet::TRecord> TDbQuery::UnfetchedRows(const std::vector<qint64> &Keys)
{
    std::vector<TRecord> Rows(Keys.size());
    for (size_t I = 0; I < Keys.size(); ++I) {
        Rows[I].Key = Keys[I];
        Rows[I].Keyed = true;
        Rows[I].Id = NextRowId();
    }
    return Rows;
}

QString TDbQuery::PageSql() const
{
    QStringList Names;
    for (const auto &F : FFieldStore)
        Names << F->FieldName();
    return QStringLiteral("select ") + Names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + TableName()
           + QStringLiteral(" where ") + KeyField()->FieldName() + QStringLiteral(" = ?");
}

void TDbQuery::FetchPage(int Row)
{
    const int Count = int(FRows.size());
    if (FFetchedCount + PageSize > CacheRows)
        DropFetched(Row);
    TSQLiteStatement St;
    if (!PrepareNative(St, PageSql(), {QVariant(qint64(0))}))
        throw EDatabaseError(QStringLiteral("The rows of this result can no longer be read"));
    FConnection->CountStatement();
    const TColumnMap Map(St, FFieldStore);
    const int KeyNo = KeyField()->FieldNo();
    const int First = Row - Row % PageSize;
    for (int I = First; I < std::min(First + PageSize, Count); ++I) {
        TRecord &R = FRows[size_t(I)];
        if (!R.Values.isEmpty() || !R.Keyed)
            continue;
        St.Reset();
        St.Bind(1, QVariant(R.Key));
        if (St.Step()) {
            R.Values = Map.Read(St);
        } else {
            // Gone from the table since the keys were read: a blank row with its key.
            R.Values.resize(qsizetype(FFieldStore.size()));
            R.Values[KeyNo] = QVariant(R.Key);
        }
        ++FFetchedCount;
    }
}

// Lets go of the values of fetched rows away from Row; the current row keeps them.
void TDbQuery::DropFetched(int Row)
{
    const int Near = CacheRows / 4;
    FFetchedCount = 0;
    for (int I = 0; I < int(FRows.size()); ++I) {
        TRecord &R = FRows[size_t(I)];
        if (R.Values.isEmpty())
            continue;
        if (R.Keyed && I != FCurrent && (I < Row - Near || I > Row + Near))
            R.Values = QList<QVariant>();
        else
            ++FFetchedCount;
    }
}

// Reads (key, value) of the whole table once and matches them as the fetched rows
// are matched, then takes the first matching row in the result's order.
int TDbQuery::LocatePaged(TDbField *F, const QVariant &Value, int Options)
{
    const int No = F->FieldNo();
    const TDbField *Key = KeyField();
    std::unordered_set<qint64> Matching;
    if (F != Key) {
        TSQLiteStatement St;
        const QString Sql = QStringLiteral("select ") + Key->FieldName() + QStringLiteral(", ") + F->FieldName()
                            + QStringLiteral(" from ") + TableName();
        if (!PrepareNative(St, Sql, {}))
            throw EDatabaseError(QStringLiteral("The rows of this result can no longer be read"));
        FConnection->CountStatement();
        const TColumnMap Map(St, FFieldStore, {No});
        while (St.Step())
            if (LocateMatch(Map.Read(St).value(No), Value, Options))
                Matching.insert(St.Int64(0));
    }
    for (int I = 0; I < int(FRows.size()); ++I) {
        const TRecord &R = FRows[size_t(I)];
        if (!R.Values.isEmpty() ? LocateMatch(R.Values.value(No), Value, Options)
                                : R.Keyed && (F == Key ? LocateMatch(QVariant(R.Key), Value, Options) : Matching.count(R.Key) > 0))
            return I;
    }
    return -1;
}

void TDbQuery::DoOpen()
{
    FChangesSeen = TotalChanges(FConnection);
    FPaged = false;
    FFetchedCount = 0;
    if (OpenPaged())
        return;
    const QList<QVariant> Values = BindValues(FMarkerNames);
    if (FetchSQLite(Values)) {
        if (!AutoIncFieldName.isEmpty())
            if (TDbField *F = FindField(AutoIncFieldName))
                F->InKey = true;
        return;
    }
    QSqlQuery Q(FConnection ? FConnection->Database() : QSqlDatabase());
    Q.setForwardOnly(true);
    Prepare(Q, FExecSQL, Values);
    if (!Q.exec())
        throw EDatabaseError(SqlErrorText(Q.lastError()));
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
        TRecord R;
        R.Values.resize(N);
        for (int No = 0; No < N; ++No) {
            QVariant V = Q.value(Column[size_t(No)]);
            if (V.isNull()) {
                continue;
            }
            if (TextField[size_t(No)] && V.typeId() != QMetaType::QString && V.typeId() != QMetaType::QByteArray)
                V = QVariant(V.toString());
            R.Values[No] = std::move(V);
        }
        R.Id = NextRowId();
        FRows.push_back(std::move(R));
    }
    if (Q.lastError().isValid())
        throw EDatabaseError(SqlErrorText(Q.lastError()));
    if (!AutoIncFieldName.isEmpty())
        if (TDbField *F = FindField(AutoIncFieldName))
            F->InKey = true;
}

void TDbQuery::ExecSQL()
{
    if (Active())
        Close();
    const QList<QVariant> Values = BindValues(FMarkerNames);
    QSqlQuery Q(FConnection ? FConnection->Database() : QSqlDatabase());
    Prepare(Q, FExecSQL, Values);
    if (!Q.exec())
        throw EDatabaseError(SqlErrorText(Q.lastError()));
    FRowsAffected = Q.numRowsAffected();
}

void TDbQuery::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    const TDbBookmark B = GetBookmark();
    const int OldRow = FCurrent;
    NotifyAboutToRelayout();
    ReleaseRows(FRows);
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
    int Row = RowOfBookmark(B);
    if (Row < 0)
        Row = FRows.empty() ? -1 : std::clamp(OldRow, 0, int(FRows.size()) - 1);
    FCurrent = Row;
    FEof = FBof = FRows.empty();
    NotifyRelayout();
    NotifyCurrent();
    if (!FRows.empty())
        DoAfterScroll();
}

// Whether nothing but this dataset's own posts has written to the database since
// its rows were read.
bool TDbQuery::RowsCurrent() const
{
    return FChangesSeen >= 0 && FChangesSeen == TotalChanges(FConnection);
}

// The fetched row of each key, when the keys are those of the rows, each once.
bool TDbQuery::RowsOfKeys(const std::vector<qint64> &Keys, int KeyNo, std::vector<int> &From) const
{
    const size_t N = FRows.size();
    if (Keys.size() != N)
        return false;
    std::vector<qint64> RowKeys(N);
    qint64 Low = std::numeric_limits<qint64>::max(), High = std::numeric_limits<qint64>::min();
    for (size_t Row = 0; Row < N; ++Row) {
        const QVariant V = RowKeyValue(int(Row), KeyNo);
        if (DbValue::IsNull(V))
            return false;
        RowKeys[Row] = V.toLongLong();
        Low = std::min(Low, RowKeys[Row]);
        High = std::max(High, RowKeys[Row]);
    }
    From.clear();
    From.reserve(N);
    if (N > 0 && quint64(High) - quint64(Low) < quint64(4 * N + 1024)) {
        // Dense keys (the usual counters): a table by key.
        std::vector<int> RowAt(size_t(High - Low + 1), -1);
        for (size_t Row = 0; Row < N; ++Row) {
            int &At = RowAt[size_t(RowKeys[Row] - Low)];
            if (At >= 0)
                return false;
            At = int(Row);
        }
        for (qint64 K : Keys) {
            if (K < Low || K > High || RowAt[size_t(K - Low)] < 0)
                return false;
            From.push_back(std::exchange(RowAt[size_t(K - Low)], -1));
        }
        return true;
    }
    QHash<qint64, int> RowOfKey;
    RowOfKey.reserve(qsizetype(N));
    for (size_t Row = 0; Row < N; ++Row) {
        if (RowOfKey.contains(RowKeys[Row]))
            return false;
        RowOfKey.insert(RowKeys[Row], int(Row));
    }
    for (qint64 K : Keys) {
        const auto It = RowOfKey.constFind(K);
        if (It == RowOfKey.cend())
            return false;
        From.push_back(*It);
        RowOfKey.erase(It);
    }
    return true;
}

void TDbQuery::RefreshOrder()
{
    CheckActive();
    CheckBrowseMode();
    const TDbField *Key = KeyField();
    std::vector<qint64> Keys;
    bool Read = false;
    if (ReadKeyOrder && Key && FState == dsBrowse) {
        try {
            Read = ReadKeyOrder(Keys);
        } catch (const EDatabaseError &) {
            Read = false;
        }
    }
    std::vector<int> From;
    const bool Current = Read && RowsCurrent();
    if (Current && RowsOfKeys(Keys, Key->FieldNo(), From))
        MoveRows(From);
    else if (Read && FPaged)
        SetKeyOrder(Keys, Current);
    else
        Refresh();
}

// Gives a paged result a new list of keys; the fetched values of rows still listed
// are kept when nothing else has written since they were read.
void TDbQuery::SetKeyOrder(const std::vector<qint64> &Keys, bool KeepFetched)
{
    const TDbBookmark B = GetBookmark();
    const int OldRow = FCurrent;
    NotifyAboutToRelayout();
    QHash<qint64, QList<QVariant>> Values;
    if (KeepFetched)
        for (TRecord &R : FRows)
            if (R.Keyed && !R.Values.isEmpty())
                Values.insert(R.Key, std::move(R.Values));
    std::vector<TRecord> Rows = UnfetchedRows(Keys);
    FFetchedCount = 0;
    if (!Values.isEmpty())
        for (TRecord &R : Rows)
            if (const auto It = Values.find(R.Key); It != Values.end()) {
                R.Values = std::move(*It);
                Values.erase(It);
                ++FFetchedCount;
            }
    ReleaseRows(FRows);
    FRows.swap(Rows);
    FChangesSeen = TotalChanges(FConnection);
    FinishReread(B, OldRow);
}

bool TDbQuery::Reorder(const QString &Text, const std::vector<qint64> &Keys)
{
    CheckActive();
    const TDbField *Key = KeyField();
    QString ExecSql;
    QStringList Names;
    ParseParams(Text, ExecSql, Names);
    std::vector<int> From;
    if (FState != dsBrowse || !Key || Names != FMarkerNames || !RowsCurrent() || !RowsOfKeys(Keys, Key->FieldNo(), From))
        return false;
    FSQL = Text;
    FExecSQL = ExecSql;
    MoveRows(From);
    return true;
}

// Puts the fetched rows in a new order: row I becomes the row From[I] was.
void TDbQuery::MoveRows(const std::vector<int> &From)
{
    const TDbBookmark B = GetBookmark();
    const int OldRow = FCurrent;
    NotifyAboutToRelayout();
    // In place, cycle by cycle: a second copy of a large result's rows would double
    // its memory for a moment.
    std::vector<bool> Placed(From.size(), false);
    for (size_t Start = 0; Start < From.size(); ++Start) {
        if (Placed[Start])
            continue;
        TRecord Held = std::move(FRows[Start]);
        size_t To = Start;
        while (size_t(From[To]) != Start) {
            FRows[To] = std::move(FRows[size_t(From[To])]);
            Placed[To] = true;
            To = size_t(From[To]);
        }
        FRows[To] = std::move(Held);
        Placed[To] = true;
    }
    FinishReread(B, OldRow);
}

void TDbQuery::ReadKeyList(const QString &Sql, std::vector<qint64> &Keys, const std::function<void(QStringView)> &OnText)
{
    QString ExecSql;
    QStringList Names;
    ParseParams(Sql, ExecSql, Names);
    const QList<QVariant> Values = BindValues(Names);
    Keys.clear();
    TSQLiteStatement St;
    if (PrepareNative(St, ExecSql, Values) && St.ColumnCount() >= (OnText ? 2 : 1)) {
        FConnection->CountStatement();
        while (St.Step()) {
            Keys.push_back(St.Int64(0));
            if (OnText)
                OnText(St.Text(1));
        }
        return;
    }
    QSqlQuery Q(FConnection ? FConnection->Database() : QSqlDatabase());
    Q.setForwardOnly(true);
    Prepare(Q, ExecSql, Values);
    if (!Q.exec())
        throw EDatabaseError(SqlErrorText(Q.lastError()));
    while (Q.next()) {
        Keys.push_back(Q.value(0).toLongLong());
        if (OnText) {
            const QVariant V = Q.value(1);
            const QString Text = DbValue::IsNull(V) ? QString() : DbValue::NonNull(V.toString());
            OnText(QStringView(Text));
        }
    }
    if (Q.lastError().isValid())
        throw EDatabaseError(SqlErrorText(Q.lastError()));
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
            Conds << F->FieldName() + QStringLiteral(" is null");
        } else {
            Conds << F->FieldName() + QStringLiteral(" = ?");
            Values << DbValue::ToSql(V);
        }
    };
    if (!K) {
        // Key-less tables are located by every original value.
        for (const TDbField *F : FFieldList)
            Condition(F);
        return QStringLiteral(" where ") + Conds.join(QStringLiteral(" and "));
    }
    Conds << K->FieldName() + QStringLiteral(" = ?");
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
            throw EDatabaseError(SqlErrorText(Prepared->lastError()));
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
        const QString Msg = SqlErrorText(Q.lastError());
        FWriteQuery.reset();
        FWriteSql.clear();
        throw EDatabaseError(Msg);
    }
    if (ExpectOneRow) {
        const int N = Q.numRowsAffected();
        if (N != 1)
            throw EDatabaseError(N == 0 ? QStringLiteral("Record not found or changed by another user")
                                        : QStringLiteral("Update affected %1 rows instead of one").arg(N));
    }
    Savepoint.Commit();
    if (FChangesSeen >= 0 && FChangesSeen == ChangesBefore)
        FChangesSeen = TotalChanges(FConnection);
    if (InsertId)
        *InsertId = Q.lastInsertId();
}

void TDbQuery::DoPostInsert(TRecord &R)
{
    QStringList Cols;
    QList<QVariant> Values;
    for (TDbField *F : FFieldList) {
        if (!FieldAssigned(F))
            continue;
        Cols << F->FieldName();
        Values << DbValue::ToSql(R.Values[F->FieldNo()]);
    }
    const QString Table = TableName();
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
        Sets << F->FieldName() + QStringLiteral(" = ?");
        Values << DbValue::ToSql(R.Values[No]);
        Changed << F;
    }
    if (Sets.isEmpty())
        return;
    // The fields written must still hold what was read: a value this dataset never saw
    // is not overwritten.
    QString Sql = QStringLiteral("update ") + TableName() + QStringLiteral(" set ") + Sets.join(QStringLiteral(", "));
    Sql += WhereForRow(Old, Changed, Values);
    RunWrite(Sql, Values, true, nullptr);
}

void TDbQuery::DoDelete(const TRecord &R, int)
{
    // The row deleted is the one the user saw: its shown values are still stored.
    QList<const TDbField *> Shown;
    for (const TDbField *F : FFieldList)
        if (F->Visible)
            Shown << F;
    QList<QVariant> Values;
    const QString Sql = QStringLiteral("delete from ") + TableName() + WhereForRow(R.Values, Shown, Values);
    RunWrite(Sql, Values, true, nullptr);
}
