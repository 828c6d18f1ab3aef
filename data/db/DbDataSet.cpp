/*
 * Implements the fields, the row cursor and the data source of the dataset layer. A TDbField
 * stores only its description and reads or writes through its dataset's current row; the dataset
 * keeps the rows in FRows, the cursor in FCurrent with its Bof/Eof flags, and the stored values of
 * the row being edited in FOldValues. Subclasses do the database work in DoOpen, DoPostInsert,
 * DoPostEdit and DoDelete. Moving, inserting or locating first settles a pending edit through
 * CheckBrowseMode, and every change reaches views through Notify* methods, which hold signals back
 * while controls are disabled. TDbDataSource forwards a dataset's signals under its own names.
 */
#include "DbDataSet.h"
#include "DbValue.h"
#include "Exceptions.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

// ---------------------------------------------------------------- TDbField

TDbField::TDbField(TDbDataSet *DataSet, const QString &Name, TFieldType Type, int Size, int FieldNo)
    : FDataSet(DataSet), FFieldName(Name), FDataType(Type), FSize(Size), FFieldNo(FieldNo)
{
}

// The position in display order (FFieldList), which SetIndex changes, not FieldNo, which indexes
// the row's values; -1 when the field is not listed.
int TDbField::Index() const
{
    const auto L = FDataSet->FieldList();
    return int(L.indexOf(const_cast<TDbField *>(this)));
}

// Reorders display only: after moving the third field to 0, Index is 0 but FieldNo stays 2, so row
// values are still read from slot 2.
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

// Reads through CurrentValue, so on a closed dataset this throws rather than answering true.
bool TDbField::IsNull() const
{
    return DbValue::IsNull(Value());
}

QString TDbField::AsString() const
{
    return TextOf(Value());
}

bool TDbRowView::IsNull(int FieldNo) const
{
    return DbValue::IsNull(Value(FieldNo));
}

// The view points into FHeld, so it stays valid only until the next Text call on the same row
// view.
QStringView TDbRowView::Text(int FieldNo) const
{
    FHeld = TDbField::TextOf(Value(FieldNo));
    return FHeld;
}

// NULL becomes DbValue::EmptyText; a byte array is refused with a cast error rather than being
// read as text.
QString TDbField::TextOf(const QVariant &V)
{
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
    // For example, 3000000000 exceeds 2147483647 and throws instead of wrapping to a negative key.
    if (V < std::numeric_limits<int>::min() || V > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(V));
    return int(V);
}

// NULL reads as 0; a value that does not convert, such as the text "12a", throws EConvertError.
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

// Text is trimmed and upper-cased before matching, so " yes " is true, while the text "2" is false
// although the number 2 is true.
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

// Text comes back as its UTF-8 bytes; NULL as an empty array.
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

// OnGetText, when set, sees the raw value, NULL included, and decides the text alone.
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

// Reads through ValueAt, so a paged row not yet read is fetched, and one that cannot be read shows
// blank. A boolean here is true only by its number, so the text "true" shows False.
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

TDbDataSet::~TDbDataSet() = default;

// Fields may be added only while closed, with names unique ignoring case. FieldNo is the field's
// slot in FFieldStore, which owns it, and therefore the index of its value in every row.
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
    // The display list is cleared before the store that owns the fields, so it never holds freed
    // pointers.
    FFieldList.clear();
    FFieldStore.clear();
    FFieldsFromResult = false;
}

// Case-insensitive; the first match in display order wins.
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

// The field is erased before the clamp, so the limit is the count of the others: with three
// fields, moving one to 10 puts it last, at 2.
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

// OnClosedUse runs before the throw, so a hook can react to use of a closed dataset.
void TDbDataSet::CheckActive() const
{
    if (FState != dsInactive)
        return;
    if (OnClosedUse)
        OnClosedUse();
    throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDbDataSet::SetState(TDataSetState S)
{
    if (FState != S) {
        FState = S;
        NotifyState();
    }
}

// A reopen closes first, so DoClose and the reset of the old rows come before the new ones are
// read.
void TDbDataSet::Open()
{
    if (Active())
        Close();
    NotifyAboutToReset();
    FRows.Clear();
    // Cleared so that the first unreadable row of this result is announced again.
    FUnreadableSent = false;
    try {
        DoOpen();
    } catch (...) {
        // A failed open leaves the dataset closed and empty.
        DropRows();
        DropResultFields();
        NotifyReset();
        throw;
    }
    // Bof is true after opening; Eof is true only when no row came.
    FCurrent = FRows.Empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.Empty();
    FModified = false;
    FState = dsBrowse;
    NotifyState();
    NotifyReset();
    NotifyCurrent();
    if (AfterOpen)
        AfterOpen(*this);
    // AfterScroll runs only when there is a row to stand on.
    if (!FRows.Empty())
        DoAfterScroll();
}

void TDbDataSet::Close()
{
    if (FState == dsInactive)
        return;
    // DoClose runs while the rows are still held.
    DoClose();
    NotifyAboutToReset();
    DropRows();
    FState = dsInactive;
    DropResultFields();
    // Views let go of the freed fields before they hear of anything else.
    NotifyReset();
    NotifyState();
}

// Settles any edit, then emits only the layout signals; no rows are read here.
void TDbDataSet::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    NotifyAboutToRelayout();
    NotifyRelayout();
}

// Leaves no row under the cursor, with Bof and Eof both true; the fields are kept.
void TDbDataSet::DropRows()
{
    FRows.Clear();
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

// Stays open in browse mode with the fields kept but no rows, so views relayout to an empty
// result.
void TDbDataSet::ResetAfterFailedRead()
{
    DropRows();
    FState = dsBrowse;
    NotifyRelayout();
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
        // Leaving the row may move the target: cancelling an untouched inserted row
        // shifts the rows below it, and a post may re-sort or re-read the rows. Aim by
        // identity.
        const TDbBookmark Target = Row >= 0 && Row < FRows.Count() ? BookmarkOf(Row) : TDbBookmark();
        CheckBrowseMode();
        // For example, an untouched row inserted at 2 and a move to 5: the cancel removes row 2,
        // so the row that was at 5 is now at 4 and is found there by its Id.
        if (Target.Valid && (Row >= FRows.Count() || FRows[Row].Id != Target.RowId))
            if (const int Found = RowOfBookmark(Target); Found >= 0)
                Row = Found;
    }
    if (FRows.Empty()) {
        FCurrent = -1;
        FEof = FBof = true;
        NotifyCurrent();
        return;
    }
    // Out-of-range targets clamp to the first or last row; AfterScroll runs only when the row
    // really changed.
    Row = std::clamp(Row, 0, FRows.Count() - 1);
    const bool Moved = Row != FCurrent;
    FCurrent = Row;
    FEof = FBof = false;
    NotifyCurrent();
    if (Moved)
        DoAfterScroll();
}

// MoveTo clears both flags, so Bof is set afterwards.
void TDbDataSet::First()
{
    MoveTo(0);
    FBof = true;
    FEof = FRows.Empty();
}

void TDbDataSet::Last()
{
    MoveTo(FRows.Count() - 1);
    FEof = true;
    FBof = FRows.Empty();
}

// At the last row this only sets Eof: no move and no AfterScroll.
void TDbDataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
    if (FCurrent >= FRows.Count() - 1) {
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

// A distance past either end clamps and sets the matching flag: with 10 rows at 8, MoveBy(5) lands
// on 9 with Eof true.
void TDbDataSet::MoveBy(int Distance)
{
    CheckActive();
    CheckBrowseMode();
    if (FRows.Empty())
        return;
    const int Target = FCurrent + Distance;
    if (Target >= FRows.Count()) {
        MoveTo(FRows.Count() - 1);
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

// An empty dataset starts an insert instead. FOldValues keeps the fetched row for Cancel,
// DoPostEdit and the bookmark of the edited row.
void TDbDataSet::Edit()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    if (FRows.Empty()) {
        Insert();
        return;
    }
    if (BeforeEdit)
        BeforeEdit(*this);
    FOldValues = Fetched(FCurrent).Values;
    FModified = false;
    SetState(dsEdit);
}

// The new record holds one NULL per field and a fresh Id; FAssigned records which fields get set,
// for FieldAssigned. Callers check the state first: this does not.
void TDbDataSet::InsertAt(int Row)
{
    TRecord R;
    R.Values.resize(FFieldStore.size());
    R.Id = NextRowId();
    Row = std::clamp(Row, 0, FRows.Count());
    NotifyAboutToInsert(Row);
    FRows.Insert(Row, std::move(R));
    FCurrent = Row;
    FEof = FBof = false;
    FOldValues = FRows[Row].Values;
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

// Inserts before the current row, or at 0 when there is none.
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
    InsertAt(FRows.Count());
}

// A no-op outside edit or insert. SkipBeforePost lets a caller post without the BeforePost hook.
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
        TRecord &R = FRows.Record(FCurrent);
        if (FState == dsInsert)
            DoPostInsert(R);
        else
            DoPostEdit(R, FOldValues);
        const TDbField *K = KeyField();
        // After the write, the row is given its key under the key field's number, -1 when there is
        // none.
        FRows.TakeKey(FCurrent, K ? K->FieldNo() : -1);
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

// Cancelling an insert removes the row and keeps the cursor's index, clamped: cancelling a row
// inserted at 4 of 5 leaves 4 rows with the cursor on 3.
void TDbDataSet::Cancel()
{
    const bool WasInsert = FState == dsInsert;
    if (FState == dsInsert) {
        const int Row = FCurrent;
        NotifyAboutToRemove(Row);
        FRows.Erase(Row);
        FState = dsBrowse;
        FModified = false;
        FOldValues.clear();
        NotifyRemoved(Row);
        FCurrent = FRows.Empty() ? -1 : std::min(Row, FRows.Count() - 1);
        FEof = FBof = FRows.Empty();
        NotifyState();
        NotifyCurrent();
    } else if (FState == dsEdit) {
        // An edit is undone by restoring the values copied when it began.
        FRows.Record(FCurrent).Values = FOldValues;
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
    if (WasInsert && !FRows.Empty())
        DoAfterScroll();
}

// In insert mode the unposted row is just cancelled; nothing is written.
void TDbDataSet::Delete()
{
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FRows.Empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    int Row = FCurrent;
    try {
        if (BeforeDelete)
            BeforeDelete(*this);
        // Read again because BeforeDelete may have moved the cursor.
        Row = FCurrent;
        TRecord Stored = Fetched(Row);
        // The stored values are passed, not the unposted edits, so DoDelete sees the row as the
        // database holds it.
        if (FState == dsEdit)
            Stored.Values = FOldValues;
        DoDelete(Stored, Row);
        if (AfterDeleteWrite)
            AfterDeleteWrite(*this);
    } catch (...) {
        if (OnDeleteError)
            OnDeleteError(*this);
        throw;
    }
    // The row leaves the list only after the database write succeeded; a failure keeps it.
    NotifyAboutToRemove(Row);
    FRows.Erase(Row);
    FOldValues.clear();
    FModified = false;
    FState = dsBrowse;
    NotifyRemoved(Row);
    FCurrent = FRows.Empty() ? -1 : std::min(Row, FRows.Count() - 1);
    FEof = FBof = FRows.Empty();
    NotifyState();
    NotifyCurrent();
    if (AfterDelete)
        AfterDelete(*this);
    DoAfterScroll();
}

void TDbDataSet::CheckBrowseMode()
{
    // A modified row is posted; an untouched one is cancelled, so an empty inserted row
    // disappears.
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

// The first field marked InKey in display order; failing that, the first auto-increment field.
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
    return BookmarkOf(FCurrent);
}

// Invalid when there is no such row or the dataset is closed. A NULL key leaves Key unset, so the
// row is later found by its Id.
TDbBookmark TDbDataSet::BookmarkOf(int Row) const
{
    TDbBookmark B;
    if (Row < 0 || Row >= FRows.Count() || FState == dsInactive)
        return B;
    B.Valid = true;
    B.RowId = FRows[Row].Id;
    if (TDbField *K = KeyField()) {
        // The row being edited is found by its stored key.
        const QVariant V =
            Row == FCurrent && FState == dsEdit ? FOldValues.value(K->FieldNo()) : RowKeyValue(Row, K->FieldNo());
        if (!DbValue::IsNull(V))
            B.Key = V;
    }
    return B;
}

int TDbDataSet::RowOfBookmark(const TDbBookmark &B) const
{
    return RowOfBookmark(B, -1);
}

// With a key field and a key, rows compare by key value; otherwise by Id. Rows whose values are
// not yet read compare by their cached integer key. With a Hint, the current row is tried first,
// then rows spreading out: Hint 5 checks 5, 6, 4, 7, 3 and so on.
int TDbDataSet::RowOfBookmark(const TDbBookmark &B, int Hint) const
{
    if (!B.Valid)
        return -1;
    const TDbField *K = KeyField();
    const int No = K && B.Key.isValid() ? K->FieldNo() : -1;
    bool IsKey = false;
    const qint64 Wanted = No >= 0 ? B.Key.toLongLong(&IsKey) : 0;
    const auto Holds = [&](int I) {
        const TRecord R = FRows[I];
        if (No < 0)
            return R.Id == B.RowId;
        return R.Values.isEmpty() ? R.Keyed && IsKey && R.Key == Wanted : DbValue::SameValue(R.Values.value(No), B.Key);
    };
    const int N = FRows.Count();
    if (Hint < 0 || N == 0) {
        for (int I = 0; I < N; ++I)
            if (Holds(I))
                return I;
        return -1;
    }
    if (FCurrent >= 0 && FCurrent < N && Holds(FCurrent))
        return FCurrent;
    Hint = std::min(Hint, N - 1);
    for (int Step = 0; Hint - Step >= 0 || Hint + Step < N; ++Step) {
        if (Hint + Step < N && Holds(Hint + Step))
            return Hint + Step;
        if (Step > 0 && Hint - Step >= 0 && Holds(Hint - Step))
            return Hint - Step;
    }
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

// Paged rows are searched by LocatePaged; otherwise the fetched values are scanned in row order
// and the first match becomes current.
bool TDbDataSet::Locate(const QString &FieldName, const QVariant &Value, int Options)
{
    CheckActive();
    CheckBrowseMode();
    TDbField *F = FieldByName(FieldName);
    if (FRows.Paged()) {
        const int Row = LocatePaged(F, Value, Options);
        if (Row < 0)
            return false;
        MoveTo(Row);
        return true;
    }
    const int No = F->FieldNo();
    for (int I = 0; I < FRows.Count(); ++I)
        if (LocateMatch(FRows[I].Values.value(No), Value, Options)) {
            MoveTo(I);
            return true;
        }
    return false;
}

// NULL matches only NULL. Text compares whole or as a prefix: with loPartialKey, "Sm" matches
// "Smith".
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
    // Fetching fills the cache of rows, not what the dataset shows.
    return const_cast<TDbRows &>(FRows).Fetched(Row, FCurrent);
}

QVariant TDbDataSet::RowKeyValue(int Row, int KeyNo) const
{
    return FRows.KeyValue(Row, KeyNo);
}

// Calls nest; only the outermost EnableControls releases the held signals.
void TDbDataSet::DisableControls()
{
    ++FDisableCount;
}

void TDbDataSet::EnableControls()
{
    if (FDisableCount == 0)
        return;
    // An extra EnableControls is ignored. A held row or reset change brings one full reset; cursor
    // or state changes alone bring just the state and current-row signals.
    if (--FDisableCount == 0 && (FResetPending || FMovePending)) {
        // Moves alone need no reset: the rows are those the views know.
        if (std::exchange(FResetPending, false))
            emit DataSetReset();
        FMovePending = false;
        emit StateChanged();
        emit CurrentRowChanged(FCurrent);
    }
}

// Fetching may throw when the row cannot be read; out-of-range rows give an invalid value.
QVariant TDbDataSet::ReadValueAt(int Row, const TDbField *F) const
{
    if (Row < 0 || Row >= FRows.Count())
        return QVariant();
    return Fetched(Row).Values.value(F->FieldNo());
}

// Rows already read answer from their values; only paged rows without values are fetched.
QVariant TDbDataSet::ValueAt(int Row, const TDbField *F) const
{
    if (Row < 0 || Row >= FRows.Count())
        return QVariant();
    const TRecord R = FRows[Row];
    if (R.Values.isEmpty() && FRows.Paged()) {
        // Looking through the keys of a paged result fetches nothing.
        if (R.Keyed && F == KeyField())
            return QVariant(R.Key);
        // A row found unreadable while its page was read is not tried again on every
        // paint; it is once, for its error, when none was told since the open.
        if (R.Unreadable && FUnreadableSent)
            return QVariant();
        try {
            return ReadValueAt(Row, F);
        } catch (const EDatabaseError &E) {
            // A view painting a row that cannot be read shows it blank; the first such
            // row is announced, for the view to tell the user once the paint is over.
            if (!FUnreadableSent) {
                FUnreadableSent = true;
                emit RowUnreadable(E.Message());
            }
            return QVariant();
        }
    }
    return R.Values.value(F->FieldNo());
}

// Fetches the current row when needed; with no current row the value is invalid.
QVariant TDbDataSet::CurrentValue(const TDbField *F) const
{
    CheckActive();
    if (FCurrent < 0)
        return QVariant();
    return Fetched(FCurrent).Values.value(F->FieldNo());
}

// Only in edit or insert mode and not for read-only fields. A text field stores non-text values as
// text; byte arrays are kept as they are.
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
    // A row may hold its values only up to its last one that is not NULL.
    QList<QVariant> &Values = FRows.Record(FCurrent).Values;
    // A short row is grown to one slot per field before the write.
    if (F->FieldNo() >= Values.size())
        Values.resize(qsizetype(FFieldStore.size()));
    Values[F->FieldNo()] = Stored;
    if (FState == dsInsert && size_t(F->FieldNo()) < FAssigned.size())
        FAssigned[size_t(F->FieldNo())] = true;
    FModified = true;
    NotifyRow(FCurrent);
}

// During an edit or insert, the value from before it began; in browse mode, the current value.
QVariant TDbDataSet::OldValue(const TDbField *F) const
{
    if (FState == dsEdit || FState == dsInsert)
        return FOldValues.value(F->FieldNo());
    return CurrentValue(F);
}

// True only in insert mode, for fields set since the insert began.
bool TDbDataSet::FieldAssigned(const TDbField *F) const
{
    return FState == dsInsert && size_t(F->FieldNo()) < FAssigned.size() && FAssigned[size_t(F->FieldNo())];
}

// Any change held while disabled marks a full reset, since views cannot replay the individual
// signals.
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

void TDbDataSet::NotifyAboutToRelayout()
{
    if (Notifying())
        emit LayoutAboutToChange();
}

void TDbDataSet::NotifyRelayout()
{
    if (Notifying())
        emit LayoutChanged();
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

// A held cursor move marks only FMovePending, so EnableControls does not reset views for it.
void TDbDataSet::NotifyCurrent()
{
    if (FDisableCount > 0)
        FMovePending = true;
    else
        emit CurrentRowChanged(FCurrent);
}

void TDbDataSet::NotifyState()
{
    if (FDisableCount > 0)
        FMovePending = true;
    else
        emit StateChanged();
}

// ---------------------------------------------------------------- TDbMemTable

void TDbMemTable::EmptyDataSet()
{
    // Keeps the fields and the open state and drops only the rows, with a reset for views.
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

// The old dataset's connections are dropped first, so no signal reaches this source twice. Each
// dataset signal is forwarded under the same name, and the dataset's destruction detaches it.
// DataSetChanged is emitted even when the dataset is null.
void TDbDataSource::SetDataSet(TDbDataSet *DataSet)
{
    for (const auto &L : FLinks)
        disconnect(L);
    FLinks.clear();
    FDataSet = DataSet;
    if (DataSet) {
        FLinks << connect(DataSet, &TDbDataSet::DataSetAboutToReset, this, &TDbDataSource::DataSetAboutToReset);
        FLinks << connect(DataSet, &TDbDataSet::DataSetReset, this, &TDbDataSource::DataSetReset);
        FLinks << connect(DataSet, &TDbDataSet::LayoutAboutToChange, this, &TDbDataSource::LayoutAboutToChange);
        FLinks << connect(DataSet, &TDbDataSet::LayoutChanged, this, &TDbDataSource::LayoutChanged);
        FLinks << connect(DataSet, &TDbDataSet::RowChanged, this, &TDbDataSource::RowChanged);
        FLinks << connect(DataSet, &TDbDataSet::RowAboutToBeInserted, this, &TDbDataSource::RowAboutToBeInserted);
        FLinks << connect(DataSet, &TDbDataSet::RowInserted, this, &TDbDataSource::RowInserted);
        FLinks << connect(DataSet, &TDbDataSet::RowAboutToBeRemoved, this, &TDbDataSource::RowAboutToBeRemoved);
        FLinks << connect(DataSet, &TDbDataSet::RowRemoved, this, &TDbDataSource::RowRemoved);
        FLinks << connect(DataSet, &TDbDataSet::CurrentRowChanged, this, &TDbDataSource::CurrentRowChanged);
        FLinks << connect(DataSet, &TDbDataSet::StateChanged, this, &TDbDataSource::StateChanged);
        FLinks << connect(DataSet, &TDbDataSet::RowUnreadable, this, &TDbDataSource::RowUnreadable);
        FLinks << connect(DataSet, &QObject::destroyed, this, [this] { SetDataSet(nullptr); });
    }
    emit DataSetChanged();
}
