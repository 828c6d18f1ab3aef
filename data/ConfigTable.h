#pragma once
#include "BaseTable.h"

class TConfigTable : public TBaseTable {
public:
    bool OpenAll() override;
    void UpdateStructure() override;
    void CreateTable();
    void ReadConfig();
    void WriteConfig();
};
