#include "ConfigTable.h"
#include "Global.h"

// Placeholder until the configuration store is built.
bool TConfigTable::OpenAll() { return false; }
void TConfigTable::UpdateStructure() {}
void TConfigTable::CreateTable()
{
    SQLList.clear();
    SQLList << QStringLiteral("create table CONFIG (cConfigName %1, cConfigValue %1, cConfigMemo %2)")
                   .arg(SQLVarCharType(), SQLMemoType());
    SQLList << QStringLiteral("create unique index CONFIG_1 on CONFIG (cConfigName)");
    ExecSQLList();
}
void TConfigTable::ReadConfig()
{
    SelectClause = QStringLiteral("select cConfigValue, cConfigMemo");
    FromClause = QStringLiteral("from CONFIG");
    WhereClause.clear();
    OrderByClause.clear();
    BaseOpen();
}
void TConfigTable::WriteConfig() {}
