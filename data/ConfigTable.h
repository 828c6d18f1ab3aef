#pragma once
// The configuration store: per-database settings in CONFIG, per-user settings
// through the settings readers and writers, all held in the database's configuration record.

#include "BaseTable.h"

class TConfigTable : public TBaseTable {
public:
    using TBaseTable::TBaseTable;
    // Opens nothing; false.
    bool OpenAll() override;
    // Adds cConfigMemo to a CONFIG made before it existed.
    void UpdateStructure() override;
    // True when the key's row exists; it is then the current row (cConfigValue, cConfigMemo).
    bool FindConfig(const QString &Key);
    void CreateTable();
    // Fills the database's configuration record; values that are missing or do not convert give their defaults.
    void ReadConfig();
    // Writes the database's configuration record to CONFIG (one transaction on version 2) and the per-user store.
    void WriteConfig();
};
