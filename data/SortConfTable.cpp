#include "SortConfTable.h"
#include "Global.h"

// Placeholder until the sort-rule store is built.
bool TSortConfTable::Open() { return BaseOpen(); }
bool TSortConfTable::OpenAll()
{
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from SORTCONF");
    WhereClause.clear();
    OrderByClause = QStringLiteral("order by cFromString, cToString");
    return Open();
}
void TSortConfTable::CreateTable()
{
    SQLList.clear();
    SQLList << QStringLiteral("create table SORTCONF (cFromString %1, cToString %1)").arg(SQLVarCharType());
    SQLList << QStringLiteral("create unique index SORTCONF_1 on SORTCONF (cFromString, cToString)");
    ExecSQLList();
}
void TSortConfTable::InsertDefaults() {}
void TSortConfTable::LoadSortConf() { SortConfList.clear(); }
QString TSortConfTable::MakeSortKey(const QString &Text) const { return UpperPerUnit(Text); }
