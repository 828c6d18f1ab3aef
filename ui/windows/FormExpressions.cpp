/*
 * Shows the expressions of one glossary, chosen in a combo box, in a grid with a navigator, a
 * search panel, column sorting, hiding and fonts, and a memo dialog for wide-memo cells.
 * GlossaryNumbers runs parallel to the combo's entries, and the current index picks the glossary
 * whose TExpTable CreateTableObject makes; cmbGlosChange then opens it, binds the grid and
 * navigator, and ShowOpenedTable hooks the dataset's events, chaining the handlers it replaces.
 * FFillingList keeps index changes made by code from reopening the table. SortLanguage 0 stands
 * for chronological order, and PopupColumn is one-based for the column menu and goes back to 0
 * after every sort. FInMemoWalk and FMemoWalkContinue turn nested memo requests into one loop.
 */
#include "ui/windows/FormExpressions.h"
#include "data/GlosColumns.h"
#include "ui/grid/FormEditMemo.h"
#include "ui/base/Guard.h"
#include "ui/base/ImageStrip.h"
#include "ui/base/Menus.h"

#include "data/Database.h"
#include "data/Global.h"
#include "data/SortConfTable.h"
#include "data/db/DbValue.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QToolButton>

namespace {

// Column that identifies an expression row; its value is read before a post or resort so the same
// row can be found again afterwards.
const QString ExpNumField = QStringLiteral("iExpNum");
const QString NoLanguagesMessage = QStringLiteral("No Langauges Defined In The Selected Glossary");

// The table object of a window whose database holds no glossary: it opens nothing.
class TNoGlossaryTable : public TBaseTable {
public:
    using TBaseTable::TBaseTable;
    // Stands in as the table object while creation has no glossary to show; ExpTable() yields null
    // for it, so FormCreate drops it again.
    bool OpenAll() override { return false; }
};

// True only in edit or insert state; a null dataset counts as not editing.
bool Editing(const TDbDataSet *D)
{
    return D && (D->State() == dsEdit || D->State() == dsInsert);
}

} // namespace

// ---------------------------------------------------------------- creation

TfrmExpressions::TfrmExpressions(qint64 GlosNum)
    : TfrmBaseGrid(QStringLiteral("frmExpressions")),
      Columns(std::make_unique<TExpressionColumns>(Db(), TheGrid, [this] { return ExpTable(); })),
      FRequestedGlosNum(GlosNum)
{
    SetCaption(QStringLiteral("Expressions"));
    setWindowIcon(StripIcon(siExpressions));
    // Wide-memo fields are the cells edited through the memo dialog rather than in the cell (see
    // IsMemoCell).
    IsMemoField = [](const TDbField *F) { return F && F->DataType() == TFieldType::ftWideMemo; };
    resize(800, 335);
    setMinimumSize(800, 250);
    BuildControls();
    BuildMenus();

    QHeaderView *Titles = TheGrid->horizontalHeader();
    Titles->setSectionsMovable(true);
    connect(Titles, &QHeaderView::sectionMoved, this, [this](int, int From, int To) {
        // The grid's column list is rebuilt in the new order once the drag has ended.
        QMetaObject::invokeMethod(
            this, [this, From, To] { Guarded([&] { TheGridColumnMoved(From, To); }); }, Qt::QueuedConnection);
    });
    // Kept so the destructor can cut it before members that FollowEditorFocus uses are gone; the
    // automatic disconnect would only come in the QObject destructor, after them.
    FFocusLink =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *Now) { FollowEditorFocus(Now); });
    // Glossaries made, renamed or deleted elsewhere show in the list as they are now.
    for (const auto Announcement :
         {&TDatabase::GlossaryAdded, &TDatabase::GlossaryRenamed, &TDatabase::GlossaryDeleted})
        connect(&Db(), Announcement, this, [this] { FollowGlossaryList(); });
}

TfrmExpressions::~TfrmExpressions()
{
    disconnect(FFocusLink);
}

void TfrmExpressions::BuildControls()
{
    const int W = 800;
    PanelGridBase->resize(W, 70);

    lblGlossary = new QLabel(QStringLiteral("&Glossary"), PanelGridBase);
    lblGlossary->setObjectName(QStringLiteral("lblGlossary"));
    PanelGridBase->Place(lblGlossary, QRect(8, 8, 52, 20));
    cmbGlos = new QComboBox(PanelGridBase);
    cmbGlos->setObjectName(QStringLiteral("cmbGlos"));
    cmbGlos->setEditable(false);
    // The &G mnemonic of the label moves the focus to the combo.
    lblGlossary->setBuddy(cmbGlos);

    // Clears the tooltip of every navigator button.
    for (int B = 0; B < TDBNavigator::ButtonCount; ++B)
        TheDBNavigator->Button(TDBNavigator::TNavigateBtn(B))->setToolTip(QString());
    const QSize Nav = TheDBNavigator->sizeHint();
    // Anchored right: a navigator 240 wide sits at x = 800 - 240 - 4 = 556.
    PanelGridBase->Place(TheDBNavigator, QRect(W - Nav.width() - 4, 4, Nav.width(), Nav.height()),
                         TAnchorPanel::akRight);
    // The combo fills from x 62 to 12 pixels before the navigator, at least 120 wide: with a
    // 240-wide navigator, 800 - 240 - 62 - 12 = 486.
    PanelGridBase->Place(cmbGlos, QRect(62, 5, std::max(120, W - Nav.width() - 62 - 12), 24), TAnchorPanel::akLeftRight);
    // Index changes made while the list is refilled or chosen by code are ignored, so only the
    // user's choice reopens the table.
    connect(cmbGlos, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFillingList)
            Guarded([this] { cmbGlosChange(); });
    });

    // The panel's host is this window, which answers its BeforeReopen, OpenSearchResult,
    // OpenAllRows and AfterReopen calls.
    SearchPanel = std::make_unique<TExpressionSearchPanel>(PanelGridBase, W, static_cast<TExpressionSearchHost &>(*this));
    // Copies the panel's control pointers into this window's own search-control members, so names
    // such as edtSearchText reach the panel's controls.
    TExpressionSearchControls::operator=(*SearchPanel);
}

void TfrmExpressions::BuildMenus()
{
    miGrid->insertSeparator(N1);
    miGridToggleCopyMode = AddMenuItem(miGrid, QStringLiteral("Toggle Copy Mode"), -1, this,
                                       [this] { miGridToggleCopyModeClick(); });
    miGridToggleCopyMode->setCheckable(true);
    miGridCopyExpressions = AddMenuItem(miGrid, QStringLiteral("Copy Expressions"), siCopy, this,
                                        [this] { miGridCopyExpressionsClick(); });
    miGridCutExpressions = AddMenuItem(miGrid, QStringLiteral("Cut Expressions"), siCut, this,
                                       [this] { miGridCutExpressionsClick(); });
    miGridPasteExpressions =
        AddMenuItem(miGrid, QStringLiteral("Paste Expressions"), siPaste, this,
                    [this] { miGridPasteExpressionsClick(); });
    // Moves the four new items to just before N1, wherever AddMenuItem had put them.
    for (QAction *A : {miGridToggleCopyMode, miGridCopyExpressions, miGridCutExpressions, miGridPasteExpressions}) {
        miGrid->removeAction(A);
        miGrid->insertAction(N1, A);
    }
    // Copy, Cut and Paste start disabled; miGridClick runs each time the menu is about to show.
    for (QAction *A : {miGridCopyExpressions, miGridCutExpressions, miGridPasteExpressions})
        A->setEnabled(false);
    ConnectGuarded(miGrid, &QMenu::aboutToShow, this, [this] { miGridClick(); });

    miColResetSizeToDefault = AddMenuItem(menuGridPopup, QStringLiteral("Reset Size To Default"), -1, this,
                                          [this] { miColResetSizeToDefaultClick(); });
    N2 = menuGridPopup->addSeparator();
    miColSort = menuGridPopup->addMenu(QStringLiteral("Sort"));
    miColSortAscending = AddMenuItem(miColSort, QStringLiteral("Column Ascending"), -1, this,
                                     [this] { miColSortAscendingClick(); });
    miColSortDescending =
        AddMenuItem(miColSort, QStringLiteral("Column Descending"), -1, this, [this] { miColSortDescendingClick(); });
    miSortChronological = miColSort->addMenu(QStringLiteral("Chronologically"));
    miSortChronologicalAscending =
        AddMenuItem(miSortChronological, QStringLiteral("Ascending"), -1, this,
                    [this] { miSortChronologicalAscendingClick(); });
    // The Descending item calls the chronological descending handler.
    miSortChronologicalDescending = AddMenuItem(miSortChronological, QStringLiteral("Descending"), -1, this,
                                                [this] { miSortChronologicalDecendingClick(); });
    miColHide = AddMenuItem(menuGridPopup, QStringLiteral("Hide"), -1, this, [this] { miColHideClick(); });
    miColShowAll = AddMenuItem(menuGridPopup, QStringLiteral("Show All"), -1, this, [this] { miColShowAllClick(); });
}

void TfrmExpressions::FormCreate()
{
    // The list and search panel are filled before the base creation, as the table object is chosen
    // from the combo's current index.
    GlossaryNumbers.clear();
    FillGlossaryList(FRequestedGlosNum);
    SearchPanel->Reset();

    TfrmBaseGrid::FormCreate();

    // Refreshes the command states on every way out, exceptions included.
    const auto Commands = qScopeGuard([this] { UpdateTableCommands(); });
    // No expression table (the placeholder or none): the views are detached and the object
    // dropped, leaving an empty grid.
    if (!ExpTable()) {
        DetachViews();
        Table.reset();
    } else if (GlosRow()->LanguageCount() < 1) {
        DetachViews();
        Table->DataSet->Close();
        ShowErrorMessage(NoLanguagesMessage);
    } else {
        ShowOpenedTable();
    }
    if (Db().Config.UseLegacyFind) {
        miGridFindAgain->setVisible(false);
        miGridFindAgain->setEnabled(false);
    }
    // A nonzero setting starts the cursor in the search text instead of the grid.
    if (Db().Config.CursorOnExpressionsOpen != 0)
        edtSearchText->setFocus();
    else
        TheGrid->setFocus();
}

void TfrmExpressions::FormDestroy()
{
    if (CellPopup)
        CellPopup->close();
    GlossaryNumbers.clear();
    SearchPanel->SearchLanguageNumbers.clear();
    Columns->ColumnLayout.clear();
    TfrmBaseGrid::FormDestroy();
}

void TfrmExpressions::FillGlossaryList(qint64 GlosNum, bool FirstWhenMissing)
{
    // Stays set while the list is rebuilt and is cleared by the guard even when reading the
    // glossaries throws.
    FFillingList = true;
    const auto Done = qScopeGuard([this] { FFillingList = false; });
    cmbGlos->clear();
    GlossaryNumbers.clear();
    auto Glossaries = MakeTable<TGlosTable>(Db());
    Glossaries->OpenAll();
    const TDbDataSet *D = Glossaries->DataSet;
    const TDbField *Name = D->FieldByName(GlosNameField);
    const TDbField *Num = D->FieldByName(GlosNumField);
    int Chosen = -1;
    for (int Row = 0; Row < D->RecordCount(); ++Row) {
        const QVariant N = D->ValueAt(Row, Name);
        const qint64 Number = D->ValueAt(Row, Num).toLongLong();
        // A null name shows as an empty entry but still keeps its place, so indexes stay parallel
        // to GlossaryNumbers.
        cmbGlos->addItem(DbValue::IsNull(N) ? QString() : N.toString());
        GlossaryNumbers << QString::number(Number);
        // Takes the first row whose number matches; a GlosNum of 0 matches none.
        if (Chosen < 0 && GlosNum != 0 && Number == GlosNum)
            Chosen = Row;
    }
    // E.g. a requested glossary 7 that is absent gives index 0 when FirstWhenMissing is set, else
    // -1 (no entry chosen).
    if (Chosen < 0 && FirstWhenMissing && cmbGlos->count() > 0)
        Chosen = 0;
    cmbGlos->setCurrentIndex(Chosen);
}

void TfrmExpressions::FollowGlossaryList()
{
    // The entry chosen stays chosen while its glossary exists; none is chosen once it
    // has gone (the window still shows what it showed, and a choice opens another).
    const int Index = cmbGlos->currentIndex();
    // An index out of range gives 0, which matches no glossary when the list is refilled.
    const qint64 Chosen = Index >= 0 && Index < GlossaryNumbers.size() ? GlossaryNumbers[Index].toLongLong() : 0;
    try {
        // FirstWhenMissing is false so a deleted glossary leaves the combo empty instead of
        // opening another one.
        FillGlossaryList(Chosen, false);
    } catch (const Exception &) {
        // A list that cannot be read now stays as it was until the next change.
    }
}

void TfrmExpressions::CheckTableUsable() const
{
    if (const TExpTable *E = ExpTable())
        E->CheckGlossary();
}

TExpTable *TfrmExpressions::ExpTable() const
{
    // Null both when there is no table and when the placeholder is in place.
    return dynamic_cast<TExpTable *>(Table.get());
}

TGlosTable *TfrmExpressions::GlosRow() const
{
    TExpTable *E = ExpTable();
    // Null without an expression table.
    return E ? E->GlosTable.get() : nullptr;
}

qint64 TfrmExpressions::GlossaryNumber() const
{
    const TExpTable *E = ExpTable();
    // 0 without an expression table.
    return E ? E->GlosNum : 0;
}

void TfrmExpressions::DetachViews()
{
    TheGrid->SetDataSource(nullptr);
    TheDBNavigator->SetDataSource(nullptr);
}

void TfrmExpressions::BindViews()
{
    // Binds a null source when no table exists.
    TheGrid->SetDataSource(Table ? Table->DataSource : nullptr);
    TheDBNavigator->SetDataSource(Table ? Table->DataSource : nullptr);
}

void TfrmExpressions::CreateTableObject()
{
    // Clears the column-menu flag so a stale value cannot suppress the next cell pop-up.
    ColumnMenuShown = false;
    const int Index = cmbGlos->currentIndex();
    // With no valid choice the current table stays; only during creation, and only when none
    // exists, is the placeholder made.
    if (Index < 0 || Index >= GlossaryNumbers.size()) {
        // Nothing to show; the window's creation still needs an object to bind.
        if (!Created() && !Table)
            Table = std::make_unique<TNoGlossaryTable>(Db());
        SearchPanel->BuildSearchLanguages(GlosRow());
        return;
    }
    // The views are detached before the old table is destroyed so the grid and navigator never
    // keep a freed data source.
    DetachViews();
    Table.reset();
    Table = MakeTable<TExpTable>(Db(), GlossaryNumbers[Index].toLongLong());
    SearchPanel->BuildSearchLanguages(GlosRow());
}

// Chooses the entry silently and then calls cmbGlosChange directly, so its exceptions reach the
// caller; returns false, changing nothing, when the number is not listed.
bool TfrmExpressions::SelectGlossary(qint64 GlosNum)
{
    for (int I = 0; I < GlossaryNumbers.size(); ++I)
        if (GlossaryNumbers[I].toLongLong() == GlosNum) {
            {
                FFillingList = true;
                const auto Done = qScopeGuard([this] { FFillingList = false; });
                cmbGlos->setCurrentIndex(I);
            }
            cmbGlosChange();
            return true;
        }
    return false;
}

void TfrmExpressions::NoLanguagesCheck() const
{
    const TGlosTable *G = GlosRow();
    // Throws when there is no glossary row, its dataset is closed, it has no current row, or it
    // has no language.
    if (!G || !G->DataSet->Active() || G->DataSet->RecNo() < 0 || G->LanguageCount() < 1)
        throw Exception(NoLanguagesMessage);
}

void TfrmExpressions::cmbGlosChange()
{
    const auto Commands = qScopeGuard([this] { UpdateTableCommands(); });
    try {
        // A pending edit is posted first; if it is refused, the combo is put back on the open
        // table's glossary and the error is passed on.
        PostGridEdit();
    } catch (...) {
        // The refused row stays: so does the glossary it belongs to.
        const int Index = int(GlossaryNumbers.indexOf(QString::number(GlossaryNumber())));
        FFillingList = true;
        cmbGlos->setCurrentIndex(Index);
        FFillingList = false;
        throw;
    }
    if (CellPopup)
        CellPopup->close();
    // Old layout, search state and sort are dropped before the new glossary opens; a new table
    // starts in chronological order (SortLanguage 0).
    Columns->ColumnLayout.clear();
    CreateTableObject();
    if (SearchPanel->IsSearching())
        SearchPanel->LeaveSearchState();
    SortLanguage = 0;
    Columns->Clear();
    // Checked before OpenAll because ExpTable() is dereferenced next; a glossary without languages
    // leaves the new table unopened and unbound.
    NoLanguagesCheck();
    ExpTable()->OpenAll();
    BindViews();
    ShowOpenedTable();
}

void TfrmExpressions::ShowOpenedTable()
{
    TDbDataSet *D = DataSet();
    Columns->ShowNewTable();
    InitColumnFonts();
    HookTableEvents();
    const TDbField *First = TheGrid->GridModel()->FieldOfColumn(0);
    // A freshly shown table counts as sorted by the language of its first column's field (its
    // Tag), or 0 without one.
    SortLanguage = First ? First->Tag : 0;
    D->First();
    TheGrid->SetSelectedIndex(0);
}

void TfrmExpressions::UpdateTableCommands()
{
    const TDbDataSet *D = DataSet();
    const bool Open = D && D->Active();
    for (QAction *A : {miGridFind, miGridRefresh, PrintGrid1})
        A->setEnabled(Open);
    // Find Again is offered only when legacy find is off.
    miGridFindAgain->setEnabled(Open && !Db().Config.UseLegacyFind);
}

// ---------------------------------------------------------------- dataset events

void TfrmExpressions::HookTableEvents()
{
    TDbDataSet *D = DataSet();
    // Hooking the same dataset twice would save the window's own handlers as the table's.
    if (!D || !ExpTable() || FHookedDataSet == D)
        return;
    // Keeps the table's own handlers; each replacement calls them before doing its own work.
    FHookedDataSet = D;
    SavedAfterScroll = D->AfterScroll;
    SavedAfterPost = D->AfterPost;
    SavedBeforeInsert = D->BeforeInsert;
    D->AfterScroll = [this](TDbDataSet &DS) { TableAfterScroll(DS); };
    D->AfterPost = [this](TDbDataSet &DS) { TableAfterPost(DS); };
    D->BeforeInsert = [this](TDbDataSet &DS) { TableBeforeInsert(DS); };
}

void TfrmExpressions::TableAfterScroll(TDbDataSet &DS)
{
    if (SavedAfterScroll)
        SavedAfterScroll(DS);
    TDbDataSet *D = DataSet();
    if (!Editing(D) || !IsMemoCell())
        return;
    // In insert state column 0 is chosen with OnColEnter suppressed, so the move starts no second
    // memo walk; the guard restores it even on a throw.
    if (D->State() == dsInsert) {
        const auto Saved = std::exchange(TheGrid->OnColEnter, nullptr);
        const auto Restore = qScopeGuard([&] { TheGrid->OnColEnter = Saved; });
        TheGrid->SetSelectedIndex(0);
    }
    EditMemoCell();
}

void TfrmExpressions::TableAfterPost(TDbDataSet &D)
{
    if (SavedAfterPost)
        SavedAfterPost(D);
    const TDbField *Num = D.FindField(ExpNumField);
    // Read before the refresh, which may move the cursor; a missing or null number gives 0.
    const qint64 ExpNum = Num && !Num->IsNull() ? Num->AsLargeInt() : 0;
    // Query datasets reapply their order, others refresh.
    if (auto *Q = qobject_cast<TDbQuery *>(&D))
        Q->RefreshOrder();
    else
        D.Refresh();
    LocateExpression(ExpNum);
    TheGrid->SetSelectedIndex(0);
}

void TfrmExpressions::TableBeforeInsert(TDbDataSet &D)
{
    if (SavedBeforeInsert)
        SavedBeforeInsert(D);
    // A new row always starts in the first column.
    TheGrid->SetSelectedIndex(0);
}

bool TfrmExpressions::LocateExpression(qint64 ExpNum)
{
    TDbDataSet *D = DataSet();
    if (!D || !D->Active())
        return false;
    TControlsDisabled Suspended(D);
    const TDbField *Num = D->FindField(ExpNumField);
    if (!Num)
        return false;
    // After a post the row is usually the current one: a large result is not looked through.
    const auto IsExpression = [&](int Row) {
        const QVariant V = D->ValueAt(Row, Num);
        return !DbValue::IsNull(V) && V.toLongLong() == ExpNum;
    };
    // The current row is tried first, since after a post it is usually the one sought.
    if (D->RecNo() >= 0 && IsExpression(D->RecNo())) {
        D->SetRecNo(D->RecNo());
        return true;
    }
    // Looking through the fetched rows moves the cursor once, not once per row.
    for (int Row = 0; Row < D->RecordCount(); ++Row) {
        if (IsExpression(Row)) {
            D->SetRecNo(Row);
            return true;
        }
    }
    // Not found: the cursor goes to the last row when there are rows, and false is returned.
    if (!D->IsEmpty())
        D->Last();
    return false;
}

// ---------------------------------------------------------------- memo editing

bool TfrmExpressions::IsMemoCell() const
{
    const TDbField *F = TheGrid->SelectedField();
    return F && IsMemoField && IsMemoField(F);
}

void TfrmExpressions::EditMemoCell()
{
    // Moves made by the editor (to the next column, to a new row) ask for the next
    // cell again; the walk runs here, one cell after the other, until Cancel.
    if (FInMemoWalk) {
        // A nested request only sets the flag; the outer loop opens the next editor.
        FMemoWalkContinue = true;
        return;
    }
    FInMemoWalk = true;
    const auto Done = qScopeGuard([this] {
        FInMemoWalk = false;
        FMemoWalkContinue = false;
    });
    // E.g. OK on column 2 of 4 moves to column 3; OnColEnter calls TheGridColEnter, which calls
    // back here and sets the flag, so the loop opens column 3. Cancel moves nothing, so the flag
    // stays clear and the walk ends.
    do {
        FMemoWalkContinue = false;
        ShowMemoEditor();
    } while (FMemoWalkContinue);
}

void TfrmExpressions::ShowMemoEditor()
{
    // The modal dialog runs its own event loop, in which the dataset may be deleted; the guarded
    // pointer and the field name let both be checked again after it closes.
    QPointer<TDbDataSet> D = DataSet();
    const TDbField *Selected = TheGrid->SelectedField();
    if (!D || !D->Active() || !Selected)
        return;
    const int Column = TheGrid->SelectedIndex();
    const QString FieldName = Selected->FieldName();
    TfrmEditMemo *Memo = EditMemoDialog();
    Memo->SetCaption(QStringLiteral("Edit Memo For Lanugage ") + TheGrid->GridModel()->Columns().value(Column).Title);
    Memo->SetText(TBaseTable::GetFieldValue(Selected).toString());
    if (Memo->ShowModal() != mrOk || !D || !D->Active())
        return;
    TDbField *F = D->FindField(FieldName);
    if (!F)
        return;
    if (!Editing(D))
        D->Edit();
    TBaseTable::SetFieldValue(F, QVariant(DbValue::NonNull(Memo->Text())));
    // On the last visible column the row is posted; in insert state a fresh row follows at column
    // 0 so entry goes on. Elsewhere the next visible column is selected, which continues the walk.
    if (Column == Columns->LastVisibleColumn()) {
        if (D->State() == dsInsert) {
            D->Post();
            TheGrid->SetSelectedIndex(0);
            D->Insert();
        } else {
            D->Post();
        }
    } else {
        TheGrid->SetSelectedIndex(Columns->NextVisibleColumn(Column));
    }
}

void TfrmExpressions::TheGridColEnter()
{
    if (Editing(DataSet()) && IsMemoCell())
        EditMemoCell();
}

void TfrmExpressions::TheGridDblClick()
{
    TDbDataSet *D = DataSet();
    if (!D || !D->Active() || !IsMemoCell() || Editing(D))
        return;
    // A nonempty dataset opens the current row's memo; an empty one only starts a new row.
    if (!D->IsEmpty()) {
        D->Edit();
        EditMemoCell();
    } else {
        D->Insert();
    }
}

// ---------------------------------------------------------------- keys and mouse

bool TfrmExpressions::HandleTab()
{
    TDbDataSet *D = DataSet();
    // Only Tab or Backtab on the last visible column of a row being inserted is taken; otherwise
    // false leaves the key to the grid.
    if (!D || !D->Active() || D->State() != dsInsert || TheGrid->SelectedIndex() != Columns->LastVisibleColumn())
        return false;
    // The key is taken even when the post is refused (its message is shown).
    Guarded([&] {
        // Committing first makes the typed value count in Modified().
        TheGrid->CommitEditor();
        // A new row nobody typed into is not stored: the user starts it again.
        if (D->State() == dsInsert && !D->Modified()) {
            TheGrid->SetSelectedIndex(0);
            return;
        }
        D->Post();
        D->Insert();
        TheGrid->SetSelectedIndex(0);
    });
    return true;
}

bool TfrmExpressions::TheGridKeyDown(QKeyEvent *Key)
{
    if (Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab)
        return HandleTab();
    return false;
}

void TfrmExpressions::FollowEditorFocus(QWidget *Now)
{
    // Only widgets inside the grid's viewport (cell editors) are watched, each one once while it
    // stays the watched editor.
    if (!Now || Now == TheGrid || Now == FWatchedEditor || !TheGrid->viewport()->isAncestorOf(Now))
        return;
    // Installed again, this window's filter runs before the cell delegate's, which
    // would otherwise take Tab for its own move to the next cell.
    Now->installEventFilter(this);
    FWatchedEditor = Now;
}

bool TfrmExpressions::eventFilter(QObject *Watched, QEvent *E)
{
    // Only key presses in the watched editor; Tab or Backtab is consumed when HandleTab has taken
    // it.
    if (E->type() == QEvent::KeyPress && FWatchedEditor && Watched == FWatchedEditor.data()) {
        const int K = static_cast<QKeyEvent *>(E)->key();
        if ((K == Qt::Key_Tab || K == Qt::Key_Backtab) && HandleTab())
            return true;
    }
    return TfrmBaseGrid::eventFilter(Watched, E);
}

bool TfrmExpressions::FormKeyDown(QKeyEvent *Key)
{
    // The keypad flag is dropped so Ctrl with keypad digits acts the same as with the top row.
    const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
    if (Mods == Qt::ControlModifier) {
        const int K = Key->key();
        // Ctrl+1 to Ctrl+8 hide that visible column: Ctrl+3 passes 3.
        if (K >= Qt::Key_1 && K <= Qt::Key_8) {
            Columns->HideVisibleColumn(K - Qt::Key_0);
            return true;
        }
        if (K == Qt::Key_A) {
            Columns->ShowAllColumns();
            return true;
        }
    }
    // Escape during a search stops it instead of reaching the base handling.
    if (Key->key() == Qt::Key_Escape && SearchPanel->IsSearching()) {
        SearchPanel->btnStopSearchClick();
        return true;
    }
    return TfrmBaseGrid::FormKeyDown(Key);
}

void TfrmExpressions::TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &GlobalPos)
{
    if (Button == Qt::RightButton) {
        // With font styles chosen by language, per-column font items are hidden; sort, hide and
        // show-all are always shown.
        const bool ByLanguage = Db().Config.ChooseFontStylesByLanguage;
        for (QAction *A : {miColColor->menuAction(), miColFontSize, miColResetSizeToDefault, miColSizeIncrease,
                           miColSizeDecrease, miColItalics, miColBold, miColUnderLine, miColStrikeOut})
            A->setVisible(!ByLanguage);
        for (QAction *A : {miColSort->menuAction(), miColHide, miColShowAll})
            A->setVisible(true);
    }
    TfrmBaseGrid::TheGridMouseDown(Button, Shift, GlobalPos);
    // The column menu is up: the cell pop-up must not follow it.
    if (Button == Qt::RightButton)
        ColumnMenuShown = true;
}

void TfrmExpressions::TheGridAfterMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, const QPoint &Pos)
{
    // The cell pop-up shows only for a right click without the flag set; the flag is cleared every
    // time, so it affects one click.
    const bool Show = Button == Qt::RightButton && !ColumnMenuShown;
    ColumnMenuShown = false;
    if (!Show)
        return;
    const TDbDataSet *D = DataSet();
    const TDbField *F = TheGrid->SelectedField();
    // Empty text when there is no open dataset, current row or selected field.
    const QString Text = D && D->Active() && D->RecNo() >= 0 && F ? F->AsString() : QString();
    ShowCellPopup(CellPopup, this, Text, TheGrid->viewport()->mapToGlobal(Pos));
}

// ---------------------------------------------------------------- columns

void TfrmExpressions::miColHideClick()
{
    // PopupColumn is one-based: 3 hides column 2.
    Columns->HideColumn(PopupColumn - 1);
}

void TfrmExpressions::miColShowAllClick()
{
    Columns->ShowAllColumns();
}

void TfrmExpressions::TheGridColumnMoved(int FromIndex, int ToIndex)
{
    if (!Columns->MoveColumn(FromIndex, ToIndex)) {
        // The titles are back in their order; a deleted glossary says why.
        CheckTableUsable();
        return;
    }
    // A column dropped into the first place becomes the ascending sort.
    if (ToIndex == 0)
        SortByColumn(true, 0);
}

void TfrmExpressions::SortByColumn(bool Ascending, int ColumnIndex)
{
    // -1 means the column the menu was opened on: PopupColumn 3 sorts column 2.
    const int Column = ColumnIndex == -1 ? PopupColumn - 1 : ColumnIndex;
    // PopupColumn goes back to 0 on every way out, including early returns and throws.
    const auto Reset = qScopeGuard([this] { PopupColumn = 0; });
    CheckTableUsable();
    TExpTable *E = ExpTable();
    TDbDataSet *D = DataSet();
    if (!E || !D || !D->Active() || !TheGrid->GridModel()->FieldOfColumn(Column))
        return;
    // A pending edit is posted before the rows are reordered.
    PostGridEdit();
    SortLanguage = TheGrid->GridModel()->FieldOfColumn(Column)->Tag;
    const TDbField *Num = D->FindField(ExpNumField);
    // The current expression and the column layout are kept, the rows resorted, then the row found
    // again and the layout put back.
    const qint64 ExpNum = D->RecNo() >= 0 && Num && !Num->IsNull() ? Num->AsLargeInt() : 0;
    Columns->SaveColumnLayout();
    E->Resort(SortLanguage, Ascending);
    Columns->SetColumnTitles();
    LocateExpression(ExpNum);
    Columns->RestoreColumnLayout();
}

void TfrmExpressions::SortChronologically(bool Ascending)
{
    const auto Reset = qScopeGuard([this] { PopupColumn = 0; });
    CheckTableUsable();
    TExpTable *E = ExpTable();
    TDbDataSet *D = DataSet();
    if (!E || !D || !D->Active())
        return;
    PostGridEdit();
    // Language 0 asks Resort for chronological order.
    SortLanguage = 0;
    const TDbField *Num = D->FindField(ExpNumField);
    const qint64 ExpNum = D->RecNo() >= 0 && Num && !Num->IsNull() ? Num->AsLargeInt() : 0;
    Columns->SaveColumnLayout();
    E->Resort(0, Ascending);
    Columns->SetColumnTitles();
    LocateExpression(ExpNum);
    Columns->RestoreColumnLayout();
}

void TfrmExpressions::miColSortAscendingClick()
{
    SortByColumn(true, -1);
}

void TfrmExpressions::miColSortDescendingClick()
{
    SortByColumn(false, -1);
}

void TfrmExpressions::miSortChronologicalAscendingClick()
{
    SortChronologically(true);
}

void TfrmExpressions::miSortChronologicalDecendingClick()
{
    SortChronologically(false);
}

// ---------------------------------------------------------------- fonts

void TfrmExpressions::InitColumnFonts()
{
    TfrmBaseGrid::InitColumnFonts();
    // The line height comes from the fonts read from the columns' stored settings.
    FLineHeight = RowHeightForFontSize(Columns->ReadColumnFonts(ColFontAtts));
    ApplyRowHeights();
}

void TfrmExpressions::ApplyRowHeights()
{
    SetBaseRowHeight(FLineHeight);
    // Rows are DefaultExpressionRowHeight lines tall, at least one: a line of 18 with a setting of
    // 3 gives 54; a setting of 0 gives 18.
    TheGrid->SetDefaultRowHeight(FLineHeight * std::max(1, Db().Config.DefaultExpressionRowHeight));
    RowHeight = TheGrid->DefaultRowHeight();
    TheGrid->viewport()->update();
}

void TfrmExpressions::SetColumnFontAtt(TFontAttKind Kind, const QVariant &Value, bool Relative)
{
    // The column keeps its looks when they cannot be stored with the glossary.
    CheckTableUsable();
    TfrmBaseGrid::SetColumnFontAtt(Kind, Value, Relative);
    // Keeps the new looks with the glossary's column settings.
    Columns->StoreColumnFonts(ColFontAtts);
}

void TfrmExpressions::miColResetSizeToDefaultClick()
{
    // Sets the configured default size, not a relative change.
    SetColumnFontAtt(fakSize, Db().Config.DefaultGridFontSize, false);
}

// ---------------------------------------------------------------- search panel

void TfrmExpressions::btnSearchClick()
{
    SearchPanel->btnSearchClick();
}

void TfrmExpressions::btnStopSearchClick()
{
    SearchPanel->btnStopSearchClick();
}

void TfrmExpressions::BeforeReopen(bool Searching)
{
    // A search of a deleted glossary is refused before the panel changes; Stop leaves
    // the search all the same.
    if (Searching)
        CheckTableUsable();
    // Triggered rather than unchecked so the copy-mode handler runs when the search starts.
    if (Searching && miGridToggleCopyMode->isChecked())
        miGridToggleCopyMode->trigger();
    PostGridEdit();
    Columns->SaveColumnLayout();
}

void TfrmExpressions::OpenSearchResult(int Language, const QString &Text, bool FullWord)
{
    // Checked before ExpTable() is dereferenced.
    NoLanguagesCheck();
    ExpTable()->Search(Language, Text, FullWord);
}

void TfrmExpressions::OpenAllRows()
{
    NoLanguagesCheck();
    ExpTable()->OpenAll();
    TheGrid->viewport()->update();
}

void TfrmExpressions::AfterReopen()
{
    Columns->SetColumnTitles();
    Columns->RestoreColumnLayout();
}

// ---------------------------------------------------------------- find

void TfrmExpressions::FindText(const QString &Text)
{
    // The text is turned into a sort key before any search.
    const QString Key = MakeTable<TSortConfTable>(Db())->MakeSortKey(Text);
    if (Db().Config.UseLegacyFind && SortLanguage == 0) {
        MessageDlg(QStringLiteral("Cannot Use Legacy Find When Sorting Chronologically!"), mtError, mbOK);
        return;
    }
    TDbDataSet *D = DataSet();
    if (!D || !D->Active())
        return;
    if (Db().Config.UseLegacyFind) {
        // Legacy find locates by case-insensitive prefix in the sort language's field, only for
        // languages 1 to 12 whose field exists.
        if (SortLanguage >= 1 && SortLanguage <= 12 && D->FindField(ExpFieldName(SortLanguage)))
            D->Locate(ExpFieldName(SortLanguage), QVariant(DbValue::NonNull(Key)), loCaseInsensitive | loPartialKey);
        return;
    }
    TfrmBaseGrid::FindText(Key);
}

TDbField *TfrmExpressions::GetFindField(TDbField *Field)
{
    if (!Field)
        return nullptr;
    QString Name = Field->FieldName();
    // The first "cExp" in the name becomes "cSort", so a field named "cExp1" finds "cSort1"; null
    // when the dataset has no such field.
    const qsizetype At = Name.indexOf(QStringLiteral("cExp"));
    if (At >= 0)
        Name.replace(At, 4, QStringLiteral("cSort"));
    return Field->DataSet()->FindField(Name);
}
