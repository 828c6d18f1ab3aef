// The News window's RTF reader on hostile documents of the size the download accepts
// (5 MB): each shape loaded into a shown text view and laid out to its end, against a
// raw baseline of the same view given the same shown text as plain text. Each shape runs
// in its own process, so that its peak memory is its own.
// Run: qv_bench_news [--kb N] (default 5120)

#include "online/FormCheckForUpdates.h"
#include "online/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <functional>

namespace {

// Times the RTF reader against plain-text layout on generated RTF documents, one shape per
// process. Without `--shape`, `main` prints the header and starts this same program once per entry
// of `Shapes()`, passing its index. With `--shape`, the child builds that document, loads it into
// a shown text view and lays it out. It then records the process's peak memory and times a second
// view given the same shown text as plain text, printing one table row.
struct TShape {
    const char *Name;
    std::function<QByteArray(qint64 Bytes)> Make;
};

// Appends whole copies of Unit while room for the closing brace remains, so the result is at most
// Bytes unless Head alone is longer. For example, a 7-byte Head, a 9-byte Unit and Bytes 30 gives
// 25 bytes plus the brace.
QByteArray Filled(const QByteArray &Head, const QByteArray &Unit, qint64 Bytes)
{
    QByteArray R = Head;
    R.reserve(Bytes + Unit.size() + 2);
    while (R.size() + Unit.size() + 1 <= Bytes)
        R += Unit;
    return R + '}';
}

// The parent and child name a shape only by its index, so both must see this list in the same
// order.
const QList<TShape> &Shapes()
{
    static const QList<TShape> L{
        {"alternating bold", [](qint64 B) { return Filled("{\\rtf1 ", "\\b a\\b0 b", B); }},
        {"one long line", [](qint64 B) { return Filled("{\\rtf1 ", "lorem ipsum ", B); }},
        {"{\\b a} groups", [](qint64 B) { return Filled("{\\rtf1 ", "{\\b a}", B); }},
        {"\\par only", [](qint64 B) { return Filled("{\\rtf1 ", "\\par", B); }},
        {"colour and size runs",
         [](qint64 B) { return Filled("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}", "\\cf1\\fs30 x\\cf0\\fs20 y", B); }},
        {"code page bytes", [](qint64 B) { return Filled("{\\rtf1\\ansicpg1251 ", "\\'cf\\'f0\\'e8 ", B); }},
        {"code page bytes in groups", [](qint64 B) { return Filled("{\\rtf1\\ansicpg1251 ", "{\\'e9}", B); }},
        {"skipped destinations", [](qint64 B) { return Filled("{\\rtf1 ", "{\\*\\x abc}", B); }},
        {"unicode escapes", [](qint64 B) { return Filled("{\\rtf1\\uc1 ", "\\u1055?", B); }},
        {"news-like paragraphs",
         [](qint64 B) {
             return Filled("{\\rtf1\\ansi ",
                           "\\pard\\qc{\\b\\fs32 Version 2.1}\\par\\pard A {\\i new} release with fixes and "
                           "{\\ul improvements} of the glossary windows.\\par ",
                           B);
         }},
    };
    return L;
}

// VmHWM is the peak resident size in kB, reported here in whole MB. The function returns 0 where
// /proc cannot be read.
qint64 PeakMegabytes()
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &Line : F.readAll().split('\n'))
        if (Line.startsWith("VmHWM:"))
            return Line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return 0;
}

// Lays the whole document out, as scrolling to its end would.
void LayOut(QTextEdit &View)
{
    QTextDocument *Doc = View.document();
    // Asking for the last block's rectangle makes the layout place every block before it.
    Doc->documentLayout()->blockBoundingRect(Doc->lastBlock());
    QCoreApplication::processEvents();
}

int RunShape(int Index, qint64 Bytes)
{
    // The document is generated before the timer starts, so making it is not measured.
    const QByteArray Rtf = Shapes().at(Index).Make(Bytes);
    QTextEdit View;
    View.resize(560, 420);
    View.show();
    // Showing the view and handling its events first keeps the first show out of the timing.
    QCoreApplication::processEvents();
    QElapsedTimer T;
    T.start();
    LoadRtf(Rtf, View.document());
    LayOut(View);
    const double Ours = T.nsecsElapsed() / 1e6;
    // The peak is read before the raw view exists, so it covers only the RTF load.
    const qint64 Peak = PeakMegabytes();
    // The baseline lays out exactly the characters the RTF produced.
    const QString Shown = View.document()->toPlainText();

    QTextEdit Raw;
    Raw.resize(560, 420);
    Raw.show();
    QCoreApplication::processEvents();
    T.restart();
    Raw.setPlainText(Shown);
    LayOut(Raw);
    const double Base = T.nsecsElapsed() / 1e6;
    std::printf("%-24s %8.0f ms %8.0f ms %7.2f %6lld MB %9lld chars\n", Shapes().at(Index).Name, Ours, Base,
                Base > 0 ? Ours / Base : 0.0, Peak, qint64(Shown.size()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const QStringList A = App.arguments();
    const auto Option = [&](const char *Name, qint64 Default) {
        // Takes the value after the flag, or Default if the flag is absent or last; a non-numeric
        // value gives 0.
        const int I = int(A.indexOf(QLatin1String(Name)));
        return I >= 0 && I + 1 < A.size() ? A.at(I + 1).toLongLong() : Default;
    };
    const qint64 Bytes = Option("--kb", MaxServerTextSize / 1024) * 1024;
    const int Shape = int(Option("--shape", -1));
    // Child mode: runs one shape and exits.
    if (Shape >= 0)
        return RunShape(Shape, Bytes);
    std::printf("News RTF, %lld KB per shape    ours  plain text   ratio   peak    shown\n", Bytes / 1024);
    std::fflush(stdout);
    for (int I = 0; I < Shapes().size(); ++I) {
        QProcess P;
        // The header is flushed beforehand, so the children's rows follow it in order on the same
        // stdout.
        P.setProcessChannelMode(QProcess::ForwardedChannels);
        P.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--kb"), QString::number(Bytes / 1024), QStringLiteral("--shape"), QString::number(I)});
        // Waits without a time limit; a crash or nonzero exit still leaves a row for that shape.
        if (!P.waitForFinished(-1) || P.exitCode() != 0)
            std::printf("%-24s failed\n", Shapes().at(I).Name);
    }
    return 0;
}
