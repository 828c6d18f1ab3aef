// Benchmark of the Expressions window on large glossaries, offscreen, at growing
// sizes (10,000, 100,000 and 1,000,000 expressions; 5,000,000 too when QV_BENCH_5M=1
// is set), so that whatever grows faster than the rows shows at a glance.
//
// Each size gets a temporary version-2 database holding one glossary of N
// expressions in four languages. Each case times the window against raw SQLite
// doing the same work on the program's own connection (its sqlite3 handle: the
// same library, file and pragmas):
//   - opening the window until its grid has painted, against the ordered keys read
//     through the same index the window reads them through, plus the first page of
//     rows read by key;
//   - a sort by another column from the column menu, against the same for that column;
//   - a search typed into the search box and started with Search, until painted,
//     against the keys of the matching rows in their order (the same like statement
//     with its bound patterns) plus the first page of rows;
//   - one cell edited and posted until the grid has painted the row in its sorted
//     place, against a raw update of the same cell plus finding the row's new place
//     in the ordered keys held (a binary search reading the sort text of each probed
//     row by its key);
//   - a jump to the last row and to pages anywhere (no baseline: nothing to read).
// For scale, the raw select * of every column of every row in the same order (and
// for the post, a count of the rows sorting before the row through the index) is
// printed beside. Memory is the process's resident memory above what it was with
// the database open: with the window open (bytes per row) and kept after it closed
// (the bench never trims the allocator itself).
//
// At each size the backup made when the program ends is timed too, in the steady
// state (its Keep copies exist, so each end also deletes the oldest): the session's
// rotation of the closed file (copy, sync, SQLite's quick check of the copy, its backup
// name, deleting the oldest copy) against the same work in plain calls: a kernel-side
// copy as cp makes it, synced, the quick check of the copy and the removal of an older
// copy of the same size.
//
// Besides the table, one line per figure for scripts:
//   curve <case> <rows> <ours> <same-work raw>
// for open, post, sort, search (milliseconds), rss-open (bytes per row, raw 0) and
// rss-closed (MB kept after closing, raw 0), and
//   backup <rows> <ours> <raw>
// in milliseconds.
//
// Usage: qv_bench_expressions [--rows N] [--repeats R]   (--rows N: that size only; 3 repeats)

#include "data/DatabaseBackup.h"
#include "data/DatabaseSession.h"
#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "ui/windows/FormExpressions.h"

#include "BenchHost.h"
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

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Bench;

constexpr int Languages = 4;

int MakeGlossary(TDatabase &Database, int Rows)
{
    const int GlosNum = AddGlossary(
        Database, QStringLiteral("Large"),
        {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German"), QStringLiteral("Spanish")});
    auto Sort = MakeTable<TSortConfTable>(Database);
    // Accents and apostrophes give the sort rules work; the search looks for "cat".
    TTextMaker Maker(20240611u, {4000, 3, {{5, "cat"}, {8, "bobcat"}}, false});
    Check(Database, sqlite3_exec(Handle(Database), "begin", nullptr, nullptr, nullptr));
    sqlite3_stmt *S = Prepare(Database, InsertSql(TExpTable::TableNameOf(GlosNum), Languages));
    QString Exp[Languages], Key[Languages];
    for (int R = 0; R < Rows; ++R) {
        for (int L = 0; L < Languages; ++L) {
            Exp[L] = Maker.Expression();
            Key[L] = Sort->MakeSortKey(Exp[L]);
            BindText(S, 2 * L + 1, Exp[L]);
            BindText(S, 2 * L + 2, Key[L]);
        }
        Check(Database, sqlite3_step(S));
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    Check(Database, sqlite3_exec(Handle(Database), "commit", nullptr, nullptr, nullptr));
    return GlosNum;
}

// Results released on a worker thread are freed before anything is timed.
void Settle()
{
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
}

// The raw select of St, with worker threads' releases finished first.
double SettledRawSelect(const TDatabase &Database, const TStatement &St, qint64 &RowCount)
{
    Settle();
    return RawSelect(Database, St, RowCount);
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
        if (Target > 0)
            std::printf("%-50s %9lld %10.1f %10.1f %7.2f %7.2f  %s\n", Name, static_cast<long long>(Rows), Ours, Base,
                        Ratio, Target, Ratio <= Target ? "ok" : "missed");
        else
            std::printf("%-50s %9lld %10.1f %10.1f %7.2f\n", Name, static_cast<long long>(Rows), Ours, Base, Ratio);
    } else {
        std::printf("%-50s %9lld %10.1f %10s %7s\n", Name, static_cast<long long>(Rows), Ours, "-", "-");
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

// ------------------------------------------------------------------ the raw side

// The order of "order by upper(cSortN)", ties by key: ASCII letters upper-cased,
// UTF-16 code units compared.
int CompareSortTexts(const char16_t *A, int LengthA, const char16_t *B, int LengthB)
{
    const auto Up = [](char16_t C) { return C >= u'a' && C <= u'z' ? char16_t(C - 32) : C; };
    for (int I = 0; I < std::min(LengthA, LengthB); ++I)
        if (Up(A[I]) != Up(B[I]))
            return Up(A[I]) < Up(B[I]) ? -1 : 1;
    return LengthA == LengthB ? 0 : (LengthA < LengthB ? -1 : 1);
}

// A raw post of one cell: the update, then the row's new place in the ordered keys
// found by a binary search that reads the sort text of each probed row by its key.
// Returns the time in ms; Place is the row's new place.
double RawPost(const TDatabase &Database, const QString &Table, const QString &SortColumn, std::vector<qint64> &Keys,
               qint64 Key, const QString &Text, const QString &SortText, int &Place)
{
    QElapsedTimer T;
    T.start();
    const QString ExpColumn = QStringLiteral("cExp") + SortColumn.mid(5);
    sqlite3_stmt *U =
        Prepare(Database, QStringLiteral("update ") + Table + QStringLiteral(" set ") + ExpColumn
                              + QStringLiteral(" = ?, ") + SortColumn + QStringLiteral(" = ? where iExpNum = ?"));
    BindText(U, 1, Text);
    BindText(U, 2, SortText);
    sqlite3_bind_int64(U, 3, Key);
    Check(Database, sqlite3_step(U));
    sqlite3_finalize(U);
    Keys.erase(std::find(Keys.begin(), Keys.end(), Key));
    sqlite3_stmt *S = Prepare(Database, QStringLiteral("select ") + SortColumn + QStringLiteral(" from ") + Table
                                            + QStringLiteral(" where iExpNum = ?"));
    const auto *Mine = reinterpret_cast<const char16_t *>(SortText.utf16());
    size_t Low = 0, High = Keys.size();
    while (Low < High) {
        const size_t Mid = (Low + High) / 2;
        sqlite3_bind_int64(S, 1, Keys[Mid]);
        Check(Database, sqlite3_step(S));
        const auto *Probed = static_cast<const char16_t *>(sqlite3_column_text16(S, 0));
        const int C = Probed ? CompareSortTexts(Probed, sqlite3_column_bytes16(S, 0) / 2, Mine, int(SortText.size())) : -1;
        sqlite3_reset(S);
        if (C < 0 || (C == 0 && Keys[Mid] < Key))
            Low = Mid + 1;
        else
            High = Mid;
    }
    sqlite3_finalize(S);
    Keys.insert(Keys.begin() + qptrdiff(Low), Key);
    Place = int(Low);
    return Ms(T);
}

// The rows sorting before Text through the column's index: the count a raw program
// without the ordered keys would need for the row's place.
double RawCountBefore(const TDatabase &Database, const QString &Table, const QString &SortColumn,
                      const QString &SortText, qint64 &Count)
{
    QElapsedTimer T;
    T.start();
    sqlite3_stmt *S = Prepare(Database, QStringLiteral("select count(*) from ") + Table + QStringLiteral(" where ")
                                            + SortColumn + QStringLiteral(" collate nocase < ?"));
    BindText(S, 1, SortText);
    Check(Database, sqlite3_step(S));
    Count = sqlite3_column_int64(S, 0);
    sqlite3_finalize(S);
    return Ms(T);
}


struct TCurve {
    const char *Case;
    qint64 Rows;
    double Ours, Raw;
};

// ------------------------------------------------------------------ the backup at the end

// Drops File's pages from the cache: a copy just written leaves memory as it would
// when the program ends, so each side starts with the same memory free for its pages.
void DropFromCache(const QString &File)
{
    const int Fd = ::open(QFile::encodeName(File).constData(), O_RDONLY | O_CLOEXEC);
    if (Fd >= 0) {
        ::posix_fadvise(Fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(Fd);
    }
}

// What an end-of-run backup has to do at the least, done with plain calls: a copy of
// Source to Target in the kernel (as cp makes it), synced to disk, SQLite's quick check
// of the copy, then the removal of Older (a copy of the same size). Throws when a step
// fails or the copy is not sound.
double RawBackup(const QString &Source, const QString &Target, const QString &Older)
{
    QElapsedTimer T;
    T.start();
    const int In = ::open(QFile::encodeName(Source).constData(), O_RDONLY | O_CLOEXEC);
    const int Out = ::open(QFile::encodeName(Target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (In < 0 || Out < 0)
        throw std::runtime_error("raw backup: cannot open the files");
    for (;;) {
        const ssize_t N = ::copy_file_range(In, nullptr, Out, nullptr, size_t(1) << 30, 0);
        if (N < 0)
            throw std::runtime_error("raw backup: copy failed");
        if (N == 0)
            break;
    }
    if (::fdatasync(Out) != 0)
        throw std::runtime_error("raw backup: sync failed");
    ::close(In);
    ::close(Out);
    sqlite3 *Db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(Target).constData(), &Db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(Db);
        throw std::runtime_error("raw backup: cannot open the copy");
    }
    std::string Result;
    sqlite3_exec(
        Db, "PRAGMA quick_check",
        [](void *Into, int, char **Values, char **) {
            *static_cast<std::string *>(Into) += Values[0] ? Values[0] : "";
            return 0;
        },
        &Result, nullptr);
    sqlite3_close(Db);
    if (Result != "ok")
        throw std::runtime_error("raw backup: the copy is not sound: " + Result);
    if (::unlink(QFile::encodeName(Older).constData()) != 0)
        throw std::runtime_error("raw backup: cannot remove the older copy");
    return Ms(T);
}

// The session's backup of the closed database File against RawBackup, alternating, in
// the steady state: the rotation's Keep copies exist before the timed rounds, so that
// every timed end also deletes the oldest, as every end does once Keep copies exist.
void BackupCase(TDatabaseSession &Session, const QString &File, qint64 Rows, int Repeats, std::vector<TCurve> &Backups)
{
    constexpr int Keep = 3;
    QDateTime Stamp(QDate(2024, 1, 1), QTime(12, 0));
    Session.Clock = [&Stamp] { return Stamp; };
    Session.Database.Config.DatabaseBackupsToKeep = Keep;
    for (int I = 0; I < Keep; ++I) {
        Stamp = Stamp.addSecs(60);
        Session.BackupDatabase(File);
    }
    if (FindBackupFiles(File).size() != Keep)
        throw std::runtime_error("backup: the rotation did not make its copies");
    for (const QString &Copy : FindBackupFiles(File))
        DropFromCache(Copy);
    // The raw side's older copy, made as the session's are.
    const QString RawCopy = File + QStringLiteral(".raw-copy");
    const QString RawOlder = File + QStringLiteral(".raw-older");
    if (!QFile::copy(FindBackupFiles(File).constLast(), RawOlder))
        throw std::runtime_error("backup: cannot make the raw side's older copy");
    DropFromCache(RawOlder);
    std::vector<double> Ours, Raw;
    // The two sides take turns at going first; what the system still has to write back
    // is written before either is timed.
    for (int Run = 0; Run < std::max(Repeats, 4); ++Run) {
        const auto TimeOurs = [&] {
            Stamp = Stamp.addSecs(60);
            const QString Oldest = FindBackupFiles(File).constFirst();
            ::sync();
            QElapsedTimer T;
            T.start();
            Session.BackupDatabase(File);
            Ours.push_back(Ms(T));
            const QStringList Made = FindBackupFiles(File);
            if (Made.size() != Keep || Made.contains(Oldest)
                || !Made.constLast().endsWith(Stamp.toString("yyyyMMdd_HHmmss") + ".qvdl2"))
                throw std::runtime_error("backup: the rotation did not keep the new copy in place of the oldest");
            DropFromCache(Made.constLast());
        };
        const auto TimeRaw = [&] {
            ::sync();
            Raw.push_back(RawBackup(File, RawCopy, RawOlder));
            DropFromCache(RawCopy);
            if (!QFile::rename(RawCopy, RawOlder))
                throw std::runtime_error("backup: cannot keep the raw copy");
        };
        if (Run % 2 == 0) {
            TimeOurs();
            TimeRaw();
        } else {
            TimeRaw();
            TimeOurs();
        }
    }
    for (const QString &Copy : FindBackupFiles(File))
        QFile::remove(Copy);
    QFile::remove(RawOlder);
    Session.Clock = nullptr;
    Print("backup at the end vs cp + sync + quick check + rm", Rows, Median(Ours), Median(Raw), 1.2);
    Backups.push_back({"backup", Rows, Median(Ours), Median(Raw)});
}

// The cases at one size; the curve lines are added to Curve, the backup's to Backups.
void RunSize(TDatabaseSession &Session, const QString &H, int Rows, int Repeats, std::vector<TCurve> &Curve,
             std::vector<TCurve> &Backups)
{
    TDatabase &Database = Session.Database;
    const QString File = NewDatabase(Database, H, QStringLiteral("window-%1.qvdl2").arg(Rows));
    QElapsedTimer Gen;
    Gen.start();
    const int GlosNum = MakeGlossary(Database, Rows);
    SyncDatabase(Database);
    std::printf("\n-- %d expressions in %d languages (made in %.0f ms, not timed)\n", Rows, Languages, Ms(Gen));
    std::printf("%-50s %9s %10s %10s %7s %7s\n", "case", "rows", "ours ms", "sqlite3 ms", "ratio", "target");
    auto Sort = MakeTable<TSortConfTable>(Database);

    std::vector<double> Open, OpenBase, OpenAll, Post, PostBase, PostCount, Search, SearchBase, SearchAll, SortMs, SortBase,
        SortAll, Scroll, PageScroll, Peak, Held, After;
    qint64 SearchRows = 0, SortRows = 0;
    for (int Run = 0; Run < Repeats; ++Run) {
        // Opening, until the grid has painted its first rows.
        Settle();
        const double Before = MemoryMb("VmRSS:");
        ResetPeakMemory();
        QElapsedTimer T;
        T.start();
        TFormPtr<TfrmExpressions> W = OpenWindow(GlosNum);
        {
            TPaintWatch Watch(W->TheGrid->viewport());
            while (Watch.Paints == 0 && T.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        Open.push_back(Ms(T));
        Held.push_back((MemoryMb("VmRSS:") - Before) * 1048576.0 / Rows);
        if (W->DataSet()->RecordCount() != Rows)
            throw std::runtime_error("open: not every row is listed");
        {
            Settle();
            TRawKeysAndPage Raw(Database, *W->ExpTable());
            OpenBase.push_back(Raw.Show());
            SameRows("open", *W->DataSet(), Raw);
            qint64 Count = 0;
            OpenAll.push_back(SettledRawSelect(Database, StatementOf(*W->ExpTable()), Count));
        }

        TPaintWatch Watch(W->TheGrid->viewport());
        // One cell of the first row edited and posted: the row moves to the end.
        Settle();
        T.restart();
        TDbDataSet *D = W->DataSet();
        D->First();
        D->Edit();
        W->ExpTable()->SetValue(ExpFieldName(1), QStringLiteral("zzz moved %1").arg(Run, 3, 10, QLatin1Char('0')));
        D->Post();
        Watch.WaitForPaint();
        Post.push_back(Ms(T));
        if (D->RecNo() != D->RecordCount() - 1)
            throw std::runtime_error(QStringLiteral("post: the row is at %1 of %2, not in its sorted place (after \"%3\")")
                                         .arg(D->RecNo())
                                         .arg(D->RecordCount())
                                         .arg(D->ValueAt(D->RecordCount() - 1, D->FieldByName(ExpFieldName(1))).toString())
                                         .toStdString());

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

        // A step until painted, then the raw side's same work and the raw select *.
        const auto Timed = [&](const char *What, std::vector<double> &Into, std::vector<double> &Base,
                               std::vector<double> &All, qint64 &Counted, const std::function<void()> &Step) {
            Settle();
            T.restart();
            Step();
            Watch.WaitForPaint();
            Into.push_back(Ms(T));
            Counted = W->DataSet()->RecordCount();
            Settle();
            TRawKeysAndPage Raw(Database, *W->ExpTable());
            Base.push_back(Raw.Show());
            SameRows(What, *W->DataSet(), Raw);
            qint64 Count = 0;
            All.push_back(SettledRawSelect(Database, StatementOf(*W->ExpTable()), Count));
            if (Count != Counted)
                throw std::runtime_error(std::string(What) + ": row counts differ");
        };
        // Sorting by the second column.
        Timed("sort", SortMs, SortBase, SortAll, SortRows, [&] { W->SortByColumn(true, 1); });
        // A search typed into the search box.
        W->edtSearchText->setText(QStringLiteral("cat"));
        Timed("search", Search, SearchBase, SearchAll, SearchRows, [&] { W->btnSearch->click(); });
        Peak.push_back((MemoryMb("VmHWM:") - Before) * 1048576.0 / Rows);
        W.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settle();
        After.push_back(MemoryMb("VmRSS:") - Before);

        // The raw post, with the window closed: the first row in the default order.
        {
            Settle();
            // The order the window opened in, held by the raw side.
            std::vector<qint64> Keys;
            {
                TFormPtr<TfrmExpressions> Shown = OpenWindow(GlosNum);
                TRawKeysAndPage Raw(Database, *Shown->ExpTable());
                Raw.Show();
                Keys = Raw.Keys();
                // After this run's own post, before the next run's.
                const QString Text = QStringLiteral("zzz moved %1 raw").arg(Run, 3, 10, QLatin1Char('0'));
                const QString SortText = Sort->MakeSortKey(Text);
                Shown.reset();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                Settle();
                qint64 Ahead = 0;
                PostCount.push_back(RawCountBefore(Database, Raw.Table(), Raw.SortColumn(), SortText, Ahead));
                int Place = -1;
                PostBase.push_back(
                    RawPost(Database, Raw.Table(), Raw.SortColumn(), Keys, Keys.front(), Text, SortText, Place));
                if (Place != int(Keys.size()) - 1)
                    throw std::runtime_error("raw post: the row is not in its sorted place");
            }
        }
    }
    Print("open window until painted vs raw keys + page", Rows, Median(Open), Median(OpenBase), 1.2);
    Print("  (raw select * of every row, for scale)", Rows, Median(Open), Median(OpenAll));
    Print("post one cell until repainted vs raw update + place", Rows, Median(Post), Median(PostBase));
    Print("  (raw update + count before it, for scale)", Rows, Median(Post), Median(PostBase) + Median(PostCount));
    Print("sort by second column vs raw keys + page", SortRows, Median(SortMs), Median(SortBase), 1.2);
    Print("  (raw ordered select *, for scale)", SortRows, Median(SortMs), Median(SortAll));
    Print("search box, all languages vs raw keys + page", SearchRows, Median(Search), Median(SearchBase), 1.0);
    Print("  (raw like select *, for scale)", SearchRows, Median(Search), Median(SearchAll));
    Print("jump to the last row until painted", Rows, Median(Scroll), 0);
    Print("scroll to a page anywhere until painted", Rows, Median(PageScroll), 0);
    std::printf("%-50s %9d %10.1f bytes per row (target 60; peak %.1f)\n", "memory above open database, window open", Rows,
                Median(Held), Median(Peak));
    std::printf("%-50s %9d %10.1f MB (target 5)\n", "memory above open database, after closing", Rows, Median(After));
    std::fflush(stdout);
    Curve.push_back({"open", Rows, Median(Open), Median(OpenBase)});
    Curve.push_back({"post", Rows, Median(Post), Median(PostBase)});
    Curve.push_back({"sort", Rows, Median(SortMs), Median(SortBase)});
    Curve.push_back({"search", Rows, Median(Search), Median(SearchBase)});
    Curve.push_back({"rss-open", Rows, Median(Held), 0});
    Curve.push_back({"rss-closed", Rows, Median(After), 0});
    Database.Close();
    BackupCase(Session, File, Rows, Repeats, Backups);
    QFile::remove(File);
}

int Run(TDatabaseSession &Session, const QString &H, int Rows, int Repeats)
{
    try {
        std::vector<int> Sizes;
        if (Rows > 0) {
            Sizes = {Rows};
        } else {
            Sizes = {10000, 100000, 1000000};
            if (qEnvironmentVariable("QV_BENCH_5M") == QLatin1String("1"))
                Sizes.push_back(5000000);
        }
        std::vector<TCurve> Curve, Backups;
        for (int Size : Sizes)
            RunSize(Session, H, Size, Repeats, Curve, Backups);
        std::printf("\n");
        for (const TCurve &C : Curve)
            std::printf("curve %s %lld %.1f %.1f\n", C.Case, static_cast<long long>(C.Rows), C.Ours, C.Raw);
        for (const TCurve &C : Backups)
            std::printf("backup %lld %.1f %.1f\n", static_cast<long long>(C.Rows), C.Ours, C.Raw);
        std::fflush(stdout);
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

int main(int argc, char *argv[])
{
    int Rows = 0, Repeats = 3;
    TStart<QApplication> Start(argc, argv, true, {{"--rows", Rows}, {"--repeats", Repeats, 1}},
                               "qv_bench_expressions [--rows N] [--repeats R]");
    QApplication &App = Start.App;
    const QString H = Start.Home();
    std::printf("Expressions window benchmark: SQLite %s, Qt %s, platform %s\n", sqlite3_libversion(), qVersion(),
                qPrintable(QGuiApplication::platformName()));
    // The windows work on the session's database.
    TDatabaseSession Session;
    // The windows are made without the main window; this host hands them the database.
    const TDatabaseHost Host(Session.Database);
    // The cases run inside the event loop, as the window's commands do in the program.
    int Result = 0;
    QTimer::singleShot(0, &App, [&] {
        Result = Run(Session, H, Rows, Repeats);
        App.exit();
    });
    App.exec();
    Session.Database.Reset();
    return Result;
}
