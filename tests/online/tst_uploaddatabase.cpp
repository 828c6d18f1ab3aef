// Upload Database from the main window, against real FTP and SMTP peers: the stored
// file, the notice mail, Cancel, the failures, and the database reopened afterwards.

#include "tests/common/TestData.h"
#include "../common/TestEnv.h"
#include "FtpPeer.h"
#include "SmtpPeer.h"
#include "data/Func.h"
#include "data/Global.h"
#include "data/MakerSettings.h"
#include "data/Settings.h"
#include "online/FormUploadDatabase.h"
#include "online/OnlineCommands.h"
#include "ui/shell/FormMain.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace {

// Support is stored as the support address for the mail peer, and the mail-failure text shown to
// the user starts with it.
const QString Support = QStringLiteral("support@maker.example");
// The fixed clock: every expected remote name ends in this moment written as "110305_140709"
// (yyMMdd_HHmmss).
const QDateTime When(QDate(2011, 3, 5), QTime(14, 7, 9));

// Reads a whole file, or returns an empty array if it can't be opened; outcomes() checks the
// content is non-empty so a failed read can't make the later byte comparison pass trivially.
QByteArray FileBytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace

class TestUploadDatabase : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;

    // Interpreter for the FTP peer, found once in initTestCase(); an empty path there skips every
    // test.
    QString FPython;
    QString FSmtpPython;

private slots:
    void initTestCase()
    {
        // Registers the online commands before any form is built.
        InstallOnlineCommands();
        FPython = FindFtpPython();
        FSmtpPython = FindPython();
        if (FPython.isEmpty() || FSmtpPython.isEmpty())
            QSKIP("python3 with pyftpdlib and aiosmtpd is not installed");
    }

    void remoteName_data()
    {
        QTest::addColumn<QString>("Computer");
        QTest::addColumn<QString>("User");
        QTest::addColumn<QString>("File");
        QTest::addColumn<QString>("Remote");
        // The plain case: computer, user, file base name and time stamp joined by underscores,
        // with the directory of the file dropped.
        QTest::newRow("plain") << "PC1" << "user1" << "/data/glossaries.qvdl2"
                               << "PC1_user1_glossaries.qvdl2_110305_140709";
        // Blanks and letters stay; control characters and path separators do not.
        QTest::newRow("blanks and line ends") << "my pc" << "a\r\nb" << "/x y/My Terms.qvdl2"
                                              << "my pc_a__b_My Terms.qvdl2_110305_140709";
        // Backslashes are replaced like slashes, while non-ASCII letters pass through unchanged.
        QTest::newRow("non-ASCII and slashes") << "Jürgen" << "dom\\u" << "/t/Wörter-1.db"
                                               << "Jürgen_dom_u_Wörter-1.db_110305_140709";
        // u, NEL, v becomes "u_v", and the tab and DEL in the file name each become one
        // underscore.
        QTest::newRow("tab, DEL and a C1 control") << "pc" << QString::fromUtf8("u\u0085v") << "/t/a\tb\x7f.db"
                                                   << "pc_u_v_a_b_.db_110305_140709";
        // Only the dot at the very start of the whole name becomes an underscore; the dot starting
        // ".x.db" later on is kept.
        QTest::newRow("leading dot") << ".." << "u" << "/t/.x.db" << "_._u_.x.db_110305_140709";
        QTest::newRow("punctuation kept") << "pc" << "o'neil" << "/t/a&b (1) #2.db"
                                          << "pc_o'neil_a&b (1) #2.db_110305_140709";
        // At most 200 bytes of UTF-8, cut between characters, the time kept.
        QTest::newRow("long, two-byte letters") << QString(300, QChar(0xE9)) << "u" << "/t/x.db"
                                                << QString(93, QChar(0xE9)) + "_110305_140709";
        // With four-byte letters, 46 × 4 + 14 = 198 bytes, and one more letter would make 202, so
        // the cut falls between whole characters below the limit.
        QTest::newRow("long, four-byte letters") << QString::fromUtf8("\U0001F600").repeated(100) << "u" << "/t/x.db"
                                                 << QString::fromUtf8("\U0001F600").repeated(46) + "_110305_140709";
    }
    void remoteName()
    {
        QFETCH(QString, Computer);
        QFETCH(QString, User);
        QFETCH(QString, File);
        QFETCH(QString, Remote);
        const QString Got = UploadRemoteName(Computer, User, File, When);
        QCOMPARE(Got, Remote);
        // The byte limit is checked on every row, not only the long ones.
        QVERIFY(Got.toUtf8().size() <= 200);
    }

    void mailBody()
    {
        // 3670016 bytes is 3.5 × 1048576, giving "3.5 MB". The reason's inner newline becomes
        // CRLF, its trailing newline disappears, and the sections are joined by bare CR pairs.
        QCOMPARE(UploadMailBody(QStringLiteral("first\nsecond\n"), 3670016, 7),
                 QStringLiteral("Upload Reason:\rfirst\r\nsecond\r\rDatabase Size = 3.5 MB\r\r7 Seconds To Upload"));
    }

    // Each outcome through Help > Upload Database: what the user is told, what the
    // servers hold afterwards, and the database open again.
    void outcomes_data()
    {
        // The upload account's rights on the server: store, rename, delete.
        QTest::addColumn<QString>("Rights");
        // Cancel is clicked as soon as the (slowed) transfer starts.
        QTest::addColumn<bool>("Cancel");
        // False points the mail override at a closed port, so sending fails but the upload itself
        // still counts.
        QTest::addColumn<bool>("MailServerUp");
        QTest::addColumn<QString>("FtpPassword"); // empty: the right one
        QTest::addColumn<bool>("FtpServerUp");
        QTest::addColumn<bool>("Uploaded");
        QTest::addColumn<QString>("MailError");    // said before the success, empty for none
        QTest::addColumn<int>("Mails");            // messages the support address gets
        QTest::addColumn<QString>("ErrorPattern"); // the error said when not uploaded
        const QString NotNotified =
            Support + QStringLiteral(" Not Notified Of Database Upload.  Please Notify In Separate Email.");
        const QString Aborted =
            QRegularExpression::anchoredPattern(QRegularExpression::escape(QStringLiteral("Upload Aborted By User!")));
        const QString FtpProblem = QStringLiteral("^") + QRegularExpression::escape(QStringLiteral("FTP Problem.\r\r"));
        // "efw" and "w" both succeed because a successful upload sends no rename or delete
        // command. The check for this is further down.
        QTest::newRow("uploaded") << QStringLiteral("efw") << false << true << QString() << true << true << QString()
                                  << 1 << QString();
        QTest::newRow("uploaded into a drop box")
            << QStringLiteral("w") << false << true << QString() << true << true << QString() << 1 << QString();
        QTest::newRow("mail fails") << QStringLiteral("efw") << false << false << QString() << true << true
                                    << NotNotified << 0 << QString();
        // Cancel rows differ only in whether the account holds "d", which decides whether the
        // partial file's DELE succeeds.
        QTest::newRow("cancelled") << QStringLiteral("ewd") << true << true << QString() << true << false << QString()
                                   << 0 << Aborted;
        QTest::newRow("cancelled, no right to delete")
            << QStringLiteral("w") << true << true << QString() << true << false << QString() << 0 << Aborted;
        QTest::newRow("login refused") << QStringLiteral("efw") << false << true << QStringLiteral("nope") << true
                                       << false << QString() << 0 << FtpProblem;
        QTest::newRow("server down") << QStringLiteral("efw") << false << true << QString() << false << false
                                     << QString() << 0 << FtpProblem;
    }
    void outcomes()
    {
        QFETCH(QString, Rights);
        QFETCH(bool, Cancel);
        QFETCH(bool, MailServerUp);
        QFETCH(QString, FtpPassword);
        QFETCH(bool, FtpServerUp);
        QFETCH(bool, Uploaded);
        QFETCH(QString, MailError);
        QFETCH(int, Mails);
        QFETCH(QString, ErrorPattern);
        TFtpPeer Ftp;
        // Cancel rows pass 4096 so the transfer is still running when the click tied to
        // TransferStarted arrives; other rows pass 0.
        QVERIFY(Ftp.Start(FPython, Cancel ? 4096 : 0, false, 0, {QStringLiteral("--upload-perm"), Rights}));
        TSmtpPeer Smtp;
        QVERIFY(Smtp.Start(FSmtpPython, false));
        UseFtpPeer(Ftp);
        RegWriteString(rrCurrentUser, RegName::SmtpServer, QStringLiteral("127.0.0.1"));
        RegWriteString(rrCurrentUser, RegName::SupportEmailAddress, Support);
        // The override lives until the end of the test function; when the mail server is "down",
        // the port handed over is one nothing listens on.
        TSmtpPortOverride MailTo(MailServerUp ? Smtp.Port() : ClosedPort());
        if (!FtpPassword.isEmpty())
            RegWriteString(rrCurrentUser, RegName::FtpPassword, FtpPassword);
        // A closed FTP port makes the connection itself fail, which is reported with the same "FTP
        // Problem." prefix as a refused login.
        if (!FtpServerUp)
            RegWriteInteger(rrCurrentUser, RegName::FtpPort, ClosedPort());

        QTemporaryDir Dir;
        const QString Db = Dir.filePath(QStringLiteral("My Terms.qvdl2"));
        TestDb().Create(Db);
        const QByteArray Content = FileBytes(Db);
        QVERIFY(Content.size() > 0);
        // Built from the values the modal handler injects (PC1, user1, When) and the database's
        // base name; the blank in "My Terms" is kept.
        const QString Remote = QStringLiteral("PC1_user1_My Terms.qvdl2_110305_140709");

        TScriptedDialogs Dialogs;
        auto Main = MakeForm<TfrmMain>(Test.Session);
        Main->RunStartUpOnShow = false;
        // The database must be open so the test can check it is closed during the upload and
        // reopened afterwards.
        Main->OpenDatabase(Db, false);
        // The guard closes the database even when a failed QVERIFY/QCOMPARE returns early.
        const auto Close = qScopeGuard([&] { Main->CloseDatabase(); });
        QCOMPARE(TestDb().FileName, Db);
        // Other windows opened with the database are closed, leaving the upload dialog as the
        // modal window the handler sees.
        for (TfrmBase *W : Main->OwnedWindows())
            W->CloseWindow();
        QCoreApplication::processEvents();

        // Scripted answers are consumed in order: a Yes/No confirmation answered Yes, then the
        // mail error if expected, then either the success message or an error.
        Dialogs.Expect(QString(), mrYes, mbYes | mbNo, -2, mtConfirmation);
        if (!MailError.isEmpty())
            Dialogs.Expect(MailError, mrOk, mbOK, -2, mtError);
        if (Uploaded)
            Dialogs.Expect(Db + QStringLiteral(" Uploaded Successfully."), mrOk, mbOK, -2, mtInformation);
        else
            Dialogs.Expect(QString(), mrOk, mbOK, -2, mtError);

        QString DatabaseDuringUpload = QStringLiteral("<not run>");
        int Result = -1;
        // Runs when a modal window appears; the upload form may be that window or a child of it.
        WhenModal([&](QWidget *W) {
            auto *Dlg = W->findChild<TfrmUploadDatabase *>();
            if (!Dlg)
                Dlg = qobject_cast<TfrmUploadDatabase *>(W);
            QVERIFY(Dlg);
            // Recorded while the dialog is up; the later comparison to an empty name shows the
            // database is closed for the whole upload.
            DatabaseDuringUpload = TestDb().FileName;
            // Clock, computer and user are set before Start so the remote name is the fixed Remote
            // value.
            Dlg->Clock = [] { return When; };
            Dlg->ComputerName = QStringLiteral("PC1");
            Dlg->UserName = QStringLiteral("user1");
            Dlg->edtFromEmailAddress->setText(QStringLiteral("me@example.org"));
            Dlg->memoEmailBody->setPlainText(QStringLiteral("Please look\nat it"));
            if (Cancel)
                connect(Dlg, &TfrmUploadDatabase::TransferStarted, Dlg, [Dlg] { Dlg->btnCancel->click(); });
            // The click returns after the attempt has finished, whether it succeeded, failed or
            // was aborted.
            Dlg->btnStart->click();
            // After a failure the dialog stays open for another try.
            if (Dlg->isVisible()) {
                QVERIFY(Dlg->btnStart->isEnabled());
                Dlg->btnCancel->click();
            }
            Result = Dlg->ModalResult();
        });
        Main->miHelpUploadDatabase->trigger();
        Dialogs.VerifyDone();
        QCOMPARE(DatabaseDuringUpload, QString());
        // Afterwards the same file is open again.
        QCOMPARE(TestDb().FileName, Db);

        const QString Stored = QDir(Ftp.Uploads()).filePath(Remote);
        QCOMPARE(Result, int(Uploaded ? mrOk : mrCancel));
        // Existence after a cancel depends on the delete right, so it is checked in the Cancel
        // block instead.
        if (!Cancel)
            QCOMPARE(QFileInfo::exists(Stored), Uploaded);
        QCOMPARE(Smtp.MessageCount(), Mails);
        if (Uploaded) {
            QCOMPARE(FileBytes(Stored), Content);
            const QStringList Log = Ftp.Commands();
            const int Stor = Log.indexOf(QStringLiteral("STOR ") + Remote);
            QVERIFY(Stor > 0 && Log.lastIndexOf(QStringLiteral("TYPE I"), Stor) >= 0);
            QVERIFY(Log.filter(QRegularExpression(QStringLiteral("^(RNFR|RNTO|DELE) "))).isEmpty());
            QVERIFY(Log.contains(QStringLiteral("USER ") + FtpUploadUser));
            // Exactly one file, hidden ones included, so no temporary or partial copy is left
            // beside it.
            QCOMPARE(QDir(Ftp.Uploads()).entryList(QDir::Files | QDir::Hidden), QStringList{Remote});
        }
        if (Cancel) {
            // The partial file is deleted where the account may delete it; a refusal is
            // no further error.
            QVERIFY(Ftp.Commands().contains(QStringLiteral("DELE ") + Remote));
            // The directory is empty only when the rights include 'd'; without it the refused DELE
            // leaves the partial file, and still only the Aborted error is shown.
            QCOMPARE(QDir(Ftp.Uploads()).entryList(QDir::Files | QDir::Hidden).isEmpty(), Rights.contains(QLatin1Char('d')));
        }
        if (Mails > 0) {
            // Messages are numbered from 1; only the first is inspected.
            const QByteArray Msg = Smtp.Message(1);
            QVERIFY(Msg.contains("\r\nSubject: " + Remote.toUtf8() + " Uploaded To FTP Server\r\n"));
            QVERIFY(Msg.contains("From: me@example.org\r\n"));
            // The notice goes to a single recipient.
            QCOMPARE(Smtp.Envelope(1).value(QStringLiteral("rcpt_tos")).toArray().size(), 1);
            // After quoted-printable decoding, the body shows CRLF where UploadMailBody writes
            // bare CRs, and the small test database gives a size below 1 MB.
            const QByteArray Body = DecodeQuotedPrintable(Msg);
            QVERIFY2(QRegularExpression(QStringLiteral("Upload Reason:\r\nPlease look\r\nat it\r\n\r\nDatabase Size = "
                                                       "0\\.\\d+ MB\r\n\r\n\\d+ Seconds To Upload"))
                         .match(QString::fromUtf8(Body))
                         .hasMatch(),
                     Body.constData());
        }
        if (!Uploaded) {
            // The last scripted dialog is the error. FtpProblem is anchored only at the start, so
            // details may follow it, while Aborted must match the whole text.
            const QString Error = Dialogs.Asked.last();
            QVERIFY2(QRegularExpression(ErrorPattern).match(Error).hasMatch(), qPrintable(Error));
        }
        // The From address is remembered in every row, including failed and cancelled uploads;
        // validation() shows that a refused start does not remember it.
        QCOMPARE(ReadFromEmailAddress(), QStringLiteral("me@example.org"));
    }

    // Cancel during an upload ends it within a few seconds, also when the server has
    // stopped answering mid-transfer (no reply on any connection, none closed); a
    // server that answers still gets the partial file deleted.
    void cancelEndsAtOnce_data()
    {
        QTest::addColumn<bool>("Hung");
        QTest::newRow("server answers") << false;
        QTest::newRow("server stopped answering") << true;
    }
    void cancelEndsAtOnce()
    {
        QFETCH(bool, Hung);
        TFtpPeer Ftp;
        QStringList Extra{QStringLiteral("--upload-perm"), QStringLiteral("ewd")};
        // The hung peer stops answering after 256 KiB on every connection, so the Cancel path must
        // not wait on server replies.
        if (Hung)
            Extra << QStringLiteral("--hang-after") << QString::number(256 * 1024);
        // Hung rows run unthrottled to reach the hang point quickly; the other row is limited to
        // 64 * 1024 so the transfer is still running at the click.
        QVERIFY(Ftp.Start(FPython, Hung ? 0 : 64 * 1024, false, 0, Extra));
        UseFtpPeer(Ftp);
        // Far more than the socket buffers between us and the server can hold (a sparse file).
        QTemporaryDir Dir;
        const QString Db = Dir.filePath(QStringLiteral("Big.qvdl2"));
        QFile File(Db);
        // Resizing an empty file to 256 MiB makes it sparse: large on paper but cheap to create.
        QVERIFY(File.open(QIODevice::WriteOnly) && File.resize(qint64(256) << 20));
        File.close();

        TScriptedDialogs Dialogs;
        Dialogs.Expect(QStringLiteral("Upload Aborted By User!"), mrOk, mbOK, -2, mtError);
        auto Dlg = MakeForm<TfrmUploadDatabase>();
        Dlg->DatabaseFile = Db;
        Dlg->ComputerName = QStringLiteral("PC1");
        Dlg->UserName = QStringLiteral("user1");
        Dlg->Clock = [] { return When; };
        Dlg->edtFromEmailAddress->setText(QStringLiteral("me@example.org"));
        Dlg->memoEmailBody->setPlainText(QStringLiteral("Please look"));

        // Once data moves (and the server has hung where it does), Cancel is clicked;
        // when the upload has ended, the idle dialog's Cancel closes it.
        QElapsedTimer SinceCancel;
        // Counts poll ticks after Cancel, which shows the event loop kept running while the upload
        // wound down.
        int TicksAfterCancel = 0;
        bool IdleAgain = false;
        QTimer Poll;
        // The poll runs every 20 ms from TransferStarted until the Start click returns.
        Poll.setInterval(20);
        connect(&Poll, &QTimer::timeout, Dlg.get(), [&] {
            // After the single Cancel click the handler only counts ticks, so Cancel is never
            // clicked twice from the timer.
            if (SinceCancel.isValid()) {
                ++TicksAfterCancel;
                return;
            }
            // For the hung server the click waits until the peer's command log shows "HUNG", so
            // Cancel meets a silent server.
            if (Hung && !Ftp.Commands().contains(QStringLiteral("HUNG")))
                return;
            SinceCancel.start();
            Dlg->btnCancel->click();
        });
        connect(Dlg.get(), &TfrmUploadDatabase::TransferStarted, &Poll, qOverload<>(&QTimer::start));
        WhenModal([&](QWidget *) {
            Dlg->btnStart->click();
            // The upload has ended by now; stopping the poll keeps the tick count limited to the
            // time between Cancel and this point.
            Poll.stop();
            // Start must be enabled again, showing the dialog went back to idle instead of
            // closing.
            IdleAgain = Dlg->btnStart->isEnabled();
            Dlg->btnCancel->click();
        });
        QCOMPARE(Dlg->ShowModal(), int(mrCancel));
        QVERIFY(SinceCancel.isValid());
        const qint64 Elapsed = SinceCancel.elapsed();
        // Measured from the Cancel click to the dialog's return, so a blocking wait on the hung
        // server would exceed the 5 s bound.
        QVERIFY2(Elapsed < 5000, qPrintable(QString::number(Elapsed) + QStringLiteral(" ms from Cancel to closed")));
        QVERIFY(IdleAgain);
        Dialogs.VerifyDone();

        const QString Remote = QStringLiteral("PC1_user1_Big.qvdl2_110305_140709");
        if (Hung) {
            // The window kept running while the delete was tried.
            QVERIFY(TicksAfterCancel > 0);
        } else {
            // When the server still answers, the partial file is deleted and the upload directory
            // ends empty.
            QVERIFY(Ftp.Commands().contains(QStringLiteral("DELE ") + Remote));
            QCOMPARE(QDir(Ftp.Uploads()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // A refused start says why and does nothing else: no connection to either
    // server, no address remembered, the dialog open for another try.
    void validation()
    {
        TFtpPeer Ftp;
        QVERIFY(Ftp.Start(FPython));
        TSmtpPeer Smtp;
        QVERIFY(Smtp.Start(FSmtpPython, false));
        UseFtpPeer(Ftp);
        RegWriteString(rrCurrentUser, RegName::SmtpServer, QStringLiteral("127.0.0.1"));
        RegWriteString(rrCurrentUser, RegName::SupportEmailAddress, Support);
        TSmtpPortOverride MailTo(Smtp.Port());
        // A known earlier address, so the test can see that neither refused start overwrites it.
        WriteFromEmailAddress(QStringLiteral("before@example.org"));
        QTemporaryDir Dir;
        const QString Db = Dir.filePath(QStringLiteral("Terms.qvdl2"));
        TestDb().Create(Db);

        TScriptedDialogs Dialogs;
        auto Dlg = MakeForm<TfrmUploadDatabase>();
        Dlg->DatabaseFile = Db;
        // Whitespace-only text counts as an empty address.
        Dlg->edtFromEmailAddress->setText(QStringLiteral("  "));
        Dlg->memoEmailBody->setPlainText(QStringLiteral("Please look"));
        Dialogs.Expect(QStringLiteral("Your Email Address Must Be Populated"), mrOk);
        Dlg->btnStart->click();
        Dlg->edtFromEmailAddress->setText(QStringLiteral("a@b.c"));
        // An empty reason is refused even though the address is now valid; each refusal shows
        // exactly one message.
        Dlg->memoEmailBody->clear();
        Dialogs.Expect(QStringLiteral("Reason For Uploading Database Must Be Populated"), mrOk);
        Dlg->btnStart->click();
        Dialogs.VerifyDone();

        // No command at all, not even a login, reached the FTP peer.
        QCOMPARE(Ftp.Commands(), QStringList());
        QCOMPARE(QDir(Ftp.Uploads()).entryList(QDir::Files), QStringList());
        QCOMPARE(Smtp.MessageCount(), 0);
        QCOMPARE(ReadFromEmailAddress(), QStringLiteral("before@example.org"));
        // mrNone with Start still enabled means the dialog stays open for another try.
        QCOMPARE(Dlg->ModalResult(), int(mrNone));
        QVERIFY(Dlg->btnStart->isEnabled());
    }
};

QV_TEST_MAIN(TestUploadDatabase)
#include "tst_uploaddatabase.moc"
