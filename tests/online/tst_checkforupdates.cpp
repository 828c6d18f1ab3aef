// Check For Updates against a real FTP peer: the version decision, the signed installer
// and the failures.

#include "../common/TestEnv.h"
#include "FtpPeer.h"
#include "data/MakerSettings.h"
#include "data/Settings.h"
#include "data/ZRXInfo.h"
#include "online/FormCheckForUpdates.h"
#include "online/FtpSession.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

#include <openssl/evp.h>

namespace {

// Tests the check-for-updates flow against a local FTP peer: how the version file's first line is
// read and compared, the dialogs the form shows, the signed installer download and the error
// reports. Each test starts a TFtpPeer, points the program at it with UseFtpPeer and puts files on
// it. It then runs the form modally while TScriptedDialogs answers each question in order.
// Afterwards it checks the peer's command log, the local update folder and FEnded, which counts
// calls that would otherwise end the program. Installed is the version the program reports as
// installed, set in initTestCase.
const QString Installed = QStringLiteral("2.1.1.54");

// An Ed25519 key pair made for the test run.
class TSigner {
public:
    // EVP_PKEY_Q_keygen makes a fresh random Ed25519 key for each object, so two TSigner instances
    // hold different keys; the "other key" row of installer depends on that.
    TSigner() : FKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~TSigner() { EVP_PKEY_free(FKey); }
    // Ed25519 public keys are 32 raw bytes; they are returned base64-encoded, the form in which
    // OfferSignedInstaller and installer write them to the UpdateSigningKey setting.
    QString PublicKey() const
    {
        unsigned char Pub[32];
        size_t Len = sizeof(Pub);
        EVP_PKEY_get_raw_public_key(FKey, Pub, &Len);
        return QString::fromLatin1(QByteArray(reinterpret_cast<char *>(Pub), int(Len)).toBase64());
    }
    // Ed25519 signs the whole message in one EVP_DigestSign call with no separate digest, which is
    // why the init passes no message digest; the result is 64 bytes.
    QByteArray Sign(const QByteArray &Data) const
    {
        unsigned char Sig[64];
        size_t Len = sizeof(Sig);
        EVP_MD_CTX *Ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(Ctx, nullptr, nullptr, nullptr, FKey);
        EVP_DigestSign(Ctx, Sig, &Len, reinterpret_cast<const unsigned char *>(Data.constData()), size_t(Data.size()));
        EVP_MD_CTX_free(Ctx);
        return QByteArray(reinterpret_cast<char *>(Sig), int(Len));
    }

private:
    EVP_PKEY *FKey;
};

// ShowModal returns only when the form closes, so every answer the run needs must already be
// queued in a TScriptedDialogs before this is called.
void RunCheck()
{
    auto Dlg = MakeForm<TfrmCheckForUpdates>();
    Dlg->ShowModal();
}

// Builds the exact confirmation text, with \r\r between paragraphs; the installed part is fixed to
// match Installed. For example ("2.2", false) ends "Version 2.2 Available For
// Download.\r\rDownload New Version?".
QString UpdateQuestion(const QString &Available, bool Downgrade)
{
    return QStringLiteral("Version Installed = 2.1.1.54.\r\rVersion ") + Available +
           QStringLiteral(" Available For Download.\r\r") +
           (Downgrade ? QStringLiteral("Downgrade To Older Version?") : QStringLiteral("Download New Version?"));
}

// An installer that leaves a mark when it runs; binary bytes after its exit.
QByteArray InstallerScript(const QString &Marker)
{
    // The script writes "ran" into Marker and exits before the trailing NUL, CR LF and 0xff bytes.
    // The length 6 is given because the literal holds a NUL. A transfer that changed line ends or
    // stopped at NUL would make the byte comparison fail.
    return "#!/bin/sh\necho ran > '" + Marker.toUtf8() + "'\nexit 0\n" + QByteArray("\0\r\n\r\xff\n", 6);
}

// Offers version 2.2 with Installer (left off the server when PutInstaller is false)
// signed by a key of its own that the program trusts; no local copy is left from before.
// Gives the local installer's path.
QString OfferSignedInstaller(TFtpPeer &Peer, const QByteArray &Installer, bool PutInstaller = true)
{
    // A new key for each call; the signature is put even when the installer is not, so the
    // "--endless" peer can serve its own data under the installer's name.
    TSigner Signer;
    Peer.Put(VersionFileName, "2.2\r\n");
    if (PutInstaller)
        Peer.Put(InstallerFileName, Installer);
    Peer.Put(InstallerFileName + QStringLiteral(".sig"), Signer.Sign(Installer));
    RegWriteString(rrCurrentUser, RegName::UpdateSigningKey, Signer.PublicKey());
    const QString Local = QDir(UpdateFolder()).filePath(InstallerFileName);
    // Removing any earlier local copy makes the later checks on that path reflect this run only.
    QFile::remove(Local);
    return Local;
}

} // namespace

class TestCheckForUpdates : public QObject {
    Q_OBJECT

    QString FPython;
    // Incremented by the replacement for EndProgramForUpdate, so the test process keeps running
    // and can count how often the program would have ended.
    int FEnded = 0;

private slots:
    void initTestCase()
    {
        AppInfo.FileVersion = Installed;
        EndProgramForUpdate = [this] { ++FEnded; };
        FPython = FindFtpPython();
        if (FPython.isEmpty())
            QSKIP("python3 with pyftpdlib is not installed");
    }

    void init()
    {
        FEnded = 0;
        // Clearing the key before every test means each test that needs a trusted key writes its
        // own; the "no key" row relies on the cleared value.
        RegWriteString(rrCurrentUser, RegName::UpdateSigningKey, QString());
    }

    // What the version file's first line offers to version 2.1.1.54 (-1: refused).
    void offer_data()
    {
        QTest::addColumn<QByteArray>("File");
        QTest::addColumn<int>("Offer");
        QTest::newRow("equal") << QByteArray("2.1.1.54\n") << int(uoNone);
        QTest::newRow("leading zero") << QByteArray("02.1.1.54") << int(uoNone);
        QTest::newRow("newer") << QByteArray("2.1.1.55\nnotes") << int(uoUpgrade);
        QTest::newRow("older") << QByteArray("2.1.0.99") << int(uoDowngrade);
        QTest::newRow("CRLF") << QByteArray("2.1.1.54\r\n2.2\r\n") << int(uoNone);
        // A leading UTF-8 byte order mark is expected to be skipped, so "2.2" after it reads as an
        // upgrade.
        QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF" "2.2\r\n") << int(uoUpgrade);
        // Only the first line counts: a blank first line is refused even though a valid version
        // follows.
        QTest::newRow("blank") << QByteArray(" \r\n2.2\r\n") << -1;
        QTest::newRow("empty file") << QByteArray() << -1;
        QTest::newRow("letter") << QByteArray("1.2b\n") << -1;
        QTest::newRow("control characters") << QByteArray("\x01\x02\x1b\x7f\n2.2\n") << -1;
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x80\x01", 5) << -1;
        QTest::newRow("digits and blanks") << QByteArray("2 1\n") << -1;
        QTest::newRow("empty part") << QByteArray("2..1\n") << -1;
        QTest::newRow("a 5 MB line") << QByteArray("2.").repeated(2 * 1024 * 1024) + "3" << -1;
        QTest::newRow("a part too long") << QByteArray("2.12345678901234567890") << -1;
        // Parts are compared one by one: no part spills into the one before it.
        QTest::newRow("spilling part") << QByteArray("2.1.0.154") << int(uoDowngrade);
        QTest::newRow("later part larger") << QByteArray("2.1.1.100") << int(uoUpgrade);
        QTest::newRow("missing parts are 0") << QByteArray("2.1.1.54.0") << int(uoNone);
        QTest::newRow("one more part") << QByteArray("2.1.1.54.1") << int(uoUpgrade);
        QTest::newRow("shorter and older") << QByteArray("2.1") << int(uoDowngrade);
    }
    void offer()
    {
        QFETCH(QByteArray, File);
        QFETCH(int, Offer);
        // Starting at -1 makes an Exception from AvailableVersion or UpdateOffer compare equal to
        // a refused row.
        int Got = -1;
        try {
            Got = UpdateOffer(Installed, AvailableVersion(File));
        } catch (const Exception &) {
        }
        QCOMPARE(Got, Offer);
    }

    // Equal versions end with the up-to-date message; the version file comes as TYPE A.
    void upToDate()
    {
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython));
        UseFtpPeer(Peer);
        // A byte order mark, a leading zero and CR LF together must still compare equal to the
        // installed version.
        Peer.Put(VersionFileName, "\xEF\xBB\xBF" "02.1.1.54\r\n");
        TScriptedDialogs Dialogs;
        Dialogs.Expect(QStringLiteral("No Update Necessary; Quovadrel UE Is Up To Date."), mrOk, mbOK, -2, mtInformation);
        RunCheck();
        Dialogs.VerifyDone();
        const QStringList Log = Peer.Commands();
        QVERIFY(Log.indexOf(QStringLiteral("TYPE A")) >= 0);
        // The version file must be fetched in text mode, so TYPE A has to come before its RETR.
        QVERIFY(Log.indexOf(QStringLiteral("TYPE A")) < Log.indexOf(QStringLiteral("RETR ") + VersionFileName));
        QCOMPARE(FEnded, 0);
    }

    // A newer version answered No downloads nothing; an older one asks the downgrade question.
    void answeredNo_data()
    {
        QTest::addColumn<QString>("Available");
        QTest::addColumn<bool>("Downgrade");
        QTest::newRow("newer") << QStringLiteral("2.2.0.1") << false;
        QTest::newRow("older") << QStringLiteral("2.1.1.5") << true;
    }
    void answeredNo()
    {
        QFETCH(QString, Available);
        QFETCH(bool, Downgrade);
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython));
        UseFtpPeer(Peer);
        Peer.Put(VersionFileName, Available.toUtf8() + "\r\n");
        TScriptedDialogs Dialogs;
        Dialogs.Expect(UpdateQuestion(Available, Downgrade), mrNo, mbYes | mbNo, mrYes, mtConfirmation);
        RunCheck();
        Dialogs.VerifyDone();
        // No logged command names the installer, so after No nothing about it was asked of the
        // server.
        QVERIFY(Peer.Commands().filter(InstallerFileName).isEmpty());
        QCOMPARE(FEnded, 0);
    }

    // Yes downloads the installer byte for byte; it is started only when its signature
    // verifies against the key set, and then the program ends.
    void installer_data()
    {
        QTest::addColumn<bool>("Launchable"); // false: an installer the system cannot start
        QTest::addColumn<bool>("SignatureFile");
        QTest::addColumn<bool>("SignedAsSent");    // false: the signature is of other bytes
        QTest::addColumn<int>("KeySet");           // 0 none, 1 the signer's, 2 another key
        QTest::addColumn<QString>("ErrorPattern"); // the error said, empty for none
        QTest::addColumn<bool>("Downloaded");
        QTest::addColumn<bool>("Runs"); // kept and started
        QTest::addColumn<int>("Ended");
        // The escaped text is anchored at both ends, so the whole error message must match, not
        // just part of it.
        const auto Exactly = [](const QString &Text) {
            return QRegularExpression::anchoredPattern(QRegularExpression::escape(Text));
        };
        const QString NotVerified =
            Exactly(QStringLiteral("The update is not installed: The installer's signature does not verify."));
        QTest::newRow("verified") << true << true << true << 1 << QString() << true << true << 1;
        QTest::newRow("verified, cannot start")
            << false << true << true << 1 << Exactly(QStringLiteral("Update Program Failed To Launch!")) << true
            << false << 1;
        // The signature covers the installer plus a trailing "x", so it cannot verify against the
        // bytes served; the installer is downloaded but neither kept nor started.
        QTest::newRow("tampered") << true << true << false << 1 << NotVerified << true << false << 0;
        QTest::newRow("other key") << true << true << true << 2 << NotVerified << true << false << 0;
        // Without a key the check stops before the installer is fetched, so Downloaded is false
        // for this row.
        QTest::newRow("no key") << true << true << true << 0
                                << Exactly(QStringLiteral("The update is not installed: No update signing key is set "
                                                          "(setting \"Update Signing Key\")."))
                                << false << false << 0;
        // A missing .sig file reports an FTP problem; only the prefix is checked because the cause
        // text follows it.
        QTest::newRow("no signature file")
            << true << false << true << 1
            << QStringLiteral("^") + QRegularExpression::escape(QStringLiteral("FTP Problem.\r\r")) << true << false
            << 0;
    }
    void installer()
    {
        QFETCH(bool, Launchable);
        QFETCH(bool, SignatureFile);
        QFETCH(bool, SignedAsSent);
        QFETCH(int, KeySet);
        QFETCH(QString, ErrorPattern);
        QFETCH(bool, Downloaded);
        QFETCH(bool, Runs);
        QFETCH(int, Ended);
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython));
        UseFtpPeer(Peer);
        QTemporaryDir Dir;
        const QString Marker = Dir.filePath(QStringLiteral("ran"));
        // A shebang naming a missing interpreter lets verification succeed while the start fails,
        // so the program still ends once (Ended 1).
        const QByteArray Installer = Launchable ? InstallerScript(Marker) : QByteArray("#!/nonexistent/interpreter\n");
        // Other supplies a key different from the signer's, used when KeySet is 2.
        TSigner Signer, Other;
        Peer.Put(VersionFileName, "2.2\r\n");
        Peer.Put(InstallerFileName, Installer);
        if (SignatureFile)
            Peer.Put(InstallerFileName + QStringLiteral(".sig"),
                     Signer.Sign(SignedAsSent ? Installer : Installer + "x"));
        if (KeySet > 0)
            RegWriteString(rrCurrentUser, RegName::UpdateSigningKey, (KeySet == 1 ? Signer : Other).PublicKey());
        const QString Local = QDir(UpdateFolder()).filePath(InstallerFileName);
        QFile::remove(Local);

        TScriptedDialogs Dialogs;
        Dialogs.Expect(UpdateQuestion(QStringLiteral("2.2"), false), mrYes);
        if (!ErrorPattern.isEmpty())
            Dialogs.Expect(QString(), mrOk, mbOK, -2, mtError);
        RunCheck();
        Dialogs.VerifyDone();
        if (!ErrorPattern.isEmpty())
            QVERIFY2(QRegularExpression(ErrorPattern).match(Dialogs.Asked.last()).hasMatch(),
                     qPrintable(Dialogs.Asked.last()));

        // The program ends once the installer is verified, started or not.
        QCOMPARE(FEnded, Ended);
        const QStringList Log = Peer.Commands();
        if (Runs) {
            QFile F(Local);
            QVERIFY(F.open(QIODevice::ReadOnly));
            QCOMPARE(F.readAll(), Installer);
            // The 0x0077 mask covers the group and other permission bits, so the update folder
            // must be open to its owner only.
            QCOMPARE(QFileInfo(QFileInfo(Local).path()).permissions() & 0x0077, QFileDevice::Permissions());
            // The installer runs in its own process, so the marker may appear later; up to 60
            // seconds are allowed.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Marker), 60000);
            const int Retr = Log.indexOf(QStringLiteral("RETR ") + InstallerFileName);
            QVERIFY(Retr > Log.lastIndexOf(QStringLiteral("TYPE I"), Retr) &&
                    Log.lastIndexOf(QStringLiteral("TYPE I"), Retr) > Log.indexOf(QStringLiteral("TYPE A")));
            // The version file and the installer came through one login.
            QCOMPARE(Log.filter(QRegularExpression(QStringLiteral("^USER "))).size(), 1);
        }
        // When the program does not end, neither the installer nor the marker may be left, and
        // Downloaded says whether the installer's RETR was still sent.
        if (Ended == 0) {
            QVERIFY(!QFileInfo::exists(Local));
            QVERIFY(!QFileInfo::exists(Marker));
            QCOMPARE(!Log.filter(QStringLiteral("RETR ") + InstallerFileName).isEmpty(), Downloaded);
        }
    }

    // Escape during the download stops it at once: nothing is kept, nothing started.
    void escapeCancelsDownload()
    {
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython, 64 * 1024));
        UseFtpPeer(Peer);
        // A 4 MB installer makes the download last long enough for the poll to catch it under way.
        const QString Local = OfferSignedInstaller(Peer, QByteArray(4 << 20, 'x'));
        TScriptedDialogs Dialogs;
        Dialogs.Expect(UpdateQuestion(QStringLiteral("2.2"), false), mrYes);
        auto Dlg = MakeForm<TfrmCheckForUpdates>();
        QTimer Poll;
        // Every 20 ms the poll checks the progress label; its first text means the download is
        // running, so Escape is sent once and the timer stops.
        connect(&Poll, &QTimer::timeout, Dlg.get(), [&] {
            if (Dlg->lblProgress->text().isEmpty())
                return;
            Poll.stop();
            QTest::keyClick(Dlg->lblStatus, Qt::Key_Escape);
        });
        Poll.start(20);
        Dlg->ShowModal();
        Dialogs.VerifyDone();
        // An inactive timer shows that Escape was sent before the form closed.
        QVERIFY(!Poll.isActive());
        QCOMPARE(FEnded, 0);
        QVERIFY(!QFileInfo::exists(Local));
        // Hidden files are listed too, so no partial or temporary file of the download may remain
        // in the update folder.
        QVERIFY(QDir(QFileInfo(Local).path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A server that sends more than it should, or sends it too slowly, is stopped with
    // the reason; nothing of the installer is kept and nothing is started.
    void installerLimits_data()
    {
        QTest::addColumn<QStringList>("Server");
        QTest::addColumn<qint64>("MaxSize");
        QTest::addColumn<int>("TimeLimit");
        QTest::addColumn<QString>("Cause");
        QTest::newRow("larger than our limit")
            << QStringList() << qint64(4096) << 3600
            << InstallerFileName + QStringLiteral(" is larger than 4096 bytes.");
        QTest::newRow("more than announced")
            << QStringList{QStringLiteral("--announce-size"), QStringLiteral("100")} << qint64(1) << 3600
            << InstallerFileName + QStringLiteral(" is larger than the 100 bytes the server announced.");
        QTest::newRow("data without end")
            << QStringList{QStringLiteral("--endless"), InstallerFileName} << qint64(3 << 20) << 3600
            << InstallerFileName + QStringLiteral(" is larger than 3145728 bytes.");
        QTest::newRow("dripping")
            << QStringList{QStringLiteral("--drip-after"), QStringLiteral("64")} << qint64(1 << 30) << 2
            << QStringLiteral("The transfer of ") + InstallerFileName +
                   QStringLiteral(" took longer than 2 seconds and was stopped.");
    }
    void installerLimits()
    {
        QFETCH(QStringList, Server);
        QFETCH(qint64, MaxSize);
        QFETCH(int, TimeLimit);
        QFETCH(QString, Cause);
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython, 0, false, 0, Server));
        UseFtpPeer(Peer);
        QTemporaryDir Dir;
        const QString Marker = Dir.filePath(QStringLiteral("ran"));
        // With "--endless" the peer makes up the installer's data itself, so nothing is put under
        // that name.
        const QString Local = OfferSignedInstaller(Peer, InstallerScript(Marker) + QByteArray(8192, '#'),
                                                   !Server.contains(QStringLiteral("--endless")));

        TScriptedDialogs Dialogs;
        Dialogs.Expect(UpdateQuestion(QStringLiteral("2.2"), false), mrYes);
        Dialogs.Expect(QString(), mrOk, mbOK, -2, mtError);
        auto Dlg = MakeForm<TfrmCheckForUpdates>();
        // "more than announced" keeps our own limit out of the way.
        Dlg->MaxInstallerSize = MaxSize > 1 ? MaxSize : qint64(1) << 30;
        Dlg->TransferTimeLimit = TimeLimit;
        Dlg->ShowModal();
        Dialogs.VerifyDone();
        const QString Error = Dialogs.Asked.last();
        // The message must match exactly: the fixed "FTP Problem." prefix followed by the row's
        // cause.
        QCOMPARE(Error, QStringLiteral("FTP Problem.\r\r") + Cause);
        QCOMPARE(FEnded, 0);
        QVERIFY(!QFileInfo::exists(Marker));
        QCOMPARE(QDir(QFileInfo(Local).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Every failure is "FTP Problem." with the cause, and the program goes on.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("VersionFile"); // null: not on the server
        QTest::addColumn<QString>("FtpPassword");    // empty: the right one
        QTest::addColumn<bool>("FtpServerUp");
        QTest::addColumn<bool>("FtpServerSet");
        QTest::addColumn<QString>("Cause");
        QTest::newRow("blank line") << QByteArray("\r\n2.2\r\n") << QString() << true << true
                                    << QStringLiteral("is empty");
        QTest::newRow("not a number") << QByteArray("1.2b\r\n") << QString() << true << true
                                      << QStringLiteral("\"1.2b\" in QuovadrelUECurrentVersion.txt is not valid");
        // A line not fit to be shown is not shown.
        QTest::newRow("binary line") << QByteArray("\x01\x02\xff<b>\r\n", 7) << QString() << true << true
                                     << QStringLiteral(
                                            "The first line of QuovadrelUECurrentVersion.txt is not a valid version.");
        // A 200,000-digit first line must be refused without being quoted in the message.
        QTest::newRow("long line") << QByteArray(200000, '9') + "\r\n"
                                   << QString() << true << true
                                   << QStringLiteral(
                                          "The first line of QuovadrelUECurrentVersion.txt is not a valid version.");
        // QByteArray() is null, so nothing is put and the version file is missing on the server.
        QTest::newRow("file missing") << QByteArray() << QString() << true << true << VersionFileName;
        QTest::newRow("login refused") << QByteArray() << QStringLiteral("not-it") << true << true
                                       << QStringLiteral("Login denied");
        // "onnect" matches the cause whether it begins with "Connect" or "connect".
        QTest::newRow("server down") << QByteArray() << QString() << false << true << QStringLiteral("onnect");
        QTest::newRow("no server set") << QByteArray() << QString() << true << false
                                       << QStringLiteral("No FTP server is set (setting \"FTP Server\").");
    }
    void failures()
    {
        QFETCH(QByteArray, VersionFile);
        QFETCH(QString, FtpPassword);
        QFETCH(bool, FtpServerUp);
        QFETCH(bool, FtpServerSet);
        QFETCH(QString, Cause);
        TFtpPeer Peer;
        QVERIFY(Peer.Start(FPython));
        UseFtpPeer(Peer);
        const auto Restore = qScopeGuard([] { RegWriteString(rrCurrentUser, RegName::FtpServer, QString()); });
        if (!VersionFile.isNull())
            Peer.Put(VersionFileName, VersionFile);
        if (!FtpPassword.isEmpty())
            RegWriteString(rrCurrentUser, RegName::FtpPassword, FtpPassword);
        // ClosedPort gives a port with no listener, so the connection is refused.
        if (!FtpServerUp)
            RegWriteInteger(rrCurrentUser, RegName::FtpPort, ClosedPort());
        if (!FtpServerSet)
            RegWriteString(rrCurrentUser, RegName::FtpServer, QString());
        TScriptedDialogs Dialogs;
        Dialogs.Expect(QString(), mrOk, mbOK, -2, mtError);
        RunCheck();
        Dialogs.VerifyDone();
        // Exactly one dialog: the failure ends the check without a follow-up question.
        QCOMPARE(Dialogs.Asked.size(), 1);
        const QString Error = Dialogs.Asked.at(0);
        QVERIFY2(Error.startsWith(QStringLiteral("FTP Problem.\r\r")) && Error.contains(Cause), qPrintable(Error));
        // The error must not reveal the FTP password, and stays under 300 characters however long
        // the offending input was.
        QVERIFY(!Error.contains(FtpTestPassword));
        QVERIFY2(Error.size() < 300, qPrintable(Error.left(300)));
        QCOMPARE(FEnded, 0);
    }
};

QV_TEST_MAIN(TestCheckForUpdates)
#include "tst_checkforupdates.moc"
