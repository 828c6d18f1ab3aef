#pragma once
// TfrmGlossaryIndex: the one window listing every glossary of the open database.
// The user creates, renames and deletes glossaries and names their languages in its
// grid, picks font styles per language, sorts by name, sees the current glossary's
// expression count and opens Expressions windows from it.

#include "ui/grid/FormBaseGrid.h"

#include "data/GlosTable.h"

class QLabel;

class TfrmGlossaryIndex : public TfrmBaseGrid {
    Q_OBJECT
public:
    TfrmGlossaryIndex();

    QAction *btnExpressions = nullptr;
    QAction *ToolButton1 = nullptr;
    QAction *btnCopyGlossary = nullptr;
    QAction *btnCutGlossary = nullptr;
    QAction *btnPasteGlossary = nullptr;
    QLabel *lblExpressionCountLabel = nullptr;
    QLabel *lblExpressionCount = nullptr;
    QAction *miGridCopyGlossary = nullptr;
    QAction *miGridCutGlossary = nullptr;
    QAction *miGridPasteGlossary = nullptr;
    QMenu *miGlosColSort = nullptr;
    QAction *miGlosColSortAscending = nullptr;
    QAction *miGlosColSortDescending = nullptr;

    TGlosTable *GlosTable() const { return static_cast<TGlosTable *>(Table.get()); }

    void CreateTableObject() override;
    void FindText(const QString &Text) override;

    // The current glossary's number of expressions in the count label ("0" when it
    // cannot be counted); both labels empty when the count is switched off.
    void UpdateExpressionCount();
    // The Font Styles window in select mode; on OK Field gets the chosen code.
    void ChooseFontStyle(TDbField *Field, const QString &Language);
    // Makes the glossary GlosNum current: true when it is there.
    bool LocateGlossary(qint64 GlosNum);

    void btnExpressionsClick();
    void miGlosColSortAscendingClick();
    void miGlosColSortDescendingClick();
    // Copy, cut and paste of whole glossaries (ui/windows/GlossaryPaste.cpp).
    // ClipboardMode: 0 nothing noted, 1 noted by Copy Glossary, 2 noted by Cut Glossary.
    qint32 ClipboardMode = 0;
    qint64 ClipboardGlosNum = 0;
    virtual void miGridCopyGlossaryClick();
    virtual void miGridCutGlossaryClick();
    virtual void miGridPasteGlossaryClick();

protected:
    void FormCreate() override;
    void TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &GlobalPos) override;
    bool TheGridKeyDown(QKeyEvent *Key) override;
    void TheGridDblClick() override;
    void TheGridColEnter() override;

private:
    void InstallCountHooks();
    // Chains the announcement of a glossary added here to the table's after-post hook.
    void AnnounceNewGlossaries();
    void SortByName(bool Ascending);
    // The text of the grid column just left of Column (the language of a font-code column).
    QString TextLeftOf(int Column) const;
    // Set while this window announces a glossary it added (it needs no refresh for it).
    bool FAnnouncingOwnGlossary = false;
};

// The open Glossary Index window, or nullptr.
TfrmGlossaryIndex *GlossaryIndexWindow();
