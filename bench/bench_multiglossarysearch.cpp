// Benchmark of the Multi Glossary Search window with many hits, offscreen.
//
// One temporary version-2 database holds a large glossary (100,000 expressions by
// default) and 200 small ones of 50, all in the same four languages; most
// expressions hold the searched text somewhere. The search runs from its button to
// its end with the grid painted, with "Make Search Faster By Not Refreshing As
// Often" off and on, against raw SQLite running the same searches: the very
// statements the window's tables ran (their like conditions, bound patterns and
// order) on the program's own connection, stepping through every row and reading
// every column. A first search, not timed, warms SQLite's cache and the heap for both
// sides alike. Memory is the process's resident memory above what it was with the
// window open and empty, with the hits of that first search held.
//
// Prints, besides its table, one line for scripts: mgs <hits> <ours ms> <raw ms> <MB>.
//
// Usage: qv_bench_mgs [--rows N] [--small N] [--repeats R]

#include "data/DatabaseSession.h"
#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "ui/windows/FormMultiGlossarySearch.h"

#include "BenchHost.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace Bench;

constexpr int Languages = 4;
const QStringList LanguageNames{QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German"),
                                QStringLiteral("Spanish")};

// A glossary of Rows expressions; about nine rows in ten hold a word with "quin".
void FillGlossary(const TDatabase &Database, int GlosNum, int Rows, quint32 Seed, TSortConfTable &Sort)
{
    TTextMaker Maker(Seed, {3000, 3, {{120, "quinta"}, {250, "esquina"}}, true});
    sqlite3_stmt *S = Prepare(Database, InsertSql(TExpTable::TableNameOf(GlosNum), Languages));
    QString Exp[Languages], Key[Languages];
    for (int R = 0; R < Rows; ++R) {
        for (int L = 0; L < Languages; ++L) {
            Exp[L] = Maker.Expression();
            Key[L] = Sort.MakeSortKey(Exp[L]);
            BindText(S, 2 * L + 1, Exp[L]);
            BindText(S, 2 * L + 2, Key[L]);
        }
        Check(Database, sqlite3_step(S));
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
}

// The statements the window's expression tables ran, noted as each table goes.
std::vector<TStatement> Ran;

class TNotedExpTable : public TExpTable {
public:
    TNotedExpTable(TDatabase &Db, qint64 Glossary) : TExpTable(Db, Glossary) {}
    ~TNotedExpTable() override
    {
        if (Query && !Query->SQL().isEmpty())
            Ran.push_back(StatementOf(*this));
    }
};

double MemoryMb()
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &Line : F.readAll().split('\n'))
        if (Line.startsWith("VmRSS:"))
            return Line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void Settle()
{
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
}

int Run(TDatabase &Database, int Rows, int Small, int Repeats)
{
    QElapsedTimer Gen;
    Gen.start();
    {
        auto Sort = MakeTable<TSortConfTable>(Database);
        std::vector<int> Glossaries{AddGlossary(Database, QStringLiteral("Large"), LanguageNames)};
        for (int G = 0; G < Small; ++G)
            Glossaries.push_back(
                AddGlossary(Database, QStringLiteral("Small %1").arg(G, 3, 10, QLatin1Char('0')), LanguageNames));
        Check(Database, sqlite3_exec(Handle(Database), "begin", nullptr, nullptr, nullptr));
        for (size_t G = 0; G < Glossaries.size(); ++G)
            FillGlossary(Database, Glossaries[G], G == 0 ? Rows : 50, G == 0 ? 20240611u : 7u + quint32(G), *Sort);
        Check(Database, sqlite3_exec(Handle(Database), "commit", nullptr, nullptr, nullptr));
    }
    std::printf("-- one glossary of %d expressions and %d of 50, %d languages (made in %.0f ms, not timed)\n", Rows, Small,
                Languages, Ms(Gen));

    auto W = MakeForm<TfrmMultiGlossarySearch>();
    W->ExpTableFactory = [&Database](qint64 GlosNum) -> std::unique_ptr<TExpTable> {
        return MakeTable<TNotedExpTable>(Database, GlosNum);
    };
    W->resize(1000, 600);
    W->show();
    Settle();
    W->edtSearchText->setText(QStringLiteral("quin"));

    std::vector<double> Ours[2], Raw;
    double Memory = 0;
    int Hits = 0;
    {
        // The first search, from the empty window, gives the memory figure. It is not
        // timed: it is the first to read the glossaries into SQLite's cache and to grow
        // the heap for SQLite's sorting, which every raw run below finds done by the
        // search just before it.
        W->chbMakeSearchFaster->setChecked(false);
        Settle();
        const double Before = MemoryMb();
        W->btnSearch->click();
        W->TheGrid->viewport()->repaint();
        // Once the results read meanwhile are released (on a worker thread).
        Settle();
        Memory = MemoryMb() - Before;
    }
    for (int R = 0; R < Repeats; ++R) {
        for (int Faster = 0; Faster < 2; ++Faster) {
            W->chbMakeSearchFaster->setChecked(Faster == 1);
            Settle();
            Ran.clear();
            QElapsedTimer T;
            T.start();
            W->btnSearch->click();
            W->TheGrid->viewport()->repaint();
            Ours[Faster].push_back(Ms(T));
            Hits = W->HitCount();
            if (Hits != W->DataSet()->RecordCount())
                throw std::runtime_error("the hits counted and the rows listed differ");
            if (Faster == 0) {
                // The same statements, raw.
                Settle();
                qint64 Total = 0;
                QElapsedTimer Q;
                Q.start();
                for (const TStatement &St : Ran) {
                    qint64 Count = 0;
                    RawSelect(Database, St, Count);
                    Total += Count;
                }
                Raw.push_back(Ms(Q));
                if (Total != Hits)
                    throw std::runtime_error("the raw searches found another number of rows");
            }
        }
    }
    const double OursMs = Median(Ours[0]), FasterMs = Median(Ours[1]), RawMs = Median(Raw);
    std::printf("%-52s %8s %10s %10s %7s %7s\n", "case", "hits", "ours ms", "sqlite3 ms", "ratio", "target");
    std::printf("%-52s %8d %10.1f %10.1f %7.2f %7.2f  %s\n", "search \"quin\", refreshing as often as it may", Hits,
                OursMs, RawMs, OursMs / RawMs, 1.5, OursMs / RawMs <= 1.5 ? "ok" : "missed");
    std::printf("%-52s %8d %10.1f %10.1f %7.2f\n", "search \"quin\", \"Make Search Faster\" on", Hits, FasterMs, RawMs,
                FasterMs / RawMs);
    std::printf("%-52s %8d %10.1f MB (%.0f bytes per hit; target 100 MB for 100,000 hits)\n",
                "memory above the empty window, hits held", Hits, Memory, Memory * 1048576.0 / std::max(1, Hits));
    std::printf("mgs %d %.1f %.1f %.1f\n", Hits, OursMs, RawMs, Memory);
    std::fflush(stdout);
    W.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    int Rows = 100000, Small = 200, Repeats = 2;
    TStart<QApplication> Start(argc, argv, true, {{"--rows", Rows, 1}, {"--small", Small}, {"--repeats", Repeats, 1}},
                               "qv_bench_mgs [--rows N] [--small N] [--repeats R]");
    QApplication &App = Start.App;
    const QString H = Start.Home();
    std::printf("Multi Glossary Search benchmark: SQLite %s, Qt %s, platform %s\n", sqlite3_libversion(), qVersion(),
                qPrintable(QGuiApplication::platformName()));
    // The window works on the session's database.
    TDatabaseSession Session;
    TDatabase &Database = Session.Database;
    // The window is made without the main window; this host hands it the database.
    const TDatabaseHost Host(Database);
    int Result = 1;
    // The search runs inside the event loop, as the window's commands do in the program.
    QTimer::singleShot(0, &App, [&] {
        Result = Reporting([&] {
            NewDatabase(Database, H, QStringLiteral("mgs.qvdl2"));
            if (Run(Database, Rows, Small, Repeats) != 0)
                throw std::runtime_error("failed");
            Database.Close();
        });
        App.exit();
    });
    App.exec();
    Database.Reset();
    return Result;
}
