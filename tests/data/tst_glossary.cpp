// The glossary table on real version-2 files: schema, upgrade, naming rules,
// the width question, font codes and the life cycle of a glossary's expression table.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/GlosColumns.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Runs raw SQL straight on the test database's connection, outside any table object. The tests use
// it to build old schemas, plant triggers, views or indexes that make a later write fail, and
// remove them again.
void Exec(const QString &Sql)
{
    TestDb().Connection->ExecDirect(Sql);
}

// Lists the names of the indexes on one table, sorted by name. The sorting is what lets tests
// compare against fixed lists such as {EXP1_1, EXP1_3, EXP1_PRI}.
QStringList IndexesOf(const QString &Table)
{
    return SqlColumn(QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name = '%1' order by name").arg(Table));
}

QStringList ColumnsOf(const QString &Table)
{
    QSqlQuery Q(TestDb().Connection->Database());
    Q.exec(QStringLiteral("pragma table_info(%1)").arg(Table));
    QStringList R;
    while (Q.next())
        R << Q.value(1).toString();
    return R;
}

using TLangs = QMap<int, QString>;

// Posts (or deletes) a row that the database refuses with a message containing Part.
void PostFails(TDbDataSet *D, const QString &Part, bool Deleting = false)
{
    // Only EDatabaseError is caught here. Any other exception, such as EAbort from a declined
    // dialog, leaves this helper and fails the calling test.
    try {
        if (Deleting)
            D->Delete();
        else
            D->Post();
        // Reached only when the write went through, which is itself the failure being tested.
        QFAIL("the write should fail");
    } catch (const EDatabaseError &E) {
        // The full database message is printed when it lacks the expected part, so a different
        // refusal is easy to tell apart.
        QVERIFY2(E.Message().contains(Part), qPrintable(E.Message()));
    }
}

// One language slot's default font record, 12 bytes as stored. insertCreatesExpressionTable
// expects it repeated once for each of the twelve slots in cFontAttr.
QByteArray DefaultRecordBytes()
{
    return QByteArray::fromHex("00000000FFFFFFFF00000000");
}

} // namespace

// Exercises the GLOS table through TGlosTable and TExpTable against real version-2 database files.
// Each test function builds its own database, and cleanup ends it. The tests check the stored
// schema and the upgrade that adds font codes. They also check naming and blank-name rules, the
// width question, the font code and font attribute columns, and the creation, change and drop of
// each glossary's EXP table.
class TestGlossary : public TDatabaseTest {
    Q_OBJECT

    void NewDatabase(const QString &Name = QStringLiteral("glos.qvdl2")) { TDatabaseTest::NewDatabase(Name); }

private:
    // A database whose GLOS predates the font codes, with one glossary; Extra is
    // added to its columns.
    void OldDatabase(const QString &Extra = QString())
    {
        // The open database is closed first so that its file can be replaced by a fresh one.
        TestDb().Close();
        const QString File = Dir.filePath(QStringLiteral("old.qvdl2"));
        // Removing the file from any earlier run means the GLOS table below is created on an empty
        // database.
        QFile::remove(File);
        TestDb().Open(File, true);
        // The version-2 column types are used, but there are no cFontCodeN columns. That is the
        // shape the upgrade must bring up to date.
        QString Old = QStringLiteral("create table GLOS (iGlosNum Integer Primary Key, cGlosName WideChar, cGlosSort WideChar");
        for (int N = 1; N <= 12; ++N)
            Old += QStringLiteral(", cLang%1 WideChar").arg(N);
        // Extra is inserted before the closing parenthesis, so callers pass it with a leading
        // comma, for example ", cFontCode5 WideChar".
        Old += QStringLiteral(", cLangOrder WideChar, lMemoExp Bit, cFontAttr Blob") + Extra + QStringLiteral(")");
        Exec(Old);
        // One row is inserted so that the upgrade's default-setting updates have something to
        // change and the result can be read back.
        Exec(QStringLiteral("insert into GLOS (cGlosName) Values ('Old')"));
    }
    // The twelve column names an upgraded GLOS must end with, in slot order 1 to 12.
    static QStringList FontCodeColumns()
    {
        QStringList L;
        for (int N = 1; N <= 12; ++N)
            L << QStringLiteral("cFontCode%1").arg(N);
        return L;
    }

private slots:
    // Qt Test calls this after every test function, so each test starts with no database left open
    // by the one before.
    void cleanup() { EndDatabaseTest(); }

    // One row per dialect. The expected tails copy the exact spacing CreateTableSQL emits, with
    // two blanks after each comma, because the comparison is character for character.
    void createStatements_data()
    {
        QTest::addColumn<bool>("version2");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("tail");
        QTest::newRow("version 2") << true << "WideChar" << "Integer Primary Key" << ",  cLangOrder WideChar,  lMemoExp Bit,  cFontAttr Blob)";
        QTest::newRow("version 1") << false << "VarChar" << "Counter" << ",  cLangOrder VarChar,  lMemoExp Bit,  cFontAttr OLEObject)";
    }
    void createStatements()
    {
        QFETCH(bool, version2);
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, tail);
        // The two-argument arg puts the key type in %1 and the text type in both %2 places, for
        // example "iGlosNum Integer Primary Key, cGlosName WideChar, cGlosSort WideChar".
        QString Create = QStringLiteral("create table GLOS (iGlosNum %1, cGlosName %2, cGlosSort %2").arg(key, text);
        for (int N = 1; N <= 12; ++N)
            Create += QStringLiteral(", cLang%1 %2, cFontCode%1 %2").arg(N).arg(text);
        Create += tail;
        // Three statements are expected in this order: the table, a unique index on the glossary
        // number, and a plain index on the sort column.
        QCOMPARE(TGlosTable::CreateTableSQL(TSchemaDialect::Of(version2)),
                 QStringList({Create, "create unique index GLOS_1 on GLOS (iGlosNum)", "create index GLOS_2 on GLOS (cGlosSort)"}));
        // The upgrade statements are one alter per slot, followed by one update per slot that sets
        // the code to two blanks.
        QStringList Add, Defaults;
        for (int N = 1; N <= 12; ++N) {
            Add << QStringLiteral("alter table GLOS add cFontCode%1 %2").arg(N).arg(text);
            Defaults << QStringLiteral("update GLOS set cFontCode%1 = '  '").arg(N);
        }
        QCOMPARE(TGlosTable::AddFontCodesSQL(TSchemaDialect::Of(version2)), Add);
        // The default statements take no dialect, so both versions expect the same twelve updates.
        QCOMPARE(TGlosTable::DefaultFontCodesSQL(), Defaults);
        // Version 2 sorts on upper(cGlosSort), so letter case does not change the order. Version 1
        // sorts on the raw column.
        QCOMPARE(TGlosTable::OrderByFor(true, TSchemaDialect::Of(version2)),
                 version2 ? QStringLiteral("order by upper(cGlosSort)") : QStringLiteral("order by cGlosSort"));
        QCOMPARE(TGlosTable::OrderByFor(false, TSchemaDialect::Of(version2)),
                 version2 ? QStringLiteral("order by upper(cGlosSort) desc") : QStringLiteral("order by cGlosSort desc"));
    }

    void newDatabaseHoldsTheStatedSchema()
    {
        NewDatabase();
        // Stored statements are read back from sqlite_master, lower-cased and ordered by name,
        // which gives GLOS, GLOS_1, GLOS_2. That matches the order of CreateTableSQL's list, so
        // the two lists can be compared directly.
        const QStringList Stored = SqlColumn(QStringLiteral("select lower(sql) from sqlite_master where name like 'GLOS%' order by name"));
        QStringList Expected;
        for (const QString &S : TGlosTable::CreateTableSQL(TSchemaDialect::Of(true)))
            Expected << S.toLower();
        QCOMPARE(Stored, Expected);
        // The dialect picked for the opened database must match version 2 field by field. Its wide
        // string size of 2000 is also the size the cGlosName field reports in
        // openSortedFieldsAndOrder.
        const TSchemaDialect Current = TestDb().Dialect;
        const TSchemaDialect V2 = TSchemaDialect::Of(true);
        QCOMPARE(Current.TextType, V2.TextType);
        QCOMPARE(Current.MemoType, V2.MemoType);
        QCOMPARE(Current.AutoIncType, V2.AutoIncType);
        QCOMPARE(Current.BlobType, V2.BlobType);
        QCOMPARE(Current.WideStringSize, 2000);
    }

    void upgradeAddsFontCodesOnce()
    {
        OldDatabase();
        // The upgrade runs on a GLOS that has no font code columns.
        TestDb().UpgradeStructure();
        {
            // A table object made after the upgrade starts in ask mode for the width question.
            auto G = MakeTable<TGlosTable>(TestDb());
            QCOMPARE(G->WidthQuestionMode, wqmAsk);
        }
        const QStringList Cols = ColumnsOf(QStringLiteral("GLOS"));
        // The new columns come last, in slot order, because they were added by alter table.
        QCOMPARE(Cols.mid(Cols.size() - 12), FontCodeColumns());
        // Both the first and the last slot hold the two-blank default, so the concatenation reads
        // "  |  ".
        QCOMPARE(SqlColumn(QStringLiteral("select cFontCode1 || '|' || cFontCode12 from GLOS")), QStringList({"  |  "}));
        // A non-default code is set so that a second upgrade that wrongly re-ran the default
        // updates would show up as "  ".
        Exec(QStringLiteral("update GLOS set cFontCode1 = 'A '"));
        TestDb().UpgradeStructure(); // the first statement fails, nothing else runs
        // The code set above survives, so the defaults were not applied again.
        QCOMPARE(SqlColumn(QStringLiteral("select cFontCode1 from GLOS")), QStringList({"A "}));
        // No column was added a second time.
        QCOMPARE(ColumnsOf(QStringLiteral("GLOS")).size(), Cols.size());
    }

    // Opening an older database brings its tables up to date once; the table objects
    // made afterwards run no statement of their own.
    void openRunsTheUpgradesOnce()
    {
        OldDatabase();
        // The config and sort config tables are created in the old file before it is reopened.
        MakeTable<TConfigTable>(TestDb())->CreateTable();
        MakeTable<TSortConfTable>(TestDb())->CreateTable();
        const QString File = TestDb().FileName;
        TestDb().Close();
        // Reopening the file is what must bring GLOS up to date. No explicit UpgradeStructure call
        // is made in this test.
        TestDb().Open(File);
        const QStringList Cols = ColumnsOf(QStringLiteral("GLOS"));
        QCOMPARE(Cols.mid(Cols.size() - 12), FontCodeColumns());
        // The font styles table exists after the reopen and holds the expected number of rows.
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from FONTSTYLES")), QStringList({"27"}));
        // The statement counter is read after the reopen. Making each table object three times
        // must leave it unchanged, which shows that construction runs no SQL of its own.
        const quint64 Before = TestDb().Connection->StatementCount();
        for (int I = 0; I < 3; ++I) {
            MakeTable<TGlosTable>(TestDb());
            MakeTable<TFontStylesTable>(TestDb());
            MakeTable<TConfigTable>(TestDb());
        }
        QCOMPARE(TestDb().Connection->StatementCount(), Before);
    }

    // An upgrade that fails part way leaves GLOS as it was, so that a later
    // upgrade, once the obstacle is gone, runs all of it.
    void interruptedUpgradeResumes_data()
    {
        // Two ways to stop the upgrade part way. In the first, a column already named cFontCode5
        // makes the fifth alter fail after four have succeeded. In the second, a trigger aborts
        // the default updates after all twelve columns were added.
        QTest::addColumn<QString>("extraColumn");
        QTest::addColumn<QString>("sabotage");
        QTest::addColumn<QString>("undo");
        // The undo statement drops the clashing column, which clears the way for the second
        // upgrade.
        QTest::newRow("a column is taken") << ", cFontCode5 WideChar" << QString()
                                           << "alter table GLOS drop column cFontCode5";
        QTest::newRow("the defaults are refused")
            << QString() << "create trigger NoUpdate before update on GLOS begin select raise(abort, 'refused'); end"
            << "drop trigger NoUpdate";
    }
    void interruptedUpgradeResumes()
    {
        QFETCH(QString, extraColumn);
        QFETCH(QString, sabotage);
        QFETCH(QString, undo);
        OldDatabase(extraColumn);
        // The first row has no sabotage statement, because its obstacle is the extra column passed
        // to OldDatabase.
        if (!sabotage.isEmpty())
            Exec(sabotage);
        // The table's create statement in sqlite_master changes with every added column, so
        // comparing it is a check on the whole column list.
        const QString Schema = QStringLiteral("select sql from sqlite_master where name = 'GLOS'");
        const QStringList Before = SqlColumn(Schema);
        TestDb().UpgradeStructure();
        // The text is unchanged even in the trigger case, where every alter had already run. So
        // none of the added columns remained after the failure.
        QCOMPARE(SqlColumn(Schema), Before);
        // The failed upgrade leaves no transaction open on the connection.
        QVERIFY(!TestDb().Connection->InTransaction());

        // Once the obstacle is removed, a second upgrade must add all twelve columns and set every
        // default.
        Exec(undo);
        TestDb().UpgradeStructure();
        const QStringList Cols = ColumnsOf(QStringLiteral("GLOS"));
        QCOMPARE(Cols.mid(Cols.size() - 12), FontCodeColumns());
        QCOMPARE(SqlColumn(QStringLiteral("select cFontCode1 || '|' || cFontCode12 from GLOS")), QStringList({"  |  "}));
    }

    void openSortedFieldsAndOrder()
    {
        NewDatabase();
        // The names differ in case, so the listing order shows how the sort key orders them.
        NewGlossaryInSlots(QStringLiteral("beta"), {{1, "English"}});
        NewGlossaryInSlots(QStringLiteral("Alpha"), {{1, "English"}});
        const int Gamma = NewGlossaryInSlots(QStringLiteral("gamma"), {{1, "English"}});
        auto G = MakeTable<TGlosTable>(TestDb());
        QVERIFY(G->OpenAll());
        QStringList Names;
        for (G->DataSet->First(); !G->DataSet->Eof(); G->DataSet->Next())
            Names << G->GetText(QStringLiteral("cGlosName"));
        // OpenAll lists the glossaries in ascending order.
        QCOMPARE(Names, QStringList({"Alpha", "beta", "gamma"}));
        // Descending order puts gamma first, and that is the current row right after opening.
        QVERIFY(G->OpenSorted(false));
        QCOMPARE(G->GetText(QStringLiteral("cGlosName")), QStringLiteral("gamma"));
        // The double blank before "order by" is where the empty where clause goes when all
        // glossaries are open.
        QCOMPARE(G->Query->SQL(), QStringLiteral("select * from GLOS  order by upper(cGlosSort) desc"));

        // OpenGlossary filters on the number, keeps the clause in WhereClause and returns true
        // when a row matched.
        QVERIFY(G->OpenGlossary(Gamma));
        QCOMPARE(G->DataSet->RecordCount(), 1);
        QCOMPARE(G->WhereClause, QStringLiteral("where iGlosNum = %1").arg(Gamma));
        // A number with no row returns false instead of throwing.
        QVERIFY(!G->OpenGlossary(999));

        // Fields, labels and visibility.
        G->OpenAll();
        // Labels are collected for every field, but names only for the visible ones.
        QStringList Visible, Labels;
        for (TDbField *F : G->DataSet->FieldList()) {
            Labels << F->DisplayLabel();
            if (F->Visible)
                Visible << F->FieldName();
        }
        QCOMPARE(Labels.mid(0, 4), QStringList({"Glossary Number", "Glossary Name", "Glossary Sort", "Language 1"}));
        QCOMPARE(Labels.mid(Labels.size() - 3), QStringList({"Language Order", "Unlimited Field Widths?", "Font Attributes"}));
        QCOMPARE(Visible.size(), 14);
        QCOMPARE(G->DataSet->FieldByName(QStringLiteral("cGlosName"))->DisplayWidth, 35);
        QCOMPARE(G->DataSet->FieldByName(QStringLiteral("cLang7"))->DisplayWidth, 15);
        // lMemoExp cannot be typed by the user. widthModeReachesTheRow shows it being set from the
        // width mode when the row is posted.
        QVERIFY(G->DataSet->FieldByName(QStringLiteral("lMemoExp"))->ReadOnly);
        // With font styles by language turned off, the cFontCodeN fields are not part of the data
        // set at all.
        QVERIFY(!G->DataSet->FindField(QStringLiteral("cFontCode1")));
        QCOMPARE(G->DataSet->FieldByName(QStringLiteral("cGlosName"))->Size(), 2000);

        // Once the setting is on and the table is reopened, the font code fields appear. Each code
        // field sits directly after its language field, so cFontCode3 has cLang3's index plus 1.
        TestDb().Config.ChooseFontStylesByLanguage = true;
        G->OpenAll();
        const TDbField *Code = G->DataSet->FieldByName(QStringLiteral("cFontCode3"));
        QCOMPARE(Code->DisplayLabel(), QStringLiteral("Font Code 3"));
        QCOMPARE(Code->DisplayWidth, 2);
        QCOMPARE(Code->Index(), G->DataSet->FieldByName(QStringLiteral("cLang3"))->Index() + 1);
    }

    void languageCount_data()
    {
        // An invalid QVariant leaves that slot out of the map, so the slot is stored as NULL.
        QTest::addColumn<QVariantList>("langs"); // slot 1..12 values; invalid = NULL
        QTest::addColumn<int>("count");
        QTest::newRow("none") << QVariantList() << 0;
        QTest::newRow("one") << QVariantList({"English"}) << 1;
        // Blank, empty, NULL and tab-only slots are not counted. Gaps do not stop the count, so
        // English in slot 1 and French in slot 6 give 2.
        QTest::newRow("gaps and blanks") << QVariantList({"English", " ", "", QVariant(), "\t", "French"}) << 2;
        QTest::newRow("all") << QVariantList(12, QStringLiteral("x")) << 12;
    }
    void languageCount()
    {
        QFETCH(QVariantList, langs);
        QFETCH(int, count);
        NewDatabase();
        TLangs L;
        for (int I = 0; I < langs.size(); ++I)
            if (langs[I].isValid())
                L[I + 1] = langs[I].toString();
        const int Num = NewGlossaryInSlots(QStringLiteral("G"), L);
        auto G = MakeTable<TGlosTable>(TestDb());
        QVERIFY(G->OpenGlossary(Num));
        QCOMPARE(G->LanguageCount(), count);
    }

    void insertCreatesExpressionTable()
    {
        NewDatabase();
        // Slot 2 holds only blanks. It must get no index but must be stored exactly as given.
        const int Num = NewGlossaryInSlots(QStringLiteral("Medical"), {{1, "English"}, {2, "   "}, {3, "French"}});
        const QString T = QStringLiteral("EXP%1").arg(Num);
        QVERIFY(TableExists(T));
        // The expected column order is iExpNum, then a cExpN and cSortN pair for each of the 12
        // slots, 25 columns in all.
        QStringList Expected{QStringLiteral("iExpNum")};
        for (int N = 1; N <= 12; ++N)
            Expected << QStringLiteral("cExp%1").arg(N) << QStringLiteral("cSort%1").arg(N);
        QCOMPARE(ColumnsOf(T), Expected);
        // Only the non-blank slots 1 and 3 get an index, next to the primary key index.
        QCOMPARE(IndexesOf(T), QStringList({T + "_1", T + "_3", T + "_PRI"}));
        // Each language index is on the slot's sort column with collate nocase.
        QCOMPARE(SqlColumn(QStringLiteral("select lower(sql) from sqlite_master where name = '%1_3'").arg(T)),
                 QStringList({QStringLiteral("create index %1_3 on %1 (csort3 collate nocase)").arg(T).toLower()}));

        // The stored row: blank slots as given, NULL slots a single space, default fonts, sort key.
        const QString Where = QStringLiteral(" from GLOS where iGlosNum = %1").arg(Num);
        // Slot 2 keeps its three blanks. Slots 4 and 12, never given, hold a single space, giving
        // "   | | ".
        QCOMPARE(SqlColumn("select cLang2 || '|' || cLang4 || '|' || cLang12" + Where), QStringList({"   | | "}));
        // A new row stores NULL font codes and a NULL language order. lMemoExp is 0 here, and no
        // width dialog was expected.
        QCOMPARE(SqlColumn("select typeof(cFontCode1) || '|' || typeof(cLangOrder) || '|' || lMemoExp" + Where),
                 QStringList({"null|null|0"}));
        // The stored sort column equals the key that the sort config table builds for the same
        // name.
        QCOMPARE(SqlColumn("select cGlosSort" + Where),
                 QStringList({MakeTable<TSortConfTable>(TestDb())->MakeSortKey("Medical")}));
        QSqlQuery Q(TestDb().Connection->Database());
        QVERIFY(Q.exec("select cFontAttr" + Where));
        QVERIFY(Q.next());
        // The font attribute blob holds the default record once for each of the twelve slots.
        QCOMPARE(Q.value(0).toByteArray(), DefaultRecordBytes().repeated(12));
    }

    void editAddsAndRemovesLanguages()
    {
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Legal"), {{1, "English"}, {2, "German"}, {3, "French"}});
        const QString T = QStringLiteral("EXP%1").arg(Num);
        // One expression row filling slots 1 to 3.
        AddExpressionRows(Num, {{"law", "Recht", "droit"}});
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenGlossary(Num);
        TFontAttrArray Attrs;
        Attrs[3].Bold = 1;
        Attrs[3].Color = 0x0000FF;
        Attrs[1].Italic = 1;
        QSignalSpy LanguagesChanged(&TestDb(), &TDatabase::GlossaryLanguagesChanged);
        QSignalSpy Renamed(&TestDb(), &TDatabase::GlossaryRenamed);
        // The attributes are written before the edit, so slot 1's italic can later be checked as
        // surviving the language change.
        G->WriteFontAttrs(Attrs); // outside an edit: posts at once
        QCOMPARE(G->DataSet->State(), dsBrowse);
        // Writing font attributes is not reported as a change of languages.
        QCOMPARE(LanguagesChanged.count(), 0);

        // Declined: nothing changes and the row stays in edit state.
        G->DataSet->Edit();
        // Setting slot 3 to a single space counts as removing French, and slot 5 adds Italian,
        // both in one post.
        G->SetValue(LangFieldName(3), QStringLiteral(" "));
        G->SetValue(LangFieldName(5), QStringLiteral("Italian"));
        // The question lists only the languages being removed, with lines separated by \r.
        const QString Question = QStringLiteral(
            "Are You Sure You Want To Remove These Languages?\r\rFrench\r\rDoing So Will Remove Associated Expressions.");
        Dialogs.Expect(Question, mrNo, mbYes | mbNo, mrYes, mtConfirmation);
        // Answering No aborts the post silently with EAbort. The row stays in edit, so the user
        // can still change it.
        QVERIFY_THROWS_EXCEPTION(EAbort, G->DataSet->Post());
        QCOMPARE(G->DataSet->State(), dsEdit);
        QCOMPARE(G->GetText(LangFieldName(3)), QStringLiteral(" "));
        // No index was dropped or added before the question was answered.
        QCOMPARE(IndexesOf(T), QStringList({T + "_1", T + "_2", T + "_3", T + "_PRI"}));
        QVERIFY(!TestDb().Connection->InTransaction());
        QCOMPARE(LanguagesChanged.count(), 0);

        // Confirmed: slot 3 removed (values a single space, font record reset), slot 5 added.
        Dialogs.Expect(Question, mrYes, mbYes | mbNo, mrYes, mtConfirmation);
        // With Yes, the same pending edit now posts.
        G->DataSet->Post();
        QCOMPARE(G->DataSet->State(), dsBrowse);
        QVERIFY(!TestDb().Connection->InTransaction());
        // Slot 3's index is gone and slot 5's is new. Indexes of untouched slots remain.
        QCOMPARE(IndexesOf(T), QStringList({T + "_1", T + "_2", T + "_5", T + "_PRI"}));
        // The removed slot's expression and sort key become a single space, and the other slots
        // keep their values.
        QCOMPARE(SqlColumn("select cExp1 || '|' || cExp3 || '|' || cSort3 from " + T), QStringList({"law| | "}));
        QCOMPARE(SqlColumn(QStringLiteral("select cLang3 || '|' || cLang5 from GLOS where iGlosNum = %1").arg(Num)),
                 QStringList({" |Italian"}));
        TFontAttrArray Read;
        // A non-default size is planted first, so the check shows that ReadFontAttrs overwrote
        // slot 3 and did not leave the caller's value in place.
        Read[3].Size = 99;
        G->ReadFontAttrs(Read);
        TFontAttrRec Default;
        ResetFontAttr(Default);
        QCOMPARE(Read[3], Default);
        // Slot 1's italic, written before the edit, is kept. Only the removed slot's record was
        // reset.
        QCOMPARE(Read[1].Italic, quint8(1));
        QCOMPARE(LanguagesChanged.count(), 1);
        // The signal's first argument is the number of the glossary whose languages changed.
        QCOMPARE(LanguagesChanged.takeFirst().at(0).toLongLong(), qint64(Num));

        // Renaming a language changes nothing else; adding slot 3 back finds the single spaces.
        G->DataSet->Edit();
        // Slot 1 is renamed while slot 3 is added back in the same post.
        G->SetValue(LangFieldName(1), QStringLiteral("British English"));
        G->SetValue(LangFieldName(3), QStringLiteral("French"));
        G->DataSet->Post();
        // Slot 3's index is created again, and slot 5's stays.
        QCOMPARE(IndexesOf(T), QStringList({T + "_1", T + "_2", T + "_3", T + "_5", T + "_PRI"}));
        // Adding the slot back brings no old data with it. The single space written at removal is
        // still there.
        QCOMPARE(SqlColumn("select cExp3 from " + T), QStringList({" "}));
        QCOMPARE(LanguagesChanged.count(), 1);
        // GlossaryRenamed concerns the glossary's own name, so renaming a language does not emit
        // it.
        QCOMPARE(Renamed.count(), 0);

        // A language renamed only changes no column: nothing to announce.
        G->DataSet->Edit();
        G->SetValue(LangFieldName(2), QStringLiteral("Swiss German"));
        G->DataSet->Post();
        // A post that only renames a language emits no language signal.
        QCOMPARE(LanguagesChanged.count(), 1);
    }

    void languageChangesAreAtomic_data()
    {
        QTest::addColumn<QString>("sabotage");
        QTest::addColumn<QString>("message");
        // An index named for slot 5 already exists, so adding Italian fails after slot 2's removal
        // has started. In the other row a trigger refuses the GLOS update itself.
        QTest::newRow("add fails") << "create index EXP%1_5 on EXP%1 (cSort5)" << "already exists";
        QTest::newRow("row write fails")
            << "create trigger NoUpdate before update on GLOS begin select raise(abort, 'row refused'); end" << "row refused";
    }
    void languageChangesAreAtomic()
    {
        QFETCH(QString, sabotage);
        QFETCH(QString, message);
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Legal"), {{1, "English"}, {2, "German"}, {3, "French"}});
        const QString T = QStringLiteral("EXP%1").arg(Num);
        AddExpressionRows(Num, {{"law", "Recht", "droit"}});
        // %1 in the sabotage text stands for this glossary's number, the only number used in the
        // test.
        Exec(QString(sabotage).replace(QStringLiteral("%1"), QString::number(Num)));
        const QStringList IndexesBefore = IndexesOf(T);
        // Name, slots 1 to 3, slot 5 (NULL shown as '-') and the font blob in hex are combined
        // into one string, so any change to the row shows.
        const QString RowSql = QStringLiteral("select cGlosName || cLang1 || cLang2 || cLang3 || ifnull(cLang5, '-') || hex(cFontAttr) from GLOS");
        const QStringList RowBefore = SqlColumn(RowSql);

        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenGlossary(Num);
        G->DataSet->Edit();
        // An empty string removes German from slot 2 and adds Italian in slot 5.
        G->SetValue(LangFieldName(2), QStringLiteral(""));
        G->SetValue(LangFieldName(5), QStringLiteral("Italian"));
        Dialogs.Expect(QString(), mrYes);
        // The expected part of the message differs by case: "already exists" from the index clash,
        // "row refused" from the trigger.
        PostFails(G->DataSet, message);
        // After the failure no transaction is left open, and the row is still in edit.
        QVERIFY(!TestDb().Connection->InTransaction());
        QCOMPARE(G->DataSet->State(), dsEdit);
        QCOMPARE(IndexesOf(T), IndexesBefore);
        // Slot 2's expression and sort key are untouched, so the removal was undone together with
        // the failed addition.
        QCOMPARE(SqlColumn("select cExp2 || '|' || cSort2 from " + T), QStringList({"Recht|RECHT"}));
        QCOMPARE(SqlColumn(RowSql), RowBefore);
        QCOMPARE(SqlColumn(QStringLiteral("select cLang2 from GLOS")), QStringList({"German"}));
        // The connection is usable afterwards.
        G->DataSet->Cancel();
        // A further insert on the same connection works, so the failure did not leave the
        // connection blocked.
        AddExpressionRows(Num, {{"court", "Gericht", "tribunal"}});
        QCOMPARE(SqlColumn("select count(*) from " + T), QStringList({"2"}));
    }

    // %1 in the sabotage is the number the new glossary gets.
    void newGlossaryIsAtomic_data()
    {
        QTest::addColumn<QString>("sabotage");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("message");
        // A view named after the next table blocks the table itself. An index with slot 3's index
        // name on another table blocks that index. A trigger refuses the GLOS insert.
        QTest::newRow("table name taken") << "create view EXP%1 as select 1 as x" << "drop view EXP%1" << "already exists";
        QTest::newRow("language index name taken")
            << "create index EXP%1_3 on SORTCONF (cToString)" << "drop index EXP%1_3" << "already exists";
        QTest::newRow("row refused")
            << "create trigger NoInsert before insert on GLOS begin select raise(abort, 'row refused'); end"
            << "drop trigger NoInsert" << "row refused";
    }
    void newGlossaryIsAtomic()
    {
        QFETCH(QString, sabotage);
        QFETCH(QString, undo);
        QFETCH(QString, message);
        NewDatabase();
        const int Old = NewGlossaryInSlots(QStringLiteral("Legal"), {{1, "English"}});
        // The new glossary is expected to take the number one above the existing glossary's, so
        // the obstacles are named for it.
        const QString Next = QString::number(Old + 1);
        const QString T = QStringLiteral("EXP") + Next;
        Exec(QString(sabotage).replace(QStringLiteral("%1"), Next));
        // This counts everything in sqlite_master that belongs to the new table's name, including
        // the view in the first row, to show that nothing was added or left behind.
        const QString Objects = QStringLiteral("select count(*) from sqlite_master where tbl_name = '%1'").arg(T);
        const QStringList ObjectsBefore = SqlColumn(Objects);

        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenAll();
        G->DataSet->Append();
        G->SetValue(QStringLiteral("cGlosName"), QStringLiteral("Medical"));
        G->SetValue(LangFieldName(1), QStringLiteral("English"));
        G->SetValue(LangFieldName(3), QStringLiteral("French"));
        PostFails(G->DataSet, message);
        QVERIFY(!TestDb().Connection->InTransaction());
        // The refused row stays in insert state with its values, so it can be posted again.
        QCOMPARE(G->DataSet->State(), dsInsert);
        QCOMPARE(SqlColumn(QStringLiteral("select group_concat(cGlosName) from GLOS")), QStringList({"Legal"}));
        QCOMPARE(SqlColumn(Objects), ObjectsBefore);
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = '%1'").arg(T)),
                 QStringList({"0"}));

        // Once the obstacle is gone the same row posts with its whole table.
        Exec(QString(undo).replace(QStringLiteral("%1"), Next));
        // After the undo, posting the same pending row succeeds with its table and indexes.
        G->DataSet->Post();
        // The failed attempt did not use up the number.
        QCOMPARE(G->DataSet->FieldByName(QStringLiteral("iGlosNum"))->AsInteger(), Old + 1);
        QCOMPARE(IndexesOf(T), QStringList({T + "_1", T + "_3", T + "_PRI"}));
        // 25 columns: iExpNum plus cExpN and cSortN for 12 slots.
        QCOMPARE(ColumnsOf(T).size(), 25);
    }

    // Inside a caller's transaction a glossary is a unit of its own: a failed one
    // leaves the caller's earlier work committable, and the caller's rollback takes
    // a made one away with its table.
    void newGlossaryNestsInTheCallersTransaction()
    {
        NewDatabase();
        // An index named EXP2_1 on another table blocks slot 1's index of whichever glossary gets
        // number 2.
        Exec(QStringLiteral("create index EXP2_1 on SORTCONF (cToString)"));
        TestDb().Connection->StartTransaction();
        // The first glossary gets number 1 inside the caller's open transaction.
        QCOMPARE(NewGlossaryInSlots(QStringLiteral("First"), {{1, "English"}}), 1);
        // The second glossary fails on the blocked index name.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, NewGlossaryInSlots(QStringLiteral("Second"), {{1, "English"}}));
        // The caller's transaction is still open after the failure, so its earlier work can be
        // committed.
        QVERIFY(TestDb().Connection->InTransaction());
        TestDb().Connection->Commit();
        QCOMPARE(SqlColumn(QStringLiteral("select group_concat(cGlosName) from GLOS")), QStringList({"First"}));
        // Glossary 1 was committed with its table and slot 1 index.
        QCOMPARE(IndexesOf(QStringLiteral("EXP1")), QStringList({"EXP1_1", "EXP1_PRI"}));
        QVERIFY(!TableExists(QStringLiteral("EXP2")));

        // Clearing the obstacle lets the next glossary take number 2, which the failed one never
        // kept.
        Exec(QStringLiteral("drop index EXP2_1"));
        TestDb().Connection->StartTransaction();
        QCOMPARE(NewGlossaryInSlots(QStringLiteral("Third"), {{2, "German"}}), 2);
        QVERIFY(TableExists(QStringLiteral("EXP2")));
        // Rolling back the caller's transaction removes both the row and the table made inside it.
        TestDb().Connection->Rollback();
        QVERIFY(!TestDb().Connection->InTransaction());
        QCOMPARE(SqlColumn(QStringLiteral("select group_concat(cGlosName) from GLOS")), QStringList({"First"}));
        QVERIFY(!TableExists(QStringLiteral("EXP2")));
    }

    void uniqueNamesOnInsert_data()
    {
        QTest::addColumn<QStringList>("entered");
        QTest::addColumn<QStringList>("stored");
        // A repeated name gets " - N" with the lowest free N, here 1 and then 2.
        QTest::newRow("three times") << QStringList{"Medical", "Medical", "Medical"}
                                     << QStringList{"Medical", "Medical - 1", "Medical - 2"};
        // The suffix is appended to the entered name. "Medical - 1" is already taken by the second
        // entry, so the third becomes "Medical - 1 - 1".
        QTest::newRow("numbered name exists") << QStringList{"Medical", "Medical", "Medical - 1"}
                                              << QStringList{"Medical", "Medical - 1", "Medical - 1 - 1"};
        // "Medical - 2" already exists, so the second duplicate gets the free number 1.
        QTest::newRow("gap is filled") << QStringList{"Medical - 2", "Medical", "Medical"}
                                       << QStringList{"Medical - 2", "Medical", "Medical - 1"};
        // Names are compared exactly. A difference in case or a trailing blank makes a different
        // name, so nothing is numbered.
        QTest::newRow("case and blanks count") << QStringList{"Medical", "medical", "Medical "}
                                               << QStringList{"Medical", "medical", "Medical "};
    }
    void uniqueNamesOnInsert()
    {
        QFETCH(QStringList, entered);
        QFETCH(QStringList, stored);
        NewDatabase();
        QList<int> Nums;
        for (const QString &Name : entered)
            Nums << NewGlossaryInSlots(Name, {{1, "English"}});
        QStringList Names;
        for (int Num : Nums)
            Names << SqlColumn(QStringLiteral("select cGlosName from GLOS where iGlosNum = %1").arg(Num)).value(0);
        QCOMPARE(Names, stored);
        for (int Num : Nums)
            QVERIFY(TableExists(QStringLiteral("EXP%1").arg(Num)));
    }

    void blankNameRefused_data()
    {
        QTest::addColumn<QVariant>("name");
        // Blanks, empty, tab-only and NULL names are all treated as blank.
        QTest::newRow("blanks") << QVariant(QStringLiteral("  "));
        QTest::newRow("empty") << QVariant(QStringLiteral(""));
        QTest::newRow("tab") << QVariant(QStringLiteral("\t"));
        QTest::newRow("null") << QVariant();
    }
    void blankNameRefused()
    {
        QFETCH(QVariant, name);
        NewDatabase();
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenAll();
        G->DataSet->Append();
        G->SetValue(QStringLiteral("cGlosName"), name);
        G->SetValue(LangFieldName(1), QStringLiteral("English"));
        Dialogs.Expect(QStringLiteral("Glossary Name Cannot Be Blank!"), mrOk, mbOK, -2, mtError);
        // After the error dialog the post aborts silently, and the row stays in insert.
        QVERIFY_THROWS_EXCEPTION(EAbort, G->DataSet->Post());
        QCOMPARE(G->DataSet->State(), dsInsert);
        // Neither the row nor any EXP table was made.
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from GLOS")), QStringList({"0"}));
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from sqlite_master where name like 'EXP%'")), QStringList({"0"}));

        // A blank name on an edit is refused the same way.
        G->DataSet->Cancel();
        // The same refusal is checked on an edit of an existing glossary.
        const int Num = NewGlossaryInSlots(QStringLiteral("Kept"), {{1, "English"}});
        G->OpenGlossary(Num);
        G->DataSet->Edit();
        G->SetValue(QStringLiteral("cGlosName"), name);
        Dialogs.Expect(QStringLiteral("Glossary Name Cannot Be Blank!"), mrOk, mbOK, -2, mtError);
        QVERIFY_THROWS_EXCEPTION(EAbort, G->DataSet->Post());
        // The stored name is unchanged after the refused edit.
        QCOMPARE(SqlColumn(QStringLiteral("select cGlosName from GLOS")), QStringList({"Kept"}));
    }

    void renameRules_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("refused");
        // Only another glossary's exact name is refused. The glossary's own name, a change of case
        // only, or the other name with a trailing blank are all allowed.
        QTest::newRow("other's name") << "Technical" << true;
        QTest::newRow("own name") << "Medical" << false;
        QTest::newRow("letter case only") << "MEDICAL" << false;
        QTest::newRow("trailing blank") << "Technical " << false;
        QTest::newRow("new name") << "Surgery" << false;
    }
    void renameRules()
    {
        QFETCH(QString, newName);
        QFETCH(bool, refused);
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Medical"), {{1, "English"}});
        NewGlossaryInSlots(QStringLiteral("Technical"), {{1, "English"}});
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenGlossary(Num);
        G->DataSet->Edit();
        G->SetValue(QStringLiteral("cGlosName"), newName);
        const QString Where = QStringLiteral(" from GLOS where iGlosNum = %1").arg(Num);
        // The spy starts after the edit begins, so it counts only what the post emits.
        QSignalSpy Renamed(&TestDb(), &TDatabase::GlossaryRenamed);
        if (refused) {
            Dialogs.Expect(QStringLiteral("You Cannot Have Glossaries With The Same Name."), mrOk, mbOK, -2, mtError);
            QVERIFY_THROWS_EXCEPTION(EAbort, G->DataSet->Post());
            QCOMPARE(G->DataSet->State(), dsEdit);
            QCOMPARE(SqlColumn("select cGlosName" + Where), QStringList({"Medical"}));
            QCOMPARE(Renamed.count(), 0);
        } else {
            G->DataSet->Post();
            // Only a name that changed is a rename.
            QCOMPARE(Renamed.count(), newName == QStringLiteral("Medical") ? 0 : 1);
            // A successful rename also stores the sort key built from the new name.
            QCOMPARE(SqlColumn("select cGlosName || '|' || cGlosSort" + Where),
                     QStringList({newName + '|' + MakeTable<TSortConfTable>(TestDb())->MakeSortKey(newName)}));
        }
    }

    void widthQuestion_data()
    {
        QTest::addColumn<bool>("version2");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<int>("mode");
        // Mode numbers as the row names use them: 0 ask, 1 ask with the "to all" buttons, 2
        // always, 3 never, 4 Yes to All already chosen, 5 No to All already chosen.
        QTest::addColumn<int>("question"); // 0 none, 1 Yes/No, 2 with Yes to All and No to All
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("modeAfter");
        // In version 2 no dialog is shown at all. Ask modes and never give false, while always and
        // a chosen Yes to All give true.
        QTest::newRow("v2 ask") << true << true << 0 << 0 << 0 << false << 0;
        QTest::newRow("v2 ask with all") << true << true << 1 << 0 << 0 << false << 1;
        QTest::newRow("v2 always") << true << false << 2 << 0 << 0 << true << 2;
        QTest::newRow("v2 yes to all chosen") << true << true << 4 << 0 << 0 << true << 4;
        QTest::newRow("v2 never") << true << true << 3 << 0 << 0 << false << 3;
        // In version 1 with the setting off, the answer is false without a dialog unless the mode
        // is always.
        QTest::newRow("v1 setting off") << false << false << 0 << 0 << 0 << false << 0;
        QTest::newRow("v1 setting off, always") << false << false << 2 << 0 << 0 << true << 2;
        QTest::newRow("v1 never") << false << true << 3 << 0 << 0 << false << 3;
        QTest::newRow("v1 no to all chosen") << false << true << 5 << 0 << 0 << false << 5;
        // Plain Yes and No, or a closed dialog (mrCancel), answer only this glossary and leave the
        // mode as it was.
        QTest::newRow("v1 ask, yes") << false << true << 0 << 1 << int(mrYes) << true << 0;
        QTest::newRow("v1 ask, no") << false << true << 0 << 1 << int(mrNo) << false << 0;
        QTest::newRow("v1 ask, closed") << false << true << 0 << 1 << int(mrCancel) << false << 0;
        QTest::newRow("v1 all, yes") << false << true << 1 << 2 << int(mrYes) << true << 1;
        // Yes to All moves the mode to 4 and No to All to 5, so later glossaries are not asked
        // again.
        QTest::newRow("v1 all, yes to all") << false << true << 1 << 2 << int(mrYesToAll) << true << 4;
        QTest::newRow("v1 all, no to all") << false << true << 1 << 2 << int(mrNoToAll) << false << 5;
        QTest::newRow("v1 all, no") << false << true << 1 << 2 << int(mrNo) << false << 1;
    }
    void widthQuestion()
    {
        QFETCH(bool, version2);
        QFETCH(bool, setting);
        QFETCH(int, mode);
        QFETCH(int, question);
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(int, modeAfter);
        NewDatabase();
        // The config setting is read when the question is asked, so it is set before the table
        // object is used.
        TestDb().Config.UnlimitedFieldWidth = setting;
        auto G = MakeTable<TGlosTable>(TestDb());
        // The dialect is changed on this object only, which allows version 1 to be tested on a
        // version-2 file.
        G->Dialect = TSchemaDialect::Of(version2);
        G->WidthQuestionMode = TWidthQuestionMode(mode);
        // The glossary name appears in quotes in the question text.
        const QString Plain = QStringLiteral("Create Glossary 'Legal' With Unlimited Expression Field Width?\r\rNote: Doing So "
                                             "Will Result In Slow Searches On This Glossary.");
        // The question with the "to all" buttons appends a second note and offers Yes to All and
        // No to All.
        if (question == 1)
            Dialogs.Expect(Plain, answer, mbYes | mbNo, mrNo, mtConfirmation);
        else if (question == 2)
            Dialogs.Expect(Plain + QStringLiteral("\r\rAdditional Note: Answering Yes To All Or No To All Will Apply To The "
                                                  "Remaining Glossaries To Be Imported And Keep This Message From Appearing Again."),
                           answer, mbYes | mbNo | mbNoToAll | mbYesToAll, mrNo, mtConfirmation);
        QCOMPARE(G->AskUnlimitedWidth(QStringLiteral("Legal")), result);
        QCOMPARE(int(G->WidthQuestionMode), modeAfter);
    }

    // With the mode set to always, a new glossary's lMemoExp is stored as 1 when the row posts,
    // even though the field is read-only to the user.
    void widthModeReachesTheRow()
    {
        NewDatabase();
        auto G = MakeTable<TGlosTable>(TestDb());
        G->WidthQuestionMode = wqmAlwaysUnlimited;
        G->OpenAll();
        G->DataSet->Append();
        G->SetValue(QStringLiteral("cGlosName"), QStringLiteral("Wide"));
        G->SetValue(LangFieldName(1), QStringLiteral("English"));
        G->DataSet->Post();
        QCOMPARE(SqlColumn(QStringLiteral("select lMemoExp from GLOS")), QStringList({"1"}));
        QVERIFY(G->DataSet->FieldByName(QStringLiteral("lMemoExp"))->ReadOnly);
        QVERIFY(G->DataSet->FieldByName(QStringLiteral("lMemoExp"))->AsBoolean());
    }

    void fontCodesOnEdit_data()
    {
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<QString>("stored"); // empty = refused
        // Lower-case letters are stored upper-cased. NULL and two blanks both store the two-blank
        // default. An unknown code, or a letter with no trailing blank, is refused.
        QTest::newRow("lower case") << QVariant(QStringLiteral("a ")) << "A ";
        QTest::newRow("upper case") << QVariant(QStringLiteral("Z ")) << "Z ";
        QTest::newRow("null is the default") << QVariant() << "  ";
        QTest::newRow("default") << QVariant(QStringLiteral("  ")) << "  ";
        QTest::newRow("unknown") << QVariant(QStringLiteral("zz")) << "";
        QTest::newRow("letter without blank") << QVariant(QStringLiteral("a")) << "";
    }
    void fontCodesOnEdit()
    {
        QFETCH(QVariant, typed);
        QFETCH(QString, stored);
        NewDatabase();
        // Font codes are only fields of the data set when this setting is on.
        TestDb().Config.ChooseFontStylesByLanguage = true;
        const int Num = NewGlossaryInSlots(QStringLiteral("Styled"), {{1, "English"}, {2, "French"}});
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenGlossary(Num);
        G->DataSet->Edit();
        // Slot 2's code, French in this glossary.
        G->SetValue(FontCodeFieldName(2), typed);
        if (stored.isEmpty()) {
            try {
                G->DataSet->Post();
                QFAIL("the code should be refused");
            } catch (const EAbort &) {
                QFAIL("no silent abort expected");
            } catch (const Exception &E) {
                // The message shows the code upper-cased, for example "zz" gives "ZZ".
                QCOMPARE(E.Message(), QStringLiteral("Invalid Font Style Code ") + UpperAscii(typed.toString()));
            }
            // A refused code writes nothing, so the NULL from the insert remains.
            QCOMPARE(SqlColumn(QStringLiteral("select typeof(cFontCode2) from GLOS")), QStringList({"null"}));
            return;
        }
        G->DataSet->Post();
        // After a successful post, slots that were NULL also read two blanks, so the default is
        // written for every slot.
        QCOMPARE(SqlColumn(QStringLiteral("select cFontCode1 || '|' || cFontCode2 || '|' || cFontCode12 from GLOS")),
                 QStringList({"  |" + stored + "|  "}));
    }

    void fontAttributes()
    {
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Fonts"), {{1, "English"}});
        // NULL attributes are set directly, to check how reading copes with them.
        Exec(QStringLiteral("update GLOS set cFontAttr = null"));
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenGlossary(Num);
        TFontAttrArray Mine;
        Mine[2].Color = 0x123456;
        Mine[2].Size = 14;
        // Read starts as a copy, so any change ReadFontAttrs made would show against Mine.
        TFontAttrArray Read = Mine;
        G->ReadFontAttrs(Read);
        QCOMPARE(Read.ToBytes(), Mine.ToBytes()); // NULL leaves the caller's records alone

        // Inside an edit the value is only assigned.
        G->DataSet->Edit();
        // The write only assigns the field while the row is in edit. The database still holds NULL
        // until Post.
        G->WriteFontAttrs(Mine);
        QCOMPARE(G->DataSet->State(), dsEdit);
        QCOMPARE(SqlColumn(QStringLiteral("select typeof(cFontAttr) from GLOS")), QStringList({"null"}));
        G->DataSet->Post();
        QSqlQuery Q(TestDb().Connection->Database());
        QVERIFY(Q.exec(QStringLiteral("select cFontAttr from GLOS")));
        QVERIFY(Q.next());
        QCOMPARE(Q.value(0).toByteArray(), Mine.ToBytes());
        // 144 bytes: twelve slots of 12 bytes, the size of DefaultRecordBytes.
        QCOMPARE(Q.value(0).toByteArray().size(), 144);
    }

    void deleteGlossary_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("tableMissing");
        QTest::addColumn<bool>("nullName");
        // Deletion also succeeds when the expression table is already missing. A NULL name is
        // shown as <NULL> in the question.
        QTest::newRow("yes") << int(mrYes) << false << false;
        QTest::newRow("no") << int(mrNo) << false << false;
        QTest::newRow("table already missing") << int(mrYes) << true << false;
        QTest::newRow("null name") << int(mrYes) << false << true;
    }
    void deleteGlossary()
    {
        QFETCH(int, answer);
        QFETCH(bool, tableMissing);
        QFETCH(bool, nullName);
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Medical"), {{1, "English"}});
        const QString T = QStringLiteral("EXP%1").arg(Num);
        AddExpressionRows(Num, {{"heart"}});
        if (tableMissing)
            Exec("drop table " + T);
        if (nullName)
            Exec(QStringLiteral("update GLOS set cGlosName = null"));
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenGlossary(Num);
        // The question names the glossary being deleted.
        Dialogs.Expect(QStringLiteral("Delete Glossary '%1' And Associated Expressions?").arg(nullName ? "<NULL>" : "Medical"),
                       answer, mbYes | mbNo, mrYes, mtConfirmation);
        if (answer != mrYes) {
            // Answering No aborts the delete silently, and both the table and the row stay.
            QVERIFY_THROWS_EXCEPTION(EAbort, G->DataSet->Delete());
            QVERIFY(TableExists(T));
            QCOMPARE(SqlColumn(QStringLiteral("select count(*) from GLOS")), QStringList({"1"}));
            return;
        }
        G->DataSet->Delete();
        QVERIFY(!TableExists(T));
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from GLOS")), QStringList({"0"}));
        // All objects tied to the table, its indexes included, are gone.
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from sqlite_master where tbl_name = '%1'").arg(T)), QStringList({"0"}));
    }

    // Dropping the table and deleting the row are one step: a delete that fails part
    // way leaves the glossary whole, with its expressions.
    void deleteIsAllOrNothing()
    {
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Medical"), {{1, "English"}});
        const QString T = QStringLiteral("EXP%1").arg(Num);
        AddExpressionRows(Num, {{"heart"}});
        // The trigger refuses the row delete, which comes after the table drop.
        Exec(QStringLiteral("create trigger NoDelete before delete on GLOS begin select raise(abort, 'row kept'); end"));
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenGlossary(Num);
        Dialogs.Expect(QString(), mrYes);
        // The last argument makes the helper call Delete instead of Post.
        PostFails(G->DataSet, QStringLiteral("row kept"), true);
        QVERIFY(!TestDb().Connection->InTransaction());
        // The expression table and its row are back, so the drop was undone together with the
        // refused delete.
        QCOMPARE(SqlColumn("select cExp1 from " + T), QStringList({"heart"}));
        QCOMPARE(SqlColumn(QStringLiteral("select cGlosName from GLOS")), QStringList({"Medical"}));
        // The data set still shows the glossary's row.
        QCOMPARE(G->DataSet->RecordCount(), 1);

        Exec(QStringLiteral("drop trigger NoDelete"));
        Dialogs.Expect(QString(), mrYes);
        G->DataSet->Delete();
        QVERIFY(!TableExists(T));
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from GLOS")), QStringList({"0"}));
    }

    // An object made for a glossary that is then deleted never reads or writes the
    // glossary made next with the same number, and says in words of its own why.
    void objectsOfADeletedGlossary()
    {
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Medical"), {{1, "English"}, {2, "German"}});
        AddExpressionRows(Num, {{"fever", "Fieber"}});
        // An expression table object opened on the glossary before it is deleted.
        auto Window = MakeTable<TExpTable>(TestDb(), Num);
        Window->OpenAll();
        QCOMPARE(Window->DataSet->RecordCount(), 1);
        // A row was being changed when the glossary went.
        Window->DataSet->Edit();
        // An edit is left pending, so the test covers an unposted change too.
        Window->SetValue(ExpFieldName(2), QStringLiteral("Schüttelfrost"));

        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenGlossary(Num);
        Dialogs.Expect(QString(), mrYes);
        G->DataSet->Delete();
        // The next glossary reuses the freed number, so the old object's number now names a
        // different glossary.
        QCOMPARE(NewGlossaryInSlots(QStringLiteral("Legal"), {{1, "English"}, {2, "French"}}), Num);
        AddExpressionRows(Num, {{"court", "tribunal"}});

        // The old object knows its glossary is gone, and its data set was closed when that
        // happened.
        QVERIFY(Window->GlossaryDeleted());
        QVERIFY(!Window->DataSet->Active());
        const QList<std::function<void()>> Attempts{
            [&] { Window->OpenAll(); },
            [&] { Window->Search(-1, QStringLiteral("court"), false); },
            [&] { Window->Resort(1, false); },
            [&] { Window->SetLanguageOrder({QStringLiteral("2"), QStringLiteral("1")}); },
            [&] { Window->GlosTable->DataSet->Edit(); },
        };
        // What is done through its rows, closed when the glossary went.
        const QList<std::function<void()>> ThroughRows{
            [&] { Window->DataSet->Post(); },  [&] { Window->DataSet->Append(); }, [&] { Window->DataSet->Insert(); },
            [&] { Window->DataSet->Edit(); },  [&] { Window->DataSet->Delete(); }, [&] { Window->DataSet->Refresh(); },
            [&] { Window->DataSet->First(); },
        };
        // Every attempt must throw with the old glossary's name in the message, and none may reach
        // the new glossary.
        for (const auto &Attempt : Attempts + ThroughRows) {
            try {
                Attempt();
                QFAIL("an object of the deleted glossary read or wrote");
            } catch (const Exception &X) {
                QCOMPARE(X.Message(), QStringLiteral("Glossary 'Medical' Has Been Deleted."));
            }
        }
        // The new glossary's expressions are untouched by the twelve attempts.
        QCOMPARE(SqlColumn(QStringLiteral("select cExp1 || '=' || cExp2 from EXP%1").arg(Num)), QStringList({"court=tribunal"}));
        // The failed language order attempt wrote nothing to GLOS.
        QCOMPARE(SqlColumn(QStringLiteral("select coalesce(cLangOrder, '<none>') from GLOS")), QStringList({"<none>"}));
        // A new object on the number is one of the new glossary.
        auto Now = MakeTable<TExpTable>(TestDb(), Num);
        // An object made after the deletion belongs to the new glossary and works normally.
        QVERIFY(!Now->GlossaryDeleted());
        QVERIFY(Now->OpenAll());
    }

    // The glossary is named as it was last called, also when it was renamed after the
    // object was made.
    void aDeletedGlossaryIsNamedAsItWasLastCalled()
    {
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Medical"), {{1, "English"}});
        auto Window = MakeTable<TExpTable>(TestDb(), Num);
        Window->OpenAll();
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenGlossary(Num);
        G->DataSet->Edit();
        G->SetValue(GlosNameField, QStringLiteral("Health"));
        G->DataSet->Post();
        Dialogs.Expect(QString(), mrYes);
        G->DataSet->Delete();
        // The message uses the name after the rename, "Health", not the one the object saw when it
        // was made.
        QCOMPARE(ErrorOf([&] { Window->DataSet->Append(); }), QStringLiteral("Glossary 'Health' Has Been Deleted."));
    }

    // A damaged file may hold a negative glossary number: its expressions cannot be
    // reached, which is said in words of ours, and the glossary can still be deleted.
    void negativeGlossaryNumber()
    {
        NewDatabase();
        NewGlossaryInSlots(QStringLiteral("Sound"), {{1, "English"}});
        // A row with a negative number is inserted directly, since no table object would make one.
        Exec(QStringLiteral("insert into GLOS (iGlosNum, cGlosName, cGlosSort, cLang1) Values (-3, 'Damaged', 'DAMAGED', 'English')"));
        try {
            // Making an expression table object for -3 throws instead of returning an object.
            MakeTable<TExpTable>(TestDb(), -3);
            QFAIL("a table object was made");
        } catch (const Exception &X) {
            QCOMPARE(X.Message(), QStringLiteral("Glossary Number -3 Is Not Valid. The Database May Be Damaged."));
        }
        auto G = MakeTable<TGlosTable>(TestDb());
        // The damaged glossary can still be opened by its number and deleted.
        G->OpenGlossary(-3);
        Dialogs.Expect(QString(), mrYes);
        G->DataSet->Delete();
        QCOMPARE(SqlColumn(QStringLiteral("select cGlosName from GLOS")), QStringList({"Sound"}));
    }

    void leftoverTableIsReplaced()
    {
        NewDatabase();
        const int Old = NewGlossaryInSlots(QStringLiteral("Old"), {{1, "English"}, {2, "German"}});
        AddExpressionRows(Old, {{"old", "alt"}});
        // What a failed drop leaves behind: the row gone, its table still there.
        Exec(QStringLiteral("delete from GLOS where iGlosNum = %1").arg(Old));
        // The number is reused, and the leftover table with its row and slot 2 index must not
        // carry over.
        const int New = NewGlossaryInSlots(QStringLiteral("New"), {{3, "French"}});
        QCOMPARE(New, Old);
        const QString T = QStringLiteral("EXP%1").arg(New);
        QCOMPARE(SqlColumn("select count(*) from " + T), QStringList({"0"}));
        // The table was rebuilt for the new languages, so only slot 3's index exists.
        QCOMPARE(IndexesOf(T), QStringList({T + "_3", T + "_PRI"}));
    }

    // Numbers beyond 32 bits are numbers of their own: such a glossary makes, uses
    // and drops its own table, never glossary 1's, and so do its expressions' keys.
    void numbersBeyond32Bits_data()
    {
        QTest::addColumn<qint64>("number");
        // 2^31 is one past the largest 32-bit int. 2^32+1 cut to 32 bits is 1, which would name
        // EXP1.
        QTest::newRow("2^31") << (Q_INT64_C(1) << 31);
        QTest::newRow("2^32 + 1") << (Q_INT64_C(1) << 32) + 1;
    }
    void numbersBeyond32Bits()
    {
        QFETCH(qint64, number);
        NewDatabase();
        // The duplicate check is turned on so that the edit below runs it with a key beyond 32
        // bits.
        TestDb().Config.CheckForDuplicateExpressions = true;
        const int One = NewGlossaryInSlots(QStringLiteral("One"), {{1, "English"}});
        AddExpressionRows(One, {{"kept"}});
        const QString Big = QStringLiteral("EXP%1").arg(number);
        const QString NextTable = QStringLiteral("EXP%1").arg(number + 1);

        // The glossary is made with an explicit number, and the call returns the number used.
        QCOMPARE(NewGlossaryNumbered(number, QStringLiteral("Big"), {QStringLiteral("English")}), number);
        // With 0, the next number is one above the largest, and German in slot 2 gives only index
        // _2.
        QCOMPARE(NewGlossaryNumbered(0, QStringLiteral("Next"), {QString(), QStringLiteral("German")}), number + 1);
        QCOMPARE(IndexesOf(Big), QStringList({Big + "_1", Big + "_PRI"}));
        QCOMPARE(IndexesOf(NextTable), QStringList({NextTable + "_2", NextTable + "_PRI"}));
        // Glossary 1's table and indexes are untouched.
        QCOMPARE(IndexesOf(QStringLiteral("EXP1")), QStringList({"EXP1_1", "EXP1_PRI"}));

        // An expression keyed beyond 32 bits is edited as itself, not as a duplicate of itself.
        const qint64 ExpNum = (Q_INT64_C(1) << 32) + 5;
        Exec(QStringLiteral("insert into %1 (iExpNum, cExp1, cSort1) Values (%2, 'word', 'WORD')").arg(Big).arg(ExpNum));
        auto E = MakeTable<TExpTable>(TestDb(), number);
        QCOMPARE(E->GlosNum, number);
        E->OpenAll();
        QVERIFY(E->DataSet->Locate(QStringLiteral("iExpNum"), ExpNum));
        E->DataSet->Edit();
        // The same value is set again. If the key were cut, the row would be found as a duplicate
        // of itself and the post refused.
        E->SetValue(ExpFieldName(1), QStringLiteral("word"));
        E->DataSet->Post();
        QCOMPARE(SqlColumn(QStringLiteral("select iExpNum || cExp1 from ") + Big), QStringList({QString::number(ExpNum) + "word"}));
        // The expression object is released before its glossary is deleted.
        E.reset();

        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenAll();
        QVERIFY(G->DataSet->Locate(QStringLiteral("iGlosNum"), number));
        Dialogs.Expect(QStringLiteral("Delete Glossary 'Big' And Associated Expressions?"), mrYes);
        G->DataSet->Delete();
        QVERIFY(!TableExists(Big));
        QVERIFY(TableExists(NextTable));
        // Deleting the big glossary dropped only its own table. EXP1's row is still there.
        QCOMPARE(SqlColumn(QStringLiteral("select cExp1 from EXP1")), QStringList({"kept"}));
        QCOMPARE(SqlColumn(QStringLiteral("select group_concat(cGlosName) from GLOS")), QStringList({"One,Next"}));
    }

    // A key read as a 32-bit integer is refused rather than cut.
    void keysAreNeverCut()
    {
        NewDatabase();
        // The glossary is made with no languages, only to store a key beyond 32 bits.
        NewGlossaryNumbered((Q_INT64_C(1) << 32) + 1, QStringLiteral("Big"), {});
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenAll();
        const TDbField *Num = G->DataSet->FieldByName(QStringLiteral("iGlosNum"));
        QCOMPARE(Num->AsLargeInt(), (Q_INT64_C(1) << 32) + 1);
        // Reading the key as a 32-bit integer throws EConvertError instead of returning the cut
        // value 1.
        QVERIFY_THROWS_EXCEPTION(EConvertError, Num->AsInteger());
    }

    void deletedGlossaryNumber()
    {
        NewDatabase();
        const int Num = NewGlossaryInSlots(QStringLiteral("Gone"), {{1, "English"}});
        auto G = MakeTable<TGlosTable>(TestDb());
        G->OpenGlossary(Num);
        Dialogs.Expect(QString(), mrYes);
        // The glossary is deleted before any expression object exists for it.
        G->DataSet->Delete();
        try {
            MakeTable<TExpTable>(TestDb(), Num);
            QFAIL("the glossary is gone");
        } catch (const Exception &E) {
            // An object requested after the deletion fails with "Not Found" rather than the "Has
            // Been Deleted" message of an object made before.
            QCOMPARE(E.Message(), QStringLiteral("Glossary Number %1 Not Found").arg(Num));
        }
    }
};

QV_TEST_MAIN(TestGlossary)
#include "tst_glossary.moc"
