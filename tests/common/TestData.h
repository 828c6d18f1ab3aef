#pragma once
// Small database helpers shared by the tests.

#include <QString>
#include <QStringList>
#include <QVariant>

// The first column of the first row of Sql on the program's connection (invalid when empty).
QVariant Scalar(const QString &Sql);
// A glossary made through the glossary table (its expression table included); the
// languages go into slots 1, 2, ... exactly as given. Returns its iGlosNum.
int NewGlossary(const QString &Name, const QStringList &Languages);
// The same with the glossary number given (0: the next free one); returns it.
qint64 NewGlossaryNumbered(qint64 Number, const QString &Name, const QStringList &Languages);

// Counts the transactions that SQLite commits on the program's connection while it
// lives; a statement run outside a transaction is one.
class TCommitCounter {
public:
    TCommitCounter();
    ~TCommitCounter();
    TCommitCounter(const TCommitCounter &) = delete;
    TCommitCounter &operator=(const TCommitCounter &) = delete;
    int Count = 0;

private:
    void *FHandle = nullptr;
};
