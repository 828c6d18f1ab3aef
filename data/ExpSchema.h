#pragma once
// The schema of one glossary's expression table (EXP + glossary number): its name,
// a column pair per used language slot, and the statements that make the table, add
// and remove a language and drop it. The glossary table keeps it in step with its
// rows; TExpTable (ExpTable.h) adds the rows.

#include "BaseTable.h"
#include "SchemaDialect.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class TExpSchema : public TBaseTable {
public:
    // MemoExp: the glossary's unlimited-width flag, which sets the first format's column types.
    TExpSchema(TDatabase &Database, qint64 GlosNum, bool MemoExp);

    qint64 GlosNum = 0;
    TSchemaDialect Dialect;

    QString TableName() const { return TableNameOf(GlosNum); }
    bool MemoExp() const { return FMemoExp; }

    // Makes the table with the languages of Slots.
    void CreateTable(const QList<int> &Slots);
    void AddLanguage(int Slot);
    void RemoveLanguage(int Slot);
    void DropTable();
    // Every row by expression number.
    bool OpenAll() override;

    // Throws for a number that names no expression table (a stored glossary's number
    // is checked before its table is used).
    static void CheckNumber(qint64 GlosNum);
    static QString TableNameOf(qint64 GlosNum);
    static QStringList CreateTableSQL(qint64 GlosNum, const TSchemaDialect &D);
    static QStringList AddLanguageSQL(qint64 GlosNum, int Slot, bool MemoExp, const TSchemaDialect &D);
    static QStringList RemoveLanguageSQL(qint64 GlosNum, int Slot, bool MemoExp, const TSchemaDialect &D);
    static QStringList DropTableSQL(qint64 GlosNum);

protected:
    void RunStatements(const QStringList &Statements);

    bool FMemoExp = false;
};

// The names Prefix + "1" … Prefix + "12" of a per-slot column (of an expression
// table or of GLOS), by slot; index 0 is unused.
using TSlotColumnNames = std::array<QString, 13>;
TSlotColumnNames SlotColumnNames(const char *Prefix);

// Names of the per-slot expression columns, slot 1..12.
const QString &ExpFieldName(int Slot);
const QString &SortFieldName(int Slot);
