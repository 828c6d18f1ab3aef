#pragma once
// TfrmBaseGrid: the base of every grid window. One table object shown in a data
// grid with a record navigator; the Grid menu (merged into the main window's menu
// bar while the window is the active MDI child, or in the window's own menu bar
// when it is shown modally); the column menu with colours, sizes and styles; the
// cell drawing by row; and the grid find with its please-wait window.
//
// Derived windows create their table object in CreateTableObject() and extend the
// creation steps in FormCreate(), calling this class's first.

#include "ui/grid/DBGrid.h"
#include "ui/base/FormBase.h"
#include "ui/base/GridFonts.h"
#include "ui/base/Menus.h"

#include "data/BaseTable.h"

#include <QList>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QHBoxLayout;
class QMenu;
class TfrmBaseGrid;

// A panel whose children keep their distance to the left or right edge (or both)
// when it is resized.
class TAnchorPanel : public QWidget {
    Q_OBJECT
public:
    enum TAnchor { akLeft, akRight, akLeftRight };
    explicit TAnchorPanel(QWidget *Parent = nullptr);
    // Places Child at Geometry (in the panel's current size) and keeps its anchors.
    void Place(QWidget *Child, const QRect &Geometry, TAnchor Anchor = akLeft);

protected:
    void resizeEvent(QResizeEvent *E) override;

private:
    struct TEntry {
        QPointer<QWidget> Child;
        TAnchor Anchor;
        int Left, RightGap;
    };
    QList<TEntry> FEntries;
};

// Draws each data cell in the font, colour and line rule its model gives for the
// painted row (TDbGridModel's roles); painting never moves the current record.
class TGridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
};

class TfrmBaseGrid : public TfrmBase {
    Q_OBJECT
public:
    // Pixels of one text line (the step of the row-height commands) and of the current rows.
    int BaseRowHeight = 0;
    int RowHeight = 0;
    std::unique_ptr<TBaseTable> Table;
    // Grid column of the right-click that opened the column menu: 1 = first data
    // column, 0 = indicator or none, negative = no cell.
    int PopupColumn = 0;
    QList<TColFontAtt> ColFontAtts;

    QAction *btnCloseWindow = nullptr;
    QAction *btnPrint = nullptr;
    TAnchorPanel *PanelGridBase = nullptr;
    TDBNavigator *TheDBNavigator = nullptr;
    TZRXTNTDBGrid *TheGrid = nullptr;

    QMenu *miGrid = nullptr;
    QAction *miGridIncreaseColumnWidth = nullptr;
    QAction *miGridDecreaseColumnWidth = nullptr;
    QAction *miGridIncreaseRowHeight = nullptr;
    QAction *miGridDecreaseRowHeight = nullptr;
    QAction *miGridFind = nullptr;
    QAction *miGridFindAgain = nullptr;
    QAction *miGridRefresh = nullptr;
    QAction *PrintGrid1 = nullptr;
    QAction *N1 = nullptr;
    QAction *miGridClose = nullptr;

    QMenu *menuGridPopup = nullptr;
    QMenu *miColColor = nullptr;
    QAction *miColColorRed = nullptr;
    QAction *miColColorBlue = nullptr;
    QAction *miColColorBlack = nullptr;
    QAction *miColColorGreen = nullptr;
    QAction *miColColorYellow = nullptr;
    QAction *miColColorPurple = nullptr;
    QAction *miColColorAqua = nullptr;
    QAction *miColColorFuchsia = nullptr;
    QAction *miColFontSize = nullptr;
    QAction *miColSizeIncrease = nullptr;
    QAction *miColSizeDecrease = nullptr;
    QAction *miColItalics = nullptr;
    QAction *miColBold = nullptr;
    QAction *miColUnderLine = nullptr;
    QAction *miColStrikeOut = nullptr;

    // The eight colour items with their stored colour values, in menu order.
    QList<QPair<QAction *, qint32>> ColorItems() const;

    // The table's dataset (nullptr before the table object exists).
    TDbDataSet *DataSet() const { return Table ? Table->DataSet : nullptr; }

    void SetControlsEnabled(bool Enabled) override;
    TDbDataSet *PendingEditDataSet() const override;
    // A window with a row being edited stores it before it closes; a refused row
    // (its message shown) keeps the window open.
    bool FormCloseQuery() override;
    // Writes the cell editor's text and stores a row being edited or inserted.
    void PostGridEdit();
    QMenu *ChildMenu() const override;

    // Virtual operations of every grid window.
    virtual void CreateTableObject() = 0;
    // Throws when the table object can no longer be used (its glossary was deleted
    // elsewhere, say): the Grid menu's commands ask before they change anything.
    virtual void CheckTableUsable() const {}
    virtual void HookTableEvents() {}
    virtual void InitColumnFonts();
    // Changes one attribute of the column in PopupColumn.
    virtual void SetColumnFontAtt(TFontAttKind Kind, const QVariant &Value, bool Relative);
    virtual void FindText(const QString &Text);
    virtual TDbField *GetFindField(TDbField *Field);
    // The attributes a column is drawn and offered with, for the dataset row Row.
    virtual void GetColumnFontAtt(int Row, const QString &FieldName, TColFontAtt &Att) const;
    // The grid model's cell attributes (font, colour, ellipsis) from the above and the row height.
    QVariant CellAttribute(int Row, const TDbField *Field, int Role) const;

    // Points of the window font, the lower bound of the rows' font size.
    int WindowFontSize() const;
    // Sets the grid's default row height, BaseRowHeight and RowHeight together.
    void SetBaseRowHeight(int Height);

    // Grid menu commands.
    void miGridIncreaseColumnWidthClick();
    void miGridDecreaseColumnWidthClick();
    void miGridIncreaseRowHeightClick();
    void miGridDecreaseRowHeightClick();
    void miGridFindClick();
    void miGridFindAgainClick();
    void miGridRefreshClick();
    void miGridCloseClick();
    virtual void btnPrintClick();

    // Column menu commands.
    void miColColorClick(qint32 Color);
    void miColSizeIncreaseClick();
    void miColSizeDecreaseClick();
    void miColItalicsClick();
    void miColBoldClick();
    void miColUnderLineClick();
    void miColStrikeOutClick();
    // Check marks and the size caption of the column menu from Att.
    void ShowColumnMenuState(const TColFontAtt &Att);
    // Opens the column menu at GlobalPos (not blocking).
    void PopupColumnMenu(const QPoint &GlobalPos);

protected:
    TfrmBaseGrid(const QString &DesignName, QWidget *Parent = nullptr);
    ~TfrmBaseGrid() override;

    void FormCreate() override;
    void FormDestroy() override;
    bool FormKeyDown(QKeyEvent *Key) override;

    // Grid events: ordinary mouse-down (titles, indicator, outside the cells; GridColumn
    // as GridColumnAt), after-mouse-down (every press), keys before the grid, a double
    // click on a cell, and entering another column.
    virtual void TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &GlobalPos);
    virtual void TheGridAfterMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &) {}
    virtual bool TheGridKeyDown(QKeyEvent *) { return false; }
    virtual void TheGridDblClick() {}
    virtual void TheGridColEnter() {}

    // True while the grid has an edit of its own going: the dataset in edit or insert
    // state, or a cell editor holding typed text.
    bool GridEditing() const;
    // Adds a tool button with a picture of the strip and a hint.
    QAction *AddToolButton(int Image, const QString &Hint);

private:
    void BuildGridMenu();
    void BuildColumnMenu();
    void ChangeColumnWidths(int Delta);
    void ChangeRowHeight(int NewHeight);
    void KeepCurrentRecord();
    bool FControlsSuspended = false;
    // The user was told that a row the grid showed could not be read.
    bool FToldUnreadable = false;
};
