// Benchmarks of the expression table object against raw SQLite.
//
// Every case runs on one temporary version-2 database, on the program's own
// connection: the raw baselines use that connection's sqlite3 handle (the same
// library, file, pragmas and exclusive lock) and, as a second baseline, plain
// QSqlQuery statements. Each line prints our time, the baselines and the ratios.
//
// Usage: qv_bench [--quick] [--rows N] [--million N]
//   --quick      skip the 1,000,000-expression cases
//   --rows N     size of the first data set (default 100000)
//   --million N  size of the large data set (default 1000000)

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace Bench;

constexpr int Languages = 4;

struct TRow {
    QString Exp[Languages];
    QString Key[Languages];
};

// Accents and apostrophes give the sort rules work; "cat" and its look-alikes are
// what the searches look for.
TTextShape Shape()
{
    return {5000, 4, {{5, "cat"}, {7, "cats"}, {9, "bobcat"}, {11, "scatter"}}, true};
}

std::vector<TRow> MakeRows(TDatabase &Database, int Count, quint32 Seed)
{
    TTextMaker Maker(Seed, Shape());
    auto Sort = MakeTable<TSortConfTable>(Database);
    std::vector<TRow> Rows(static_cast<size_t>(Count));
    for (TRow &R : Rows)
        for (int L = 0; L < Languages; ++L) {
            R.Exp[L] = Maker.Expression();
            R.Key[L] = Sort->MakeSortKey(R.Exp[L]);
        }
    return Rows;
}

// ------------------------------------------------------------------ posting

double PostOurs(TDatabase &Database, int GlosNum, const std::vector<TRow> &Rows)
{
    auto E = MakeTable<TExpTable>(Database, GlosNum);
    E->OpenAll();
    QElapsedTimer T;
    T.start();
    TDbTransaction Transaction(Database.Connection.get());
    for (const TRow &R : Rows) {
        E->DataSet->Append();
        for (int L = 0; L < Languages; ++L)
            E->SetValue(ExpFieldName(L + 1), R.Exp[L]);
        E->DataSet->Post();
    }
    Transaction.Commit();
    return Ms(T);
}

double PostRawSqlite(const TDatabase &Database, const QString &Table, const std::vector<TRow> &Rows)
{
    QElapsedTimer T;
    T.start();
    RawExec(Database, QStringLiteral("begin"));
    sqlite3_stmt *S = Prepare(Database, InsertSql(Table, Languages));
    for (const TRow &R : Rows) {
        for (int L = 0; L < Languages; ++L) {
            BindText(S, 2 * L + 1, R.Exp[L]);
            BindText(S, 2 * L + 2, R.Key[L]);
        }
        Check(Database, sqlite3_step(S));
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    RawExec(Database, QStringLiteral("commit"));
    return Ms(T);
}

double PostRawQt(const TDatabase &Database, const QString &Table, const std::vector<TRow> &Rows)
{
    QElapsedTimer T;
    T.start();
    QSqlDatabase Db = Database.Connection->Database();
    Db.transaction();
    QSqlQuery Q(Db);
    Q.prepare(InsertSql(Table, Languages));
    for (const TRow &R : Rows) {
        for (int L = 0; L < Languages; ++L) {
            Q.bindValue(2 * L, R.Exp[L]);
            Q.bindValue(2 * L + 1, R.Key[L]);
        }
        if (!Q.exec())
            throw std::runtime_error("insert failed");
    }
    Db.commit();
    return Ms(T);
}

// ------------------------------------------------------------------ editing

// Changes the first language of the first Count rows, in the default order.
double EditOurs(TDatabase &Database, int GlosNum, const std::vector<TRow> &Rows, int Count)
{
    auto E = MakeTable<TExpTable>(Database, GlosNum);
    E->OpenAll();
    QElapsedTimer T;
    T.start();
    Database.Connection->StartTransaction();
    E->DataSet->First();
    for (int I = 0; I < Count && !E->DataSet->Eof(); ++I) {
        E->DataSet->Edit();
        E->SetValue(ExpFieldName(1), Rows[size_t(I)].Exp[1]);
        E->DataSet->Post();
        E->DataSet->Next();
    }
    Database.Connection->Commit();
    return Ms(T);
}

double EditRawSqlite(const TDatabase &Database, const QString &Table, const std::vector<TRow> &Rows, int Count)
{
    QElapsedTimer T;
    T.start();
    RawExec(Database, QStringLiteral("begin"));
    sqlite3_stmt *S =
        Prepare(Database, QStringLiteral("update %1 set cExp1 = ?, cSort1 = ? where iExpNum = ?").arg(Table));
    for (int I = 0; I < Count; ++I) {
        const TRow &R = Rows[size_t(I)];
        BindText(S, 1, R.Exp[1]);
        BindText(S, 2, R.Key[1]);
        sqlite3_bind_int64(S, 3, I + 1);
        Check(Database, sqlite3_step(S));
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    RawExec(Database, QStringLiteral("commit"));
    return Ms(T);
}

// ------------------------------------------------------------------ reading

double SelectRawQt(const TDatabase &Database, const TStatement &St, qint64 &RowCount)
{
    QElapsedTimer T;
    T.start();
    QSqlQuery Q(Database.Connection->Database());
    Q.setForwardOnly(true);
    Q.prepare(St.Sql);
    for (int I = 0; I < St.Params.size(); ++I)
        Q.bindValue(QStringLiteral(":Param%1").arg(I + 1), St.Params[I]);
    if (!Q.exec())
        throw std::runtime_error("select failed");
    RowCount = 0;
    const int Columns = Q.record().count();
    qint64 Size = 0;
    while (Q.next()) {
        ++RowCount;
        for (int C = 0; C < Columns; ++C)
            Size += Q.value(C).toString().size();
    }
    Sink = Size;
    return Ms(T);
}

// ------------------------------------------------------------------ report

struct TResult {
    QString Name;
    qint64 Rows = 0;
    double Ours = 0, RawSqlite = 0, RawQt = 0;
    double Target = 1.5;
};

// A baseline of 0 was not run.
void Print(const TResult &R)
{
    const double A = R.Ours / R.RawSqlite;
    QString Qt = QStringLiteral("%1 %2").arg(QStringLiteral("-"), 10).arg(QStringLiteral("-"), 7);
    QString Verdict = A <= R.Target ? QStringLiteral("ok") : QStringLiteral("missed");
    if (R.RawQt > 0) {
        const double B = R.Ours / R.RawQt;
        Qt = QStringLiteral("%1 %2").arg(R.RawQt, 10, 'f', 1).arg(B, 7, 'f', 2);
        Verdict += B <= R.Target ? QStringLiteral(" / ok") : QStringLiteral(" / missed");
    }
    std::printf("%-46s %9lld %10.1f %10.1f %7.2f %s  %.1f: %s\n", qPrintable(R.Name), static_cast<long long>(R.Rows),
                R.Ours, R.RawSqlite, A, qPrintable(Qt), R.Target, qPrintable(Verdict));
    std::fflush(stdout);
}

void Header()
{
    std::printf("%-46s %9s %10s %10s %7s %10s %7s  %s\n", "case", "rows", "ours ms", "sqlite3 ms", "ratio", "QSql ms",
                "ratio", "target: vs sqlite3 / vs QSql");
}

// Runs the three contenders Repeats times, alternating, and keeps the medians.
// After is run after each of our runs, outside the timing.
TResult Compare(const TDatabase &Database, const QString &Name, const TStatement &St,
                const std::function<qint64()> &Ours, int Repeats, const std::function<void()> &After = {})
{
    std::vector<double> O, S, Q;
    TResult R;
    R.Name = Name;
    for (int I = 0; I < Repeats; ++I) {
        qint64 Rows = 0;
        S.push_back(RawSelect(Database, St, Rows));
        qint64 RowsQt = 0;
        Q.push_back(SelectRawQt(Database, St, RowsQt));
        QElapsedTimer T;
        T.start();
        const qint64 OurRows = Ours();
        O.push_back(Ms(T));
        if (After)
            After();
        if (Rows != OurRows || RowsQt != OurRows)
            throw std::runtime_error(qPrintable(QStringLiteral("%1: row counts differ (%2, %3, %4)")
                                                    .arg(Name).arg(OurRows).arg(Rows).arg(RowsQt)));
        R.Rows = OurRows;
    }
    R.Ours = Median(O);
    R.RawSqlite = Median(S);
    R.RawQt = Median(Q);
    return R;
}

// The raw side of the whole glossary opened in its default order (the statement a
// table object's OpenAll runs).
TRawKeysAndPage RawOpenAll(TDatabase &Database, int GlosNum)
{
    auto E = MakeTable<TExpTable>(Database, GlosNum);
    E->OpenAll();
    TRawKeysAndPage Raw(Database, *E);
    E.reset();
    QThreadPool::globalInstance()->waitForDone();
    return Raw;
}

// Opening the whole glossary on a new table object (as a window does) and looking at
// its first page, against the same work raw: the object reads the keys in its order
// and then a page of rows by key, so the raw side reads the same keys through the
// same index and the first page by key (as the Expressions window's curve compares).
// With Open given, the same on that open object, which first frees the rows it holds.
// Alternating runs; the medians.
TResult CompareOpenNew(TDatabase &Database, int GlosNum, int Repeats, TExpTable *Open = nullptr)
{
    TResult R;
    R.Name = Open ? QStringLiteral("OpenAll again, open object + page vs raw keys + page")
                  : QStringLiteral("OpenAll, new object + page vs raw keys + page");
    TRawKeysAndPage Raw = RawOpenAll(Database, GlosNum);
    std::vector<double> O, S;
    for (int I = 0; I < Repeats; ++I) {
        S.push_back(Raw.Show());
        QElapsedTimer T;
        T.start();
        std::unique_ptr<TExpTable> Fresh;
        if (!Open)
            Fresh = MakeTable<TExpTable>(Database, GlosNum);
        TExpTable &E = Open ? *Open : *Fresh;
        E.OpenAll();
        const TDbDataSet &D = *E.DataSet;
        qint64 Chars = 0;
        for (int Row = 0; Row < std::min(D.RecordCount(), int(TDbQuery::PageSize)); ++Row)
            for (const TDbField *F : D.FieldList())
                Chars += D.ValueAt(Row, F).toString().size();
        O.push_back(Ms(T));
        Sink = Chars;
        SameRows("OpenAll", D, Raw);
        R.Rows = D.RecordCount();
        // The rows let go before the next run.
        Fresh.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
    R.Ours = Median(O);
    R.RawSqlite = Median(S);
    return R;
}

int AddGlossary(TDatabase &Database, const QString &Name)
{
    return Bench::AddGlossary(
        Database, Name,
        {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German"), QStringLiteral("Spanish")});
}

void RunDataSet(TDatabase &Database, const QString &Folder, int Count, bool WithOpenAll)
{
    const QString File = NewDatabase(Database, Folder, QStringLiteral("bench%1.qvdl2").arg(Count));
    Database.Config.CheckForDuplicateExpressions = false;

    std::printf("\n-- %d expressions in %d languages\n", Count, Languages);
    QElapsedTimer Gen;
    Gen.start();
    const std::vector<TRow> Rows = MakeRows(Database, Count, 20240601u + quint32(Count));
    std::printf("   (data and sort keys generated in %.0f ms, not timed below)\n", Ms(Gen));
    Header();

    // 1. Posting: three glossaries with the same languages, one per contender.
    const int Ours = AddGlossary(Database, QStringLiteral("Ours"));
    const int RawS = AddGlossary(Database, QStringLiteral("Raw sqlite3"));
    const int RawQ = AddGlossary(Database, QStringLiteral("Raw QSqlQuery"));
    SyncDatabase(Database);
    TResult Post;
    Post.Name = QStringLiteral("post through TExpTable vs raw insert");
    Post.Rows = Count;
    Post.Target = 2.0;
    Post.RawSqlite = PostRawSqlite(Database, TExpTable::TableNameOf(RawS), Rows);
    // The second baseline only on the smaller set, to keep the whole run short.
    if (Count <= 200000)
        Post.RawQt = PostRawQt(Database, TExpTable::TableNameOf(RawQ), Rows);
    Post.Ours = PostOurs(Database, Ours, Rows);
    Print(Post);

    // 2. Editing: one language of many rows, as the re-sort of a glossary does.
    TResult Edit;
    Edit.Rows = std::min(Count, 20000);
    Edit.Name = QStringLiteral("edit through TExpTable vs raw update");
    Edit.Target = 2.0;
    Edit.RawSqlite = EditRawSqlite(Database, TExpTable::TableNameOf(RawS), Rows, int(Edit.Rows));
    Edit.Ours = EditOurs(Database, Ours, Rows, int(Edit.Rows));
    Print(Edit);

    auto E = MakeTable<TExpTable>(Database, Ours);
    const int Repeats = Count > 200000 ? 3 : 5;

    // 3. Opening the whole glossary: on a new table object (as a window does), and
    // again on an open one, which first frees the rows it holds.
    if (WithOpenAll) {
        Print(CompareOpenNew(Database, Ours, Repeats));
        E->OpenAll();
        const TStatement St = StatementOf(*E);
        Print(CompareOpenNew(Database, Ours, Repeats, E.get()));
        // A paged result reads its rows when they are looked at: every row, in order,
        // as printing or a walk with Next does.
        Print(Compare(
            Database, QStringLiteral("OpenAll and read every row vs raw select *"), St,
            [&] {
                E->OpenAll();
                TDbDataSet &D = *E->DataSet;
                qint64 Read = 0, Chars = 0;
                for (int Row = 0; Row < D.RecordCount(); ++Row, ++Read)
                    for (const TDbField *F : D.FieldList())
                        Chars += D.ValueAt(Row, F).toString().size();
                return Chars < 0 ? 0 : Read;
            },
            Repeats));
    }

    // 4. Searching.
    E->Search(-1, QStringLiteral("cat"), false);
    const TStatement Plain = StatementOf(*E);
    Print(Compare(
        Database, QStringLiteral("Search plain, all languages vs raw like"), Plain,
        [&] {
            E->Search(-1, QStringLiteral("cat"), false);
            return qint64(E->DataSet->RecordCount());
        },
        Repeats));
    E->Search(1, QStringLiteral("cat"), true);
    const TStatement Full = StatementOf(*E);
    Print(Compare(
        Database, QStringLiteral("Search full word, language 1 vs raw like"), Full,
        [&] {
            E->Search(1, QStringLiteral("cat"), true);
            return qint64(E->DataSet->RecordCount());
        },
        Repeats));
    E.reset();
    Database.Close();
    QFile::remove(File);
}

} // namespace

int main(int argc, char *argv[])
{
    bool Quick = false;
    int Count = 100000, Million = 1000000;
    // A private home: opening and closing databases writes per-user settings.
    const TStart<QCoreApplication> Start(argc, argv, false, {{"--quick", Quick}, {"--rows", Count}, {"--million", Million}},
                                         "qv_bench [--quick] [--rows N] [--million N]");

    std::printf("Quovadrel UE benchmarks: SQLite %s, Qt %s\n", sqlite3_libversion(), qVersion());
    std::printf("ratio = ours / baseline (medians of alternating runs for reads); targets: posting <= 2, reading <= 1.5\n");
    TDatabase Database;
    QElapsedTimer Total;
    Total.start();
    if (Reporting([&] {
            RunDataSet(Database, Start.Home(), Count, true);
            if (!Quick)
                RunDataSet(Database, Start.Home(), Million, false);
        }))
        return 1;
    std::printf("\ntotal %.1f s\n", Ms(Total) / 1000);
    Database.Reset();
    return 0;
}
