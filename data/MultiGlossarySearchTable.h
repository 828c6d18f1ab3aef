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

    // Appends a row of Values by field number and makes it current, as an appended
    // and posted row would be (the result table has no hooks to run). Values may end
    // before the last field: the values after it read as NULL. A hit fills a few of
    // the 300 expression columns, and a search may list hundreds of thousands.
    void AppendRow(QList<QVariant> Values);

    TDbMemTable *MemTable = nullptr;

private:
    std::unique_ptr<TDbMemTable> FMemTable;
};
