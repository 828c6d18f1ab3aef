/*
 * Keeps the FONTSTYLES table of 27 fixed rows, a default style whose code is two spaces plus one
 * style per letter A to Z, and converts the 12-byte font attribute record to and from its stored
 * bytes. UpdateStructure creates the table and its rows only when the table is missing.
 * InsertDefaults then writes each row's attribute blob through the same dataset, with the post
 * hook turned off. Lookups go through FindStyle, which sets the where clause and opens. The Before
 * hooks refuse inserts, deletes and edits of the default style by showing a message and aborting.
 */
#include "FontStylesTable.h"
#include "Dialogs.h"
#include "Global.h"
#include "db/DbTransaction.h"
#include "db/DbValue.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Swallows any exception from Close, so cleanup paths can call it without replacing an exception
// already being thrown.
void CloseQuietly(TDbDataSet *DataSet) noexcept
{
    try {
        DataSet->Close();
    } catch (...) {
    }
}

// Abort must not return, as the attribute declares, so every Before hook that calls this stops the
// dataset operation after the message.
[[noreturn]] void Refuse(const QString &Msg)
{
    MessageDlg(Msg, mtError, mbOK, 0);
    Abort();
}

} // namespace

// ---------------------------------------------------------------- TFontAttrRec

QByteArray TFontAttrRec::ToBytes() const
{
    // The buffer starts unset, but all 12 bytes are written below: colour at 0 to 3, size at 4 to
    // 7, then one byte per flag.
    QByteArray B(ByteSize, Qt::Uninitialized);
    uchar *P = reinterpret_cast<uchar *>(B.data());
    qToLittleEndian<qint32>(Color, P);
    qToLittleEndian<qint32>(Size, P + 4);
    P[8] = Italic;
    P[9] = Bold;
    P[10] = Underline;
    P[11] = StrikeOut;
    return B;
}

void TFontAttrRec::AssignBytes(const QByteArray &Bytes)
{
    // Starts from the record's own current image, so shorter input overwrites only the leading
    // fields. Four bytes, for example, change Color and leave Size and the flags as they were.
    // Input longer than 12 bytes is cut at 12.
    QByteArray Image = ToBytes();
    std::memcpy(Image.data(), Bytes.constData(), size_t(std::min<qsizetype>(Bytes.size(), ByteSize)));
    const uchar *P = reinterpret_cast<const uchar *>(Image.constData());
    Color = qFromLittleEndian<qint32>(P);
    Size = qFromLittleEndian<qint32>(P + 4);
    Italic = P[8];
    Bold = P[9];
    Underline = P[10];
    StrikeOut = P[11];
}

QByteArray TFontAttrArray::ToBytes() const
{
    // Concatenates the records in slot order, so slot n starts at byte 12 * (n - 1) and the result
    // is 144 bytes.
    QByteArray B;
    B.reserve(ByteSize);
    for (const TFontAttrRec &R : Items)
        B += R.ToBytes();
    return B;
}

void TFontAttrArray::AssignBytes(const QByteArray &Bytes)
{
    QByteArray Image = ToBytes();
    // The same partial overlay as the record: a 24-byte blob replaces slots 1 and 2 and leaves
    // slots 3 to 12 as they were. Each 12-byte piece is then decoded by its own record.
    std::memcpy(Image.data(), Bytes.constData(), size_t(std::min<qsizetype>(Bytes.size(), ByteSize)));
    for (size_t I = 0; I < Items.size(); ++I)
        Items[I].AssignBytes(Image.mid(qsizetype(I) * TFontAttrRec::ByteSize, TFontAttrRec::ByteSize));
}

void ResetFontAttr(TFontAttrRec &Attr)
{
    Attr = TFontAttrRec();
}

// ---------------------------------------------------------------- TFontStylesTable

bool TFontStylesTable::Open()
{
    // Fields are redefined on every open. cCode is read-only, so a code cannot be changed from the
    // grid, and the binary cFontAttr is hidden.
    DataSet->Close();
    DataSet->ClearFields();
    const int Size = Database.Dialect.WideStringSize;
    TDbField *Code = DataSet->AddField(QStringLiteral("cCode"), TFieldType::ftWideString, Size);
    Code->SetDisplayLabel(QStringLiteral("Font Styles Code"));
    Code->DisplayWidth = 2;
    Code->ReadOnly = true;
    TDbField *Desc = DataSet->AddField(QStringLiteral("cDesc"), TFieldType::ftWideString, Size);
    Desc->SetDisplayLabel(QStringLiteral("Font Styles Description"));
    Desc->DisplayWidth = 50;
    TDbField *Attr = DataSet->AddField(QStringLiteral("cFontAttr"), TFieldType::ftBlob);
    Attr->SetDisplayLabel(QStringLiteral("Font Styles Attributes"));
    Attr->Visible = false;
    return BaseOpen();
}

bool TFontStylesTable::OpenAll()
{
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from FONTSTYLES");
    WhereClause.clear();
    OrderByClause = QStringLiteral("order by cCode");
    return Open();
}

void TFontStylesTable::UpdateStructure()
{
    // Returns at once when the table exists, so the default rows are inserted only by the call
    // that creates it.
    if (TableExists(QStringLiteral("FONTSTYLES")))
        return;
    try {
        // One transaction on version 2, so that the table never exists without its rows.
        const bool Transaction = Database.Connection && Database.Connection->Connected() && Database.IsSQLite();
        TDbTransaction T(Transaction ? Database.Connection.get() : nullptr);
        CreateTable();
        InsertDefaults();
        T.Commit();
    } catch (...) {
        // The dataset left open by InsertDefaults is closed on both paths, and a failure is
        // rethrown afterwards.
        CloseQuietly(DataSet);
        throw;
    }
    CloseQuietly(DataSet);
}

void TFontStylesTable::CreateTable()
{
    // The unique index keeps each code to one row.
    SQLList.clear();
    SQLList << QStringLiteral("create table FONTSTYLES (cCode %1, cDesc %1, cFontAttr %2)")
                   .arg(Database.Dialect.TextType, Database.Dialect.BlobType);
    SQLList << QStringLiteral("create unique index FONTSTYLES_1 on FONTSTYLES (cCode)");
    ExecSQLList();
}

void TFontStylesTable::InsertDefaults()
{
    // The parameter queue is cleared first, so the queued parameters belong only to these inserts.
    SQLList.clear();
    ClearParamQueue();
    // Each value goes in as a parameter, and the insert is built from the placeholder names that
    // AddParam returns. cFontAttr is left unset here and filled in below.
    const auto Queue = [this](const QString &Code, const QString &Desc) {
        const QString C = AddParam(DbValue::Text(Code), TFieldType::ftWideString);
        const QString D = AddParam(DbValue::Text(Desc), TFieldType::ftWideString);
        SQLList << QStringLiteral("insert into FONTSTYLES (cCode, cDesc) Values (") + C + QLatin1Char(',') + D + QLatin1Char(')');
    };
    // The letter codes that follow are two characters as well, a letter and a space, such as 'A '.
    Queue(QStringLiteral("  "), QStringLiteral("Default Font Style"));
    for (char16_t Letter = u'A'; Letter <= u'Z'; ++Letter)
        Queue(QString(QChar(Letter)) + QLatin1Char(' '), QStringLiteral("Font Style ") + QChar(Letter));
    ExecSQLList();

    // The default style's row is written too, so its refusal must not apply here.
    struct TSkipBeforePost {
        TDbDataSet *D;
        bool Saved;
        // The guard saves SkipBeforePost and restores it in its destructor, so the flag gets its
        // old value back even when a write throws.
        explicit TSkipBeforePost(TDbDataSet *DataSet) : D(DataSet), Saved(DataSet->SkipBeforePost) { D->SkipBeforePost = true; }
        ~TSkipBeforePost() { D->SkipBeforePost = Saved; }
    } Skip(DataSet);
    const TFontAttrRec Default;
    // Reopens every style and writes the default record into each row, including the blank-coded
    // row that BeforePost would refuse to edit.
    OpenAll();
    DataSet->First();
    while (!DataSet->Eof()) {
        WriteFontAttr(Default);
        DataSet->Next();
    }
}

bool TFontStylesTable::FindStyle(const QString &Code)
{
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from FONTSTYLES");
    // The code is bound as a parameter. Open's result is what the header reads as whether the
    // style exists.
    WhereClause = QStringLiteral("where cCode = ") + AddParam(DbValue::Text(Code), TFieldType::ftWideString);
    OrderByClause.clear();
    return Open();
}

void TFontStylesTable::GetFontAttr(const QString &Code, TFontAttrRec &Attr)
{
    // Attr is reset first, so a missing style or a NULL blob yields the default record.
    ResetFontAttr(Attr);
    try {
        if (FindStyle(Code))
            ReadFontAttr(Attr);
    } catch (...) {
        CloseQuietly(DataSet);
        throw;
    }
    CloseQuietly(DataSet);
}

void TFontStylesTable::ReadFontAttr(TFontAttrRec &Attr) const
{
    const QVariant V = DataSet->FieldByName(QStringLiteral("cFontAttr"))->Value();
    // NULL leaves Attr untouched, as does any value that is neither bytes nor text.
    if (DbValue::IsNull(V))
        return;
    // A value that comes back as text is turned into UTF-8 bytes and laid over Attr in the same
    // way as a blob.
    if (V.typeId() == QMetaType::QByteArray)
        Attr.AssignBytes(V.toByteArray());
    else if (V.typeId() == QMetaType::QString)
        Attr.AssignBytes(V.toString().toUtf8());
}

void TFontStylesTable::WriteFontAttr(const TFontAttrRec &Attr)
{
    TDbField *Field = DataSet->FieldByName(QStringLiteral("cFontAttr"));
    const TDataSetState State = DataSet->State();
    // Inside an edit or insert the value is only set, and the caller's own post stores it.
    if (State == dsEdit || State == dsInsert) {
        Field->SetValue(QVariant(Attr.ToBytes()));
        return;
    }
    // Otherwise the row is edited and posted here. A failed set or post cancels the edit before
    // rethrowing, so the dataset is not left in edit state.
    DataSet->Edit();
    try {
        Field->SetValue(QVariant(Attr.ToBytes()));
        DataSet->Post();
    } catch (...) {
        DataSet->Cancel();
        throw;
    }
}

void TFontStylesTable::BeforePost(TDbDataSet &D)
{
    // Only edits are checked; a row whose cCode is blank after TrimBlanks is the default style.
    if (D.State() == dsEdit && IsBlank(GetText(QStringLiteral("cCode"))))
        Refuse(QStringLiteral("You Cannot Edit The Default Font Style."));
}

void TFontStylesTable::BeforeDelete(TDbDataSet &)
{
    // Every delete is refused, without any condition.
    Refuse(QStringLiteral("You Cannot Delete Font Styles."));
}

void TFontStylesTable::BeforeInsert(TDbDataSet &)
{
    Refuse(QStringLiteral("You Cannot Insert Font Styles."));
}
