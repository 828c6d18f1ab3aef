#pragma once
// TFtpSession: the FTP conversation with the maker's server through libcurl. One
// session keeps one control connection for all its commands. The account goes to
// libcurl as user and password options only, so it never appears in a URL or an
// error text. Every transfer has a connect and a stall time limit and can be
// cancelled at any moment through the cancel flag, from any thread.
//
// RunFtpStep runs a step of a session on a worker thread while the caller's event loop
// keeps the windows alive, and reports the step's progress on the caller's thread.

#include "data/MakerSettings.h"
#include "data/db/Exceptions.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>

class QIODevice;

// A transfer ended by the cancel flag.
class EFtpCancelled : public Exception {
public:
    EFtpCancelled() : Exception(QStringLiteral("Transfer cancelled")) {}
};

class TFtpSession {
public:
    explicit TFtpSession(const TFtpSettings &Settings);
    ~TFtpSession();
    TFtpSession(const TFtpSession &) = delete;
    TFtpSession &operator=(const TFtpSession &) = delete;

    // Seconds to open a connection (greeting and login included), and seconds a
    // transfer may stall; libcurl averages the speed over a few seconds, so a stall is
    // noticed that much later.
    int ConnectTimeout = 15;
    int StallTimeout = 30;
    // Seconds a transfer may take in all, however steadily it moves (0: no limit).
    int TimeLimit = 3600;
    // Seconds the delete of a broken upload may take, from connecting to the server's
    // reply: it runs while the user waits for Cancel.
    int DeleteTimeout = 2;

    // A download of more than MaxSize bytes, or of more than the server announced for
    // the file, is stopped and is an error that says so.
    // Downloads a file into memory. Ascii: TYPE A.
    QByteArray Get(const QString &RemoteName, bool Ascii, qint64 MaxSize);
    // Downloads a file in binary into Out.
    void Get(const QString &RemoteName, QIODevice &Out, qint64 MaxSize);
    // Stores Size bytes of In in binary as RemoteName. After a broken or cancelled
    // transfer it asks the server to delete what it kept, and takes a refusal quietly
    // (an upload account may have no right to delete).
    void Put(QIODevice &In, qint64 Size, const QString &RemoteName);

    void Cancel() { FCancel = true; }
    bool Cancelled() const { return FCancel; }
    // Bytes moved in the running transfer, and its expected size (0 when unknown).
    qint64 Done() const { return FDone; }
    qint64 Total() const { return FTotal; }

private:
    QByteArray Url(const QString &RemoteName) const;
    void Perform(const QString &RemoteName);
    void Download(const QString &RemoteName, bool Ascii, void *Sink);
    void RemovePartial(const QString &RemoteName) noexcept;
    static int OnProgress(void *Session, long long DlTotal, long long DlNow, long long UlTotal, long long UlNow);

    TFtpSettings FSettings;
    void *FCurl = nullptr;
    std::atomic<bool> FCancel{false};
    std::atomic<qint64> FDone{0};
    std::atomic<qint64> FTotal{0};
    QElapsedTimer FStarted;
    bool FTimedOut = false;
};

// Runs Step on a worker thread and returns when it has ended, rethrowing its error.
// Meanwhile the caller's events are processed and Tick runs on the caller's thread
// every tenth of a second and once at the end.
void RunFtpStep(const std::function<void()> &Step, const std::function<void()> &Tick = {});

// count / 1024 in the shortest general floating-point form: 1500 gives 1.46484375.
QString KilobytesText(qint64 Count);
