/*
 * Manages GLOS, one row per glossary, and keeps each row in step with that glossary's expression
 * table. A post passes through BeforePost, which checks or numbers the name, alters the expression
 * table's language columns on an edit, and sets the sort key. When the connection runs DDL in
 * transactions, a row transaction is opened, and the hooks set in the constructor create a new
 * glossary's table and commit, or end without a commit on error. A delete drops the expression
 * table the same way and notifies the database afterwards. FPostChanges carries what BeforePost
 * found to AfterPost, which sends the rename and language notifications.
 */
#include "GlosTable.h"
#include "GlosColumns.h"
#include "Database.h"
#include "Dialogs.h"
#include "ExpSchema.h"
#include "Global.h"
#include "SortConfTable.h"
#include "db/DbValue.h"

#include <utility>

namespace {

// A language value read as text; a value that cannot be read as text counts as empty.
QString LanguageText(const QVariant &V)
{
    // A blob counts as empty, so binary content is never taken for a language or glossary name.
    if (DbValue::IsNull(V) || V.typeId() == QMetaType::QByteArray)
        return QString();
    return V.toString();
}


// The expression table of the stored glossary GlosNum.
std::unique_ptr<TExpSchema> StoredExpSchema(TDatabase &Db, qint64 GlosNum)
{
    // OpenStored throws for an unknown number before the schema is built. The schema then takes
    // the row's unlimited-width flag.
    const auto Row = TGlosTable::OpenStored(Db, GlosNum);
    TExpSchema::CheckNumber(GlosNum);
    return MakeTable<TExpSchema>(Db, GlosNum, Row->DataSet->FieldByName(MemoExpField)->AsBoolean());
}

} // namespace

const QString &LangFieldName(int Slot)
{
    // The names are built once, on the first call. at() throws std::out_of_range for a slot
    // outside the list instead of reading past it.
    static const auto Names = SlotColumnNames("cLang");
    return Names.at(size_t(Slot));
}

const QString &FontCodeFieldName(int Slot)
{
    static const auto Names = SlotColumnNames("cFontCode");
    return Names.at(size_t(Slot));
}

// ---------------------------------------------------------------- statements

QStringList TGlosTable::CreateTableSQL(const TSchemaDialect &D)
{
    // Each slot from 1 to 12 adds a cLangN and a cFontCodeN column of the text type. The language
    // order, the unlimited-width flag and the attribute blob close the statement.
    const QString T = D.TextType;
    QString S = QStringLiteral("create table GLOS (iGlosNum ") + D.AutoIncType + QStringLiteral(", cGlosName ") + T
                + QStringLiteral(", cGlosSort ") + T + QStringLiteral(", ");
    for (int N = 1; N <= 12; ++N)
        S += QStringLiteral("cLang%1 %2, cFontCode%1 %2, ").arg(N).arg(T);
    S += QStringLiteral(" cLangOrder ") + T + QStringLiteral(",  lMemoExp ") + D.BooleanType
         + QStringLiteral(",  cFontAttr ") + D.BlobType + QStringLiteral(")");
    // GLOS_1 keeps glossary numbers unique, and GLOS_2 serves the sort-key order.
    return {S, QStringLiteral("create unique index GLOS_1 on GLOS (iGlosNum)"),
            QStringLiteral("create index GLOS_2 on GLOS (cGlosSort)")};
}

QStringList TGlosTable::AddFontCodesSQL(const TSchemaDialect &D)
{
    QStringList L;
    // Each column gets its own alter, so UpdateStructure can run the first one alone to test
    // whether the upgrade has already happened.
    for (int N = 1; N <= 12; ++N)
        L << QStringLiteral("alter table GLOS add cFontCode%1 %2").arg(N).arg(D.TextType);
    return L;
}

QStringList TGlosTable::DefaultFontCodesSQL()
{
    QStringList L;
    // Every existing glossary gets the default style's two-space code in each slot.
    for (int N = 1; N <= 12; ++N)
        L << QStringLiteral("update GLOS set cFontCode%1 = '  '").arg(N);
    return L;
}

QString TGlosTable::OrderByFor(bool Ascending, const TSchemaDialect &D)
{
    // On version 2 the order is by upper(cGlosSort), so letter case does not split it; version 1
    // orders by the stored key as it is.
    QString S = D.Version2 ? QStringLiteral("order by upper(cGlosSort)") : QStringLiteral("order by cGlosSort");
    if (!Ascending)
        S += QStringLiteral(" desc");
    return S;
}

// ---------------------------------------------------------------- TGlosTable

TGlosTable::TGlosTable(TDatabase &Db) : TBaseTable(Db), Dialect(Db.Dialect)
{
    // Every completed write ends the row transaction with a commit, including edits that have none
    // open.
    Query->AfterWrite = [this](TDbDataSet &D) {
        // A new glossary's table is made with its row, before the commit.
        if (D.State() == dsInsert) {
            // Without a row transaction, FTableAfterPost defers the table to AfterPost.
            if (FRowTransaction)
                MakeExpressionTable(D);
            else
                FTableAfterPost = true;
        }
        FinishRowTransaction(true);
    };
    // A failed post drops the pending notifications and ends the transaction without committing.
    Query->OnPostError = [this](TDbDataSet &) {
        FPostChanges = {};
        FinishRowTransaction(false);
    };
    // A glossary's table is dropped and its row deleted in one transaction.
    Query->AfterDeleteWrite = [this](TDbDataSet &) {
        FinishRowTransaction(true);
        // std::exchange reads the number and zeroes it at once, so one delete notifies only once;
        // zero means no delete is pending.
        if (const qint64 Num = std::exchange(FDeletingNum, 0))
            Database.NotifyDeleted(Num);
    };
    Query->OnDeleteError = [this](TDbDataSet &) {
        FDeletingNum = 0;
        FinishRowTransaction(false);
    };
}

bool TGlosTable::LanguageUsed(const QVariant &LanguageName)
{
    // NULL, blob and blank text all count as unused. The single space that FillBlankLanguages
    // stores also reads as unused.
    return !IsBlank(LanguageText(LanguageName));
}

QList<int> TGlosTable::UsedLanguages(const TDbDataSet &GlosRow)
{
    // Slots are listed from 1 to 12 in order; languages in cLang1 and cLang4 give [1, 4].
    QList<int> Slots;
    for (int N = 1; N <= 12; ++N)
        if (LanguageUsed(GlosRow.FieldByName(LangFieldName(N))->Value()))
            Slots << N;
    return Slots;
}

std::unique_ptr<TGlosTable> TGlosTable::OpenStored(TDatabase &Db, qint64 GlosNum)
{
    // The lookup throws when no row is found, so a table that is returned always has its glossary
    // row open.
    auto Row = MakeTable<TGlosTable>(Db);
    if (!Row->OpenGlossary(GlosNum))
        throw Exception(QStringLiteral("Glossary Number ") + QString::number(GlosNum) + QStringLiteral(" Not Found"));
    return Row;
}

void TGlosTable::CreateTable()
{
    SQLList = CreateTableSQL(Dialect);
    ExecSQLList();
}

void TGlosTable::UpdateStructure()
{
    // One transaction, so that an upgrade that stops part way leaves GLOS as it was
    // and the next open runs it again.
    const bool Transaction =
        Database.Connection && Database.Connection->Connected() && Database.Connection->DdlInTransactions();
    TDbTransaction T(Transaction ? Database.Connection.get() : nullptr);
    const QStringList Columns = AddFontCodesSQL(Dialect);
    try {
        // On an upgraded table the first column exists: nothing has changed, so the
        // transaction ends without a rollback (which, after a schema change earlier in
        // an enclosing transaction, would make SQLite read the whole schema again).
        SQLList = Columns.mid(0, 1);
        ExecSQLList();
    } catch (...) {
        T.Commit();
        throw;
    }
    // Once the first column is added, the other eleven and their default codes follow in the same
    // transaction. A failure here is thrown before T.Commit is reached.
    SQLList = Columns.mid(1);
    ExecSQLList();
    SQLList = DefaultFontCodesSQL();
    ExecSQLList();
    T.Commit();
}

bool TGlosTable::OpenSorted(bool Ascending)
{
    Query->Close();
    Query->ClearFields();
    const int Size = Dialect.WideStringSize;
    // On version 2 iGlosNum is a plain integer marked as key; on version 1 it is an auto-increment
    // field.
    TDbField *F = Query->AddField(GlosNumField, Dialect.Version2 ? TFieldType::ftInteger : TFieldType::ftAutoInc);
    F->SetDisplayLabel(QStringLiteral("Glossary Number"));
    F->Visible = false;
    F->InKey = Dialect.Version2;
    F = Query->AddField(GlosNameField, TFieldType::ftWideString, Size);
    F->SetDisplayLabel(QStringLiteral("Glossary Name"));
    F->DisplayWidth = 35;
    F = Query->AddField(GlosSortField, TFieldType::ftWideString, Size);
    F->SetDisplayLabel(QStringLiteral("Glossary Sort"));
    F->Visible = false;
    for (int N = 1; N <= 12; ++N) {
        F = Query->AddField(LangFieldName(N), TFieldType::ftWideString, Size);
        F->SetDisplayLabel(QStringLiteral("Language ") + QString::number(N));
        F->DisplayWidth = 15;
        // Font-code fields are defined only when styles are chosen per language, which is why
        // CheckFontCodes looks them up with FindField.
        if (Database.Config.ChooseFontStylesByLanguage) {
            F = Query->AddField(FontCodeFieldName(N), TFieldType::ftWideString, Size);
            F->SetDisplayLabel(QStringLiteral("Font Code ") + QString::number(N));
            F->DisplayWidth = 2;
        }
    }
    F = Query->AddField(LangOrderField, TFieldType::ftWideString, Size);
    F->SetDisplayLabel(QStringLiteral("Language Order"));
    F->Visible = false;
    // lMemoExp stays read-only for the user; AskMemoExp lifts that only while storing the answer
    // to the width question.
    F = Query->AddField(MemoExpField, TFieldType::ftBoolean);
    F->SetDisplayLabel(QStringLiteral("Unlimited Field Widths?"));
    F->ReadOnly = true;
    F = Query->AddField(FontAttrField, TFieldType::ftBlob);
    F->SetDisplayLabel(QStringLiteral("Font Attributes"));
    F->Visible = false;
    OrderByClause = OrderByFor(Ascending, Dialect);
    const bool Found = BaseOpen();
    Query->AutoIncFieldName = GlosNumField;
    return Found;
}

bool TGlosTable::OpenAll()
{
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from GLOS");
    WhereClause.clear();
    return OpenSorted(true);
}

bool TGlosTable::OpenGlossary(qint64 GlosNum)
{
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from GLOS");
    WhereClause = QStringLiteral("where iGlosNum = ") + QString::number(GlosNum);
    return OpenSorted(true);
}

int TGlosTable::LanguageCount() const
{
    int Count = 0;
    for (int N = 1; N <= 12; ++N)
        if (LanguageUsed(DataSet->FieldByName(LangFieldName(N))->Value()))
            ++Count;
    return Count;
}

void TGlosTable::ReadFontAttrs(TFontAttrArray &Attrs) const
{
    // Overlays up to 144 stored bytes, so slots past the blob's length keep whatever Attrs held.
    Attrs.AssignBytes(DataSet->FieldByName(FontAttrField)->AsBytes());
}

void TGlosTable::WriteFontAttrs(const TFontAttrArray &Attrs)
{
    // Edits and posts only when the dataset is not already in edit or insert. Inside BeforePost,
    // the value goes out with the post in progress.
    const bool Editing = DataSet->State() == dsEdit || DataSet->State() == dsInsert;
    if (!Editing)
        DataSet->Edit();
    DataSet->FieldByName(FontAttrField)->SetValue(Attrs.ToBytes());
    if (!Editing)
        DataSet->Post();
}

bool TGlosTable::AskUnlimitedWidth(const QString &Name)
{
    // Always-unlimited and a remembered Yes to All return true even on version 2. After that,
    // version 2 or the configuration setting turned off mean limited width without asking.
    if (WidthQuestionMode == wqmAlwaysUnlimited || WidthQuestionMode == wqmYesToAllChosen)
        return true;
    if (Dialect.Version2 || !Database.Config.UnlimitedFieldWidth)
        return false;
    if (WidthQuestionMode == wqmNeverUnlimited || WidthQuestionMode == wqmNoToAllChosen)
        return false;
    QString Msg = QStringLiteral("Create Glossary '%1' With Unlimited Expression Field Width?\r\rNote: Doing So Will "
                                 "Result In Slow Searches On This Glossary.")
                      .arg(Name);
    TMsgDlgButtons Buttons = mbYes | mbNo;
    // The to-all buttons appear only in wqmAskWithAll. Choosing one changes WidthQuestionMode, so
    // later calls return before the dialog.
    if (WidthQuestionMode == wqmAskWithAll) {
        Msg += QStringLiteral("\r\rAdditional Note: Answering Yes To All Or No To All Will Apply To The Remaining "
                              "Glossaries To Be Imported And Keep This Message From Appearing Again.");
        Buttons |= mbNoToAll | mbYesToAll;
    }
    // The default button is No, and any result other than the three handled ones counts as No.
    switch (MessageDlgDef(Msg, mtConfirmation, Buttons, mrNo, 0)) {
    case mrYes:
        return true;
    case mrYesToAll:
        WidthQuestionMode = wqmYesToAllChosen;
        return true;
    case mrNoToAll:
        WidthQuestionMode = wqmNoToAllChosen;
        return false;
    default:
        return false;
    }
}

void TGlosTable::StartRowTransaction()
{
    // Does nothing when a row transaction is already open, when there is no connection, or when
    // the connection cannot run DDL in a transaction.
    if (FRowTransaction || !Database.Connection || !Database.Connection->DdlInTransactions())
        return;
    FRowTransaction = std::make_unique<TDbTransaction>(Database.Connection.get());
}

void TGlosTable::FinishRowTransaction(bool Commit)
{
    // The member is moved out first, so it is cleared even if Commit throws. Without Commit the
    // local transaction is destroyed uncommitted.
    const std::unique_ptr<TDbTransaction> T = std::move(FRowTransaction);
    if (T && Commit)
        T->Commit();
}

// A post runs these steps in order; a refusal shows its message and aborts the post.
void TGlosTable::BeforePost(TDbDataSet &D)
{
    TBaseTable::BeforePost(D);
    // Both are made before the first step, so their structure upgrades run first.
    auto Other = MakeTable<TGlosTable>(Database);
    auto Fonts = MakeTable<TFontStylesTable>(Database);
    // Cleared before the checks, so a refused post leaves no stale notifications for AfterPost.
    FPostChanges = {};
    RefuseBlankName(D);
    const QString Name = D.FieldByName(GlosNameField)->AsString();
    TPostChanges Changes;
    if (D.State() == dsEdit) {
        CheckFontCodes(D, *Fonts);
        RefuseDuplicateName(D, *Other, Name);
        Changes.LanguagesChanged = ChangeLanguages(D);
        // Renamed compares text exactly, so renaming 'Verbs' to 'verbs' counts as a rename.
        Changes.Renamed = D.FieldByName(GlosNameField)->OldValue().toString() != Name;
    } else if (D.State() == dsInsert) {
        NumberDuplicateName(D, *Other, Name);
        FillBlankLanguages(D);
        AskMemoExp(D);
        ResetAllFontAttrs();
    }
    SetSortKey(D);
    // Only inserts start the transaction here. Edits start it inside ChangeLanguages, and only
    // when a language is added or removed.
    if (D.State() == dsInsert)
        StartRowTransaction();
    // Assigned last, so a failure in any earlier step leaves FPostChanges empty.
    FPostChanges = Changes;
}

void TGlosTable::RefuseBlankName(TDbDataSet &D)
{
    // LanguageText is used for the name too, so a blob name counts as blank.
    if (IsBlank(LanguageText(D.FieldByName(GlosNameField)->Value()))) {
        MessageDlg(BlankNameMessage(), mtError, mbOK, 0);
        Abort();
    }
}

// Upper-cases each font code (NULL reads as the default style's "  ") and refuses one
// that names no style.
void TGlosTable::CheckFontCodes(TDbDataSet &D, TFontStylesTable &Fonts)
{
    if (!Fonts.Database.Config.ChooseFontStylesByLanguage)
        return;
    for (int N = 1; N <= 12; ++N) {
        TDbField *Code = D.FindField(FontCodeFieldName(N));
        if (!Code)
            continue;
        // For example, 'b ' becomes 'B ' and NULL becomes '  '. The corrected code is written back
        // before the lookup.
        const QString Value = Code->IsNull() ? QStringLiteral("  ") : UpperAscii(Code->AsString());
        Code->SetValue(Value);
        // The style query is closed before each lookup, and any close error is ignored, so
        // FindStyle starts from a closed dataset.
        try {
            Fonts.Query->Close();
        } catch (const Exception &) {
        }
        if (!Fonts.FindStyle(Value))
            throw Exception(QStringLiteral("Invalid Font Style Code ") + Value);
    }
}

// An edited glossary may not take another glossary's name.
void TGlosTable::RefuseDuplicateName(TDbDataSet &D, TGlosTable &Other, const QString &Name)
{
    // The row's own number is excluded, so an edit that keeps its name is not refused.
    const qint64 Num = D.FieldByName(GlosNumField)->AsLargeInt();
    Other.SelectClause = QStringLiteral("select iGlosNum");
    Other.FromClause = QStringLiteral("from GLOS");
    Other.WhereClause = QStringLiteral("where iGlosNum <> ") + QString::number(Num) + QStringLiteral(" and cGlosName = ")
                        + Other.AddParam(Name, TFieldType::ftWideString);
    Other.OrderByClause.clear();
    if (Other.Open()) {
        MessageDlg(QStringLiteral("You Cannot Have Glossaries With The Same Name."), mtError, mbOK, 0);
        Abort();
    }
}

// Removes the columns of the languages the edit clears (after the user agrees, and
// with their font attributes) and adds those of the languages it fills in.
bool TGlosTable::ChangeLanguages(TDbDataSet &D)
{
    // Opening the stored schema first throws for an unknown number before any column changes.
    auto Exp = StoredExpSchema(Database, D.FieldByName(GlosNumField)->AsLargeInt());
    QList<int> Removed, Added;
    QString RemovedNames;
    for (int N = 1; N <= 12; ++N) {
        const TDbField *Lang = D.FieldByName(LangFieldName(N));
        const QVariant Old = Lang->OldValue();
        const QVariant New = Lang->Value();
        // A slot is removed when it goes from used to blank and added when it goes from blank to
        // used; renaming a language is neither.
        if (LanguageUsed(Old) && !LanguageUsed(New)) {
            Removed << N;
            RemovedNames += LanguageText(Old) + QLatin1Char('\r');
        } else if (!LanguageUsed(Old) && LanguageUsed(New)) {
            Added << N;
        }
    }
    // The default button is Yes. Any other answer aborts the post before a column is touched.
    if (!Removed.isEmpty()
        && MessageDlgDef(QStringLiteral("Are You Sure You Want To Remove These Languages?\r\r") + RemovedNames
                             + QStringLiteral("\rDoing So Will Remove Associated Expressions."),
                         mtConfirmation, mbYes | mbNo, mrYes, 0)
               != mrYes)
        Abort();
    // When no slot changes use, no transaction starts and no language notification follows.
    if (Removed.isEmpty() && Added.isEmpty())
        return false;
    // The dataset's completion hooks commit or roll back.
    StartRowTransaction();
    for (int N = 1; N <= 12; ++N) {
        if (Removed.contains(N)) {
            // Each removed slot's attribute record is also reset in this row's blob, within the
            // post in progress.
            Exp->RemoveLanguage(N);
            TFontAttrArray Attrs;
            ReadFontAttrs(Attrs);
            ResetFontAttr(Attrs[N]);
            WriteFontAttrs(Attrs);
        } else if (Added.contains(N)) {
            Exp->AddLanguage(N);
        }
    }
    return true;
}

// A new glossary whose name is taken gets the first free "<name> - K".
void TGlosTable::NumberDuplicateName(TDbDataSet &D, TGlosTable &Other, const QString &Name)
{
    Other.SelectClause = QStringLiteral("select iGlosNum");
    Other.FromClause = QStringLiteral("from GLOS");
    Other.OrderByClause.clear();
    Other.WhereClause = QStringLiteral("where cGlosName = ") + Other.AddParam(Name, TFieldType::ftWideString);
    // Tries the name, then 'name - 1', 'name - 2' and so on. With 'Verbs' and 'Verbs - 1' taken, K
    // ends at 2 and the row is named 'Verbs - 2'.
    int K = 0;
    while (Other.Open()) {
        ++K;
        Other.WhereClause = QStringLiteral("where cGlosName = ")
                            + Other.AddParam(Name + QStringLiteral(" - ") + QString::number(K), TFieldType::ftWideString);
    }
    if (K > 0)
        D.FieldByName(GlosNameField)->SetValue(Name + QStringLiteral(" - ") + QString::number(K));
}

void TGlosTable::FillBlankLanguages(TDbDataSet &D)
{
    // Only NULL slots are filled; text already present, blank or not, is kept.
    for (int N = 1; N <= 12; ++N) {
        TDbField *Lang = D.FieldByName(LangFieldName(N));
        if (Lang->IsNull())
            Lang->SetValue(QStringLiteral(" "));
    }
}

// The unlimited-width flag, read-only to the user, is set from the width question.
void TGlosTable::AskMemoExp(TDbDataSet &D)
{
    TDbField *Memo = D.FieldByName(MemoExpField);
    const bool Unlimited = AskUnlimitedWidth(D.FieldByName(GlosNameField)->AsString());
    // The field is writable only for this assignment and is made read-only again on both paths.
    Memo->ReadOnly = false;
    try {
        Memo->SetValue(Unlimited);
    } catch (...) {
        Memo->ReadOnly = true;
        throw;
    }
    Memo->ReadOnly = true;
}

void TGlosTable::ResetAllFontAttrs()
{
    // A fresh array already holds default records; each slot is reset anyway before the whole blob
    // is written.
    TFontAttrArray Attrs;
    for (int N = 1; N <= 12; ++N)
        ResetFontAttr(Attrs[N]);
    WriteFontAttrs(Attrs);
}

void TGlosTable::SetSortKey(TDbDataSet &D)
{
    // The sort key is derived from the name through the sort configuration again on every post.
    auto SortConf = MakeTable<TSortConfTable>(Database);
    D.FieldByName(GlosSortField)->SetValue(SortConf->MakeSortKey(D.FieldByName(GlosNameField)->AsString()));
}

void TGlosTable::MakeExpressionTable(TDbDataSet &D)
{
    auto Exp = StoredExpSchema(Database, D.FieldByName(GlosNumField)->AsLargeInt());
    // A table left behind by a failed drop of a deleted glossary with the same number.
    if (Dialect.Version2) {
        if (TableExists(Exp->TableName()))
            Exp->DropTable();
    } else {
        try {
            Exp->DropTable();
        } catch (const Exception &) {
        }
    }
    // Columns are made only for the slots the new row uses.
    Exp->CreateTable(UsedLanguages(D));
}

void TGlosTable::AfterPost(TDbDataSet &D)
{
    TBaseTable::AfterPost(D);
    // Without a transaction the row stays written when its table cannot be made.
    if (PostState == dsInsert && std::exchange(FTableAfterPost, false))
        MakeExpressionTable(D);
    // FPostChanges is taken and cleared, so each post notifies at most once.
    const TPostChanges Changes = std::exchange(FPostChanges, {});
    const qint64 Num = D.FieldByName(GlosNumField)->AsLargeInt();
    if (Changes.Renamed)
        Database.NotifyRenamed(Num);
    if (Changes.LanguagesChanged)
        Database.NotifyLanguagesChanged(Num);
}

void TGlosTable::BeforeDelete(TDbDataSet &D)
{
    TBaseTable::BeforeDelete(D);
    const TDbField *NameField = D.FieldByName(GlosNameField);
    // A NULL name appears as '<NULL>' in the question.
    const QString Name = NameField->IsNull() ? QStringLiteral("<NULL>") : NameField->AsString();
    if (MessageDlgDef(QStringLiteral("Delete Glossary '") + Name + QStringLiteral("' And Associated Expressions?"),
                      mtConfirmation, mbYes | mbNo, mrYes, 0)
        != mrYes)
        Abort();
    const qint64 Num = D.FieldByName(GlosNumField)->AsLargeInt();
    // The transaction and FDeletingNum are set before the drop. The delete hooks then commit and
    // notify, or clear both on error.
    StartRowTransaction();
    FDeletingNum = Num;
    // A failed drop is ignored, so the row is still deleted. MakeExpressionTable removes such a
    // leftover table if the number is used again.
    try {
        auto Exp = StoredExpSchema(Database, Num);
        Exp->DropTable();
    } catch (const Exception &) {
    }
}
