#pragma once
// TfrmExpressions: the window in which the user reads and edits the expressions of
// one glossary, side by side in its languages. A drop-down list switches between
// glossaries; the search panel above the grid narrows the rows to those matching a
// text (in one language or in all); the column menu sorts, hides and restyles the
// language columns, and dragging a column stores the glossary's language order.
//
// Any number of these windows may be open; each owns its expression table object,
// which is replaced on every change of glossary. The grid's language columns
// (TExpressionColumns) and the search panel (TExpressionSearchPanel) are parts of
// their own; the window composes them, moves between glossaries and rows, edits
// and runs the commands.

#include "ui/windows/ExpressionColumns.h"
#include "ui/windows/ExpressionSearchPanel.h"
#include "ui/grid/FormBaseGrid.h"

#include "data/ExpTable.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;

// The search panel's controls are the window's own (TExpressionSearchControls).
class TfrmExpressions : public TfrmBaseGrid, public TExpressionSearchControls, private TExpressionSearchHost {
    Q_OBJECT
public:
    // GlosNum 0 opens the first glossary of the list; another number opens that
    // glossary straight away (the first one when it is not in the list).
    explicit TfrmExpressions(qint64 GlosNum = 0);

    // The column layout and fonts, and the search panel.
    const std::unique_ptr<TExpressionColumns> Columns;
    std::unique_ptr<TExpressionSearchPanel> SearchPanel;

    QLabel *lblGlossary = nullptr;
    QComboBox *cmbGlos = nullptr;

    QAction *miGridToggleCopyMode = nullptr;
    QAction *miGridCopyExpressions = nullptr;
    QAction *miGridCutExpressions = nullptr;
    QAction *miGridPasteExpressions = nullptr;

    QAction *miColResetSizeToDefault = nullptr;
    QAction *N2 = nullptr;
    QMenu *miColSort = nullptr;
    QAction *miColSortAscending = nullptr;
    QAction *miColSortDescending = nullptr;
    QMenu *miSortChronological = nullptr;
    QAction *miSortChronologicalAscending = nullptr;
    QAction *miSortChronologicalDescending = nullptr;
    QAction *miColHide = nullptr;
    QAction *miColShowAll = nullptr;

    // The iGlosNum of each cmbGlos entry, as decimal text.
    QStringList GlossaryNumbers;
    TDbDataSet::THook SavedAfterScroll, SavedAfterPost, SavedBeforeInsert;
    // Slot of the column the rows were last sorted by; 0 = chronologically.
    int SortLanguage = 0;
    bool ColumnMenuShown = false;

    // Whether a field is edited in the memo editor (memo fields by default).
    std::function<bool(const TDbField *)> IsMemoField;

    // The expression table (nullptr when the database has no glossary).
    TExpTable *ExpTable() const;
    // The window's glossary row (the expression table's own glossary table object).
    TGlosTable *GlosRow() const;
    qint64 GlossaryNumber() const;

    bool SelectGlossary(qint64 GlosNum);
    bool LocateExpression(qint64 ExpNum);

    // Glossary list and switching.
    void cmbGlosChange();

    // Sorting and the column menu.
    void SortByColumn(bool Ascending, int ColumnIndex = -1);
    void SortChronologically(bool Ascending);
    // The user dragged data column FromIndex to ToIndex (0-based grid columns).
    void TheGridColumnMoved(int FromIndex, int ToIndex);
    void miColSortAscendingClick();
    void miColSortDescendingClick();
    void miSortChronologicalAscendingClick();
    void miSortChronologicalDecendingClick();
    void miColHideClick();
    void miColShowAllClick();
    void miColResetSizeToDefaultClick();

    // Search panel.
    bool IsSearching() const { return SearchPanel->IsSearching(); }
    void btnSearchClick();
    void btnStopSearchClick();

    // Memo editing of the selected cell.
    void EditMemoCell();

    // The window's dataset handlers that HookTableEvents installs; each calls the
    // handler it replaced first (SavedAfterScroll, SavedAfterPost, SavedBeforeInsert).
    void TableAfterScroll(TDbDataSet &D);
    void TableAfterPost(TDbDataSet &D);
    void TableBeforeInsert(TDbDataSet &D);

    // Copy, cut and paste of expressions (ui/windows/ExpressionPaste.cpp).
    virtual void miGridToggleCopyModeClick();
    virtual void miGridCopyExpressionsClick();
    virtual void miGridCutExpressionsClick();
    virtual void miGridPasteExpressionsClick();
    virtual void miGridClick();

    // Virtual operations of the grid windows.
    void CreateTableObject() override;
    // Throws EGlossaryDeleted once the glossary shown has been deleted elsewhere.
    void CheckTableUsable() const override;
    void HookTableEvents() override;
    void InitColumnFonts() override;
    void SetColumnFontAtt(TFontAttKind Kind, const QVariant &Value, bool Relative) override;
    ~TfrmExpressions() override;
    void FindText(const QString &Text) override;
    TDbField *GetFindField(TDbField *Field) override;

    // The cell pop-up of the last right-click on a data cell, while it is open.
    QPointer<QMenu> CellPopup;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    bool FormKeyDown(QKeyEvent *Key) override;
    void TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &GlobalPos) override;
    void TheGridAfterMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &Pos) override;
    bool TheGridKeyDown(QKeyEvent *Key) override;
    void TheGridDblClick() override;
    void TheGridColEnter() override;
    bool eventFilter(QObject *Watched, QEvent *E) override;

private:
    void BuildControls();
    void BuildMenus();
    // Lists every glossary and chooses GlosNum's entry (the first when it is missing
    // and FirstWhenMissing, else none).
    void FillGlossaryList(qint64 GlosNum, bool FirstWhenMissing = true);
    // Lists the glossaries again after a change elsewhere, keeping the entry chosen.
    void FollowGlossaryList();
    // Detaches grid and navigator from the table object before it goes.
    void DetachViews();
    void BindViews();
    // Shows the opened table: widths, titles, fonts, hooks, first row.
    void ShowOpenedTable();
    void NoLanguagesCheck() const;
    // The rows a search or Stop shows.
    void BeforeReopen(bool Searching) override;
    void OpenSearchResult(int Language, const QString &Text, bool FullWord) override;
    void OpenAllRows() override;
    void AfterReopen() override;
    void ShowMemoEditor();
    bool IsMemoCell() const;
    // The Tab rule on the last column of a new row: true when it took the key.
    bool HandleTab();
    void ApplyRowHeights();
    void UpdateTableCommands();
    void FollowEditorFocus(QWidget *Now);

    qint64 FRequestedGlosNum = 0;
    bool FFillingList = false;
    bool FInMemoWalk = false;
    bool FMemoWalkContinue = false;
    // Height of one line of the largest column font.
    int FLineHeight = 0;
    QPointer<QWidget> FWatchedEditor;
    QPointer<TDbDataSet> FHookedDataSet;
    // Ended in the destructor: the focus moves while the base classes take the
    // window's widgets down.
    QMetaObject::Connection FFocusLink;
};
