// A mutation loop over the RTF reader: random edits of RTF seeds fed to LoadRtf for a
// while, reporting the slowest input. A crash ends the run; an input slower than a
// second is written out and counted.
// Run: qv_fuzz_rtf [--seconds S] [--seed N] [--out FOLDER]

#include "online/RtfReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextDocument>

#include <cstdio>

namespace {

// Starting inputs: the loop begins with the first and, about once in 50 inputs, goes back to one
// chosen at random.
const char *const Seeds[] = {
    "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\qc{\\b\\fs32 T}\\par"
    "\\pard\\cf1 x\\cf0 .\\par\\'93Caf\\'e9\\'94 {\\i g} \\u8364? \\uc2\\u1055\\'3f\\'3f\\par}",
    "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt {\\ul here}}}.\\trowd a\\cell b\\cell\\row}",
    "{\\rtf1{\\pict\\bin4 {}{}}{\\*\\generator g;}{\\info{\\title t}}\\ldblquote q\\rdblquote\\emdash\\~\\_\\-\\line\\tab}",
};

// Fragments that the second kind of edit inserts at a random position.
const char *const Tokens[] = {"{", "}", "\\", "\\par", "\\b", "\\u-4064", "\\uc9", "\\'", "\\'ff", "\\bin",
                              "\\bin99999", "\\fs99999999999", "\\cf7", "{\\*", "\\colortbl;", "\\ansicpg932",
                              "\\ansicpg65001", "\\red999", "\\fldinst", "\\fldrslt", ";", "\\\r\n", "\x80\xff"};

// Applies one to eight edits, each at a position from 0 to size minus one (0 when empty). Each
// edit overwrites a byte, inserts a token, removes up to 15 bytes, copies up to 63 bytes from a
// random offset, inserts up to 19,999 copies of one brace, or inserts a 64-bit number in decimal.
QByteArray Mutate(QByteArray In, QRandomGenerator &R)
{
    const int Edits = 1 + int(R.bounded(8));
    for (int E = 0; E < Edits; ++E) {
        // bounded needs a positive bound, hence the check for an empty input.
        const qsizetype Pos = In.isEmpty() ? 0 : qsizetype(R.bounded(int(In.size())));
        switch (R.bounded(6)) {
        case 0:
            if (!In.isEmpty())
                In[Pos] = char(R.bounded(256));
            break;
        case 1:
            In.insert(Pos, Tokens[R.bounded(int(std::size(Tokens)))]);
            break;
        case 2:
            In.remove(Pos, qsizetype(R.bounded(16)));
            break;
        case 3:
            In.insert(Pos, In.mid(qsizetype(R.bounded(int(In.size()) + 1)), qsizetype(R.bounded(64))));
            break;
        case 4:
            In.insert(Pos, QByteArray(int(R.bounded(20000)), R.bounded(2) ? '{' : '}'));
            break;
        default:
            In.insert(Pos, QByteArray::number(R.generate64()));
            break;
        }
    }
    // The result is cut to 1 MiB.
    return In.left(1 << 20);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication App(argc, argv);
    const QStringList A = App.arguments();
    // Returns the word after the flag, or Default when the flag is absent or is the last argument;
    // a non-numeric --seconds gives 0, and the loop then never runs.
    const auto Option = [&](const char *Name, const QString &Default) {
        const int I = int(A.indexOf(QLatin1String(Name)));
        return I >= 0 && I + 1 < A.size() ? A.at(I + 1) : Default;
    };
    const int Seconds = Option("--seconds", QStringLiteral("180")).toInt();
    // With the same seed, every choice repeats, and so does the sequence of inputs.
    QRandomGenerator R(Option("--seed", QStringLiteral("1")).toUInt());
    const QString Out = Option("--out", QString());
    QElapsedTimer Run;
    Run.start();
    qint64 Inputs = 0, Slow = 0, Slowest = 0;
    QByteArray Current = Seeds[0];
    while (Run.elapsed() < qint64(Seconds) * 1000) {
        if (R.bounded(50) == 0)
            Current = Seeds[R.bounded(int(std::size(Seeds)))];
        const QByteArray Input = Mutate(Current, R);
        QElapsedTimer T;
        T.start();
        QTextDocument Doc;
        LoadRtf(Input, &Doc);
        const qint64 Ms = T.elapsed();
        Slowest = std::max(Slowest, Ms);
        // Only inputs taking over one second are counted and, when --out is given, saved as
        // slow-N.rtf; a failed open is skipped silently.
        if (Ms > 1000) {
            ++Slow;
            if (!Out.isEmpty()) {
                QFile F(Out + QStringLiteral("/slow-%1.rtf").arg(Slow));
                if (F.open(QIODevice::WriteOnly))
                    F.write(Input);
            }
        }
        // One input in four becomes the base of the next, cut to 64 KiB, so edits build on each
        // other.
        if (R.bounded(4) == 0)
            Current = Input.left(64 * 1024);
        ++Inputs;
    }
    std::printf("RTF fuzz: %lld inputs in %d s, slowest %lld ms, %lld slower than 1 s\n", Inputs, Seconds, Slowest,
                Slow);
    // The exit status is 1 when any input was slow.
    return Slow == 0 ? 0 : 1;
}
