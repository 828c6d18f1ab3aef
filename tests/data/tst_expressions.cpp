// Expression tables on real version-2 files: schema statements of both formats,
// language order, posting (blanks, sort keys, duplicates) and searching.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

namespace {

using TLangs = QMap<int, QString>;

// Maps each listed slot to the name "Language N", so {2, 5} gives {2: "Language 2", 5: "Language
// 5"}. An empty list gives an empty map, which makes a glossary with no languages at all.
TLangs SlotsNamed(const QList<int> &Slots)
{
    TLangs L;
    for (int S : Slots)
        L[S] = QStringLiteral("Language %1").arg(S);
    return L;
}

// Appends one row; Values maps slots to expressions.
void Append(TExpTable &E, const QMap<int, QString> &Values)
{
    // The insert is started before any value is set, because SetValue writes into the row being
    // inserted. Slots missing from Values stay unset; postingFillsBlanksAndKeys shows that a used
    // slot left unset is stored as a single blank.
    E.DataSet->Append();
    for (auto It = Values.begin(); It != Values.end(); ++It)
        E.SetValue(ExpFieldName(It.key()), It.value());
    // Post is where the table's own work runs: the sort keys are computed and, when configured,
    // the duplicate check is made. If Post throws, the exception reaches the caller and Append
    // does not cancel the insert itself.
    E.DataSet->Post();
}

// Collects the Tag of each visible field in field-list order. languageOrder expects only slot
// numbers here, so the key field and the sort fields must be hidden, and each expression field's
// Tag must hold its slot.
QList<int> VisibleTags(const TExpTable &E)
{
    QList<int> Tags;
    for (const TDbField *F : E.DataSet->FieldList())
        if (F->Visible)
            Tags << F->Tag;
    return Tags;
}

// The values of one field over all rows, in dataset order.
QStringList Values(const TExpTable &E, const QString &Field)
{
    // Reads through ValueAt by row index instead of moving the cursor, so the dataset's current
    // record is unchanged afterwards. The field is looked up once, before the loop.
    QStringList R;
    const TDbField *F = E.DataSet->FieldByName(Field);
    for (int Row = 0; Row < E.DataSet->RecordCount(); ++Row)
        R << E.DataSet->ValueAt(Row, F).toString();
    return R;
}

// Builds the sort key the same way the database does, for use as an expected value. The tests show
// what it yields: "ärger" gives "ARGER", "L'été" gives "L ETE" and "Straße" gives "STRASSE". Each
// call makes a new sort-configuration table object.
QString Key(const QString &Text)
{
    return MakeTable<TSortConfTable>(TestDb())->MakeSortKey(Text);
}

} // namespace

// Each test function opens its own database through NewDatabase, with "exp.qvdl2" as the default
// file name. cleanup ends that database after every function.
class TestExpressions : public TDatabaseTest {
    Q_OBJECT

    void NewDatabase(const QString &Name = QStringLiteral("exp.qvdl2")) { TDatabaseTest::NewDatabase(Name); }

private slots:
    // Qt runs cleanup after every test function, and after every data row, so each function and
    // each row starts with no database open.
    void cleanup() { EndDatabaseTest(); }

    // Each row gives the SQL expected for table 7 and language 3. In version 2, create makes all
    // twelve column pairs at once, so adding a language only builds its index and removing one
    // blanks its columns. In version 1, columns are added and dropped with alter table. The memo
    // flag changes only the version-1 rows.
    void statements_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("version2");
        QTest::addColumn<bool>("memo");
        QTest::addColumn<QStringList>("expected");
        QString Columns;
        // Builds ", cExp1 WideChar, cSort1 WideChar, cExp2 WideChar, ..." up to slot 12, in slot
        // order, with the expression column before the sort column in each pair.
        for (int N = 1; N <= 12; ++N)
            Columns += QStringLiteral(", cExp%1 WideChar, cSort%1 WideChar").arg(N);
        const QStringList CreateV2{"create table EXP7 ( iExpNum Integer Primary Key" + Columns + ")",
                                   "create unique index EXP7_PRI on EXP7 (iExpNum)"};
        // CreateTableSQL takes no memo flag, so this row and the next one make the same call and
        // expect the same text.
        QTest::newRow("create v2") << "create" << true << false << CreateV2;
        QTest::newRow("create v2 memo") << "create" << true << true << CreateV2;
        // Version 1 creates only the counter key. Every language column comes later from
        // AddLanguageSQL.
        QTest::newRow("create v1") << "create" << false << false
                                   << QStringList{"create table EXP7 ( iExpNum Counter)",
                                                  "create unique index EXP7_PRI on EXP7 (iExpNum)"};
        // On version 2 the columns already exist, so adding a language only creates its
        // case-insensitive index on the sort column.
        QTest::newRow("add v2") << "add" << true << false
                                << QStringList{"create index EXP7_3 on EXP7 (cSort3 collate nocase)"};
        QTest::newRow("add v2 memo") << "add" << true << true
                                     << QStringList{"create index EXP7_3 on EXP7 (cSort3 collate nocase)"};
        QTest::newRow("add v1") << "add" << false << false
                                << QStringList{"alter table EXP7 add cExp3 VarChar", "alter table EXP7 add cSort3 VarChar",
                                               "create index EXP7_3 on EXP7 (cSort3)"};
        // With memo columns in version 1 the types become LongChar and no index is created on the
        // sort column.
        QTest::newRow("add v1 memo") << "add" << false << true
                                     << QStringList{"alter table EXP7 add cExp3 LongChar", "alter table EXP7 add cSort3 LongChar"};
        // Version 2 keeps the columns and overwrites them with a single blank in every row. The
        // two updates come before the index is dropped.
        QTest::newRow("remove v2") << "remove" << true << false
                                   << QStringList{"update EXP7 set cExp3 = ' '", "update EXP7 set cSort3 = ' '", "drop index EXP7_3"};
        // Version 1 drops the index, using the "on EXP7" form, before it drops the columns that
        // the index covers.
        QTest::newRow("remove v1") << "remove" << false << false
                                   << QStringList{"drop index EXP7_3 on EXP7", "alter table EXP7 drop cExp3",
                                                  "alter table EXP7 drop cSort3"};
        QTest::newRow("remove v1 memo") << "remove" << false << true
                                        << QStringList{"alter table EXP7 drop cExp3", "alter table EXP7 drop cSort3"};
        // Dropping a table is the same statement in both formats, and DropTableSQL takes no
        // dialect.
        QTest::newRow("drop v2") << "drop" << true << false << QStringList{"drop table EXP7"};
        QTest::newRow("drop v1") << "drop" << false << false << QStringList{"drop table EXP7"};
    }
    // Calls the static SQL builder that matches the row's operation. Anything other than create,
    // add or remove is treated as drop.
    void statements()
    {
        QFETCH(QString, operation);
        QFETCH(bool, version2);
        QFETCH(bool, memo);
        QFETCH(QStringList, expected);
        // Of(true) selects the version-2 format and Of(false) the version-1 format, as the data
        // rows show.
        const TSchemaDialect D = TSchemaDialect::Of(version2);
        QStringList Actual;
        if (operation == "create")
            Actual = TExpTable::CreateTableSQL(7, D);
        else if (operation == "add")
            Actual = TExpTable::AddLanguageSQL(7, 3, memo, D);
        else if (operation == "remove")
            Actual = TExpTable::RemoveLanguageSQL(7, 3, memo, D);
        else
            Actual = TExpTable::DropTableSQL(7);
        // Compares whole lists, so the statements must come in the expected order as well as with
        // the expected text.
        QCOMPARE(Actual, expected);
    }

    // A table made by the key alone, then one added column and one index per
    // language, is stored exactly as the table that a new glossary gets.
    void newTableStoredAsIfBuiltColumnByColumn()
    {
        // All twelve slots are named, so the new glossary gets an index for every language.
        TLangs All;
        for (int N = 1; N <= 12; ++N)
            All[N] = QStringLiteral("Language %1").arg(N);
        // Lists every schema object as "type|name|tbl_name|sql", sorted, so the two databases can
        // be compared row by row. Automatic indexes have no SQL text and show as <NULL>.
        const QString Master = QStringLiteral("select type || '|' || name || '|' || tbl_name || '|' || ifnull(sql, '<NULL>') "
                                              "from sqlite_master order by type, name");
        NewDatabase(QStringLiteral("glossary.qvdl2"));
        // The returned glossary number decides the table name. The second database builds its
        // table under the same name, EXP<Num>, so that the schema rows can be equal.
        const int Num = NewGlossaryInSlots(QStringLiteral("All"), All);
        const QStringList Made = SqlColumn(Master);

        NewDatabase(QStringLiteral("columns.qvdl2"));
        const QString T = QStringLiteral("EXP%1").arg(Num);
        QStringList Statements{"create table " + T + " ( iExpNum Integer Primary Key)"};
        // SQLite rewrites the stored create text when a column is added, inserting ", cExpN
        // WideChar" before the closing parenthesis. Equality below therefore requires
        // CreateTableSQL to produce exactly that text.
        for (int N = 1; N <= 12; ++N)
            Statements << QStringLiteral("alter table %1 add cExp%2 WideChar").arg(T).arg(N)
                       << QStringLiteral("alter table %1 add cSort%2 WideChar").arg(T).arg(N);
        Statements << QStringLiteral("create unique index %1_PRI on %1 (iExpNum)").arg(T);
        for (int N = 1; N <= 12; ++N)
            Statements << QStringLiteral("create index %1_%2 on %1 (cSort%2 collate nocase)").arg(T).arg(N);
        for (const QString &S : std::as_const(Statements))
            TestDb().Connection->ExecDirect(S);
        const QStringList Built = SqlColumn(Master);

        // The table, its primary index and twelve language indexes give 1 + 1 + 12 = 14 rows whose
        // tbl_name is T. An Integer Primary Key adds no automatic index.
        QCOMPARE(Made.filter(QStringLiteral("|") + T + QStringLiteral("|")).size(), 14);
        QCOMPARE(Made, Built);
    }

    // Glossary 7 is inserted by hand with slot 1 named "English" and no other language. Each
    // operation then records the statements it ran in SQLList, and those must equal the static
    // builders' output for a version-2 database that is not memo.
    void operationsRunTheirStatements()
    {
        NewDatabase();
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenAll();
        G->DataSet->Append();
        G->SetValue(QStringLiteral("iGlosNum"), 7);
        G->SetValue(QStringLiteral("cGlosName"), QStringLiteral("Seven"));
        G->SetValue(LangFieldName(1), QStringLiteral("English"));
        G->DataSet->Post();
        auto E = MakeTable<TExpTable>(TestDb(), 7);
        QCOMPARE(E->TableName(), QStringLiteral("EXP7"));
        // A freshly made table object has run nothing yet.
        QCOMPARE(E->SQLList, QStringList());
        E->AddLanguage(3);
        // The default dialect of a new database is version 2, and the glossary is not memo, so
        // AddLanguage runs exactly the version-2 add statements.
        QCOMPARE(E->SQLList, TExpTable::AddLanguageSQL(7, 3, false, TSchemaDialect::Of(true)));
        // The index named EXP7_3 appears after AddLanguage(3) and is gone after RemoveLanguage(3).
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from sqlite_master where name = 'EXP7_3'")), QStringList({"1"}));
        E->RemoveLanguage(3);
        QCOMPARE(E->SQLList, TExpTable::RemoveLanguageSQL(7, 3, false, TSchemaDialect::Of(true)));
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from sqlite_master where name = 'EXP7_3'")), QStringList({"0"}));
        // Removing a language whose index is gone fails at the index, after the two updates.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, E->RemoveLanguage(3));
        E->DropTable();
        QCOMPARE(E->SQLList, QStringList({"drop table EXP7"}));
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from sqlite_master where tbl_name = 'EXP7'")), QStringList({"0"}));
        // CreateTable reads the glossary row at G's cursor, which is still glossary 7. Because
        // only slot 1 is named, the only language index made is EXP7_1.
        E->CreateTable(*G->DataSet);
        QCOMPARE(SqlColumn(QStringLiteral("select name from sqlite_master where tbl_name = 'EXP7' order by name")),
                 QStringList({"EXP7", "EXP7_1", "EXP7_PRI"}));
    }

    void glossaryNotFound_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("never existed") << 999;
        QTest::newRow("negative") << -1;
        // NewGlossaryInSlots makes the glossary, and then every GLOS row is deleted. Its number is
        // therefore gone from GLOS while its EXP table stays in the database.
        QTest::newRow("deleted") << 0; // replaced by a deleted glossary's number
    }
    void glossaryNotFound()
    {
        QFETCH(int, number);
        NewDatabase();
        if (number == 0) {
            number = NewGlossaryInSlots(QStringLiteral("Gone"), {{1, "English"}});
            TestDb().Connection->ExecDirect(QStringLiteral("delete from GLOS"));
        }
        try {
            // The lookup happens when the table object is made, so MakeTable itself throws. The
            // message carries the number as it was given, for example "Glossary Number -1 Not
            // Found".
            MakeTable<TExpTable>(TestDb(), number);
            QFAIL("expected a failure");
        } catch (const Exception &E) {
            QCOMPARE(E.Message(), QStringLiteral("Glossary Number %1 Not Found").arg(number));
        }
    }

    // The order is the glossary's stored text of slots separated by "/". The first usable piece
    // chooses the sort column; the listed slots come first, then the other used slots in slot
    // order. Pieces that are not a used slot are skipped: "9/3" gives 3, 1, 2. With no used slot,
    // the order falls back to iExpNum.
    void languageOrder_data()
    {
        QTest::addColumn<QList<int>>("used");
        QTest::addColumn<QVariant>("order");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QString>("orderBy");
        const QList<int> S123{1, 2, 3};
        QTest::newRow("no order") << S123 << QVariant() << QList<int>{1, 2, 3} << "order by upper(cSort1)";
        QTest::newRow("empty") << S123 << QVariant("") << QList<int>{1, 2, 3} << "order by upper(cSort1)";
        QTest::newRow("blanks") << S123 << QVariant("   ") << QList<int>{1, 2, 3} << "order by upper(cSort1)";
        QTest::newRow("3/1") << S123 << QVariant("3/1") << QList<int>{3, 1, 2} << "order by upper(cSort3)";
        QTest::newRow("full") << S123 << QVariant("2/3/1") << QList<int>{2, 3, 1} << "order by upper(cSort2)";
        QTest::newRow("trailing slash") << S123 << QVariant("2/") << QList<int>{2, 1, 3} << "order by upper(cSort2)";
        QTest::newRow("unused slot first") << S123 << QVariant("9/3") << QList<int>{3, 1, 2} << "order by upper(cSort3)";
        // The piece "x" is skipped and "2" is the first usable piece, so the columns are 2, 1, 3
        // and the sort is on cSort2.
        QTest::newRow("garbage first") << S123 << QVariant("x/2") << QList<int>{2, 1, 3} << "order by upper(cSort2)";
        QTest::newRow("garbage only") << S123 << QVariant("garbage") << QList<int>{1, 2, 3} << "order by upper(cSort1)";
        // An order text holding SQL is read only as pieces. None of them is a slot, so the default
        // order results, and the count of GLOS rows checked at the end shows that nothing else was
        // run.
        QTest::newRow("injection") << S123 << QVariant("1) ; drop table GLOS; --") << QList<int>{1, 2, 3}
                                   << "order by upper(cSort1)";
        // " 3" has a blank and is not taken, so "1" is the first usable piece. The result, 1, 2,
        // 3, is the same as the default.
        QTest::newRow("blank around") << S123 << QVariant(" 3/1") << QList<int>{1, 2, 3} << "order by upper(cSort1)";
        // "03" is refused for its leading zero, so slot 2 leads.
        QTest::newRow("leading zero") << S123 << QVariant("03/2") << QList<int>{2, 1, 3} << "order by upper(cSort2)";
        // -1, 0 and 13 are outside the slots 1 to 12 and are skipped, which leaves 3 first.
        QTest::newRow("out of range") << S123 << QVariant("-1/0/13/3") << QList<int>{3, 1, 2} << "order by upper(cSort3)";
        // The repeated 3 is taken once: 3/3/1 gives 3, 1, 2.
        QTest::newRow("repeated") << S123 << QVariant("3/3/1") << QList<int>{3, 1, 2} << "order by upper(cSort3)";
        QTest::newRow("empty pieces") << S123 << QVariant("//2") << QList<int>{2, 1, 3} << "order by upper(cSort2)";
        QTest::newRow("slots 2 and 5") << QList<int>{2, 5} << QVariant() << QList<int>{2, 5} << "order by upper(cSort2)";
        QTest::newRow("no slot") << QList<int>{} << QVariant() << QList<int>{} << "order by iExpNum";
        QTest::newRow("no slot, stored order") << QList<int>{} << QVariant("3/1") << QList<int>{} << "order by iExpNum";
    }
    void languageOrder()
    {
        QFETCH(QList<int>, used);
        QFETCH(QVariant, order);
        QFETCH(QList<int>, columns);
        QFETCH(QString, orderBy);
        NewDatabase();
        // The third argument becomes the glossary's stored language order; a null QVariant is
        // passed as it is.
        const int Num = NewGlossaryInSlots(QStringLiteral("Ordered"), SlotsNamed(used), order);
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        // The used slots come back in ascending slot order, whatever the language order says.
        QCOMPARE(E->UsedSlots(), used);
        // OpenAll returns false here because the new table has no rows.
        QVERIFY(!E->OpenAll());
        QCOMPARE(VisibleTags(*E), columns);
        QCOMPARE(E->OrderByClause, orderBy);
        // Only the used slots get fields: the key plus one expression field and one sort field for
        // each used slot. Slots 2 and 5 give 1 + 2 × 2 = 5 fields, even though a version-2 table
        // holds all twelve column pairs.
        QCOMPARE(E->DataSet->FieldCount(), 1 + 2 * used.size());
        for (int Slot : used) {
            const TDbField *Exp = E->DataSet->FieldByName(ExpFieldName(Slot));
            const TDbField *Sort = E->DataSet->FieldByName(SortFieldName(Slot));
            QCOMPARE(Exp->DisplayWidth, 20);
            QCOMPARE(Exp->DisplayLabel(), ExpFieldName(Slot));
            QCOMPARE(Sort->DisplayLabel(), QStringLiteral("Sort %1").arg(Slot));
            QVERIFY(!Sort->Visible);
            // Expression fields are sized 2000 on this non-memo, version-2 glossary. On version 1,
            // unlimitedWidthFieldsOnVersion1 sees 255.
            QCOMPARE(Exp->Size(), 2000);
        }
        QCOMPARE(E->DataSet->FieldByName(QStringLiteral("iExpNum"))->DisplayLabel(), QStringLiteral("Expression Number"));
        // Naming the auto-increment field lets an insert read back the number the database gave
        // the new row.
        QCOMPARE(E->Query->AutoIncFieldName, QStringLiteral("iExpNum"));
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from GLOS")), QStringList({"1"}));
    }

    // sortLang chooses the sort: a positive value sorts on that slot, -1 sorts on the default slot
    // and 0 sorts by number. Version 2 wraps the sort column in upper() and version 1 does not.
    // Descending appends " desc", and a default slot of 0 falls back to iExpNum.
    void orderClauses_data()
    {
        QTest::addColumn<int>("sortLang");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<int>("defaultSlot");
        QTest::addColumn<bool>("version2");
        QTest::addColumn<QString>("clause");
        QTest::newRow("slot v2") << 4 << true << 1 << true << "order by upper(cSort4)";
        QTest::newRow("slot v2 desc") << 4 << false << 1 << true << "order by upper(cSort4) desc";
        QTest::newRow("slot v1") << 4 << true << 1 << false << "order by cSort4";
        QTest::newRow("default v2") << -1 << true << 3 << true << "order by upper(cSort3)";
        QTest::newRow("default v1 desc") << -1 << false << 3 << false << "order by cSort3 desc";
        QTest::newRow("chronological") << 0 << true << 3 << true << "order by iExpNum";
        QTest::newRow("chronological desc v1") << 0 << false << 3 << false << "order by iExpNum desc";
        QTest::newRow("default without slot") << -1 << true << 0 << true << "order by iExpNum";
    }
    void orderClauses()
    {
        QFETCH(int, sortLang);
        QFETCH(bool, ascending);
        QFETCH(int, defaultSlot);
        QFETCH(bool, version2);
        QFETCH(QString, clause);
        QCOMPARE(TExpTable::OrderByFor(sortLang, ascending, defaultSlot, TSchemaDialect::Of(version2)), clause);
    }

    // The items are stored joined by "/", with empty items dropped. A blank first item is kept but
    // gets no slash after it, so {" ", "2"} is stored as " 2".
    void setLanguageOrder_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("stored");
        QTest::newRow("three") << QStringList{"2", "1", "3"} << "2/1/3";
        QTest::newRow("empty first") << QStringList{"", "2"} << "2";
        QTest::newRow("blank first") << QStringList{" ", "2"} << " 2";
        QTest::newRow("none") << QStringList{} << "";
    }
    void setLanguageOrder()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, stored);
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Ordered"), SlotsNamed({1, 2, 3}));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        E->SetLanguageOrder(items);
        // The brackets expose leading blanks. Because concatenating NULL gives NULL, "[]" for no
        // items proves that an empty string is stored and not NULL.
        QCOMPARE(SqlColumn(QStringLiteral("select '[' || cLangOrder || ']' from GLOS")), QStringList({'[' + stored + ']'}));
        // SetLanguageOrder posts the glossary row itself and leaves its dataset in browse.
        QCOMPARE(E->GlosTable->DataSet->State(), dsBrowse);
        // The glossary's own post hook ran: its sort key is there.
        QCOMPARE(SqlColumn(QStringLiteral("select cGlosSort from GLOS")), QStringList({Key("Ordered")}));
    }

    void postingFillsBlanksAndKeys()
    {
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Posting"), SlotsNamed({1, 2}));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        E->OpenAll();
        Append(*E, {{1, QStringLiteral("L'été")}});
        const QString T = E->TableName();
        // Slot 2 was never set, yet both of its columns hold a single blank. Slot 3 is not used,
        // so cExp3 stays NULL. The key of "L'été" is "L ETE": the apostrophe becomes a blank, the
        // accent is dropped and the letters are upper-cased.
        QCOMPARE(SqlColumn("select cExp1 || '|' || cSort1 || '|' || cExp2 || '|' || cSort2 || '|' || typeof(cExp3) from " + T),
                 QStringList({"L'été|L ETE| | |null"}));
        // The first row of a new table gets the number 1, read back into the dataset through the
        // auto-increment field.
        QCOMPARE(E->DataSet->FieldByName(QStringLiteral("iExpNum"))->AsInteger(), 1);
        // The computed key is also written into the dataset's sort field, not only into the
        // database.
        QCOMPARE(E->GetText(SortFieldName(1)), QStringLiteral("L ETE"));

        // Editing recomputes every key; blanks are kept as entered.
        E->DataSet->Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("Straße"));
        E->SetValue(ExpFieldName(2), QStringLiteral("  "));
        E->DataSet->Post();
        // "Straße" is keyed as "STRASSE". Slot 2 keeps the two blanks as entered, and its key is
        // those same two blanks.
        QCOMPARE(SqlColumn("select cSort1 || '|' || cExp2 || '|' || cSort2 from " + T), QStringList({"STRASSE|  |  "}));
        QCOMPARE(Key(QStringLiteral("ärger")), QStringLiteral("ARGER"));
    }

    // A new row is refused only when every slot equals the stored row. Letter case counts, blanks
    // around a stored value are not counted, and blanks in the posted value are. An unset slot 2
    // is not matched against a stored blank.
    void duplicates_data()
    {
        QTest::addColumn<bool>("check");
        QTest::addColumn<QStringList>("stored");  // slot 1, slot 2 of the stored row
        QTest::addColumn<QStringList>("posted");  // slot 1, slot 2 of the new row; a null string stays unset
        QTest::addColumn<bool>("refused");
        QTest::newRow("same") << true << QStringList{"cat", "chat"} << QStringList{"cat", "chat"} << true;
        QTest::newRow("check off") << false << QStringList{"cat", "chat"} << QStringList{"cat", "chat"} << false;
        QTest::newRow("letter case") << true << QStringList{"cat", "chat"} << QStringList{"Cat", "chat"} << false;
        QTest::newRow("stored trailing blank") << true << QStringList{"cat ", " chat"} << QStringList{"cat", "chat"} << true;
        QTest::newRow("posted trailing blank") << true << QStringList{"cat", "chat"} << QStringList{"cat ", "chat"} << false;
        QTest::newRow("one slot differs") << true << QStringList{"cat", "chat"} << QStringList{"cat", "chien"} << false;
        QTest::newRow("blank slot") << true << QStringList{"cat", " "} << QStringList{"cat", QString()} << false;
    }
    void duplicates()
    {
        QFETCH(bool, check);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, posted);
        QFETCH(bool, refused);
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Dups"), SlotsNamed({1, 2}));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        E->OpenAll();
        Append(*E, {{1, stored[0]}, {2, stored[1]}});
        // The check is turned on only after the first row is in, so the stored row itself is never
        // checked.
        TestDb().Config.CheckForDuplicateExpressions = check;
        // Slot 2 is set only when the row gives a non-null string, which is how the "blank slot"
        // row leaves it unset.
        QMap<int, QString> Row{{1, posted[0]}};
        if (!posted[1].isNull())
            Row[2] = posted[1];
        if (refused) {
            try {
                Append(*E, Row);
                QFAIL("the duplicate should be refused");
            } catch (const EDuplicatesNotAllowed &X) {
                QCOMPARE(X.Message(), QStringLiteral("Duplicate Expressions Not Allowed"));
            }
            // A refused insert is taken back: the dataset returns to browse and holds only the
            // stored row.
            QCOMPARE(E->DataSet->State(), dsBrowse);
            QCOMPARE(E->DataSet->RecordCount(), 1);
        } else {
            Append(*E, Row);
            QCOMPARE(E->DataSet->RecordCount(), 2);
        }
        // The database agrees with the dataset: a refused row never reaches the table.
        QCOMPARE(SqlColumn("select count(*) from " + E->TableName()), QStringList({refused ? "1" : "2"}));
    }

    void duplicateOnEdit()
    {
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Dups"), SlotsNamed({1, 2}));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        E->OpenAll();
        // Sorting by number ascending makes First and Last the first and second inserted rows.
        E->OpenSorted(0, true);
        Append(*E, {{1, "cat"}, {2, "chat"}});
        Append(*E, {{1, "dog"}, {2, "chien"}});
        TestDb().Config.CheckForDuplicateExpressions = true;
        // An unchanged row is not its own duplicate.
        E->DataSet->First();
        // Row 1 is set to the value it already holds. The duplicate check excludes the row being
        // edited, so this post passes.
        E->DataSet->Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("cat"));
        E->DataSet->Post();
        // Made equal to another row: refused, and the row returns to its stored values.
        E->DataSet->Last();
        E->DataSet->Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("cat"));
        E->SetValue(ExpFieldName(2), QStringLiteral("chat"));
        // Row 2 made equal to row 1 in both slots is refused.
        QVERIFY_THROWS_EXCEPTION(EDuplicatesNotAllowed, E->DataSet->Post());
        // After the refusal the edit is undone: the dataset is in browse, the field shows "dog"
        // again, and the database is unchanged.
        QCOMPARE(E->DataSet->State(), dsBrowse);
        QCOMPARE(E->GetText(ExpFieldName(1)), QStringLiteral("dog"));
        QCOMPARE(SqlColumn("select cExp1 from " + E->TableName() + " order by iExpNum"), QStringList({"cat", "dog"}));
    }

    // A plain search finds "CAT" anywhere in a sort key. A full-word search finds it as the whole
    // value, or bounded by blanks, the start or the end, with an optional following ". ? ! ; : ,",
    // which is why "(cat)", "cats" and "Bobcat" are missing. The "dog" row is found only through
    // slot 2.
    void searchCat_data()
    {
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("fullWord");
        QTest::addColumn<QStringList>("found"); // slot-1 values in the default order
        const QStringList Plain{"(cat)", "a cat! here", "black cat", "Bobcat", "Cat", "cat food", "cat,", "cat.", "CATALOG",
                                "cats", "dog", "scatter", "the cat sat"};
        const QStringList Full{"a cat! here", "black cat", "Cat", "cat food", "cat,", "cat.", "dog", "the cat sat"};
        QTest::newRow("plain, every slot") << -1 << false << Plain;
        // The negative lookahead removes the entries that begin with "dog", leaving the slot-1
        // hits.
        QTest::newRow("plain, slot 1") << 1 << false << QStringList(Plain).filter(QRegularExpression("^(?!dog)"));
        QTest::newRow("full word, every slot") << -1 << true << Full;
        QTest::newRow("full word, slot 1") << 1 << true << QStringList(Full).filter(QRegularExpression("^(?!dog)"));
        QTest::newRow("full word, slot 2") << 2 << true << QStringList{"dog"};
        QTest::newRow("unused slot") << 5 << false << QStringList{};
    }
    void searchCat()
    {
        QFETCH(int, lang);
        QFETCH(bool, fullWord);
        QFETCH(QStringList, found);
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Cats"), SlotsNamed({1, 2}));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        E->OpenAll();
        // Slot 2 is "x" on these twelve rows, so slot 2 matches only on the "dog" row, and "bird"
        // matches nowhere.
        for (const char *V : {"Cat", "CATALOG", "Bobcat", "scatter", "cat food", "black cat", "the cat sat", "cat.", "cat,",
                              "a cat! here", "cats", "(cat)"})
            Append(*E, {{1, QString::fromUtf8(V)}, {2, QStringLiteral("x")}});
        Append(*E, {{1, QStringLiteral("dog")}, {2, QStringLiteral("cat")}});
        Append(*E, {{1, QStringLiteral("bird")}, {2, QStringLiteral("oiseau")}});
        // Search returns whether it found any row, and its dataset then holds exactly those rows
        // in the default order.
        QCOMPARE(E->Search(lang, QStringLiteral("cat"), fullWord), !found.isEmpty());
        QCOMPARE(Values(*E, ExpFieldName(1)), found);
        // Searching does not change the sort, which stays on the default slot 1.
        QCOMPARE(E->OrderByClause, QStringLiteral("order by upper(cSort1)"));
        // Search's queued parameters are used up once it has run.
        QVERIFY(E->ParamQueue.isEmpty());
    }

    // SearchRows hands on the rows Search lists, in its order (equal sort texts by
    // number), with the same numbers and expressions, a NULL expression included;
    // also when the glossary is searched as on a version-1 database, where the rows
    // are those of Search's own result.
    void searchRowsAsSearch_data()
    {
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("fullWord");
        QTest::addColumn<bool>("version2");
        for (const bool Version2 : {true, false}) {
            const QString Format = Version2 ? QStringLiteral("version 2, ") : QStringLiteral("version 1, ");
            QTest::newRow(qPrintable(Format + "plain, every slot")) << -1 << false << Version2;
            QTest::newRow(qPrintable(Format + "plain, slot 2")) << 2 << false << Version2;
            QTest::newRow(qPrintable(Format + "full word, every slot")) << -1 << true << Version2;
            QTest::newRow(qPrintable(Format + "nothing found")) << 3 << false << Version2;
        }
    }
    void searchRowsAsSearch()
    {
        QFETCH(int, lang);
        QFETCH(bool, fullWord);
        QFETCH(bool, version2);
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Cats"), SlotsNamed({1, 2, 3}));
        {
            auto E = MakeTable<TExpTable>(TestDb(), Num);
            E->OpenAll();
            for (const char *V : {"CAT", "the cat", "Bobcat", "dog", "cat", "cat food", "Cat", "bird", "cats"})
                Append(*E,
                       {{1, QString::fromUtf8(V)}, {2, QStringLiteral("%1 cat").arg(QString::fromUtf8(V))}, {3, "x"}});
        }
        // A NULL expression cannot come from posting, which fills blanks, so it is written
        // directly into the row "cats".
        TestDb().Connection->ExecDirect(QStringLiteral("update EXP%1 set cExp2 = NULL where cExp1 = 'cats'").arg(Num));

        auto Listed = MakeTable<TExpTable>(TestDb(), Num);
        auto Handed = MakeTable<TExpTable>(TestDb(), Num);
        // Only the objects' dialect is switched, while the file stays version 2, so both search
        // methods build version-1 SQL against the same rows.
        if (!version2) {
            Listed->Dialect = TSchemaDialect::Of(false);
            Handed->Dialect = TSchemaDialect::Of(false);
        }
        const bool Found = Listed->Search(lang, QStringLiteral("cat"), fullWord);
        const QStringList Names{QStringLiteral("iExpNum"), ExpFieldName(1), ExpFieldName(2), ExpFieldName(3)};
        QList<QVariantList> Expected;
        // The expected rows are read from Search's dataset: the number and the three expressions
        // of each row, in the dataset's order.
        const TDbDataSet *L = Listed->DataSet;
        for (int Row = 0; Row < L->RecordCount(); ++Row) {
            QVariantList Values;
            for (const QString &N : Names)
                Values << L->ValueAt(Row, L->FieldByName(N));
            Expected << Values;
        }
        QCOMPARE(Found, !Expected.isEmpty());

        QList<QVariantList> Rows;
        QStringList Texts;
        // SearchRows calls the callback once for each found row and returns whether it found any.
        // The values are indexed by Handed's own field numbers, so SearchRows must set up those
        // fields.
        QCOMPARE(Handed->SearchRows(
                     lang, QStringLiteral("cat"), fullWord,
                     [&](const TDbRowView &Row) {
                         QVariantList Values;
                         for (const QString &N : Names) {
                             const int No = Handed->DataSet->FieldByName(N)->FieldNo();
                             Values << Row.Value(No);
                             // IsNull must agree with the value it hands on, which matters for the
                             // NULL cExp2 of "cats".
                             QCOMPARE(Row.IsNull(No), DbValue::IsNull(Values.last()));
                         }
                         Rows << Values;
                         // The text of slot 2 must equal TDbField::TextOf of the same value,
                         // including the NULL.
                         Texts << Row.Text(Handed->DataSet->FieldByName(ExpFieldName(2))->FieldNo()).toString();
                     }),
                 Found);
        QCOMPARE(Rows, Expected);
        QStringList ExpectedTexts;
        for (const QVariantList &Values : Expected)
            ExpectedTexts << TDbField::TextOf(Values[2]);
        QCOMPARE(Texts, ExpectedTexts);
        // Slot 3 holds only "x" and finds nothing. Every other row set has more than three rows,
        // so the order checks below are meaningful.
        if (lang != 3)
            QVERIFY(Expected.size() > 3);
        // Equal sort texts come by number.
        for (int I = 1; version2 && I < Expected.size(); ++I)
            if (Expected[I][1].toString().compare(Expected[I - 1][1].toString(), Qt::CaseInsensitive) == 0)
                QVERIFY(Expected[I][0].toLongLong() > Expected[I - 1][0].toLongLong());
        QVERIFY(Handed->ParamQueue.isEmpty());
    }

    void searchWhereClause_data()
    {
        QTest::addColumn<QList<int>>("used");
        QTest::addColumn<bool>("fullWord");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("params");
        // A plain search adds one "like" per used slot, joined by "or", with the sort key wrapped
        // in "%". The parameters are numbered across all slots: slot 1 gets Param1 and slot 3 gets
        // Param2.
        QTest::newRow("plain 1 and 3") << QList<int>{1, 3} << false << "where cSort1 like :Param1 or cSort3 like :Param2"
                                       << QStringList{"%CAT%", "%CAT%"};
        QTest::newRow("plain 2 and 7") << QList<int>{2, 7} << false << "where cSort2 like :Param1 or cSort7 like :Param2"
                                       << QStringList{"%CAT%", "%CAT%"};
        QStringList Terms1, Terms3, Params;
        // Sixteen patterns per slot: the word at the start before a blank, the whole value, at the
        // end after a blank, inside between blanks, and at the start or after a blank followed by
        // each of six punctuation marks.
        const QStringList Patterns{"CAT %", "CAT", "% CAT", "% CAT %", "CAT.%", "CAT?%", "CAT!%", "CAT;%", "CAT:%", "CAT,%",
                                   "% CAT.%", "% CAT?%", "% CAT!%", "% CAT;%", "% CAT:%", "% CAT,%"};
        for (int I = 1; I <= 16; ++I) {
            // The second pattern is the whole value, so it is compared with "=" instead of "like".
            const QString Op = I == 2 ? QStringLiteral(" = ") : QStringLiteral(" like ");
            Terms1 << QStringLiteral("cSort1") + Op + QStringLiteral(":Param%1").arg(I);
            // Slot 3's parameters continue after slot 1's: Param17 to Param32.
            Terms3 << QStringLiteral("cSort3") + Op + QStringLiteral(":Param%1").arg(I + 16);
        }
        QTest::newRow("full 1 and 3") << QList<int>{1, 3} << true
                                      << "where (" + Terms1.join(" or ") + ") or (" + Terms3.join(" or ") + ")"
                                      << Patterns + Patterns;
    }
    void searchWhereClause()
    {
        QFETCH(QList<int>, used);
        QFETCH(bool, fullWord);
        QFETCH(QString, where);
        QFETCH(QStringList, params);
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Where"), SlotsNamed(used));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        // The table is empty, so Search returns false, but the where clause and its parameters are
        // still built and can be inspected.
        QVERIFY(!E->Search(-1, QStringLiteral("cat"), fullWord));
        QCOMPARE(E->WhereClause, where);
        QStringList Bound;
        // The parameters are named Param1 onwards in binding order, and their values must equal
        // the patterns in that order.
        for (int I = 0; I < E->Query->ParamCount(); ++I) {
            QCOMPARE(E->Query->Params(I).Name, QStringLiteral("Param%1").arg(I + 1));
            Bound << E->Query->Params(I).Value.toString();
        }
        QCOMPARE(Bound, params);
    }

    void awkwardSearchTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fullWord");
        QTest::addColumn<QStringList>("found");
        // The search text is not escaped for "like", so "%" matches every row and "_" matches any
        // one character. Empty text gives the pattern "%%", which also matches every row.
        QTest::newRow("percent matches all") << "%" << false << QStringList{"bat", "cat", "cut", "l'été"};
        QTest::newRow("underscore is one character") << "c_t" << false << QStringList{"cat", "cut"};
        QTest::newRow("empty text") << "" << false << QStringList{"bat", "cat", "cut", "l'été"};
        // "l'ete" is keyed as "L ETE", the same key as "l'été", so the full-word search finds it
        // as the whole value.
        QTest::newRow("apostrophe becomes a blank") << "l'ete" << true << QStringList{"l'été"};
        // The text is bound as a parameter, so the quote only finds nothing, and GLOS still has
        // its one row at the end.
        QTest::newRow("quote in text") << "'; drop table GLOS; --" << false << QStringList{};
        // 10000 characters stay below the byte limit that searchTextTooLong checks: 10000 × 3 + 2
        // = 30002 bytes even for the three-byte character.
        QTest::newRow("10000 characters") << QString(10000, QLatin1Char('x')) << false << QStringList{};
        QTest::newRow("10000 characters full word") << QString(10000, QLatin1Char('c')) << true << QStringList{};
        QTest::newRow("10000 non-latin characters") << QString(10000, QChar(0x65E5)) << false << QStringList{};
    }
    void awkwardSearchTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, fullWord);
        QFETCH(QStringList, found);
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Awkward"), SlotsNamed({1}));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        E->OpenAll();
        for (const char *V : {"cat", "cut", "bat", "l'été"})
            Append(*E, {{1, QString::fromUtf8(V)}});
        QCOMPARE(E->Search(-1, text, fullWord), !found.isEmpty());
        QCOMPARE(Values(*E, ExpFieldName(1)), found);
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from GLOS")), QStringList({"1"}));
    }

    void fullWordLimitOnVersion1_data()
    {
        QTest::addColumn<int>("languages");
        QTest::addColumn<bool>("version2");
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("fullWord");
        QTest::addColumn<bool>("refused");
        // On the version-1 format, a full-word search over every slot is refused from seven
        // languages upwards. Six languages, a single slot, a plain search or version 2 are all
        // allowed.
        QTest::newRow("six, every slot") << 6 << false << -1 << true << false;
        QTest::newRow("seven, every slot") << 7 << false << -1 << true << true;
        QTest::newRow("twelve, every slot") << 12 << false << -1 << true << true;
        QTest::newRow("seven, one slot") << 7 << false << 7 << true << false;
        QTest::newRow("seven, plain") << 7 << false << -1 << false << false;
        QTest::newRow("seven, version 2") << 7 << true << -1 << true << false;
    }
    void fullWordLimitOnVersion1()
    {
        QFETCH(int, languages);
        QFETCH(bool, version2);
        QFETCH(int, lang);
        QFETCH(bool, fullWord);
        QFETCH(bool, refused);
        NewDatabase();
        QList<int> Slots;
        for (int N = 1; N <= languages; ++N)
            Slots << N;
        const int Num = NewGlossaryInSlots(QStringLiteral("Many"), SlotsNamed(Slots));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        E->OpenAll();
        QMap<int, QString> Row;
        for (int N = 1; N <= languages; ++N)
            Row[N] = QStringLiteral("cat %1").arg(N);
        Append(*E, Row);
        // The dialect is switched only after the row is in, so the row is posted as version 2 and
        // searched as version 1.
        E->Dialect = TSchemaDialect::Of(version2);
        if (!refused) {
            QVERIFY(E->Search(lang, QStringLiteral("cat"), fullWord));
            QCOMPARE(E->DataSet->RecordCount(), 1);
            return;
        }
        // A search that finds nothing runs first, so the refused search follows an existing where
        // clause.
        QVERIFY(E->Search(1, QStringLiteral("dog"), false) == false);
        try {
            E->Search(lang, QStringLiteral("cat"), fullWord);
            QFAIL("the search should be refused");
        } catch (const ETooManyFieldsFullWordSearch &X) {
            QCOMPARE(X.Message(), QStringLiteral("Too Many Languages For Full Word Search"));
        }
        // The refused search leaves nothing behind: the object opens and re-sorts as usual.
        QVERIFY(E->ParamQueue.isEmpty());
        // The refused search also clears the previous search's clause. A sort that still kept
        // "dog" would find no row, so the count of 1 below proves the clause is gone.
        QCOMPARE(E->WhereClause, QString());
        QVERIFY(E->OpenSorted(2, false));
        QCOMPARE(E->DataSet->RecordCount(), 1);
        QVERIFY(E->OpenAll());
        QVERIFY(E->Search(1, QStringLiteral("cat"), true));
    }

    // SQLite refuses a like pattern of more than 50,000 UTF-8 bytes with a message of
    // its own. The search refuses it first with ours, measured on the patterns it
    // builds: from the sort key, which may be longer than the text, and with the
    // full word search's extra characters.
    void searchTextTooLong_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("fullWord");
        QTest::addColumn<bool>("refused");
        const QString Cjk = QStringLiteral("日");     // 3 bytes in UTF-8
        const QString Turned = QStringLiteral("ɐ");  // 2 bytes; its sort key, Ɐ, has 3
        QTest::newRow("plain at the limit") << Cjk << 16666 << -1 << false << false;
        QTest::newRow("plain over the limit") << Cjk << 16667 << -1 << false << true;
        QTest::newRow("plain over, one language") << Cjk << 16667 << 1 << false << true;
        QTest::newRow("full word at the limit") << Cjk << 16665 << -1 << true << false;
        QTest::newRow("full word over the limit") << Cjk << 16666 << 1 << true << true;
        QTest::newRow("sort key over the limit") << Turned << 16667 << -1 << false << true;
    }
    void searchTextTooLong()
    {
        QFETCH(QString, unit);
        QFETCH(int, count);
        QFETCH(int, lang);
        QFETCH(bool, fullWord);
        QFETCH(bool, refused);
        NewDatabase();
        // The expected numbers above assume the connection's limit of 50000 bytes.
        QCOMPARE(TestDb().Connection->LikePatternLimit(), 50000);
        const int Num = NewGlossaryInSlots(QStringLiteral("Long"), SlotsNamed({1, 2}));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        E->OpenAll();
        const QString Text = unit.repeated(count);
        Append(*E, {{1, Text}, {2, QStringLiteral("x")}});
        if (!refused) {
            QVERIFY(E->Search(lang, Text, fullWord));
            QCOMPARE(E->DataSet->RecordCount(), 1);
            return;
        }
        try {
            E->Search(lang, Text, fullWord);
            QFAIL("the search should be refused");
        } catch (const ESearchTextTooLong &X) {
            QCOMPARE(X.Message(), QStringLiteral("Search Text Too Long"));
        }
        QVERIFY(E->ParamQueue.isEmpty());
        QCOMPARE(E->WhereClause, QString());
        // After a refusal the object still opens and searches normally.
        QVERIFY(E->OpenAll());
        QVERIFY(E->Search(2, QStringLiteral("x"), true));
    }

    void reSortKeepsSearch()
    {
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Resort"), SlotsNamed({1, 2}));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        E->OpenAll();
        Append(*E, {{1, "cat a"}, {2, "z"}});
        Append(*E, {{1, "dog"}, {2, "y"}});
        Append(*E, {{1, "cat b"}, {2, "x"}});
        Append(*E, {{1, "cat c"}, {2, "y"}});
        // A full-word search on slot 1 keeps the three "cat" rows and leaves out "dog".
        QVERIFY(E->Search(1, QStringLiteral("cat"), true));
        QCOMPARE(Values(*E, ExpFieldName(1)), QStringList({"cat a", "cat b", "cat c"}));
        // Sorting again keeps the search. Slot 2 descending orders z, y, x, which gives "cat a",
        // "cat c", "cat b".
        QVERIFY(E->OpenSorted(2, false));
        QCOMPARE(Values(*E, ExpFieldName(1)), QStringList({"cat a", "cat c", "cat b"}));
        // By number descending, the kept rows 4, 3 and 1 give "cat c", "cat b", "cat a".
        QVERIFY(E->OpenSorted(0, false));
        QCOMPARE(Values(*E, ExpFieldName(1)), QStringList({"cat c", "cat b", "cat a"}));
        // OpenAll drops the search and shows all four rows.
        QVERIFY(E->OpenAll());
        QCOMPARE(E->DataSet->RecordCount(), 4);
    }

    void searchWithoutLanguages()
    {
        NewDatabase();
        // A glossary with no used slot: the table has no language fields to sort on or to search.
        const int Num = NewGlossaryInSlots(QStringLiteral("Empty"), {});
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        QVERIFY(!E->OpenAll());
        QCOMPARE(E->OrderByClause, QStringLiteral("order by iExpNum"));
        // With no language there is nothing to search, so both kinds of search find nothing and
        // neither fails.
        QVERIFY(!E->Search(-1, QStringLiteral("cat"), true));
        QVERIFY(!E->Search(-1, QStringLiteral("cat"), false));
        TestDb().Config.CheckForDuplicateExpressions = true;
        // Two rows with no expression fields are both stored, even with the duplicate check on.
        Append(*E, {});
        Append(*E, {});
        QCOMPARE(SqlColumn("select count(*) from " + E->TableName()), QStringList({"2"}));
    }

    // The advice of the message follows the folder: a backup copy to open when there is one.
    void missingExpressionTable_data()
    {
        QTest::addColumn<bool>("WithCopy");
        QTest::addColumn<QString>("Advice");
        QTest::newRow("a backup copy") << true
                                       << "Open a backup copy of the database (a file whose name holds "
                                          "\"_qvdl_backup_\") to get them back.";
        QTest::newRow("no backup copy") << false << "There is no backup copy of it in its folder.";
    }
    void missingExpressionTable()
    {
        QFETCH(bool, WithCopy);
        QFETCH(QString, Advice);
        NewDatabase();
        // The file name holds "_qvdl_backup_" and lies in the test folder, which is where the
        // message looks for a copy.
        const QString Copy = Dir.filePath(QStringLiteral("exp_qvdl_backup_20240101_000000.qvdl2"));
        // The copy is removed whatever the outcome, so it cannot change the advice given in the
        // next row.
        const auto RemoveCopy = qScopeGuard([&] { QFile::remove(Copy); });
        if (WithCopy)
            WriteFile(Copy, "a copy");
        const int Num = NewGlossaryInSlots(QStringLiteral("Broken"), SlotsNamed({1}));
        // The table is dropped after the glossary is made, so the glossary row names a table that
        // no longer exists.
        TestDb().Connection->ExecDirect(QStringLiteral("drop table EXP%1").arg(Num));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        // The failure repeats on a second attempt with the same message, and each failed search
        // leaves no queued parameters behind.
        for (int Attempt = 0; Attempt < 2; ++Attempt) {
            try {
                E->OpenAll();
                QFAIL("the table is missing");
            } catch (const EDatabaseError &X) {
                QCOMPARE(X.Message(), QStringLiteral("The expressions of this glossary (table EXP%1) are missing from "
                                                     "the database, which is damaged. ")
                                              .arg(Num)
                                          + Advice);
            }
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, E->Search(-1, QStringLiteral("cat"), false));
            QVERIFY(E->ParamQueue.isEmpty());
        }
    }

    void unlimitedWidthFieldsOnVersion1()
    {
        NewDatabase();
        // wqmAlwaysUnlimited gives the glossary unlimited-width expressions, which MemoExp reports
        // below.
        const int Num = NewGlossaryInSlots(QStringLiteral("Wide"), SlotsNamed({1, 2}), QVariant(), wqmAlwaysUnlimited);
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        QVERIFY(E->MemoExp());
        E->OpenAll();
        Append(*E, {{1, "long text"}});
        // On version 2 the expression field is still a wide string, even for an unlimited
        // glossary.
        QCOMPARE(E->DataSet->FieldByName(ExpFieldName(1))->DataType(), TFieldType::ftWideString);
        // The same table, read as version 1, types the expression and sort fields as wide memo and
        // the key as auto-increment.
        E->Dialect = TSchemaDialect::Of(false);
        QVERIFY(E->OpenAll());
        const TDbField *F = E->DataSet->FieldByName(ExpFieldName(1));
        QCOMPARE(F->DataType(), TFieldType::ftWideMemo);
        QCOMPARE(E->DataSet->FieldByName(SortFieldName(1))->DataType(), TFieldType::ftWideMemo);
        // A memo field's DisplayText is empty, while GetText still returns the stored text.
        QCOMPARE(F->DisplayText(), QString());
        QCOMPARE(E->GetText(ExpFieldName(1)), QStringLiteral("long text"));
        QCOMPARE(E->DataSet->FieldByName(QStringLiteral("iExpNum"))->DataType(), TFieldType::ftAutoInc);
        QCOMPARE(E->DataSet->FieldByName(ExpFieldName(1))->Size(), 255);
    }

    void postsSurviveSchemaChanges()
    {
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Changing"), SlotsNamed({1, 2}));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        // A second object changes the schema while E keeps its open dataset and goes on posting.
        auto Schema = MakeTable<TExpTable>(TestDb(), Num);
        E->OpenAll();
        Append(*E, {{1, "one"}, {2, "un"}});
        // Removing slot 2 blanks cExp2 in every row, and adding slot 3 only builds its index. E's
        // next post still writes to the existing columns.
        Schema->RemoveLanguage(2);
        Schema->AddLanguage(3);
        Append(*E, {{1, "two"}, {2, "deux"}});
        TestDb().Connection->StartTransaction();
        Append(*E, {{1, "three"}, {2, "trois"}});
        // The rollback takes back the "three" row posted inside the transaction.
        TestDb().Connection->Rollback();
        Schema->DropTable();
        // With the table dropped, the post fails with a database error, and the insert stays
        // pending until Cancel.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Append(*E, {{1, "lost"}}));
        E->DataSet->Cancel();
        // The table is made again from the glossary row held by Schema's glossary dataset, and it
        // starts empty.
        Schema->CreateTable(*Schema->GlosTable->DataSet);
        Append(*E, {{1, "four"}, {2, "quatre"}});
        // Only "four" is left: the earlier rows went with the dropped table and "three" was rolled
        // back.
        QCOMPARE(SqlColumn("select group_concat(cExp1 || '=' || cExp2, ',') from " + E->TableName()), QStringList({"four=quatre"}));
        E->OpenAll();
        QCOMPARE(Values(*E, ExpFieldName(1)), QStringList({"four"}));
    }

    // Two windows on one glossary: window B changes the second row first, then window
    // A, which still shows the row as it read it, edits or deletes it. A write lands
    // only on the row as A read it, for the fields it writes (and, deleting, the values
    // it showed); otherwise it is refused and A keeps what the user typed.
    void writesLandOnlyOnTheRowAsRead_data()
    {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("stored");
        const QStringList Reused{"one=un", "new=neu"};
        // B deletes row 2 and inserts a new row that gets the number 2 again. A's edit and A's
        // delete both find that number with other values and are refused.
        QTest::newRow("number reused, edit") << "reuse" << false << true << Reused;
        QTest::newRow("number reused, delete") << "reuse" << true << true << Reused;
        QTest::newRow("same cell, edit") << "same cell" << false << true << QStringList{"one=un", "theirs=deux"};
        QTest::newRow("same cell, delete") << "same cell" << true << true << QStringList{"one=un", "theirs=deux"};
        // B changed only cExp2, so A's edit of cExp1 lands and keeps B's value. A delete compares
        // every value A showed, so it is refused.
        QTest::newRow("other cell, edit") << "other cell" << false << false << QStringList{"one=un", "mine=theirs"};
        QTest::newRow("other cell, delete") << "other cell" << true << true << QStringList{"one=un", "two=theirs"};
        QTest::newRow("unchanged, edit") << "none" << false << false << QStringList{"one=un", "mine=deux"};
        QTest::newRow("unchanged, delete") << "none" << true << false << QStringList{"one=un"};
    }
    void writesLandOnlyOnTheRowAsRead()
    {
        QFETCH(QString, theirs);
        QFETCH(bool, deleting);
        QFETCH(bool, refused);
        QFETCH(QStringList, stored);
        NewDatabase();
        // The check is off so that B's and A's writes are judged only by the row comparison.
        TestDb().Config.CheckForDuplicateExpressions = false;
        const int Num = NewGlossaryInSlots(QStringLiteral("Medical"), SlotsNamed({1, 2}));
        AddExpressionRows(Num, {{"one", "un"}, {"two", "deux"}});
        auto A = MakeTable<TExpTable>(TestDb(), Num);
        auto B = MakeTable<TExpTable>(TestDb(), Num);
        // Both objects read all rows by number before either of them writes.
        A->SelectAll();
        A->OpenSorted(0, true);
        B->SelectAll();
        B->OpenSorted(0, true);
        // What A shows is what it has read.
        QCOMPARE(Values(*A, ExpFieldName(1)), QStringList({"one", "two"}));
        B->DataSet->Last();
        if (theirs == QLatin1String("reuse")) {
            B->DataSet->Delete();
            Append(*B, {{1, "new"}, {2, "neu"}});
            // The new row takes the freed number 2, so only its values tell it apart from the row
            // A read.
            QCOMPARE(B->DataSet->FieldByName(QStringLiteral("iExpNum"))->AsInteger(), 2);
        } else if (theirs != QLatin1String("none")) {
            B->DataSet->Edit();
            B->SetValue(ExpFieldName(theirs == QLatin1String("same cell") ? 1 : 2), QStringLiteral("theirs"));
            B->DataSet->Post();
        }

        A->DataSet->Last();
        const auto Write = [&] {
            if (deleting) {
                A->DataSet->Delete();
                return;
            }
            A->DataSet->Edit();
            A->SetValue(ExpFieldName(1), QStringLiteral("mine"));
            A->DataSet->Post();
        };
        if (refused) {
            try {
                Write();
                QFAIL("the write went through");
            } catch (const EDatabaseError &X) {
                QCOMPARE(X.Message(), QStringLiteral("Record not found or changed by another user"));
            }
            QCOMPARE(A->DataSet->RecordCount(), 2);
            if (!deleting) {
                // A refused edit stays in edit with the typed "mine", so the user's input is not
                // lost.
                QCOMPARE(A->DataSet->State(), dsEdit);
                QCOMPARE(A->GetText(ExpFieldName(1)), QStringLiteral("mine"));
            }
        } else {
            Write();
        }
        QCOMPARE(SqlColumn("select cExp1 || '=' || cExp2 from " + A->TableName() + " order by iExpNum"), stored);
    }

    // Texts are stored exactly as given, whatever code points they begin with: a
    // leading U+FEFF or U+FFFE is no byte-order mark to the database.
    void textsAreStoredAsGiven_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("U+FFFE first") << QString(QChar(0xFFFE)) + QStringLiteral("abc");
        QTest::newRow("U+FEFF first") << QString(QChar(0xFEFF)) + QStringLiteral("abc");
        QTest::newRow("U+FEFF alone") << QString(QChar(0xFEFF));
        QTest::newRow("U+FFFE alone") << QString(QChar(0xFFFE));
        QTest::newRow("two marks") << QString(QChar(0xFEFF)) + QChar(0xFFFE) + QStringLiteral("x");
        QTest::newRow("marks inside") << QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b") + QChar(0xFEFF);
        QTest::newRow("beyond U+FFFF") << QString::fromUcs4(U"\U0001F600 smile");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x");
        QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) + QStringLiteral("end");
    }
    void textsAreStoredAsGiven()
    {
        QFETCH(QString, text);
        // The UTF-16 big-endian units the database holds, as hex.
        const auto Units = [](const QString &S) {
            QByteArray B;
            for (QChar C : S)
                B.append(char(C.unicode() >> 8)).append(char(C.unicode() & 0xFF));
            return QString::fromLatin1(B.toHex().toUpper());
        };
        NewDatabase();
        TestDb().Config.CheckForDuplicateExpressions = false;
        const int Num = NewGlossaryInSlots(text + QStringLiteral(" glossary"), SlotsNamed({1, 2}));
        // The glossary name, written through the glossary table, is checked against the same
        // units.
        QCOMPARE(SqlColumn(QStringLiteral("select hex(cGlosName) from GLOS")), QStringList({Units(text + QStringLiteral(" glossary"))}));
        auto E = MakeTable<TExpTable>(TestDb(), Num);
        E->OpenAll();
        // Inserted, and written by an edit.
        Append(*E, {{1, text}, {2, QStringLiteral("x")}});
        // The second row becomes current, and the edit below overwrites its "other" with the
        // doubled text.
        Append(*E, {{1, QStringLiteral("other")}, {2, QStringLiteral("x")}});
        E->DataSet->Edit();
        E->SetValue(ExpFieldName(1), text + text);
        E->DataSet->Post();
        const QString Table = E->TableName();
        QCOMPARE(SqlColumn("select hex(cExp1) from " + Table + " order by iExpNum"), QStringList({Units(text), Units(text + text)}));
        // The sort keys are checked the same way, against Key of each text.
        QCOMPARE(SqlColumn("select hex(cSort1) from " + Table + " order by iExpNum"),
                 QStringList({Units(Key(text)), Units(Key(text + text))}));

        // Read back by another table object, and found by searching for it.
        auto Fresh = MakeTable<TExpTable>(TestDb(), Num);
        Fresh->SelectAll();
        Fresh->OpenSorted(0, true);
        QCOMPARE(Values(*Fresh, ExpFieldName(1)), QStringList({text, text + text}));
        // A plain search for the doubled text finds only the second row.
        QVERIFY(Fresh->Search(1, text + text, false));
        QCOMPARE(Values(*Fresh, ExpFieldName(1)), QStringList({text + text}));
    }

    // Tables with defined fields read the same values as tables whose fields come from the result.
    void definedFieldsReadLikeResultFields()
    {
        NewDatabase();
        // The rows put integers, reals, empty values and blobs into the text and blob columns, so
        // both ways of reading meet every storage class.
        TestDb().Connection->ExecDirect(QStringLiteral("create table V (k Integer Primary Key, t WideChar, b Blob)"));
        const QStringList Rows{"null, null", "'', x''", "' ', x'00ff'", "'Ā 日本 \U0001F600', null", "12, 3", "1.5, 'text'"};
        for (const QString &R : Rows)
            TestDb().Connection->ExecDirect(QStringLiteral("insert into V (t, b) Values (%1)").arg(R));
        TDbQuery Defined(TestDb().Connection.get());
        // Defined declares its field types before opening, while FromResult takes them from the
        // first result.
        Defined.AddField(QStringLiteral("k"), TFieldType::ftInteger);
        Defined.AddField(QStringLiteral("t"), TFieldType::ftWideString, 2000);
        Defined.AddField(QStringLiteral("b"), TFieldType::ftBlob);
        Defined.SetSQL(QStringLiteral("select * from V where k > :Low order by k"));
        Defined.ParamByName(QStringLiteral("Low")).DataType = TFieldType::ftInteger;
        Defined.ParamByName(QStringLiteral("Low")).Value = 0;
        TDbQuery FromResult(TestDb().Connection.get());
        FromResult.SetSQL(Defined.SQL());
        FromResult.ParamByName(QStringLiteral("Low")).DataType = TFieldType::ftInteger;
        FromResult.ParamByName(QStringLiteral("Low")).Value = 0;
        Defined.Open();
        FromResult.Open();
        QCOMPARE(Defined.RecordCount(), Rows.size());
        QCOMPARE(FromResult.RecordCount(), Rows.size());
        for (int Row = 0; Row < Rows.size(); ++Row)
            for (const char *Name : {"k", "t", "b"}) {
                const QVariant A = Defined.ValueAt(Row, Defined.FieldByName(QLatin1String(Name)));
                QVariant B = FromResult.ValueAt(Row, FromResult.FieldByName(QLatin1String(Name)));
                // An integer stored in the text column reads as a number from the result, so it is
                // made text before comparing. 12 becomes "12".
                if (QLatin1String(Name) == QLatin1String("t") && B.isValid() && B.typeId() != QMetaType::QString)
                    B = QVariant(B.toString()); // a text field holds text
                QCOMPARE(A.isValid(), B.isValid());
                QCOMPARE(A.typeId(), B.typeId());
                QCOMPARE(A, B);
            }
        // The empty text of row 1 reads as an empty string and not as null.
        QCOMPARE(Defined.ValueAt(1, Defined.FieldByName(QStringLiteral("t"))).toString(), QString(""));
        QVERIFY(!Defined.ValueAt(1, Defined.FieldByName(QStringLiteral("t"))).toString().isNull());
        QCOMPARE(Defined.ValueAt(4, Defined.FieldByName(QStringLiteral("t"))).toString(), QStringLiteral("12"));
        // Errors read the same way too.
        Defined.Close();
        // Both queries are closed before their SQL is replaced, and both open a table that does
        // not exist.
        Defined.SetSQL(QStringLiteral("select * from Missing"));
        FromResult.Close();
        FromResult.SetSQL(QStringLiteral("select * from Missing"));
        QString DefinedError, ResultError;
        try {
            Defined.Open();
        } catch (const EDatabaseError &X) {
            DefinedError = X.Message();
        }
        try {
            FromResult.Open();
        } catch (const EDatabaseError &X) {
            ResultError = X.Message();
        }
        QCOMPARE(DefinedError, QStringLiteral("no such table: Missing"));
        QCOMPARE(DefinedError, ResultError);
    }

    void splitLanguageOrder_data()
    {
        // The text is split on "/". A trailing empty piece is dropped, inner empty pieces are
        // kept, pieces are not trimmed, and blank text gives no pieces, so "/" gives one empty
        // piece.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("three") << "en/fr/de" << QStringList{"en", "fr", "de"};
        QTest::newRow("trailing") << "en/fr/" << QStringList{"en", "fr"};
        QTest::newRow("empty piece") << "a//b" << QStringList{"a", "", "b"};
        QTest::newRow("blanks") << "   " << QStringList{};
        QTest::newRow("untrimmed") << " 3 /1" << QStringList{" 3 ", "1"};
        QTest::newRow("slash only") << "/" << QStringList{""};
    }
    void splitLanguageOrder()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QCOMPARE(TExpTable::SplitLanguageOrder(text), pieces);
    }
};

// The moc include follows because the Q_OBJECT class is declared in this .cpp file.
QV_TEST_MAIN(TestExpressions)
#include "tst_expressions.moc"
