/*
 * Builds the SQL text of a glossary's expression table and runs it through the base table's
 * statement list. The static functions turn a glossary number, slot and dialect into statement
 * lists, and the instance methods pass them to RunStatements. In the Version2 format every
 * cExp/cSort pair exists from creation, so adding a language only makes a case-insensitive index
 * and removing one blanks the columns and drops it. The older format adds and drops the columns
 * themselves, and memo columns get no index.
 */
#include "ExpSchema.h"
#include "Database.h"
#include "db/Exceptions.h"

// Only indexes 1..12 are filled, so index 0 keeps an empty string; "cExp" gives cExp1 to cExp12.
TSlotColumnNames SlotColumnNames(const char *Prefix)
{
    TSlotColumnNames Names;
    for (int N = 1; N <= 12; ++N)
        Names[size_t(N)] = QLatin1String(Prefix) + QString::number(N);
    return Names;
}

const QString &ExpFieldName(int Slot)
{
    // Built once on first use; at() throws std::out_of_range for a slot above 12 or below 0.
    static const auto Names = SlotColumnNames("cExp");
    return Names.at(size_t(Slot));
}

const QString &SortFieldName(int Slot)
{
    static const auto Names = SlotColumnNames("cSort");
    return Names.at(size_t(Slot));
}

// ---------------------------------------------------------------- statements

QString TExpSchema::TableNameOf(qint64 GlosNum)
{
    // Glossary 7 gives "EXP7".
    return QStringLiteral("EXP") + QString::number(GlosNum);
}

QStringList TExpSchema::CreateTableSQL(qint64 GlosNum, const TSchemaDialect &D)
{
    const QString T = TableNameOf(GlosNum);
    // Version 2 has every column pair from the start. One statement makes them: the
    // text SQLite stores for it is the one that adding each column to a table made
    // with the key alone would leave (", name type" in front of the last bracket),
    // and the schema is not read back 24 times.
    QString Create = QStringLiteral("create table ") + T + QStringLiteral(" ( iExpNum ") + D.AutoIncType;
    if (D.Version2)
        for (int N = 1; N <= 12; ++N)
            Create += QStringLiteral(", ") + ExpFieldName(N) + QLatin1Char(' ') + D.TextType + QStringLiteral(", ")
                      + SortFieldName(N) + QLatin1Char(' ') + D.TextType;
    Create += QLatin1Char(')');
    // The second statement makes the unique key index, EXP7_PRI for glossary 7.
    return {Create, QStringLiteral("create unique index ") + T + QStringLiteral("_PRI on ") + T + QStringLiteral(" (iExpNum)")};
}

QStringList TExpSchema::AddLanguageSQL(qint64 GlosNum, int Slot, bool MemoExp, const TSchemaDialect &D)
{
    const QString T = TableNameOf(GlosNum);
    const QString N = QString::number(Slot);
    const QString Index = T + QLatin1Char('_') + N;
    // Slot 3 of glossary 7 gives "create index EXP7_3 on EXP7 (cSort3 collate nocase)".
    if (D.Version2)
        return {QStringLiteral("create index ") + Index + QStringLiteral(" on ") + T + QStringLiteral(" (cSort") + N
                + QStringLiteral(" collate nocase)")};
    const QString C = MemoExp ? D.MemoType : D.TextType;
    QStringList L;
    L << QStringLiteral("alter table ") + T + QStringLiteral(" add cExp") + N + QLatin1Char(' ') + C;
    L << QStringLiteral("alter table ") + T + QStringLiteral(" add cSort") + N + QLatin1Char(' ') + C;
    // A memo column gets no index, which RemoveLanguageSQL mirrors by dropping none.
    if (!MemoExp)
        L << QStringLiteral("create index ") + Index + QStringLiteral(" on ") + T + QStringLiteral(" (cSort") + N
                 + QLatin1Char(')');
    return L;
}

QStringList TExpSchema::RemoveLanguageSQL(qint64 GlosNum, int Slot, bool MemoExp, const TSchemaDialect &D)
{
    const QString T = TableNameOf(GlosNum);
    const QString N = QString::number(Slot);
    const QString Index = T + QLatin1Char('_') + N;
    QStringList L;
    if (D.Version2) {
        // The Version2 columns stay in the table; a single space blanks them, and dropping the
        // index frees its name for a later AddLanguage on the same slot.
        L << QStringLiteral("update ") + T + QStringLiteral(" set cExp") + N + QStringLiteral(" = ' '");
        L << QStringLiteral("update ") + T + QStringLiteral(" set cSort") + N + QStringLiteral(" = ' '");
        L << QStringLiteral("drop index ") + Index;
        return L;
    }
    if (!MemoExp)
        L << QStringLiteral("drop index ") + Index + QStringLiteral(" on ") + T;
    L << QStringLiteral("alter table ") + T + QStringLiteral(" drop cExp") + N;
    L << QStringLiteral("alter table ") + T + QStringLiteral(" drop cSort") + N;
    return L;
}

QStringList TExpSchema::DropTableSQL(qint64 GlosNum)
{
    return {QStringLiteral("drop table ") + TableNameOf(GlosNum)};
}

// ---------------------------------------------------------------- TExpSchema

TExpSchema::TExpSchema(TDatabase &Db, qint64 Num, bool MemoExp)
    : TBaseTable(Db), GlosNum(Num), Dialect(Db.Dialect), FMemoExp(MemoExp)
{
}

// Zero passes the check and names EXP0.
void TExpSchema::CheckNumber(qint64 GlosNum)
{
    // The program numbers glossaries from 1; a negative number (only a damaged file
    // has one) would make no table name at all.
    if (GlosNum < 0)
        throw Exception(QStringLiteral("Glossary Number ") + QString::number(GlosNum)
                        + QStringLiteral(" Is Not Valid. The Database May Be Damaged."));
}

void TExpSchema::RunStatements(const QStringList &Statements)
{
    // The list is replaced rather than appended to, so statements from an earlier call do not run
    // again.
    SQLList = Statements;
    ExecSQLList();
}

void TExpSchema::CreateTable(const QList<int> &Slots)
{
    // The table must exist before any slot's columns or index can be added to it.
    RunStatements(CreateTableSQL(GlosNum, Dialect));
    for (int N : Slots)
        AddLanguage(N);
}

void TExpSchema::AddLanguage(int Slot)
{
    RunStatements(AddLanguageSQL(GlosNum, Slot, FMemoExp, Dialect));
}

void TExpSchema::RemoveLanguage(int Slot)
{
    RunStatements(RemoveLanguageSQL(GlosNum, Slot, FMemoExp, Dialect));
}

void TExpSchema::DropTable()
{
    RunStatements(DropTableSQL(GlosNum));
}

bool TExpSchema::OpenAll()
{
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from ") + TableName();
    // Any earlier where clause is cleared, so every row is read.
    WhereClause.clear();
    OrderByClause = QStringLiteral("order by iExpNum");
    return Open();
}
