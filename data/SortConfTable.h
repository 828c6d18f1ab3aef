#pragma once
// Sort rules (SORTCONF) and the sort key computed from them.

#include "BaseTable.h"

class TSortConfTable : public TBaseTable {
public:
    using TBaseTable::TBaseTable;
    // Defines the two persistent text fields, then opens.
    bool Open() override;
    // Every rule, ordered by find-text and then replacement.
    bool OpenAll() override;
    void CreateTable();
    // The 17 default rules of a new database.
    void InsertDefaults();
    // Refills the database's sort rules from the open database; a NULL side reads as one space.
    void LoadSortConf();
    // Applies the database's sort rules in order, then upper-cases each UTF-16 unit.
    // Reads only the database's sort rules; never touches the query.
    QString MakeSortKey(const QString &Text) const;
};
