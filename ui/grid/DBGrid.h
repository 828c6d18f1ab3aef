#pragma once
// The data grid of every grid window: a QTableView over a table model that
// follows a dataset through its data source, with the record navigator.
// The dataset owns the current record; the view's current row follows it, and
// moving the view's current row moves (and so posts) the dataset.

#include "data/db/DbDataSet.h"

#include <QAbstractTableModel>
#include <QBasicTimer>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <functional>

class TDbGridModel;

struct TGridColumn {
    QString FieldName;
    QString Title;
    int Width = 64; // pixels
    bool Visible = true;
};

class TDbGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDbGridModel(QObject *Parent = nullptr);

    void SetDataSource(TDbDataSource *Source);
    TDbDataSource *DataSource() const { return FSource; }
    TDbDataSet *DataSet() const;

    // Columns: by default one per visible field, rebuilt at every reopen; a window
    // that sets its own columns keeps them (fields are looked up by name).
    void SetColumns(const QList<TGridColumn> &Columns);
    void RestoreDefaultColumns();
    bool DefaultColumns() const { return FDefaultColumns; }
    const QList<TGridColumn> &Columns() const { return FColumns; }
    void SetColumnWidth(int Column, int Width);
    void SetColumnTitle(int Column, const QString &Title);
    TDbField *FieldOfColumn(int Column) const;
    int ColumnOfField(const QString &FieldName) const;
    // True between the dataset's announcement of a change of rows and its completion.
    bool ChangePending() const { return FPending != pcNone; }
    // The cells of the column can be typed into.
    bool ColumnEditable(int Column) const;
    // Pixel width of DisplayWidth characters in the grid's font.
    std::function<int(int Chars)> CharsToPixels;
    // Least pixel width that shows a column title whole; a default column is never narrower.
    std::function<int(const QString &Title)> TitleToPixels;

    // True where a text that does not fit its cell is cut to one line with an ellipsis.
    static constexpr int ElideRole = Qt::UserRole + 1;
    // Optional per-cell attributes, computed by row: Qt::FontRole (the attributes that
    // differ from the view's font), Qt::ForegroundRole and ElideRole.
    std::function<QVariant(int Row, const TDbField *F, int Role)> CellAttribute;

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

signals:
    void ColumnsRebuilt();
    // In a change of the rows' order, a row with persistent indexes whose record is
    // gone; Row is its number before the change, and its indexes are still valid.
    void RowLeavingLayout(int Row);

private:
    void OnReset();
    // A new order of the rows: persistent indexes follow their records, by bookmark.
    void OnLayoutAboutToChange();
    void OnLayoutChanged();
    void ResolveFields();
    void BuildDefaultColumns();

    QPointer<TDbDataSource> FSource;
    QList<QMetaObject::Connection> FLinks;
    QList<TGridColumn> FColumns;
    QList<TDbField *> FFields; // resolved per column at every reset
    bool FDefaultColumns = true;
    int FRowCount = 0;
    // The row whose indicator was last announced on a change of state.
    int FIndicatorRow = -1;
    // The change announced by the dataset and not yet completed.
    enum TPendingChange { pcNone, pcReset, pcInsert, pcRemove, pcLayout };
    TPendingChange FPending = pcNone;
    // The persistent indexes when a new order was announced, and their records.
    QModelIndexList FLayoutFrom;
    QList<TDbBookmark> FLayoutRecords;
    void BeginRowChange(TPendingChange Kind, int Row);
    void EndRowChange(TPendingChange Kind);
};

class TZRXTNTDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TZRXTNTDBGrid(QWidget *Parent = nullptr);
    ~TZRXTNTDBGrid() override;

    void SetDataSource(TDbDataSource *Source);
    TDbDataSource *DataSource() const;
    TDbDataSet *DataSet() const;
    TDbGridModel *GridModel() const { return FModel; }

    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int Height);
    bool EditorMode() const { return state() == QAbstractItemView::EditingState; }
    void SetAlwaysShowEditor(bool On);
    bool AlwaysShowEditor() const { return FAlwaysShowEditor; }
    // Current data column (0-based), and its field.
    int SelectedIndex() const;
    void SetSelectedIndex(int Column);
    TDbField *SelectedField() const;
    // Writes an open cell editor into the dataset (without posting).
    void CommitEditor();
    // Widths and hidden flags of the view from the model's columns.
    void ApplyColumnLayout();
    // Wheel events move one record instead of scrolling.
    bool WheelMovesRecord = true;
    // Down on the last row appends a new row.
    bool AppendOnDownAtEnd = true;

    // Ctrl+Del asks "Delete record?" before deleting.
    bool ConfirmDelete = true;
    // Whole rows are selected (no current cell of its own).
    bool RowSelect() const { return selectionBehavior() == QAbstractItemView::SelectRows; }
    void SetRowSelect(bool On);
    // What a move made by the program selects besides the current cell: the whole row
    // in row-select mode.
    QItemSelectionModel::SelectionFlags SelectionUnit() const;

    // Grid column under a point in global coordinates: 0 for the indicator column,
    // data column + 1 for a data column, -1 outside every cell.
    int GridColumnAt(const QPoint &GlobalPos) const;

    // Raised after the grid's own handling of every mouse press (position in viewport coordinates).
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnAfterMouseDown;
    // Raised for presses on the titles, the indicator column and outside the cells,
    // never for presses on data cells (position in global coordinates).
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
    // Raised before the grid handles a key; true swallows it.
    std::function<bool(QKeyEvent *)> OnKeyDown;
    // Raised when another data column became the selected one.
    std::function<void()> OnColEnter;

    using QTableView::edit;

signals:
    // A row of the data source's dataset could not be read for the grid (it shows
    // blank): its dataset's RowUnreadable, sent while the grid paints.
    void RowUnreadable(const QString &Message);

protected:
    void rowsAboutToBeRemoved(const QModelIndex &Parent, int Start, int End) override;
    void currentChanged(const QModelIndex &Current, const QModelIndex &Previous) override;
    bool edit(const QModelIndex &Index, EditTrigger Trigger, QEvent *Event) override;
    void commitData(QWidget *Editor) override;
    void closeEditor(QWidget *Editor, QAbstractItemDelegate::EndEditHint Hint) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void timerEvent(QTimerEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // Closes an open cell editor whose cell the model is about to drop (a reset, the
    // removal of its row, or its record gone in a new order), while the view still
    // knows it; its text is not written. Left to the model, the editor would go
    // without the view closing it, and, hidden while focused, pass the focus along
    // the chain into another window.
    void CloseEditorOfDroppedCell(int FirstRow = -1, int LastRow = -1);
    // What a press on a cell of another record did before Qt's own press handling.
    enum TPressMove { pmQt, pmDone, pmRefused };
    TPressMove MoveToPressedRecord(const QModelIndex &Cell, const QPoint &Pos);
    void FollowDataSet();
    void OnColumnsRebuilt();

    TDbGridModel *FModel;
    bool FSyncing = false;
    bool FAlwaysShowEditor = false;
    // The selected column survives model resets (a reopen, resumed updates).
    int FSelectedColumn = 0;
    // The open cell editor and its cell.
    QPointer<QWidget> FEditor;
    QPersistentModelIndex FEditedCell;
    // A click on the cell that was selected edits it once no double-click can follow.
    QBasicTimer FClickEdit;
    QPersistentModelIndex FClickedCell;
    bool FPressedSelected = false;
    // The grid made the pressed cell current itself: the rest of the press is not Qt's.
    bool FPressDone = false;
};

// Record navigator: first, prior, next, last, insert, delete, edit, post, cancel, refresh.
class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int ButtonCount = 10;

    explicit TDBNavigator(QWidget *Parent = nullptr);
    void SetDataSource(TDbDataSource *Source);
    TDbDataSource *DataSource() const { return FSource; }
    QToolButton *Button(TNavigateBtn B) const { return FButtons[B]; }
    void SetButtonVisible(TNavigateBtn B, bool Visible);
    // Where the focus goes after a click.
    QPointer<QWidget> FocusTarget;
    bool ConfirmDelete = true;
    void BtnClick(TNavigateBtn B);
    void UpdateButtons();

private:
    QPointer<TDbDataSource> FSource;
    QToolButton *FButtons[ButtonCount];
};
