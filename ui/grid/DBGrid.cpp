/*
 * TDbGridModel shows a TDbDataSource's dataset as a Qt table, turning the source's signals into
 * Qt's insert, remove, layout and reset calls; FPending holds the one change open at a time, and a
 * notification that does not match it ends in a full reset. Columns come from the dataset's
 * visible fields or from SetColumns, FFields caching each column's field. TZRXTNTDBGrid, a
 * QTableView on that model, keeps its current cell on the dataset's current record, moves the
 * record when the user moves the cell, and tracks its editor to close it when its row goes.
 * TDBNavigator's buttons run dataset commands.
 */
#include "ui/grid/DBGrid.h"
#include "ui/base/Guard.h"

#include "data/Dialogs.h"
#include "data/db/DbValue.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QWheelEvent>

namespace {
// True when every character is a space or control code (at most U+0020), and for the empty string;
// a blank integer cell then clears its field.
bool TrimmedEmpty(const QString &S)
{
    for (QChar C : S)
        if (C.unicode() > 0x20)
            return false;
    return true;
}
} // namespace

// ---------------------------------------------------------------- TDbGridModel

TDbGridModel::TDbGridModel(QObject *Parent) : QAbstractTableModel(Parent) {}

TDbDataSet *TDbGridModel::DataSet() const
{
    return FSource ? FSource->DataSet() : nullptr;
}

// Only the connections kept in FLinks are dropped, so a second call never leaves two sets behind;
// the closing OnReset makes the model match the new source, with no rows when Source is null.
void TDbGridModel::SetDataSource(TDbDataSource *Source)
{
    for (const auto &L : FLinks)
        disconnect(L);
    FLinks.clear();
    FSource = Source;
    if (Source) {
        // A reset opened here is closed by the DataSetReset that follows; with another change
        // already open, that change is closed by OnReset instead.
        FLinks << connect(Source, &TDbDataSource::DataSetAboutToReset, this, [this] {
            if (FPending == pcNone) {
                FPending = pcReset;
                beginResetModel();
            }
        });
        FLinks << connect(Source, &TDbDataSource::DataSetReset, this, &TDbGridModel::OnReset);
        FLinks << connect(Source, &TDbDataSource::LayoutAboutToChange, this, &TDbGridModel::OnLayoutAboutToChange);
        FLinks << connect(Source, &TDbDataSource::LayoutChanged, this, &TDbGridModel::OnLayoutChanged);
        FLinks << connect(Source, &TDbDataSource::DataSetChanged, this, &TDbGridModel::OnReset);
        FLinks << connect(Source, &TDbDataSource::RowChanged, this, [this](int Row) {
            // Every column of the row refreshes, and its indicator cell with it.
            if (Row >= 0 && Row < FRowCount && !FColumns.isEmpty())
                emit dataChanged(index(Row, 0), index(Row, int(FColumns.size()) - 1));
            emit headerDataChanged(Qt::Vertical, Row, Row);
        });
        FLinks << connect(Source, &TDbDataSource::RowAboutToBeInserted, this,
                          [this](int Row) { BeginRowChange(pcInsert, Row); });
        FLinks << connect(Source, &TDbDataSource::RowInserted, this, [this] { EndRowChange(pcInsert); });
        FLinks << connect(Source, &TDbDataSource::RowAboutToBeRemoved, this,
                          [this](int Row) { BeginRowChange(pcRemove, Row); });
        FLinks << connect(Source, &TDbDataSource::RowRemoved, this, [this] { EndRowChange(pcRemove); });
        // Only the current record shows its state: its indicator, and the one shown
        // before if the current record has moved since, are all that change.
        FLinks << connect(Source, &TDbDataSource::StateChanged, this, [this] {
            // While a change is open the view's rows may not match the dataset's, so the
            // indicators wait for that change's own refresh.
            if (FRowCount <= 0 || FPending != pcNone)
                return;
            const TDbDataSet *D = DataSet();
            const int Row = D ? D->RecNo() : -1;
            // Example: the edit mark was on row 3 and the record has moved to row 5; both rows
            // refresh, clearing 3 and marking 5.
            if (FIndicatorRow >= 0 && FIndicatorRow < FRowCount && FIndicatorRow != Row)
                emit headerDataChanged(Qt::Vertical, FIndicatorRow, FIndicatorRow);
            if (Row >= 0 && Row < FRowCount)
                emit headerDataChanged(Qt::Vertical, Row, Row);
            // Remembered so the next state change can clear this row's mark.
            FIndicatorRow = Row;
        });
    }
    OnReset();
}

// Only one change is open at a time: a second one is not opened, and its end call, finding
// FPending different, turns into a full reset.
void TDbGridModel::BeginRowChange(TPendingChange Kind, int Row)
{
    if (FPending != pcNone)
        return;
    FPending = Kind;
    if (Kind == pcInsert)
        beginInsertRows(QModelIndex(), Row, Row);
    else
        beginRemoveRows(QModelIndex(), Row, Row);
}

void TDbGridModel::EndRowChange(TPendingChange Kind)
{
    if (FPending != Kind) {
        OnReset();
        return;
    }
    // The count changes between the begin and end calls, so rowCount already answers the new count
    // when the views hear of the change.
    FRowCount += Kind == pcInsert ? 1 : -1;
    if (Kind == pcInsert)
        endInsertRows();
    else
        endRemoveRows();
    FPending = pcNone;
}

// Before the dataset reorders, the record behind every persistent index is saved as a bookmark, so
// OnLayoutChanged can find each record's new row.
void TDbGridModel::OnLayoutAboutToChange()
{
    if (FPending != pcNone)
        return;
    FPending = pcLayout;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each row's record is looked up once, however many indexes it has.
    FLayoutFrom = persistentIndexList();
    FLayoutRecords.clear();
    const TDbDataSet *D = DataSet();
    QHash<int, qsizetype> Seen;
    for (const QModelIndex &I : std::as_const(FLayoutFrom)) {
        // A repeated row reuses the bookmark saved for its first index, keeping FLayoutRecords
        // parallel to FLayoutFrom.
        if (const auto It = Seen.constFind(I.row()); It != Seen.cend()) {
            FLayoutRecords << FLayoutRecords.at(*It);
            continue;
        }
        Seen.insert(I.row(), FLayoutRecords.size());
        FLayoutRecords << (D ? D->BookmarkOf(I.row()) : TDbBookmark());
    }
}

void TDbGridModel::OnLayoutChanged()
{
    // An end without a matching begin has no saved indexes to move, so the model resets.
    if (FPending != pcLayout) {
        OnReset();
        return;
    }
    const TDbDataSet *D = DataSet();
    QHash<int, int> NewRow;
    // Each old row is looked up once: a record on row 4 now found on row 0 moves every index of
    // row 4 to row 0, each keeping its column.
    for (qsizetype N = 0; N < FLayoutFrom.size(); ++N) {
        const int Old = FLayoutFrom.at(N).row();
        if (!NewRow.contains(Old)) {
            const int Row = D && D->Active() ? D->RowOfBookmark(FLayoutRecords.at(N), Old) : -1;
            NewRow.insert(Old, Row);
            // A record no longer among the rows gets row -1: its indexes become invalid, and the
            // grid hears of it so it can close an editor on that row.
            if (Row < 0)
                emit RowLeavingLayout(Old);
        }
    }
    // Re-read, since the new order may hold a different number of records.
    FRowCount = D && D->Active() ? D->RecordCount() : 0;
    QModelIndexList To;
    To.reserve(FLayoutFrom.size());
    for (const QModelIndex &I : std::as_const(FLayoutFrom)) {
        const int Row = NewRow.value(I.row(), -1);
        To << (Row >= 0 ? index(Row, I.column()) : QModelIndex());
    }
    changePersistentIndexList(FLayoutFrom, To);
    FLayoutFrom.clear();
    FLayoutRecords.clear();
    FPending = pcNone;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TDbGridModel::OnReset()
{
    // An insert or remove left open (its dataset went away meanwhile) is closed first.
    if (FPending == pcInsert || FPending == pcRemove)
        EndRowChange(FPending);
    // So is a change of order.
    if (FPending == pcLayout) {
        // Each saved index is mapped to a default, invalid index, since no record can be followed
        // through a reset.
        changePersistentIndexList(FLayoutFrom, QModelIndexList(FLayoutFrom.size()));
        FLayoutFrom.clear();
        FLayoutRecords.clear();
        FPending = pcNone;
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // A reset already opened by DataSetAboutToReset is not opened twice.
    if (FPending != pcReset) {
        FPending = pcReset;
        beginResetModel();
    }
    TDbDataSet *D = DataSet();
    FRowCount = D && D->Active() ? D->RecordCount() : 0;
    // Columns the window set stay as they are; only default columns follow the fields.
    if (FDefaultColumns)
        BuildDefaultColumns();
    ResolveFields();
    endResetModel();
    FPending = pcNone;
    // Emitted after the reset so the grid applies widths and hidden flags to the new sections.
    emit ColumnsRebuilt();
}

void TDbGridModel::BuildDefaultColumns()
{
    TDbDataSet *D = DataSet();
    if (!D || !D->Active()) {
        // Keep the columns of a closed dataset until it opens again.
        if (!D)
            FColumns.clear();
        return;
    }
    // A column that stays (a refresh, a reopen of the same fields) keeps the width the
    // user sees; only new columns take the width of their field.
    QHash<QString, int> Kept;
    for (const TGridColumn &C : std::as_const(FColumns))
        Kept.insert(C.FieldName.toUpper(), C.Width);
    FColumns.clear();
    for (TDbField *F : D->FieldList()) {
        if (!F->Visible)
            continue;
        TGridColumn C;
        C.FieldName = F->FieldName();
        C.Title = F->DisplayLabel();
        if (const auto It = Kept.constFind(C.FieldName.toUpper()); It != Kept.cend()) {
            C.Width = *It;
        } else {
            // Example with no display width: a 50-character field counts as 30 characters, a field
            // of no size as 10; 30 characters become 244 px without CharsToPixels (30 × 8 + 4),
            // then at least the title's width.
            int Chars = F->DisplayWidth;
            if (Chars <= 0)
                Chars = F->Size() > 0 ? std::min(F->Size(), 30) : 10;
            C.Width = CharsToPixels ? CharsToPixels(Chars) : Chars * 8 + 4;
            if (TitleToPixels)
                C.Width = std::max(C.Width, TitleToPixels(C.Title));
        }
        FColumns << C;
    }
}

void TDbGridModel::ResolveFields()
{
    // FFields stays parallel to FColumns; a name not found, or a closed dataset, leaves null, and
    // such a column shows nothing and has no editor.
    FFields.clear();
    TDbDataSet *D = DataSet();
    for (const TGridColumn &C : std::as_const(FColumns))
        FFields << (D && D->Active() ? D->FindField(C.FieldName) : nullptr);
}

void TDbGridModel::SetColumns(const QList<TGridColumn> &Columns)
{
    // The same fields in the same places: titles, widths and hidden flags change, and
    // the view keeps its cells (the current one, an editor, the scroll position).
    bool SameFields = !FDefaultColumns && Columns.size() == FColumns.size() && FPending == pcNone;
    // Compared case-insensitively, position by position: any difference, a change in count,
    // default columns or an open change leads to a full reset.
    for (qsizetype I = 0; SameFields && I < Columns.size(); ++I)
        SameFields = Columns.at(I).FieldName.compare(FColumns.at(I).FieldName, Qt::CaseInsensitive) == 0;
    if (SameFields) {
        FColumns = Columns;
        ResolveFields();
        if (!FColumns.isEmpty())
            emit headerDataChanged(Qt::Horizontal, 0, int(FColumns.size()) - 1);
        emit ColumnsRebuilt();
        return;
    }
    // A full reset; leaving default mode keeps these columns through later resets.
    beginResetModel();
    FDefaultColumns = false;
    FColumns = Columns;
    ResolveFields();
    endResetModel();
    emit ColumnsRebuilt();
}

void TDbGridModel::RestoreDefaultColumns()
{
    // Rebuilt from the fields at once; columns whose field remains keep their width.
    FDefaultColumns = true;
    OnReset();
}

void TDbGridModel::SetColumnWidth(int Column, int Width)
{
    // Only stored: the view already shows this width, as the grid calls this from its header's
    // resize signal.
    if (Column >= 0 && Column < FColumns.size())
        FColumns[Column].Width = Width;
}

void TDbGridModel::SetColumnTitle(int Column, const QString &Title)
{
    if (Column >= 0 && Column < FColumns.size()) {
        FColumns[Column].Title = Title;
        emit headerDataChanged(Qt::Horizontal, Column, Column);
    }
}

TDbField *TDbGridModel::FieldOfColumn(int Column) const
{
    return Column >= 0 && Column < FFields.size() ? FFields[Column] : nullptr;
}

int TDbGridModel::ColumnOfField(const QString &FieldName) const
{
    // Case-insensitive; the first match wins, -1 when there is none.
    for (int I = 0; I < FColumns.size(); ++I)
        if (FColumns[I].FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

int TDbGridModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : FRowCount;
}

int TDbGridModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TDbGridModel::data(const QModelIndex &Index, int Role) const
{
    const TDbField *F = FieldOfColumn(Index.column());
    // A column without a field, or a row beyond the count the model has announced, gives nothing.
    if (!F || Index.row() >= FRowCount)
        return QVariant();
    switch (Role) {
    case Qt::DisplayRole:
        return F->DisplayTextAt(Index.row());
    case Qt::EditRole: {
        // The raw value as text, a null as the empty string, so an editor opens on the stored
        // value rather than its display form.
        const QVariant V = F->DataSet()->ValueAt(Index.row(), F);
        return DbValue::IsNull(V) ? QVariant(QString()) : QVariant(V.toString());
    }
    case Qt::FontRole:
    case Qt::ForegroundRole:
    case ElideRole:
        // Fonts, colours and eliding come from the owner's CellAttribute callback, given the row,
        // field and role.
        return CellAttribute ? CellAttribute(Index.row(), F, Role) : QVariant();
    default:
        return QVariant();
    }
}

bool TDbGridModel::setData(const QModelIndex &Index, const QVariant &Value, int Role)
{
    // Values offered through other roles are refused.
    if (Role != Qt::EditRole)
        return false;
    TDbField *F = FieldOfColumn(Index.column());
    TDbDataSet *D = DataSet();
    if (!F || !D)
        return false;
    // setData answers with Guarded's result for the whole write.
    return Guarded([&] {
        // Field values and Edit act on the current record, so the dataset moves to the edited row
        // first, which may post the record it leaves.
        if (D->RecNo() != Index.row())
            D->SetRecNo(Index.row());
        const QString Text = Value.toString();
        const QVariant Old = F->Value();
        // Closing an editor without typing changes nothing.
        if (D->State() == dsBrowse && !DbValue::IsNull(Old) && Old.toString() == Text)
            return;
        if (D->State() == dsBrowse && DbValue::IsNull(Old) && Text.isEmpty())
            return;
        D->Edit();
        switch (F->DataType()) {
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc:
        case TFieldType::ftLargeint: {
            // Blank text clears the field to null; " 42 " stores 42; "4x" throws EConvertError
            // naming the text.
            if (TrimmedEmpty(Text)) {
                F->Clear();
                break;
            }
            bool Ok = false;
            const qint64 N = Text.trimmed().toLongLong(&Ok);
            if (!Ok)
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
            F->SetValue(N);
            break;
        }
        default:
            // Every other type receives the text through DbValue::NonNull.
            F->SetValue(QVariant(DbValue::NonNull(Text)));
        }
    });
}

Qt::ItemFlags TDbGridModel::flags(const QModelIndex &Index) const
{
    if (!Index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags R = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (ColumnEditable(Index.column()))
        R |= Qt::ItemIsEditable;
    return R;
}

bool TDbGridModel::ColumnEditable(int Column) const
{
    const TDbField *F = FieldOfColumn(Column);
    // Read-only, blob, wide memo and boolean fields have no cell editor.
    return F && !F->ReadOnly && F->DataType() != TFieldType::ftBlob && F->DataType() != TFieldType::ftWideMemo
           && F->DataType() != TFieldType::ftBoolean;
}

QVariant TDbGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal) {
        if (Role == Qt::DisplayRole && Section >= 0 && Section < FColumns.size())
            return FColumns[Section].Title;
        return QVariant();
    }
    // Only the indicator column's text is given; other vertical roles get an empty answer.
    if (Role != Qt::DisplayRole)
        return QVariant();
    // The indicator column: the current record's state.
    TDbDataSet *D = DataSet();
    // Rows other than the current record show an empty indicator.
    if (!D || Section != D->RecNo())
        return QString();
    // "I" while the record is edited, "*" while it is inserted, a right-pointing triangle in any
    // other state.
    switch (D->State()) {
    case dsEdit:
        return QStringLiteral("I");
    case dsInsert:
        return QStringLiteral("*");
    default:
        return QStringLiteral("\u25B6");
    }
}



// ---------------------------------------------------------------- TZRXTNTDBGrid

TZRXTNTDBGrid::TZRXTNTDBGrid(QWidget *Parent) : QTableView(Parent), FModel(new TDbGridModel(this))
{
    setModel(FModel);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No double-click trigger: SelectedClicked starts the grid's own delayed edit in edit().
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                    | QAbstractItemView::SelectedClicked);
    // Cells wrap their text and the view adds no ellipsis.
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    // The styles' default minimum section sizes would clamp the program's small steps.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    // Fixed rows of one height: font height + 4, e.g. 20 px for a 16 px font.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Wide enough for the one-character state marks.
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    connect(FModel, &TDbGridModel::ColumnsRebuilt, this, &TZRXTNTDBGrid::OnColumnsRebuilt);
    // The columns remember the widths the user gives them.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int Logical, int, int NewSize) {
        // A hidden column reports a size of 0; ignoring that keeps the width it returns to when
        // shown.
        if (NewSize > 0 && !isColumnHidden(Logical))
            FModel->SetColumnWidth(Logical, NewSize);
    });
    // A reset drops every cell, so any editor closes before it.
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { CloseEditorOfDroppedCell(); });
    connect(FModel, &TDbGridModel::RowLeavingLayout, this, [this](int Row) { CloseEditorOfDroppedCell(Row, Row); });
    // In a new order the current cell stays on its record, in its column, and the
    // rows stay where they were scrolled to while that record is in view.
    connect(FModel, &QAbstractItemModel::layoutChanged, this, [this] {
        if (!currentIndex().isValid())
            return;
        // Row positions are brought up to date first, else scrollTo would work from the old
        // layout.
        executeDelayedItemsLayout();
        scrollTo(currentIndex());
    });
    // Header font changes and header presses pass through eventFilter.
    horizontalHeader()->viewport()->installEventFilter(this);
    horizontalHeader()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
    // Character count × average character width + 4, e.g. 30 × 7 + 4 = 214 px.
    FModel->CharsToPixels = [this](int Chars) { return Chars * fontMetrics().averageCharWidth() + 4; };
    // The width the current style needs for a header section holding Title.
    FModel->TitleToPixels = [this](const QString &Title) {
        QStyleOptionHeader Opt;
        Opt.initFrom(horizontalHeader());
        Opt.text = Title;
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &Opt, QSize(), horizontalHeader()).width();
    };
}

TZRXTNTDBGrid::~TZRXTNTDBGrid()
{
    // The model's source connections end here, while the grid they lead to is still whole.
    FModel->SetDataSource(nullptr);
}

void TZRXTNTDBGrid::SetDataSource(TDbDataSource *Source)
{
    // Only the grid's own connections to the old source go; the model replaces its own in its
    // SetDataSource.
    if (TDbDataSource *Old = FModel->DataSource())
        disconnect(Old, nullptr, this, nullptr);
    FModel->SetDataSource(Source);
    if (Source) {
        connect(Source, &TDbDataSource::CurrentRowChanged, this, [this] { FollowDataSet(); });
        // The source's RowUnreadable is passed on as the grid's own signal.
        connect(Source, &TDbDataSource::RowUnreadable, this, &TZRXTNTDBGrid::RowUnreadable);
    }
    // The current cell moves to the new source's current record at once.
    FollowDataSet();
}

TDbDataSource *TZRXTNTDBGrid::DataSource() const
{
    return FModel->DataSource();
}

TDbDataSet *TZRXTNTDBGrid::DataSet() const
{
    return FModel->DataSet();
}

int TZRXTNTDBGrid::DefaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TZRXTNTDBGrid::SetDefaultRowHeight(int Height)
{
    // Every row has the default height: the header would announce each row's new
    // height one by one (a million calls for a million rows). The view takes the new
    // heights at once instead.
    QHeaderView *Rows = verticalHeader();
    // The previous blocking state is restored rather than cleared, so a caller that had blocked
    // the header keeps it blocked.
    const bool Blocked = Rows->blockSignals(true);
    Rows->setDefaultSectionSize(std::max(1, Height));
    Rows->blockSignals(Blocked);
    // The scroll ranges and header geometry are recomputed here, since the blocked signals would
    // have set that off.
    updateGeometries();
    Rows->viewport()->update();
    viewport()->update();
}

void TZRXTNTDBGrid::SetAlwaysShowEditor(bool On)
{
    FAlwaysShowEditor = On;
    // All triggers include a change of current cell, so an editor opens on each cell the user
    // reaches.
    if (On)
        setEditTriggers(QAbstractItemView::AllEditTriggers);
    else
        setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                        | QAbstractItemView::SelectedClicked);
}

int TZRXTNTDBGrid::SelectedIndex() const
{
    if (currentIndex().isValid())
        return currentIndex().column();
    // With no current cell the remembered column answers, or 0 when the columns have since shrunk
    // below it.
    return FSelectedColumn < FModel->columnCount() ? FSelectedColumn : 0;
}

QItemSelectionModel::SelectionFlags TZRXTNTDBGrid::SelectionUnit() const
{
    // Combined with ClearAndSelect: whole rows in row-select mode, else the single cell.
    return RowSelect() ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate;
}

void TZRXTNTDBGrid::SetRowSelect(bool On)
{
    setSelectionBehavior(On ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

// Answers 0 for the indicator column, column + 1 for a title or cell, -1 elsewhere: a point over
// the third column's title gives 3. Titles are tested first, as the header lies outside the
// viewport.
int TZRXTNTDBGrid::GridColumnAt(const QPoint &GlobalPos) const
{
    const QHeaderView *Titles = horizontalHeader();
    if (Titles->isVisible() && Titles->rect().contains(Titles->mapFromGlobal(GlobalPos))) {
        const int Logical = Titles->logicalIndexAt(Titles->viewport()->mapFromGlobal(GlobalPos));
        return Logical >= 0 ? Logical + 1 : -1;
    }
    const QHeaderView *Indicator = verticalHeader();
    if (Indicator->isVisible() && Indicator->rect().contains(Indicator->mapFromGlobal(GlobalPos)))
        return Indicator->logicalIndexAt(Indicator->viewport()->mapFromGlobal(GlobalPos)) >= 0 ? 0 : -1;
    const QPoint P = viewport()->mapFromGlobal(GlobalPos);
    if (!viewport()->rect().contains(P))
        return -1;
    const QModelIndex I = indexAt(P);
    return I.isValid() ? I.column() + 1 : -1;
}

void TZRXTNTDBGrid::SetSelectedIndex(int Column)
{
    TDbDataSet *D = DataSet();
    const int Row = D ? D->RecNo() : -1;
    if (Column < 0 || Column >= FModel->columnCount())
        return;
    // With no current record the column is remembered, and FollowDataSet selects it once there is
    // one.
    if (Row < 0) {
        FSelectedColumn = Column;
        return;
    }
    // FSyncing tells currentChanged the move is the program's, so it does not move the record.
    const QScopedValueRollback Syncing(FSyncing, true);
    setCurrentIndex(FModel->index(Row, Column));
}

TDbField *TZRXTNTDBGrid::SelectedField() const
{
    return FModel->FieldOfColumn(SelectedIndex());
}

void TZRXTNTDBGrid::CommitEditor()
{
    // Writes the open editor's text into the dataset, so a command that follows acts on what the
    // user typed.
    if (state() == QAbstractItemView::EditingState && FEditor)
        commitData(FEditor);
}

void TZRXTNTDBGrid::ApplyColumnLayout()
{
    const auto &Cols = FModel->Columns();
    for (int I = 0; I < Cols.size(); ++I) {
        setColumnHidden(I, !Cols[I].Visible);
        // At least 1 px, the header's minimum set in the constructor.
        setColumnWidth(I, std::max(1, Cols[I].Width));
    }
}

void TZRXTNTDBGrid::OnColumnsRebuilt()
{
    ApplyColumnLayout();
    FollowDataSet();
}

void TZRXTNTDBGrid::FollowDataSet()
{
    TDbDataSet *D = DataSet();
    // Nothing to follow without an open dataset, a current record or columns.
    if (!D || !D->Active() || D->RecNo() < 0 || FModel->columnCount() == 0)
        return;
    // The cell keeps its column; a column number past the last falls back to the first.
    int Column = currentIndex().isValid() ? currentIndex().column() : FSelectedColumn;
    if (Column >= FModel->columnCount())
        Column = 0;
    const QModelIndex Target = FModel->index(D->RecNo(), Column);
    // Already in place: nothing is reselected or scrolled.
    if (currentIndex() == Target)
        return;
    {
        // The flag covers only the selection change, so currentChanged does not set the record it
        // is following; scrolling comes after.
        const QScopedValueRollback Syncing(FSyncing, true);
        selectionModel()->setCurrentIndex(Target, QItemSelectionModel::ClearAndSelect | SelectionUnit());
    }
    scrollTo(Target);
}

void TZRXTNTDBGrid::CloseEditorOfDroppedCell(int FirstRow, int LastRow)
{
    // A negative FirstRow closes the editor on any row; otherwise only one on a row from FirstRow
    // to LastRow: editing row 7 while rows 5 to 6 go keeps it open.
    if (!FEditor || !FEditedCell.isValid() || (FirstRow >= 0 && (FEditedCell.row() < FirstRow || FEditedCell.row() > LastRow)))
        return;
    // Closed by the view, the editor writes nothing (its delegate lets go of it first)
    // and hands the focus back to the grid.
    closeEditor(FEditor, QAbstractItemDelegate::NoHint);
}

void TZRXTNTDBGrid::rowsAboutToBeRemoved(const QModelIndex &Parent, int Start, int End)
{
    // Closed before Qt removes the rows, while the edited index is still valid.
    CloseEditorOfDroppedCell(Start, End);
    QTableView::rowsAboutToBeRemoved(Parent, Start, End);
}

void TZRXTNTDBGrid::currentChanged(const QModelIndex &Current, const QModelIndex &Previous)
{
    QTableView::currentChanged(Current, Previous);
    if (!Current.isValid())
        return;
    TDbDataSet *D = DataSet();
    // While the dataset changes its rows, the view's own moves are not the user's:
    // the dataset says where it stands once the change is done.
    if (FModel->ChangePending())
        return;
    // Only a move by the user sets the record; SetRecNo may post the record being left.
    if (!FSyncing && D && D->Active() && Current.row() != D->RecNo()) {
        const bool Ok = Guarded([&] { D->SetRecNo(Current.row()); });
        // The move back runs from a zero-time timer, after the view has finished this change of
        // current cell.
        if (!Ok || D->RecNo() != Current.row()) {
            // The post was refused: the edited row stays current.
            QPointer<TZRXTNTDBGrid> Self(this);
            QTimer::singleShot(0, this, [Self] {
                if (Self)
                    Self->FollowDataSet();
            });
            return;
        }
    }
    // The move's post may have made another cell current meanwhile (a window selects
    // a column after a post): that one is the selected column, not Current.
    const QModelIndex Now = currentIndex();
    // OnColEnter runs only when the selected column actually changes.
    if (Now.isValid() && Now.column() != FSelectedColumn) {
        FSelectedColumn = Now.column();
        if (OnColEnter)
            Guarded([&] { OnColEnter(); });
    }
}

bool TZRXTNTDBGrid::edit(const QModelIndex &Index, EditTrigger Trigger, QEvent *Event)
{
    if (Trigger == SelectedClicked) {
        // Qt waits for the double-click interval on a timer of its own and drops every
        // key typed meanwhile; the grid waits on its own timer, which the first key
        // (its own edit trigger) ends.
        if (!std::exchange(FPressedSelected, false) || !editTriggers().testFlag(SelectedClicked)
            || state() == EditingState || !(FModel->flags(Index) & Qt::ItemIsEditable))
            return false;
        FClickedCell = Index;
        FClickEdit.start(QApplication::doubleClickInterval(), this);
        // True tells Qt the trigger was taken, so it starts no timer of its own.
        return true;
    }
    // Any other trigger ends the wait, so one editor starts, not two.
    if (Trigger != NoEditTriggers)
        FClickEdit.stop();
    if (!QTableView::edit(Index, Trigger, Event))
        return false;
    // Kept as a persistent index, so the edited cell follows its record through inserts, removals
    // and new orders.
    if (state() == EditingState && indexWidget(Index)) {
        FEditor = indexWidget(Index);
        FEditedCell = Index;
    }
    return true;
}

void TZRXTNTDBGrid::commitData(QWidget *Editor)
{
    // A delegate may still be handling an event of an editor that the grid closed
    // because its cell went: that editor has nothing to write.
    if (Editor && Editor == FEditor)
        QTableView::commitData(Editor);
}

void TZRXTNTDBGrid::closeEditor(QWidget *Editor, QAbstractItemDelegate::EndEditHint Hint)
{
    // An editor the grid no longer tracks was already closed, for instance by
    // CloseEditorOfDroppedCell; it is not closed again.
    if (!Editor || Editor != FEditor)
        return;
    // Cleared before Qt's close, so calls made during it find no editor.
    FEditor = nullptr;
    FEditedCell = QPersistentModelIndex();
    if (Hint != QAbstractItemDelegate::EditNextItem && Hint != QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(Editor, Hint);
        return;
    }
    // Qt would edit the cell it finds before it moves there; leaving the row posts it
    // and the post may re-read the rows and select another column. The cell current
    // after the move is the one edited.
    QTableView::closeEditor(Editor, QAbstractItemDelegate::NoHint);
    // Taken from the cell current after the close, that is after any post and re-sort it caused.
    const QModelIndex Next = moveCursor(Hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious, Qt::NoModifier);
    if (!Next.isValid())
        return;
    selectionModel()->setCurrentIndex(Next, QItemSelectionModel::ClearAndSelect | SelectionUnit());
    const QModelIndex Now = currentIndex();
    // An editor opens only on an editable cell, and only if none was opened meanwhile.
    if (Now.isValid() && state() != EditingState && (FModel->flags(Now) & Qt::ItemIsEditable))
        edit(Now);
}

void TZRXTNTDBGrid::timerEvent(QTimerEvent *Event)
{
    // Other timers belong to the view.
    if (Event->timerId() != FClickEdit.timerId()) {
        QTableView::timerEvent(Event);
        return;
    }
    FClickEdit.stop();
    // The edit happens only if the clicked cell is still current with no editor: a click elsewhere
    // or a typed key in the interval cancels it.
    if (FClickedCell.isValid() && FClickedCell == currentIndex() && state() != EditingState)
        edit(FClickedCell);
}

TZRXTNTDBGrid::TPressMove TZRXTNTDBGrid::MoveToPressedRecord(const QModelIndex &Cell, const QPoint &Pos)
{
    TDbDataSet *D = DataSet();
    // In browse state, or on the record already current, there is nothing to post: Qt handles the
    // press.
    if (!D || (D->State() != dsEdit && D->State() != dsInsert) || Cell.row() == D->RecNo())
        return pmQt;
    // Leaving the row posts it (or drops an untouched new one), and the post may
    // put the rows in a new order and select another column. In the middle of
    // Qt's press handling, Qt would go on with the cell it found before and leave the
    // current index on another cell: the record moves first, and Qt's handling finds
    // the model settled.
    if (!Guarded([&] { D->SetRecNo(Cell.row()); }) || D->RecNo() < 0) {
        // The cell goes back to the record the dataset still stands on; the press ends here.
        FollowDataSet();
        return pmRefused;
    }
    const QModelIndex Target = FModel->index(D->RecNo(), Cell.column());
    // A post that re-sorted the rows moved the clicked record: it goes back under the
    // pointer as far as the scroll range allows.
    if (const int Under = rowAt(Pos.y()); Under >= 0 && Under != Target.row()) {
        // Example: the record clicked on row 10 is at row 4 after the post: Rows is -6, so the bar
        // goes up 6 items, or 6 row heights in pixel mode.
        const int Rows = Target.row() - Under;
        QScrollBar *Bar = verticalScrollBar();
        Bar->setValue(Bar->value() + (verticalScrollMode() == ScrollPerItem ? Rows : Rows * rowHeight(Target.row())));
    }
    // The record is under the pointer again: Qt's own press handling selects it as usual.
    if (indexAt(Pos) == Target)
        return pmQt;
    // Otherwise the grid moves there itself and Qt's handling is skipped.
    setCurrentIndex(Target);
    scrollTo(Target);
    return pmDone;
}

void TZRXTNTDBGrid::mousePressEvent(QMouseEvent *Event)
{
    const Qt::MouseButton Button = Event->button();
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    const QPoint Pos = Event->position().toPoint();
    const QModelIndex Cell = indexAt(Pos);
    // OnMouseDown hears only of presses outside the cells here; header presses reach it through
    // eventFilter.
    if (OnMouseDown && !Cell.isValid()) {
        const QPoint Global = Event->globalPosition().toPoint();
        Guarded([&] { OnMouseDown(Button, Mods, Global); });
    }
    FClickEdit.stop();
    // Remembered for a delayed edit: only a left press on a cell already selected counts.
    FPressedSelected = Button == Qt::LeftButton && Cell.isValid() && selectionModel()->isSelected(Cell);
    FPressDone = false;
    if (Cell.isValid() && (Button == Qt::LeftButton || Button == Qt::RightButton)) {
        const TPressMove Move = MoveToPressedRecord(Cell, Pos);
        if (Move == pmRefused) {
            // A refused move consumes the press; FPressDone also swallows its moves and release,
            // and OnAfterMouseDown is not called.
            FPressDone = true;
            return;
        }
        FPressDone = Move == pmDone;
    }
    if (!FPressDone) {
        if (Button == Qt::RightButton) {
            // A right-click moves to the clicked cell like a left one.
            const QModelIndex I = indexAt(Pos);
            if (I.isValid() && I != currentIndex())
                setCurrentIndex(I);
        }
        QTableView::mousePressEvent(Event);
    }
    // Called after Qt's handling, with the position in viewport coordinates.
    if (OnAfterMouseDown)
        Guarded([&] { OnAfterMouseDown(Button, Mods, Pos); });
}

void TZRXTNTDBGrid::mouseMoveEvent(QMouseEvent *Event)
{
    // A drag from a press the grid handled would select by the rows under the pointer.
    if (FPressDone && Event->buttons() != Qt::NoButton) {
        Event->accept();
        return;
    }
    QTableView::mouseMoveEvent(Event);
}

void TZRXTNTDBGrid::mouseReleaseEvent(QMouseEvent *Event)
{
    // FPressDone is cleared here, so it covers one press at a time.
    if (std::exchange(FPressDone, false)) {
        Event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(Event);
}

bool TZRXTNTDBGrid::eventFilter(QObject *Watched, QEvent *Event)
{
    // In default mode a larger header font widens each column narrower than its title now needs;
    // wider columns keep their width.
    if (Watched == horizontalHeader() && Event->type() == QEvent::FontChange && FModel->DefaultColumns())
        for (int I = 0; I < FModel->columnCount(); ++I)
            if (const int Least = FModel->TitleToPixels(FModel->Columns().at(I).Title); FModel->Columns().at(I).Width < Least) {
                FModel->SetColumnWidth(I, Least);
                setColumnWidth(I, Least);
            }
    if (Event->type() == QEvent::MouseButtonPress
        && (Watched == horizontalHeader()->viewport() || Watched == verticalHeader()->viewport())) {
        const auto *Press = static_cast<QMouseEvent *>(Event);
        const Qt::MouseButton Button = Press->button();
        const Qt::KeyboardModifiers Mods = Press->modifiers();
        const QPoint Global = Press->globalPosition().toPoint();
        if (OnMouseDown)
            Guarded([&] { OnMouseDown(Button, Mods, Global); });
        if (OnAfterMouseDown) {
            // Mapped to the grid's viewport so callbacks get the same frame as cell presses;
            // header points fall outside it, titles at negative y for example.
            const QPoint Pos = viewport()->mapFromGlobal(Global);
            Guarded([&] { OnAfterMouseDown(Button, Mods, Pos); });
        }
    }
    // The press is not consumed: the header goes on to handle it.
    return QTableView::eventFilter(Watched, Event);
}

void TZRXTNTDBGrid::keyPressEvent(QKeyEvent *Event)
{
    // OnKeyDown runs first and may swallow the key.
    if (OnKeyDown) {
        bool Swallowed = false;
        Guarded([&] { Swallowed = OnKeyDown(Event); });
        if (Swallowed) {
            Event->accept();
            return;
        }
    }
    TDbDataSet *D = DataSet();
    const int Key = Event->key();
    // Keypad keys count as their plain ones.
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    if (D && D->Active()) {
        if (Key == Qt::Key_Escape) {
            // Escape cancels an edit or insert; in browse state it is ignored, so it travels on to
            // the parent widget.
            if (D->State() == dsEdit || D->State() == dsInsert) {
                Guarded([&] { D->Cancel(); });
                Event->accept();
                return;
            }
            Event->ignore();
            return;
        }
        if (Key == Qt::Key_Down && Mods == Qt::NoModifier && AppendOnDownAtEnd
            && (D->IsEmpty() || D->RecNo() == D->RecordCount() - 1)) {
            // On an untouched appended row Down does nothing, so repeated presses do not stack
            // blank rows.
            if (D->State() == dsInsert && !D->Modified()) {
                Event->accept();
                return;
            }
            Guarded([&] {
                // The editor's text is written before Append leaves the record.
                CommitEditor();
                D->Append();
            });
            Event->accept();
            return;
        }
        // Typing into a grid without rows starts the first one, which takes the key.
        if (D->IsEmpty() && D->State() == dsBrowse && !(Mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            && !Event->text().isEmpty() && Event->text().at(0).isPrint() && editTriggers().testFlag(AnyKeyPressed)) {
            // A failed Append drops the key; on success the view's AnyKeyPressed trigger opens the
            // editor with it.
            if (FModel->ColumnEditable(SelectedIndex()) && !Guarded([&] { D->Append(); }))
                return;
        }
        if (Key == Qt::Key_Insert && Mods == Qt::NoModifier) {
            // Insert writes the open editor first, then inserts a record.
            Guarded([&] {
                CommitEditor();
                D->Insert();
            });
            Event->accept();
            return;
        }
        if (Key == Qt::Key_Delete && Mods == Qt::ControlModifier) {
            // Ctrl+Delete deletes the current record, asking first when ConfirmDelete is set; an
            // empty dataset deletes nothing.
            Guarded([&] {
                if (!D->IsEmpty()
                    && (!ConfirmDelete || MessageDlg(QStringLiteral("Delete record?"), mtConfirmation, mbOK | mbCancel) == mrOk))
                    D->Delete();
            });
            Event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(Event);
}

void TZRXTNTDBGrid::wheelEvent(QWheelEvent *Event)
{
    if (!WheelMovesRecord) {
        QTableView::wheelEvent(Event);
        return;
    }
    // The wheel is the grid's entirely: each event moves one record, whatever its size.
    Event->accept();
    TDbDataSet *D = DataSet();
    if (!D || !D->Active())
        return;
    const int Delta = Event->angleDelta().y();
    Guarded([&] {
        // Positive y, rolling away from the user, goes to the prior record; zero or negative to
        // the next.
        if (Delta > 0)
            D->Prior();
        else
            D->Next();
    });
}


// ---------------------------------------------------------------- TDBNavigator

TDBNavigator::TDBNavigator(QWidget *Parent) : QWidget(Parent)
{
    auto *L = new QHBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    struct TDef {
        const char *Hint;
        QStyle::StandardPixmap Icon;
        const char *Text;
    };
    static const TDef Defs[ButtonCount] = {
        {"First record", QStyle::SP_MediaSkipBackward, "|<"}, {"Prior record", QStyle::SP_MediaSeekBackward, "<"},
        {"Next record", QStyle::SP_MediaSeekForward, ">"},    {"Last record", QStyle::SP_MediaSkipForward, ">|"},
        {"Insert record", QStyle::SP_FileDialogNewFolder, "+"}, {"Delete record", QStyle::SP_TrashIcon, "-"},
        {"Edit record", QStyle::SP_FileDialogDetailedView, "^"}, {"Post edit", QStyle::SP_DialogApplyButton, "v"},
        {"Cancel edit", QStyle::SP_DialogCancelButton, "x"},  {"Refresh data", QStyle::SP_BrowserReload, "R"},
    };
    for (int I = 0; I < ButtonCount; ++I) {
        auto *B = new QToolButton(this);
        B->setAutoRaise(true);
        B->setIcon(style()->standardIcon(Defs[I].Icon));
        B->setText(QString::fromLatin1(Defs[I].Text));
        B->setToolTip(QString::fromLatin1(Defs[I].Hint));
        // Clicks leave the focus where it is, in the grid being navigated for example.
        B->setFocusPolicy(Qt::NoFocus);
        // Named "nav" plus the table index.
        B->setObjectName(QStringLiteral("nav%1").arg(I));
        const auto Which = TNavigateBtn(I);
        connect(B, &QToolButton::clicked, this, [this, Which] { BtnClick(Which); });
        L->addWidget(B);
        FButtons[I] = B;
    }
    // Buttons start in the state of a navigator without a source.
    UpdateButtons();
}

void TDBNavigator::SetDataSource(TDbDataSource *Source)
{
    // Every connection from the old source to the navigator goes.
    if (FSource)
        disconnect(FSource, nullptr, this, nullptr);
    FSource = Source;
    if (Source) {
        // Every signal that can change the position, the count or the state re-enables the
        // buttons.
        connect(Source, &TDbDataSource::DataSetReset, this, &TDBNavigator::UpdateButtons);
        connect(Source, &TDbDataSource::LayoutChanged, this, &TDBNavigator::UpdateButtons);
        connect(Source, &TDbDataSource::DataSetChanged, this, &TDBNavigator::UpdateButtons);
        connect(Source, &TDbDataSource::StateChanged, this, &TDBNavigator::UpdateButtons);
        connect(Source, &TDbDataSource::CurrentRowChanged, this, &TDBNavigator::UpdateButtons);
        connect(Source, &TDbDataSource::RowInserted, this, &TDBNavigator::UpdateButtons);
        connect(Source, &TDbDataSource::RowRemoved, this, &TDBNavigator::UpdateButtons);
    }
    UpdateButtons();
}

void TDBNavigator::SetButtonVisible(TNavigateBtn B, bool Visible)
{
    FButtons[B]->setVisible(Visible);
}

void TDBNavigator::UpdateButtons()
{
    TDbDataSet *D = FSource ? FSource->DataSet() : nullptr;
    const bool Active = D && D->Active();
    const bool Editing = Active && (D->State() == dsEdit || D->State() == dsInsert);
    const int Row = Active ? D->RecNo() : -1;
    const int Count = Active ? D->RecordCount() : 0;
    // Example: 5 records with the last one current (row 4): First and Prior on, Next and Last off.
    FButtons[nbFirst]->setEnabled(Active && Row > 0);
    FButtons[nbPrior]->setEnabled(Active && Row > 0);
    FButtons[nbNext]->setEnabled(Active && Row >= 0 && Row < Count - 1);
    FButtons[nbLast]->setEnabled(Active && Row >= 0 && Row < Count - 1);
    FButtons[nbInsert]->setEnabled(Active);
    FButtons[nbDelete]->setEnabled(Active && Count > 0);
    // Edit is on in browse state even with no records.
    FButtons[nbEdit]->setEnabled(Active && !Editing);
    FButtons[nbPost]->setEnabled(Editing);
    FButtons[nbCancel]->setEnabled(Editing);
    FButtons[nbRefresh]->setEnabled(Active);
}

void TDBNavigator::BtnClick(TNavigateBtn B)
{
    TDbDataSet *D = FSource ? FSource->DataSet() : nullptr;
    if (!D)
        return;
    // The open editor's text is written first, so Post stores what the user typed.
    if (auto *Grid = qobject_cast<TZRXTNTDBGrid *>(FocusTarget.data()))
        Grid->CommitEditor();
    Guarded([&] {
        switch (B) {
        case nbFirst: D->First(); break;
        case nbPrior: D->Prior(); break;
        case nbNext: D->Next(); break;
        case nbLast: D->Last(); break;
        case nbInsert: D->Insert(); break;
        case nbDelete:
            if (!ConfirmDelete || MessageDlg(QStringLiteral("Delete record?"), mtConfirmation, mbOK | mbCancel) == mrOk)
                D->Delete();
            break;
        case nbEdit: D->Edit(); break;
        case nbPost: D->Post(); break;
        case nbCancel: D->Cancel(); break;
        case nbRefresh: D->Refresh(); break;
        }
    });
    // Refreshed even when the command failed and no signal came.
    UpdateButtons();
    // Focus goes back to FocusTarget, when one is set.
    if (FocusTarget)
        FocusTarget->setFocus();
}
