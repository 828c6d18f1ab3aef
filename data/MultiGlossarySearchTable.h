#pragma once
// The result table of the Multi Glossary Search window: an in-memory table that
// the window fills with one row per expression found. Nothing of it reaches the database.

#include "BaseTable.h"

#include <QStringView>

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

    // Hits held compactly until their rows are read (a page at a time, as the rows of a
    // paged result are): BeginHits starts the hits of one glossary, naming the result
    // field each of its languages fills; HoldHit holds a hit of it, and AddText gives the
    // hit's text of each of those languages in turn. AppendHit then appends the hit's row
    // as AppendRow appends the same values: iGlosNum, cGlosName, iExpNum (ExpNum) and the
    // texts. The held hits go when the table is emptied or closed.
    void BeginHits(qint64 GlosNum, const QString &GlosName, const QList<int> &Fields);
    int HoldHit(const QVariant &ExpNum);
    void AddText(QStringView Text);
    void AppendHit(int Hit);

    TDbMemTable *MemTable = nullptr;

private:
    std::unique_ptr<TDbMemTable> FMemTable;
};
