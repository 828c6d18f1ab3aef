#pragma once
// A pyftpdlib peer on 127.0.0.1 for the online tests: the read account serves Files(),
// the upload account stores into Uploads(). Ended through its own process.

#include "PeerProcess.h"
#include "data/MakerSettings.h"
#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

inline const QString FtpReadUser = QStringLiteral("ftp_QuovadrelUE");
inline const QString FtpUploadUser = QStringLiteral("ftp_QuovadrelUE2");
inline const QString FtpTestPassword = QStringLiteral("s3cr.et-pw!");

inline QString FtpPeerScript()
{
    return QFileInfo(QStringLiteral(__FILE__))
        .absoluteDir()
        .absoluteFilePath(QStringLiteral("../../scripts/ftp_test_server.py"));
}

inline QString FindFtpPython()
{
    return FindPythonWith(QStringLiteral("pyftpdlib"));
}

class TFtpPeer {
public:
    // Throttle: bytes per second on data connections (0: unlimited).
    // Tls: the server offers AUTH TLS with a certificate no one vouches for.
    // StallAfter: downloads stop moving after that many bytes.
    // Extra: further options of the script (see its usage text).
    bool Start(const QString &Python, int Throttle = 0, bool Tls = false, int StallAfter = 0,
               const QStringList &Extra = {})
    {
        QDir().mkpath(Files());
        QDir().mkpath(Uploads());
        QStringList Args{FtpPeerScript(),
                         QStringLiteral("--read"), FtpReadUser + QLatin1Char(':') + Files(),
                         QStringLiteral("--upload"), FtpUploadUser + QLatin1Char(':') + Uploads(),
                         QStringLiteral("--password"), FtpTestPassword,
                         QStringLiteral("--log"), LogFile()};
        if (Throttle > 0)
            Args << QStringLiteral("--throttle") << QString::number(Throttle);
        if (Tls)
            Args << QStringLiteral("--tls");
        if (StallAfter > 0)
            Args << QStringLiteral("--stall-after") << QString::number(StallAfter);
        Args << Extra;
        return FProcess.Launch(Python, Args);
    }
    bool StartSilent(const QString &Python)
    {
        return FProcess.Launch(Python, {FtpPeerScript(), QStringLiteral("--silent")});
    }

    int Port() const { return FProcess.Port(); }
    QString Files() const { return FRoot.filePath(QStringLiteral("files")); }
    QString Uploads() const { return FRoot.filePath(QStringLiteral("uploads")); }
    QString LogFile() const { return FRoot.filePath(QStringLiteral("commands.log")); }
    QStringList Commands() const
    {
        QFile F(LogFile());
        if (!F.open(QIODevice::ReadOnly))
            return {};
        QStringList R = QString::fromUtf8(F.readAll()).split(QLatin1Char('\n'));
        R.removeAll(QString());
        return R;
    }
    void Put(const QString &Name, const QByteArray &Content) const
    {
        QFile F(QDir(Files()).filePath(Name));
        if (F.open(QIODevice::WriteOnly))
            F.write(Content);
    }
    TFtpSettings Settings(const QString &User = FtpReadUser) const
    {
        TFtpSettings S;
        S.Host = QStringLiteral("127.0.0.1");
        S.Port = Port();
        S.UserName = User;
        S.Password = FtpTestPassword;
        return S;
    }

private:
    QTemporaryDir FRoot;
    TPeerProcess FProcess;
};

// A port on 127.0.0.1 that nothing listens on.
inline int ClosedPort()
{
    QTcpServer S;
    S.listen(QHostAddress::LocalHost, 0);
    const int Port = S.serverPort();
    S.close();
    return Port;
}

// Points the FTP settings at Peer.
inline void UseFtpPeer(const TFtpPeer &Peer)
{
    RegWriteString(rrCurrentUser, RegName::FtpServer, QStringLiteral("127.0.0.1"));
    RegWriteInteger(rrCurrentUser, RegName::FtpPort, Peer.Port());
    RegWriteString(rrCurrentUser, RegName::FtpPassword, FtpTestPassword);
}
