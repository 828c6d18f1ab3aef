/*
 * Reads and writes the configuration record: seven settings are name/value rows in CONFIG, and the
 * rest go through per-user settings readers and writers. Each CONFIG lookup is FindConfig, which
 * rebuilds the query's clauses with the key as a queued parameter and opens the query. ReadConfig
 * turns stored text into flags and numbers, with fallbacks. WriteConfig first looks up every key,
 * then queues one update or insert per key and runs them together, inside one transaction on
 * SQLite.
 */
#include "ConfigTable.h"
#include "Global.h"
#include "Settings.h"
#include "db/DbTransaction.h"
#include "db/DbValue.h"

#include <limits>

namespace {

// CONFIG row names; ReadConfig and WriteConfig use the same constants because a row is found by
// comparing cConfigName.
const QString KeyUnlimitedFieldWidth = QStringLiteral("Unlimited Field Width");
const QString KeyDefaultGridFontSize = QStringLiteral("Default Grid Font Size");
const QString KeyDefaultExpressionColumnWidth = QStringLiteral("Default Expression Column Width");
const QString KeyDefaultExpressionRowHeight = QStringLiteral("Default Expression Row Height");
const QString KeyCheckForDuplicateExpressions = QStringLiteral("Check For Duplicate Expressions");
const QString KeyMultiGlossarySearchGlosNums = QStringLiteral("Multi Glossary Search Glos Nums");
const QString KeyChooseFontStylesByLanguage = QStringLiteral("Choose Font Styles By Language");

// Optional sign and decimal digits only, within 32 bits.
bool ParseDecimal(const QString &Text, int &Value)
{
    qsizetype I = 0;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == QLatin1Char('+') || Text[I] == QLatin1Char('-'))) {
        Negative = Text[I] == QLatin1Char('-');
        ++I;
    }
    // Empty text or a lone sign fails.
    if (I == Text.size())
        return false;
    qint64 V = 0;
    for (; I < Text.size(); ++I) {
        const char16_t C = Text[I].unicode();
        if (C < u'0' || C > u'9')
            return false;
        V = V * 10 + (C - u'0');
        // The limit is one above INT_MAX so that "-2147483648" gets through; checking per digit
        // keeps V far from 64-bit overflow.
        if (V > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (Negative)
        V = -V;
    // "2147483648" equals the loop's limit and fails only here; with a minus sign the same digits
    // give INT_MIN.
    if (V > std::numeric_limits<int>::max())
        return false;
    // Value is written only on success, so a caller's default survives a failed parse.
    Value = int(V);
    return true;
}

QString YesNo(bool B)
{
    // Flag reads back only the exact text "YES".
    return B ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

bool TConfigTable::OpenAll()
{
    return false;
}

void TConfigTable::UpdateStructure()
{
    // The upgrade is already done when CONFIG has cConfigMemo; otherwise one alter table statement
    // adds it with the dialect's memo type.
    if (TableExists(QStringLiteral("CONFIG"), QStringLiteral("cConfigMemo")))
        return;
    // Clearing first keeps statements from an earlier build from running again.
    SQLList.clear();
    SQLList << QStringLiteral("alter table CONFIG add cConfigMemo ") + Database.Dialect.MemoType;
    ExecSQLList();
}

bool TConfigTable::FindConfig(const QString &Key)
{
    SelectClause = QStringLiteral("select cConfigValue, cConfigMemo");
    FromClause = QStringLiteral("from CONFIG");
    // The key goes in as a parameter, not as SQL text.
    WhereClause = QStringLiteral("where cConfigName = ") + AddParam(DbValue::Text(Key), TFieldType::ftWideString);
    OrderByClause.clear();
    // The qualified call runs the base Open even if a descendant overrides Open.
    return TBaseTable::Open();
}

void TConfigTable::CreateTable()
{
    SQLList.clear();
    SQLList << QStringLiteral("create table CONFIG (cConfigName %1, cConfigValue %1, cConfigMemo %2)")
                   .arg(Database.Dialect.TextType, Database.Dialect.MemoType);
    // The unique index keeps one row per key, so FindConfig finds at most one and an update in
    // WriteConfig touches one row.
    SQLList << QStringLiteral("create unique index CONFIG_1 on CONFIG (cConfigName)");
    ExecSQLList();
}

void TConfigTable::ReadConfig()
{
    // The stored text of the key's value; NULL reads as one space, like any value read.
    const auto Value = [this](const QString &Key, QString &Text) {
        if (!FindConfig(Key))
            return false;
        const QVariant V = GetValue(QStringLiteral("cConfigValue"));
        // Byte arrays are decoded as UTF-8; anything else goes through NonNull.
        Text = V.typeId() == QMetaType::QByteArray ? QString::fromUtf8(V.toByteArray()) : DbValue::NonNull(V.toString());
        return true;
    };
    const auto Flag = [&](const QString &Key) {
        QString Text;
        // A NULL value reads as one space, which is not "YES", so the flag is false.
        return Value(Key, Text) && Text == QLatin1String("YES");
    };
    const auto Number = [&](const QString &Key, int Default) {
        QString Text;
        int N = Default;
        // A NULL's single space or any non-digit fails ParseDecimal and gives the default, e.g.
        // "14px" gives 12 for the grid font size.
        if (Value(Key, Text) && ParseDecimal(Text, N))
            return N;
        return Default;
    };

    Database.Config.UnlimitedFieldWidth = Flag(KeyUnlimitedFieldWidth);
    Database.Config.DefaultGridFontSize = Number(KeyDefaultGridFontSize, 12);
    Database.Config.DefaultExpressionColumnWidth = Number(KeyDefaultExpressionColumnWidth, 20);
    Database.Config.DefaultExpressionRowHeight = Number(KeyDefaultExpressionRowHeight, 1);
    {
        QString Text;
        // Unlike Flag, any text starting with Y, y, T or t counts as true, e.g. "yes" or "True";
        // the empty check keeps front() off empty text.
        Database.Config.CheckForDuplicateExpressions = Value(KeyCheckForDuplicateExpressions, Text) && !Text.isEmpty()
                                                       && QStringLiteral("YyTt").contains(Text.front());
    }
    Database.Config.MultiGlossarySearchGlosNums = DbValue::EmptyText();
    if (FindConfig(KeyMultiGlossarySearchGlosNums)) {
        // The memo column is read directly, so a NULL is not turned into a space; a missing row or
        // a NULL keeps the empty default.
        const QVariant V = DataSet->FieldByName(QStringLiteral("cConfigMemo"))->Value();
        if (!DbValue::IsNull(V))
            Database.Config.MultiGlossarySearchGlosNums = DbValue::NonNull(
                V.typeId() == QMetaType::QByteArray ? QString::fromUtf8(V.toByteArray()) : V.toString());
    }
    Database.Config.ChooseFontStylesByLanguage = Flag(KeyChooseFontStylesByLanguage);
    // Closes the query after the last CONFIG lookup, before the per-user readers run.
    DataSet->Close();

    Database.Config.UseLegacyFind = ReadUseLegacyFind();
    Database.Config.CheckForUpdatesFrequency = ReadCheckForUpdatesFrequency();
    Database.Config.DatabaseBackupsToKeep = ReadDatabaseBackupsToKeep();
    Database.Config.OfficePackage = ReadOfficePackage();
    Database.Config.RunningOnAMac = ReadRunningOnAMac();
    // The reader is called only when RunningOnAMac is set; otherwise the value is false.
    Database.Config.DisableMinimizeOnMac = Database.Config.RunningOnAMac && ReadDisableMinimizeOnMac();
    Database.Config.CursorOnExpressionsOpen = ReadCursorOnExpressionsOpen();
    Database.Config.CheckForNewsFrequency = ReadCheckForNewsFrequency();
    Database.Config.DatabaseVersionForNewDatabases = ReadDatabaseVersionForNewDatabases();
    Database.Config.DoExpressionCountInGlossaryIndex = ReadDoExpressionCount();
    Database.Config.EnableQuickEditingInGrids = ReadEnableQuickEditing();
}

void TConfigTable::WriteConfig()
{
    struct TEntry {
        // Refers to one of the key constants, which outlive the array.
        const QString &Key;
        QString Value;
        bool Memo;
        bool Found;
    };
    TEntry Entries[] = {
        {KeyUnlimitedFieldWidth, YesNo(Database.Config.UnlimitedFieldWidth), false, false},
        {KeyDefaultGridFontSize, QString::number(Database.Config.DefaultGridFontSize), false, false},
        {KeyDefaultExpressionColumnWidth, QString::number(Database.Config.DefaultExpressionColumnWidth), false, false},
        {KeyDefaultExpressionRowHeight, QString::number(Database.Config.DefaultExpressionRowHeight), false, false},
        {KeyCheckForDuplicateExpressions, YesNo(Database.Config.CheckForDuplicateExpressions), false, false},
        {KeyMultiGlossarySearchGlosNums, DbValue::NonNull(Database.Config.MultiGlossarySearchGlosNums), true, false},
        {KeyChooseFontStylesByLanguage, YesNo(Database.Config.ChooseFontStylesByLanguage), false, false},
    };

    // Every lookup runs before the statements are built: a lookup consumes the parameter queue.
    for (TEntry &E : Entries)
        E.Found = FindConfig(E.Key);
    // Closes the query after the lookups and before any statement is run.
    DataSet->Close();

    SQLList.clear();
    // The lookups' Open already emptied the queue; clearing again makes the numbering start at
    // Param1.
    ClearParamQueue();
    for (const TEntry &E : Entries) {
        // Only the glossary-number list goes to the memo column.
        const QString Column = E.Memo ? QStringLiteral("cConfigMemo") : QStringLiteral("cConfigValue");
        // Found rows are updated and the others inserted, and parameter numbers run on across all
        // seven statements. For example, a found first entry gives Param1 for the value and Param2
        // for the key; a second entry not found gives Param3 for the key and Param4 for the value.
        // ExecSQLList binds each statement only the names it contains.
        if (E.Found) {
            const QString V = AddParam(DbValue::Text(E.Value), TFieldType::ftWideString);
            const QString K = AddParam(DbValue::Text(E.Key), TFieldType::ftWideString);
            SQLList << QStringLiteral("update CONFIG set ") + Column + QStringLiteral(" = ") + V
                           + QStringLiteral(" where cConfigName = ") + K;
        } else {
            const QString K = AddParam(DbValue::Text(E.Key), TFieldType::ftWideString);
            const QString V = AddParam(DbValue::Text(E.Value), TFieldType::ftWideString);
            SQLList << QStringLiteral("insert into CONFIG (cConfigName, ") + Column + QStringLiteral(") Values (") + K
                           + QLatin1Char(',') + V + QLatin1Char(')');
        }
    }

    // The per-user values are written before the CONFIG statements run.
    WriteUseLegacyFind(Database.Config.UseLegacyFind);
    WriteCheckForUpdatesFrequency(Database.Config.CheckForUpdatesFrequency);
    WriteDatabaseBackupsToKeep(Database.Config.DatabaseBackupsToKeep);
    WriteOfficePackage(Database.Config.OfficePackage);
    WriteRunningOnAMac(Database.Config.RunningOnAMac);
    WriteDisableMinimizeOnMac(Database.Config.DisableMinimizeOnMac);
    WriteCursorOnExpressionsOpen(Database.Config.CursorOnExpressionsOpen);
    WriteCheckForNewsFrequency(Database.Config.CheckForNewsFrequency);
    WriteDatabaseVersionForNewDatabases(Database.Config.DatabaseVersionForNewDatabases);
    WriteDoExpressionCount(Database.Config.DoExpressionCountInGlossaryIndex);
    WriteEnableQuickEditing(Database.Config.EnableQuickEditingInGrids);

    // Only on SQLite are the statements wrapped in one transaction; otherwise this method opens
    // none.
    const bool Transaction = Database.IsSQLite();
    if (!Transaction) {
        ExecSQLList();
        return;
    }
    TDbTransaction T(Database.Connection.get());
    ExecSQLList();
    T.Commit();
}
