/*
 * Lists the glossaries of the open database in a grid and shows how many expressions the current
 * row's table holds. Dataset hooks keep that count current on scroll, insert, cancel and search.
 * The after-post hook announces a glossary inserted here through the database so other windows
 * list it, and a flag keeps this window from refreshing for its own announcement. Double-click or
 * Enter on the name column opens the row's Expressions window through the window host. While
 * editing, a font-code column takes its code from the Font Styles window in select mode, with the
 * text of the column to its left as the language. Sorting reopens the table by name and relocates
 * the glossary that was current.
 */
#include "ui/windows/FormGlossaryIndex.h"
#include "data/GlosColumns.h"
#include "ui/windows/FormFontStyles.h"
#include "ui/base/Guard.h"
#include "ui/base/ImageStrip.h"
#include "ui/base/WindowHost.h"

#include "data/ExpTable.h"
#include "data/Global.h"
#include "data/db/DbValue.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QToolBar>

namespace {
// Fields whose names start with this text are the font-code columns.
const QString FontCodePrefix = QStringLiteral("cFontCode");
} // namespace

TfrmGlossaryIndex *GlossaryIndexWindow()
{
    // Returns nullptr when there is no window host or when its glossary-index form is not of this
    // class.
    return WindowHost() ? qobject_cast<TfrmGlossaryIndex *>(WindowHost()->GlossaryIndexForm()) : nullptr;
}

TfrmGlossaryIndex::TfrmGlossaryIndex() : TfrmBaseGrid(QStringLiteral("frmGlossaryIndex"))
{
    SetCaption(QStringLiteral("Glossary Index"));
    setWindowIcon(StripIcon(siGlossaryIndex));
    // Glossaries made or filled elsewhere (an import) show as the Refresh command shows them.
    const auto RefreshOnChange = [this] {
        if (miGridRefresh && !FAnnouncingOwnGlossary)
            miGridRefresh->trigger();
    };
    connect(&Db(), &TDatabase::GlossaryAdded, this, RefreshOnChange);
    connect(&Db(), &TDatabase::ExpressionsChanged, this, RefreshOnChange);

    btnExpressions = AddToolButton(siExpressions, QStringLiteral("Open Up The Expressions For The Selected Glossary"));
    btnExpressions->setObjectName(QStringLiteral("btnExpressions"));
    ConnectGuarded(btnExpressions, &QAction::triggered, this, [this] { btnExpressionsClick(); });
    ToolButton1 = ToolBarBase->addSeparator();
    btnCopyGlossary = AddToolButton(siCopy, QStringLiteral("Copy The Current Glossary"));
    btnCopyGlossary->setObjectName(QStringLiteral("btnCopyGlossary"));
    ConnectGuarded(btnCopyGlossary, &QAction::triggered, this, [this] { miGridCopyGlossaryClick(); });
    btnCutGlossary = AddToolButton(siCut, QStringLiteral("Cut The Current Glossary"));
    btnCutGlossary->setObjectName(QStringLiteral("btnCutGlossary"));
    ConnectGuarded(btnCutGlossary, &QAction::triggered, this, [this] { miGridCutGlossaryClick(); });
    btnPasteGlossary =
        AddToolButton(siPaste, QStringLiteral("Paste The Copied Or Cut Glossary Into The Current Glossary"));
    btnPasteGlossary->setObjectName(QStringLiteral("btnPasteGlossary"));
    ConnectGuarded(btnPasteGlossary, &QAction::triggered, this, [this] { miGridPasteGlossaryClick(); });

    lblExpressionCountLabel = new QLabel(QStringLiteral("Number Of Expressions:"), PanelGridBase);
    lblExpressionCountLabel->setObjectName(QStringLiteral("lblExpressionCountLabel"));
    lblExpressionCountLabel->adjustSize();
    PanelGridBase->Place(lblExpressionCountLabel, QRect(QPoint(8, 6), lblExpressionCountLabel->size()));
    lblExpressionCount = new QLabel(PanelGridBase);
    lblExpressionCount->setObjectName(QStringLiteral("lblExpressionCount"));
    lblExpressionCount->setTextFormat(Qt::PlainText);
    PanelGridBase->Place(lblExpressionCount, QRect(lblExpressionCountLabel->geometry().right() + 8, 6, 120,
                                                   lblExpressionCountLabel->height()));

    // The separator goes before N1, and the three items are then moved from the menu's end to just
    // before N1, giving the order separator, Copy, Cut, Paste, N1.
    miGrid->insertSeparator(N1);
    miGridCopyGlossary = AddMenuItem(miGrid, QStringLiteral("Copy Glossary"), siCopy, this,
                                     [this] { miGridCopyGlossaryClick(); });
    miGridCutGlossary = AddMenuItem(miGrid, QStringLiteral("Cut Glossary"), siCut, this,
                                    [this] { miGridCutGlossaryClick(); });
    miGridPasteGlossary =
        AddMenuItem(miGrid, QStringLiteral("Paste Glossary"), siPaste, this, [this] { miGridPasteGlossaryClick(); });
    for (QAction *A : {miGridCopyGlossary, miGridCutGlossary, miGridPasteGlossary}) {
        miGrid->removeAction(A);
        miGrid->insertAction(N1, A);
    }

    // The Sort submenu is made visible only for right-clicks on grid column 1 (see
    // TheGridMouseDown).
    miGlosColSort = menuGridPopup->addMenu(QStringLiteral("&Sort"));
    miGlosColSortAscending =
        AddMenuItem(miGlosColSort, QStringLiteral("&Ascending"), -1, this, [this] { miGlosColSortAscendingClick(); });
    miGlosColSortDescending =
        AddMenuItem(miGlosColSort, QStringLiteral("&Descending"), -1, this, [this] { miGlosColSortDescendingClick(); });
}

void TfrmGlossaryIndex::CreateTableObject()
{
    Table = MakeTable<TGlosTable>(Db());
}

void TfrmGlossaryIndex::FormCreate()
{
    TfrmBaseGrid::FormCreate();
    // The glossary table asks its own question before a glossary is deleted.
    TheDBNavigator->ConfirmDelete = false;
    TheGrid->ConfirmDelete = false;
    // AnnounceNewGlossaries captures the dataset's current AfterPost to call it first, so it must
    // run after that handler is set.
    InstallCountHooks();
    AnnounceNewGlossaries();
    DataSet()->First();
    // The count is filled for the first row here, whether or not First moved the cursor.
    UpdateExpressionCount();
    // For example, a label at y 6 with height 17 ends at 22, so the panel is 28 pixels high.
    PanelGridBase->setFixedHeight(lblExpressionCountLabel->geometry().bottom() + 1 + 5);
    if (Db().Config.UseLegacyFind) {
        miGridFindAgain->setVisible(false);
        miGridFindAgain->setEnabled(false);
    }
}

void TfrmGlossaryIndex::InstallCountHooks()
{
    TDbDataSet *D = DataSet();
    // These assignments replace any handler already set on these three events, unlike AfterPost,
    // which is chained.
    D->AfterScroll = [this](TDbDataSet &) { UpdateExpressionCount(); };
    // A new row and the row after a cancelled insert are shown with their count too.
    D->AfterInsert = [this](TDbDataSet &) { UpdateExpressionCount(); };
    D->AfterCancel = [this](TDbDataSet &) { UpdateExpressionCount(); };
}

void TfrmGlossaryIndex::AnnounceNewGlossaries()
{
    TDbDataSet *D = DataSet();
    // A glossary made here is announced once its row and table are stored, so that the
    // other windows list it; this window shows it already.
    D->AfterPost = [this, TableAfterPost = D->AfterPost](TDbDataSet &DS) {
        if (TableAfterPost)
            TableAfterPost(DS);
        // PostState dsInsert means the post stored a new row; posts of edits announce nothing.
        if (GlosTable()->PostState != dsInsert)
            return;
        const qint64 Num = DS.FieldByName(GlosNumField)->AsLargeInt();
        // The flag is restored when NotifyAdded returns or throws; RefreshOnChange skips its
        // refresh while the flag is set.
        const QScopedValueRollback Own(FAnnouncingOwnGlossary, true);
        Db().NotifyAdded(Num);
    };
}

void TfrmGlossaryIndex::UpdateExpressionCount()
{
    if (!Db().Config.DoExpressionCountInGlossaryIndex) {
        lblExpressionCountLabel->clear();
        lblExpressionCount->clear();
        return;
    }
    lblExpressionCountLabel->setText(QStringLiteral("Number Of Expressions:"));
    // The count stays "0" when there is no current row, the number is null, the query returns no
    // row, or anything throws.
    QString Count = QStringLiteral("0");
    try {
        const TDbDataSet *D = DataSet();
        const TDbField *Num = D && D->RecNo() >= 0 ? D->FindField(GlosNumField) : nullptr;
        if (Num && !Num->IsNull()) {
            TDbQuery Q(Db().Connection.get());
            // Each glossary's expressions live in their own table, whose name
            // TExpTable::TableNameOf derives from the glossary number.
            Q.SetSQL(QStringLiteral("select count(*) from ") + TExpTable::TableNameOf(Num->AsLargeInt()));
            Q.Open();
            if (!Q.IsEmpty())
                Count = QString::number(Q.Fields(0)->AsLargeInt());
        }
    } catch (...) {
        Count = QStringLiteral("0");
    }
    lblExpressionCount->setText(Count);
}

void TfrmGlossaryIndex::btnExpressionsClick()
{
    TDbDataSet *D = DataSet();
    if (!D)
        return;
    // A pending cell edit, and then a pending edit or insert of the row, is stored first, so the
    // window opens on a posted row.
    TheGrid->CommitEditor();
    if (D->State() == dsEdit || D->State() == dsInsert)
        D->Post();
    // There is nothing to open when the table is empty or there is no current record.
    if (D->IsEmpty() || D->RecNo() < 0)
        return;
    const qint64 GlosNum = D->FieldByName(GlosNumField)->AsLargeInt();
    // Nothing opens without a window host.
    if (IWindowHost *Host = WindowHost())
        Host->OpenExpressions(GlosNum);
}

QString TfrmGlossaryIndex::TextLeftOf(int Column) const
{
    // Reads the field one column to the left; the text is empty when there is no field there.
    const TDbField *F = TheGrid->GridModel()->FieldOfColumn(Column - 1);
    return F ? F->AsString() : QString();
}

void TfrmGlossaryIndex::TheGridDblClick()
{
    TDbDataSet *D = DataSet();
    TDbField *F = TheGrid->SelectedField();
    // A double-click opens expressions only while browsing on the name column; anywhere else it
    // puts the row into edit, and on a font-code column it also opens the picker.
    const bool Editing = D->State() == dsEdit || D->State() == dsInsert;
    if (Editing || !F || F->FieldName() != GlosNameField) {
        D->Edit();
        if (F && F->FieldName().startsWith(FontCodePrefix))
            ChooseFontStyle(F, TextLeftOf(TheGrid->SelectedIndex()));
        return;
    }
    btnExpressionsClick();
}

bool TfrmGlossaryIndex::TheGridKeyDown(QKeyEvent *Key)
{
    if (Key->key() != Qt::Key_Return && Key->key() != Qt::Key_Enter)
        return false;
    const TDbDataSet *D = DataSet();
    const TDbField *F = TheGrid->SelectedField();
    // Enter that closes a cell editor with typed text ends an edit instead.
    if (D && D->State() == dsBrowse && !GridEditing() && F && F->FieldName() == GlosNameField)
        btnExpressionsClick();
    // Always returns false, so the grid still handles the key afterwards.
    return false;
}

void TfrmGlossaryIndex::TheGridColEnter()
{
    const TDbDataSet *D = DataSet();
    // Only while the row is being edited or inserted; in that state, entering a font-code column
    // opens the picker at once.
    if (!D || (D->State() != dsEdit && D->State() != dsInsert))
        return;
    TDbField *F = TheGrid->SelectedField();
    if (F && F->FieldName().startsWith(FontCodePrefix))
        ChooseFontStyle(F, TextLeftOf(TheGrid->SelectedIndex()));
}

void TfrmGlossaryIndex::ChooseFontStyle(TDbField *Field, const QString &Language)
{
    // The name is kept so that the field can be looked up again by name once the modal dialog
    // returns.
    const QString Name = Field->FieldName();
    auto Picker = MakeForm<TfrmFontStyles>();
    Picker->SetSelectMode(Language);
    // Cancel or closing the dialog leaves the field and the dataset state unchanged.
    if (Picker->ShowModal() != mrOk)
        return;
    const QString Code = Picker->SelectedCode();
    TDbDataSet *D = DataSet();
    // The row is put into edit only when it is not already in edit or insert.
    if (D->State() != dsEdit && D->State() != dsInsert)
        D->Edit();
    D->FieldByName(Name)->SetValue(QVariant(DbValue::NonNull(Code)));
}

void TfrmGlossaryIndex::TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &GlobalPos)
{
    if (Button == Qt::RightButton)
        miGlosColSort->menuAction()->setVisible(TheGrid->GridColumnAt(GlobalPos) == 1);
    TfrmBaseGrid::TheGridMouseDown(Button, Shift, GlobalPos);
}

void TfrmGlossaryIndex::SortByName(bool Ascending)
{
    TDbDataSet *D = DataSet();
    TheGrid->CommitEditor();
    D->CheckBrowseMode();
    // The current glossary's number is kept across the reopen, or 0 when the table is empty.
    const qint64 GlosNum = D->IsEmpty() ? 0 : D->FieldByName(GlosNumField)->AsLargeInt();
    GlosTable()->OpenSorted(Ascending);
    // Moves back to that glossary, or to the last row when it is not found, which includes the 0
    // kept for an empty table.
    LocateGlossary(GlosNum);
}

void TfrmGlossaryIndex::miGlosColSortAscendingClick()
{
    SortByName(true);
}

void TfrmGlossaryIndex::miGlosColSortDescendingClick()
{
    SortByName(false);
}

bool TfrmGlossaryIndex::LocateGlossary(qint64 GlosNum)
{
    TDbDataSet *D = DataSet();
    TControlsDisabled Suspended(D);
    const TDbField *Num = D->FieldByName(GlosNumField);
    // Looking through the fetched rows moves the cursor once, not once per row.
    for (int Row = 0; Row < D->RecordCount(); ++Row) {
        const QVariant V = D->ValueAt(Row, Num);
        if (!DbValue::IsNull(V) && V.toLongLong() == GlosNum) {
            D->SetRecNo(Row);
            return true;
        }
    }
    // When no row matches, the cursor ends on the last row and the result is false.
    D->Last();
    return false;
}

void TfrmGlossaryIndex::FindText(const QString &Text)
{
    TDbDataSet *D = DataSet();
    if (!D)
        return;
    {
        // AfterScroll is null inside this block, so moving through rows does not count expressions
        // at each step; the guard restores the hook at the closing brace, and the count is taken
        // once below.
        const THookGuard NoCount(D->AfterScroll, nullptr);
        if (Db().Config.UseLegacyFind)
            D->Locate(GlosNameField, QVariant(DbValue::NonNull(Text)), loCaseInsensitive | loPartialKey);
        else
            TfrmBaseGrid::FindText(Text);
    }
    UpdateExpressionCount();
}
