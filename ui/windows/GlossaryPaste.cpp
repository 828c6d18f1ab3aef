#include "ui/windows/GlossaryPaste.h"
#include "data/GlosColumns.h"
#include "ui/windows/FormGlossaryIndex.h"
#include "ui/windows/FormLanguageMatchup.h"
#include "ui/base/FormProgress.h"

#include "data/ExpTable.h"
#include "data/GlosTable.h"
#include "data/Global.h"
#include "data/db/DbTransaction.h"

#include <QElapsedTimer>
#include <QList>

#include <optional>

namespace GlossaryPaste {

int PumpIntervalMs = 100;

namespace {


bool FRunning = false;

class TRunningFlag {
public:
    TRunningFlag() { FRunning = true; }
    ~TRunningFlag() { FRunning = false; }
    TRunningFlag(const TRunningFlag &) = delete;
    TRunningFlag &operator=(const TRunningFlag &) = delete;
};

// The posts between two message pumps, as one transaction on the shared connection
// (none on version 1, whose engine caps the locks of one transaction). Rolled back
// only when it cannot be committed.
class TPasteBatch {
public:
    explicit TPasteBatch(TDbConnection *Connection) : FConnection(Connection) {}

    bool Open() const { return FTransaction && FTransaction->Open(); }
    void Begin()
    {
        if (FConnection && !Open())
            FTransaction.emplace(FConnection);
    }
    void Commit()
    {
        if (FTransaction)
            FTransaction->Commit();
    }
    // After a failed row: the rows before it stay.
    void Keep() noexcept
    {
        try {
            Commit();
        } catch (...) {
        }
    }

private:
    TDbConnection *FConnection;
    std::optional<TDbTransaction> FTransaction;
};

struct TSlotCopy {
    QString Source; // cExp field of the source
    QString Target; // cExp field of the target
};

// The glossary row of the window must be stored: copy and paste read its number.
void PostPendingRow(TfrmGlossaryIndex &W)
{
    W.TheGrid->CommitEditor();
    TDbDataSet *D = W.DataSet();
    if (D && (D->State() == dsEdit || D->State() == dsInsert))
        D->Post();
}

// Target slots matched with "** New Language **" get the source's language name;
// the glossary table adds the languages when the row is posted.
void AddNewLanguages(TfrmGlossaryIndex &W, const TfrmLanguageMatchup &Matchup)
{
    TDbDataSet *D = W.DataSet();
    bool Changed = false;
    for (int N = 1; N <= 12; ++N) {
        if (!Matchup.NewLanguage(N))
            continue;
        const QString Name = Matchup.NewLanguageName(N);
        // A blank name adds no language.
        if (IsBlank(Name))
            continue;
        if (D->State() != dsEdit && D->State() != dsInsert)
            D->Edit();
        W.GlosTable()->SetValue(LangFieldName(N), QVariant(Name));
        Changed = true;
    }
    if (!Changed)
        return;
    try {
        D->Post();
    } catch (...) {
        // A refused row keeps none of the names given here.
        if (D->State() == dsEdit)
            D->Cancel();
        throw;
    }
}

// Copies every source row into the target, both tables of Db; false when Cancel stopped it.
bool CopyRows(TDatabase &Db, TExpTable &Source, TExpTable &Target, const QList<TSlotCopy> &Slots,
              TfrmProgress &Progress)
{
    TDbDataSet *S = Source.DataSet;
    TDbDataSet *T = Target.DataSet;
    TPasteBatch Batch(Db.SQLiteConnection());
    QElapsedTimer SincePump;
    SincePump.start();
    int Done = 0;
    S->First();
    while (!S->Eof() && !Progress.Cancelled()) {
        Batch.Begin();
        try {
            T->Append();
            for (const TSlotCopy &C : Slots)
                Target.SetValue(C.Target, Source.GetValue(C.Source));
            T->Post();
        } catch (const EDuplicatesNotAllowed &) {
            // The table object has cancelled the row: it is skipped.
        } catch (...) {
            if (T->State() == dsInsert) {
                try {
                    T->Cancel();
                } catch (...) {
                }
            }
            Batch.Keep();
            throw;
        }
        S->Next();
        ++Done;
        if (!Batch.Open() || S->Eof() || SincePump.elapsed() >= PumpIntervalMs) {
            Batch.Commit();
            Progress.SetPosition(Done - 1);
            Progress.StepIt();
            SincePump.restart();
        } else {
            Progress.SetPosition(Done);
        }
    }
    Batch.Commit();
    return !Progress.Cancelled();
}

} // namespace

bool Running()
{
    return FRunning;
}

void NoteGlossary(TfrmGlossaryIndex &W, TClipboardMode Mode)
{
    // A glossary still being inserted gets its number when it is stored.
    PostPendingRow(W);
    const TDbDataSet *D = W.DataSet();
    if (!D || D->IsEmpty() || D->RecNo() < 0)
        return;
    W.ClipboardMode = Mode;
    W.ClipboardGlosNum = D->FieldByName(GlosNumField)->AsLargeInt();
}

void PasteGlossary(TfrmGlossaryIndex &W)
{
    if (FRunning)
        return;
    const TRunningFlag RunningFlag;

    TDatabase &Db = W.Db();
    auto Source = MakeTable<TGlosTable>(Db);
    auto Matchup = MakeForm<TfrmLanguageMatchup>();
    std::unique_ptr<TExpTable> SourceExp, TargetExp;
    TFormPtr<TfrmProgress> Progress;

    if (W.ClipboardMode == cmNothing)
        throw Exception(QStringLiteral("Must Copy Or Cut Before Pasting"));
    PostPendingRow(W);
    TDbDataSet *D = W.DataSet();
    if (!D || D->IsEmpty() || D->RecNo() < 0)
        return;
    const qint64 TargetNum = D->FieldByName(GlosNumField)->AsLargeInt();
    if (TargetNum == W.ClipboardGlosNum)
        throw Exception(QStringLiteral("Cannot Paste Into Same Glossary"));
    if (!Source->OpenGlossary(W.ClipboardGlosNum))
        throw Exception(QStringLiteral("Source Glossary Not Found Any More"));

    const QString Question = QStringLiteral("Are You Sure You Want To Paste '") + Source->GetText(GlosNameField)
                             + QStringLiteral("' Into '") + W.GlosTable()->GetText(GlosNameField)
                             + QStringLiteral("'?");
    if (MessageDlgDef(Question, mtConfirmation, mbYes | mbNo, mrYes) != mrYes)
        return;

    SourceExp = MakeTable<TExpTable>(Db, W.ClipboardGlosNum);

    Matchup->TargetGlosTable = W.GlosTable();
    for (int N = 1; N <= 12; ++N)
        Matchup->SourceLanguages[N] = Source->GetText(LangFieldName(N));
    if (Matchup->ShowModal() != mrOk)
        throw Exception(QStringLiteral("Paste Aborted"));

    AddNewLanguages(W, *Matchup);

    SourceExp->OpenAll();
    TargetExp = MakeTable<TExpTable>(Db, TargetNum);
    TargetExp->OpenAll();

    QList<TSlotCopy> Slots;
    for (int N = 1; N <= 12; ++N)
        if (const int From = Matchup->SourceSlot(N))
            Slots << TSlotCopy{ExpFieldName(From), ExpFieldName(N)};

    {
        // The run needs this window and the open database as they are until it ends.
        TBusyScope Busy(&W);
        Progress = MakeForm<TfrmProgress>();
        Progress->SetCaption(QStringLiteral("Pasting Expressions"));
        Progress->SetPosition(0);
        Progress->SetMax(SourceExp->DataSet->RecordCount());
        Progress->SetStep(1);
        Progress->SetCancelable(true);
        Progress->show();

        const bool Completed = CopyRows(Db, *SourceExp, *TargetExp, Slots, *Progress);
        Progress.reset();

        if (!Completed) {
            MessageDlg(QStringLiteral("Pasting Aborted By User."), mtError, mbOK);
        } else if (W.ClipboardMode == cmCut) {
            SourceExp->DataSet->Close();
            Source->DataSet->Delete();
        }
        W.ClipboardMode = cmNothing;
    }
    W.miGridRefreshClick();
}

} // namespace GlossaryPaste

void TfrmGlossaryIndex::miGridCopyGlossaryClick()
{
    GlossaryPaste::NoteGlossary(*this, GlossaryPaste::cmCopied);
}

void TfrmGlossaryIndex::miGridCutGlossaryClick()
{
    GlossaryPaste::NoteGlossary(*this, GlossaryPaste::cmCut);
}

void TfrmGlossaryIndex::miGridPasteGlossaryClick()
{
    GlossaryPaste::PasteGlossary(*this);
}
