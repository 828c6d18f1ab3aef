/*
 * Keeps the Expressions grid's column list in step with the expression table's visible fields and
 * with the glossary row behind it. Every change copies the model's column list, edits the copy and
 * hands the whole list back through SetColumns. A field's Tag (1..12) is its language slot: titles
 * come from the glossary's language names by that slot, and a move writes the new Tag order to the
 * expression table. Fonts are read from and written to the glossary row's records, unless the
 * configuration chooses styles per language. SaveColumnLayout fills ColumnLayout and
 * RestoreColumnLayout uses it once and empties it.
 */
#include "ui/windows/ExpressionColumns.h"
#include "data/GlosColumns.h"

#include "data/ExpTable.h"
#include "data/FontStylesTable.h"
#include "data/Global.h"

#include <QHeaderView>

namespace {

// Language slot of an expression field name ("cExp" + n), 0 for any other name.
int SlotOfExpField(const QString &Name)
{
    for (int N = 1; N <= 12; ++N)
        if (Name == ExpFieldName(N))
            return N;
    return 0;
}

// The glossary row of Table when it stands on its glossary.
TGlosTable *GlossaryRow(TExpTable *Table)
{
    TGlosTable *G = Table ? Table->GlosTable.get() : nullptr;
    // Gives null when there is no table, no glossary table, a closed glossary data set or no
    // current row (RecNo below 0), so callers test a single pointer.
    return G && G->DataSet->Active() && G->DataSet->RecNo() >= 0 ? G : nullptr;
}

void CancelEdit(TDbDataSet *D)
{
    // Only an open edit or insert is cancelled; in any other state nothing happens. It can
    // therefore be called after a failure whatever state the data set is in.
    if (D && (D->State() == dsEdit || D->State() == dsInsert))
        D->Cancel();
}

void CopyFontAttr(const TFontAttrRec &R, int Default, TColFontAtt &A)
{
    A.Color = R.Color;
    // A stored size of -1 means the default grid size. With Default 10, a record of size -1 gives
    // 10 and a record of size 14 stays 14. StoreColumnFonts maps the default back to -1.
    A.Size = R.Size == -1 ? Default : R.Size;
    A.Italic = R.Italic != 0;
    A.Bold = R.Bold != 0;
    A.Underline = R.Underline != 0;
    A.StrikeOut = R.StrikeOut != 0;
}

} // namespace

TExpressionColumns::TExpressionColumns(TDatabase &Db, TZRXTNTDBGrid *Grid, std::function<TExpTable *()> Table)
    : FDb(Db), FGrid(Grid), FTable(std::move(Table))
{
}

QString TExpressionColumns::LanguageName(int Slot) const
{
    const TGlosTable *G = GlossaryRow(FTable());
    if (!G || Slot < 1 || Slot > 12)
        return QString();
    return G->GetText(LangFieldName(Slot));
}

// ---------------------------------------------------------------- titles and layout

void TExpressionColumns::ShowNewTable()
{
    if (const TExpTable *E = FTable(); E && E->DataSet) {
        // A configured width of 0 or less leaves each field's own DisplayWidth. Otherwise every
        // visible field gets the configured width, counted in characters (see the conversion in
        // SetColumnTitles).
        const int Width = FDb.Config.DefaultExpressionColumnWidth;
        if (Width > 0)
            for (TDbField *F : E->DataSet->FieldList())
                if (F->Visible)
                    F->DisplayWidth = Width;
    }
    // Clearing first leaves SetColumnTitles no old columns to keep, so it builds one column per
    // field with the new widths.
    Clear();
    SetColumnTitles();
}

void TExpressionColumns::Clear()
{
    FGrid->GridModel()->SetColumns({});
}

void TExpressionColumns::SetColumnTitles()
{
    TDbGridModel *Model = FGrid->GridModel();
    const TExpTable *E = FTable();
    const TDbDataSet *D = E ? E->DataSet : nullptr;
    // A model still on its default columns counts as having no columns to keep.
    QList<TGridColumn> Old = Model->DefaultColumns() ? QList<TGridColumn>() : Model->Columns();
    QList<TGridColumn> Cols;
    if (D && D->Active()) {
        QStringList Fields;
        for (const TDbField *F : D->FieldList())
            if (F->Visible)
                Fields << F->FieldName();
        QStringList Existing;
        for (const TGridColumn &C : std::as_const(Old))
            Existing << C.FieldName;
        // The same set of visible fields in any order keeps the old columns as they are, with
        // their order, widths and visibility. Only the titles are refreshed below.
        if (Fields.size() == Existing.size()
            && std::is_permutation(Fields.begin(), Fields.end(), Existing.begin(), Existing.end())) {
            Cols = Old;
        } else {
            // The fields changed (new glossary, new languages): one column per field, in
            // field order, keeping what the columns of the same fields had.
            for (const QString &Name : std::as_const(Fields)) {
                // Existing was built from Old in the same order, so At indexes Old directly.
                const qsizetype At = Existing.indexOf(Name);
                if (At >= 0) {
                    Cols << Old[At];
                    continue;
                }
                // Name was taken from D's own field list, so FindField finds it here.
                const TDbField *F = D->FindField(Name);
                TGridColumn C;
                C.FieldName = Name;
                // A field without a DisplayWidth counts as 20 characters. Without a CharsToPixels
                // converter that is 20 * 8 + 4 = 164 pixels.
                const int Chars = F->DisplayWidth > 0 ? F->DisplayWidth : 20;
                C.Width = Model->CharsToPixels ? Model->CharsToPixels(Chars) : Chars * 8 + 4;
                Cols << C;
            }
        }
        // Titles are refreshed for kept and new columns alike. A column whose field has no Tag in
        // 1..12 keeps the title it had.
        for (TGridColumn &C : Cols)
            if (const TDbField *F = D->FindField(C.FieldName); F && F->Tag >= 1 && F->Tag <= 12)
                C.Title = LanguageName(F->Tag);
    } else {
        // With no open table the old list is set again unchanged. It is empty when the model was
        // on its default columns.
        Cols = Old;
    }
    Model->SetColumns(Cols);
}

void TExpressionColumns::SaveColumnLayout()
{
    // Replaces any earlier saved layout, recording width and visibility per field name.
    ColumnLayout.clear();
    for (const TGridColumn &C : FGrid->GridModel()->Columns())
        ColumnLayout << TColDetailsRec{C.FieldName, C.Width, C.Visible};
}

void TExpressionColumns::RestoreColumnLayout()
{
    TDbGridModel *Model = FGrid->GridModel();
    QList<TGridColumn> Cols = Model->Columns();
    for (TGridColumn &C : Cols) {
        const auto Saved = std::find_if(ColumnLayout.cbegin(), ColumnLayout.cend(),
                                        [&](const TColDetailsRec &R) { return R.FieldName == C.FieldName; });
        if (Saved != ColumnLayout.cend()) {
            C.Width = Saved->Width;
            C.Visible = Saved->Visible;
        } else {
            C.Visible = false;
        }
    }
    Model->SetColumns(Cols);
    // The layout is used only once. A second restore without a new save finds no names and hides
    // every column.
    ColumnLayout.clear();
}

// ---------------------------------------------------------------- hiding and showing

void TExpressionColumns::SetColumnVisible(int Column, bool Visible)
{
    TDbGridModel *Model = FGrid->GridModel();
    QList<TGridColumn> Cols = Model->Columns();
    // An index out of range, or a column already in the wanted state, leads to no model update.
    if (Column < 0 || Column >= Cols.size() || Cols[Column].Visible == Visible)
        return;
    Cols[Column].Visible = Visible;
    Model->SetColumns(Cols);
    // When the selected column was just hidden, the selection moves to the first visible column
    // from the left, not to its neighbour. If none is visible, the selection stays.
    if (!Visible && FGrid->SelectedIndex() == Column)
        for (int I = 0; I < Cols.size(); ++I)
            if (Cols[I].Visible) {
                FGrid->SetSelectedIndex(I);
                break;
            }
}

void TExpressionColumns::HideVisibleColumn(int N)
{
    const auto &Cols = FGrid->GridModel()->Columns();
    QList<int> Visible;
    for (int I = 0; I < Cols.size(); ++I)
        if (Cols[I].Visible)
            Visible << I;
    // N counts visible columns only: with visible columns at 0, 2 and 5, N = 2 hides column 2.
    // Nothing is hidden while fewer than two columns are visible.
    if (Visible.size() < 2 || N < 1 || N > Visible.size())
        return;
    SetColumnVisible(Visible[N - 1], false);
}

void TExpressionColumns::HideColumn(int Column)
{
    const auto &Cols = FGrid->GridModel()->Columns();
    if (Column < 0 || Column >= Cols.size())
        return;
    // The count includes every visible column. If Column is already hidden, SetColumnVisible does
    // nothing.
    const auto Visible = std::count_if(Cols.cbegin(), Cols.cend(), [](const TGridColumn &C) { return C.Visible; });
    if (Visible < 2)
        return;
    SetColumnVisible(Column, false);
}

void TExpressionColumns::ShowAllColumns()
{
    TDbGridModel *Model = FGrid->GridModel();
    QList<TGridColumn> Cols = Model->Columns();
    for (TGridColumn &C : Cols)
        C.Visible = true;
    Model->SetColumns(Cols);
    // Titles are rebuilt afterwards. If the table's visible fields differ from the columns,
    // SetColumnTitles replaces the list with one column per field.
    SetColumnTitles();
}

int TExpressionColumns::LastVisibleColumn() const
{
    const auto &Cols = FGrid->GridModel()->Columns();
    for (int I = int(Cols.size()) - 1; I >= 0; --I)
        if (Cols[I].Visible)
            return I;
    // Gives -1 when no column is visible.
    return -1;
}

int TExpressionColumns::NextVisibleColumn(int Column) const
{
    const auto &Cols = FGrid->GridModel()->Columns();
    for (int I = Column + 1; I < Cols.size(); ++I)
        if (Cols[I].Visible)
            return I;
    return Column;
}

// ---------------------------------------------------------------- order

bool TExpressionColumns::MoveColumn(int FromIndex, int ToIndex)
{
    // Back to one visual position per column: the column list itself takes the new order.
    QHeaderView *Titles = FGrid->horizontalHeader();
    {
        // The blocker keeps these corrective moves, which put every logical section back at its
        // own visual index, from emitting the header's move signals.
        const QSignalBlocker Quiet(Titles);
        for (int Logical = 0; Logical < Titles->count(); ++Logical)
            if (Titles->visualIndex(Logical) != Logical)
                Titles->moveSection(Titles->visualIndex(Logical), Logical);
    }
    TDbGridModel *Model = FGrid->GridModel();
    QList<TGridColumn> Cols = Model->Columns();
    TExpTable *E = FTable();
    const TDbDataSet *D = E ? E->DataSet : nullptr;
    // The header has been reset by now even when the move is refused here.
    if (!D || !D->Active() || FromIndex < 0 || ToIndex < 0 || FromIndex >= Cols.size() || ToIndex >= Cols.size()
        || FromIndex == ToIndex)
        return false;
    const int Selected = FGrid->SelectedIndex();
    // The selection is followed by field name, not index, because every index between FromIndex
    // and ToIndex shifts by one.
    const QString SelectedName = Cols.value(Selected).FieldName;
    // For example, [A, B, C, D] with move(0, 2) gives [B, C, A, D].
    Cols.move(FromIndex, ToIndex);
    Model->SetColumns(Cols);
    for (int I = 0; I < Cols.size(); ++I)
        if (Cols[I].FieldName == SelectedName)
            FGrid->SetSelectedIndex(I);

    // The language order is each column's field Tag, in column order and hidden columns included,
    // as decimal strings: columns for slots 2, 1, 3 give "2", "1", "3".
    QStringList Order;
    for (const TGridColumn &C : std::as_const(Cols))
        if (const TDbField *F = D->FindField(C.FieldName))
            Order << QString::number(F->Tag);
    try {
        E->SetLanguageOrder(Order);
    } catch (...) {
        // A failure cancels any pending edit of the glossary row before the exception goes on. The
        // grid keeps the moved columns.
        CancelEdit(E->GlosTable->DataSet);
        throw;
    }
    return true;
}

// ---------------------------------------------------------------- fonts

int TExpressionColumns::ReadColumnFonts(QList<TColFontAtt> &Atts) const
{
    const int Default = FDb.Config.DefaultGridFontSize;
    int Largest = Default;
    const TGlosTable *G = GlossaryRow(FTable());
    if (!G)
        return Largest;
    // By-language mode rebuilds Atts from scratch, with one entry per used language that has a
    // font code; Index counts those entries from 0. Otherwise only the entries the caller passed
    // are updated.
    if (FDb.Config.ChooseFontStylesByLanguage) {
        Atts.clear();
        auto Styles = MakeTable<TFontStylesTable>(FDb);
        for (int N = 1; N <= 12; ++N) {
            // An unused slot, a glossary without the font-code field or a blank code gives that
            // language no entry, so its column gets no font entry.
            if (!TGlosTable::LanguageUsed(G->DataSet->FieldByName(LangFieldName(N))->Value()))
                continue;
            if (!G->DataSet->FindField(FontCodeFieldName(N)))
                continue;
            const QString Code = G->GetText(FontCodeFieldName(N));
            if (IsBlank(Code))
                continue;
            TFontAttrRec R;
            Styles->GetFontAttr(Code, R);
            TColFontAtt A;
            A.Index = int(Atts.size());
            A.FieldName = ExpFieldName(N);
            CopyFontAttr(R, Default, A);
            Atts << A;
            Largest = std::max(Largest, A.Size);
        }
    } else {
        TFontAttrArray Attrs;
        G->ReadFontAttrs(Attrs);
        for (TColFontAtt &A : Atts) {
            const int N = SlotOfExpField(A.FieldName);
            // Entries whose field is not an expression column stay as the caller gave them.
            if (N == 0)
                continue;
            // Attrs is read by language slot, so entry N holds the record for expression field N.
            CopyFontAttr(Attrs[N], Default, A);
            Largest = std::max(Largest, A.Size);
        }
    }
    return Largest;
}

void TExpressionColumns::StoreColumnFonts(const QList<TColFontAtt> &Atts) const
{
    // In by-language mode fonts come from the font styles, so nothing is written to the glossary.
    if (FDb.Config.ChooseFontStylesByLanguage)
        return;
    TGlosTable *G = GlossaryRow(FTable());
    if (!G)
        return;
    // The records of the other languages stay as stored, also when another window
    // changed them after this one read the row.
    FTable()->RefreshGlossaryRow();
    const int Default = FDb.Config.DefaultGridFontSize;
    TFontAttrArray Attrs;
    G->ReadFontAttrs(Attrs);
    for (const TColFontAtt &A : Atts) {
        const int N = SlotOfExpField(A.FieldName);
        if (N == 0)
            continue;
        TFontAttrRec &R = Attrs[N];
        R.Color = A.Color;
        // This is the inverse of CopyFontAttr. With Default 10, a column at size 10 stores -1, and
        // so it follows any later change of the default.
        R.Size = A.Size == Default ? -1 : A.Size;
        R.Italic = A.Italic ? 1 : 0;
        R.Bold = A.Bold ? 1 : 0;
        R.Underline = A.Underline ? 1 : 0;
        R.StrikeOut = A.StrikeOut ? 1 : 0;
    }
    // An unchanged record set is not written: the glossary row stays as it is.
    if (Attrs.ToBytes() == G->DataSet->FieldByName(FontAttrField)->AsBytes())
        return;
    try {
        G->WriteFontAttrs(Attrs);
    } catch (...) {
        // A failed write cancels the glossary row's edit, so no half-written row stays in edit;
        // then the exception goes on.
        CancelEdit(G->DataSet);
        throw;
    }
}
