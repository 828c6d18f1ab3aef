#include "GlosTable.h"
#include "Global.h"

// Placeholder until the glossary table is built.
bool TGlosTable::OpenAll() { return false; }
void TGlosTable::CreateTable()
{
    const QString T = SQLVarCharType();
    QString S = QStringLiteral("create table GLOS (iGlosNum ") + SQLAutoIncType() + QStringLiteral(", cGlosName ") + T
                + QStringLiteral(", cGlosSort ") + T + QStringLiteral(", ");
    for (int N = 1; N <= 12; ++N)
        S += QStringLiteral("cLang%1 %2, cFontCode%1 %2, ").arg(N).arg(T);
    S += QStringLiteral(" cLangOrder ") + T + QStringLiteral(",  lMemoExp ") + SQLBooleanType()
         + QStringLiteral(",  cFontAttr ") + SQLBlobType() + QStringLiteral(")");
    SQLList.clear();
    SQLList << S << QStringLiteral("create unique index GLOS_1 on GLOS (iGlosNum)")
            << QStringLiteral("create index GLOS_2 on GLOS (cGlosSort)");
    ExecSQLList();
}
