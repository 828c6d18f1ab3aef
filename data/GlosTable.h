#pragma once
#include "BaseTable.h"

class TGlosTable : public TBaseTable {
public:
    bool OpenAll() override;
    void CreateTable();
};
