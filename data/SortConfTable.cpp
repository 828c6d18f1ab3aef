/*
 * Keeps the SORTCONF table of find-text and replacement pairs and derives sort keys from it. Open
 * defines the two wide-string fields sized by the database dialect, and OpenAll sets every rule's
 * query clauses before opening. CreateTable and InsertDefaults queue statements in SQLList and run
 * them together. LoadSortConf copies the rows into the database's SortRules, which MakeSortKey
 * alone reads, so keys reflect the rules only after a load.
 */
#include "SortConfTable.h"
#include "Global.h"
#include "db/DbValue.h"

#include <algorithm>

namespace {

struct TDefaultRule {
    char16_t From;
    const char16_t *To;
};

const TDefaultRule DefaultRules[] = {
    {u'\'', u" "},   {u'"', u" "},    {u'\u00E0', u"a"}, {u'\u00E2', u"a"}, {u'\u00E4', u"a"}, {u'\u00E7', u"c"},
    {u'\u00E9', u"e"}, {u'\u00E8', u"e"}, {u'\u00EA', u"e"}, {u'\u00ED', u"i"}, {u'\u00EE', u"i"}, {u'\u00F1', u"n"},
    {u'\u00F3', u"o"}, {u'\u00F4', u"o"}, {u'\u00F6', u"o"}, {u'\u00DF', u"ss"}, {u'\u00FC', u"u"},
};

// Replaces every occurrence of From (non-empty) in Text by To: left to right,
// non-overlapping, never rescanning an inserted replacement.
void ReplaceAll(QString &Text, const QString &From, const QString &To, qsizetype First)
{
    // First must be the index of a match already found by the caller. When both strings have the
    // same length, the replacement is copied over Text in place. Otherwise a new string is built
    // from the gaps and the replacements. Example: "aßb" with ß to "ss" and First 1 gives "a" +
    // "ss" + "b" = "assb".
    const qsizetype FromLen = From.size();
    if (FromLen == To.size()) {
        QChar *Data = Text.data();
        qsizetype At = First;
        do {
            std::copy(To.cbegin(), To.cend(), Data + At);
            At = FromLen == 1 ? Text.indexOf(From.front(), At + 1) : Text.indexOf(From, At + FromLen);
        } while (At >= 0);
        return;
    }
    QString Out;
    // The reserve estimate assumes the most matches possible, Text.size()/FromLen, each growing
    // the text by the length difference; a shrinking replacement reserves only Text's size.
    Out.reserve(Text.size() + (To.size() > FromLen ? Text.size() / FromLen * (To.size() - FromLen) : 0));
    qsizetype Done = 0;
    qsizetype At = First;
    do {
        Out.append(QStringView(Text).mid(Done, At - Done));
        Out.append(To);
        Done = At + FromLen;
        At = FromLen == 1 ? Text.indexOf(From.front(), Done) : Text.indexOf(From, Done);
    } while (At >= 0);
    Out.append(QStringView(Text).mid(Done));
    Text.swap(Out);
}

} // namespace

bool TSortConfTable::Open()
{
    DataSet->Close();
    DataSet->ClearFields();
    const int Size = Database.Dialect.WideStringSize;
    TDbField *From = DataSet->AddField(QStringLiteral("cFromString"), TFieldType::ftWideString, Size);
    From->SetDisplayLabel(QStringLiteral("From String"));
    From->DisplayWidth = 20;
    TDbField *To = DataSet->AddField(QStringLiteral("cToString"), TFieldType::ftWideString, Size);
    To->SetDisplayLabel(QStringLiteral("To String"));
    To->DisplayWidth = 20;
    return BaseOpen();
}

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
    SQLList << QStringLiteral("create table SORTCONF (cFromString %1, cToString %1)").arg(Database.Dialect.TextType);
    // The unique index is on the pair, so one find-text may have several replacements, but the
    // same pair cannot be stored twice.
    SQLList << QStringLiteral("create unique index SORTCONF_1 on SORTCONF (cFromString, cToString)");
    ExecSQLList();
}

void TSortConfTable::InsertDefaults()
{
    SQLList.clear();
    // The parameter queue starts empty before the 17 inserts add two parameters each, 34 in all.
    ClearParamQueue();
    for (const TDefaultRule &R : DefaultRules) {
        const QString From = AddParam(DbValue::Text(QString(QChar(R.From))), TFieldType::ftWideString);
        const QString To = AddParam(DbValue::Text(QString::fromUtf16(R.To)), TFieldType::ftWideString);
        SQLList << QStringLiteral("insert into SORTCONF (cFromString, cToString) Values (") + From + QLatin1Char(',') + To
                       + QLatin1Char(')');
    }
    ExecSQLList();
}

void TSortConfTable::LoadSortConf()
{
    Database.SortRules.clear();
    OpenAll();
    const TDbField *From = DataSet->FieldByName(QStringLiteral("cFromString"));
    const TDbField *To = DataSet->FieldByName(QStringLiteral("cToString"));
    const auto Side = [this](int Row, const TDbField *F) {
        const QVariant V = DataSet->ValueAt(Row, F);
        return DbValue::IsNull(V) ? QStringLiteral(" ") : DbValue::NonNull(V.toString());
    };
    Database.SortRules.reserve(DataSet->RecordCount());
    for (int Row = 0; Row < DataSet->RecordCount(); ++Row)
        Database.SortRules << TSortConfRec{Side(Row, From), Side(Row, To)};
}

QString TSortConfTable::MakeSortKey(const QString &Text) const
{
    QString Key = Text;
    // The rules run in loaded order, ordered by find-text and then replacement. Each rule works on
    // the output of the rules before it, so a later rule can match text that an earlier rule
    // inserted. An empty find-text is skipped because it would match at every position.
    for (const TSortConfRec &Rule : std::as_const(Database.SortRules)) {
        const QString &From = Rule.FromString;
        if (From.isEmpty())
            continue;
        const qsizetype At = From.size() == 1 ? Key.indexOf(From.front()) : Key.indexOf(From);
        if (At >= 0)
            ReplaceAll(Key, From, Rule.ToString, At);
    }
    return UpperPerUnit(Key);
}
