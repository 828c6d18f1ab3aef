#pragma once
// TfrmMultiGlossarySearch: searches one text in many glossaries at once and lists
// every matching expression with its glossary. The hits live in an in-memory
// result table; its columns are keyed by language name, so every glossary with a
// language of the same name fills the same column. A column, once shown, keeps its
// place and title for the life of the window.
//
// The search runs on the GUI thread and pumps events after the first hit and then
// every few hundredths of a second; the window is busy meanwhile (it refuses to close), and only Stop
// (or Escape) stays usable. Each glossary's hits are read in one statement and held
// compactly by the result table, then shown as they come, the grid refreshed at most a
// few times a second (or only at the end with "Make Search Faster").

#include "ui/grid/FormBaseGrid.h"

#include "data/ExpTable.h"
#include "data/MultiGlossarySearchTable.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TfrmMultiGlossarySearch : public TfrmBaseGrid {
    Q_OBJECT
public:
    TfrmMultiGlossarySearch();

    QAction *btnExpressions = nullptr;
    QLabel *lblSearchText = nullptr;
    QLineEdit *edtSearchText = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnStopSearch = nullptr;
    QCheckBox *chbMakeSearchFaster = nullptr;
    QCheckBox *chbFullWordSearch = nullptr;
    QCheckBox *chbLimitSearchToCertainGlossaries = nullptr;
    // One checkable item per glossary, in the glossaries' default order; each item
    // holds its glossary's iGlosNum as item data (Qt::UserRole).
    QListWidget *clbGlossariesToSearch = nullptr;
    QPushButton *btnSelectAll = nullptr;
    QPushButton *btnUnselectAll = nullptr;

    // Entry i - 1 is the language shown in result column cMgsExp + i.
    QStringList LanguageNames;
    // The iGlosNum of each item of clbGlossariesToSearch, as decimal text.
    QStringList GlossaryNumbers() const;

    // Builds the expression table object of one glossary for the search.
    std::function<std::unique_ptr<TExpTable>(qint64 GlosNum)> ExpTableFactory;

    TMultiGlossarySearchTable *ResultTable() const;
    // Hits found by the running or the last search.
    int HitCount() const { return FHitCount; }

    void CreateTableObject() override;
    void SetControlsEnabled(bool Enabled) override;
    // The results are never edited: no pending edit to post on activation.
    TDbDataSet *PendingEditDataSet() const override { return nullptr; }

    bool IsSearching() const { return FSearching; }
    void btnSearchClick();
    void btnStopSearchClick();
    void chbLimitSearchToCertainGlossariesClick();
    void btnSelectAllClick();
    void btnUnselectAllClick();
    void chbMakeSearchFasterClick();
    void btnExpressionsClick();

    // Finds or adds the result column of LanguageName (1-based: cMgsExp + N), met in the
    // glossary GlosName.
    int LanguageColumn(const QString &LanguageName, const QString &GlosName);
    void SetColumnTitles();
    // The checked glossaries as ";n;" pairs in the configuration, written at once.
    void SaveGlossarySelection();
    void LoadGlossarySelection();
    // ";n;" for each checked item, in list order.
    QString GlossarySelection() const;

    // The cell pop-up of the last right-click on a data cell, while it is open.
    QPointer<QMenu> CellPopup;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    bool FormKeyDown(QKeyEvent *Key) override;
    void TheGridAfterMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &Pos) override;
    bool TheGridKeyDown(QKeyEvent *Key) override;
    void TheGridDblClick() override;

private:
    void BuildControls();
    // Lists every glossary in the default order, each checked as CheckOf says for its
    // number; the current item stays current while its glossary is listed.
    void FillGlossaryList(const std::function<Qt::CheckState(qint64 GlosNum)> &CheckOf);
    // Lists the glossaries again after a change elsewhere; the checks stay with their glossaries.
    void FollowGlossaryList();
    void SetPanelHeight(int Height);
    void SetAllChecked(bool Checked);
    bool GlossaryChosen(const QString &GlosName) const;
    void SearchGlossary(const TGlosTable &Glos, const QString &Text, bool FullWord);
    void UpdateSearchButtons();
    // Shows the hits held back since the last refresh, and their count.
    void ShowHits();

    bool FSearching = false;
    bool FSuspendWhileSearching = false;
    int FHitCount = 0;
    // The grid is held back by the search between two refreshes.
    bool FHeld = false;
    QElapsedTimer FShown;  // since the last refresh
    QElapsedTimer FPumped; // since the last look at pending events
};
