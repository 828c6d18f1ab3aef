/*
 * Shows a data table in an MDI grid window: a toolbar, a 27-pixel top panel with a navigator held
 * to its right edge, and a grid bound to a table that a subclass creates in FormCreate.
 * TGridCellDelegate paints each cell's text itself and asks the model, which calls back into
 * CellAttribute, for colour, font and whether to elide. Per-column font settings live in
 * ColFontAtts; a right-click picks a column, the popup menu edits its entry through
 * SetColumnFontAtt, and the base row height is then re-derived from the largest font size.
 * FormCreate must run after construction to open the table and bind the views, and FormDestroy and
 * the destructor unbind them before the table goes. FindText scans rows by index and moves the
 * current record only once, where the scan stops.
 */
#include "ui/grid/FormBaseGrid.h"
#include "ui/grid/FormReportExpressions.h"
#include "ui/grid/FormFind.h"
#include "ui/base/FormMessage.h"
#include "ui/base/Guard.h"
#include "ui/base/ImageStrip.h"

#include "data/Global.h"
#include "data/db/DbValue.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QTextOption>
#include <QToolBar>
#include <QVBoxLayout>

// ---------------------------------------------------------------- TAnchorPanel

TAnchorPanel::TAnchorPanel(QWidget *Parent) : QWidget(Parent) {}

// Records the child's left offset and its gap to the right edge, both measured against the panel's
// width now, so resizeEvent can keep them. Placing a child again updates its entry instead of
// adding a second one. Example: width 400, geometry left 300 and width 80 gives right() 379 and
// RightGap 400 - 379 - 1 = 20.
void TAnchorPanel::Place(QWidget *Child, const QRect &Geometry, TAnchor Anchor)
{
    Child->setParent(this);
    Child->setGeometry(Geometry);
    for (TEntry &E : FEntries)
        if (E.Child == Child) {
            E.Anchor = Anchor;
            E.Left = Geometry.left();
            E.RightGap = width() - Geometry.right() - 1;
            return;
        }
    FEntries.append({Child, Anchor, Geometry.left(), width() - Geometry.right() - 1});
}

// Repositions each placed child from its stored offsets against the new width; akLeft children
// keep whatever geometry they have.
void TAnchorPanel::resizeEvent(QResizeEvent *E)
{
    QWidget::resizeEvent(E);
    const int W = E->size().width();
    for (const TEntry &Entry : std::as_const(FEntries)) {
        QWidget *C = Entry.Child;
        if (!C)
            continue;
        QRect G = C->geometry();
        switch (Entry.Anchor) {
        case akLeft:
            break;
        case akRight:
            // Keeps the right gap: with W 500, RightGap 20 and width 80 the left edge becomes 400
            // and the right edge 479, still 20 pixels from the edge.
            G.moveLeft(W - Entry.RightGap - G.width());
            break;
        case akLeftRight:
            G.setLeft(Entry.Left);
            // Stretches between the stored left offset and right gap; the max keeps right at least
            // at Left, so a panel too narrow leaves a one-pixel-wide child rather than a negative
            // width.
            G.setRight(std::max(Entry.Left, W - Entry.RightGap - 1));
            break;
        }
        C->setGeometry(G);
    }
}

// ---------------------------------------------------------------- TGridCellDelegate

void TGridCellDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    // Copies the option and fills it from the model, so Opt carries the model's font, text and
    // state while Option keeps the view's palette.
    QStyleOptionViewItem Opt = Option;
    initStyleOption(&Opt, Index);
    QString Text = Opt.text;
    // The text is saved and then cleared so drawControl paints only the cell's frame and
    // highlight; the delegate draws the text itself below.
    Opt.text.clear();
    const QWidget *View = Opt.widget;
    QStyle *Style = View ? View->style() : QApplication::style();
    // The grid's own drawing: background, selection and focus, without the text.
    Style->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, View);
    if (Text.isEmpty())
        return;

    // Opt.font already carries the model's font attributes.
    const QFont Font = Opt.font;
    const bool Selected = Opt.state & QStyle::State_Selected;
    const bool Focused = Opt.state & QStyle::State_HasFocus;
    const QPalette::ColorGroup Group = (Opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QVariant Colour = Index.data(Qt::ForegroundRole);
    // Option's palette: Opt's text colour is already the model's.
    QColor Pen;
    // A focused cell ignores the model's colour and takes the palette's highlighted text when
    // selected or plain text otherwise; any other cell, selected or not, uses the model's
    // ForegroundRole colour when there is one.
    if (Focused)
        Pen = Option.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text);
    else
        Pen = Colour.isValid() ? Colour.value<QColor>() : Option.palette.color(Group, QPalette::Text);

    const QRect R = Opt.rect;
    // ElideRole is true only for single-line rows not being edited (see CellAttribute); then the
    // text is cut with an ellipsis to the cell width, otherwise it wraps onto the row's further
    // lines.
    if (Index.data(TDbGridModel::ElideRole).toBool())
        Text = EllipsisText(Text, QFontMetrics(Font, Painter->device()), R.width());

    Painter->save();
    // Clipping to the cell keeps wrapped lines that do not fit the row height from painting over
    // the neighbouring rows.
    Painter->setClipRect(R);
    Painter->setFont(Font);
    Painter->setPen(Pen);
    QTextOption TextOption(Qt::AlignLeft | Qt::AlignTop);
    TextOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Text is top-aligned with a 3-pixel left indent and wraps at word boundaries, or anywhere
    // when a word is wider than the cell.
    Painter->drawText(QRectF(R.adjusted(3, 0, 0, 0)), Text, TextOption);
    Painter->restore();
}

// ---------------------------------------------------------------- TfrmBaseGrid

TfrmBaseGrid::TfrmBaseGrid(const QString &DesignName, QWidget *Parent) : TfrmBase(DesignName, Parent)
{
    // Both toolbar buttons run the same handlers as the Close and Print Grid items of the Grid
    // menu.
    btnCloseWindow = AddToolButton(siCloseWindow, QStringLiteral("Close This Window"));
    btnCloseWindow->setObjectName(QStringLiteral("btnCloseWindow"));
    ConnectGuarded(btnCloseWindow, &QAction::triggered, this, [this] { miGridCloseClick(); });
    btnPrint = AddToolButton(siPrint, QStringLiteral("Print The Grid As You See It"));
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    ConnectGuarded(btnPrint, &QAction::triggered, this, [this] { btnPrintClick(); });

    // The layout stacks the fixed-height panel over the grid, and the grid's stretch of 1 gives it
    // all remaining height.
    auto *Layout = new QVBoxLayout(Client());
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    PanelGridBase = new TAnchorPanel(Client());
    PanelGridBase->setObjectName(QStringLiteral("PanelGridBase"));
    PanelGridBase->setFixedHeight(27);
    // The panel takes the window's width before the navigator is placed, because Place measures
    // the right gap against the panel's current width. The navigator sits 2 pixels from the right
    // edge and is centred in the 27 pixels: a 23-pixel-high navigator gets top (27 - 23) / 2 = 2.
    PanelGridBase->resize(width(), 27);
    Layout->addWidget(PanelGridBase);

    TheDBNavigator = new TDBNavigator(PanelGridBase);
    TheDBNavigator->setObjectName(QStringLiteral("TheDBNavigator"));
    const QSize NavSize = TheDBNavigator->sizeHint();
    PanelGridBase->Place(TheDBNavigator,
                         QRect(PanelGridBase->width() - NavSize.width() - 2, (27 - NavSize.height()) / 2,
                               NavSize.width(), NavSize.height()),
                         TAnchorPanel::akRight);

    TheGrid = new TZRXTNTDBGrid(Client());
    TheGrid->setObjectName(QStringLiteral("TheGrid"));
    TheGrid->setItemDelegate(new TGridCellDelegate(this));
    // The grid model asks this window for each cell's font, foreground colour and elide flag
    // through this callback.
    TheGrid->GridModel()->CellAttribute = [this](int Row, const TDbField *F, int Role) {
        return CellAttribute(Row, F, Role);
    };
    Layout->addWidget(TheGrid, 1);
    TheDBNavigator->FocusTarget = TheGrid;

    TheGrid->OnMouseDown = [this](Qt::MouseButton B, Qt::KeyboardModifiers S, QPoint P) { TheGridMouseDown(B, S, P); };
    TheGrid->OnAfterMouseDown = [this](Qt::MouseButton B, Qt::KeyboardModifiers S, QPoint P) {
        TheGridAfterMouseDown(B, S, P);
    };
    TheGrid->OnKeyDown = [this](QKeyEvent *K) { return TheGridKeyDown(K); };
    TheGrid->OnColEnter = [this] { TheGridColEnter(); };
    ConnectGuarded(TheGrid, &QAbstractItemView::doubleClicked, this, [this] { TheGridDblClick(); });
    // A row that cannot be read paints blank: the first one is told once the paint is
    // over, and only once in the window's life, not at every repaint or scroll.
    ConnectGuarded(
        TheGrid, &TZRXTNTDBGrid::RowUnreadable, this,
        [this](const QString &Message) {
            if (FToldUnreadable)
                return;
            FToldUnreadable = true;
            ShowErrorMessage(Message);
        },
        Qt::QueuedConnection);

    // The menus are built here so their actions already exist when FormCreate sets the Grid menu's
    // title.
    BuildGridMenu();
    BuildColumnMenu();
}

TfrmBaseGrid::~TfrmBaseGrid()
{
    // Detaches the grid and navigator from the data source, as FormDestroy also does, so neither
    // still refers to it while the window is torn down.
    TheGrid->SetDataSource(nullptr);
    TheDBNavigator->SetDataSource(nullptr);
}

QAction *TfrmBaseGrid::AddToolButton(int Image, const QString &Hint)
{
    // The hint serves as the action's text, tooltip and status tip alike.
    QAction *A = ToolBarBase->addAction(StripIcon(Image), Hint);
    A->setToolTip(Hint);
    A->setStatusTip(Hint);
    return A;
}

void TfrmBaseGrid::BuildGridMenu()
{
    miGrid = new QMenu(QStringLiteral("&Grid"), this);
    miGrid->setObjectName(QStringLiteral("miGrid"));
    // The size keys belong to the key handler; the text after the TAB only shows them.
    miGridIncreaseColumnWidth = AddMenuItem(miGrid, QStringLiteral("Increase Column Width\tCtrl+Right"),
                                            siIncreaseColumnWidth, this, [this] { miGridIncreaseColumnWidthClick(); });
    miGridDecreaseColumnWidth = AddMenuItem(miGrid, QStringLiteral("Decrease Column Width\tCtrl+Left"),
                                            siDecreaseColumnWidth, this, [this] { miGridDecreaseColumnWidthClick(); });
    miGridIncreaseRowHeight = AddMenuItem(miGrid, QStringLiteral("Increase Row Height\tCtrl+Down"), siIncreaseRowHeight,
                                          this, [this] { miGridIncreaseRowHeightClick(); });
    miGridDecreaseRowHeight = AddMenuItem(miGrid, QStringLiteral("Decrease Row Height\tCtrl+Up"), siDecreaseRowHeight,
                                          this, [this] { miGridDecreaseRowHeightClick(); });
    miGridFind = AddMenuItem(miGrid, QStringLiteral("&Find"), siFind, this, [this] { miGridFindClick(); });
    // Find, Find Again, Refresh and Print Grid get real shortcuts; Close has none here, because
    // Escape is handled in FormKeyDown.
    miGridFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    miGridFindAgain = AddMenuItem(miGrid, QStringLiteral("Find &Again"), siFindAgain, this,
                                  [this] { miGridFindAgainClick(); });
    miGridFindAgain->setShortcut(QKeySequence(Qt::Key_F3));
    miGridRefresh = AddMenuItem(miGrid, QStringLiteral("&Refresh"), siRefresh, this, [this] { miGridRefreshClick(); });
    miGridRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    PrintGrid1 = AddMenuItem(miGrid, QStringLiteral("Print Grid"), siPrint, this, [this] { btnPrintClick(); });
    PrintGrid1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    N1 = miGrid->addSeparator();
    miGridClose = AddMenuItem(miGrid, QStringLiteral("&Close"), siCloseWindow, this, [this] { miGridCloseClick(); });

    // Shortcuts act only while the focus is inside this window, so equal shortcuts of
    // several MDI children never clash.
    for (QAction *A : {miGridFind, miGridFindAgain, miGridRefresh, PrintGrid1}) {
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Adding the action to the form gives WidgetWithChildrenShortcut its widget, so the key
        // fires while focus is anywhere in this form, whether or not the menu is shown.
        addAction(A);
    }
}

void TfrmBaseGrid::BuildColumnMenu()
{
    // Each colour item is checkable and passes its own colour value to miColColorClick; the
    // disabled font-size item only shows the column's size, which ShowColumnMenuState writes into
    // its text.
    menuGridPopup = new QMenu(this);
    menuGridPopup->setObjectName(QStringLiteral("menuGridPopup"));
    miColColor = menuGridPopup->addMenu(QStringLiteral("Color"));
    const auto Colour = [this](const QString &Caption, qint32 Value) {
        QAction *A = AddMenuItem(miColColor, Caption, -1, this, [this, Value] { miColColorClick(Value); });
        A->setCheckable(true);
        return A;
    };
    miColColorRed = Colour(QStringLiteral("Red"), clRed);
    miColColorBlue = Colour(QStringLiteral("Blue"), clBlue);
    miColColorBlack = Colour(QStringLiteral("Black"), clBlack);
    miColColorGreen = Colour(QStringLiteral("Green"), clGreen);
    miColColorYellow = Colour(QStringLiteral("Yellow"), clYellow);
    miColColorPurple = Colour(QStringLiteral("Purple"), clPurple);
    miColColorAqua = Colour(QStringLiteral("Aqua"), clAqua);
    miColColorFuchsia = Colour(QStringLiteral("Fuchsia"), clFuchsia);
    miColFontSize = menuGridPopup->addAction(QStringLiteral("Current Font Size: "));
    miColFontSize->setEnabled(false);
    miColSizeIncrease = AddMenuItem(menuGridPopup, QStringLiteral("Size Increase"), -1, this,
                                    [this] { miColSizeIncreaseClick(); });
    miColSizeDecrease = AddMenuItem(menuGridPopup, QStringLiteral("Size Decrease"), -1, this,
                                    [this] { miColSizeDecreaseClick(); });
    miColItalics = AddMenuItem(menuGridPopup, QStringLiteral("Italics"), -1, this, [this] { miColItalicsClick(); });
    miColBold = AddMenuItem(menuGridPopup, QStringLiteral("Bold"), -1, this, [this] { miColBoldClick(); });
    miColUnderLine = AddMenuItem(menuGridPopup, QStringLiteral("Under Line"), -1, this,
                                 [this] { miColUnderLineClick(); });
    miColStrikeOut = AddMenuItem(menuGridPopup, QStringLiteral("Strike Out"), -1, this,
                                 [this] { miColStrikeOutClick(); });
    for (QAction *A : {miColItalics, miColBold, miColUnderLine, miColStrikeOut})
        A->setCheckable(true);
}

QList<QPair<QAction *, qint32>> TfrmBaseGrid::ColorItems() const
{
    // Pairs each colour item with the value it sets, so ShowColumnMenuState can check the one
    // matching a column's colour.
    return {{miColColorRed, clRed},       {miColColorBlue, clBlue},     {miColColorBlack, clBlack},
            {miColColorGreen, clGreen},   {miColColorYellow, clYellow}, {miColColorPurple, clPurple},
            {miColColorAqua, clAqua},     {miColColorFuchsia, clFuchsia}};
}

void TfrmBaseGrid::FormCreate()
{
    // Order matters: the table must exist and be open before the views are bound, and the data
    // source must be bound before InitColumnFonts reads the dataset's field list.
    TfrmBase::FormCreate();
    TheGrid->WheelMovesRecord = true;
    CreateTableObject();
    if (!Table)
        throw Exception(QStringLiteral("No table object to show"));
    Table->OpenAll();
    TheGrid->SetDataSource(Table->DataSource);
    TheDBNavigator->SetDataSource(Table->DataSource);
    InitColumnFonts();
    // The base row height is taken from the grid after InitColumnFonts has set it for the grid
    // font.
    SetBaseRowHeight(TheGrid->DefaultRowHeight());
    miGrid->setTitle(Caption() + QStringLiteral(" Menu"));
    // A PopupColumn of 0 means no column is picked; right-clicking on a column sets it.
    PopupColumn = 0;
    HookTableEvents();
    TheGrid->SetAlwaysShowEditor(Db().Config.EnableQuickEditingInGrids);
    SetKeyPreview(true);
    TheGrid->setFocus();
}

void TfrmBaseGrid::FormDestroy()
{
    // Views let go of the table before it is freed.
    TheGrid->SetDataSource(nullptr);
    TheDBNavigator->SetDataSource(nullptr);
    // The table is freed only after both views have let go of its data source.
    Table.reset();
    ColFontAtts.clear();
    TfrmBase::FormDestroy();
}

void TfrmBaseGrid::SetControlsEnabled(bool Enabled)
{
    TfrmBase::SetControlsEnabled(Enabled);
    TheGrid->setEnabled(Enabled);
    // Disabling calls DisableControls on the dataset and enabling calls EnableControls; FindText
    // pairs a false call with a true one in its guard.
    if (TDbDataSet *D = DataSet()) {
        if (Enabled)
            D->EnableControls();
        else
            D->DisableControls();
    }
    PanelGridBase->setEnabled(Enabled);
    miGrid->setEnabled(Enabled);
    // The menu's own action is disabled too, so its title in the menu bar greys out along with the
    // items.
    miGrid->menuAction()->setEnabled(Enabled);
}

TDbDataSet *TfrmBaseGrid::PendingEditDataSet() const
{
    return DataSet();
}

QMenu *TfrmBaseGrid::ChildMenu() const
{
    // The Grid menu is offered to the host only while this window is an MDI child.
    return IsMdiChild() ? miGrid : nullptr;
}

int TfrmBaseGrid::WindowFontSize() const
{
    // Uses the point size when the font has one; a pixel size is converted at 96 dpi, so 16 px
    // gives 12 points; with neither the result is 10.
    const QFont F = font();
    if (F.pointSize() > 0)
        return F.pointSize();
    return F.pixelSize() > 0 ? F.pixelSize() * 72 / 96 : 10;
}

void TfrmBaseGrid::SetBaseRowHeight(int Height)
{
    // RowHeight and BaseRowHeight both take the height the grid reports after the set, not the
    // requested one, so CellAttribute sees one line per row again.
    TheGrid->SetDefaultRowHeight(Height);
    BaseRowHeight = TheGrid->DefaultRowHeight();
    RowHeight = BaseRowHeight;
    TheGrid->viewport()->update();
}

// ---------------------------------------------------------------- column fonts

void TfrmBaseGrid::GetColumnFontAtt(int, const QString &FieldName, TColFontAtt &Att) const
{
    // Starts from defaults, with Index -1 meaning no entry, the window text colour and the
    // configured default size, then copies the entry whose field name matches; with duplicate
    // names the last one wins. The row argument is not used.
    Att = TColFontAtt();
    Att.Index = -1;
    Att.FieldName = FieldName;
    Att.Color = clWindowText;
    Att.Size = Db().Config.DefaultGridFontSize;
    for (const TColFontAtt &E : ColFontAtts)
        if (E.FieldName == FieldName)
            Att = E;
}

QVariant TfrmBaseGrid::CellAttribute(int Row, const TDbField *Field, int Role) const
{
    if (Role == TDbGridModel::ElideRole) {
        // Lines counts how many base heights fit the row: base 20 and row 40 give 2, so the text
        // wraps instead of eliding. A base of 0 counts as one line.
        const int Lines = BaseRowHeight > 0 ? RowHeight / BaseRowHeight : 1;
        const TDbDataSet *D = Field->DataSet();
        const bool Editing = D && (D->State() == dsEdit || D->State() == dsInsert);
        return Lines == 1 && !Editing;
    }
    TColFontAtt Att;
    GetColumnFontAtt(Row, Field->FieldName(), Att);
    if (Role == Qt::ForegroundRole) {
        // A colour ColorToQColor cannot turn into a valid QColor yields no value, and the delegate
        // then falls back to the palette.
        const QColor Colour = ColorToQColor(Att.Color, QColor()); // invalid: the palette's text colour
        return Colour.isValid() ? QVariant(Colour) : QVariant();
    }
    if (Role != Qt::FontRole)
        return QVariant();
    QFont Font;
    // A size of 0 or less leaves QFont's default point size in place.
    if (Att.Size > 0)
        Font.setPointSize(Att.Size);
    Font.setBold(Att.Bold);
    Font.setItalic(Att.Italic);
    Font.setUnderline(Att.Underline);
    Font.setStrikeOut(Att.StrikeOut);
    return Font;
}

void TfrmBaseGrid::InitColumnFonts()
{
    // The list is cleared first, so GetColumnFontAtt returns the defaults for each field and every
    // entry starts at default values. Only visible fields get an entry, and Index is its position
    // in the list.
    ColFontAtts.clear();
    TDbDataSet *D = DataSet();
    const int Row = D ? D->RecNo() : -1;
    if (D)
        for (TDbField *F : D->FieldList()) {
            if (!F->Visible)
                continue;
            TColFontAtt Att;
            GetColumnFontAtt(Row, F->FieldName(), Att);
            Att.Index = int(ColFontAtts.size());
            ColFontAtts.append(Att);
        }
    // A configured size of 0 or less leaves the grid's font untouched.
    const int Size = Db().Config.DefaultGridFontSize;
    if (Size > 0) {
        QFont F = TheGrid->font();
        F.setPointSize(Size);
        TheGrid->setFont(F);
        // Titles and indicator keep the window font.
        TheGrid->horizontalHeader()->setFont(font());
        TheGrid->verticalHeader()->setFont(font());
    }
    // A new grid font brings its own row height, unless the window has chosen one.
    TheGrid->SetDefaultRowHeight(RowHeight > 0 ? RowHeight : RowHeightForFontSize(Size));
}

void TfrmBaseGrid::SetColumnFontAtt(TFontAttKind Kind, const QVariant &Value, bool Relative)
{
    // PopupColumn is 1-based against the model's columns: 1 maps to Columns[0], and 0 or a value
    // past the last column changes nothing.
    if (PopupColumn < 1)
        return;
    const auto &Columns = TheGrid->GridModel()->Columns();
    if (PopupColumn - 1 >= Columns.size())
        return;
    TColFontAtt Att;
    GetColumnFontAtt(DataSet() ? DataSet()->RecNo() : -1, Columns[PopupColumn - 1].FieldName, Att);
    // Index -1 means the column's field has no entry, as for a field that was not visible when
    // InitColumnFonts ran.
    if (Att.Index < 0 || Att.Index >= ColFontAtts.size())
        return;
    TColFontAtt &Entry = ColFontAtts[Att.Index];
    switch (Kind) {
    case fakSize:
        // Relative matters only for size, where the step is added to the current size and clamped;
        // colour and the style flags are always set to the value given.
        Entry.Size = ClampFontSize(Relative ? Entry.Size + Value.toInt() : Value.toInt());
        break;
    case fakColor:
        Entry.Color = qint32(Value.toLongLong());
        break;
    case fakBold:
        Entry.Bold = Value.toBool();
        break;
    case fakItalic:
        Entry.Italic = Value.toBool();
        break;
    case fakUnderline:
        Entry.Underline = Value.toBool();
        break;
    case fakStrikeOut:
        Entry.StrikeOut = Value.toBool();
        break;
    }
    // Resetting PopupColumn means each change needs a fresh right-click on a column.
    PopupColumn = 0;
    // The new base row height fits the largest size among the window font and all columns: window
    // 9 with columns at 10 and 14 uses 14. This also drops any extra height chosen with Ctrl+Down.
    int Size = WindowFontSize();
    for (const TColFontAtt &E : std::as_const(ColFontAtts))
        Size = std::max(Size, E.Size);
    SetBaseRowHeight(RowHeightForFontSize(Size));
}

void TfrmBaseGrid::ShowColumnMenuState(const TColFontAtt &Att)
{
    miColFontSize->setText(QStringLiteral("Current Font Size: ") + QString::number(Att.Size));
    // A colour that matches none of the eight items, such as the default window text colour,
    // leaves them all unchecked.
    for (const auto &[Item, Value] : ColorItems())
        Item->setChecked(Att.Color == Value);
    miColItalics->setChecked(Att.Italic);
    miColBold->setChecked(Att.Bold);
    miColUnderLine->setChecked(Att.Underline);
    miColStrikeOut->setChecked(Att.StrikeOut);
}

void TfrmBaseGrid::PopupColumnMenu(const QPoint &GlobalPos)
{
    menuGridPopup->popup(GlobalPos);
}

void TfrmBaseGrid::TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, const QPoint &GlobalPos)
{
    // Only the right button acts; the column under the pointer is remembered for the menu's
    // handlers.
    if (Button != Qt::RightButton)
        return;
    PopupColumn = TheGrid->GridColumnAt(GlobalPos);
    const auto &Columns = TheGrid->GridModel()->Columns();
    // The menu's check marks and size text are refreshed only over a real column; elsewhere the
    // menu still opens, and its items then change nothing because PopupColumn is out of range.
    if (PopupColumn >= 1 && PopupColumn - 1 < Columns.size()) {
        TColFontAtt Att;
        GetColumnFontAtt(DataSet() ? DataSet()->RecNo() : -1, Columns[PopupColumn - 1].FieldName, Att);
        ShowColumnMenuState(Att);
    }
    PopupColumnMenu(GlobalPos);
}

void TfrmBaseGrid::miColColorClick(qint32 Color)
{
    SetColumnFontAtt(fakColor, QVariant(qlonglong(Color)), true);
}

void TfrmBaseGrid::miColSizeIncreaseClick()
{
    // Sizes step by two points and go through ClampFontSize.
    SetColumnFontAtt(fakSize, 2, true);
}

void TfrmBaseGrid::miColSizeDecreaseClick()
{
    SetColumnFontAtt(fakSize, -2, true);
}

// The style items toggle their own check mark before they run.
void TfrmBaseGrid::miColItalicsClick()
{
    // The item's new check state is passed on as the absolute setting for the column.
    SetColumnFontAtt(fakItalic, miColItalics->isChecked(), true);
}

void TfrmBaseGrid::miColBoldClick()
{
    SetColumnFontAtt(fakBold, miColBold->isChecked(), true);
}

void TfrmBaseGrid::miColUnderLineClick()
{
    SetColumnFontAtt(fakUnderline, miColUnderLine->isChecked(), true);
}

void TfrmBaseGrid::miColStrikeOutClick()
{
    SetColumnFontAtt(fakStrikeOut, miColStrikeOut->isChecked(), true);
}

// ---------------------------------------------------------------- keys and sizes

bool TfrmBaseGrid::GridEditing() const
{
    // The grid counts as editing when the dataset is in edit or insert state, or when its cell
    // editor has focus and has been typed into.
    const TDbDataSet *D = DataSet();
    if (D && (D->State() == dsEdit || D->State() == dsInsert))
        return true;
    if (TheGrid->EditorMode())
        if (const auto *Editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            Editor && TheGrid->isAncestorOf(Editor) && Editor->isModified())
            return true;
    return false;
}

bool TfrmBaseGrid::FormKeyDown(QKeyEvent *Key)
{
    // The keypad flag is stripped, so Ctrl with the numeric keypad's arrows sizes the grid as the
    // main arrows do.
    const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+arrows size the grid only when no cell editor is open, so inside an editor they still
    // move the text cursor. A true result means the key was used here.
    if (Mods == Qt::ControlModifier && !TheGrid->EditorMode()) {
        switch (Key->key()) {
        case Qt::Key_Right:
            miGridIncreaseColumnWidthClick();
            return true;
        case Qt::Key_Left:
            miGridDecreaseColumnWidthClick();
            return true;
        case Qt::Key_Down:
            miGridIncreaseRowHeightClick();
            return true;
        case Qt::Key_Up:
            miGridDecreaseRowHeightClick();
            return true;
        default:
            break;
        }
    }
    if (Key->key() == Qt::Key_Escape) {
        // An open cell editor (typed into or not) or the row's edit is ended first, by
        // the editor and the grid.
        if (GridEditing() || TheGrid->EditorMode())
            return false;
        CloseWindow();
        return true;
    }
    return false;
}

void TfrmBaseGrid::KeepCurrentRecord()
{
    // The grid and its header repaint after a size change, then the view scrolls to keep the
    // current record visible at the selected column; with no current record (RecNo below 0) there
    // is no scroll.
    TheGrid->viewport()->update();
    TheGrid->horizontalHeader()->viewport()->update();
    if (TDbDataSet *D = DataSet(); D && D->RecNo() >= 0)
        TheGrid->scrollTo(TheGrid->GridModel()->index(D->RecNo(), TheGrid->SelectedIndex()));
}

void TfrmBaseGrid::ChangeColumnWidths(int Delta)
{
    if (Busy())
        return;
    TDbGridModel *Model = TheGrid->GridModel();
    const auto &Columns = Model->Columns();
    for (int I = 0; I < Columns.size(); ++I) {
        // A hidden column's view width gives no usable base, so its stored model width is used;
        // the model gets every column's new width, the view only the visible ones.
        const int Old = TheGrid->isColumnHidden(I) ? Columns[I].Width : TheGrid->columnWidth(I);
        Model->SetColumnWidth(I, Old + Delta);
        if (!TheGrid->isColumnHidden(I))
            TheGrid->setColumnWidth(I, std::max(1, Old + Delta));
    }
    KeepCurrentRecord();
}

void TfrmBaseGrid::ChangeRowHeight(int NewHeight)
{
    if (Busy())
        return;
    TheGrid->SetDefaultRowHeight(NewHeight);
    // RowHeight records the chosen height, which InitColumnFonts keeps instead of the font's own
    // height.
    RowHeight = TheGrid->DefaultRowHeight();
    KeepCurrentRecord();
}

void TfrmBaseGrid::miGridIncreaseColumnWidthClick()
{
    ChangeColumnWidths(5);
}

void TfrmBaseGrid::miGridDecreaseColumnWidthClick()
{
    ChangeColumnWidths(-5);
}

void TfrmBaseGrid::miGridIncreaseRowHeightClick()
{
    // Each step adds one base height: with a base of 20 the rows go 20, 40, 60, and CellAttribute
    // stops eliding from 40 on.
    ChangeRowHeight(TheGrid->DefaultRowHeight() + BaseRowHeight);
}

void TfrmBaseGrid::miGridDecreaseRowHeightClick()
{
    // Never below one base height: 40 goes to 20, and 20 stays 20.
    ChangeRowHeight(std::max(TheGrid->DefaultRowHeight() - BaseRowHeight, BaseRowHeight));
}

void TfrmBaseGrid::miGridRefreshClick()
{
    if (Busy())
        return;
    CheckTableUsable();
    // The open editor's text goes into the record before the dataset reloads.
    TheGrid->CommitEditor();
    if (TDbDataSet *D = DataSet())
        D->Refresh();
}

void TfrmBaseGrid::miGridCloseClick()
{
    CloseWindow();
}

void TfrmBaseGrid::PostGridEdit()
{
    TDbDataSet *D = DataSet();
    // With no dataset or an inactive one there is nothing to store.
    if (!D || !D->Active())
        return;
    TheGrid->CommitEditor();
    // The editor's text is committed to the field first, then CheckBrowseMode is asked to store
    // the row.
    D->CheckBrowseMode();
}

bool TfrmBaseGrid::FormCloseQuery()
{
    // Only when the base class allows the close is the pending edit stored; the close itself is
    // then always allowed here.
    if (!TfrmBase::FormCloseQuery())
        return false;
    PostGridEdit();
    return true;
}

void TfrmBaseGrid::btnPrintClick()
{
    CheckTableUsable();
    // The report walks every record: the row being edited is stored first.
    PostGridEdit();
    PrintGridWindow(Table.get(), TheGrid, Caption());
}

// ---------------------------------------------------------------- find

void TfrmBaseGrid::miGridFindClick()
{
    if (Busy())
        return;
    CheckTableUsable();
    TfrmFind *Find = FindDialog();
    // Cancelling the dialog leaves the current record where it was.
    if (Find->ShowModal() != mrOk)
        return;
    TheGrid->CommitEditor();
    // A new search starts on the first record; FindText then begins after the selected column.
    if (TDbDataSet *D = DataSet())
        D->First();
    FindText(Find->TextToFind());
}

void TfrmBaseGrid::miGridFindAgainClick()
{
    if (Busy())
        return;
    CheckTableUsable();
    TheGrid->CommitEditor();
    // Find Again goes on from the current cell with the text last entered in the dialog.
    FindText(FindDialog()->TextToFind());
}

TDbField *TfrmBaseGrid::GetFindField(TDbField *Field)
{
    // FindText reads the value to match from the field returned here; this version returns the
    // grid's own field, and a null result makes the scan skip the column.
    return Field;
}

void TfrmBaseGrid::FindText(const QString &Text)
{
    // The guarded pointer becomes null if the dataset is destroyed while events are pumped, so the
    // guard and StopAt never touch a deleted dataset.
    QPointer<TDbDataSet> D = DataSet();
    if (!D)
        return;
    SetControlsEnabled(false);
    D->DisableControls();
    TFormPtr<TfrmMessage> Wait;
    // The guard runs on every way out of the scan, a return or an exception, undoing the disabling
    // and closing the please-wait window.
    const auto Finish = qScopeGuard([&] {
        // An exception from re-enabling is swallowed so the remaining cleanup still runs and no
        // second exception leaves the guard during unwinding.
        try {
            SetControlsEnabled(true);
        } catch (...) {
        }
        if (D)
            D->EnableControls();
        Wait.reset();
        // The please-wait window took the activation; the grid gets it back.
        TheGrid->activateWindow();
        TheGrid->setFocus();
    });

    Wait = ShowPleaseWait(QStringLiteral("Finding Text ") + Text, true);
    // Events are pumped once so the please-wait window paints before the scan starts.
    QCoreApplication::processEvents();

    const auto &Columns = TheGrid->GridModel()->Columns();
    const int ColCount = int(Columns.size());
    const int StartRec = D->RecNo();
    // In row-select mode StartCol is ColCount, so the start row is checked in full only when the
    // scan comes back to it. Otherwise, with 5 columns and column 2 selected, the first pass
    // checks columns 3 and 4 and the return to the start row checks 0 to 3, so the selected cell
    // is checked last.
    const int StartCol = TheGrid->RowSelect() ? ColCount : TheGrid->SelectedIndex() + 1;
    const int StopCol = StartCol >= ColCount ? ColCount - 1 : StartCol;
    // Text made only of blanks ends the search at once with the record unmoved; the guard still
    // restores the window.
    if (TrimBlanks(Text).isEmpty())
        return;

    // Both the wanted text and each value go through UpperPerUnit before the contains test, so the
    // comparison does not depend on letter case as that function treats it.
    const QString Wanted = UpperPerUnit(Text);
    // The rows are read by index; the current record moves once, to where the scan
    // stops: the found row, the last row when the user stops at the end of the file,
    // the row reached when cancelled (the start row when nothing is found).
    int Row = StartRec;
    const auto StopAt = [&] {
        if (D && Row != D->RecNo())
            D->SetRecNo(Row);
    };
    QElapsedTimer SincePump;
    SincePump.start();
    bool FirstPass = true;
    for (int Pass = 1;; ++Pass) {
        // OnStart marks the pass that has come back to the start record after the first pass; it
        // checks only up to StopCol and then ends the search.
        const bool OnStart = !FirstPass && Row == StartRec;
        const int Last = OnStart ? StopCol : ColCount - 1;
        for (int C = FirstPass ? StartCol : 0; C <= Last; ++C) {
            // Columns hidden in the model or in the view are not searched.
            if (!Columns[C].Visible || TheGrid->isColumnHidden(C))
                continue;
            TDbField *F = TheGrid->GridModel()->FieldOfColumn(C);
            // A null value in the grid's own field skips the column before GetFindField is
            // consulted.
            if (!F || DbValue::IsNull(D->ReadValueAt(Row, F)))
                continue;
            const TDbField *Source = GetFindField(F);
            if (!Source)
                continue;
            const QVariant V = D->ReadValueAt(Row, Source);
            if (DbValue::IsNull(V))
                continue;
            // Boolean values are matched as the words True or False, so searching for true finds
            // checked fields; other types use the variant's string form.
            const QString Value = Source->DataType() == TFieldType::ftBoolean
                                      ? (V.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False"))
                                      : V.toString();
            if (UpperPerUnit(Value).contains(Wanted)) {
                StopAt();
                // The found cell's column becomes selected; StopAt has already moved the record.
                TheGrid->SetSelectedIndex(C);
                return;
            }
        }
        if (OnStart) {
            StopAt();
            MessageDlg(Text + QStringLiteral(" Not Found!"), mtWarning, mbOK);
            return;
        }
        if (FirstPass) {
            // Leaving the start record stores the row being edited (a post may put it
            // elsewhere: the scan goes on from its new place).
            D->CheckBrowseMode();
            Row = D->RecNo();
        }
        if (Row + 1 < D->RecordCount()) {
            ++Row;
        } else {
            // At the end the user chooses: No stops on the last row, Yes goes on at row 0, or -1
            // for an empty dataset.
            if (MessageDlgDef(QStringLiteral("Reached End Of File.  Continue At Top?"), mtConfirmation, mbYes | mbNo,
                              mrYes)
                != mrYes) {
                StopAt();
                return;
            }
            Row = D->IsEmpty() ? -1 : 0;
        }
        // Pumping every record would dominate a long scan: the first records and then
        // every few milliseconds keep the window painted and Cancel reachable.
        if (Pass <= 2 || SincePump.elapsed() >= 25) {
            // The status shows the pass count; the first two passes always pump events, later ones
            // at most every 25 milliseconds.
            Wait->SetStatusText(0, QString::number(Pass));
            QCoreApplication::processEvents();
            SincePump.restart();
        }
        // Cancelling leaves the current record on the row the scan had reached.
        if (Wait->Cancelled()) {
            StopAt();
            return;
        }
        FirstPass = false;
    }
}
