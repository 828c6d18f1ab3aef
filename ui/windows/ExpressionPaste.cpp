/*
 * Copies, cuts and pastes expression rows between glossaries through a buffer shared by the whole
 * program. The buffer's first entry holds the source glossary's language names by slot, each
 * further entry one row's expression texts by slot, and the source glossary's name is kept beside
 * it. The Copy and Cut items are enabled only in copy mode, where the grid selects whole rows, and
 * both leave copy mode when done. Pasting rereads the target glossary row, asks the Language
 * Matchup dialog which source slot fills each target slot, may add new languages to the glossary,
 * and then inserts the rows inside one bulk write.
 */
#include "ui/windows/ExpressionPaste.h"
#include "data/GlosColumns.h"
#include "ui/windows/FormExpressions.h"

#include "data/BaseTable.h"
#include "data/ExpTable.h"
#include "data/GlosTable.h"
#include "data/Global.h"
#include "data/db/DbConnection.h"
#include "data/db/DbValue.h"

#include <QAction>
#include <QItemSelectionModel>

#include <algorithm>
#include <array>

// Entry 0 holds the language names and entries 1 onward the copied rows. A size above 1 means
// there is something to paste.
QList<TLangOrExpArray> ExpressionCopyBuffer;
// Compared with the target glossary's name, to ask before pasting into the same glossary.
QString ExpressionCopyGlossaryName;

namespace {

const QString ExpNumField = QStringLiteral("iExpNum");

bool Editing(const TDbDataSet *D)
{
    return D && (D->State() == dsEdit || D->State() == dsInsert);
}

bool TableOpen(const TfrmExpressions &W)
{
    const TDbDataSet *D = W.DataSet();
    return W.ExpTable() && D && D->Active();
}

QString GlossaryName(const TfrmExpressions &W)
{
    const TGlosTable *G = W.GlosRow();
    return G ? G->GetText(GlosNameField) : QString();
}

int RowOfExpression(const TDbDataSet *D, qint64 ExpNum)
{
    // A linear scan of the iExpNum values. It gives -1 when the field is absent or no row holds
    // the number, and null numbers never match.
    const TDbField *Num = D->FindField(ExpNumField);
    if (!Num)
        return -1;
    for (int Row = 0; Row < D->RecordCount(); ++Row) {
        const QVariant V = D->ValueAt(Row, Num);
        if (!DbValue::IsNull(V) && V.toLongLong() == ExpNum)
            return Row;
    }
    return -1;
}

// What the Language Matchup dialog decided for each target slot.
struct TSlotMatch {
    // A value of 0 means no source language feeds this target slot; PasteRows skips such slots.
    int SourceSlot = 0;
    bool NewLanguage = false;
    QString NewLanguageName;
};
using TMatchup = std::array<TSlotMatch, 13>; // indexed by target slot 1..12

TMatchup ReadMatchup(const TfrmLanguageMatchup &Dlg)
{
    TMatchup M;
    for (int N = 1; N <= 12; ++N) {
        M[N].SourceSlot = Dlg.SourceSlot(N);
        M[N].NewLanguage = Dlg.NewLanguage(N);
        M[N].NewLanguageName = Dlg.NewLanguageName(N);
    }
    return M;
}

// Target slots matched with "** New Language **" take the source's language name;
// the glossary table adds the languages when its row is posted, and the window then
// shows the glossary again with the new columns.
void AddNewLanguages(TfrmExpressions &W, const TMatchup &M)
{
    TGlosTable *G = W.GlosRow();
    TDbDataSet *Glos = G->DataSet;
    bool Changed = false;
    for (int N = 1; N <= 12; ++N) {
        // A blank name adds no language.
        if (!M[N].NewLanguage || IsBlank(M[N].NewLanguageName))
            continue;
        // The glossary row is put in edit only once, at the first slot that receives a name.
        if (!Editing(Glos))
            Glos->Edit();
        G->SetValue(LangFieldName(N), QVariant(DbValue::NonNull(M[N].NewLanguageName)));
        Changed = true;
    }
    if (!Changed)
        return;
    // The expression rows close before the glossary row is posted. cmbGlosChange then shows the
    // glossary again, both on success and after a refused post.
    W.DataSet()->Close();
    try {
        Glos->Post();
    } catch (...) {
        // A refused row keeps none of the names given here; the window shows the
        // glossary as it was.
        if (Editing(Glos))
            Glos->Cancel();
        try {
            // Errors from showing the glossary again are dropped, so the post's own exception is
            // the one rethrown.
            W.cmbGlosChange();
        } catch (...) {
        }
        throw;
    }
    W.cmbGlosChange();
}

QStringList LanguageNames(const TGlosTable &G)
{
    QStringList Names;
    for (int N = 1; N <= 12; ++N)
        Names << G.GetText(LangFieldName(N));
    return Names;
}

// Another window may have changed the glossary's languages since this one read its
// row: the row is read again, and a changed glossary is shown again with its columns.
void RereadGlossaryRow(TfrmExpressions &W)
{
    TGlosTable *G = W.GlosRow();
    // A row in edit or insert is not reread, so its pending changes stay.
    if (!G || !G->DataSet->Active() || Editing(G->DataSet))
        return;
    const QStringList Before = LanguageNames(*G);
    // An empty result after the refresh means the glossary row is no longer found; this is
    // reported with the window's glossary number.
    G->DataSet->Refresh();
    if (G->DataSet->IsEmpty())
        throw Exception(QStringLiteral("Glossary Number ") + QString::number(W.GlossaryNumber())
                        + QStringLiteral(" Not Found"));
    // All twelve names are compared. A slot renamed by another window causes a reshow, while an
    // unchanged row leaves the open rows alone.
    if (LanguageNames(*G) != Before)
        W.cmbGlosChange();
}

void PasteRows(TfrmExpressions &W, const TMatchup &M)
{
    TExpTable *E = W.ExpTable();
    TDbDataSet *D = E->DataSet;
    // Inserting opens no memo editor; posting neither refreshes nor relocates.
    const THookGuard Scroll(D->AfterScroll, W.SavedAfterScroll);
    const THookGuard Posted(D->AfterPost, W.SavedAfterPost);

    // Only target slots that have a source and an existing expression field are written. For
    // example, target 2 fed from source 5 writes buffer column 5 into ExpFieldName(2).
    QList<std::pair<QString, int>> Slots; // target field, source slot
    for (int N = 1; N <= 12; ++N)
        if (M[N].SourceSlot > 0 && D->FindField(ExpFieldName(N)))
            Slots << std::pair{ExpFieldName(N), M[N].SourceSlot};

    // Rows pasted before a failure stay.
    TBulkWrite Batch(W.Db().SQLiteConnection());
    // Starts at 1 because entry 0 holds the language names, not a row.
    for (qsizetype J = 1; J < ExpressionCopyBuffer.size(); ++J) {
        const TLangOrExpArray &Row = ExpressionCopyBuffer[J];
        try {
            D->Insert();
            for (const auto &[Field, Source] : std::as_const(Slots))
                E->SetValue(Field, QVariant(DbValue::NonNull(Row[Source])));
            D->Post();
        } catch (const EDuplicatesNotAllowed &) {
            // The table object has cancelled the row: it is skipped.
        } catch (...) {
            // For any other error a pending insert is cancelled, an error from that cancel is
            // dropped, and the original exception goes on.
            if (D->State() == dsInsert) {
                try {
                    D->Cancel();
                } catch (...) {
                }
            }
            throw;
        }
    }
    Batch.Commit();
}

void SetCopyMode(TfrmExpressions &W, bool On)
{
    TZRXTNTDBGrid *Grid = W.TheGrid;
    if (On) {
        // Entering copy mode empties the buffer, so an earlier copy can no longer be pasted once
        // copy mode is turned on.
        ClearExpressionCopyBuffer();
        Grid->SetAlwaysShowEditor(false);
        // No edit triggers, no new row on moving down past the end, and extended row selection: in
        // this mode the grid only selects.
        Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        Grid->AppendOnDownAtEnd = false;
        Grid->SetRowSelect(true);
        Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        Grid->clearSelection();
    } else {
        Grid->clearSelection();
        Grid->setSelectionMode(QAbstractItemView::SingleSelection);
        Grid->SetRowSelect(false);
        Grid->AppendOnDownAtEnd = true;
        // Editing comes back without the always-visible editor of quick editing.
        Grid->SetAlwaysShowEditor(false);
    }
    // Copy and Cut are enabled only while in copy mode; whether Paste is enabled is decided in
    // miGridClick.
    W.miGridCopyExpressions->setEnabled(On);
    W.miGridCutExpressions->setEnabled(On);
}

// Copy mode off, as a click on "Toggle Copy Mode" does.
void LeaveCopyMode(TfrmExpressions &W)
{
    // Only a checked action is triggered, so a call outside copy mode does nothing.
    if (W.miGridToggleCopyMode->isChecked())
        W.miGridToggleCopyMode->trigger();
}

} // namespace

void ClearExpressionCopyBuffer()
{
    ExpressionCopyBuffer.clear();
    ExpressionCopyGlossaryName.clear();
}

QList<qint64> SelectedExpressionNumbers(const TfrmExpressions &W)
{
    QList<qint64> Numbers;
    const TDbDataSet *D = W.DataSet();
    const QItemSelectionModel *S = W.TheGrid->selectionModel();
    if (!TableOpen(W) || !S)
        return Numbers;
    const TDbField *Num = D->FindField(ExpNumField);
    if (!Num)
        return Numbers;
    QList<int> Rows;
    // selectedIndexes holds one index per selected cell, so a whole selected row appears once per
    // column. Duplicates and rows past RecordCount are dropped, and the rows are sorted top to
    // bottom.
    for (const QModelIndex &I : S->selectedIndexes())
        if (I.isValid() && I.row() < D->RecordCount() && !Rows.contains(I.row()))
            Rows << I.row();
    std::sort(Rows.begin(), Rows.end());
    for (int Row : std::as_const(Rows)) {
        const QVariant V = D->ValueAt(Row, Num);
        // Rows without an expression number (null) are left out.
        if (!DbValue::IsNull(V))
            Numbers << V.toLongLong();
    }
    return Numbers;
}

void CopySelectedToBuffer(TfrmExpressions &W)
{
    const QList<qint64> Numbers = SelectedExpressionNumbers(W);
    const TGlosTable *G = W.GlosRow();
    const TDbDataSet *D = W.DataSet();
    if (!G || !D)
        return;
    ExpressionCopyGlossaryName = G->GetText(GlosNameField);
    ExpressionCopyBuffer.clear();
    TLangOrExpArray Languages;
    QList<int> Used;
    // Language names are kept for all twelve slots, but expression texts only for the used
    // languages.
    for (int N = 1; N <= 12; ++N) {
        const QVariant Name = G->DataSet->FieldByName(LangFieldName(N))->Value();
        Languages[N] = G->GetText(LangFieldName(N));
        if (TGlosTable::LanguageUsed(Name))
            Used << N;
    }
    ExpressionCopyBuffer << Languages;
    qint64 Last = 0;
    for (qint64 ExpNum : Numbers) {
        const int Row = RowOfExpression(D, ExpNum);
        if (Row < 0)
            continue;
        TLangOrExpArray Values;
        for (int N : std::as_const(Used))
            if (const TDbField *F = D->FindField(ExpFieldName(N))) {
                const QVariant V = D->ValueAt(Row, F);
                // A null text is kept as a single space; any other text goes through
                // DbValue::NonNull.
                Values[N] = DbValue::IsNull(V) ? QStringLiteral(" ") : DbValue::NonNull(V.toString());
            }
        ExpressionCopyBuffer << Values;
        Last = ExpNum;
    }
    // The grid is moved to the last copied expression. Last stays 0 when none of the selected
    // numbers was found.
    if (Last != 0)
        W.LocateExpression(Last);
}

// ---------------------------------------------------------------- Grid menu of TfrmExpressions

void TfrmExpressions::miGridToggleCopyModeClick()
{
    const bool On = miGridToggleCopyMode->isChecked();
    if (On) {
        try {
            // Rows of a deleted glossary are not copied; copy mode can always be left.
            CheckTableUsable();
            // Copy and paste work on stored rows only.
            PostGridEdit();
        } catch (...) {
            // A refused start unchecks the item again, so the menu does not show copy mode while
            // the grid is not in it.
            miGridToggleCopyMode->setChecked(false);
            throw;
        }
    }
    SetCopyMode(*this, On);
}

void TfrmExpressions::miGridClick()
{
    // Paste is offered only when the buffer holds rows beyond its language-name entry.
    miGridPasteExpressions->setEnabled(ExpressionCopyBuffer.size() > 1);
}

void TfrmExpressions::miGridCopyExpressionsClick()
{
    CheckTableUsable();
    if (IsSearching())
        throw Exception(QStringLiteral("Cannot Copy In Search Mode"));
    if (!TableOpen(*this) || SelectedExpressionNumbers(*this).isEmpty())
        throw Exception(QStringLiteral("Cannot Copy ... Nothing Selected"));
    CopySelectedToBuffer(*this);
    LeaveCopyMode(*this);
}

void TfrmExpressions::miGridCutExpressionsClick()
{
    CheckTableUsable();
    if (IsSearching())
        throw Exception(QStringLiteral("Cannot Cut In Search Mode"));
    if (!TableOpen(*this) || SelectedExpressionNumbers(*this).isEmpty())
        throw Exception(QStringLiteral("Cannot Cut ... Nothing Selected"));
    if (MessageDlgDef(QStringLiteral("Cut Will Delete The Selected Expressions From This Glossary.  Are You Sure That "
                                     "You Want To Do This?"),
                      mtConfirmation, mbYes | mbNo, mrYes)
        != mrYes)
        return;
    // The selection is read by key before anything moves: each delete shifts the rows below it.
    const QList<qint64> Numbers = SelectedExpressionNumbers(*this);
    // The buffer is filled while the selected rows still exist, before any delete.
    CopySelectedToBuffer(*this);
    TDbDataSet *D = DataSet();
    {
        // Rows deleted before a failure stay deleted.
        TBulkWrite Batch(Db().SQLiteConnection());
        for (qint64 ExpNum : Numbers) {
            // Each number is looked up again after every delete; a number no longer present is
            // skipped.
            const int Row = RowOfExpression(D, ExpNum);
            if (Row < 0)
                continue;
            D->SetRecNo(Row);
            D->Delete();
        }
        Batch.Commit();
    }
    LeaveCopyMode(*this);
}

void TfrmExpressions::miGridPasteExpressionsClick()
{
    CheckTableUsable();
    if (IsSearching())
        throw Exception(QStringLiteral("Cannot Paste In Search Mode"));
    if (ExpressionCopyBuffer.size() < 2 || !TableOpen(*this))
        return;
    PostGridEdit();
    const QString Target = GlossaryName(*this);
    // Glossaries are treated as the same one here when their names are equal; the user may still
    // go on.
    if (ExpressionCopyGlossaryName == Target
        && MessageDlgDef(QStringLiteral("This Is The Same Glossary That You Cut/Copied From Are You Sure You Want To "
                                        "Paste Into It"),
                         mtConfirmation, mbYes | mbNo, mrYes)
               != mrYes)
        return;

    // TableOpen is checked again after the reread, because the reread may have shown the glossary
    // again.
    RereadGlossaryRow(*this);
    if (!TableOpen(*this))
        return;
    TMatchup Matchup;
    {
        auto Dlg = MakeForm<TfrmLanguageMatchup>();
        Dlg->TargetGlosTable = GlosRow();
        Dlg->SourceLanguages = ExpressionCopyBuffer.first();
        // Cancelling the matchup throws "Paste Aborted", while the Yes/No questions just return.
        if (Dlg->ShowModal() != mrOk)
            throw Exception(QStringLiteral("Paste Aborted"));
        // The choices are read inside this block, while the dialog still exists.
        Matchup = ReadMatchup(*Dlg);
    }

    if (MessageDlgDef(QStringLiteral("Are You Sure That You Want To Copy From Glossary '") + ExpressionCopyGlossaryName
                          + QStringLiteral("' To Glossary '") + Target + QStringLiteral("'?"),
                      mtConfirmation, mbYes | mbNo, mrYes)
        != mrYes)
        return;

    // New languages are added before any row is inserted, so PasteRows finds their expression
    // fields.
    AddNewLanguages(*this, Matchup);
    // If showing the glossary again left no open table, the paste ends here.
    if (!TableOpen(*this))
        return;
    PasteRows(*this, Matchup);
}
