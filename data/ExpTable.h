#pragma once
// The expressions of one glossary: the table EXP + glossary number, its columns
// and indexes per language slot, its opening orders, posting and searching.

#include "ExpSchema.h"
#include "GlosTable.h"
#include "db/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TSortConfTable;

// A table object's glossary was deleted while the object was held.
class EGlossaryDeleted : public Exception {
public:
    explicit EGlossaryDeleted(const QString &Name)
        : Exception(QStringLiteral("Glossary '") + Name + QStringLiteral("' Has Been Deleted.")) {}
};

class TExpTable : public TExpSchema {
public:
    // Throws "Glossary Number N Not Found" when GLOS has no such row.
    TExpTable(TDatabase &Database, qint64 GlosNum);
    ~TExpTable() override;

    // The glossary's row as it was read at construction.
    std::unique_ptr<TGlosTable> GlosTable;

    // Makes the table with the used languages of GlosRow.
    using TExpSchema::CreateTable;
    void CreateTable(const TDbDataSet &GlosRow);

    // Opening. SortLang > 0: by that slot's sort key; < 0: the default order; 0: by iExpNum.
    bool OpenSorted(int SortLang, bool Ascending);
    // The same, putting an open result of the same rows in the new order by their
    // keys rather than reading the rows again.
    bool Resort(int SortLang, bool Ascending);
    bool OpenAll() override;
    // Sets the clauses of OpenAll (every row in the default order) without opening;
    // returns the statement OpenAll runs.
    QString SelectAll();
    void SetLanguageOrder(const QStringList &Order);
    bool DuplicateExists();
    void BeforePost(TDbDataSet &DataSet) override;
    void BeforeDelete(TDbDataSet &DataSet) override;
    void BeforeInsert(TDbDataSet &DataSet) override;

    // Whether the glossary this object was made for has been deleted since (its number
    // may name another glossary by now).
    bool GlossaryDeleted() const;
    // Throws EGlossaryDeleted when it has: nothing is read from or written to the table then.
    void CheckGlossary() const;
    // Reads the glossary's row (GlosTable) again before a change of its own settings;
    // throws EGlossaryDeleted when it is gone.
    void RefreshGlossaryRow();

    // Searching. Lang -1 searches every used slot.
    bool Search(int Lang, const QString &Text, bool FullWord);
    // The rows Search finds, in the order it lists them, handed to OnRow one by one
    // as they are read, by the field numbers of Search's fields (iExpNum and the
    // expressions are read; on a version-2 database the sort keys read as NULL and
    // the rows are not kept). Throws what Search throws.
    bool SearchRows(int Lang, const QString &Text, bool FullWord,
                    const std::function<void(const TDbRowView &Row)> &OnRow);
    QString BuildSearchCondition(int Lang, const QString &Text, bool FullWord);

    // Used language slots in slot order (as read at construction).
    const QList<int> &UsedSlots() const { return FUsedSlots; }
    bool SlotUsed(int Slot) const { return FUsedSlots.contains(Slot); }
    // Used slots in display order: the usable entries of cLangOrder, then the rest.
    QList<int> DisplayOrder() const;
    // The slot of the default order; 0 when the glossary uses no slot.
    int DefaultSortSlot() const;

    // DefaultSlot is used for a negative SortLang; 0 there means chronological.
    static QString OrderByFor(int SortLang, bool Ascending, int DefaultSlot, const TSchemaDialect &D);
    // Pieces of a stored language order between "/" delimiters, untrimmed.
    static QStringList SplitLanguageOrder(const QString &Text);

private:
    void DefineFields();
    // Builds WhereClause of a search, queueing its parameters.
    void SetSearchCondition(int Lang, const QString &Text, bool FullWord);
    void ReadOrderedKeys(const QString &Rows, int Slot, bool Ascending, std::vector<qint64> &Keys);
    // Lets the dataset re-read the order of the result just opened by its keys.
    void KeepKeyOrder(int Slot, bool Ascending);
    QString SortKey(const QString &Text);

    QList<int> FUsedSlots;
    quint64 FDeletions = 0; // of the glossary's number, when this object was made
    QString FGlossaryName;
    std::unique_ptr<TSortConfTable> FSortConf;
    QString FOpenSQL;  // the statement and rows KeepKeyOrder was given
    QString FOpenRows;
};
