#pragma once
// The result table of the Multi Glossary Search window: an in-memory table that
// the window fills with one row per expression found. Nothing of it reaches the database.

#include "BaseTable.h"

#include <memory>

class TMultiGlossarySearchTable : public TBaseTable {
public:
    // Number of expression columns cMgsExp1 … cMgsExp300.
    static constexpr int MgsExpCount = 300;

    explicit TMultiGlossarySearchTable(TDatabase &Database);
    ~TMultiGlossarySearchTable() override;

    // The table is always open: does nothing.
    bool OpenAll() override;

    TDbMemTable *MemTable = nullptr;

private:
    std::unique_ptr<TDbMemTable> FMemTable;
};
