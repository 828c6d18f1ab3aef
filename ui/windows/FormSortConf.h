#pragma once
// TfrmSortConf: the one grid window over the sort and search rules (SORTCONF).
// Its Resort All Glossaries command recomputes every stored sort key of every
// glossary with the rules as they now stand; closing the window reloads the rules
// that the rest of the program uses, except when the program is ending.

#include "ui/grid/FormBaseGrid.h"

#include "data/SortConfTable.h"

class TfrmProgress;
class TGlosTable;

class TfrmSortConf : public TfrmBaseGrid {
    Q_OBJECT
public:
    TfrmSortConf();

    QAction *btnResortGlossaries = nullptr;
    QAction *miGridResortAllGlossaries = nullptr;

    TSortConfTable *SortConfTable() const { return static_cast<TSortConfTable *>(Table.get()); }

    void CreateTableObject() override;
    void miGridResortAllGlossariesClick();

    // Refills the database's sort rules from the open database (nothing without one).
    void ReloadSortRules();

protected:
    void FormDestroy() override;

private:
    // Posts every expression of the glossary current in Glos again and stores the
    // name's sort key; one transaction per glossary on version 2.
    void ResortGlossary(TGlosTable &Glos, TfrmProgress &Progress);
};

// The open Search And Sort Configurations window, or nullptr.
TfrmSortConf *SortConfWindow();
