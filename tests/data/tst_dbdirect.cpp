// The transaction guard and the direct SQLite read path of the data layer.

#include "tests/common/TestEnv.h"

#include "data/db/DbConnection.h"
#include "data/db/DbTransaction.h"
#include "data/db/Exceptions.h"
#include "data/db/SQLiteNative.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSqlQuery>

#include <sqlite3.h>

#include <stdexcept>

namespace {

// Returns T's ids in ascending order, or an empty list when the query fails, so a table that
// cannot be read counts as no rows kept.
QList<int> Ids(TDbConnection &C)
{
    QSqlQuery Q(C.Database());
    QList<int> R;
    if (Q.exec(QStringLiteral("select id from T order by id")))
        while (Q.next())
            R << Q.value(0).toInt();
    return R;
}

// Id is an int, so arg() puts a plain number into the statement and needs no quoting.
void Insert(TDbConnection &C, int Id)
{
    C.ExecDirect(QStringLiteral("insert into T (id) Values (%1)").arg(Id));
}

} // namespace

// Conn is shared by all tests; init gives each test a fresh t.db holding only table T, so no test
// sees another's rows or tables.
class TestDbDirect : public QObject {
    Q_OBJECT
    QTemporaryDir Dir;
    TDbConnection Conn;

private slots:
    void init()
    {
        // The connection is closed before the file is removed, so the file is not held open; on
        // the first run there is no file, and the failed remove is ignored.
        Conn.Close();
        QFile::remove(Dir.filePath(QStringLiteral("t.db")));
        Conn.OpenSQLite(Dir.filePath(QStringLiteral("t.db")));
        Conn.ExecDirect(QStringLiteral("create table T (id Integer Primary Key)"));
    }
    void cleanupTestCase() { Conn.Close(); }

    // Scenario: 0 commit; 1 exception; 2 inner level fails, outer commits;
    // 3 inner level commits, outer fails; 4 no connection.
    void transactionGuard_data()
    {
        QTest::addColumn<int>("Scenario");
        QTest::addColumn<QList<int>>("Kept");
        // Kept lists the ids that survive. For example, in scenario 2 the inner level's throw
        // undoes only id 2, then 3 is inserted and the outer commit keeps {1, 3}; in scenario 4 no
        // guard is open, so the insert of 1 stands on its own.
        QTest::newRow("committed") << 0 << QList<int>{1};
        QTest::newRow("left by an exception") << 1 << QList<int>{};
        QTest::newRow("inner level fails, outer commits") << 2 << QList<int>{1, 3};
        QTest::newRow("inner level commits, outer fails") << 3 << QList<int>{};
        QTest::newRow("no connection") << 4 << QList<int>{1};
    }
    void transactionGuard()
    {
        QFETCH(int, Scenario);
        QFETCH(QList<int>, Kept);
        try {
            // With a null connection the guard opens nothing, as the InTransaction check below
            // expects for scenario 4.
            TDbTransaction Outer(Scenario == 4 ? nullptr : &Conn);
            QCOMPARE(Conn.InTransaction(), Scenario != 4);
            Insert(Conn, 1);
            if (Scenario == 1)
                throw EDatabaseError(QStringLiteral("failed"));
            if (Scenario == 2 || Scenario == 3) {
                try {
                    // The nested guard on the same connection must undo only what was done since
                    // it began when it is left without Commit; scenario 2 keeps the outer level's
                    // row 1.
                    TDbTransaction Inner(&Conn);
                    Insert(Conn, 2);
                    if (Scenario == 2)
                        throw EDatabaseError(QStringLiteral("inner failed"));
                    Inner.Commit();
                } catch (const EDatabaseError &E) {
                    QCOMPARE(E.Message(), QStringLiteral("inner failed"));
                }
                if (Scenario == 3)
                    throw std::runtime_error("outer failed");
                Insert(Conn, 3);
            }
            Outer.Commit();
            // Commit closes the guard, so its destructor leaves the finished transaction alone.
            QVERIFY(!Outer.Open());
        } catch (const std::exception &) {
            QVERIFY(Scenario == 1 || Scenario == 3);
        }
        // On every path the outer guard's destructor has run by here, so no transaction may be
        // left open.
        QVERIFY(!Conn.InTransaction());
        QCOMPARE(Ids(Conn), Kept);
    }

    // A commit the database refuses rolls the work back and is reported.
    void refusedCommitRollsBack()
    {
        // The deferred foreign key is checked only at commit, so inserting 99 into C succeeds now
        // and the commit later fails.
        Conn.ExecDirect(QStringLiteral("create table C (t Integer References T (id) Deferrable Initially Deferred)"));
        TDbTransaction Outer(&Conn);
        Insert(Conn, 1);
        Conn.ExecDirect(QStringLiteral("insert into C (t) Values (99)"));
        // A refused commit must throw, close the guard and roll back, as the three checks after it
        // require.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Outer.Commit());
        QVERIFY(!Outer.Open());
        QVERIFY(!Conn.InTransaction());
        QCOMPARE(Ids(Conn), QList<int>{});
        // The connection takes new work.
        TDbTransaction Next(&Conn);
        Insert(Conn, 2);
        Next.Commit();
        QCOMPARE(Ids(Conn), QList<int>{2});
    }

    // Each row stores one literal in a column of the declared type; the native read must give the
    // same QVariant as Qt's driver.
    void nativeReadEqualsQtSql_data()
    {
        QTest::addColumn<QString>("Declared");
        QTest::addColumn<QString>("Literal");
        QTest::newRow("NULL") << "WideChar" << "NULL";
        QTest::newRow("NULL integer") << "Integer" << "NULL";
        QTest::newRow("empty text") << "WideChar" << "''";
        QTest::newRow("text") << "WideChar" << "'Apple tree'";
        QTest::newRow("blanks") << "WideChar" << "'  '";
        QTest::newRow("non-ASCII") << "WideChar" << "'Ärger ﬁn 日本 \U0001F600 ı'";
        QTest::newRow("text with NUL") << "WideChar" << "'a' || char(0) || 'b'";
        QTest::newRow("integer") << "Integer" << "42";
        QTest::newRow("negative 64-bit integer") << "Integer" << "-4611686018427387904";
        QTest::newRow("largest integer") << "Integer" << "9223372036854775807";
        QTest::newRow("integer in a text column") << "WideChar" << "7";
        // SQLite's type affinity keeps 'seven' as text in an Integer column, so both paths must
        // report text.
        QTest::newRow("text in an integer column") << "Integer" << "'seven'";
        QTest::newRow("real") << "Float" << "3.25";
        QTest::newRow("small real") << "Float" << "1.0e-300";
        QTest::newRow("real in a text column") << "WideChar" << "2.5";
        QTest::newRow("boolean") << "Boolean" << "1";
        QTest::newRow("blob") << "Blob" << "X'00FF10'";
        QTest::newRow("empty blob") << "Blob" << "X''";
        QTest::newRow("memo") << "Memo" << "'line 1' || char(13) || char(10) || 'line 2'";
    }
    void nativeReadEqualsQtSql()
    {
        QFETCH(QString, Declared);
        QFETCH(QString, Literal);
        Conn.ExecDirect(QStringLiteral("create table V (v %1)").arg(Declared));
        Conn.ExecDirect(QStringLiteral("insert into V (v) Values (%1)").arg(Literal));
        const QString Sql = QStringLiteral("select v from V");

        QSqlQuery Q(Conn.Database());
        QVERIFY(Q.exec(Sql) && Q.next());
        const QVariant Expected = Q.value(0);
        // Releases Qt's statement before the native statement reads the same table.
        Q.finish();

        sqlite3 *Db = NativeSQLiteHandle(&Conn);
        QVERIFY(Db);
        TSQLiteStatement St = TSQLiteStatement::Prepare(Db, Sql);
        QVERIFY(St.Prepared());
        QCOMPARE(St.ColumnCount(), 1);
        QCOMPARE(St.ColumnName(0), QStringLiteral("v"));
        QVERIFY(St.Step());
        const QVariant Got = St.Value(0);
        // The table holds one row, so a second Step must report no row.
        QVERIFY(!St.Step());

        // Null-ness is compared first; type and value are compared only for non-null values.
        QCOMPARE(Got.isNull(), Expected.isNull());
        if (!Expected.isNull()) {
            QCOMPARE(Got.typeId(), Expected.typeId());
            QCOMPARE(Got, Expected);
        }
    }

    void nativeBindEqualsQtSql_data()
    {
        QTest::addColumn<QVariant>("Value");
        QTest::newRow("null") << QVariant();
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("non-ASCII") << QVariant(QStringLiteral("Ärger ﬁn 日本 \U0001F600"));
        QTest::newRow("int") << QVariant(-12);
        QTest::newRow("64-bit") << QVariant(qint64(1) << 40);
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("double") << QVariant(0.1);
        QTest::newRow("blob") << QVariant(QByteArray("\0\1\2", 3));
    }
    void nativeBindEqualsQtSql()
    {
        QFETCH(QVariant, Value);
        // typeof and quote report the storage class and the literal form of what was bound, so
        // both paths are compared as text rather than as QVariants.
        const QString Sql = QStringLiteral("select typeof(v), quote(v) from (select ? as v)");
        QSqlQuery Q(Conn.Database());
        QVERIFY(Q.prepare(Sql));
        Q.addBindValue(Value);
        QVERIFY(Q.exec() && Q.next());
        const QStringList Expected{Q.value(0).toString(), Q.value(1).toString()};
        Q.finish();

        TSQLiteStatement St = TSQLiteStatement::Prepare(NativeSQLiteHandle(&Conn), Sql);
        QVERIFY(St.Prepared());
        QCOMPARE(St.ParameterCount(), 1);
        // Parameters are numbered from 1, as in SQLite.
        QVERIFY(St.Bind(1, Value));
        QVERIFY(St.Step());
        // The extra parentheses keep the brace initializer's comma from splitting the macro
        // arguments.
        QCOMPARE((QStringList{St.Value(0).toString(), St.Value(1).toString()}), Expected);
    }

    // A read on the direct path of a file that another connection holds in exclusive
    // mode says so in words of ours.
    void nativeStepOnAFileHeldElsewhere()
    {
        const QString File = Dir.filePath(QStringLiteral("t.db"));
        // Conn is closed so that the raw reader below is the first to open the file.
        Conn.Close();
        sqlite3 *Reader = nullptr;
        QCOMPARE(sqlite3_open16(File.utf16(), &Reader), SQLITE_OK);
        // The guard closes the raw connection on every exit, including the return that QFAIL
        // makes.
        const auto CloseReader = qScopeGuard([Reader] { sqlite3_close_v2(Reader); });
        TSQLiteStatement St = TSQLiteStatement::Prepare(Reader, QStringLiteral("select id from T"));
        QVERIFY(St.Prepared());
        // Conn reopens the file and inserts; the reader's Step must then fail with the fixed
        // message below rather than SQLite's own text.
        Conn.OpenSQLite(File);
        Insert(Conn, 1);
        try {
            St.Step();
            QFAIL("no error");
        } catch (const EDatabaseError &E) {
            QCOMPARE(E.Message(), QStringLiteral("Another program has the database open (perhaps another Quovadrel "
                                                 "UE). Close the database in that program, then try again."));
        }
    }

    // Only one statement is taken; an error while stepping is reported with its text.
    void nativeStatementRefusalsAndErrors()
    {
        sqlite3 *Db = NativeSQLiteHandle(&Conn);
        // More than one statement is refused, as is a statement that does not compile; both give
        // an unprepared statement rather than an exception.
        QVERIFY(!TSQLiteStatement::Prepare(Db, QStringLiteral("select 1; select 2")).Prepared());
        QVERIFY(!TSQLiteStatement::Prepare(Db, QStringLiteral("select nothing from nowhere")).Prepared());
        // Trailing semicolons and blanks after one statement are accepted.
        TSQLiteStatement St = TSQLiteStatement::Prepare(Db, QStringLiteral("select 1;  "));
        QVERIFY(St.Prepared());
        Conn.ExecDirect(QStringLiteral("create table U (u Integer Unique)"));
        Conn.ExecDirect(QStringLiteral("insert into U (u) Values (1)"));
        // The new statement replaces the one held in St.
        St = TSQLiteStatement::Prepare(Db, QStringLiteral("insert into U (u) Values (1)"));
        QVERIFY(St.Prepared());
        try {
            St.Step();
            QFAIL("no error");
        } catch (const EDatabaseError &E) {
            // The error text must carry SQLite's words for the unique constraint that the
            // duplicate 1 breaks.
            QVERIFY2(E.Message().contains(QStringLiteral("UNIQUE")), qPrintable(E.Message()));
        }
    }

    // The direct path is refused where the driver's SQLite is another library.
    void nativePathOnlyOnTheLinkedLibrary()
    {
        QSqlQuery Q(Conn.Database());
        // The driver's own sqlite_source_id must match the linked library.
        QVERIFY(Q.exec(QStringLiteral("select sqlite_source_id()")) && Q.next());
        QVERIFY(SameSQLiteLibrary(Q.value(0).toString()));
        // A source id that differs from the linked library's, or an empty one, is refused.
        QVERIFY(!SameSQLiteLibrary(QStringLiteral("2020-01-01 00:00:00 0000000000000000000000000000000000000000")));
        QVERIFY(!SameSQLiteLibrary(QString()));
        // A null connection and one that was never opened yield no handle.
        QVERIFY(!NativeSQLiteHandle(nullptr));
        TDbConnection Closed;
        QVERIFY(!NativeSQLiteHandle(&Closed));
    }
};

// The moc include below supplies the meta-object code for the Q_OBJECT class declared in this
// file.
QV_TEST_MAIN(TestDbDirect)
#include "tst_dbdirect.moc"
