// The FTP conversation with the maker's server, against a real pyftpdlib peer.

#include "../common/TestEnv.h"
#include "FtpPeer.h"
#include "online/FtpSession.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>

namespace {

QByteArray AwkwardBytes(qsizetype Size)
{
    QByteArray B;
    const char Pattern[] = {'\0', '\n', '\r', '\n', 'x', '\r', '\xff', '\0'};
    while (B.size() < Size)
        B.append(Pattern, sizeof(Pattern));
    B.truncate(Size);
    return B;
}

// Runs Step and cancels it once 100,000 bytes have moved; true when it ended cancelled.
bool CancelledMidway(TFtpSession &Session, const std::function<void()> &Step)
{
    try {
        RunFtpStep(Step, [&] {
            if (Session.Done() > 100000)
                Session.Cancel();
        });
    } catch (const EFtpCancelled &) {
        return true;
    }
    return false;
}

} // namespace

class TestFtpSession : public QObject {
    Q_OBJECT

    QString FPython;

private slots:
    void initTestCase()
    {
        FPython = FindFtpPython();
        if (FPython.isEmpty())
            QSKIP("python3 with pyftpdlib is not installed");
    }

    // Text files go as TYPE A, binary ones as TYPE I, both in one control connection,
    // with passive and with active data connections.
    void downloadsOnOneConnection_data()
    {
        QTest::addColumn<bool>("Passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    void downloadsOnOneConnection()
    {
        QFETCH(bool, Passive);
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython));
        const QByteArray Binary = AwkwardBytes(300000);
        Peer.Put(QStringLiteral("text.txt"), "2.1.1.54\r\nmore\r\n");
        Peer.Put(QStringLiteral("data.bin"), Binary);
        TFtpSettings S = Peer.Settings();
        S.Passive = Passive;
        TFtpSession Session(S);
        const QByteArray Text = Session.Get(QStringLiteral("text.txt"), true, 1024);
        QVERIFY(Text.startsWith("2.1.1.54"));
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        Session.Get(QStringLiteral("data.bin"), Out, 16 << 20);
        QCOMPARE(Out.data(), Binary);

        const QStringList Log = Peer.Commands();
        QCOMPARE(Log.filter(QRegularExpression(QStringLiteral("^USER "))).size(), 1);
        const auto IndexOf = [&](const QString &Prefix) {
            for (int I = 0; I < Log.size(); ++I)
                if (Log[I].startsWith(Prefix))
                    return I;
            return -1;
        };
        const int TypeA = IndexOf(QStringLiteral("TYPE A"));
        const int TypeI = IndexOf(QStringLiteral("TYPE I"));
        QVERIFY(TypeA >= 0 && TypeA < IndexOf(QStringLiteral("RETR text.txt")));
        QVERIFY(TypeI > IndexOf(QStringLiteral("RETR text.txt")) && TypeI < IndexOf(QStringLiteral("RETR data.bin")));
        QCOMPARE(IndexOf(QStringLiteral("PASV")) >= 0 || IndexOf(QStringLiteral("EPSV")) >= 0, Passive);
        QCOMPARE(IndexOf(QStringLiteral("PORT")) >= 0 || IndexOf(QStringLiteral("EPRT")) >= 0, !Passive);
        // The password never shows in the conversation's log but as the masked PASS.
        QVERIFY(!Log.join(QLatin1Char('\n')).contains(FtpTestPassword));
    }

    void sizeCapAndMissingFile()
    {
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython));
        Peer.Put(QStringLiteral("big.txt"), QByteArray(5000, 'a'));
        TFtpSession Session(Peer.Settings());
        QVERIFY(ErrorOf([&] { Session.Get(QStringLiteral("big.txt"), true, 4096); }).contains(QStringLiteral("larger")));
        const QString Missing = ErrorOf([&] { Session.Get(QStringLiteral("none.txt"), true, 4096); });
        QVERIFY(Missing.contains(QStringLiteral("none.txt")));
        // The session goes on after failures.
        QCOMPARE(Session.Get(QStringLiteral("big.txt"), true, 10000).size(), 5000);
    }

    // The upload is stored under the temporary name and renamed only after the server
    // confirmed it; the upload account cannot read.
    void uploadStoredUnderItsName_data() { downloadsOnOneConnection_data(); }
    void uploadStoredUnderItsName()
    {
        QFETCH(bool, Passive);
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython));
        const QByteArray Body = AwkwardBytes(123457);
        QBuffer In;
        In.setData(Body);
        In.open(QIODevice::ReadOnly);
        TFtpSettings S = Peer.Settings(FtpUploadUser);
        S.Passive = Passive;
        TFtpSession Session(S);
        Session.Put(In, Body.size(), QStringLiteral("a_b.db"));
        QFile F(QDir(Peer.Uploads()).filePath(QStringLiteral("a_b.db")));
        QVERIFY(F.open(QIODevice::ReadOnly));
        QCOMPARE(F.readAll(), Body);
        QCOMPARE(QDir(Peer.Uploads()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a_b.db")});
        const QStringList Log = Peer.Commands();
        QVERIFY(Log.indexOf(QStringLiteral("TYPE I")) >= 0);
        QVERIFY(Log.indexOf(QStringLiteral("TYPE I")) < Log.indexOf(QStringLiteral("STOR a_b.db")));
        QVERIFY(Log.filter(QRegularExpression(QStringLiteral("^(RNFR|RNTO|DELE) "))).isEmpty());
        QVERIFY(!ErrorOf([&] { Session.Get(QStringLiteral("a_b.db"), false, 1 << 20); }).isEmpty());
    }

    // Cancel during a slow transfer ends it at once; what a cancelled upload left on the
    // server is deleted.
    void cancelMidTransfer()
    {
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython, 64 * 1024, false, 0, {QStringLiteral("--upload-perm"), QStringLiteral("ewd")}));
        Peer.Put(QStringLiteral("slow.bin"), AwkwardBytes(4 << 20));
        {
            TFtpSession Session(Peer.Settings());
            QBuffer Out;
            Out.open(QIODevice::WriteOnly);
            QVERIFY(CancelledMidway(Session, [&] { Session.Get(QStringLiteral("slow.bin"), Out, 8 << 20); }));
            QVERIFY(Out.data().size() < (4 << 20));
        }
        const QByteArray Body = AwkwardBytes(4 << 20);
        QBuffer In;
        In.setData(Body);
        In.open(QIODevice::ReadOnly);
        TFtpSession Up(Peer.Settings(FtpUploadUser));
        QVERIFY(CancelledMidway(Up, [&] { Up.Put(In, Body.size(), QStringLiteral("u")); }));
        QCOMPARE(QDir(Peer.Uploads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Failures come back as errors that name the cause and never the password; the
    // caller's events keep running while a silent server is waited for.
    void failures()
    {
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython));
        Peer.Put(QStringLiteral("v.txt"), "1\r\n");
        TFtpSettings Wrong = Peer.Settings();
        Wrong.Password = QStringLiteral("wrong-pass");
        const QString Refused = ErrorOf([&] { TFtpSession(Wrong).Get(QStringLiteral("v.txt"), true, 100); });
        QVERIFY2(Refused.contains(QStringLiteral("Login denied"), Qt::CaseInsensitive), qPrintable(Refused));
        QVERIFY(!Refused.contains(QStringLiteral("wrong-pass")));

        TFtpSettings Down = Peer.Settings();
        Down.Port = ClosedPort();
        QVERIFY(!ErrorOf([&] { TFtpSession(Down).Get(QStringLiteral("v.txt"), true, 100); }).isEmpty());

        TFtpSettings Tls = Peer.Settings();
        Tls.RequireTls = true;
        QVERIFY(!ErrorOf([&] { TFtpSession(Tls).Get(QStringLiteral("v.txt"), true, 100); }).isEmpty());

        TFtpPeer Silent;
        QVERIFY(Silent.StartSilent(FPython));
        TFtpSettings Hung = Silent.Settings();
        TFtpSession Session(Hung);
        Session.ConnectTimeout = 2;
        Session.StallTimeout = 2;
        int Ticks = 0;
        QTimer Beat;
        connect(&Beat, &QTimer::timeout, [&] { ++Ticks; });
        Beat.start(20);
        QVERIFY(!ErrorOf([&] { RunFtpStep([&] { Session.Get(QStringLiteral("v.txt"), true, 100); }); }).isEmpty());
        QVERIFY(Ticks > 0);

        for (const QString &Bad : {QStringLiteral("user@host"), QStringLiteral("host/x"), QString()}) {
            TFtpSettings S = Peer.Settings();
            S.Host = Bad;
            QVERIFY(!ErrorOf([&] { TFtpSession X(S); }).isEmpty());
        }
    }

    // A transfer that stops moving ends after the stall limit with an error.
    void stalledTransfer()
    {
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython, 0, false, 100000));
        Peer.Put(QStringLiteral("stuck.bin"), AwkwardBytes(8 << 20));
        TFtpSession Session(Peer.Settings());
        // The limit also bounds the wait for each answer of the server: long enough that
        // a loaded machine's slow answer does not end the session before the transfer.
        Session.StallTimeout = 5;
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        const QString Error = ErrorOf([&] { RunFtpStep([&] { Session.Get(QStringLiteral("stuck.bin"), Out, 16 << 20); }); });
        QVERIFY2(Error.contains(QStringLiteral("too slow")) && Error.contains(QStringLiteral("stuck.bin")),
                 qPrintable(Error));
        QVERIFY(Out.data().size() < (8 << 20));
    }

    // A server that offers TLS gets TLS, and its certificate must verify: an unknown
    // one ends the session instead of falling back to plain text.
    void tlsWhenOffered()
    {
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython, 0, true));
        Peer.Put(QStringLiteral("v.txt"), "1\r\n");
        const QString Error = ErrorOf([&] { TFtpSession(Peer.Settings()).Get(QStringLiteral("v.txt"), true, 100); });
        QVERIFY2(Error.contains(QStringLiteral("certificate"), Qt::CaseInsensitive), qPrintable(Error));
        const QStringList Log = Peer.Commands();
        QVERIFY(Log.contains(QStringLiteral("AUTH TLS")));
        QVERIFY(!Log.contains(QStringLiteral("RETR v.txt")));
        QVERIFY(Log.filter(QRegularExpression(QStringLiteral("^(USER|PASS) "))).isEmpty());
    }

    void kilobytes()
    {
        QCOMPARE(KilobytesText(1500), QStringLiteral("1.46484375"));
        QCOMPARE(KilobytesText(204800000), QStringLiteral("200000"));
        QCOMPARE(KilobytesText(0), QStringLiteral("0"));
    }
};

QV_TEST_MAIN(TestFtpSession)
#include "tst_ftpsession.moc"
