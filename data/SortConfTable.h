#pragma once
#include "BaseTable.h"

class TSortConfTable : public TBaseTable {
public:
    bool Open() override;
    bool OpenAll() override;
    void CreateTable();
    void InsertDefaults();
    void LoadSortConf();
    QString MakeSortKey(const QString &Text) const;
};
