// FTP transfers through our session against the curl command line, both on the same
// local pyftpdlib peer in the same run: a download and an upload of one large file.
// Run: qv_bench_ftp [--mb N] [--repeats R]

#include "../tests/online/FtpPeer.h"
#include "online/FtpSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Runs F once and returns the wall time in seconds from the nanosecond count; each caller keeps
// the minimum over the repeats, so one slow run does not change the printed result.
double Seconds(const std::function<void()> &F)
{
    QElapsedTimer T;
    T.start();
    F();
    return T.nsecsElapsed() / 1e9;
}

void RunCurl(const QStringList &Args)
{
    QProcess P;
    // -s hides curl's progress meter and -S still prints errors, so stderr holds only a failure
    // message; the caller's arguments come after these two.
    P.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S")} + Args);
    // waitForFinished(-1) waits with no time limit. A failure is only reported on stderr and does
    // not stop the benchmark.
    if (!P.waitForFinished(-1) || P.exitCode() != 0)
        std::fprintf(stderr, "curl failed: %s\n", P.readAllStandardError().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication App(argc, argv);
    const QStringList A = App.arguments();
    // Returns the integer after the flag Name, or Default when the flag is absent or is the last
    // argument; for example "--mb 50" gives 50, and a non-number after the flag gives 0.
    const auto Option = [&](const char *Name, int Default) {
        const int I = int(A.indexOf(QLatin1String(Name)));
        return I >= 0 && I + 1 < A.size() ? A.at(I + 1).toInt() : Default;
    };
    const qint64 Mb = Option("--mb", 200);
    // At least one repeat, so every minimum below is taken from a measured time rather than
    // staying at its starting value.
    const int Repeats = std::max(1, Option("--repeats", 3));
    const QString Python = FindFtpPython();
    if (Python.isEmpty()) {
        std::fprintf(stderr, "python3 with pyftpdlib is not installed\n");
        return 1;
    }
    TFtpPeer Peer;
    if (!Peer.Start(Python)) {
        std::fprintf(stderr, "the FTP peer did not start\n");
        return 1;
    }
    QTemporaryDir Work;
    // The source is written into the peer's files directory, so both clients download the same
    // file by the name big.bin.
    const QString Source = QDir(Peer.Files()).filePath(QStringLiteral("big.bin"));
    {
        QFile F(Source);
        F.open(QIODevice::WriteOnly);
        // One mebibyte block with a varying byte pattern, written Mb times; with the default of
        // 200 the file is 200 MiB. F closes at the end of this block, before any transfer starts.
        QByteArray Block(1 << 20, '\0');
        for (int I = 0; I < Block.size(); ++I)
            Block[I] = char(I * 7 + I / 251);
        for (qint64 I = 0; I < Mb; ++I)
            F.write(Block);
    }
    const QString Local = Work.filePath(QStringLiteral("down.bin"));
    const QString Base = QStringLiteral("ftp://127.0.0.1:%1/").arg(Peer.Port());
    const QString ReadAccount = FtpReadUser + QLatin1Char(':') + FtpTestPassword;
    const QString UploadAccount = FtpUploadUser + QLatin1Char(':') + FtpTestPassword;

    // The starting value of 1e9 seconds makes the first std::min take the measured time.
    double CurlDown = 1e9, OursDown = 1e9, CurlUp = 1e9, OursUp = 1e9;
    for (int R = 0; R < Repeats; ++R) {
        CurlDown = std::min(CurlDown, Seconds([&] {
                                RunCurl({QStringLiteral("-u"), ReadAccount, QStringLiteral("-o"), Local,
                                         Base + QStringLiteral("big.bin")});
                            }));
        OursDown = std::min(OursDown, Seconds([&] {
                                // A new session in each repeat, so connection setup is inside the
                                // timed part, as it is for each new curl process.
                                TFtpSession S(Peer.Settings());
                                QFile Out(Local);
                                Out.open(QIODevice::WriteOnly);
                                QString Progress;
                                RunFtpStep([&] { S.Get(QStringLiteral("big.bin"), Out, qint64(1) << 40); },
                                           [&] { Progress = KilobytesText(S.Done()); });
                            }));
        CurlUp = std::min(CurlUp, Seconds([&] {
                              RunCurl({QStringLiteral("-u"), UploadAccount, QStringLiteral("-T"), Source,
                                       Base + QStringLiteral("curl.bin")});
                          }));
        OursUp = std::min(OursUp, Seconds([&] {
                              // The upload uses the upload account's settings, the same account
                              // that curl gets through UploadAccount.
                              TFtpSession S(Peer.Settings(FtpUploadUser));
                              QFile In(Source);
                              In.open(QIODevice::ReadOnly);
                              QString Progress;
                              RunFtpStep([&] {
                                  S.Put(In, In.size(), QStringLiteral("ours.bin"));
                              },
                                         [&] { Progress = KilobytesText(S.Done()); });
                          }));
        // Both uploaded copies are removed after each repeat, so the uploads directory does not
        // grow by two files of Mb MiB per repeat.
        QFile::remove(QDir(Peer.Uploads()).filePath(QStringLiteral("curl.bin")));
        QFile::remove(QDir(Peer.Uploads()).filePath(QStringLiteral("ours.bin")));
    }
    // The ratio is ours divided by curl, so a value above 1 means our session took longer.
    std::printf("FTP %lld MB, best of %d      ours      curl    ratio\n", Mb, Repeats);
    std::printf("  download                 %7.3f s %7.3f s  %5.2f\n", OursDown, CurlDown, OursDown / CurlDown);
    std::printf("  upload                   %7.3f s %7.3f s  %5.2f\n", OursUp, CurlUp, OursUp / CurlUp);
    return 0;
}
