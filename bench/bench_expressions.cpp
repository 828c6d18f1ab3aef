// Benchmark of the Expressions window on a large glossary, offscreen.
//
// One temporary version-2 database holds a glossary of N expressions in four
// languages. Each case times the window against raw SQLite running the same
// statement on the program's own connection (its sqlite3 handle: the same library,
// file and pragmas), stepping through every row and reading every column:
//   - opening the window on the glossary until its grid has painted, against the
//     select * (in the window's default order) that the window's table ran;
//   - a search typed into the search box and started with Search, until the grid
//     has painted, against the raw like statement with its bound patterns;
//   - a sort by another column from the column menu, against the raw ordered select;
//   - one cell edited and posted until the grid has painted the row in its sorted
//     place, against the same select * as the opening;
//   - a jump to the last row until painted (no baseline: the rows are in memory).
// Each line prints our time, the baseline, their ratio and the ratio aimed at.
//
// Usage: qv_bench_expressions [--rows N] [--repeats R]   (default 1000000 rows, 3 repeats)

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "ui/windows/FormExpressions.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QFile>
#include <QSettings>
#include <QSqlDriver>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Bench;

constexpr int Languages = 4;

int MakeGlossary(int Rows)
{
    const int GlosNum = AddGlossary(QStringLiteral("Large"), {QStringLiteral("English"), QStringLiteral("French"),
                                                              QStringLiteral("German"), QStringLiteral("Spanish")});
    auto Sort = MakeTable<TSortConfTable>(TheDatabase());
    // Accents and apostrophes give the sort rules work; the search looks for "cat".
    TTextMaker Maker(20240611u, {4000, 3, {{5, "cat"}, {8, "bobcat"}}, false});
    Check(sqlite3_exec(Handle(), "begin", nullptr, nullptr, nullptr));
    sqlite3_stmt *S = Prepare(InsertSql(TExpTable::TableNameOf(GlosNum), Languages));
    QString Exp[Languages], Key[Languages];
    for (int R = 0; R < Rows; ++R) {
        for (int L = 0; L < Languages; ++L) {
            Exp[L] = Maker.Expression();
            Key[L] = Sort->MakeSortKey(Exp[L]);
            BindText(S, 2 * L + 1, Exp[L]);
            BindText(S, 2 * L + 2, Key[L]);
        }
        Check(sqlite3_step(S));
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    Check(sqlite3_exec(Handle(), "commit", nullptr, nullptr, nullptr));
    return GlosNum;
}

// Results released on a worker thread are freed before anything is timed.
void Settle()
{
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
}

// The raw select of St, with worker threads' releases finished first.
double SettledRawSelect(const TStatement &St, qint64 &RowCount)
{
    Settle();
    return RawSelect(St, RowCount);
}

// Counts the paints of a widget.
class TPaintWatch : public QObject {
public:
    explicit TPaintWatch(QWidget *W) : FWidget(W) { W->installEventFilter(this); }
    ~TPaintWatch() override
    {
        if (FWidget)
            FWidget->removeEventFilter(this);
    }
    int Paints = 0;
    // Pumps events until the next paint.
    void WaitForPaint()
    {
        const int Before = Paints;
        FWidget->update();
        QElapsedTimer Limit;
        Limit.start();
        while (Paints == Before && Limit.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

protected:
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() == QEvent::Paint)
            ++Paints;
        return false;
    }

private:
    QPointer<QWidget> FWidget;
};

void Print(const char *Name, qint64 Rows, double Ours, double Base, double Target = 0)
{
    if (Base > 0) {
        const double Ratio = Ours / Base;
        std::printf("%-44s %9lld %10.1f %10.1f %7.2f %7.2f  %s\n", Name, static_cast<long long>(Rows), Ours, Base, Ratio,
                    Target, Ratio <= Target ? "ok" : "missed");
    } else {
        std::printf("%-44s %9lld %10.1f %10s %7s\n", Name, static_cast<long long>(Rows), Ours, "-", "-");
    }
    std::fflush(stdout);
}

// The resident memory in MB, and its peak since ResetPeakMemory.
double MemoryMb(const char *Field)
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &Line : F.readAll().split('\n'))
        if (Line.startsWith(Field))
            return Line.mid(int(qstrlen(Field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void ResetPeakMemory()
{
    QFile F(QStringLiteral("/proc/self/clear_refs"));
    if (F.open(QIODevice::WriteOnly))
        F.write("5");
}

TFormPtr<TfrmExpressions> OpenWindow(int GlosNum)
{
    auto W = MakeForm<TfrmExpressions>(GlosNum);
    W->resize(1000, 600);
    W->show();
    return W;
}

int Run(const QString &H, int Rows, int Repeats);

} // namespace

int main(int argc, char *argv[])
{
    int Rows = 1000000, Repeats = 3;
    TStart<QApplication> Start(argc, argv, true, {{"--rows", Rows}, {"--repeats", Repeats, 1}},
                               "qv_bench_expressions [--rows N] [--repeats R]");
    QApplication &App = Start.App;
    const QString H = Start.Home();

    std::printf("Expressions window benchmark: SQLite %s, Qt %s, platform %s\n", sqlite3_libversion(), qVersion(),
                qPrintable(QGuiApplication::platformName()));
    // The cases run inside the event loop, as the window's commands do in the program.
    int Result = 0;
    QTimer::singleShot(0, &App, [&] {
        Result = Run(H, Rows, Repeats);
        App.exit();
    });
    App.exec();
    TheDatabase().Reset();
    return Result;
}

namespace {

int Run(const QString &H, int Rows, int Repeats)
{
    try {
        NewDatabase(H, QStringLiteral("window.qvdl2"));
        QElapsedTimer Gen;
        Gen.start();
        const int GlosNum = MakeGlossary(Rows);
        std::printf("-- %d expressions in %d languages (made in %.0f ms, not timed)\n", Rows, Languages, Ms(Gen));
        std::printf("%-44s %9s %10s %10s %7s %7s\n", "case", "rows", "ours ms", "sqlite3 ms", "ratio", "target");

        std::vector<double> Open, OpenBase, Post, Search, SearchBase, Sort, SortBase, Scroll, PageScroll, Peak, After;
        qint64 OpenRows = 0, SearchRows = 0, SortRows = 0;
        for (int Run = 0; Run < Repeats; ++Run) {
            // Opening, until the grid has painted its first rows.
            Settle();
            malloc_trim(0);
            const double Before = MemoryMb("VmRSS:");
            ResetPeakMemory();
            QElapsedTimer T;
            T.start();
            TFormPtr<TfrmExpressions> W = OpenWindow(GlosNum);
            {
                TPaintWatch Watch(W->TheGrid->viewport());
                while (Watch.Paints == 0 && T.elapsed() < 120000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            Open.push_back(Ms(T));
            OpenRows = W->DataSet()->RecordCount();
            qint64 Raw = 0;
            OpenBase.push_back(SettledRawSelect(StatementOf(*W->ExpTable()), Raw));
            if (Raw != OpenRows)
                throw std::runtime_error("open: row counts differ");

            TPaintWatch Watch(W->TheGrid->viewport());
            // One cell of the first row edited and posted: the row moves to the end.
            Settle();
            T.restart();
            TDbDataSet *D = W->DataSet();
            D->First();
            D->Edit();
            W->ExpTable()->SetValue(ExpFieldName(1), QStringLiteral("zzz moved %1").arg(Run));
            D->Post();
            Watch.WaitForPaint();
            Post.push_back(Ms(T));
            if (D->RecNo() != D->RecordCount() - 1)
                throw std::runtime_error("post: the row is not in its sorted place");

            // A jump to the last row.
            Settle();
            T.restart();
            W->DataSet()->Last();
            Watch.WaitForPaint();
            Scroll.push_back(Ms(T));

            // Pages anywhere: the scroll bar moved to places not yet looked at.
            QScrollBar *Bar = W->TheGrid->verticalScrollBar();
            for (int Place : {37, 71, 13, 89, 52}) {
                Settle();
                T.restart();
                Bar->setValue(Bar->maximum() / 100 * Place);
                Watch.WaitForPaint();
                PageScroll.push_back(Ms(T));
            }

            // A step until painted, and the raw select of the statement the window then ran.
            const auto Timed = [&](const char *What, std::vector<double> &Into, std::vector<double> &Base, qint64 &Counted,
                                   const std::function<void()> &Step) {
                Settle();
                T.restart();
                Step();
                Watch.WaitForPaint();
                Into.push_back(Ms(T));
                Counted = W->DataSet()->RecordCount();
                Base.push_back(SettledRawSelect(StatementOf(*W->ExpTable()), Raw));
                if (Raw != Counted)
                    throw std::runtime_error(std::string(What) + ": row counts differ");
            };
            // Sorting by the second column.
            Timed("sort", Sort, SortBase, SortRows, [&] { W->SortByColumn(true, 1); });
            // A search typed into the search box.
            W->edtSearchText->setText(QStringLiteral("cat"));
            Timed("search", Search, SearchBase, SearchRows, [&] { W->btnSearch->click(); });
            Peak.push_back(MemoryMb("VmHWM:") - Before);
            W.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Settle();
            malloc_trim(0);
            After.push_back(MemoryMb("VmRSS:") - Before);
        }
        Print("open window until painted vs raw select *", OpenRows, Median(Open), Median(OpenBase), 0.1);
        Print("post one cell until repainted vs raw select *", OpenRows, Median(Post), Median(OpenBase), 0.1);
        Print("sort by second column vs raw ordered select", SortRows, Median(Sort), Median(SortBase), 0.1);
        Print("search box, all languages vs raw like", SearchRows, Median(Search), Median(SearchBase), 1.0);
        Print("jump to the last row until painted", OpenRows, Median(Scroll), 0);
        Print("scroll to a page anywhere until painted", OpenRows, Median(PageScroll), 0);
        std::printf("%-44s %9s %10.1f MB (target 150)\n", "memory above open database, window open", "", Median(Peak));
        std::printf("%-44s %9s %10.1f MB (target 50)\n", "memory above open database, after closing", "", Median(After));
        CloseDatabase();
    } catch (const Exception &E) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(E.Message()));
        return 1;
    } catch (const std::exception &E) {
        std::fprintf(stderr, "failed: %s\n", E.what());
        return 1;
    }
    return 0;
}

} // namespace
