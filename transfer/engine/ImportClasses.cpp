#include "transfer/engine/ImportClasses.h"
#include "data/GlosColumns.h"
#include "transfer/engine/ErrorLogFile.h"

#include "data/ExpTable.h"
#include "data/Global.h"
#include "data/ZRXFunc.h"
#include "data/ZRXInfo.h"
#include "data/db/DbConnection.h"
#include "data/db/DbTransaction.h"
#include "data/db/Exceptions.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace {
constexpr int SlotCount = 12;
// Rows posted in one transaction at most, so that a long glossary is saved as it goes.
constexpr int RowsPerTransaction = 2000;
constexpr int FixedWidthLimit = 253;

bool LessNoCase(const QString &A, const QString &B)
{
    return QString::compare(A, B, Qt::CaseInsensitive) < 0;
}

// Rows of a version-2 import are written in transactions; each commit makes them
// count as imported. On failure or cancel the rows posted so far are kept.
class TRowBatch {
public:
    TRowBatch(TDatabase &Database, int &Imported)
        : FDatabase(Database), FEnabled(Database.IsSQLite() && Database.Connection), FImported(Imported)
    {
        Start();
    }
    ~TRowBatch()
    {
        try {
            Commit();
        } catch (...) {
        }
    }
    TRowBatch(const TRowBatch &) = delete;
    TRowBatch &operator=(const TRowBatch &) = delete;

    void RowPosted()
    {
        ++FPending;
        if (!FEnabled) {
            FImported += FPending;
            FPending = 0;
        } else if (FPending >= RowsPerTransaction) {
            Commit();
            Start();
        }
    }
    void Commit()
    {
        if (!FTransaction || !FTransaction->Open())
            return;
        FTransaction->Commit();
        FImported += FPending;
        FPending = 0;
    }

private:
    void Start()
    {
        if (FEnabled)
            FTransaction.emplace(FDatabase.Connection.get());
    }
    TDatabase &FDatabase;
    bool FEnabled;
    std::optional<TDbTransaction> FTransaction;
    int FPending = 0;
    int &FImported;
};

TRowBatch *CurrentBatch = nullptr;
} // namespace

// ---------------------------------------------------------------------------
// TBaseImport

TBaseImport::TBaseImport(TDatabase &Db, const QString &Name) : Database(Db), FileName(Name) {}

TBaseImport::~TBaseImport()
{
    ExpTable.reset();
}

void TBaseImport::Import(QStringList SelectedNames, qint64 Target, const TImportProgressEvent &OnProgress)
{
    TargetGlosNum = Target;
    ErrorLogFileName.clear();
    GlossariesWritten.clear();
    FirstGlossary();
    WidthQuestionMode = wqmAskWithAll;
    std::sort(SelectedNames.begin(), SelectedNames.end(), LessNoCase);
    Aborted = false;

    while (!EndOfGlossaries() && !Aborted) {
        GetGlossaryName(GlossaryName);
        if (std::binary_search(SelectedNames.cbegin(), SelectedNames.cend(), GlossaryName, LessNoCase)) {
            if (OnProgress)
                OnProgress(GlossaryName, 0);
            ClearLanguages();
            ReadLanguages();
            ImportGlossary(OnProgress);
        }
        NextGlossary();
    }
    WriteErrorLog();
}

void TBaseImport::ImportGlossary(const TImportProgressEvent &OnProgress)
{
    // A new glossary is committed with its rows; its own transaction nests inside.
    TRowBatch Batch(Database, RowsImported);
    CurrentBatch = &Batch;
    struct TReset {
        ~TReset() { CurrentBatch = nullptr; }
    } Reset;
    PrepareTargetGlossary();
    int I = 0;
    while (!EndOfRows() && !Aborted) {
        ++I;
        if (OnProgress)
            OnProgress(GlossaryName, I);
        ClearExpressions();
        if (ReadRow())
            AddRow();
        NextRow();
    }
    Batch.Commit();
}

void TBaseImport::PrepareTargetGlossary()
{
    auto Glos = MakeTable<TGlosTable>(Database);
    TDbDataSet *D = Glos->DataSet;
    if (TargetGlosNum == -1) {
        // The glossary table would refuse the name with its own box; the import names
        // where in the source the blank name is instead.
        if (IsBlank(GlossaryName))
            throw Exception(TGlosTable::BlankNameMessage() + QStringLiteral("\r\r") + GlossaryPlace());
        Glos->WidthQuestionMode = WidthQuestionMode;
        Glos->OpenAll();
        D->Insert();
        Glos->SetValue(GlosNameField, GlossaryName);
        // An empty slot stays NULL, which the glossary table stores as its blank.
        for (int N = 1; N <= SlotCount; ++N)
            if (!Languages[N].isEmpty())
                Glos->SetValue(LangFieldName(N), Languages[N]);
    } else {
        if (!Glos->OpenGlossary(TargetGlosNum))
            throw Exception(QStringLiteral("Import To Glossary Not Found"));
        if (!Matchup || !Matchup->Ask(*Glos, Languages))
            throw Exception(QStringLiteral("Import Aborted"));
        D->Edit();
        // A new slot without a source language stays blank as it is.
        for (int N = 1; N <= SlotCount; ++N)
            if (Matchup->NewLanguage(N) && !IsBlank(Matchup->NewLanguageName(N)))
                Glos->SetValue(LangFieldName(N), Matchup->NewLanguageName(N));
    }
    D->Post();
    WidthQuestionMode = Glos->WidthQuestionMode;

    const qint64 GlosNum = D->FieldByName(GlosNumField)->AsLargeInt();
    if (!GlossariesWritten.contains(GlosNum))
        GlossariesWritten << GlosNum;
    ExpTable.reset();
    ExpTable = MakeTable<TExpTable>(Database, GlosNum);
    // Rows are only added: the table object is opened on none of the glossary's rows.
    ExpTable->SelectClause = QStringLiteral("select *");
    ExpTable->FromClause = QStringLiteral("from ") + ExpTable->TableName();
    ExpTable->WhereClause = QStringLiteral("where 0 = 1");
    ExpTable->OpenSorted(-1, true);

    FCheckWidth = !Database.IsSQLite() && !ExpTable->MemoExp();
    FSlotCopies.clear();
    for (int N = 1; N <= SlotCount; ++N) {
        const int Source = TargetGlosNum == -1 ? (IsBlank(Languages[N]) ? 0 : N) : Matchup->SourceSlot(N);
        if (Source != 0)
            FSlotCopies << TSlotCopy{N, Source, ExpTable->DataSet->FindField(ExpFieldName(N))};
    }
}

void TBaseImport::AddRow()
{
    TDbDataSet *D = ExpTable->DataSet;
    const auto CheckLength = [&](const QString &Value) {
        if (!FCheckWidth || Value.size() <= FixedWidthLimit)
            return;
        ErrorLog << QStringLiteral("Warning - Expression Too Long (") + QString::number(Value.size())
                        + QStringLiteral(") - You May Want To Consider Unlimited Field Widths")
                 << QStringLiteral("  Glossary = ") + ExpTable->GlosTable->GetText(GlosNameField)
                 << QStringLiteral("  Expression = ") + Value << QString();
    };

    D->Append();
    for (const TSlotCopy &Copy : std::as_const(FSlotCopies)) {
        // A new glossary's values get one space added; an existing one's are stored as read.
        const QString &Value = Expressions[Copy.Source];
        TDbField *F = Copy.Field ? Copy.Field : D->FieldByName(ExpFieldName(Copy.Slot));
        F->SetValue(TargetGlosNum == -1 ? QVariant(Value + QLatin1Char(' ')) : QVariant(Value));
        CheckLength(Value);
    }
    try {
        D->Post();
    } catch (const EDuplicatesNotAllowed &) {
        if (D->State() != dsBrowse)
            D->Cancel();
        return;
    }
    if (CurrentBatch)
        CurrentBatch->RowPosted();
    else
        ++RowsImported;
    // The posted rows are in the database; the table object lets them go.
    if (D->RecordCount() >= RowsPerTransaction)
        D->Refresh();
}

void TBaseImport::WriteErrorLog()
{
    if (ErrorLog.isEmpty())
        return;
    ErrorLogFileName = WriteErrorLogFile(QStringLiteral("Quovadrel UE Import Errors_"), ErrorLog);
    ErrorLog.clear();
}
