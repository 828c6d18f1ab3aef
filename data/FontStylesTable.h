#pragma once
#include "BaseTable.h"

class TFontStylesTable : public TBaseTable {
public:
    bool OpenAll() override;
    void UpdateStructure() override;
};
