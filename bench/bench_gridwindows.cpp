// Benchmark of the grid windows: the Glossary Index on many glossaries, from the
// command to the first painted grid (offscreen), against the raw select of GLOS on
// the same connection; then a sort by name, a row-height change and a jump to the
// last row, each until the grid has painted again.
//
// Usage: qv_bench_grids [--glossaries N] [--runs N]

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbConnection.h"
#include "ui/windows/FormGlossaryIndex.h"
#include "ui/shell/FormMain.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace Bench;

// Notes the end of the first paint of a widget after Arm().
class TPaintWatch : public QObject {
public:
    // Cleared by Arm and set by the filter at the first paint that follows.
    bool Painted = false;
    void Arm(QWidget *W)
    {
        Painted = false;
        // The filter is installed before update(), so the paint that update() schedules is caught.
        W->installEventFilter(this);
        W->update();
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *E) override
    {
        if (E->type() == QEvent::Paint) {
            auto *W = static_cast<QWidget *>(Watched);
            // The filter is removed at the first paint, so later paints are not caught until the
            // next Arm.
            W->removeEventFilter(this);
            // The paint itself runs now, inside this call, so it is part of the time.
            static_cast<QObject *>(W)->event(E);
            Painted = true;
            // Returning true stops the widget from handling the same paint a second time after the
            // direct call above.
            return true;
        }
        return false;
    }
};

// Runs the event loop in slices of at most 5 ms until the paint arrives or 60 s have passed; after
// the limit it returns without an error, so the caller records a time near 60000 ms.
void WaitForPaint(TPaintWatch &Watch)
{
    QElapsedTimer Limit;
    Limit.start();
    while (!Watch.Painted && Limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void MakeGlossaries(TDatabase &Database, int Count)
{
    TDbTransaction Transaction(Database.Connection.get());
    QSqlQuery Q(Database.Connection->Database());
    Q.prepare(QStringLiteral("insert into GLOS (cGlosName, cGlosSort, cLang1, cLang2, cLang3, lMemoExp) "
                             "Values (?, ?, ?, ?, ?, 0)"));
    for (int I = 0; I < Count; ++I) {
        // (I * 7919) % Count scatters the numbers, so the rows are not inserted in name order;
        // with Count 5000, I = 1 gives 2919 and I = 2 gives 838.
        const QString Name = QStringLiteral("Glossary %1 of the benchmark").arg((I * 7919) % Count, 6, 10, QLatin1Char('0'));
        Q.addBindValue(Name);
        Q.addBindValue(UpperPerUnit(Name));
        Q.addBindValue(QStringLiteral("English"));
        Q.addBindValue(QStringLiteral("French"));
        Q.addBindValue(QStringLiteral("German"));
        if (!Q.exec())
            throw Exception(QStringLiteral("insert failed"));
    }
    Transaction.Commit();
}

// Every column of every row is read as text and its length summed, so each value is fetched and
// converted; the Sum test uses the total so the loop has an observable result.
double RawSelect(const TDatabase &Database)
{
    QElapsedTimer T;
    T.start();
    QSqlQuery Q(Database.Connection->Database());
    // Forward only, so the query does not keep rows for moving back.
    Q.setForwardOnly(true);
    Q.exec(QStringLiteral("select * from GLOS order by upper(cGlosSort)"));
    qint64 Sum = 0;
    while (Q.next()) {
        const QSqlRecord R = Q.record();
        for (int C = 0; C < R.count(); ++C)
            Sum += Q.value(C).toString().size();
    }
    const double Result = Ms(T);
    if (Sum < 0)
        std::printf("?");
    return Result;
}

} // namespace

int main(int argc, char *argv[])
{
    int Glossaries = 5000, Runs = 7;
    const TStart<QApplication> Start(argc, argv, true, {{"--glossaries", Glossaries}, {"--runs", Runs, 1}},
                                     "qv_bench_grids [--glossaries N] [--runs N]");
    const QString H = Start.Home();

    try {
        // The main window works on the session's database.
        TDatabaseSession Session;
        const QString File = NewDatabase(Session.Database, H, QStringLiteral("Grids.qvdl2"));
        MakeGlossaries(Session.Database, Glossaries);

        auto Main = MakeForm<TfrmMain>(Session);
        Main->RunStartUpOnShow = false;
        Main->resize(1200, 800);
        Main->show();
        Main->OpenDatabase(File, false);
        // If a Glossary Index window is open after the database opens, it is closed, so every run
        // below starts without one.
        if (TfrmGlossaryIndex *GI = GlossaryIndexWindow())
            GI->CloseWindow();
        // Delivers pending deferred deletes now, so the closed window is destroyed before the
        // timing starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        std::vector<double> Raw, Open, Sort, Rows, End, Paint;
        TPaintWatch Watch;
        for (int Run = 0; Run < Runs; ++Run) {
            Raw.push_back(RawSelect(Session.Database));

            QElapsedTimer T;
            T.start();
            // The timer runs from the menu command to the first paint of the grid's viewport, so
            // it covers creating the window, reading the data and painting.
            Main->miFileGlossaryIndexClick();
            TfrmGlossaryIndex *GI = GlossaryIndexWindow();
            if (!GI)
                throw Exception(QStringLiteral("The Glossary Index did not open"));
            Watch.Arm(GI->TheGrid->viewport());
            WaitForPaint(Watch);
            Open.push_back(Ms(T));

            // Times a step and then the paint after it. Arm calls update(), so one paint is waited
            // for even when the step itself asks for none.
            const auto Timed = [&](std::vector<double> &Into, const std::function<void()> &Step) {
                QElapsedTimer S;
                S.start();
                Step();
                Watch.Arm(GI->TheGrid->viewport());
                WaitForPaint(Watch);
                Into.push_back(Ms(S));
            };
            Timed(Sort, [&] { GI->miGlosColSortDescendingClick(); });
            Timed(Rows, [&] { GI->miGridIncreaseRowHeightClick(); });
            Timed(End, [&] { GI->DataSet()->Last(); });
            QElapsedTimer P;
            P.start();
            // repaint() paints at once, inside this call, so no watch is needed for it.
            GI->TheGrid->viewport()->repaint();
            Paint.push_back(Ms(P));

            // The window is closed and deleted in every run, so the next run opens a new one.
            GI->CloseWindow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }

        // Both ratios divide by the raw select median, and 0 is printed when that median is not
        // positive.
        const double RawMs = Median(Raw);
        std::printf("Glossary Index on %d glossaries, medians of %d runs (offscreen)\n", Glossaries, Runs);
        std::printf("  raw select of GLOS (all rows, all columns)  %9.2f ms\n", RawMs);
        std::printf("  open to first painted grid                  %9.2f ms   ratio %.2f\n", Median(Open),
                    RawMs > 0 ? Median(Open) / RawMs : 0.0);
        std::printf("  sort by name (descending), repainted        %9.2f ms   ratio %.2f\n", Median(Sort),
                    RawMs > 0 ? Median(Sort) / RawMs : 0.0);
        std::printf("  row height command, repainted               %9.2f ms\n", Median(Rows));
        std::printf("  last row, repainted                         %9.2f ms\n", Median(End));
        std::printf("  one full repaint of the grid                %9.2f ms\n", Median(Paint));

        // Subwindows are closed and their deletions delivered before the main window is released
        // and the database reset, so nothing still holds the database when it is reset.
        Main->MdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Main.reset();
        Session.Database.Reset();
    } catch (const Exception &E) {
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(E.Message()));
        return 1;
    }
    return 0;
}
