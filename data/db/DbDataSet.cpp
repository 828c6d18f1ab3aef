#include "DbDataSet.h"
#include "DbConnection.h"
#include "DbTransaction.h"
#include "DbValue.h"
#include "Exceptions.h"
#include "SQLiteNative.h"

#include <QRegularExpression>
#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>

namespace {

// Freeing a large result value by value takes about as long as reading it: the
// rows of a closed or re-read result are freed on a worker thread. They are owned
// by nothing else, and the values' shared data counts its references atomically.
// Inside an event loop the worker starts once control is back in the loop, so that
// it does not compete for the allocator with the reading that usually follows.
template <class TRow>
void ReleaseRows(std::vector<TRow> &Rows)
{
    if (Rows.size() < 10000) {
        Rows.clear();
        Rows.shrink_to_fit();
        return;
    }
    auto Old = std::make_shared<std::vector<TRow>>(std::move(Rows));
    Rows = std::vector<TRow>();
    const auto Start = [Old] { QThreadPool::globalInstance()->start([Old] { Old->clear(); }); };
    QCoreApplication *App = QCoreApplication::instance();
    if (App && App->thread() == QThread::currentThread() && QThread::currentThread()->loopLevel() > 0)
        QMetaObject::invokeMethod(App, Start, Qt::QueuedConnection);
    else
        Start();
}

} // namespace

// ---------------------------------------------------------------- TDbField

TDbField::TDbField(TDbDataSet *DataSet, const QString &Name, TFieldType Type, int Size, int FieldNo)
    : FDataSet(DataSet), FFieldName(Name), FDataType(Type), FSize(Size), FFieldNo(FieldNo)
{
}

int TDbField::Index() const
{
    const auto L = FDataSet->FieldList();
    return int(L.indexOf(const_cast<TDbField *>(this)));
}

void TDbField::SetIndex(int NewIndex)
{
    FDataSet->MoveField(this, NewIndex);
}

QVariant TDbField::Value() const
{
    return FDataSet->CurrentValue(this);
}

void TDbField::SetValue(const QVariant &V)
{
    FDataSet->SetCurrentValue(this, V);
}

bool TDbField::IsNull() const
{
    return DbValue::IsNull(Value());
}

QString TDbField::AsString() const
{
    const QVariant V = Value();
    if (DbValue::IsNull(V))
        return DbValue::EmptyText();
    if (V.typeId() == QMetaType::QByteArray)
        throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (Array Byte) into type (OleStr)"));
    return DbValue::NonNull(V.toString());
}

int TDbField::AsInteger() const
{
    // Never a cut value: a key read this way would name another row.
    const qint64 V = AsLargeInt();
    if (V < std::numeric_limits<int>::min() || V > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(V));
    return int(V);
}

qint64 TDbField::AsLargeInt() const
{
    const QVariant V = Value();
    if (DbValue::IsNull(V))
        return 0;
    bool Ok = false;
    const qint64 R = V.toLongLong(&Ok);
    if (!Ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(V.toString()));
    return R;
}

bool TDbField::AsBoolean() const
{
    const QVariant V = Value();
    if (DbValue::IsNull(V))
        return false;
    if (V.typeId() == QMetaType::QString) {
        const QString S = V.toString().trimmed().toUpper();
        return S == QLatin1String("TRUE") || S == QLatin1String("YES") || S == QLatin1String("-1") || S == QLatin1String("1");
    }
    return V.toLongLong() != 0;
}

QByteArray TDbField::AsBytes() const
{
    const QVariant V = Value();
    if (DbValue::IsNull(V))
        return QByteArray();
    if (V.typeId() == QMetaType::QString)
        return V.toString().toUtf8();
    return V.toByteArray();
}

QVariant TDbField::OldValue() const
{
    return FDataSet->OldValue(this);
}

QString TDbField::DisplayText() const
{
    const QVariant V = Value();
    if (OnGetText)
        return OnGetText(*this, V);
    if (DbValue::IsNull(V))
        return QString();
    if (FDataType == TFieldType::ftBoolean)
        return V.toLongLong() != 0 || V.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("True")
                   : QStringLiteral("False");
    if (V.typeId() == QMetaType::QByteArray)
        return QStringLiteral("(BLOB)");
    return V.toString();
}

QString TDbField::DisplayTextAt(int Row) const
{
    const QVariant V = FDataSet->ValueAt(Row, this);
    if (OnGetText)
        return OnGetText(*this, V);
    if (DbValue::IsNull(V))
        return QString();
    if (FDataType == TFieldType::ftBoolean)
        return V.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (V.typeId() == QMetaType::QByteArray)
        return QStringLiteral("(BLOB)");
    return V.toString();
}

// ---------------------------------------------------------------- TDbDataSet

TDbDataSet::TDbDataSet(QObject *Parent) : QObject(Parent) {}

TDbDataSet::~TDbDataSet()
{
    ReleaseRows(FRows);
}

TDbField *TDbDataSet::AddField(const QString &Name, TFieldType Type, int Size)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (FindField(Name))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(Name));
    FFieldStore.push_back(std::make_unique<TDbField>(this, Name, Type, Size, int(FFieldStore.size())));
    FFieldList.push_back(FFieldStore.back().get());
    return FFieldList.back();
}

void TDbDataSet::ClearFields()
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    FFieldList.clear();
    FFieldStore.clear();
    FFieldsFromResult = false;
}

TDbField *TDbDataSet::FindField(const QString &Name) const
{
    for (TDbField *F : FFieldList)
        if (F->FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return F;
    return nullptr;
}

TDbField *TDbDataSet::FieldByName(const QString &Name) const
{
    TDbField *F = FindField(Name);
    if (!F)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Name));
    return F;
}

void TDbDataSet::MoveField(TDbField *F, int NewIndex)
{
    auto It = std::find(FFieldList.begin(), FFieldList.end(), F);
    if (It == FFieldList.end())
        return;
    FFieldList.erase(It);
    NewIndex = std::clamp(NewIndex, 0, int(FFieldList.size()));
    FFieldList.insert(FFieldList.begin() + NewIndex, F);
}

QList<TDbField *> TDbDataSet::FieldList() const
{
    return QList<TDbField *>(FFieldList.begin(), FFieldList.end());
}

void TDbDataSet::CheckActive() const
{
    if (FState == dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDbDataSet::SetState(TDataSetState S)
{
    if (FState != S) {
        FState = S;
        NotifyState();
    }
}

void TDbDataSet::Open()
{
    if (Active())
        Close();
    NotifyAboutToReset();
    FRows.clear();
    try {
        DoOpen();
    } catch (...) {
        // A failed open leaves the dataset closed and empty.
        DropRows();
        DropResultFields();
        NotifyReset();
        throw;
    }
    FCurrent = FRows.empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.empty();
    FModified = false;
    FState = dsBrowse;
    NotifyState();
    NotifyReset();
    NotifyCurrent();
    if (AfterOpen)
        AfterOpen(*this);
    if (!FRows.empty())
        DoAfterScroll();
}

void TDbDataSet::Close()
{
    if (FState == dsInactive)
        return;
    DoClose();
    NotifyAboutToReset();
    DropRows();
    FState = dsInactive;
    DropResultFields();
    // Views let go of the freed fields before they hear of anything else.
    NotifyReset();
    NotifyState();
}

void TDbDataSet::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    NotifyAboutToReset();
    NotifyReset();
}

void TDbDataSet::DropRows()
{
    ReleaseRows(FRows);
    FPaged = false;
    FFetchedCount = 0;
    FOldValues.clear();
    FCurrent = -1;
    FEof = FBof = true;
    FModified = false;
}

void TDbDataSet::DropResultFields()
{
    if (!FFieldsFromResult)
        return;
    FFieldList.clear();
    FFieldStore.clear();
    FFieldsFromResult = false;
}

void TDbDataSet::ResetAfterFailedRead()
{
    DropRows();
    FState = dsBrowse;
    NotifyReset();
    NotifyState();
    NotifyCurrent();
}

void TDbDataSet::DoAfterScroll()
{
    if (AfterScroll)
        AfterScroll(*this);
}

void TDbDataSet::MoveTo(int Row)
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) {
        // Cancelling an untouched inserted row shifts the rows below it: aim by identity.
        const quint64 TargetId = Row >= 0 && Row < int(FRows.size()) ? FRows[size_t(Row)].Id : 0;
        CheckBrowseMode();
        if (TargetId != 0 && (Row >= int(FRows.size()) || FRows[size_t(Row)].Id != TargetId))
            for (int I : {Row - 1, Row + 1})
                if (I >= 0 && I < int(FRows.size()) && FRows[size_t(I)].Id == TargetId)
                    Row = I;
    }
    if (FRows.empty()) {
        FCurrent = -1;
        FEof = FBof = true;
        NotifyCurrent();
        return;
    }
    Row = std::clamp(Row, 0, int(FRows.size()) - 1);
    const bool Moved = Row != FCurrent;
    FCurrent = Row;
    FEof = FBof = false;
    NotifyCurrent();
    if (Moved)
        DoAfterScroll();
}

void TDbDataSet::First()
{
    MoveTo(0);
    FBof = true;
    FEof = FRows.empty();
}

void TDbDataSet::Last()
{
    MoveTo(int(FRows.size()) - 1);
    FEof = true;
    FBof = FRows.empty();
}

void TDbDataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
    if (FCurrent >= int(FRows.size()) - 1) {
        FEof = true;
        return;
    }
    MoveTo(FCurrent + 1);
}

void TDbDataSet::Prior()
{
    CheckActive();
    CheckBrowseMode();
    if (FCurrent <= 0) {
        FBof = true;
        return;
    }
    MoveTo(FCurrent - 1);
}

void TDbDataSet::MoveBy(int Distance)
{
    CheckActive();
    CheckBrowseMode();
    if (FRows.empty())
        return;
    const int Target = FCurrent + Distance;
    if (Target >= int(FRows.size())) {
        MoveTo(int(FRows.size()) - 1);
        FEof = true;
    } else if (Target < 0) {
        MoveTo(0);
        FBof = true;
    } else {
        MoveTo(Target);
    }
}

void TDbDataSet::SetRecNo(int Row)
{
    MoveTo(Row);
}

void TDbDataSet::Edit()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    if (FRows.empty()) {
        Insert();
        return;
    }
    if (BeforeEdit)
        BeforeEdit(*this);
    FOldValues = Fetched(FCurrent).Values;
    FModified = false;
    SetState(dsEdit);
}

void TDbDataSet::InsertAt(int Row)
{
    TRecord R;
    R.Values.resize(FFieldStore.size());
    R.Id = NextRowId();
    Row = std::clamp(Row, 0, int(FRows.size()));
    NotifyAboutToInsert(Row);
    FRows.insert(FRows.begin() + Row, std::move(R));
    if (FPaged)
        ++FFetchedCount;
    FCurrent = Row;
    FEof = FBof = false;
    FOldValues = FRows[size_t(Row)].Values;
    FAssigned.assign(FFieldStore.size(), false);
    FModified = false;
    FState = dsInsert;
    NotifyInserted(Row);
    NotifyState();
    NotifyCurrent();
    if (AfterInsert)
        AfterInsert(*this);
    DoAfterScroll();
}

void TDbDataSet::Insert()
{
    CheckActive();
    CheckBrowseMode();
    if (BeforeInsert)
        BeforeInsert(*this);
    InsertAt(FCurrent < 0 ? 0 : FCurrent);
}

void TDbDataSet::Append()
{
    CheckActive();
    CheckBrowseMode();
    if (BeforeInsert)
        BeforeInsert(*this);
    InsertAt(int(FRows.size()));
}

void TDbDataSet::Post()
{
    CheckActive();
    if (FState != dsEdit && FState != dsInsert)
        return;
    try {
        if (BeforePost && !SkipBeforePost)
            BeforePost(*this);
        // A hook may have cancelled the row.
        if (FState != dsEdit && FState != dsInsert) {
            if (OnPostError)
                OnPostError(*this);
            return;
        }
        TRecord &R = FRows[size_t(FCurrent)];
        if (FState == dsInsert)
            DoPostInsert(R);
        else
            DoPostEdit(R, FOldValues);
        if (FPaged)
            if (const TDbField *K = KeyField()) {
                bool Ok = false;
                const QVariant V = R.Values.value(K->FieldNo());
                const qint64 Key = DbValue::IsNull(V) ? 0 : V.toLongLong(&Ok);
                R.Key = Key;
                R.Keyed = Ok;
            }
        if (AfterWrite)
            AfterWrite(*this);
    } catch (...) {
        if (OnPostError)
            OnPostError(*this);
        throw;
    }
    FOldValues.clear();
    FModified = false;
    SetState(dsBrowse);
    NotifyRow(FCurrent);
    if (AfterPost)
        AfterPost(*this);
}

void TDbDataSet::Cancel()
{
    const bool WasInsert = FState == dsInsert;
    if (FState == dsInsert) {
        const int Row = FCurrent;
        NotifyAboutToRemove(Row);
        FRows.erase(FRows.begin() + Row);
        if (FPaged)
            --FFetchedCount;
        FState = dsBrowse;
        FModified = false;
        FOldValues.clear();
        NotifyRemoved(Row);
        FCurrent = FRows.empty() ? -1 : std::min(Row, int(FRows.size()) - 1);
        FEof = FBof = FRows.empty();
        NotifyState();
        NotifyCurrent();
    } else if (FState == dsEdit) {
        FRows[size_t(FCurrent)].Values = FOldValues;
        FOldValues.clear();
        FModified = false;
        FState = dsBrowse;
        NotifyRow(FCurrent);
        NotifyState();
    } else {
        return;
    }
    if (AfterCancel)
        AfterCancel(*this);
    // The record under the cursor changed when an inserted row went away.
    if (WasInsert && !FRows.empty())
        DoAfterScroll();
}

void TDbDataSet::Delete()
{
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FRows.empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (BeforeDelete)
        BeforeDelete(*this);
    const int Row = FCurrent;
    TRecord Stored = Fetched(Row);
    if (FState == dsEdit)
        Stored.Values = FOldValues;
    DoDelete(Stored, Row);
    NotifyAboutToRemove(Row);
    if (FPaged && !FRows[size_t(Row)].Values.isEmpty())
        --FFetchedCount;
    FRows.erase(FRows.begin() + Row);
    FOldValues.clear();
    FModified = false;
    FState = dsBrowse;
    NotifyRemoved(Row);
    FCurrent = FRows.empty() ? -1 : std::min(Row, int(FRows.size()) - 1);
    FEof = FBof = FRows.empty();
    NotifyState();
    NotifyCurrent();
    if (AfterDelete)
        AfterDelete(*this);
    DoAfterScroll();
}

void TDbDataSet::CheckBrowseMode()
{
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

TDbField *TDbDataSet::KeyField() const
{
    for (TDbField *F : FFieldList)
        if (F->InKey)
            return F;
    for (TDbField *F : FFieldList)
        if (F->DataType() == TFieldType::ftAutoInc)
            return F;
    return nullptr;
}

TDbBookmark TDbDataSet::GetBookmark() const
{
    TDbBookmark B;
    if (FCurrent < 0 || FState == dsInactive)
        return B;
    B.Valid = true;
    B.RowId = FRows[size_t(FCurrent)].Id;
    if (TDbField *K = KeyField()) {
        const QVariant V = FState == dsEdit ? FOldValues.value(K->FieldNo()) : RowKeyValue(FCurrent, K->FieldNo());
        if (!DbValue::IsNull(V))
            B.Key = V;
    }
    return B;
}

int TDbDataSet::RowOfBookmark(const TDbBookmark &B) const
{
    if (!B.Valid)
        return -1;
    if (TDbField *K = KeyField(); K && B.Key.isValid()) {
        const int No = K->FieldNo();
        bool IsKey = false;
        const qint64 Wanted = B.Key.toLongLong(&IsKey);
        for (size_t I = 0; I < FRows.size(); ++I) {
            const TRecord &R = FRows[I];
            if (R.Values.isEmpty() ? R.Keyed && IsKey && R.Key == Wanted : DbValue::SameValue(R.Values.value(No), B.Key))
                return int(I);
        }
        return -1;
    }
    for (size_t I = 0; I < FRows.size(); ++I)
        if (FRows[I].Id == B.RowId)
            return int(I);
    return -1;
}

bool TDbDataSet::GotoBookmark(const TDbBookmark &B)
{
    CheckActive();
    CheckBrowseMode();
    const int Row = RowOfBookmark(B);
    if (Row < 0)
        return false;
    MoveTo(Row);
    return true;
}

bool TDbDataSet::Locate(const QString &FieldName, const QVariant &Value, int Options)
{
    CheckActive();
    CheckBrowseMode();
    TDbField *F = FieldByName(FieldName);
    if (FPaged) {
        const int Row = LocatePaged(F, Value, Options);
        if (Row < 0)
            return false;
        MoveTo(Row);
        return true;
    }
    const int No = F->FieldNo();
    for (size_t I = 0; I < FRows.size(); ++I)
        if (LocateMatch(FRows[I].Values[No], Value, Options)) {
            MoveTo(int(I));
            return true;
        }
    return false;
}

bool TDbDataSet::LocateMatch(const QVariant &V, const QVariant &Wanted, int Options)
{
    if (DbValue::IsNull(V))
        return DbValue::IsNull(Wanted);
    if (Wanted.typeId() == QMetaType::QString) {
        const Qt::CaseSensitivity Cs = (Options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const QString S = V.toString();
        const QString W = Wanted.toString();
        return (Options & loPartialKey) ? S.startsWith(W, Cs) : S.compare(W, Cs) == 0;
    }
    return DbValue::SameValue(V, Wanted);
}

const TDbDataSet::TRecord &TDbDataSet::Fetched(int Row) const
{
    const TRecord &R = FRows[size_t(Row)];
    if (R.Values.isEmpty() && FPaged)
        const_cast<TDbDataSet *>(this)->FetchPage(Row);
    return R;
}

QVariant TDbDataSet::RowKeyValue(int Row, int KeyNo) const
{
    const TRecord &R = FRows[size_t(Row)];
    if (!R.Values.isEmpty())
        return R.Values.value(KeyNo);
    return R.Keyed ? QVariant(R.Key) : QVariant();
}

void TDbDataSet::DisableControls()
{
    ++FDisableCount;
}

void TDbDataSet::EnableControls()
{
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0 && FResetPending) {
        FResetPending = false;
        emit DataSetReset();
        emit StateChanged();
        emit CurrentRowChanged(FCurrent);
    }
}

QVariant TDbDataSet::ValueAt(int Row, const TDbField *F) const
{
    if (Row < 0 || Row >= int(FRows.size()))
        return QVariant();
    const TRecord &R = FRows[size_t(Row)];
    if (R.Values.isEmpty() && FPaged) {
        // Looking through the keys of a paged result fetches nothing.
        if (R.Keyed && F == KeyField())
            return QVariant(R.Key);
        try {
            return Fetched(Row).Values.value(F->FieldNo());
        } catch (const EDatabaseError &) {
            // A view painting a row that cannot be read shows it blank.
            return QVariant();
        }
    }
    return R.Values.value(F->FieldNo());
}

QVariant TDbDataSet::CurrentValue(const TDbField *F) const
{
    CheckActive();
    if (FCurrent < 0)
        return QVariant();
    return Fetched(FCurrent).Values.value(F->FieldNo());
}

void TDbDataSet::SetCurrentValue(TDbField *F, const QVariant &V)
{
    CheckActive();
    if (FState != dsEdit && FState != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (F->ReadOnly)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(F->FieldName()));
    QVariant Stored;
    if (!DbValue::IsNull(V)) {
        Stored = V;
        if (F->IsText() && V.typeId() != QMetaType::QString && V.typeId() != QMetaType::QByteArray)
            Stored = QVariant(DbValue::NonNull(V.toString()));
        else if (V.typeId() == QMetaType::QString)
            Stored = QVariant(DbValue::NonNull(V.toString()));
    }
    FRows[size_t(FCurrent)].Values[F->FieldNo()] = Stored;
    if (FState == dsInsert && size_t(F->FieldNo()) < FAssigned.size())
        FAssigned[size_t(F->FieldNo())] = true;
    FModified = true;
    NotifyRow(FCurrent);
}

QVariant TDbDataSet::OldValue(const TDbField *F) const
{
    if (FState == dsEdit || FState == dsInsert)
        return FOldValues.value(F->FieldNo());
    return CurrentValue(F);
}

bool TDbDataSet::FieldAssigned(const TDbField *F) const
{
    return FState == dsInsert && size_t(F->FieldNo()) < FAssigned.size() && FAssigned[size_t(F->FieldNo())];
}

bool TDbDataSet::Notifying()
{
    // Suspended views hear of everything at once when they resume.
    if (FDisableCount > 0) {
        FResetPending = true;
        return false;
    }
    return true;
}

void TDbDataSet::NotifyAboutToReset()
{
    if (Notifying())
        emit DataSetAboutToReset();
}

void TDbDataSet::NotifyAboutToInsert(int Row)
{
    if (Notifying())
        emit RowAboutToBeInserted(Row);
}

void TDbDataSet::NotifyAboutToRemove(int Row)
{
    if (Notifying())
        emit RowAboutToBeRemoved(Row);
}

void TDbDataSet::NotifyReset()
{
    if (Notifying())
        emit DataSetReset();
}

void TDbDataSet::NotifyRow(int Row)
{
    if (Notifying())
        emit RowChanged(Row);
}

void TDbDataSet::NotifyInserted(int Row)
{
    if (Notifying())
        emit RowInserted(Row);
}

void TDbDataSet::NotifyRemoved(int Row)
{
    if (Notifying())
        emit RowRemoved(Row);
}

void TDbDataSet::NotifyCurrent()
{
    if (Notifying())
        emit CurrentRowChanged(FCurrent);
}

void TDbDataSet::NotifyState()
{
    if (Notifying())
        emit StateChanged();
}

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
    for (const QVariant &V : Values)
        Q.addBindValue(V);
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
    FRows.resize(Keys.size());
    for (size_t I = 0; I < Keys.size(); ++I) {
        TRecord &R = FRows[I];
        R.Key = Keys[I];
        R.Keyed = true;
        R.Id = NextRowId();
    }
    FPaged = true;
    FFetchedCount = 0;
    return true;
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
    NotifyAboutToReset();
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
    NotifyReset();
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
    QHash<qint64, QList<QVariant>> Values;
    if (KeepFetched)
        for (TRecord &R : FRows)
            if (R.Keyed && !R.Values.isEmpty())
                Values.insert(R.Key, std::move(R.Values));
    NotifyAboutToReset();
    std::vector<TRecord> Rows(Keys.size());
    FFetchedCount = 0;
    for (size_t I = 0; I < Keys.size(); ++I) {
        TRecord &R = Rows[I];
        R.Key = Keys[I];
        R.Keyed = true;
        R.Id = NextRowId();
        if (const auto It = Values.find(R.Key); It != Values.end()) {
            R.Values = std::move(*It);
            Values.erase(It);
            ++FFetchedCount;
        }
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
    NotifyAboutToReset();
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

QString TDbQuery::WhereForRow(const QList<QVariant> &Stored, QList<QVariant> &Values) const
{
    if (TDbField *K = KeyField()) {
        Values << DbValue::ToSql(Stored.value(K->FieldNo()));
        return QStringLiteral(" where ") + K->FieldName() + QStringLiteral(" = ?");
    }
    // Key-less tables are located by every original value.
    QStringList Conds;
    for (TDbField *F : FFieldList) {
        const QVariant &V = Stored.value(F->FieldNo());
        if (DbValue::IsNull(V))
            Conds << F->FieldName() + QStringLiteral(" is null");
        else {
            Conds << F->FieldName() + QStringLiteral(" = ?");
            Values << DbValue::ToSql(V);
        }
    }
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
    for (int I = 0; I < Values.size(); ++I)
        Q.bindValue(I, Values[I]);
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
    for (TDbField *F : FFieldList) {
        const int No = F->FieldNo();
        if (DbValue::SameValue(R.Values[No], Old.value(No)))
            continue;
        Sets << F->FieldName() + QStringLiteral(" = ?");
        Values << DbValue::ToSql(R.Values[No]);
    }
    if (Sets.isEmpty())
        return;
    QString Sql = QStringLiteral("update ") + TableName() + QStringLiteral(" set ") + Sets.join(QStringLiteral(", "));
    Sql += WhereForRow(Old, Values);
    RunWrite(Sql, Values, true, nullptr);
}

void TDbQuery::DoDelete(const TRecord &R, int)
{
    QList<QVariant> Values;
    const QString Sql = QStringLiteral("delete from ") + TableName() + WhereForRow(R.Values, Values);
    RunWrite(Sql, Values, true, nullptr);
}

// ---------------------------------------------------------------- TDbMemTable

void TDbMemTable::EmptyDataSet()
{
    if (!Active())
        return;
    NotifyAboutToReset();
    DropRows();
    SetState(dsBrowse);
    NotifyReset();
    NotifyCurrent();
}

// ---------------------------------------------------------------- TDbDataSource

TDbDataSource::TDbDataSource(TDbDataSet *DataSet, QObject *Parent) : QObject(Parent)
{
    SetDataSet(DataSet);
}

void TDbDataSource::SetDataSet(TDbDataSet *DataSet)
{
    for (const auto &L : FLinks)
        disconnect(L);
    FLinks.clear();
    FDataSet = DataSet;
    if (DataSet) {
        FLinks << connect(DataSet, &TDbDataSet::DataSetAboutToReset, this, &TDbDataSource::DataSetAboutToReset);
        FLinks << connect(DataSet, &TDbDataSet::DataSetReset, this, &TDbDataSource::DataSetReset);
        FLinks << connect(DataSet, &TDbDataSet::RowChanged, this, &TDbDataSource::RowChanged);
        FLinks << connect(DataSet, &TDbDataSet::RowAboutToBeInserted, this, &TDbDataSource::RowAboutToBeInserted);
        FLinks << connect(DataSet, &TDbDataSet::RowInserted, this, &TDbDataSource::RowInserted);
        FLinks << connect(DataSet, &TDbDataSet::RowAboutToBeRemoved, this, &TDbDataSource::RowAboutToBeRemoved);
        FLinks << connect(DataSet, &TDbDataSet::RowRemoved, this, &TDbDataSource::RowRemoved);
        FLinks << connect(DataSet, &TDbDataSet::CurrentRowChanged, this, &TDbDataSource::CurrentRowChanged);
        FLinks << connect(DataSet, &TDbDataSet::StateChanged, this, &TDbDataSource::StateChanged);
        FLinks << connect(DataSet, &QObject::destroyed, this, [this] { SetDataSet(nullptr); });
    }
    emit DataSetChanged();
}
