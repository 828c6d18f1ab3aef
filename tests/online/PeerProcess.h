#pragma once
// The process of a test peer (SMTP, FTP) on 127.0.0.1: started with its script, it
// prints "PORT <n>" first and runs until its standard input closes; ended through its
// own process only.

#include "data/db/Exceptions.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// How long a peer may take to start (python starting, its modules loading, its server
// answering) on a loaded machine.
constexpr int PeerPatience = 120000;

// A python3 that can import Module; empty when there is none.
inline QString FindPythonWith(const QString &Module)
{
    for (const QString &Candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess P;
        P.start(Candidate, {QStringLiteral("-c"), QStringLiteral("import ") + Module});
        if (P.waitForFinished(PeerPatience) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0)
            return Candidate;
    }
    return QString();
}

class TPeerProcess {
public:
    TPeerProcess() = default;
    TPeerProcess(const TPeerProcess &) = delete;
    TPeerProcess &operator=(const TPeerProcess &) = delete;
    ~TPeerProcess()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(5000)) {
                FProcess.kill();
                FProcess.waitForFinished(5000);
            }
        }
    }

    bool Launch(const QString &Python, const QStringList &Args)
    {
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start(Python, Args);
        const QDeadlineTimer Deadline(PeerPatience);
        if (!FProcess.waitForStarted(int(Deadline.remainingTime())))
            return false;
        QByteArray Line;
        while (!Line.contains('\n')) {
            if (Deadline.hasExpired() || !FProcess.waitForReadyRead(int(Deadline.remainingTime())))
                return false;
            Line += FProcess.readAllStandardOutput();
        }
        const QByteArray First = Line.left(Line.indexOf('\n')).trimmed();
        if (!First.startsWith("PORT "))
            return false;
        FPort = First.mid(5).toInt();
        return FPort > 0;
    }
    int Port() const { return FPort; }

private:
    QProcess FProcess;
    int FPort = 0;
};
