// The rows of a dataset, read whole or a page at a time by key: the same rows after
// the same inserts, removals and moves; a bounded page cache that keeps the current
// row; rows gone from the table; the page statement across a reopened connection.

#include "tests/common/TestEnv.h"

#include "data/db/DbConnection.h"
#include "data/db/DbDataSet.h"
#include "data/db/DbRows.h"
#include "data/db/Exceptions.h"
#include "data/db/SQLiteNative.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int RowCount = 6000; // more rows than the page cache holds
constexpr int KeyStep = 7;     // keys far from the row numbers

qint64 KeyOf(int I) { return qint64(I + 1) * KeyStep; }
QString TextOf(qint64 Key) { return QStringLiteral("v%1").arg(Key); }

// Reads rows of table R by key, as a paged dataset would, counting the rows read.
class TTableReader : public TDbRowReader {
public:
    explicit TTableReader(TDbConnection &C) : FConnection(C) {}
    int Read = 0;
    void ReadRows(const std::vector<TDbRecord *> &Rows) override
    {
        const auto St = FConnection.KeptStatement(QStringLiteral("select k, v from R where k = ?"));
        if (!St)
            throw EDatabaseError(QStringLiteral("no statement"));
        for (TDbRecord *R : Rows) {
            St->Reset();
            St->Bind(1, QVariant(R->Key));
            R->Values = St->Step() ? QList<QVariant>{St->Value(0), St->Value(1)} : QList<QVariant>{QVariant(R->Key), QVariant()};
            ++Read;
        }
        St->Reset();
    }

private:
    TDbConnection &FConnection;
};

// The same, but the rows whose keys are in Bad cannot be read: a read stops at the
// first of them with a damage error, as a read stops at a damaged page. A read stops
// at a row whose key is in Passing with an error that is no damage (a busy file, a
// failed read of the disk), for as long as the key is there. With Closed set, nothing
// can be read at all. Counts the reads asked of it.
class TDamagedReader : public TTableReader {
public:
    using TTableReader::TTableReader;
    QSet<qint64> Bad;
    QSet<qint64> Passing;
    bool Closed = false;
    int Calls = 0;
    void ReadRows(const std::vector<TDbRecord *> &Rows) override
    {
        ++Calls;
        if (Closed)
            throw EDatabaseError(QStringLiteral("closed"));
        for (TDbRecord *R : Rows) {
            if (Bad.contains(R->Key))
                throw EDatabaseError(QStringLiteral("damaged at %1").arg(R->Key), true);
            if (Passing.contains(R->Key))
                throw EDatabaseError(QStringLiteral("busy at %1").arg(R->Key));
            TTableReader::ReadRows({R});
        }
    }
    bool CanRead() const override { return !Closed; }
};

// Each row as "key:text", fetching paged rows as they are read.
QStringList Texts(TDbRows &Rows, int Current)
{
    QStringList Out;
    for (int Row = 0; Row < Rows.Count(); ++Row) {
        const TDbRecord &R = Rows.Fetched(Row, Current);
        Out << R.Values.value(0).toString() + QLatin1Char(':') + R.Values.value(1).toString();
    }
    return Out;
}

// Count keyed rows without values, read through Reader: paged keys (Compact), or rows
// held whole that are read by their keys.
void AddKeyedRows(TDbRows &Rows, TDbRowReader &Reader, bool Compact, int Count)
{
    if (Compact) {
        std::vector<qint64> Keys;
        for (int I = 0; I < Count; ++I)
            Keys.push_back(KeyOf(I));
        Rows.SetKeys(Keys, &Reader);
        return;
    }
    Rows.SetReader(&Reader);
    for (int I = 0; I < Count; ++I) {
        TDbRecord R;
        R.Key = KeyOf(I);
        R.Keyed = true;
        R.Id = Rows.NextId();
        Rows.Insert(I, std::move(R));
    }
}

int RowsHoldingValues(const TDbRows &Rows)
{
    int N = 0;
    for (int Row = 0; Row < Rows.Count(); ++Row)
        N += Rows[Row].Values.isEmpty() ? 0 : 1;
    return N;
}

} // namespace

class TestDbRows : public QObject {
    Q_OBJECT
    QTemporaryDir Dir;
    TDbConnection Conn;

    void Fill(TDbRows &Whole, TDbRows &Paged, TTableReader &Reader)
    {
        std::vector<qint64> Keys;
        for (int I = 0; I < RowCount; ++I) {
            Keys.push_back(KeyOf(I));
            Whole.Append({QVariant(KeyOf(I)), QVariant(TextOf(KeyOf(I)))});
        }
        Paged.SetKeys(Keys, &Reader);
    }

private slots:
    void initTestCase()
    {
        Conn.OpenSQLite(Dir.filePath(QStringLiteral("rows.db")));
        Conn.ExecDirect(QStringLiteral("create table R (k Integer Primary Key, v Text)"));
        Conn.ExecDirect(QStringLiteral("with recursive N(i) as (select 0 union all select i + 1 from N where i < %1) "
                                       "insert into R (k, v) select (i + 1) * %2, 'v' || ((i + 1) * %2) from N")
                            .arg(RowCount - 1)
                            .arg(KeyStep));
    }
    void cleanupTestCase() { Conn.Close(); }

    // Steps: "read A" reads rows A.. to the end (the page cache lets rows go),
    // "insert R" adds a new row at R, "erase R", "move F T", "reverse" (a new order
    // of every row), "key R" (the row at R takes the key its values hold).
    void sameRowsReadWholeOrPaged_data()
    {
        QTest::addColumn<QStringList>("Steps");
        QTest::newRow("nothing done") << QStringList{};
        QTest::newRow("rows read, then a row inserted at a page's edge")
            << QStringList{"read 0", "insert 256", "insert 0"};
        QTest::newRow("a row never fetched and a fetched one erased") << QStringList{"read 2900", "erase 2950", "erase 10"};
        QTest::newRow("moves down and up across pages") << QStringList{"read 0", "move 3 2990", "move 2500 1", "move 7 7"};
        QTest::newRow("a new row posted, moved, erased")
            << QStringList{"insert 1000", "key 1000", "move 1000 5", "read 0", "erase 5"};
        QTest::newRow("every row in another order") << QStringList{"read 1000", "reverse", "move 0 2999"};
    }
    void sameRowsReadWholeOrPaged()
    {
        QFETCH(QStringList, Steps);
        TTableReader Reader(Conn);
        TDbRows Whole, Paged;
        Fill(Whole, Paged, Reader);
        QVERIFY(Paged.Paged());
        QVERIFY(!Whole.Paged());
        for (const QString &Step : Steps) {
            const QStringList W = Step.split(QLatin1Char(' '));
            const int A = W.value(1).toInt(), B = W.value(2).toInt();
            for (TDbRows *Rows : {&Whole, &Paged}) {
                if (W[0] == QStringLiteral("read")) {
                    for (int Row = A; Row < Rows->Count(); ++Row)
                        Rows->Fetched(Row, 0);
                } else if (W[0] == QStringLiteral("insert")) {
                    TDbRecord R;
                    R.Values = {QVariant(qint64(100000 + A)), QVariant(QStringLiteral("new"))};
                    R.Id = Rows->NextId();
                    Rows->Insert(A, std::move(R));
                } else if (W[0] == QStringLiteral("erase")) {
                    Rows->Erase(A);
                } else if (W[0] == QStringLiteral("move")) {
                    Rows->Move(A, B);
                } else if (W[0] == QStringLiteral("reverse")) {
                    std::vector<int> From(size_t(Rows->Count()));
                    std::iota(From.rbegin(), From.rend(), 0);
                    Rows->Permute(From);
                } else if (W[0] == QStringLiteral("key")) {
                    Rows->TakeKey(A, 0);
                    QVERIFY(Rows->operator[](A).Keyed);
                    QCOMPARE(Rows->operator[](A).Key, qint64(100000 + A));
                }
            }
            // The count of fetched rows that bounds the cache follows every step.
            QCOMPARE(Paged.FetchedCount(), RowsHoldingValues(Paged));
            QVERIFY(Paged.FetchedCount() <= TDbRows::CacheRows + TDbRows::PageSize);
        }
        QCOMPARE(Texts(Paged, 0), Texts(Whole, 0));
        for (int Row : {0, Paged.Count() / 2, Paged.Count() - 1})
            QCOMPARE(Paged.KeyValue(Row, 0), Whole.KeyValue(Row, 0));
    }

    // A new order given as the rows' keys: each row keeps its identity and the values
    // it holds, read whole or paged, the keys dense or far apart; keys that are not
    // the rows' own, each once, are refused with nothing changed.
    void newOrderByKeys_data()
    {
        QTest::addColumn<bool>("FarApart");
        QTest::newRow("dense keys") << false;
        QTest::newRow("keys far apart") << true;
    }
    void newOrderByKeys()
    {
        QFETCH(bool, FarApart);
        TTableReader Reader(Conn);
        TDbRows Whole, Paged;
        Fill(Whole, Paged, Reader);
        for (TDbRows *Rows : {&Whole, &Paged}) {
            Rows->Fetched(10, 0);
            TDbRecord R;
            R.Values = {QVariant(FarApart ? qint64(1) << 40 : qint64(100000)), QVariant(QStringLiteral("new"))};
            R.Id = Rows->NextId();
            Rows->Insert(5, std::move(R));
            Rows->TakeKey(5, 0);
            Rows->Move(0, 3000);
        }
        std::vector<qint64> Keys;
        for (int Row = Paged.Count() - 1; Row >= 0; --Row)
            Keys.push_back(Paged[Row].Key);
        QStringList Before;
        for (TDbRows *Rows : {&Whole, &Paged}) {
            std::vector<quint64> Ids;
            std::vector<bool> Holding;
            for (int Row = 0; Row < Rows->Count(); ++Row) {
                Ids.push_back(Rows->operator[](Row).Id);
                Holding.push_back(Rows->HasValues(Row));
            }
            std::vector<qint64> Wrong = Keys;
            Wrong[7] = Wrong[8];
            TDbRowOrder Order;
            QVERIFY(!Rows->OrderOfKeys(Wrong, 0, Order));
            Wrong = Keys;
            Wrong[7] = -3;
            QVERIFY(!Rows->OrderOfKeys(Wrong, 0, Order));
            Wrong = Keys;
            Wrong.pop_back();
            QVERIFY(!Rows->OrderOfKeys(Wrong, 0, Order));
            QVERIFY(Rows->OrderOfKeys(Keys, 0, Order));
            std::vector<qint64> Taken = Keys;
            Rows->TakeOrder(Order, Taken);
            const int N = Rows->Count();
            for (int Row = 0; Row < N; ++Row) {
                QCOMPARE(Rows->operator[](Row).Id, Ids[size_t(N - 1 - Row)]);
                QCOMPARE(Rows->KeyValue(Row, 0).toLongLong(), Keys[size_t(Row)]);
                QCOMPARE(Rows->HasValues(Row), bool(Holding[size_t(N - 1 - Row)]));
            }
            QCOMPARE(Rows->operator[](N - 1 - 4).Values.value(1).toString(), QStringLiteral("new"));
        }
        QCOMPARE(Paged.FetchedCount(), RowsHoldingValues(Paged));
        // The new row is not in the table: it leaves both before the rows are read.
        for (TDbRows *Rows : {&Whole, &Paged})
            Rows->Erase(Rows->Count() - 1 - 4);
        QCOMPARE(Texts(Paged, 0), Texts(Whole, 0));
    }

    // Where a row belongs among others in order, asking about few of them: keys stand
    // for their sort values here, ties sorting by row.
    void placeAmongOrderedRows_data()
    {
        QTest::addColumn<int>("Count");
        QTest::addColumn<int>("Row");
        QTest::addColumn<qint64>("Value");
        QTest::addColumn<int>("Place");
        QTest::newRow("one row") << 1 << 0 << qint64(5) << 0;
        QTest::newRow("first to last") << 1000 << 0 << qint64(99999) << 999;
        QTest::newRow("last to first") << 1000 << 999 << qint64(-1) << 0;
        QTest::newRow("stays") << 1000 << 500 << qint64(4995) << 500;
        QTest::newRow("down") << 1000 << 10 << qint64(7003) << 701;
        QTest::newRow("up") << 1000 << 900 << qint64(2) << 1;
        QTest::newRow("ties with the row below sort after it") << 1000 << 10 << qint64(4000) << 401;
        QTest::newRow("a million rows") << 1000000 << 3 << qint64(5000000) << 500001;
    }
    void placeAmongOrderedRows()
    {
        QFETCH(int, Count);
        QFETCH(int, Row);
        QFETCH(qint64, Value);
        QFETCH(int, Place);
        // The other rows' values are 0, 10, 20, ... in order, their keys the same.
        TDbRows Rows;
        qint64 Next = 0;
        for (int I = 0; I < Count; ++I) {
            Rows.Append({QVariant(I == Row ? Value : Next)});
            Next += I == Row ? 0 : 10;
        }
        int Asked = 0;
        const int At = Rows.Place(Row, 0, [&](qint64 Other) -> std::optional<bool> {
            ++Asked;
            return Other <= Value; // a tie sorts before: the posted row has the higher key
        });
        QCOMPARE(At, Place);
        QVERIFY2(Asked <= int(std::ceil(std::log2(std::max(Count, 2)))), qPrintable(QString::number(Asked)));
        // A row that cannot be compared leaves its place unknown.
        if (Count > 1)
            QCOMPARE(Rows.Place(Row, 0, [](qint64) { return std::optional<bool>(); }), -1);
    }

    // A walk over every row reads each page once and lets far rows go, never the
    // current one; a new order that keeps the fetched values reads nothing again.
    void pageCache()
    {
        TTableReader Reader(Conn);
        TDbRows Whole, Paged;
        Fill(Whole, Paged, Reader);
        Paged.Fetched(1500, 1500);
        QCOMPARE(Reader.Read, TDbRows::PageSize);
        for (int Row = 0; Row < Paged.Count(); ++Row) {
            Paged.Fetched(Row, 1500);
            QVERIFY(Paged.FetchedCount() <= TDbRows::CacheRows + TDbRows::PageSize);
        }
        QVERIFY(!Paged[1500].Values.isEmpty());
        QVERIFY(Paged[0].Values.isEmpty());
        QVERIFY(!Paged[RowCount - 1].Values.isEmpty());
        const int Read = Reader.Read;
        QCOMPARE(Read, RowCount);

        std::vector<qint64> Keys;
        for (int Row = Paged.Count() - 1; Row >= 0; --Row)
            Keys.push_back(Paged[Row].Key);
        const int Held = Paged.FetchedCount();
        Paged.ReplaceKeys(Keys, true);
        QCOMPARE(Paged.FetchedCount(), Held);
        QCOMPARE(Paged[0].Values.value(1).toString(), TextOf(KeyOf(RowCount - 1)));
        QVERIFY(Paged[RowCount - 1].Values.isEmpty());
        QCOMPARE(Reader.Read, Read);
        Paged.ReplaceKeys(Keys, false);
        QCOMPARE(Paged.FetchedCount(), 0);
    }

    // A row deleted from the table before its page was read is blank but for its key.
    void rowGoneBeforeItsPageWasRead()
    {
        TTableReader Reader(Conn);
        TDbRows Whole, Paged;
        Fill(Whole, Paged, Reader);
        Conn.StartTransaction();
        Conn.ExecDirect(QStringLiteral("delete from R where k = %1").arg(KeyOf(2000)));
        const TDbRecord &R = Paged.Fetched(2000, 0);
        Conn.Rollback();
        QCOMPARE(R.Values.value(0).toLongLong(), KeyOf(2000));
        QVERIFY(R.Values.value(1).isNull());
        QCOMPARE(Paged.Fetched(2001, 0).Values.value(1).toString(), TextOf(KeyOf(2001)));
    }

    // A row that cannot be read leaves the other rows of its page readable: each gets
    // its values, and only the unreadable ones stay blank, marked so that reading the
    // page again does not try them; a row asked for itself is tried again and throws
    // as long as it cannot be read. The marks go with their rows.
    void unreadableRowsOfAPage_data()
    {
        QTest::addColumn<bool>("Compact");
        QTest::newRow("paged keys") << true;
        QTest::newRow("keyed rows held whole") << false;
    }
    void unreadableRowsOfAPage()
    {
        QFETCH(bool, Compact);
        TDamagedReader Reader(Conn);
        TDbRows Rows;
        AddKeyedRows(Rows, Reader, Compact, 600);
        // A damaged page of 15 rows inside the first page of rows read, and one row
        // at the start of the second.
        QSet<int> BadRows;
        for (int Row = 100; Row < 115; ++Row)
            BadRows.insert(Row);
        BadRows.insert(256);
        for (const int Row : std::as_const(BadRows))
            Reader.Bad.insert(KeyOf(Row));
        const auto Expected = [&](int Row) { return TextOf(KeyOf(Row)); };

        QCOMPARE(Rows.Fetched(0, 0).Values.value(1).toString(), Expected(0));
        for (int Row = 0; Row < TDbRows::PageSize; ++Row) {
            QCOMPARE(Rows[Row].Values.value(1).toString(), BadRows.contains(Row) ? QString() : Expected(Row));
            QCOMPARE(Rows[Row].Unreadable, BadRows.contains(Row));
            QCOMPARE(Rows.HasValues(Row), !BadRows.contains(Row));
        }
        QCOMPARE(Rows.FetchedCount(), TDbRows::PageSize - 15);
        QCOMPARE(Rows.FetchedCount(), RowsHoldingValues(Rows));
        // Split reads, not a read per row.
        QVERIFY2(Reader.Calls < 80, qPrintable(QString::number(Reader.Calls)));

        // The page is not read again for its unreadable rows...
        int Calls = Reader.Calls;
        for (int Row = 0; Row < TDbRows::PageSize; ++Row)
            if (!BadRows.contains(Row))
                QCOMPARE(Rows.Fetched(Row, 0).Values.value(1).toString(), Expected(Row));
        QCOMPARE(Reader.Calls, Calls);
        // ...but a row asked for itself is, alone, and still fails.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Rows.Fetched(107, 0));
        QCOMPARE(Reader.Calls, Calls + 1);
        QVERIFY(Rows[107].Unreadable);
        QCOMPARE(Rows.FetchedCount(), RowsHoldingValues(Rows));

        // The row asked for is the unreadable one of its page: its error is thrown once
        // the other rows were read.
        try {
            Rows.Fetched(256, 0);
            QFAIL("row 256 was read");
        } catch (const EDatabaseError &E) {
            QCOMPARE(E.Message(), QStringLiteral("damaged at %1").arg(KeyOf(256)));
        }
        for (int Row = 257; Row < 2 * TDbRows::PageSize; ++Row)
            QCOMPARE(Rows[Row].Values.value(1).toString(), Expected(Row));
        QVERIFY(Rows[256].Unreadable);
        QCOMPARE(Rows.FetchedCount(), RowsHoldingValues(Rows));

        // A reader that cannot read at all marks nothing: its rows are tried again.
        const int Far = 2 * TDbRows::PageSize + 10;
        QVERIFY(!Rows.HasValues(Far));
        Reader.Closed = true;
        Calls = Reader.Calls;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Rows.Fetched(Far, 0));
        QCOMPARE(Reader.Calls, Calls + 1);
        QVERIFY(!Rows[Far].Unreadable);
        Reader.Closed = false;
        QCOMPARE(Rows.Fetched(Far, 0).Values.value(1).toString(), Expected(Far));
        QCOMPARE(Rows.FetchedCount(), RowsHoldingValues(Rows));

        // The marks go with their rows when rows come, go and move.
        TDbRecord New;
        New.Values = {QVariant(qint64(100000)), QVariant(QStringLiteral("new"))};
        New.Id = Rows.NextId();
        Rows.Insert(0, std::move(New));
        Rows.Move(101, 550);
        Rows.Erase(Rows.Count() - 1);
        std::vector<int> From(size_t(Rows.Count()));
        std::iota(From.rbegin(), From.rend(), 0);
        Rows.Permute(From);
        QSet<qint64> Marked;
        for (int Row = 0; Row < Rows.Count(); ++Row)
            if (Rows[Row].Unreadable) {
                Marked.insert(Rows[Row].Key);
                QVERIFY(!Rows.HasValues(Row));
            }
        QCOMPARE(Marked, Reader.Bad);
        QCOMPARE(Rows.FetchedCount(), RowsHoldingValues(Rows));

        // Once it can be read, a row asked for reads and is no longer marked.
        const int Healed = Rows.RowOfKey(KeyOf(100), 0, 0);
        Reader.Bad.remove(KeyOf(100));
        QCOMPARE(Rows.Fetched(Healed, Healed).Values.value(1).toString(), Expected(100));
        QVERIFY(!Rows[Healed].Unreadable);
        QCOMPARE(Rows.FetchedCount(), RowsHoldingValues(Rows));

        // New keys are new rows: nothing is marked.
        if (Compact) {
            std::vector<qint64> Keys;
            for (int Row = 0; Row < Rows.Count(); ++Row)
                Keys.push_back(Rows[Row].Key);
            Rows.ReplaceKeys(Keys, true);
            for (int Row = 0; Row < Rows.Count(); ++Row)
                QVERIFY(!Rows[Row].Unreadable);
        }
        Rows.Clear();
        QCOMPARE(Rows.Count(), 0);
    }

    // An error that is no damage, met while a page of rows is read (or while its rows
    // are read apart around a damaged one), reaches the caller at once: the rows read
    // before it keep their values, no row is marked, and the next read of the page
    // reads the rest.
    void passingErrorsMarkNoRows_data()
    {
        QTest::addColumn<bool>("Compact");
        QTest::addColumn<int>("Asked");
        QTest::addColumn<int>("Passing");     // the row whose read fails for a while
        QTest::addColumn<int>("Damaged");     // a damaged row of the page; -1: none
        QTest::addColumn<QList<int>>("Read"); // the rows that get their values: [from, to)
        QTest::newRow("inside the page") << true << 0 << 100 << -1 << QList<int>{0, 100};
        QTest::newRow("inside the page, keyed rows held whole") << false << 0 << 100 << -1 << QList<int>{0, 100};
        QTest::newRow("at the row asked for") << true << 40 << 40 << -1 << QList<int>{0, 40};
        QTest::newRow("at the first row of the page") << true << 300 << 256 << -1 << QList<int>{};
        QTest::newRow("while rows are read apart around a damaged one")
            << true << 0 << 200 << 50 << QList<int>{0, 50, 51, 200};
    }
    void passingErrorsMarkNoRows()
    {
        QFETCH(bool, Compact);
        QFETCH(int, Asked);
        QFETCH(int, Passing);
        QFETCH(int, Damaged);
        QFETCH(QList<int>, Read);
        TDamagedReader Reader(Conn);
        TDbRows Rows;
        AddKeyedRows(Rows, Reader, Compact, 600);
        Reader.Passing.insert(KeyOf(Passing));
        if (Damaged >= 0)
            Reader.Bad.insert(KeyOf(Damaged));
        const int First = Asked - Asked % TDbRows::PageSize;
        const auto WasRead = [&](int Row) {
            for (qsizetype I = 0; I < Read.size(); I += 2)
                if (Row >= Read[I] && Row < Read[I + 1])
                    return true;
            return false;
        };

        try {
            Rows.Fetched(Asked, 0);
            QFAIL("the page was read");
        } catch (const EDatabaseError &E) {
            QCOMPARE(E.Message(), QStringLiteral("busy at %1").arg(KeyOf(Passing)));
            QVERIFY(!E.Damage());
        }
        for (int Row = First; Row < First + TDbRows::PageSize; ++Row) {
            QCOMPARE(Rows.HasValues(Row), WasRead(Row));
            if (WasRead(Row))
                QCOMPARE(Rows[Row].Values.value(1).toString(), TextOf(KeyOf(Row)));
            QCOMPARE(Rows[Row].Unreadable, Row == Damaged);
        }
        QCOMPARE(Rows.FetchedCount(), RowsHoldingValues(Rows));

        // The error has passed: the rows not read are read with the next row asked for,
        // those read before are not read again, and a damaged row stays blank.
        Reader.Passing.clear();
        const int Calls = Reader.Calls;
        const int ReadBefore = Reader.Read;
        const int Next = Asked == Passing ? Asked : First + TDbRows::PageSize - 1;
        QCOMPARE(Rows.Fetched(Next, 0).Values.value(1).toString(), TextOf(KeyOf(Next)));
        QCOMPARE(Reader.Calls, Calls + 1);
        for (int Row = First; Row < First + TDbRows::PageSize; ++Row) {
            QCOMPARE(Rows.HasValues(Row), Row != Damaged);
            if (Row != Damaged)
                QCOMPARE(Rows[Row].Values.value(1).toString(), TextOf(KeyOf(Row)));
        }
        int Left = 0;
        for (int Row = First; Row < First + TDbRows::PageSize; ++Row)
            Left += !WasRead(Row) && Row != Damaged ? 1 : 0;
        QCOMPARE(Reader.Read - ReadBefore, Left);
        QCOMPARE(Rows.FetchedCount(), RowsHoldingValues(Rows));
    }

    // The same with SQLite's own passing error: a read interrupted (as a progress
    // handler or another thread interrupts it) is told, marks nothing, and the rows
    // are read when they are shown again.
    void interruptedPageIsReadAgain()
    {
        TDbQuery Q(&Conn);
        Q.AddField(QStringLiteral("k"), TFieldType::ftInteger)->InKey = true;
        Q.AddField(QStringLiteral("v"), TFieldType::ftWideString);
        Q.SetSQL(QStringLiteral("select * from R order by k"));
        Q.ReadKeyOrder = [&Q](std::vector<qint64> &Keys) {
            Q.ReadKeyList(QStringLiteral("select k from R order by k"), Keys);
            return true;
        };
        Q.Open();
        QVERIFY(Q.Paged());
        const TDbField *V = Q.FieldByName(QStringLiteral("v"));
        QStringList Told;
        QObject::connect(&Q, &TDbDataSet::RowUnreadable, &Q, [&](const QString &Message) { Told << Message; });
        // Every step is interrupted while Interrupt is set, once a few rows were read.
        struct TInterrupt {
            bool On = false;
            int StepsLeft = 0;
        } Interrupt;
        sqlite3 *Db = NativeSQLiteHandle(&Conn);
        QVERIFY(Db);
        sqlite3_progress_handler(
            Db, 1,
            [](void *P) {
                auto *I = static_cast<TInterrupt *>(P);
                return I->On && --I->StepsLeft < 0 ? 1 : 0;
            },
            &Interrupt);
        const auto Unhook = qScopeGuard([Db] { sqlite3_progress_handler(Db, 0, nullptr, nullptr); });
        Interrupt = {true, 400};

        try {
            Q.ReadValueAt(0, V);
            QFAIL("the page was read");
        } catch (const EDatabaseError &E) {
            QVERIFY2(!E.Damage(), qPrintable(E.Message()));
        }
        // A view shows the row blank and tells the error once.
        QVERIFY(Q.ValueAt(200, V).isNull());
        QVERIFY(Q.ValueAt(201, V).isNull());
        QCOMPARE(Told.size(), 1);
        QVERIFY2(Told[0].contains(QStringLiteral("interrupt")), qPrintable(Told[0]));

        Interrupt.On = false;
        const quint64 Statements = Conn.StatementCount();
        for (int Row = 0; Row < TDbRows::PageSize; ++Row)
            QCOMPARE(Q.ValueAt(Row, V).toString(), TextOf(KeyOf(Row)));
        // One read of the page brought the rows not read.
        QCOMPARE(Conn.StatementCount(), Statements + 1);
        QCOMPARE(Told.size(), 1);
    }

    // A paged result of a query keeps reading its pages after the connection was
    // closed and opened again (its statement prepared anew), and says so meanwhile.
    void pagesAcrossAReopenedConnection()
    {
        TDbQuery Q(&Conn);
        Q.AddField(QStringLiteral("k"), TFieldType::ftInteger)->InKey = true;
        Q.AddField(QStringLiteral("v"), TFieldType::ftWideString);
        Q.SetSQL(QStringLiteral("select * from R order by v"));
        Q.ReadKeyOrder = [&Q](std::vector<qint64> &Keys) {
            Q.ReadKeyList(QStringLiteral("select k from R order by v"), Keys);
            return true;
        };
        Q.Open();
        QVERIFY(Q.Paged());
        QCOMPARE(Q.RecordCount(), RowCount);
        const TDbField *V = Q.FieldByName(QStringLiteral("v"));
        QCOMPARE(Q.ValueAt(0, V).toString(), Scalar(Conn, QStringLiteral("select min(v) from R")));
        const QString File = Conn.FileName();
        Conn.Close();
        QVERIFY(Q.ValueAt(2990, V).isNull());
        Q.SetRecNo(2990);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, V->Value());
        Conn.OpenSQLite(File);
        const QString Expected = Scalar(Conn, QStringLiteral("select v from R order by v limit 1 offset 2990"));
        QVERIFY(!Expected.isEmpty());
        QCOMPARE(Q.ValueAt(2990, V).toString(), Expected);
        QCOMPARE(V->Value().toString(), Expected);
    }

private:
    static QString Scalar(TDbConnection &C, const QString &Sql)
    {
        const auto St = C.KeptStatement(Sql);
        QString Text;
        if (St && St->Step())
            Text = St->Value(0).toString();
        if (St)
            St->Reset();
        return Text;
    }
};

QV_TEST_MAIN(TestDbRows)
#include "tst_dbrows.moc"
