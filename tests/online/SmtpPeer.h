#pragma once
// An aiosmtpd peer on 127.0.0.1 for the online tests, with its spool folder; ended
// through its own process.

#include "PeerProcess.h"
#include "data/MakerSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

inline const QString SenderUser = QStringLiteral("sender@maker.example");
inline const QString SenderPassword = QStringLiteral("abc123xyz");

inline QString ScriptPath()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
        QStringLiteral("../../scripts/smtp_test_server.py"));
}

inline QString FindPython()
{
    return FindPythonWith(QStringLiteral("aiosmtpd"));
}

// One aiosmtpd process with its spool folder; ended by its own process id.
class TSmtpPeer {
public:
    // RefuseTls: the peer offers STARTTLS and answers it with 454.
    bool Start(const QString &Python, bool RequireAuth, bool RefuseTls = false)
    {
        QStringList Args{ScriptPath(), FSpool.path()};
        if (RequireAuth)
            Args << SenderUser << SenderPassword;
        if (RefuseTls)
            Args << QStringLiteral("--starttls-refused");
        return FProcess.Launch(Python, Args);
    }
    // A peer that accepts connections and never greets.
    bool StartSilent(const QString &Python)
    {
        return FProcess.Launch(Python, {ScriptPath(), FSpool.path(), QStringLiteral("--silent")});
    }

public:
    int Port() const { return FProcess.Port(); }
    QString Spool() const { return FSpool.path(); }
    QByteArray Message(int N) const
    {
        QFile F(FSpool.filePath(QString::number(N) + QStringLiteral(".eml")));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
    QJsonObject Envelope(int N) const
    {
        QFile F(FSpool.filePath(QString::number(N) + QStringLiteral(".json")));
        return F.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(F.readAll()).object() : QJsonObject();
    }
    int MessageCount() const
    {
        return int(QDir(FSpool.path()).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
    }
    QString AuthLog() const
    {
        QFile F(FSpool.filePath(QStringLiteral("auth.log")));
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
    }

private:
    QTemporaryDir FSpool;
    TPeerProcess FProcess;
};

// The text/plain part of a received message, quoted-printable decoded, CR LF kept.
inline QByteArray DecodeQuotedPrintable(const QByteArray &In)
{
    QByteArray Out;
    for (qsizetype I = 0; I < In.size(); ++I) {
        if (In.at(I) == '=' && I + 2 < In.size() && In.at(I + 1) == '\r' && In.at(I + 2) == '\n') {
            I += 2;
        } else if (In.at(I) == '=' && I + 2 < In.size()) {
            Out += char(In.mid(I + 1, 2).toInt(nullptr, 16));
            I += 2;
        } else
            Out += In.at(I);
    }
    return Out;
}

struct TSmtpPortOverride {
    explicit TSmtpPortOverride(int Port) { SetMailPort(Port); }
    ~TSmtpPortOverride() { SetMailPort(0); }
};
