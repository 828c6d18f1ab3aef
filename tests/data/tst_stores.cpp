// Sort rules and sort keys, font styles and the configuration store on real SQLite files.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/Settings.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Tests the sort-rule, font-style and configuration tables on real SQLite files that the program
// itself creates and opens. Each test opens a fresh numbered database in a temporary directory. It
// then mixes the program's table classes with raw SQL run on the same connection: raw statements
// seed or check rows, and the table classes load, read or write them. Per-user settings are
// cleared before every test. After every test the scripted dialogs are checked and the database is
// closed. Null, an invalid QVariant, is what the helpers bind to get SQL NULL.
const QVariant Null;

// Raw SQL on the program's own connection (the file is held in exclusive mode).
QSqlQuery Raw(const QString &Sql, const QVariantList &Values = {})
{
    QSqlQuery Q(TestDb().Connection->Database());
    // Any prepare or exec failure ends the whole run through qFatal instead of failing one test,
    // so no later check runs on a half-built state.
    if (!Q.prepare(Sql))
        qFatal("prepare failed: %s: %s", qPrintable(Sql), qPrintable(Q.lastError().text()));
    // Values bind in order to the ? marks, each passed through DbValue::ToSql; UseRules and
    // StoreConfig rely on this to turn Null into SQL NULL.
    for (const QVariant &V : Values)
        Q.addBindValue(DbValue::ToSql(V));
    if (!Q.exec())
        qFatal("exec failed: %s: %s", qPrintable(Sql), qPrintable(Q.lastError().text()));
    // Returned positioned before its first row, so callers step through it with next().
    return Q;
}

// Every row as its columns joined by "|"; NULL shows as <NULL>, blobs as hex.
QStringList Rows(const QString &Sql)
{
    QSqlQuery Q = Raw(Sql);
    QStringList R;
    while (Q.next()) {
        QStringList Cols;
        // The column count is read from each row's record, so any select works, including typeof()
        // and hex() expressions.
        for (int I = 0; I < Q.record().count(); ++I) {
            const QVariant V = Q.value(I);
            if (V.isNull())
                Cols << QStringLiteral("<NULL>");
            else if (V.typeId() == QMetaType::QByteArray)
                Cols << QString::fromLatin1(V.toByteArray().toHex(' '));
            else
                Cols << V.toString();
        }
        // One string per row, e.g. a rule ß to ss becomes "ß|ss" and a rule with a NULL find-text
        // "<NULL>|x".
        R << Cols.join(QLatin1Char('|'));
    }
    return R;
}

QString One(const QString &Sql)
{
    // value(0) gives an empty string when the query returns no row.
    return Rows(Sql).value(0);
}

// Equal to TFontAttrRec().ToBytes(), as fontAttrLayout checks; read back through the layout shown
// there, its size field is -1.
const QByteArray DefaultBytes = QByteArray::fromHex("00000000FFFFFFFF00000000");

// Builds a record field by field; every flag argument used here is 0 or 1.
TFontAttrRec MakeAttr(qint32 Color, qint32 Size, quint8 Italic, quint8 Bold, quint8 Underline, quint8 StrikeOut)
{
    TFontAttrRec R;
    R.Color = Color;
    R.Size = Size;
    R.Italic = Italic;
    R.Bold = Bold;
    R.Underline = Underline;
    R.StrikeOut = StrikeOut;
    return R;
}

QString AttrText(const TFontAttrRec &R)
{
    // Colour and size in decimal, then the four flags run together in italic, bold, underline,
    // strike-out order, e.g. MakeAttr(255, 10, 1, 0, 1, 1) gives "255/10/1011".
    return QStringLiteral("%1/%2/%3%4%5%6").arg(R.Color).arg(R.Size).arg(R.Italic).arg(R.Bold).arg(R.Underline).arg(R.StrikeOut);
}

void ClearUserSettings()
{
    QSettings S(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE"));
    S.clear();
    // sync() writes the emptied store out at once, before the test reads any per-user value.
    S.sync();
}

} // namespace

// QTest runs init before and cleanup after each private slot, and each _data slot supplies the
// rows for the slot of the same name without the suffix.
class TestStores : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;
    // Holds every database file the tests make; Counter keeps their names apart.
    QTemporaryDir Dir;
    // A test queues each dialog it expects with Expect; cleanup checks that every queued one was
    // shown.
    TScriptedDialogs Dialogs;
    // Incremented before each use, so file names never repeat within a run, whichever prefix (db,
    // rules, old, oldconfig) a test uses.
    int Counter = 0;

    // A new database made by the program, then opened normally.
    QString NewDatabase()
    {
        const QString File = Dir.filePath(QStringLiteral("db%1.qvdl2").arg(++Counter));
        // OpenNewDatabase creates the tables and their default rows; newDatabaseRows checks
        // exactly what it leaves.
        OpenNewDatabase(File);
        return File;
    }

    // Replaces the sort rules by the given pairs (an invalid QVariant stores NULL) and loads them.
    void UseRules(const QVariantList &Pairs)
    {
        // Clearing first keeps the unique (cFromString, cToString) index from rejecting a pair the
        // defaults already hold.
        Raw(QStringLiteral("delete from SORTCONF"));
        // Steps two at a time; I + 1 < size skips an odd last element instead of reading past the
        // list.
        for (qsizetype I = 0; I + 1 < Pairs.size(); I += 2)
            Raw(QStringLiteral("insert into SORTCONF (cFromString, cToString) Values (?, ?)"), {Pairs[I], Pairs[I + 1]});
        // Reloads TestDb().SortRules from the new rows, which is what MakeSortKey then applies.
        MakeTable<TSortConfTable>(TestDb())->LoadSortConf();
    }

    void StoreConfig(const QString &Key, const QVariant &Value, bool Memo = false)
    {
        // Deleting first keeps the unique index on cConfigName satisfied, so each key has one row.
        Raw(QStringLiteral("delete from CONFIG where cConfigName = ?"), {Key});
        // Memo picks the column: the glossary-number list lives in cConfigMemo, every other key in
        // cConfigValue, matching what WriteConfig writes.
        Raw(Memo ? QStringLiteral("insert into CONFIG (cConfigName, cConfigMemo) Values (?, ?)")
                 : QStringLiteral("insert into CONFIG (cConfigName, cConfigValue) Values (?, ?)"),
            {Key, Value});
    }

private slots:
    // Every test starts with an empty per-user store, so per-user reads return their defaults.
    void init() { ClearUserSettings(); }
    void cleanup()
    {
        // Fails the test if a queued dialog was never shown, then closes the database so the next
        // test opens its own file.
        Dialogs.VerifyDone();
        TestDb().Close();
    }

    // ------------------------------------------------------------ new database

    void newDatabaseRows()
    {
        const QString File = NewDatabase();
        // "type desc" puts each table before its index, since "table" sorts after "index".
        QCOMPARE(Rows(QStringLiteral("select sql from sqlite_master where tbl_name in ('SORTCONF', 'FONTSTYLES', 'CONFIG') "
                                     "order by tbl_name, type desc")),
                 QStringList({
                     "CREATE TABLE CONFIG (cConfigName WideChar, cConfigValue WideChar, cConfigMemo Text)",
                     "CREATE UNIQUE INDEX CONFIG_1 on CONFIG (cConfigName)",
                     "CREATE TABLE FONTSTYLES (cCode WideChar, cDesc WideChar, cFontAttr Blob)",
                     "CREATE UNIQUE INDEX FONTSTYLES_1 on FONTSTYLES (cCode)",
                     "CREATE TABLE SORTCONF (cFromString WideChar, cToString WideChar)",
                     "CREATE UNIQUE INDEX SORTCONF_1 on SORTCONF (cFromString, cToString)",
                 }));

        // The default style's code is two blanks; each letter code is the letter plus one blank,
        // and all 27 rows start with the default attribute bytes.
        QStringList Styles = {QStringLiteral("  |Default Font Style|text|text|blob|00 00 00 00 ff ff ff ff 00 00 00 00")};
        for (char L = 'A'; L <= 'Z'; ++L)
            Styles << QStringLiteral("%1 |Font Style %1|text|text|blob|00 00 00 00 ff ff ff ff 00 00 00 00").arg(QLatin1Char(L));
        QCOMPARE(Rows(QStringLiteral("select cCode, cDesc, typeof(cCode), typeof(cDesc), typeof(cFontAttr), cFontAttr "
                                     "from FONTSTYLES order by cCode")),
                 Styles);

        // Listed in rowid order, that is insertion order; both ' and " map to a space.
        const QStringList Rules = {
            "'| ", "\"| ", "à|a", "â|a", "ä|a", "ç|c", "é|e", "è|e", "ê|e",
            "í|i", "î|i", "ñ|n", "ó|o", "ô|o", "ö|o", "ß|ss", "ü|u",
        };
        QCOMPARE(Rows(QStringLiteral("select cFromString, cToString from SORTCONF order by rowid")), Rules);
        QCOMPARE(One(QStringLiteral("select count(*) from SORTCONF where typeof(cFromString) <> 'text' or typeof(cToString) <> 'text'")),
                 QStringLiteral("0"));
        // A new database has no configuration rows, so reading falls back to defaults as
        // emptyConfigReadsDefaults shows.
        QCOMPARE(One(QStringLiteral("select count(*) from CONFIG")), QStringLiteral("0"));

        // Opening loaded the rules in the database's order.
        QCOMPARE(TestDb().SortRules.size(), 17);
        // " is loaded first and ' second although ' has the lower rowid, so the loaded list
        // follows find-text order.
        QCOMPARE(TestDb().SortRules.first().FromString, QStringLiteral("\""));
        QCOMPARE(TestDb().SortRules.at(1).FromString, QStringLiteral("'"));
        QCOMPARE(TestDb().SortRules.last().FromString, QStringLiteral("ü"));
        QCOMPARE(File, TestDb().FileName);
    }

    // ------------------------------------------------------------ sort keys

    void defaultSortKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        // Rules replace text before upper-casing: "L'été" becomes "L ete" through ' to space and é
        // to e, then "L ETE". The rules cover only small letters, so "Ärger" keeps its Ä.
        QTest::newRow("apostrophe and accent") << "L'été" << "L ETE";
        QTest::newRow("sharp s") << "Straße" << "STRASSE";
        QTest::newRow("small umlaut") << "ärger" << "ARGER";
        QTest::newRow("capital umlaut kept") << "Ärger" << "ÄRGER";
        // ï has no default rule and is only upper-cased.
        QTest::newRow("no rule for ï") << "naïve" << "NAÏVE";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("spaces kept") << "   " << "   ";
        // Both quotation marks become spaces, so the key keeps two spaces before HI and one after
        // it.
        QTest::newRow("quotation marks") << "say \"hi\"" << "SAY  HI ";
        QTest::newRow("several rules") << "Café crème brûlée" << "CAFE CREME BRÛLEE";
        QTest::newRow("dotless rule free i") << "istanbul" << "ISTANBUL";
        // Upper-casing does not expand sharp s, in either case, to SS; noRulesOnlyUpperCases shows
        // the same for the small ß.
        QTest::newRow("capital sharp s stays") << "ẞ" << "ẞ";
        // A character outside the basic plane, stored as a surrogate pair, passes through whole;
        // only the b after it is upper-cased.
        QTest::newRow("surrogate pair unchanged") << QString::fromUtf16(u"\U0001D49Cb") << QString::fromUtf16(u"\U0001D49CB");
        QTest::newRow("trailing blanks kept") << "a  " << "A  ";
    }
    void defaultSortKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        NewDatabase();
        // A fresh database per row, so only the 17 default rules apply.
        QCOMPARE(MakeTable<TSortConfTable>(TestDb())->MakeSortKey(text), key);
    }

    void customSortRules_data()
    {
        QTest::addColumn<QVariantList>("rules"); // from, to, from, to ...
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        // A NULL find-text is loaded as one space, so every space in the text becomes "_".
        QTest::newRow("NULL find-text is one space") << QVariantList{Null, "_"} << "a b  c" << "A_B__C";
        QTest::newRow("NULL replacement is one space") << QVariantList{"x", Null} << "axb" << "A B";
        // Rules run in loaded order, ss before ß: "ß" finds no ss, then ß to ss gives "ss",
        // upper-cased "SS". The text "ss" in the next row becomes "s" through the first rule and
        // is left alone by the second.
        QTest::newRow("order ss first: sharp s") << QVariantList{"ß", "ss", "ss", "s"} << "ß" << "SS";
        QTest::newRow("order ss first: ss") << QVariantList{"ß", "ss", "ss", "s"} << "ss" << "S";
        // Each rule passes over the text once, so a replacement containing its own find-text does
        // not loop: each a in banana becomes aa once.
        QTest::newRow("replacement holds its find-text") << QVariantList{"a", "aa"} << "banana" << "BAANAANAA";
        // Matches run left to right without overlap: "aaaaa" has two "aa" matches and one a left
        // over.
        QTest::newRow("non-overlapping") << QVariantList{"aa", "b"} << "aaaaa" << "BBA";
        // Loaded order is a, then b: "ab" becomes "bb" through a to b, then "cc" through b to c,
        // so a later rule rewrites what an earlier one produced.
        QTest::newRow("later rule changes earlier result") << QVariantList{"b", "c", "a", "b"} << "ab" << "CC";
        // Matching is case-sensitive and happens before upper-casing, so only the capital A
        // becomes z.
        QTest::newRow("case-sensitive") << QVariantList{"A", "z"} << "aA" << "AZ";
        // An empty find-text makes no change.
        QTest::newRow("empty find-text matches nothing") << QVariantList{"", "x"} << "abc" << "ABC";
        QTest::newRow("empty replacement removes") << QVariantList{"-", ""} << "a-b-" << "AB";
        QTest::newRow("longer find-text") << QVariantList{"ough", "o"} << "though through" << "THO THRO";
        // Once e to f has run, no e is left for e to x.
        QTest::newRow("one find-text, two replacements") << QVariantList{"e", "f", "e", "x"} << "ee" << "FF";
    }
    void customSortRules()
    {
        QFETCH(QVariantList, rules);
        QFETCH(QString, text);
        QFETCH(QString, key);
        NewDatabase();
        // UseRules replaces the 17 defaults, so only this row's rules apply.
        UseRules(rules);
        QCOMPARE(MakeTable<TSortConfTable>(TestDb())->MakeSortKey(text), key);
    }

    void defaultRuleStatementsAreBound()
    {
        TestDb().Close();
        const QString File = Dir.filePath(QStringLiteral("rules%1.qvdl2").arg(++Counter));
        // Removing the file means Open(File, true) starts from an empty database, where the table
        // must be created by hand below.
        QFile::remove(File);
        TestDb().Open(File, true);
        auto T = MakeTable<TSortConfTable>(TestDb());
        T->CreateTable();
        T->InsertDefaults();
        // One insert per default rule, with parameter names numbered across the whole batch: 17
        // statements of two parameters end at :Param33 and :Param34.
        QCOMPARE(T->SQLList.size(), 17);
        QCOMPARE(T->SQLList.first(), QStringLiteral("insert into SORTCONF (cFromString, cToString) Values (:Param1,:Param2)"));
        QCOMPARE(T->SQLList.last(), QStringLiteral("insert into SORTCONF (cFromString, cToString) Values (:Param33,:Param34)"));
        // An empty ParamQueue after InsertDefaults means every queued value went to a statement.
        QVERIFY(T->ParamQueue.isEmpty());
        // Rowid 16 is the sixteenth rule inserted, ß to ss, so the bound values reached the
        // matching statement.
        QCOMPARE(One(QStringLiteral("select cFromString || cToString from SORTCONF where rowid = 16")), QStringLiteral("ßss"));
    }

    void makeSortKeySpeed()
    {
        NewDatabase();
        auto T = MakeTable<TSortConfTable>(TestDb());
        const QStringList Texts = {QStringLiteral("Straßenbahnhaltestelle"), QStringLiteral("L'été indien à Montréal"),
                                   QStringLiteral("plain ascii expression of some length"), QStringLiteral("über")};
        QString Last;
        // Each benchmark pass builds 10000 keys, 2500 rounds of four texts.
        QBENCHMARK {
            for (int I = 0; I < 2500; ++I)
                for (const QString &S : Texts)
                    Last = T->MakeSortKey(S);
        }
        // The last key built is for "über": ü to u, then upper-casing.
        QCOMPARE(Last, QStringLiteral("UBER"));
    }

    // Sort rules have no key: a row is found by all its values. A write that finds
    // more than one row fails and changes none of them, also inside a caller's
    // transaction, whose own work stays.
    void writeMatchingTwoRulesChangesNeither_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("nested");
        QTest::newRow("edit") << false << false;
        QTest::newRow("delete") << true << false;
        QTest::newRow("edit in a transaction") << false << true;
        QTest::newRow("delete in a transaction") << true << true;
    }
    void writeMatchingTwoRulesChangesNeither()
    {
        QFETCH(bool, remove);
        QFETCH(bool, nested);
        NewDatabase();
        // Two identical NULL/x rows, which no WHERE clause on the row's values can tell apart.
        UseRules({Null, QStringLiteral("x"), Null, QStringLiteral("x")});
        auto T = MakeTable<TSortConfTable>(TestDb());
        // OpenAll puts the data set on a rule row; the edit or delete below is aimed at it.
        T->OpenAll();
        if (nested) {
            // The caller's own transaction and its insert must outlive the failed write.
            TestDb().Connection->StartTransaction();
            Raw(QStringLiteral("insert into SORTCONF (cFromString, cToString) Values ('a', 'b')"));
        }
        try {
            if (remove) {
                T->DataSet->Delete();
            } else {
                T->DataSet->Edit();
                T->SetValue(QStringLiteral("cToString"), QStringLiteral("y"));
                T->DataSet->Post();
            }
            QFAIL("the write should fail");
        } catch (const EDatabaseError &E) {
            // The count in the message is two, for the two matching rows.
            QCOMPARE(E.Message(), QStringLiteral("Update affected 2 rows instead of one"));
        }
        if (nested) {
            // The failed write leaves the caller's transaction open; the Commit then keeps the a/b
            // row.
            QVERIFY(TestDb().Connection->InTransaction());
            TestDb().Connection->Commit();
        }
        QVERIFY(!TestDb().Connection->InTransaction());
        // Both NULL/x rows are still there in every case, so the failed write changed neither.
        QCOMPARE(Rows(QStringLiteral("select cFromString, cToString from SORTCONF order by rowid")),
                 nested ? QStringList({"<NULL>|x", "<NULL>|x", "a|b"}) : QStringList({"<NULL>|x", "<NULL>|x"}));
    }

    void ruleOrderComesFromTestDb()
    {
        NewDatabase();
        // NULL to x gives a find-text of one space; the loaded list puts it first, then "ss", then
        // "ß", unlike the insertion order.
        UseRules({"ß", "ss", "ss", "s", Null, "x"});
        QCOMPARE(TestDb().SortRules.size(), 3);
        QCOMPARE(TestDb().SortRules.at(0).FromString, QStringLiteral(" "));
        QCOMPARE(TestDb().SortRules.at(1).FromString, QStringLiteral("ss"));
        QCOMPARE(TestDb().SortRules.at(2).FromString, QStringLiteral("ß"));
    }

    void noRulesOnlyUpperCases()
    {
        // With the rules cleared and the database closed, MakeSortKey has nothing to apply and
        // needs no open file.
        TestDb().SortRules.clear();
        TestDb().Close();
        auto T = MakeTable<TSortConfTable>(TestDb());
        // Upper-casing alone: à becomes À, ß stays ß.
        QCOMPARE(T->MakeSortKey(QStringLiteral("àbß")), QStringLiteral("ÀBß"));
    }

    void makeSortKeyLeavesQueryAlone()
    {
        NewDatabase();
        auto T = MakeTable<TSortConfTable>(TestDb());
        // LoadSortConf leaves the data set open, which the next check relies on.
        T->LoadSortConf();
        QVERIFY(T->DataSet->Active());
        const int Row = T->DataSet->RecNo();
        QCOMPARE(T->MakeSortKey(QStringLiteral("é")), QStringLiteral("E"));
        // MakeSortKey works from the loaded list and leaves the data set's current record where it
        // was.
        QCOMPARE(T->DataSet->RecNo(), Row);
        // Field settings made by the table class: the find-text label, and for the replacement a
        // display width of 20 and a stored size of 2000.
        QCOMPARE(T->DataSet->FieldByName(QStringLiteral("cFromString"))->DisplayLabel(), QStringLiteral("From String"));
        QCOMPARE(T->DataSet->FieldByName(QStringLiteral("cToString"))->DisplayWidth, 20);
        QCOMPARE(T->DataSet->FieldByName(QStringLiteral("cToString"))->Size(), 2000);
    }

    // ------------------------------------------------------------ font attribute records

    void fontAttrBytes_data()
    {
        QTest::addColumn<QString>("start"); // "default" or "styled"
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");
        const QString Def = AttrText(TFontAttrRec());
        // Twelve default bytes overwrite all of a styled record, leaving a default record.
        QTest::newRow("default bytes") << "styled" << DefaultBytes << Def;
        // Only the bytes given are copied over the start of the record. AA BB CC 00 is the colour
        // 0x00CCBBAA, and 07 replaces the lowest byte of the default size -1 (0xFFFFFFFF), giving
        // 0xFFFFFF07; the flags stay 0000.
        QTest::newRow("five bytes over default") << "default" << QByteArray::fromHex("AABBCC0007")
                                                 << QStringLiteral("%1/%2/0000").arg(0x00CCBBAA).arg(qint32(0xFFFFFF07));
        // The same bytes over the styled record: its size 0x0E00000E keeps its upper bytes and
        // becomes 0x0E000007, and its flags 1011 stay.
        QTest::newRow("five bytes over styled") << "styled" << QByteArray::fromHex("AABBCC0007")
                                                << QStringLiteral("%1/%2/1011").arg(0x00CCBBAA).arg(0x0E000007);
        // An empty array copies nothing, so the styled record is unchanged.
        QTest::newRow("empty leaves all") << "styled" << QByteArray() << AttrText(MakeAttr(0x112233, 0x0E000000 + 14, 1, 0, 1, 1));
        // Bytes past the twelfth are ignored: FF000000 is 255, 0A000000 is 10, and the four 01
        // bytes set every flag.
        QTest::newRow("longer takes twelve") << "default" << QByteArray::fromHex("FF0000000A000000010101019999")
                                             << QStringLiteral("255/10/1111");
        // The colour is a signed 32-bit value, so FFFFFFFF reads back as -1.
        QTest::newRow("negative colour") << "default" << QByteArray::fromHex("FFFFFFFF0C00000000000000")
                                         << QStringLiteral("-1/12/0000");
    }
    void fontAttrBytes()
    {
        QFETCH(QString, start);
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        // "styled" starts from colour 0x112233, size 0x0E00000E and flags 1011; any other value
        // starts from a default record.
        TFontAttrRec R = start == QLatin1String("styled") ? MakeAttr(0x112233, 0x0E000000 + 14, 1, 0, 1, 1) : TFontAttrRec();
        R.AssignBytes(stored);
        QCOMPARE(AttrText(R), expected);
    }

    void fontAttrLayout()
    {
        QCOMPARE(TFontAttrRec().ToBytes(), DefaultBytes);
        // Little-endian layout: colour 0x00112233 as 33 22 11 00, size 14 as 0E 00 00 00, then one
        // byte each for italic, bold, underline and strike-out.
        QCOMPARE(MakeAttr(0x00112233, 14, 1, 0, 1, 0).ToBytes(), QByteArray::fromHex("332211000E00000001000100"));
        TFontAttrRec R = MakeAttr(5, 6, 1, 1, 1, 1);
        // ResetFontAttr brings any record back to the default bytes.
        ResetFontAttr(R);
        QCOMPARE(R.ToBytes(), DefaultBytes);

        TFontAttrArray A;
        // A new array is twelve default records, 144 bytes.
        QCOMPARE(A.ToBytes(), DefaultBytes.repeated(12));
        // Indexes run 1 to 12: A[3] starts at byte 24, the third 12-byte slot, and A[12] at byte
        // 132, whose bold flag is byte 132 + 9.
        A[3].Color = 0x0000FF;
        A[12].Bold = 1;
        const QByteArray B = A.ToBytes();
        QCOMPARE(B.size(), 144);
        QCOMPARE(B.mid(24, 4), QByteArray::fromHex("FF000000"));
        QCOMPARE(B.at(132 + 9), char(1));
        TFontAttrArray C;
        // Thirty bytes fill the first two records and six bytes of A[3]. Its colour is copied, and
        // its size stays -1 because the two size bytes copied are FF as well.
        C.AssignBytes(B.left(30));
        QCOMPARE(C[3].Color, 0x0000FF);
        QCOMPARE(C[3].Size, -1);
        // A[12] lies past the thirty bytes, so C[12] keeps its default bold flag.
        QCOMPARE(C[12].Bold, quint8(0));
        C.AssignBytes(B);
        QVERIFY(C[12] == A[12]);
    }

    // ------------------------------------------------------------ font styles

    void getFontAttr_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        const QString Def = AttrText(TFontAttrRec());
        // getFontAttr stores these bytes under "B " before the lookup.
        QTest::newRow("existing") << "B " << AttrText(MakeAttr(0x0000FF, 16, 0, 1, 0, 0));
        // A missing code gives a default record even though R starts at 1/2/1111, so GetFontAttr
        // resets the record before reading.
        QTest::newRow("missing") << "ZZ" << Def;
        QTest::newRow("apostrophe") << "'" << Def;
        QTest::newRow("default style") << "  " << Def;
        // Five stored bytes are laid over a default record, not over the caller's, giving the same
        // 0x00CCBBAA and 0xFFFFFF07 as in fontAttrBytes.
        QTest::newRow("five-byte blob") << "E " << QStringLiteral("%1/%2/0000").arg(0x00CCBBAA).arg(qint32(0xFFFFFF07));
        QTest::newRow("NULL blob") << "F " << Def;
        QTest::newRow("empty blob") << "G " << Def;
        // Codes match exactly: "B" without its trailing blank finds no row.
        QTest::newRow("trimmed code is another code") << "B" << Def;
    }
    void getFontAttr()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        NewDatabase();
        // Before the lookup, B gets full bytes, E five bytes, F NULL and G an empty blob.
        Raw(QStringLiteral("update FONTSTYLES set cFontAttr = ? where cCode = 'B '"), {MakeAttr(0x0000FF, 16, 0, 1, 0, 0).ToBytes()});
        Raw(QStringLiteral("update FONTSTYLES set cFontAttr = ? where cCode = 'E '"), {QByteArray::fromHex("AABBCC0007")});
        Raw(QStringLiteral("update FONTSTYLES set cFontAttr = NULL where cCode = 'F '"));
        Raw(QStringLiteral("update FONTSTYLES set cFontAttr = ? where cCode = 'G '"), {QByteArray("")});
        auto T = MakeTable<TFontStylesTable>(TestDb());
        TFontAttrRec R = MakeAttr(1, 2, 1, 1, 1, 1);
        T->GetFontAttr(code, R);
        QCOMPARE(AttrText(R), expected);
        // GetFontAttr leaves the data set closed after the lookup.
        QVERIFY(!T->DataSet->Active());
    }

    void findStyle()
    {
        NewDatabase();
        auto T = MakeTable<TFontStylesTable>(TestDb());
        // FindStyle leaves the data set on the row it found, so GetText reads that row's
        // description.
        QVERIFY(T->FindStyle(QStringLiteral("Q ")));
        QCOMPARE(T->GetText(QStringLiteral("cDesc")), QStringLiteral("Font Style Q"));
        // Lookup is case-sensitive.
        QVERIFY(!T->FindStyle(QStringLiteral("q ")));
        // A code holding quotes and SQL text is matched as a plain value and finds nothing.
        QVERIFY(!T->FindStyle(QStringLiteral("' or 1=1 --")));
        QVERIFY(T->FindStyle(QStringLiteral("  ")));
        QCOMPARE(T->GetText(QStringLiteral("cDesc")), QStringLiteral("Default Font Style"));
    }

    void fontStyleFields()
    {
        NewDatabase();
        auto T = MakeTable<TFontStylesTable>(TestDb());
        QVERIFY(T->OpenAll());
        // 27 rows: the default style plus A to Z.
        QCOMPARE(T->DataSet->RecordCount(), 27);
        const TDbField *Code = T->DataSet->Fields(0);
        const TDbField *Desc = T->DataSet->Fields(1);
        const TDbField *Attr = T->DataSet->Fields(2);
        QCOMPARE(Code->FieldName(), QStringLiteral("cCode"));
        QCOMPARE(Code->DisplayLabel(), QStringLiteral("Font Styles Code"));
        QCOMPARE(Code->DisplayWidth, 2);
        // The code can't be changed through the data set, and the attribute blob is hidden.
        QVERIFY(Code->ReadOnly);
        QCOMPARE(Desc->DisplayLabel(), QStringLiteral("Font Styles Description"));
        QCOMPARE(Desc->DisplayWidth, 50);
        QCOMPARE(Attr->DisplayLabel(), QStringLiteral("Font Styles Attributes"));
        QVERIFY(!Attr->Visible);
        QCOMPARE(Attr->DataType(), TFieldType::ftBlob);
    }

    void writeFontAttrInEdit()
    {
        NewDatabase();
        auto T = MakeTable<TFontStylesTable>(TestDb());
        QVERIFY(T->FindStyle(QStringLiteral("C ")));
        T->DataSet->Edit();
        const TFontAttrRec Red = MakeAttr(0x0000FF, -1, 0, 0, 0, 0);
        // In edit state WriteFontAttr only fills the record buffer: the state stays dsEdit and the
        // file keeps the default bytes until Post.
        T->WriteFontAttr(Red);
        QCOMPARE(T->DataSet->State(), dsEdit);
        QCOMPARE(One(QStringLiteral("select hex(cFontAttr) from FONTSTYLES where cCode = 'C '")),
                 QString::fromLatin1(DefaultBytes.toHex().toUpper()));
        T->DataSet->Post();
        // After Post the file holds the red record's bytes, and ReadFontAttr decodes them back to
        // an equal record.
        QCOMPARE(One(QStringLiteral("select hex(cFontAttr) from FONTSTYLES where cCode = 'C '")),
                 QString::fromLatin1(Red.ToBytes().toHex().toUpper()));
        TFontAttrRec Back;
        T->ReadFontAttr(Back);
        QVERIFY(Back == Red);
    }

    void writeFontAttrOutsideEdit()
    {
        NewDatabase();
        auto T = MakeTable<TFontStylesTable>(TestDb());
        QVERIFY(T->FindStyle(QStringLiteral("D ")));
        const TFontAttrRec Styled = MakeAttr(0x00FF00, 20, 1, 1, 0, 1);
        // Outside edit state WriteFontAttr stores the bytes at once and leaves the data set in
        // dsBrowse.
        T->WriteFontAttr(Styled);
        QCOMPARE(T->DataSet->State(), dsBrowse);
        // 00FF0000 is colour 0x00FF00, 14000000 is size 20, then italic 1, bold 1, underline 0,
        // strike-out 1.
        QCOMPARE(One(QStringLiteral("select hex(cFontAttr) from FONTSTYLES where cCode = 'D '")),
                 QStringLiteral("00FF00001400000001010001"));
        TFontAttrRec Back;
        // A second table object reads the bytes, so they come from the file and not from the first
        // object's buffer.
        MakeTable<TFontStylesTable>(TestDb())->GetFontAttr(QStringLiteral("D "), Back);
        QVERIFY(Back == Styled);
    }

    void fontStyleRefusals_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stateAfter");
        // Editing the default description is refused at Post, which leaves dsEdit; every other
        // refusal leaves dsBrowse.
        QTest::newRow("delete") << "delete" << "You Cannot Delete Font Styles." << int(dsBrowse);
        QTest::newRow("insert") << "insert" << "You Cannot Insert Font Styles." << int(dsBrowse);
        QTest::newRow("append") << "append" << "You Cannot Insert Font Styles." << int(dsBrowse);
        QTest::newRow("edit default description") << "editDefault" << "You Cannot Edit The Default Font Style." << int(dsEdit);
        QTest::newRow("write default attributes") << "writeDefault" << "You Cannot Edit The Default Font Style."
                                                  << int(dsBrowse);
    }
    void fontStyleRefusals()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        QFETCH(int, stateAfter);
        NewDatabase();
        // Snapshot of every row; each refusal must leave them exactly as they were.
        const QStringList Before = Rows(QStringLiteral("select cCode, cDesc, cFontAttr from FONTSTYLES order by cCode"));
        auto T = MakeTable<TFontStylesTable>(TestDb());
        // The row current after OpenAll is the default style, as the editDefault and writeDefault
        // messages show.
        T->OpenAll();
        // Each refusal shows one error dialog with this message and an OK button, answered with
        // mrOk.
        Dialogs.Expect(message, mrOk, mbOK, -2, mtError);
        bool Aborted = false;
        // The refusal arrives as EAbort after the dialog; any other exception fails the test.
        try {
            if (operation == QLatin1String("delete")) {
                // Record 5 is an ordinary letter style, so deleting is refused for letter styles
                // too, not only the default.
                T->DataSet->SetRecNo(5);
                T->DataSet->Delete();
            } else if (operation == QLatin1String("insert")) {
                T->DataSet->Insert();
            } else if (operation == QLatin1String("append")) {
                T->DataSet->Append();
            } else if (operation == QLatin1String("editDefault")) {
                T->DataSet->Edit();
                T->SetValue(QStringLiteral("cDesc"), QStringLiteral("Mine"));
                T->DataSet->Post();
            } else {
                T->WriteFontAttr(MakeAttr(0xFF, 30, 1, 1, 1, 1));
            }
        } catch (const EAbort &) {
            Aborted = true;
        }
        QVERIFY(Aborted);
        Dialogs.VerifyDone();
        QCOMPARE(int(T->DataSet->State()), stateAfter);
        // Insert and Append are cancelled, so no blank row stays in the data set.
        QCOMPARE(T->DataSet->RecordCount(), 27);
        QCOMPARE(Rows(QStringLiteral("select cCode, cDesc, cFontAttr from FONTSTYLES order by cCode")), Before);
    }

    void editingOtherStylesIsAllowed()
    {
        NewDatabase();
        auto T = MakeTable<TFontStylesTable>(TestDb());
        QVERIFY(T->FindStyle(QStringLiteral("K ")));
        T->DataSet->Edit();
        // A description with quotes and a comma is stored as given.
        T->SetValue(QStringLiteral("cDesc"), QStringLiteral("Kursiv, 'grau'"));
        T->WriteFontAttr(MakeAttr(0x808080, 10, 1, 0, 0, 0));
        T->DataSet->Post();
        // 80808000 is colour 0x808080, 0A000000 is size 10, then italic only.
        QCOMPARE(One(QStringLiteral("select cDesc || '|' || hex(cFontAttr) from FONTSTYLES where cCode = 'K '")),
                 QStringLiteral("Kursiv, 'grau'|808080000A00000001000000"));
    }

    void upgradeCreatesFontStyles()
    {
        TestDb().Close();
        const QString File = Dir.filePath(QStringLiteral("old%1.qvdl2").arg(++Counter));
        QFile::remove(File);
        TestDb().Open(File, true);
        // Open with true leaves the file without a FONTSTYLES table, so UpdateStructure must
        // create it.
        QCOMPARE(One(QStringLiteral("select count(*) from sqlite_master where name = 'FONTSTYLES'")), QStringLiteral("0"));
        auto Made = MakeTable<TFontStylesTable>(TestDb());
        Made->UpdateStructure();
        // The 27 inserts name only cCode and cDesc, yet the check below finds the default bytes in
        // every row.
        QCOMPARE(Made->SQLList.size(), 27);
        QCOMPARE(Made->SQLList.first(), QStringLiteral("insert into FONTSTYLES (cCode, cDesc) Values (:Param1,:Param2)"));
        // UpdateStructure leaves the data set closed.
        QVERIFY(!Made->DataSet->Active());
        QCOMPARE(One(QStringLiteral("select count(*) || '|' || count(distinct hex(cFontAttr)) || '|' || min(hex(cFontAttr)) "
                                    "from FONTSTYLES")),
                 QStringLiteral("27|1|00000000FFFFFFFF00000000"));
        // A second upgrade finds the table and adds nothing.
        Raw(QStringLiteral("update FONTSTYLES set cDesc = 'kept' where cCode = 'A '"));
        // The edited description survives and no row is added, so UpdateStructure inserts rows
        // only when it creates the table.
        MakeTable<TFontStylesTable>(TestDb())->UpdateStructure();
        QCOMPARE(One(QStringLiteral("select count(*) from FONTSTYLES")), QStringLiteral("27"));
        QCOMPARE(One(QStringLiteral("select cDesc from FONTSTYLES where cCode = 'A '")), QStringLiteral("kept"));
    }

    // ------------------------------------------------------------ configuration

    void emptyConfigReadsDefaults()
    {
        NewDatabase();
        // Resets the in-memory record so every value checked below comes from ReadConfig.
        TestDb().Config = TConfigRec();
        MakeTable<TConfigTable>(TestDb())->ReadConfig();
        // Defaults read from an empty CONFIG table and an empty per-user store.
        QCOMPARE(TestDb().Config.UnlimitedFieldWidth, false);
        QCOMPARE(TestDb().Config.DefaultGridFontSize, 12);
        QCOMPARE(TestDb().Config.DefaultExpressionColumnWidth, 20);
        QCOMPARE(TestDb().Config.DefaultExpressionRowHeight, 1);
        QCOMPARE(TestDb().Config.CheckForDuplicateExpressions, false);
        QVERIFY(TestDb().Config.MultiGlossarySearchGlosNums.isEmpty());
        QCOMPARE(TestDb().Config.ChooseFontStylesByLanguage, false);
        QCOMPARE(TestDb().Config.UseLegacyFind, false);
        QCOMPARE(TestDb().Config.CheckForUpdatesFrequency, 30);
        QCOMPARE(TestDb().Config.DatabaseBackupsToKeep, 3);
        QCOMPARE(TestDb().Config.OfficePackage, 1);
        QCOMPARE(TestDb().Config.RunningOnAMac, false);
        QCOMPARE(TestDb().Config.DisableMinimizeOnMac, false);
        QCOMPARE(TestDb().Config.CursorOnExpressionsOpen, 0);
        QCOMPARE(TestDb().Config.CheckForNewsFrequency, 7);
        QCOMPARE(TestDb().Config.DatabaseVersionForNewDatabases, 1);
        QCOMPARE(TestDb().Config.DoExpressionCountInGlossaryIndex, true);
        QCOMPARE(TestDb().Config.EnableQuickEditingInGrids, false);
    }

    void configParseRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid = NULL
        QTest::addColumn<QString>("expected");
        const QString UFW = QStringLiteral("Unlimited Field Width");
        const QString GFS = QStringLiteral("Default Grid Font Size");
        const QString ECW = QStringLiteral("Default Expression Column Width");
        const QString ERH = QStringLiteral("Default Expression Row Height");
        const QString DUP = QStringLiteral("Check For Duplicate Expressions");
        const QString CFS = QStringLiteral("Choose Font Styles By Language");
        const QString MGS = QStringLiteral("Multi Glossary Search Glos Nums");
        // Unlimited Field Width is true only for the exact text YES; other case, an abbreviation
        // or a trailing blank all read as false.
        QTest::newRow("unlimited YES") << UFW << QVariant("YES") << "true";
        QTest::newRow("unlimited yes") << UFW << QVariant("yes") << "false";
        QTest::newRow("unlimited Y") << UFW << QVariant("Y") << "false";
        QTest::newRow("unlimited YES blank") << UFW << QVariant("YES ") << "false";
        QTest::newRow("unlimited NULL") << UFW << Null << "false";
        // Whole numbers parse with an optional sign. Anything else, such as a trailing blank, a
        // fraction, a lone sign or a value too big for the field, falls back to the default 12.
        QTest::newRow("grid size 14") << GFS << QVariant("14") << "14";
        QTest::newRow("grid size -3") << GFS << QVariant("-3") << "-3";
        QTest::newRow("grid size +7") << GFS << QVariant("+7") << "7";
        QTest::newRow("grid size x") << GFS << QVariant("x") << "12";
        QTest::newRow("grid size empty") << GFS << QVariant("") << "12";
        QTest::newRow("grid size NULL") << GFS << Null << "12";
        QTest::newRow("grid size 1.5") << GFS << QVariant("1.5") << "12";
        QTest::newRow("grid size too big") << GFS << QVariant("99999999999") << "12";
        QTest::newRow("grid size trailing blank") << GFS << QVariant("14 ") << "12";
        QTest::newRow("grid size sign only") << GFS << QVariant("-") << "12";
        QTest::newRow("column width 35") << ECW << QVariant("35") << "35";
        QTest::newRow("column width abc") << ECW << QVariant("abc") << "20";
        QTest::newRow("row height 3") << ERH << QVariant("3") << "3";
        QTest::newRow("row height x") << ERH << QVariant("x") << "1";
        // Duplicate checking accepts more words: yes in either case, True and t are true, while
        // NO, false, a leading blank, empty text and NULL are false.
        QTest::newRow("duplicates yes") << DUP << QVariant("yes") << "true";
        QTest::newRow("duplicates True") << DUP << QVariant("True") << "true";
        QTest::newRow("duplicates t") << DUP << QVariant("t") << "true";
        QTest::newRow("duplicates YES") << DUP << QVariant("YES") << "true";
        QTest::newRow("duplicates NO") << DUP << QVariant("NO") << "false";
        QTest::newRow("duplicates false") << DUP << QVariant("false") << "false";
        QTest::newRow("duplicates blank Y") << DUP << QVariant(" Y") << "false";
        QTest::newRow("duplicates empty") << DUP << QVariant("") << "false";
        QTest::newRow("duplicates NULL") << DUP << Null << "false";
        // Font-style choice follows the Unlimited Field Width rule: only the exact YES counts.
        QTest::newRow("font styles YES") << CFS << QVariant("YES") << "true";
        QTest::newRow("font styles Yes") << CFS << QVariant("Yes") << "false";
        // The glossary list is copied as stored, quotes and semicolons included; NULL gives an
        // empty string.
        QTest::newRow("glossaries") << MGS << QVariant(";3;;7;") << ";3;;7;";
        QTest::newRow("glossaries NULL") << MGS << Null << "";
        QTest::newRow("glossaries odd text") << MGS << QVariant("'; drop table CONFIG; --") << "'; drop table CONFIG; --";
    }
    void configParseRules()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        NewDatabase();
        StoreConfig(key, stored, key == QLatin1String("Multi Glossary Search Glos Nums"));
        TestDb().Config = TConfigRec();
        MakeTable<TConfigTable>(TestDb())->ReadConfig();
        const auto B = [](bool V) { return V ? QStringLiteral("true") : QStringLiteral("false"); };
        // Each key maps to its value as read, rendered as text, so one table of rows can check any
        // key.
        const QMap<QString, QString> Got = {
            {"Unlimited Field Width", B(TestDb().Config.UnlimitedFieldWidth)},
            {"Default Grid Font Size", QString::number(TestDb().Config.DefaultGridFontSize)},
            {"Default Expression Column Width", QString::number(TestDb().Config.DefaultExpressionColumnWidth)},
            {"Default Expression Row Height", QString::number(TestDb().Config.DefaultExpressionRowHeight)},
            {"Check For Duplicate Expressions", B(TestDb().Config.CheckForDuplicateExpressions)},
            {"Choose Font Styles By Language", B(TestDb().Config.ChooseFontStylesByLanguage)},
            {"Multi Glossary Search Glos Nums", TestDb().Config.MultiGlossarySearchGlosNums},
        };
        // value() gives an empty string for a key not in the map.
        QCOMPARE(Got.value(key), expected);
    }

    void badValueFallsBackAlone()
    {
        NewDatabase();
        StoreConfig(QStringLiteral("Default Expression Column Width"), QStringLiteral("33"));
        // A bad value resets only its own setting; the column width keeps the 33 stored beside it.
        StoreConfig(QStringLiteral("Default Expression Row Height"), QStringLiteral("x"));
        MakeTable<TConfigTable>(TestDb())->ReadConfig();
        QCOMPARE(TestDb().Config.DefaultExpressionColumnWidth, 33);
        QCOMPARE(TestDb().Config.DefaultExpressionRowHeight, 1);
    }

    void disableMinimizeNeedsMac_data()
    {
        QTest::addColumn<bool>("mac");
        QTest::addColumn<bool>("disable");
        QTest::addColumn<bool>("expected");
        QTest::newRow("mac, disabled") << true << true << true;
        QTest::newRow("not mac, disabled stored") << false << true << false;
        QTest::newRow("mac, not disabled") << true << false << false;
    }
    void disableMinimizeNeedsMac()
    {
        QFETCH(bool, mac);
        QFETCH(bool, disable);
        QFETCH(bool, expected);
        NewDatabase();
        // Both values go to the per-user store, not to CONFIG.
        WriteRunningOnAMac(mac);
        WriteDisableMinimizeOnMac(disable);
        MakeTable<TConfigTable>(TestDb())->ReadConfig();
        QCOMPARE(TestDb().Config.RunningOnAMac, mac);
        // DisableMinimizeOnMac reads true only when RunningOnAMac is also true.
        QCOMPARE(TestDb().Config.DisableMinimizeOnMac, expected);
    }

    void writeConfigTwiceUpdatesInPlace()
    {
        NewDatabase();
        TestDb().Config = TConfigRec();
        MakeTable<TConfigTable>(TestDb())->ReadConfig();
        TestDb().Config.UnlimitedFieldWidth = true;
        TestDb().Config.DefaultGridFontSize = 14;
        TestDb().Config.CheckForDuplicateExpressions = true;
        TestDb().Config.MultiGlossarySearchGlosNums = QStringLiteral(";3;;7;");
        TestDb().Config.CheckForUpdatesFrequency = 60;
        TestDb().Config.RunningOnAMac = true;
        TestDb().Config.DisableMinimizeOnMac = true;
        // The last four values set here are per-user; they are checked through the Read functions
        // and do not appear among the CONFIG rows.
        TestDb().Config.OfficePackage = 2;
        {
            auto W = MakeTable<TConfigTable>(TestDb());
            W->WriteConfig();
            // The first write inserts each row, numbering parameters across the batch; the sixth
            // statement, for the glossary list, writes cConfigMemo with :Param11 and :Param12.
            QCOMPARE(W->SQLList.first(), QStringLiteral("insert into CONFIG (cConfigName, cConfigValue) Values (:Param1,:Param2)"));
            QCOMPARE(W->SQLList.at(5), QStringLiteral("insert into CONFIG (cConfigName, cConfigMemo) Values (:Param11,:Param12)"));
        }
        const QString Sql = QStringLiteral(
            "select rowid, cConfigName, cConfigValue, cConfigMemo, typeof(cConfigValue), typeof(cConfigMemo) from CONFIG "
            "order by rowid");
        // Seven rows in write order: booleans as YES or NO, numbers as text, and the glossary list
        // only in cConfigMemo with cConfigValue left NULL.
        QCOMPARE(Rows(Sql), QStringList({
                                "1|Unlimited Field Width|YES|<NULL>|text|null",
                                "2|Default Grid Font Size|14|<NULL>|text|null",
                                "3|Default Expression Column Width|20|<NULL>|text|null",
                                "4|Default Expression Row Height|1|<NULL>|text|null",
                                "5|Check For Duplicate Expressions|YES|<NULL>|text|null",
                                "6|Multi Glossary Search Glos Nums|<NULL>|;3;;7;|null|text",
                                "7|Choose Font Styles By Language|NO|<NULL>|text|null",
                            }));
        QCOMPARE(ReadCheckForUpdatesFrequency(), 60);
        QCOMPARE(ReadOfficePackage(), 2);
        QCOMPARE(ReadRunningOnAMac(), true);
        QCOMPARE(ReadDisableMinimizeOnMac(), true);

        TestDb().Config.DefaultGridFontSize = 9;
        TestDb().Config.MultiGlossarySearchGlosNums.clear();
        TestDb().Config.ChooseFontStylesByLanguage = true;
        {
            auto W = MakeTable<TConfigTable>(TestDb());
            W->WriteConfig();
            // The rows now exist, so the second write updates them in place, binding the value
            // before the name.
            QCOMPARE(W->SQLList.first(), QStringLiteral("update CONFIG set cConfigValue = :Param1 where cConfigName = :Param2"));
            QCOMPARE(W->SQLList.at(5), QStringLiteral("update CONFIG set cConfigMemo = :Param11 where cConfigName = :Param12"));
        }
        // Rowids stay 1 to 7, and the cleared glossary list is stored as empty text, not NULL.
        QCOMPARE(Rows(Sql), QStringList({
                                "1|Unlimited Field Width|YES|<NULL>|text|null",
                                "2|Default Grid Font Size|9|<NULL>|text|null",
                                "3|Default Expression Column Width|20|<NULL>|text|null",
                                "4|Default Expression Row Height|1|<NULL>|text|null",
                                "5|Check For Duplicate Expressions|YES|<NULL>|text|null",
                                "6|Multi Glossary Search Glos Nums|<NULL>||null|text",
                                "7|Choose Font Styles By Language|YES|<NULL>|text|null",
                            }));

        // The record read back is the record written.
        const TConfigRec Written = TestDb().Config;
        TestDb().Config = TConfigRec();
        // Reading into a reset record gives back the values just written, the per-user office
        // package included.
        MakeTable<TConfigTable>(TestDb())->ReadConfig();
        QCOMPARE(TestDb().Config.DefaultGridFontSize, Written.DefaultGridFontSize);
        QCOMPARE(TestDb().Config.ChooseFontStylesByLanguage, true);
        QCOMPARE(TestDb().Config.UnlimitedFieldWidth, true);
        QCOMPARE(TestDb().Config.CheckForDuplicateExpressions, true);
        QCOMPARE(TestDb().Config.MultiGlossarySearchGlosNums, QString());
        QCOMPARE(TestDb().Config.OfficePackage, 2);
    }

    void writeConfigFailureKeepsOldRows()
    {
        NewDatabase();
        TestDb().Config.DefaultGridFontSize = 14;
        TestDb().Config.ChooseFontStylesByLanguage = false;
        // The first write inserts the rows; Before is the state the failing write must leave.
        MakeTable<TConfigTable>(TestDb())->WriteConfig();
        const QStringList Before = Rows(QStringLiteral("select * from CONFIG order by rowid"));
        // The trigger refuses only the last row written, Choose Font Styles By Language, after the
        // earlier updates of the same write have run.
        Raw(QStringLiteral("create trigger CONFIG_REFUSE before update on CONFIG when new.cConfigName = "
                           "'Choose Font Styles By Language' begin select raise(abort, 'refused'); end"));
        TestDb().Config.DefaultGridFontSize = 16;
        TestDb().Config.ChooseFontStylesByLanguage = true;
        TestDb().Config.CheckForNewsFrequency = 14;
        try {
            MakeTable<TConfigTable>(TestDb())->WriteConfig();
            QFAIL("expected the trigger's error");
        } catch (const EDatabaseError &E) {
            QVERIFY2(E.Message().contains(QLatin1String("refused")), qPrintable(E.Message()));
        }
        // The rows equal the snapshot, grid size still 14, so the earlier updates were undone
        // together and no transaction is left open.
        QCOMPARE(Rows(QStringLiteral("select * from CONFIG order by rowid")), Before);
        QVERIFY(!TestDb().Connection->InTransaction());
        // The per-user values were written before the statements ran.
        QCOMPARE(ReadCheckForNewsFrequency(), 14);
        Raw(QStringLiteral("drop trigger CONFIG_REFUSE"));
        MakeTable<TConfigTable>(TestDb())->WriteConfig();
        // Without the trigger the same record writes normally.
        QCOMPARE(One(QStringLiteral("select cConfigValue from CONFIG where cConfigName = 'Default Grid Font Size'")),
                 QStringLiteral("16"));
    }

    void writeConfigNeedsDatabase()
    {
        TestDb().Close();
        // Changes a per-user value, then writes with no database open.
        TestDb().Config.CheckForNewsFrequency = 21;
        bool Failed = false;
        try {
            MakeTable<TConfigTable>(TestDb())->WriteConfig();
        } catch (const Exception &) {
            Failed = true;
        }
        QVERIFY(Failed);
        // The per-user value is still the default 7, so with no database WriteConfig fails before
        // any per-user value is written.
        QCOMPARE(ReadCheckForNewsFrequency(), 7);
    }

    void upgradeAddsConfigMemo()
    {
        TestDb().Close();
        const QString File = Dir.filePath(QStringLiteral("oldconfig%1.qvdl2").arg(++Counter));
        QFile::remove(File);
        TestDb().Open(File, true);
        // A CONFIG table without cConfigMemo, holding one value, next to an empty SORTCONF table.
        Raw(QStringLiteral("create table CONFIG (cConfigName WideChar, cConfigValue WideChar)"));
        Raw(QStringLiteral("insert into CONFIG (cConfigName, cConfigValue) Values ('Default Grid Font Size', '18')"));
        Raw(QStringLiteral("create table SORTCONF (cFromString WideChar, cToString WideChar)"));
        // The upgrade runs when the database opens, before the settings are read.
        TestDb().Close();
        // Opening without the second argument runs the upgrade.
        TestDb().Open(File);
        QCOMPARE(One(QStringLiteral("select sql from sqlite_master where name = 'CONFIG'")),
                 QStringLiteral("CREATE TABLE CONFIG (cConfigName WideChar, cConfigValue WideChar, cConfigMemo Text)"));
        // The stored 18 survived the upgrade and was read after it.
        QCOMPARE(TestDb().Config.DefaultGridFontSize, 18);
        QVERIFY(!MakeTable<TConfigTable>(TestDb())->OpenAll());
    }
};

QV_TEST_MAIN(TestStores)
#include "tst_stores.moc"
