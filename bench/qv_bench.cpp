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

// Deterministic text: words of syllables (accents and apostrophes included, so the
// sort rules have work to do), with "cat" and its look-alikes sprinkled in.
class TTextMaker {
public:
    explicit TTextMaker(quint32 Seed) : FState(Seed)
    {
        static const char *const Syllables[] = {"ka", "lo", "mé", "ri", "tü", "sa", "ne", "pô", "ßu", "vi",
                                                "da", "gè", "ro", "l'a", "fi", "zu", "ça", "ño", "bé", "te"};
        for (int I = 0; I < 5000; ++I) {
            QString W;
            const int N = 2 + int(Next() % 3);
            for (int S = 0; S < N; ++S)
                W += QString::fromUtf8(Syllables[Next() % 20]);
            FWords << W;
        }
    }
    QString Expression()
    {
        QStringList Words;
        const int N = 1 + int(Next() % 4);
        for (int I = 0; I < N; ++I) {
            const quint32 R = Next() % 1000;
            QString W;
            if (R < 5)
                W = QStringLiteral("cat");
            else if (R < 7)
                W = QStringLiteral("cats");
            else if (R < 9)
                W = QStringLiteral("bobcat");
            else if (R < 11)
                W = QStringLiteral("scatter");
            else
                W = FWords[int(Next() % quint32(FWords.size()))];
            if (Next() % 5 == 0)
                W[0] = W[0].toUpper();
            if (Next() % 10 == 0)
                W += QStringLiteral(",.!?;:").at(int(Next() % 6));
            Words << W;
        }
        return Words.join(QLatin1Char(' '));
    }

private:
    quint32 Next()
    {
        FState = FState * 1664525u + 1013904223u;
        return FState >> 8;
    }
    quint32 FState;
    QStringList FWords;
};

std::vector<TRow> MakeRows(int Count, quint32 Seed)
{
    TTextMaker Maker(Seed);
    auto Sort = MakeTable<TSortConfTable>();
    std::vector<TRow> Rows(static_cast<size_t>(Count));
    for (TRow &R : Rows)
        for (int L = 0; L < Languages; ++L) {
            R.Exp[L] = Maker.Expression();
            R.Key[L] = Sort->MakeSortKey(R.Exp[L]);
        }
    return Rows;
}

QString InsertSql(const QString &Table)
{
    QStringList Cols, Marks;
    for (int L = 1; L <= Languages; ++L) {
        Cols << ExpFieldName(L) << SortFieldName(L);
        Marks << QStringLiteral("?") << QStringLiteral("?");
    }
    return QStringLiteral("insert into %1 (%2) Values (%3)").arg(Table, Cols.join(", "), Marks.join(", "));
}

// ------------------------------------------------------------------ posting

double PostOurs(int GlosNum, const std::vector<TRow> &Rows)
{
    auto E = MakeTable<TExpTable>(GlosNum);
    E->OpenAll();
    QElapsedTimer T;
    T.start();
    TDbTransaction Transaction(DatabaseConnection.get());
    for (const TRow &R : Rows) {
        E->DataSet->Append();
        for (int L = 0; L < Languages; ++L)
            E->SetValue(ExpFieldName(L + 1), R.Exp[L]);
        E->DataSet->Post();
    }
    Transaction.Commit();
    return Ms(T);
}

double PostRawSqlite(const QString &Table, const std::vector<TRow> &Rows)
{
    QElapsedTimer T;
    T.start();
    RawExec(QStringLiteral("begin"));
    sqlite3_stmt *S = Prepare(InsertSql(Table));
    for (const TRow &R : Rows) {
        for (int L = 0; L < Languages; ++L) {
            sqlite3_bind_text16(S, 2 * L + 1, R.Exp[L].utf16(), int(R.Exp[L].size() * 2), SQLITE_STATIC);
            sqlite3_bind_text16(S, 2 * L + 2, R.Key[L].utf16(), int(R.Key[L].size() * 2), SQLITE_STATIC);
        }
        Check(sqlite3_step(S));
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    RawExec(QStringLiteral("commit"));
    return Ms(T);
}

double PostRawQt(const QString &Table, const std::vector<TRow> &Rows)
{
    QElapsedTimer T;
    T.start();
    QSqlDatabase Db = DatabaseConnection->Database();
    Db.transaction();
    QSqlQuery Q(Db);
    Q.prepare(InsertSql(Table));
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
double EditOurs(int GlosNum, const std::vector<TRow> &Rows, int Count)
{
    auto E = MakeTable<TExpTable>(GlosNum);
    E->OpenAll();
    QElapsedTimer T;
    T.start();
    DatabaseConnection->StartTransaction();
    E->DataSet->First();
    for (int I = 0; I < Count && !E->DataSet->Eof(); ++I) {
        E->DataSet->Edit();
        E->SetValue(ExpFieldName(1), Rows[size_t(I)].Exp[1]);
        E->DataSet->Post();
        E->DataSet->Next();
    }
    DatabaseConnection->Commit();
    return Ms(T);
}

double EditRawSqlite(const QString &Table, const std::vector<TRow> &Rows, int Count)
{
    QElapsedTimer T;
    T.start();
    RawExec(QStringLiteral("begin"));
    sqlite3_stmt *S = Prepare(QStringLiteral("update %1 set cExp1 = ?, cSort1 = ? where iExpNum = ?").arg(Table));
    for (int I = 0; I < Count; ++I) {
        const TRow &R = Rows[size_t(I)];
        sqlite3_bind_text16(S, 1, R.Exp[1].utf16(), int(R.Exp[1].size() * 2), SQLITE_STATIC);
        sqlite3_bind_text16(S, 2, R.Key[1].utf16(), int(R.Key[1].size() * 2), SQLITE_STATIC);
        sqlite3_bind_int64(S, 3, I + 1);
        Check(sqlite3_step(S));
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    RawExec(QStringLiteral("commit"));
    return Ms(T);
}

// ------------------------------------------------------------------ reading

struct TStatement {
    QString Sql;         // as our table object ran it (named parameters)
    QStringList Params;  // values of Param1, Param2, ...
};

TStatement StatementOf(const TExpTable &E)
{
    TStatement S;
    S.Sql = E.Query->SQL();
    for (int I = 0; I < E.Query->ParamCount(); ++I)
        S.Params << E.Query->Params(I).Value.toString();
    return S;
}

// Keeps the readers' checksums alive.
volatile qint64 Sink = 0;

// Steps through every row and reads every column.
double SelectRawSqlite(const TStatement &St, qint64 &RowCount)
{
    QElapsedTimer T;
    T.start();
    sqlite3_stmt *S = Prepare(St.Sql);
    for (int I = 0; I < St.Params.size(); ++I) {
        const int Index = sqlite3_bind_parameter_index(S, QStringLiteral(":Param%1").arg(I + 1).toUtf8().constData());
        sqlite3_bind_text16(S, Index, St.Params[I].utf16(), int(St.Params[I].size() * 2), SQLITE_STATIC);
    }
    RowCount = 0;
    qint64 Bytes = 0;
    const int Columns = sqlite3_column_count(S);
    int Rc;
    while ((Rc = sqlite3_step(S)) == SQLITE_ROW) {
        ++RowCount;
        for (int C = 0; C < Columns; ++C) {
            switch (sqlite3_column_type(S, C)) {
            case SQLITE_INTEGER:
                Bytes += sqlite3_column_int64(S, C) & 1;
                break;
            case SQLITE_TEXT:
                if (sqlite3_column_text16(S, C))
                    Bytes += sqlite3_column_bytes16(S, C);
                break;
            default:
                break;
            }
        }
    }
    Check(Rc);
    sqlite3_finalize(S);
    Sink = Bytes;
    return Ms(T);
}

double SelectRawQt(const TStatement &St, qint64 &RowCount)
{
    QElapsedTimer T;
    T.start();
    QSqlQuery Q(DatabaseConnection->Database());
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
TResult Compare(const QString &Name, const TStatement &St, const std::function<qint64()> &Ours, int Repeats,
                const std::function<void()> &After = {})
{
    std::vector<double> O, S, Q;
    TResult R;
    R.Name = Name;
    for (int I = 0; I < Repeats; ++I) {
        qint64 Rows = 0;
        S.push_back(SelectRawSqlite(St, Rows));
        qint64 RowsQt = 0;
        Q.push_back(SelectRawQt(St, RowsQt));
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

int AddGlossary(const QString &Name)
{
    auto G = MakeTable<TGlosTable>();
    G->OpenAll();
    G->DataSet->Append();
    G->SetValue(QStringLiteral("cGlosName"), Name);
    static const char *const Names[] = {"English", "French", "German", "Spanish"};
    for (int L = 0; L < Languages; ++L)
        G->SetValue(LangFieldName(L + 1), QString::fromLatin1(Names[L]));
    G->DataSet->Post();
    return G->DataSet->FieldByName(QStringLiteral("iGlosNum"))->AsInteger();
}

void RunDataSet(const QString &Folder, int Count, bool WithOpenAll)
{
    const QString File = NewDatabase(Folder, QStringLiteral("bench%1.qvdl2").arg(Count));
    ConfigRec.CheckForDuplicateExpressions = false;

    std::printf("\n-- %d expressions in %d languages\n", Count, Languages);
    QElapsedTimer Gen;
    Gen.start();
    const std::vector<TRow> Rows = MakeRows(Count, 20240601u + quint32(Count));
    std::printf("   (data and sort keys generated in %.0f ms, not timed below)\n", Ms(Gen));
    Header();

    // 1. Posting: three glossaries with the same languages, one per contender.
    const int Ours = AddGlossary(QStringLiteral("Ours"));
    const int RawS = AddGlossary(QStringLiteral("Raw sqlite3"));
    const int RawQ = AddGlossary(QStringLiteral("Raw QSqlQuery"));
    TResult Post;
    Post.Name = QStringLiteral("post through TExpTable vs raw insert");
    Post.Rows = Count;
    Post.Target = 2.0;
    Post.RawSqlite = PostRawSqlite(TExpTable::TableNameOf(RawS), Rows);
    // The second baseline only on the smaller set, to keep the whole run short.
    if (Count <= 200000)
        Post.RawQt = PostRawQt(TExpTable::TableNameOf(RawQ), Rows);
    Post.Ours = PostOurs(Ours, Rows);
    Print(Post);

    // 2. Editing: one language of many rows, as the re-sort of a glossary does.
    TResult Edit;
    Edit.Rows = std::min(Count, 20000);
    Edit.Name = QStringLiteral("edit through TExpTable vs raw update");
    Edit.Target = 2.0;
    Edit.RawSqlite = EditRawSqlite(TExpTable::TableNameOf(RawS), Rows, int(Edit.Rows));
    Edit.Ours = EditOurs(Ours, Rows, int(Edit.Rows));
    Print(Edit);

    auto E = MakeTable<TExpTable>(Ours);
    const int Repeats = Count > 200000 ? 3 : 5;

    // 3. Opening the whole glossary: on a new table object (as a window does), and
    // again on an open one, which first frees the rows it holds.
    if (WithOpenAll) {
        E->OpenAll();
        const TStatement St = StatementOf(*E);
        std::unique_ptr<TExpTable> Fresh;
        Print(Compare(QStringLiteral("OpenAll, new object vs raw select *"), St,
                      [&] {
                          Fresh = MakeTable<TExpTable>(Ours);
                          Fresh->OpenAll();
                          return qint64(Fresh->DataSet->RecordCount());
                      },
                      Repeats, [&] { Fresh.reset(); }));
        Print(Compare(QStringLiteral("OpenAll again, open object vs raw select *"), St,
                      [&] {
                          E->OpenAll();
                          return qint64(E->DataSet->RecordCount());
                      },
                      Repeats));
        // A paged result reads its rows when they are looked at: every row, in order,
        // as printing or a walk with Next does.
        Print(Compare(QStringLiteral("OpenAll and read every row vs raw select *"), St,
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
    Print(Compare(QStringLiteral("Search plain, all languages vs raw like"), Plain,
                  [&] {
                      E->Search(-1, QStringLiteral("cat"), false);
                      return qint64(E->DataSet->RecordCount());
                  },
                  Repeats));
    E->Search(1, QStringLiteral("cat"), true);
    const TStatement Full = StatementOf(*E);
    Print(Compare(QStringLiteral("Search full word, language 1 vs raw like"), Full,
                  [&] {
                      E->Search(1, QStringLiteral("cat"), true);
                      return qint64(E->DataSet->RecordCount());
                  },
                  Repeats));
    E.reset();
    CloseDatabase();
    QFile::remove(File);
}

} // namespace

int main(int argc, char *argv[])
{
    // A private home: opening and closing databases writes per-user settings.
    QTemporaryDir Home;
    Bench::UsePrivateHome(Home.path(), false);

    QCoreApplication App(argc, argv);
    bool Quick = false;
    int Count = 100000, Million = 1000000;
    const QStringList Args = App.arguments();
    for (int I = 1; I < Args.size(); ++I) {
        if (Args[I] == QLatin1String("--quick"))
            Quick = true;
        else if (!IntOption(Args, I, "--rows", Count) && !IntOption(Args, I, "--million", Million)) {
            std::fprintf(stderr, "usage: qv_bench [--quick] [--rows N] [--million N]\n");
            return 2;
        }
    }

    std::printf("Quovadrel UE benchmarks: SQLite %s, Qt %s\n", sqlite3_libversion(), qVersion());
    std::printf("ratio = ours / baseline (medians of alternating runs for reads); targets: posting <= 2, reading <= 1.5\n");
    QElapsedTimer Total;
    Total.start();
    if (Reporting([&] {
            RunDataSet(Home.path(), Count, true);
            if (!Quick)
                RunDataSet(Home.path(), Million, false);
        }))
        return 1;
    std::printf("\ntotal %.1f s\n", Ms(Total) / 1000);
    FinalizeGlobal();
    return 0;
}
