// The data-access layer and the database lifecycle on real SQLite files.

#include "tests/common/DiskConditions.h"
#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbConnection.h"
#include "data/db/DbValue.h"

#include <QApplication>
#include <QScopeGuard>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <sqlite3.h>

namespace {

// Tests drive the program's database layer against real SQLite files in temporary folders. Table
// objects built on TBaseTable assemble statements from clause strings and queued parameters. Their
// data sets post, cancel, delete, refresh and announce row changes, while the database object
// creates, opens and closes files and turns SQLite failures into messages for the user. TProbe
// runs raw SQL beside the program, on the program's own connection or on a separate one, so a test
// can see what actually reached the file. Every test starts from a closed database, since cleanup
// closes it after each one, and most tests build a fresh scratch file holding a table T. HeldText
// is the exact reason expected when another connection holds the file.
const QString HeldText = QStringLiteral("Another program has the database open (perhaps another Quovadrel UE). Close "
                                        "the database in that program, then try again.");

// Raw SQL for byte-level checks: on the program's own connection (no argument)
// or on a second, independent connection to a file.
class TProbe {
public:
    // Borrows the program's current connection by name; FOwn is false so the destructor neither
    // closes nor removes a connection the probe did not make.
    TProbe() : FName(TestDb().Connection->ConnectionName()), FOwn(false) {}
    explicit TProbe(const QString &File)
    {
        // Each probe gets its own connection name, probe_1, probe_2 and so on, because Qt keys its
        // connections by name and a repeated name would replace a live one. FOwn keeps its default
        // of true here.
        FName = QStringLiteral("probe_%1").arg(++Counter);
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        Db.setDatabaseName(File);
        // A busy timeout of 100 ms makes a probe on a file locked by another connection fail
        // quickly instead of waiting; the exclusive-locking test counts on that failure.
        Db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
        Db.open();
    }
    ~TProbe()
    {
        if (!FOwn)
            return;
        // Looks the connection up with open set to false, so it is not reopened, then closes it
        // before removing the name from Qt's registry.
        QSqlDatabase::database(FName, false).close();
        QSqlDatabase::removeDatabase(FName);
    }
    // First column of each row; "<error: …>" when the statement fails.
    QStringList Column(const QString &Sql)
    {
        // Any failing statement, for example on a locked file, yields the one-entry list
        // "<error>". NULL values become "<NULL>" so they differ from empty text, and a query with
        // no rows gives an empty list.
        QSqlQuery Q(QSqlDatabase::database(FName, false));
        QStringList R;
        if (!Q.exec(Sql))
            return {QStringLiteral("<error>")};
        while (Q.next())
            R << (Q.value(0).isNull() ? QStringLiteral("<NULL>") : Q.value(0).toString());
        return R;
    }

private:
    QString FName;
    bool FOwn = true;
    // Shared by all probes, so names stay distinct across tests in one run.
    static inline int Counter = 0;
};

// A table object over a free-form test table.
class TTestTable : public TBaseTable {
public:
    using TBaseTable::TBaseTable;
    // Selects every row of T ordered by id. The key settings are made after Open, when the data
    // set has its fields: FindField returns null before that, and then id would not be marked as
    // the key. The result of Open is passed back, and the cycle test expects it to be false on an
    // empty table.
    bool OpenAll() override
    {
        SelectClause = QStringLiteral("select *");
        FromClause = QStringLiteral("from T");
        WhereClause.clear();
        OrderByClause = QStringLiteral("order by id");
        const bool R = Open();
        Query->AutoIncFieldName = QStringLiteral("id");
        if (TDbField *F = DataSet->FindField(QStringLiteral("id")))
            F->InKey = true;
        return R;
    }
    // Counts every call, whether or not an upgrade is made, so a test can tell when and how often
    // the hook ran.
    int Upgrades = 0;
    // Static, so one switch governs the upgrades of every TTestTable instance, including ones made
    // inside other tests.
    static inline bool DoUpgrade = false;
    void UpdateStructure() override
    {
        ++Upgrades;
        if (!DoUpgrade)
            return;
        // The list is replaced rather than extended. On a second run the alter fails because the
        // column extra already exists, so the insert after it never runs and only one 'upgraded'
        // row can exist.
        SQLList.clear();
        SQLList << QStringLiteral("alter table T add extra WideChar") << QStringLiteral("insert into T (name) Values ('upgraded')");
        ExecSQLList();
    }
    QStringList Events;
    void BeforePost(TDbDataSet &D) override
    {
        // The base hook runs first. The event is recorded before the refusal, so a refused post
        // still lists BeforePost. The EAbort escapes from Post and leaves the row in edit state.
        TBaseTable::BeforePost(D);
        Events << QStringLiteral("BeforePost");
        if (RefusePost)
            throw EAbort();
    }
    void AfterPost(TDbDataSet &) override { Events << QStringLiteral("AfterPost"); }
    void BeforeDelete(TDbDataSet &) override { Events << QStringLiteral("BeforeDelete"); }
    void BeforeInsert(TDbDataSet &) override { Events << QStringLiteral("BeforeInsert"); }
    // When set, the next post is refused from BeforePost; tests reset it right after use.
    bool RefusePost = false;
};

} // namespace

// Test cases are private slots run by Qt Test; each slot ending in _data supplies the rows for the
// slot of the same name.
class TestDataAccess : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;
    // Folder for the scratch files of most tests; it is removed with the test object.
    QTemporaryDir Dir;
    QString Path(const QString &Name) const { return Dir.filePath(Name); }

    // Closes the database and removes the file first, so each scratch test starts with no rows and
    // no leftover schema. It then opens the path with true as second argument and creates T by
    // hand; id is an integer primary key, so SQLite assigns it.
    void OpenScratch(const QString &Name)
    {
        TestDb().Close();
        QFile::remove(Path(Name));
        TestDb().Open(Path(Name), true);
        TestDb().Connection->ExecDirect(
            QStringLiteral("create table T (id Integer Primary Key, name WideChar, note WideChar, n Integer, b Blob)"));
    }

private slots:
    // Runs after every test function, so a test that fails midway never leaves the next one with
    // an open database.
    void cleanup() { TestDb().Close(); }

    void formatDetection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("v2");
        // The extension decides and is matched without regard to case. It must end the file name,
        // so a .bak suffix or a folder called .qvdl2 does not count.
        QTest::newRow("lower") << "/a/b.qvdl2" << true;
        QTest::newRow("upper") << "/a/B.QVDL2" << true;
        QTest::newRow("mixed") << "x.QvDl2" << true;
        QTest::newRow("v1") << "/a/b.qvdl" << false;
        QTest::newRow("db") << "/a/b.db" << false;
        QTest::newRow("bak") << "/a/b.qvdl2.bak" << false;
        QTest::newRow("noext") << "/a/b" << false;
        QTest::newRow("dotfolder") << "/a.qvdl2/b" << false;
    }
    void formatDetection()
    {
        QFETCH(QString, name);
        QFETCH(bool, v2);
        QCOMPARE(IsSQLiteDatabase(name), v2);
    }

    void dialectWords()
    {
        // With no file open the dialect holds the default type words (VarChar, Counter, 255);
        // opening a SQLite file switches them to the SQLite words and a width of 2000.
        TestDb().Close();
        QCOMPARE(TestDb().Dialect.TextType, QStringLiteral("VarChar"));
        QCOMPARE(TestDb().Dialect.MemoType, QStringLiteral("LongChar"));
        QCOMPARE(TestDb().Dialect.AutoIncType, QStringLiteral("Counter"));
        QCOMPARE(TestDb().Dialect.BooleanType, QStringLiteral("Bit"));
        QCOMPARE(TestDb().Dialect.BlobType, QStringLiteral("OLEObject"));
        QCOMPARE(TestDb().Dialect.WideStringSize, 255);
        OpenScratch(QStringLiteral("dialect.qvdl2"));
        QCOMPARE(TestDb().Dialect.TextType, QStringLiteral("WideChar"));
        QCOMPARE(TestDb().Dialect.MemoType, QStringLiteral("Text"));
        QCOMPARE(TestDb().Dialect.AutoIncType, QStringLiteral("Integer Primary Key"));
        QCOMPARE(TestDb().Dialect.BooleanType, QStringLiteral("Bit"));
        QCOMPARE(TestDb().Dialect.BlobType, QStringLiteral("Blob"));
        QCOMPARE(TestDb().Dialect.WideStringSize, 2000);
    }

    void statementTextAndParameterNumbering()
    {
        OpenScratch(QStringLiteral("stmt.qvdl2"));
        auto T = MakeTable<TTestTable>(TestDb());
        T->SelectClause.clear();
        // Placeholders are numbered by position in the queue: the first queued value becomes
        // :Param1 and the second :Param2, whatever their types.
        QCOMPARE(T->AddParam(QStringLiteral("a"), TFieldType::ftWideString), QStringLiteral(":Param1"));
        QCOMPARE(T->AddParam(7, TFieldType::ftInteger), QStringLiteral(":Param2"));
        T->SelectClause = QStringLiteral("select *");
        T->FromClause = QStringLiteral("from T");
        T->WhereClause = QStringLiteral("where name = :Param1 or n = :Param2");
        T->Open();
        // The four clauses are joined with single spaces, so the empty order-by clause leaves a
        // trailing space.
        QCOMPARE(T->Query->SQL(), QStringLiteral("select * from T where name = :Param1 or n = :Param2 "));
        // Open consumed the queue, so numbering starts again at :Param1.
        QCOMPARE(T->AddParam(1, TFieldType::ftInteger), QStringLiteral(":Param1"));
        // Drops that unused value so the next Open has no parameters to bind.
        T->ClearParamQueue();
        T->WhereClause.clear();
        T->Open();
        // With the where and order-by clauses empty, the join leaves two spaces after "from T".
        QCOMPARE(T->Query->SQL(), QStringLiteral("select * from T  "));
        T->SelectClause.clear();
        T->FromClause.clear();
        // All four clauses empty give three spaces: the join adds its separators regardless.
        QCOMPARE(T->SelectClause + ' ' + T->FromClause + ' ' + T->WhereClause + ' ' + T->OrderByClause, QStringLiteral("   "));
    }

    void unknownParameterKeepsQueue()
    {
        OpenScratch(QStringLiteral("param.qvdl2"));
        auto T = MakeTable<TTestTable>(TestDb());
        T->SelectClause = QStringLiteral("select *");
        T->FromClause = QStringLiteral("from T");
        T->WhereClause = QStringLiteral("where name = :Param1");
        T->AddParam(QStringLiteral("x"), TFieldType::ftWideString);
        T->AddParam(QStringLiteral("y"), TFieldType::ftWideString);
        // Two values are queued but the statement has only :Param1, so Open fails on the second
        // one. The error names Param2, and the queue is not cleared on failure: it still holds
        // both values.
        try {
            T->Open();
            QFAIL("expected an error");
        } catch (const EDatabaseError &E) {
            QCOMPARE(E.Message(), QStringLiteral("Parameter 'Param2' not found"));
        }
        QCOMPARE(T->ParamQueue.size(), 2);
    }

    void parameterCarryOverOnReopen()
    {
        OpenScratch(QStringLiteral("carry.qvdl2"));
        TestDb().Connection->ExecDirect(QStringLiteral("insert into T (name) Values ('cat')"));
        TestDb().Connection->ExecDirect(QStringLiteral("insert into T (name) Values ('dog')"));
        auto T = MakeTable<TTestTable>(TestDb());
        T->SelectClause = QStringLiteral("select *");
        T->FromClause = QStringLiteral("from T");
        // AddParam returns its placeholder text, so it can be written straight into the where
        // clause. The pattern '%o%' matches 'dog' but not 'cat'.
        T->WhereClause = QStringLiteral("where name like ") + T->AddParam(QStringLiteral("%o%"), TFieldType::ftWideString);
        QVERIFY(T->Open());
        QCOMPARE(T->DataSet->RecordCount(), 1);
        // Re-sort: same where clause, empty queue, new order.
        T->OrderByClause = QStringLiteral("order by id desc");
        // The queue is now empty but the where clause still names :Param1. The value bound at the
        // first Open is still in place, so the statement again finds only 'dog'.
        QVERIFY(T->Open());
        QCOMPARE(T->DataSet->RecordCount(), 1);
        QCOMPARE(T->GetText(QStringLiteral("name")), QStringLiteral("dog"));
    }

    void nullAndEmptyRoundTrip()
    {
        OpenScratch(QStringLiteral("null.qvdl2"));
        auto T = MakeTable<TTestTable>(TestDb());
        T->OpenAll();
        T->DataSet->Append();
        T->SetValue(QStringLiteral("name"), QVariant(QString()));      // a null QString is still text
        T->SetValue(QStringLiteral("note"), QVariant());               // NULL
        T->SetValue(QStringLiteral("n"), 0);
        T->DataSet->Post();
        T->DataSet->Append();
        T->SetValue(QStringLiteral("name"), QStringLiteral("  "));
        T->SetValue(QStringLiteral("note"), QStringLiteral("x "));
        T->DataSet->Post();
        TProbe P;
        // Rows in id order: the null QString was stored as text and the invalid QVariant as SQL
        // NULL.
        QCOMPARE(P.Column(QStringLiteral("select typeof(name) from T order by id")), QStringList({"text", "text"}));
        QCOMPARE(P.Column(QStringLiteral("select typeof(note) from T order by id")), QStringList({"null", "text"}));
        // For example, the first row gives length 0 and '?' for its NULL note. The second row
        // gives 2 and "x ", so blanks on either side are stored without trimming.
        QCOMPARE(P.Column(QStringLiteral("select length(name) || '|' || ifnull(note,'?') from T order by id")),
                 QStringList({"0|?", "2|x "}));
        T->OpenAll();
        T->DataSet->First();
        // Reading back keeps the distinction: the name is an empty string that is not a null
        // QString.
        QCOMPARE(T->GetValue(QStringLiteral("name")).toString(), QString(""));
        QVERIFY(!T->GetValue(QStringLiteral("name")).toString().isNull());
        // GetValue of a NULL column reads as a single space when turned into a string, while the
        // field itself still reports IsNull.
        QCOMPARE(T->GetValue(QStringLiteral("note")).toString(), QStringLiteral(" "));
        QVERIFY(T->DataSet->FieldByName(QStringLiteral("note"))->IsNull());
        QVERIFY(!T->DataSet->FieldByName(QStringLiteral("name"))->IsNull());
        T->DataSet->Next();
        QCOMPARE(T->GetText(QStringLiteral("name")), QStringLiteral("  "));
        QCOMPARE(T->GetText(QStringLiteral("note")), QStringLiteral("x "));
    }

    void unicodeAndEncoding()
    {
        OpenScratch(QStringLiteral("utf16.qvdl2"));
        auto T = MakeTable<TTestTable>(TestDb());
        T->OpenAll();
        // Mixes characters from several scripts with one outside the Basic Multilingual Plane,
        // which UTF-16 stores as a surrogate pair.
        const QString Text = QStringLiteral("Ā Ж 日本 \U0001F600");
        T->DataSet->Append();
        T->SetValue(QStringLiteral("name"), Text);
        T->DataSet->Post();
        T->OpenAll();
        QCOMPARE(T->GetText(QStringLiteral("name")), Text);
        TProbe P;
        // The file stores its text as UTF-16 big-endian; the created database in
        // createOpenCloseDatabase checks the same.
        QCOMPARE(P.Column(QStringLiteral("PRAGMA encoding")), QStringList({"UTF-16be"}));
    }

    void postCancelDeleteRefreshCycle()
    {
        OpenScratch(QStringLiteral("cycle.qvdl2"));
        auto T = MakeTable<TTestTable>(TestDb());
        // Open reports false on the empty table, yet the data set is active and in browse state.
        QVERIFY(!T->OpenAll());
        TDbDataSet *D = T->DataSet;
        QCOMPARE(D->State(), dsBrowse);
        // Insert with auto-increment key read back before AfterPost.
        D->Append();
        QCOMPARE(D->State(), dsInsert);
        T->SetValue(QStringLiteral("name"), QStringLiteral("one"));
        D->Post();
        // After the post, PostState still tells which kind of post it was.
        QCOMPARE(T->PostState, dsInsert);
        // The new key is already in the field right after Post: 1 for the first row and 2 for the
        // next.
        QCOMPARE(D->FieldByName(QStringLiteral("id"))->AsInteger(), 1);
        D->Append();
        T->SetValue(QStringLiteral("name"), QStringLiteral("two"));
        T->SetValue(QStringLiteral("note"), QStringLiteral("n2"));
        D->Post();
        QCOMPARE(D->FieldByName(QStringLiteral("id"))->AsInteger(), 2);
        // Each append runs BeforeInsert, then BeforePost and AfterPost when posted.
        QCOMPARE(T->Events, QStringList({"BeforeInsert", "BeforePost", "AfterPost", "BeforeInsert", "BeforePost", "AfterPost"}));

        // Edit: only the changed column is written (another writer's change survives).
        D->First();
        D->Edit();
        T->SetValue(QStringLiteral("name"), QStringLiteral("ONE"));
        QCOMPARE(D->FieldByName(QStringLiteral("name"))->OldValue().toString(), QStringLiteral("one"));
        QCOMPARE(D->FieldByName(QStringLiteral("name"))->NewValue().toString(), QStringLiteral("ONE"));
        // Another writer changes note of row 1 behind the data set's back. The post then runs
        // exactly one statement, writing only name, so the other writer's 'theirs' survives:
        // ONE/theirs.
        TestDb().Connection->ExecDirect(QStringLiteral("update T set note = 'theirs' where id = 1"));
        const quint64 Before = TestDb().Connection->StatementCount();
        D->Post();
        QCOMPARE(TestDb().Connection->StatementCount(), Before + 1);
        TProbe P;
        QCOMPARE(P.Column(QStringLiteral("select name || '/' || note from T where id = 1")), QStringList({"ONE/theirs"}));

        // Editing without a change writes nothing, but the hooks run.
        T->Events.clear();
        D->Edit();
        // The value assigned equals the stored one, so no statement reaches the connection, but
        // BeforePost and AfterPost still run.
        T->SetValue(QStringLiteral("name"), QStringLiteral("ONE"));
        const quint64 Before2 = TestDb().Connection->StatementCount();
        D->Post();
        QCOMPARE(TestDb().Connection->StatementCount(), Before2);
        QCOMPARE(T->Events, QStringList({"BeforePost", "AfterPost"}));

        // Cancel restores an edit and removes an insert.
        D->Edit();
        T->SetValue(QStringLiteral("name"), QStringLiteral("changed"));
        D->Cancel();
        QCOMPARE(T->GetText(QStringLiteral("name")), QStringLiteral("ONE"));
        // Append adds a third row in memory only; Cancel removes it again, so the count goes 3
        // then 2.
        D->Append();
        QCOMPARE(D->RecordCount(), 3);
        D->Cancel();
        QCOMPARE(D->RecordCount(), 2);

        // A refused post keeps the row in edit state with its values.
        D->Edit();
        T->SetValue(QStringLiteral("name"), QStringLiteral("refused"));
        T->RefusePost = true;
        // The EAbort thrown in BeforePost propagates out of Post. The data set stays in dsEdit
        // with the refused value, and the Cancel afterwards returns the row to its stored value.
        QVERIFY_THROWS_EXCEPTION(EAbort, D->Post());
        QCOMPARE(D->State(), dsEdit);
        QCOMPARE(T->GetText(QStringLiteral("name")), QStringLiteral("refused"));
        T->RefusePost = false;
        D->Cancel();

        // Moving posts a modified row.
        D->Last();
        D->Edit();
        T->SetValue(QStringLiteral("note"), QStringLiteral("moved"));
        // Leaving a modified row posts it without an explicit Post, so the state is browse again
        // and the probe sees the new note on row 2.
        D->First();
        QCOMPARE(D->State(), dsBrowse);
        QCOMPARE(P.Column(QStringLiteral("select note from T where id = 2")), QStringList({"moved"}));

        // Refresh re-runs the statement and keeps the current row by key.
        D->Last();
        // A row with id 0 sorts before the others and shifts every position. Refresh finds the
        // current row again by its key, so it stays on 'two' while the count grows to 3.
        TestDb().Connection->ExecDirect(QStringLiteral("insert into T (id, name) Values (0, 'zero')"));
        D->Refresh();
        QCOMPARE(D->RecordCount(), 3);
        QCOMPARE(T->GetText(QStringLiteral("name")), QStringLiteral("two"));

        // Delete.
        T->Events.clear();
        // Of the recorded hooks only BeforeDelete runs. The row leaves both the file and the data
        // set, so both counts drop from 3 to 2.
        D->Delete();
        QCOMPARE(T->Events, QStringList({"BeforeDelete"}));
        QCOMPARE(P.Column(QStringLiteral("select count(*) from T")), QStringList({"2"}));
        QCOMPARE(D->RecordCount(), 2);

        // Assigning in browse state is refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, T->SetValue(QStringLiteral("name"), QStringLiteral("x")));
    }

    void afterScrollOnInsertAndCancelledInsert()
    {
        OpenScratch(QStringLiteral("scroll.qvdl2"));
        TestDb().Connection->ExecDirect(QStringLiteral("insert into T (name) Values ('a')"));
        auto T = MakeTable<TTestTable>(TestDb());
        T->OpenAll();
        QList<int> Rows;
        // AfterScroll records the record number after each move; the table has one row, at
        // position 0.
        T->DataSet->AfterScroll = [&](TDbDataSet &D) { Rows << D.RecNo(); };
        T->DataSet->Append();
        // Append moves to the new row at position 1 and counts as one scroll.
        QCOMPARE(Rows, QList<int>({1}));
        T->DataSet->Cancel();
        // Cancelling the insert moves back to row 0 and reports a second scroll.
        QCOMPARE(Rows, QList<int>({1, 0}));
        T->DataSet->Edit();
        T->DataSet->Cancel(); // cancelling an edit moves nothing
        QCOMPARE(Rows, QList<int>({1, 0}));
    }

    void bookmarksAndLocate()
    {
        OpenScratch(QStringLiteral("bm.qvdl2"));
        for (const char *N : {"alpha", "Beta", "gamma"})
            TestDb().Connection->ExecDirect(QStringLiteral("insert into T (name) Values ('%1')").arg(QLatin1String(N)));
        auto T = MakeTable<TTestTable>(TestDb());
        T->OpenAll();
        TDbDataSet *D = T->DataSet;
        D->Last();
        // The bookmark is taken on 'gamma', at position 2 of the three rows.
        const TDbBookmark B = D->GetBookmark();
        D->First();
        D->Delete(); // rows shift; the bookmark is a key, not a position
        // After 'alpha' is deleted 'gamma' sits at position 1, and the bookmark still finds it.
        QVERIFY(D->GotoBookmark(B));
        QCOMPARE(T->GetText(QStringLiteral("name")), QStringLiteral("gamma"));
        // With both flags, 'be' matches as a case-insensitive prefix of 'Beta'.
        QVERIFY(D->Locate(QStringLiteral("name"), QStringLiteral("be"), loCaseInsensitive | loPartialKey));
        QCOMPARE(T->GetText(QStringLiteral("name")), QStringLiteral("Beta"));
        // Without loCaseInsensitive, no remaining name ('Beta', 'gamma') begins with lower-case
        // 'be', so Locate fails.
        QVERIFY(!D->Locate(QStringLiteral("name"), QStringLiteral("be"), loPartialKey));
    }

    // What each change of rows announces: rows replaced wholesale a reset, the same
    // rows read again a new order (views keep their place), moves made while views
    // were suspended only the current record.
    void changesOfRowsAnnounceWhatTheyAre_data()
    {
        QTest::addColumn<QString>("Action");
        QTest::addColumn<int>("Resets");
        QTest::addColumn<int>("Layouts");
        // Expected counts per action: a refresh is one layout change; opening again gives two
        // resets; closing gives one; moves while suspended give neither; a post while suspended
        // gives one reset.
        QTest::newRow("refresh") << "refresh" << 0 << 1;
        QTest::newRow("open again") << "open" << 2 << 0;
        QTest::newRow("close") << "close" << 1 << 0;
        QTest::newRow("moves while suspended") << "suspended moves" << 0 << 0;
        QTest::newRow("post while suspended") << "suspended post" << 1 << 0;
    }
    void changesOfRowsAnnounceWhatTheyAre()
    {
        QFETCH(QString, Action);
        QFETCH(int, Resets);
        QFETCH(int, Layouts);
        OpenScratch(QStringLiteral("announce.qvdl2"));
        for (const char *N : {"a", "b", "c"})
            TestDb().Connection->ExecDirect(QStringLiteral("insert into T (name) Values ('%1')").arg(QLatin1String(N)));
        auto T = MakeTable<TTestTable>(TestDb());
        T->OpenAll();
        TDbDataSet *D = T->DataSet;
        // The spies are made after the first open, so they count only what the action itself
        // announces.
        QSignalSpy AboutToReset(T->DataSource, &TDbDataSource::DataSetAboutToReset);
        QSignalSpy Reset(T->DataSource, &TDbDataSource::DataSetReset);
        QSignalSpy AboutToChange(T->DataSource, &TDbDataSource::LayoutAboutToChange);
        QSignalSpy Changed(T->DataSource, &TDbDataSource::LayoutChanged);
        QSignalSpy Current(T->DataSource, &TDbDataSource::CurrentRowChanged);
        if (Action == QStringLiteral("refresh")) {
            // Position 1 holds 'b'. Deleting 'a' moves it to position 0, and the refresh stays on
            // 'b' by its key.
            D->SetRecNo(1);
            TestDb().Connection->ExecDirect(QStringLiteral("delete from T where name = 'a'"));
            D->Refresh();
            QCOMPARE(T->GetText(QStringLiteral("name")), QStringLiteral("b"));
        } else if (Action == QStringLiteral("open")) {
            T->OpenAll();
        } else if (Action == QStringLiteral("close")) {
            D->Close();
        } else {
            // TControlsDisabled suspends notifications for its scope. The scope ends with the else
            // block, so the resume happens before the counts below are compared.
            TControlsDisabled Suspended(D);
            D->Last();
            D->First();
            if (Action == QStringLiteral("suspended post")) {
                D->Edit();
                T->SetValue(QStringLiteral("name"), QStringLiteral("z"));
                D->Post();
            }
            // While suspended, not even the current-row changes of Last and First are sent.
            QCOMPARE(Current.count(), 0);
        }
        QCOMPARE(Reset.count(), Resets);
        QCOMPARE(Changed.count(), Layouts);
        QCOMPARE(AboutToChange.count(), Layouts);
        // An announced reset is always completed; a resumed one comes unannounced.
        QVERIFY(AboutToReset.count() == Resets || (Action.startsWith(QStringLiteral("suspended")) && AboutToReset.count() == 0));
        // On resume the moves made while suspended are reported as one current-row change.
        if (Action.startsWith(QStringLiteral("suspended")))
            QCOMPARE(Current.count(), 1);
    }

    void suspendedNotificationsNestAndSaturate()
    {
        OpenScratch(QStringLiteral("notify.qvdl2"));
        TestDb().Connection->ExecDirect(QStringLiteral("insert into T (name) Values ('a')"));
        auto T = MakeTable<TTestTable>(TestDb());
        T->OpenAll();
        int Resets = 0, Rows = 0;
        QObject::connect(T->DataSource, &TDbDataSource::DataSetReset, [&] { ++Resets; });
        QObject::connect(T->DataSource, &TDbDataSource::RowChanged, [&] { ++Rows; });
        // Suspensions nest. The first EnableControls leaves one still in force, so nothing is
        // delivered; the second delivers the post as a single reset.
        T->DataSet->DisableControls();
        T->DataSet->DisableControls();
        T->DataSet->Edit();
        T->SetValue(QStringLiteral("name"), QStringLiteral("b"));
        T->DataSet->Post();
        T->DataSet->EnableControls();
        QCOMPARE(Resets + Rows, 0);
        T->DataSet->EnableControls();
        QCOMPARE(Resets, 1);
        // A third EnableControls finds the count at zero and leaves it there; controls stay
        // enabled.
        T->DataSet->EnableControls(); // saturates at zero
        QVERIFY(!T->DataSet->ControlsDisabled());
        T->DataSet->Edit();
        T->SetValue(QStringLiteral("name"), QStringLiteral("c"));
        // With notifications live, an assignment in edit state sends one RowChanged; the Cancel
        // restores the value.
        QCOMPARE(Rows, 1);
        T->DataSet->Cancel();
    }

    void keylessRowsLocatedByAllValues()
    {
        OpenScratch(QStringLiteral("keyless.qvdl2"));
        TestDb().Connection->ExecDirect(QStringLiteral("create table K (a WideChar, b WideChar)"));
        TestDb().Connection->ExecDirect(QStringLiteral("insert into K Values ('x', null)"));
        TestDb().Connection->ExecDirect(QStringLiteral("insert into K Values ('x', 'y')"));
        // K has no key column, so a posted or deleted row can only be found by the values it held
        // when read.
        TDbQuery Q(TestDb().Connection.get());
        // SQLite sorts NULL first in ascending order, so the first row is ('x', NULL). The post
        // must find that row with b NULL among its values, and the delete then removes ('x', 'y'),
        // leaving the single row z/-.
        Q.SetSQL(QStringLiteral("select * from K order by b"));
        Q.Open();
        Q.Edit(); // the row with b NULL
        Q.FieldByName(QStringLiteral("a"))->SetValue(QStringLiteral("z"));
        Q.Post();
        Q.Next();
        Q.Delete();
        TProbe P;
        QCOMPARE(P.Column(QStringLiteral("select a || '/' || ifnull(b, '-') from K")), QStringList({"z/-"}));
    }

    void inMemoryTable()
    {
        // Fields are defined before CreateDataSet, which makes the table active and empty; s is
        // given a size of 20.
        TDbMemTable M;
        M.AddField(QStringLiteral("i"), TFieldType::ftInteger);
        M.AddField(QStringLiteral("s"), TFieldType::ftWideString, 20);
        M.CreateDataSet();
        QVERIFY(M.Active());
        QVERIFY(M.IsEmpty());
        M.Append();
        M.FieldByName(QStringLiteral("i"))->SetValue(1);
        M.FieldByName(QStringLiteral("s"))->SetValue(QStringLiteral("one"));
        M.Post();
        M.Append();
        M.FieldByName(QStringLiteral("i"))->SetValue(2);
        // The second row leaves s unset; both rows count, and EmptyDataSet removes them all while
        // the table stays usable.
        M.Post();
        QCOMPARE(M.RecordCount(), 2);
        M.First();
        QCOMPARE(M.FieldByName(QStringLiteral("s"))->AsString(), QStringLiteral("one"));
        M.EmptyDataSet();
        QVERIFY(M.IsEmpty());
    }

    void updateStructureRunsOnceAndSwallowsErrors()
    {
        OpenScratch(QStringLiteral("upgrade.qvdl2"));
        // The static switch is set before any table object exists, so every instance below
        // upgrades.
        TTestTable::DoUpgrade = true;
        {
            // Making a table object runs no upgrade; the database runs them once, at open.
            auto T = MakeTable<TTestTable>(TestDb());
            QCOMPARE(T->Upgrades, 0);
            // The upgrade runs only when called; here it runs once and the counter shows it.
            T->RunUpdateStructure();
            QCOMPARE(T->Upgrades, 1);
        }
        // Second run: the first statement fails, the second is not run, nothing is thrown.
        MakeTable<TTestTable>(TestDb())->RunUpdateStructure();
        // Switched off again so table objects in later tests make no upgrade.
        TTestTable::DoUpgrade = false;
        TProbe P;
        // Exactly one 'upgraded' row shows that the second run stopped at its failed alter.
        QCOMPARE(P.Column(QStringLiteral("select count(*) from T where name = 'upgraded'")), QStringList({"1"}));
    }

    // The upgrades ask the schema whether a table (or one of its columns) is there.
    void tableExists_data()
    {
        QTest::addColumn<QString>("Table");
        QTest::addColumn<QString>("Column");
        QTest::addColumn<bool>("Exists");
        // Table names match without regard to case. Indexes and views are not tables. Columns are
        // checked without regard to case too. A quote in the name gives false rather than an SQL
        // error.
        QTest::newRow("table") << "T" << "" << true;
        QTest::newRow("table, other case") << "t" << "" << true;
        QTest::newRow("missing table") << "NOPE" << "" << false;
        QTest::newRow("index is no table") << "T_NAME" << "" << false;
        QTest::newRow("view is no table") << "V" << "" << false;
        QTest::newRow("column") << "T" << "note" << true;
        QTest::newRow("column, other case") << "T" << "NOTE" << true;
        QTest::newRow("missing column") << "T" << "cConfigMemo" << false;
        QTest::newRow("column of a missing table") << "NOPE" << "note" << false;
        QTest::newRow("quote in the name") << "T'" << "" << false;
    }
    void tableExists()
    {
        QFETCH(QString, Table);
        QFETCH(QString, Column);
        QFETCH(bool, Exists);
        OpenScratch(QStringLiteral("exists.qvdl2"));
        TestDb().Connection->ExecDirect(QStringLiteral("create index T_NAME on T (name)"));
        TestDb().Connection->ExecDirect(QStringLiteral("create view V as select name from T"));
        QCOMPARE(TestDb().Connection->TableExists(Table, Column), Exists);
        // A connection that was never opened answers false for every row.
        TDbConnection Closed;
        QVERIFY(!Closed.TableExists(Table, Column));
    }

    void execSQLListStopsAtFirstFailure()
    {
        OpenScratch(QStringLiteral("list.qvdl2"));
        auto T = MakeTable<TTestTable>(TestDb());
        // Three statements, the middle one naming a missing table.
        T->SQLList = QStringList{QStringLiteral("insert into T (name) Values ('a')"), QStringLiteral("insert into NOPE Values (1)"),
                                 QStringLiteral("insert into T (name) Values ('c')")};
        // The first statement runs, the second throws, and the third never runs. The list itself
        // is kept, still holding all three statements.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, T->ExecSQLList());
        TProbe P;
        QCOMPARE(P.Column(QStringLiteral("select name from T where name in ('a','c','upgraded') order by name")),
                 QStringList({"a"}));
        QCOMPARE(T->SQLList.size(), 3);
    }

    void createOpenCloseDatabase()
    {
        const QString File = Path(QStringLiteral("new.qvdl2"));
        QFile::remove(File);
        // Create writes the new file but leaves the database closed, with no file name and no
        // connection, and puts the path at the head of the recent databases.
        TestDb().Create(File);
        QVERIFY(TestDb().FileName.isEmpty());
        QVERIFY(!TestDb().Connection);
        QCOMPARE(ReadRecentDatabases().value(0), File);
        {
            // The probe lives in its own scope, so its connection is closed before the program
            // opens the file.
            TProbe P(File);
            QCOMPARE(P.Column(QStringLiteral("PRAGMA encoding")), QStringList({"UTF-16be"}));
            const QStringList Objects = P.Column(QStringLiteral("select name from sqlite_master order by name"));
            // A new file holds the configuration, glossary and sort tables with their indexes, and
            // no object whose name contains EXP.
            for (const char *N : {"CONFIG", "CONFIG_1", "GLOS", "GLOS_1", "GLOS_2", "SORTCONF", "SORTCONF_1"})
                QVERIFY2(Objects.contains(QLatin1String(N)), N);
            QVERIFY(!Objects.join(',').contains(QLatin1String("EXP")));
        }
        TestDb().Open(File);
        QCOMPARE(TestDb().FileName, File);
        QVERIFY(TestDb().IsSQLite());
        TestDb().Close();
        QVERIFY(TestDb().FileName.isEmpty());
        // A second Close changes nothing; the file stays first among the recent databases.
        TestDb().Close(); // twice is harmless
        QCOMPARE(ReadRecentDatabases().value(0), File);
    }

    // A glossary database holds years of work: every commit waits until it is on disk.
    void connectionSettings()
    {
        OpenScratch(QStringLiteral("settings.qvdl2"));
        TProbe P;
        // Synchronous 2 is FULL, so each commit waits for the disk. The journal is a rollback
        // journal deleted after each commit, locks are held exclusively, and foreign keys are
        // enforced.
        QCOMPARE(P.Column(QStringLiteral("PRAGMA synchronous")), QStringList({"2"}));
        QCOMPARE(P.Column(QStringLiteral("PRAGMA journal_mode")), QStringList({"delete"}));
        QCOMPARE(P.Column(QStringLiteral("PRAGMA locking_mode")), QStringList({"exclusive"}));
        QCOMPARE(P.Column(QStringLiteral("PRAGMA foreign_keys")), QStringList({"1"}));
    }

    // A new database is written as one transaction: one that cannot be completed
    // leaves the file as it was.
    void failedCreateLeavesTheFileAsItWas()
    {
        const QString File = Path(QStringLiteral("taken.qvdl2"));
        QFile::remove(File);
        // Plants a table SORTCONF that Create also makes, so the create's transaction must fail.
        TestDb().Open(File, true);
        TestDb().Connection->ExecDirect(QStringLiteral("create table SORTCONF (x Integer)"));
        TestDb().Close();
        try {
            TestDb().Create(File);
            QFAIL("the create should fail");
        } catch (const Exception &E) {
            // The message leads with the create step's text, ended by a carriage return, before
            // the reason.
            QVERIFY2(E.Message().startsWith(QStringLiteral("Error Creating New Database.\r")), qPrintable(E.Message()));
        }
        QVERIFY(!TestDb().Connection);
        TProbe P(File);
        // Only the planted table remains: nothing of the failed create reached the file.
        QCOMPARE(P.Column(QStringLiteral("select name from sqlite_master order by name")), QStringList({"SORTCONF"}));
    }

    void exclusiveLockingSeenFromSecondConnection()
    {
        const QString File = Path(QStringLiteral("lock.qvdl2"));
        QFile::remove(File);
        TestDb().Create(File);
        TestDb().Open(File);
        // The write through the program's connection takes the file's lock, which exclusive
        // locking mode keeps after the write.
        auto G = MakeTable<TGlosTable>(TestDb());
        G->SQLList = {QStringLiteral("insert into GLOS (cGlosName) Values ('x')")};
        G->ExecSQLList();
        TProbe P(File);
        // The probe waits its 100 ms busy timeout and fails, so it reads "<error>" instead of a
        // count.
        QCOMPARE(P.Column(QStringLiteral("select count(*) from GLOS")), QStringList({"<error>"}));
        // The table object is released before the database closes; the close drops the lock, and a
        // new probe then counts the one row.
        G.reset();
        TestDb().Close();
        TProbe P2(File);
        QCOMPARE(P2.Column(QStringLiteral("select count(*) from GLOS")), QStringList({"1"}));
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // "-" = no file
        QTest::newRow("missing") << "missing.qvdl2" << QByteArray("-");
        QTest::newRow("empty") << "empty.qvdl2" << QByteArray();
        QTest::newRow("garbage") << "garbage.qvdl2" << QByteArray(4096, 'x');
        QTest::newRow("version1 without driver") << "old.qvdl" << QByteArray("Standard Jet DB");
    }
    void badFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString File = Path(name);
        QFile::remove(File);
        // The "-" row leaves no file; the other rows write their bytes, and the empty row writes a
        // file of zero length.
        if (content != "-") {
            QFile F(File);
            QVERIFY(F.open(QIODevice::WriteOnly));
            F.write(content);
        }
        // A different last path is stored first, so the check below shows that the failed open
        // still recorded the folder of the file it tried.
        WriteLastDatabasePath(QStringLiteral("/somewhere/else"));
        try {
            TestDb().Open(File);
            QFAIL("open should fail");
        } catch (const Exception &E) {
            QVERIFY2(E.Message().startsWith(QStringLiteral("Problem Opening Database '") + File + QStringLiteral("'.\r")),
                     qPrintable(E.Message()));
            // The lead ends with a quote, a period and a carriage return, three characters after
            // the file name; a longer message means a reason follows.
            QVERIFY(E.Message().size() > QStringLiteral("Problem Opening Database '").size() + File.size() + 3);
        }
        QVERIFY(TestDb().FileName.isEmpty());
        QVERIFY(!TestDb().Connection);
        QCOMPARE(ReadLastDatabasePath(), Dir.path());
        // The failed open of a missing file does not create it.
        if (content == "-")
            QVERIFY(!QFile::exists(File));
    }

    void lockedFileFromAnotherConnection()
    {
        const QString File = Path(QStringLiteral("held.qvdl2"));
        QFile::remove(File);
        TestDb().Create(File);
        // Another holder of the file in exclusive mode, with a write done.
        TDbConnection Other;
        Other.OpenSQLite(File);
        Other.ExecDirect(QStringLiteral("insert into GLOS (cGlosName) Values ('held')"));
        try {
            TestDb().Open(File);
            QFAIL("open should fail");
        } catch (const Exception &E) {
            // The message is exactly the opening lead followed by HeldText.
            QCOMPARE(E.Message(), QStringLiteral("Problem Opening Database '") + File + QStringLiteral("'.\r") + HeldText);
        }
        QVERIFY(TestDb().FileName.isEmpty());
        // The failed open, which read the file's first bytes, left the holder's locks in place.
        QProcess Reader;
        Reader.setProcessChannelMode(QProcess::MergedChannels);
        // Runs the sqlite3 command-line shell read-only with its output merged. It must exit
        // non-zero and say the database is locked, within a 60-second wait.
        Reader.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-readonly"), File, QStringLiteral("select count(*) from GLOS;")});
        QVERIFY2(Reader.waitForFinished(60000), qPrintable(Reader.errorString()));
        const QString Told = QString::fromUtf8(Reader.readAll());
        QVERIFY2(Reader.exitCode() != 0 && Told.contains(QLatin1String("database is locked")), qPrintable(Told));
    }

    // SQLite's failures that a user meets, each made real on a file in a temporary
    // folder, come in words of ours that say what happened and what to do, behind the
    // lead text of the step that failed.
    void sqliteFailuresInOurWords_data()
    {
        QTest::addColumn<QString>("Message"); // "~": the database file
        const QString Opening = QStringLiteral("Problem Opening Database '~'.\r");
        const QString CantOpen =
            QStringLiteral("The database file cannot be opened: the file or its folder is missing, or you are not "
                           "allowed to read and write them. Check the name and the permissions of the file and its "
                           "folder.");
        const QString ReadOnly =
            QStringLiteral("The database file or its folder is read-only, so the change cannot be saved. Allow "
                           "writing to both, or use Database Save As to save a copy in a folder where you may write.");
        // Read-only failures come at the write after a successful open, so they carry no opening
        // lead.
        QTest::newRow("unreadable file") << Opening + CantOpen;
        QTest::newRow("new database in a missing folder") << "Error Creating New Database.\r" + Opening + CantOpen;
        QTest::newRow("read-only file") << ReadOnly;
        QTest::newRow("read-only folder") << ReadOnly;
        QTest::newRow("full disk") << QStringLiteral("The disk that holds the database is full, so the change cannot "
                                                     "be saved. Free some space on it, then try again.");
    }
    void sqliteFailuresInOurWords()
    {
        QFETCH(QString, Message);
        // The data tag itself names the condition to produce.
        const QString Condition = QString::fromLatin1(QTest::currentDataTag());
        // A full disk needs a small mounted file system. Outside a private mount namespace the
        // test reruns just this row in a child process inside one and passes on its result; a
        // negative code means no namespace could be made here, so the row is skipped.
        if (Condition == QLatin1String("full disk") && !InPrivateMountNamespace()) {
            QString Output;
            const int Rc = RunInPrivateMountNamespace(QStringLiteral("sqliteFailuresInOurWords:full disk"), &Output);
            if (Rc < 0)
                QSKIP("No user and mount namespace can be made here for a small disk");
            QVERIFY2(Rc == 0, qPrintable(Output));
            return;
        }
        QTemporaryDir Folder;
        std::unique_ptr<TSmallDisk> Disk;
        if (Condition == QLatin1String("full disk")) {
            // A 96 KiB disk is mounted inside the temporary folder; the rows written later do not
            // fit on it.
            Disk = std::make_unique<TSmallDisk>(Folder.filePath(QStringLiteral("small")), 96 * 1024);
            QVERIFY2(Disk->Mounted(), qPrintable(Disk->Error()));
        }
        // The new-database row uses a folder that does not exist; the full-disk row puts the file
        // on the small disk.
        const QString File = Condition == QLatin1String("new database in a missing folder")
                               ? Folder.filePath(QStringLiteral("missing/new.qvdl2"))
                           : Disk ? Folder.filePath(QStringLiteral("small/terms.qvdl2"))
                                  : Folder.filePath(QStringLiteral("terms.qvdl2"));
        // Restores owner permissions when the test ends, however it ends, so the temporary folder
        // can be removed.
        const auto Restore = qScopeGuard([&] {
            QFile::setPermissions(File, QFile::ReadOwner | QFile::WriteOwner);
            QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        QString Error;
        if (Condition == QLatin1String("new database in a missing folder")) {
            Error = ErrorOf([&] { TestDb().Create(File); });
        } else {
            // A valid database with one glossary is built and closed before its permissions are
            // changed, so the failure comes at the later open or write.
            TestDb().Create(File);
            TestDb().Open(File);
            const int GlosNum = NewGlossary(QStringLiteral("Terms"), {QStringLiteral("English")});
            TestDb().Close();
            if (Condition == QLatin1String("unreadable file"))
                QVERIFY(QFile::setPermissions(File, {}));
            else if (Condition == QLatin1String("read-only file"))
                QVERIFY(QFile::setPermissions(File, QFile::ReadOwner));
            else if (Condition == QLatin1String("read-only folder"))
                QVERIFY(QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::ExeOwner));
            TPermissionsBind Bind;
            Error = ErrorOf([&] {
                TestDb().Open(File);
                QList<QStringList> Rows;
                // 5000 rows of about 40 characters each overflow the small disk; in the permission
                // rows the open or the first write fails before then.
                for (int I = 0; I < 5000; ++I)
                    Rows << QStringList{QStringLiteral("an expression of some length, number %1").arg(I)};
                AddExpressionRows(GlosNum, Rows);
            });
        }
        // "~" in the expected message stands for the file's path.
        QCOMPARE(Error, QString(Message).replace(QLatin1Char('~'), File));
    }

    // A damaged file, made here from a file the program wrote, is called damaged wherever
    // SQLite meets the damage: at the open (behind its lead text), reading rows later, and
    // in a post, which never blames another user for it. A file SQLite refuses to write
    // while the file and its folder may be written is damaged too; a read-only file or
    // folder keeps its own words.
    void damagedFilesAreCalledDamaged_data()
    {
        QTest::addColumn<QString>("Damage");
        QTest::addColumn<QString>("Step");
        QTest::addColumn<QString>("Message"); // "~": the database file
        const QString Opening = QStringLiteral("Problem Opening Database '~'.\r");
        // The folder holds no backup copy.
        const QString Damaged =
            QStringLiteral("The database file '~' is damaged, so its data cannot be read or changed safely. There is "
                           "no backup copy of it in its folder.");
        const QString ReadOnly =
            QStringLiteral("The database file or its folder is read-only, so the change cannot be saved. Allow "
                           "writing to both, or use Database Save As to save a copy in a folder where you may write.");
        // Adds one row with the damage, the step that meets it and the expected message.
        const auto Case = [](const char *Name, const char *Damage, const char *Step, const QString &Message) {
            QTest::newRow(Name) << QString::fromLatin1(Damage) << QString::fromLatin1(Step) << Message;
        };
        Case("header magic zeroed, open", "magic", "open", Opening + Damaged);
        Case("truncated, open", "truncated", "open", Opening + Damaged);
        Case("schema text, open", "schema text", "open", Opening + Damaged);
        Case("schema format number, open", "format number", "open", Opening + Damaged);
        Case("table page, paging", "table page", "page", Damaged);
        Case("table page, paging, opened through a link", "table page, link", "page", Damaged);
        Case("table page, search", "table page", "search", Damaged);
        Case("table page, search rows", "table page", "search rows", Damaged);
        Case("index page, post", "index page", "post", Damaged);
        Case("row out of order, post", "rowid", "post", Damaged);
        Case("row out of order, delete", "rowid", "delete", Damaged);
        Case("row out of order, post after another write", "rowid", "post after another", Damaged);
        Case("index entry of a missing row, post", "index entry", "post", Damaged);
        Case("write version 3, post", "write version", "post", Damaged);
        Case("write version 3, read-only file, post", "write version, read-only file", "post", ReadOnly);
        Case("write version 3, read-only folder, post", "write version, read-only folder", "post", ReadOnly);
    }
    void damagedFilesAreCalledDamaged()
    {
        QFETCH(QString, Damage);
        QFETCH(QString, Step);
        QFETCH(QString, Message);
        QTemporaryDir Folder;
        const QString File = Folder.filePath(QStringLiteral("terms.qvdl2"));
        // The damaged file starts as a real database made by the program, with a two-language
        // glossary.
        TestDb().Create(File);
        TestDb().Open(File);
        const int GlosNum = NewGlossary(QStringLiteral("Terms"), {QStringLiteral("English"), QStringLiteral("French")});
        // Rows enough for tables and indexes of several pages; the keys are 1, 2, 3, …
        QList<QStringList> Rows;
        // Numbers are zero-padded to four digits, for example "expression 0600 in English", so a
        // search for "0600" matches only the last row.
        for (int I = 1; I <= 600; ++I)
            Rows << QStringList{QStringLiteral("expression %1 in English").arg(I, 4, 10, QLatin1Char('0')),
                                QStringLiteral("expression %1 en français").arg(I, 4, 10, QLatin1Char('0'))};
        AddExpressionRows(GlosNum, Rows);
        // The root pages of the table and its two indexes, and the page size, are read while the
        // file is still open.
        const QString Table = TExpTable::TableNameOf(GlosNum);
        const int TableRoot = RootPage(Table);
        const int IndexRoot = RootPage(Table + QStringLiteral("_1"));
        const int OtherIndexRoot = RootPage(Table + QStringLiteral("_2"));
        const int PageSize = Scalar(QStringLiteral("pragma page_size")).toInt();
        TestDb().Close();

        QFile F(File);
        QVERIFY(F.open(QIODevice::ReadOnly));
        // The whole file is read into memory, damaged there and written back.
        QByteArray Bytes = F.readAll();
        F.close();
        // A page's b-tree header (page 1 begins with the file's header) and a big-endian number in the file.
        const auto PageStart = [&](int Page) { return qsizetype(Page - 1) * PageSize; };
        // Page 1 starts with the 100-byte database header, so its b-tree header comes after it.
        const auto Header = [&](int Page) { return PageStart(Page) + (Page == 1 ? 100 : 0); };
        // Reads a big-endian number of Size bytes; for example 0x02 0x58 gives 2 * 256 + 88 = 600.
        const auto Number = [&](qsizetype At, int Size) {
            int N = 0;
            for (int I = 0; I < Size; ++I)
                N = N * 256 + quint8(Bytes[At + I]);
            return N;
        };
        // The leaf of a table or index that holds its first entries (Last: its last entries).
        const auto Leaf = [&](int Root, bool Last) {
            // Page types 0x05 and 0x02 mark interior table and index pages. For the last entries
            // the loop follows the right-most child pointer at header offset 8; for the first
            // entries it reads the first cell pointer at offset 12, and that cell begins with its
            // left child's page number.
            int Page = Root;
            while (quint8(Bytes[Header(Page)]) == 0x05 || quint8(Bytes[Header(Page)]) == 0x02) // an interior page
                Page = Last ? Number(Header(Page) + 8, 4) : Number(PageStart(Page) + Number(Header(Page) + 12, 2), 4);
            return Page;
        };
        // Where the entry of a leaf begins, past the size of its row or record.
        const auto Entry = [&](int Page, int No) {
            // On a leaf the cell pointers start at header offset 8. The loop skips the leading
            // varint, whose bytes with the high bit set continue it, so the result points just
            // past it; in a table leaf that is the row's key.
            qsizetype At = PageStart(Page) + Number(Header(Page) + 8 + 2 * No, 2);
            while (quint8(Bytes[At]) & 0x80)
                ++At;
            return At + 1;
        };
        // The key of the row that the damage hides.
        const int HiddenKey = Damage == QLatin1String("index entry") ? 700 : 3;
        if (Damage == QLatin1String("magic")) {
            // Zeroes the 16-byte header string that SQLite checks first.
            Bytes.replace(0, 16, QByteArray(16, '\0'));
        } else if (Damage == QLatin1String("truncated")) {
            // Keeps only the first two pages; the table's pages beyond them are gone.
            Bytes.truncate(2 * PageSize);
        } else if (Damage == QLatin1String("schema text")) {
            // The stored statement that made the table (the schema holds UTF-16 big-endian texts).
            const auto Utf16 = [](const QString &Text) {
                QByteArray B;
                for (QChar C : Text)
                    B.append(char(C.unicode() >> 8)).append(char(C.unicode() & 0xFF));
                return B;
            };
            // The stored create statement must occur exactly once. Swapping its "(" for ")" keeps
            // its length but leaves the schema unparsable.
            const QByteArray Made = Utf16(Table + QStringLiteral(" ( iExpNum"));
            QCOMPARE(Bytes.count(Made), 1);
            Bytes.replace(Made, Utf16(Table + QStringLiteral(" ) iExpNum")));
        } else if (Damage == QLatin1String("format number")) {
            // Byte 47 is the last byte of the four-byte schema format number at offset 44; 5 lies
            // beyond the formats SQLite knows.
            Bytes[47] = 5;
        } else if (Damage.startsWith(QLatin1String("table page"))) {
            // Zeroes the table's last leaf, the one the paging step reaches with Last.
            Bytes.replace(PageStart(Leaf(TableRoot, true)), PageSize, QByteArray(PageSize, '\0'));
        } else if (Damage == QLatin1String("index page")) {
            // Zeroes the root page of the second language's index, which the post must update.
            Bytes.replace(PageStart(OtherIndexRoot), PageSize, QByteArray(PageSize, '\0'));
        } else if (Damage == QLatin1String("rowid")) {
            // The third row's number in the table says 1: a search by number no longer finds row 3.
            const qsizetype Cell = Entry(Leaf(TableRoot, false), 2);
            QCOMPARE(int(quint8(Bytes[Cell])), HiddenKey);
            Bytes[Cell] = 1;
        } else if (Damage == QLatin1String("index entry")) {
            // The last entry of the first language's index names row 700 for row 600 (the
            // last two bytes of its record): the index lists a row that the table lacks.
            const int Page = Leaf(IndexRoot, true);
            // The cell count is at header offset 3, so this is the last cell pointer. A record
            // under 128 bytes has a one-byte size, so End is one past that byte plus the size, and
            // the record's last two bytes hold the row's key 600, here replaced by 700.
            const qsizetype Cell =
                PageStart(Page) + Number(Header(Page) + 8 + 2 * (Number(Header(Page) + 3, 2) - 1), 2);
            QVERIFY(quint8(Bytes[Cell]) < 0x80); // a record of less than 128 bytes
            const qsizetype End = Cell + 1 + quint8(Bytes[Cell]);
            QCOMPARE(Number(End - 2, 2), 600);
            Bytes[End - 2] = char(HiddenKey >> 8);
            Bytes[End - 1] = char(HiddenKey & 0xFF);
        } else {
            // Byte 18 is the file's write version; with 3, which SQLite does not know, it reads
            // the file but refuses to write it.
            Bytes[18] = 3;
        }
        QVERIFY(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(F.write(Bytes), Bytes.size());
        F.close();

        const auto Restore = qScopeGuard([&] {
            QFile::setPermissions(File, QFile::ReadOwner | QFile::WriteOwner);
            QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        if (Damage.endsWith(QLatin1String("read-only file")))
            QVERIFY(QFile::setPermissions(File, QFile::ReadOwner));
        else if (Damage.endsWith(QLatin1String("read-only folder")))
            QVERIFY(QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        // The messages name the file as it was opened.
        QString Opened = File;
        // For the link row the file is opened through a symbolic link, and the messages must name
        // the link.
        if (Damage.endsWith(QLatin1String(", link"))) {
            Opened = Folder.filePath(QStringLiteral("link.qvdl2"));
            QVERIFY(QFile::link(File, Opened));
        }
        TPermissionsBind Bind;
        std::unique_ptr<TExpTable> Other;
        // Each step stops as soon as it has met the damage it targets: open, a search, paging to
        // the last rows, or a delete or post on the hidden row.
        const QString Error = ErrorOf([&] {
            TestDb().Open(Opened);
            if (Step == QLatin1String("open"))
                return;
            auto E = MakeTable<TExpTable>(TestDb(), GlosNum);
            if (Step == QLatin1String("search")) {
                E->Search(-1, QStringLiteral("0600"), false);
                return;
            }
            if (Step == QLatin1String("search rows")) {
                E->SearchRows(-1, QStringLiteral("0600"), false, [](const TDbRowView &) {});
                return;
            }
            E->SelectAll();
            E->OpenSorted(1, true);
            if (Step == QLatin1String("page")) {
                // Last reaches the rows on the zeroed leaf, and reading a field there meets the
                // damage.
                E->DataSet->Last();
                E->GetText(ExpFieldName(1));
                return;
            }
            // The row the damage hides.
            const TDbField *Key = E->DataSet->FieldByName(QStringLiteral("iExpNum"));
            int Row = 0;
            // Scans for the hidden key; the loop stops at the match or at RecordCount.
            while (Row < E->DataSet->RecordCount() && E->DataSet->ValueAt(Row, Key).toInt() != HiddenKey)
                ++Row;
            E->DataSet->SetRecNo(Row);
            if (Step == QLatin1String("delete")) {
                E->DataSet->Delete();
                return;
            }
            if (Step == QLatin1String("post after another")) {
                // Another window writes after this one read its rows.
                Other = MakeTable<TExpTable>(TestDb(), GlosNum);
                Other->SelectAll();
                Other->OpenSorted(1, true);
                Other->DataSet->Last();
                Other->DataSet->Edit();
                Other->SetValue(ExpFieldName(1), QStringLiteral("theirs"));
                Other->DataSet->Post();
            }
            E->DataSet->Edit();
            E->SetValue(ExpFieldName(2), QStringLiteral("mine"));
            E->DataSet->Post();
        });
        Other.reset();
        // The expected text names the path as it was opened, the link where there is one.
        QCOMPARE(Error, QString(Message).replace(QLatin1Char('~'), Opened));
        // The database learnt of the damage wherever it was met (a read-only file or folder
        // is none).
        QCOMPARE(TestDb().DamageMetIn(File), Message.contains(QStringLiteral("' is damaged")));
    }

    // Every check and copy sorts SQLite's failures as the messages do: a plain refusal to
    // write a file and folder that may be written is the unknown write version, damage;
    // the other refusals (a crashed writer's journal that cannot be rolled back, a lock
    // not had, a file moved away) never are.
    void readOnlyRefusalsAreNoDamage()
    {
        QTemporaryDir Folder;
        const QString File = Folder.filePath(QStringLiteral("terms.qvdl2"));
        TestDb().Create(File);
        // A plain SQLITE_READONLY on a file and folder that may be written counts as damage, both
        // for the check and for the failure object.
        QVERIFY(IsDamageError(SQLITE_READONLY, QString(), File));
        QVERIFY(SQLiteFailure(SQLITE_READONLY, QString(), File).Damage());
        // Each extended read-only code is a refusal of another kind and never counts as damage.
        for (const int Code : {SQLITE_READONLY_ROLLBACK, SQLITE_READONLY_RECOVERY, SQLITE_READONLY_CANTLOCK,
                               SQLITE_READONLY_DBMOVED, SQLITE_READONLY_CANTINIT, SQLITE_READONLY_DIRECTORY}) {
            QVERIFY2(!IsDamageError(Code, QString(), File), qPrintable(QString::number(Code)));
            QVERIFY2(!SQLiteFailure(Code, QString(), File).Damage(), qPrintable(QString::number(Code)));
        }
    }

    void version1CreateWithoutTemplate()
    {
        const QString File = Path(QStringLiteral("v1.qvdl"));
        try {
            TestDb().Create(File);
            QFAIL("create should fail");
        } catch (const Exception &E) {
            // A version-1 database is made from the template EmptyDb.qvdl_empty in the program
            // folder. Without that template Create fails with this exact message, and no file is
            // left behind.
            QCOMPARE(E.Message(), QStringLiteral("Empty database '") + ProgramFolder() + QStringLiteral("EmptyDb.qvdl_empty' not found"));
        }
        QVERIFY(!QFile::exists(File));
        QVERIFY(TestDb().FileName.isEmpty());
    }

    void trimHelpers_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("both");
        QTest::newRow("blanks") << "  a b  " << "a b";
        // Tabs, line ends and other control characters are trimmed like blanks. A no-break space
        // is kept, and a string of blanks only becomes empty.
        QTest::newRow("controls") << QString("\x01\ta\r\n") << "a";
        QTest::newRow("nbsp kept") << QString(QChar(0xA0)) + "a" << QString(QChar(0xA0)) + "a";
        QTest::newRow("all blank") << "   " << "";
    }
    void trimHelpers()
    {
        QFETCH(QString, in);
        QFETCH(QString, both);
        QCOMPARE(TrimBlanks(in), both);
    }

    void upperPerUnit()
    {
        // Each UTF-16 unit is upper-cased alone. ß has no single-unit capital, so it stays;
        // dotless ı and i both become I. UpperAscii changes ASCII letters only, so é stays as it
        // is.
        QCOMPARE(UpperPerUnit(QStringLiteral("straße")), QStringLiteral("STRAßE"));
        QCOMPARE(UpperPerUnit(QStringLiteral("ıi")), QStringLiteral("II"));
        QCOMPARE(UpperAscii(QStringLiteral("é.qvdl2")), QStringLiteral("é.QVDL2"));
    }
};

QV_TEST_MAIN(TestDataAccess)
#include "tst_dataaccess.moc"
