// Mail to the maker over SMTP, sent to a real aiosmtpd peer on 127.0.0.1.

#include "tests/common/DatabaseHost.h"
#include "tests/common/TestData.h"
#include "../common/TestData.h"
#include "../common/TestEnv.h"
#include "SmtpPeer.h"
#include "data/Global.h"
#include "data/MakerSettings.h"
#include "data/Settings.h"
#include "data/ZRXFunc.h"
#include "data/ZRXInfo.h"
#include "data/Func.h"
#include "data/TableClasses.h"
#include "online/FormSendEmail.h"
#include "online/OnlineCommands.h"
#include "ui/shell/FormMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>

#include <memory>

class TestSendEmail : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;

    // Path of a python3 that has aiosmtpd; every TSmtpPeer in this class is started with it.
    QString FPython;

private slots:
    void initTestCase()
    {
        // An empty result skips the whole class. A missing peer script fails instead, because the
        // check below is a QVERIFY.
        FPython = FindPython();
        if (FPython.isEmpty())
            QSKIP("python3 with aiosmtpd is not installed");
        QVERIFY(QFileInfo::exists(ScriptPath()));
    }
    // Runs before every test function, so each one starts after UseDatabaseHost.
    void init() { UseDatabaseHost(); }

    void oneRecipientNoAttachment()
    {
        TSmtpPeer Peer;
        // Here the second argument is false and AuthLog stays empty; the login tests pass true.
        QVERIFY(Peer.Start(FPython, false));
        // The body mixes CR LF and bare CR line ends, as the dialog's details block does.
        const QString Body = QStringLiteral("A\r\nB\r\n\r\r-----\r\rQuovadrel UE Information:\r  Version = 2.1\r");
        // Arguments as used here: port, host, user, password, to, cc, from, subject, body,
        // attachment. An attachment of three spaces counts as none, since no attachment part
        // arrives.
        SendEmail(Peer.Port(), QStringLiteral("127.0.0.1"), QString(), QString(), QStringLiteral("support@maker.example"),
                  QString(), QStringLiteral("user@example.org"), QStringLiteral("Quovadrel UE Comment"), Body,
                  QStringLiteral("   "));
        QCOMPARE(Peer.MessageCount(), 1);
        const QJsonObject Env = Peer.Envelope(1);
        QCOMPARE(Env.value(QStringLiteral("mail_from")).toString(), QStringLiteral("user@example.org"));
        // An empty cc adds no envelope recipient.
        QCOMPARE(Env.value(QStringLiteral("rcpt_tos")).toArray().size(), 1);
        QCOMPARE(Env.value(QStringLiteral("rcpt_tos")).toArray().at(0).toString(), QStringLiteral("support@maker.example"));
        const QByteArray Msg = Peer.Message(1);
        QVERIFY(Msg.contains("\r\nSubject: Quovadrel UE Comment\r\n"));
        QVERIFY(Msg.contains("\r\nTo: support@maker.example\r\n"));
        QVERIFY(Msg.contains("From: user@example.org\r\n"));
        // No Cc header is written when cc is empty.
        QVERIFY(!Msg.contains("\r\nCc:"));
        QVERIFY(!Msg.contains("Content-Disposition: attachment"));
        // Without an attachment the message is one UTF-8 text part.
        QVERIFY(Msg.contains("Content-Type: text/plain; charset=UTF-8"));
        QVERIFY(Peer.AuthLog().isEmpty());
        // Every CR, LF and CR LF of the body arrives as one CR LF line end.
        QVERIFY(DecodeQuotedPrintable(Msg).contains(
            "A\r\nB\r\n\r\n\r\n-----\r\n\r\nQuovadrel UE Information:\r\n  Version = 2.1\r\n"));
    }

    void copyAndAttachment()
    {
        TSmtpPeer Peer;
        QVERIFY(Peer.Start(FPython, false));
        QTemporaryDir Dir;
        const QString FileName = Dir.filePath(QStringLiteral("notes file.txt"));
        QByteArray Content;
        // Bytes 0 to 255 and then 0 to 43, so the base64 round trip covers every byte value.
        for (int I = 0; I < 300; ++I)
            Content += char(I % 256);
        {
            QFile F(FileName);
            QVERIFY(F.open(QIODevice::WriteOnly));
            F.write(Content);
        }
        // From carries a display name; the envelope sender below is only the bare address.
        SendEmail(Peer.Port(), QStringLiteral("127.0.0.1"), QString(), QString(), QStringLiteral("support@maker.example"),
                  QStringLiteral("copy@maker.example"), QStringLiteral("Jane Doe <jane@example.org>"),
                  QStringLiteral("Quovadrel UE Help"), QStringLiteral("Hello"), FileName);
        QCOMPARE(Peer.MessageCount(), 1);
        const QJsonObject Env = Peer.Envelope(1);
        QCOMPARE(Env.value(QStringLiteral("mail_from")).toString(), QStringLiteral("jane@example.org"));
        const QJsonArray Rcpt = Env.value(QStringLiteral("rcpt_tos")).toArray();
        // Envelope recipients come in order: To first, then Cc.
        QCOMPARE(Rcpt.size(), 2);
        QCOMPARE(Rcpt.at(0).toString(), QStringLiteral("support@maker.example"));
        QCOMPARE(Rcpt.at(1).toString(), QStringLiteral("copy@maker.example"));
        const QByteArray Msg = Peer.Message(1);
        QVERIFY(Msg.contains("\r\nCc: copy@maker.example\r\n"));
        QVERIFY(Msg.contains("From: Jane Doe <jane@example.org>\r\n"));
        QVERIFY(Msg.contains("Content-Type: multipart/mixed"));
        // The attachment part: disposition attachment, named by the full path, base64 of the file.
        const qsizetype Disp = Msg.indexOf("Content-Disposition: attachment");
        QVERIFY(Disp > 0);
        // The filename parameter is the full path, with its space kept inside the quotes.
        QVERIFY(Msg.indexOf("filename=\"" + FileName.toUtf8() + "\"", Disp) > 0);
        // The part's data starts after the blank line that ends its headers (+4 skips CR LF CR LF)
        // and ends at the CR LF before the next "--" boundary.
        const qsizetype Start = Msg.indexOf("\r\n\r\n", Disp) + 4;
        const qsizetype End = Msg.indexOf("\r\n--", Start);
        // Start > 4 rules out a failed search, since -1 + 4 gives 3.
        QVERIFY(Start > 4 && End > Start);
        QByteArray Encoded = Msg.mid(Start, End - Start);
        // Base64 comes wrapped in lines, so the CR LFs are removed before decoding.
        Encoded.replace("\r\n", "");
        QCOMPARE(QByteArray::fromBase64(Encoded), Content);
    }

    // The attachment's name cannot break the part's headers: control characters are
    // dropped, quotes, backslashes and non-ASCII names go out RFC 2231-encoded after
    // an ASCII fallback.
    void attachmentNames_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Fallback");
        // Fallback is the expected ASCII filename= value. Quotes, backslashes and non-ASCII
        // characters each become "_", while control characters are dropped outright. Encoded tells
        // whether a filename*= parameter must follow.
        QTest::addColumn<bool>("Encoded");
        QTest::newRow("plain") << "notes file.txt" << "notes file.txt" << false;
        QTest::newRow("quotes") << "say \"hi\".txt" << "say _hi_.txt" << true;
        QTest::newRow("backslash") << "back\\slash.txt" << "back_slash.txt" << true;
        // With CR LF dropped, "X-Injected" cannot start a header line of its own; what is left is
        // plain ASCII, so no encoded form is needed.
        QTest::newRow("CR LF") << "two\r\nX-Injected: 1.txt" << "twoX-Injected: 1.txt" << false;
        QTest::newRow("tab and DEL") << "tab\there\x7f.txt" << "tabhere.txt" << false;
        // Each non-ASCII character becomes one "_": "Ünïcødé ∑" gives "_n_c_d_ _".
        QTest::newRow("non-ASCII") << QStringLiteral("Ünïcødé ∑.txt") << "_n_c_d_ _.txt" << true;
        // The emoji is two UTF-16 units but gives one "_", and U+0085 is a control character, so
        // it is dropped: "_ .txt".
        QTest::newRow("outside the BMP") << QStringLiteral("😀 \u0085.txt") << "_ .txt" << true;
    }

    void attachmentNames()
    {
        QFETCH(QString, Name);
        QFETCH(QString, Fallback);
        QFETCH(bool, Encoded);
        TSmtpPeer Peer;
        QVERIFY(Peer.Start(FPython, false));
        QTemporaryDir Dir;
        const QString FileName = Dir.filePath(Name);
        // CR LF, 0x01 and 0xff in the content check that base64 keeps the raw bytes.
        const QByteArray Content("attached\r\n\x01\xff");
        {
            QFile F(FileName);
            QVERIFY(F.open(QIODevice::WriteOnly));
            F.write(Content);
        }
        SendEmail(Peer.Port(), QStringLiteral("127.0.0.1"), QString(), QString(), QStringLiteral("support@maker.example"),
                  QString(), QStringLiteral("user@example.org"), QStringLiteral("Quovadrel UE Help"),
                  QStringLiteral("Hello"), FileName);
        QCOMPARE(Peer.MessageCount(), 1);
        const QByteArray Msg = Peer.Message(1);
        QVERIFY(!Msg.contains("\r\nX-Injected"));
        // Exactly one disposition header, so no name could have added a second.
        QCOMPARE(Msg.count("Content-Disposition:"), 1);

        // The part's header block, folded lines joined.
        const qsizetype PartStart = Msg.lastIndexOf("\r\n--", Msg.indexOf("Content-Disposition:")) + 2;
        // The part's headers run up to the first blank line after the boundary.
        const qsizetype HeadersEnd = Msg.indexOf("\r\n\r\n", PartStart);
        QVERIFY(PartStart > 2 && HeadersEnd > PartStart);
        QByteArray Headers = Msg.mid(PartStart, HeadersEnd - PartStart);
        // Folded continuation lines are joined with a space, so the whole Content-Disposition
        // header ends up on one line.
        Headers.replace("\r\n ", " ").replace("\r\n\t", " ");
        // Every header byte must be printable ASCII or CR/LF; raw UTF-8 or a control character
        // fails this check.
        for (const char C : std::as_const(Headers))
            QVERIFY2((C >= 0x20 && C < 0x7F) || C == '\r' || C == '\n', Headers.constData());
        QByteArray Disposition;
        for (const QByteArray &Line : Headers.split('\n'))
            if (Line.startsWith("Content-Disposition:"))
                Disposition = Line.trimmed();
        // The path part is unchanged and only the file name is replaced by its fallback, joined
        // with "/".
        QByteArray Expected =
            "Content-Disposition: attachment; filename=\"" + (Dir.path() + QLatin1Char('/') + Fallback).toUtf8() + "\"";
        if (Encoded) {
            // The RFC 2231 parameter follows the quoted fallback, with the charset UTF-8 and an
            // empty language.
            const QByteArray Prefix = Expected + "; filename*=UTF-8''";
            QVERIFY2(Disposition.startsWith(Prefix), Disposition.constData());
            const QByteArray Value = Disposition.mid(Prefix.size());
            // Only attribute characters and % escapes are allowed, so no quote, space or semicolon
            // can end the value early.
            static const QRegularExpression AttrChars(QStringLiteral("^[A-Za-z0-9!#$&+\\-.^_`|~%]+$"));
            QVERIFY2(AttrChars.match(QString::fromLatin1(Value)).hasMatch(), Value.constData());
            QString Clean = FileName;
            // U+0085 is dropped from the encoded name as well, so it is removed from the expected
            // path.
            Clean.remove(QChar(0x85));
            QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(Value)), Clean);
        } else {
            QCOMPARE(Disposition, Expected);
        }

        const qsizetype End = Msg.indexOf("\r\n--", HeadersEnd);
        QByteArray Body = Msg.mid(HeadersEnd + 4, End - HeadersEnd - 4);
        Body.replace("\r\n", "");
        // The body decodes back to the exact bytes, whatever the name was.
        QCOMPARE(QByteArray::fromBase64(Body), Content);
    }

    void authLoginWithSenderAccount()
    {
        TSmtpPeer Peer;
        // With true, the peer expects a login, and AuthLog records one line per attempt.
        QVERIFY(Peer.Start(FPython, true));
        SendEmail(Peer.Port(), QStringLiteral("127.0.0.1"), SenderUser, SenderPassword,
                  QStringLiteral("support@maker.example"), QString(), QStringLiteral("user@example.org"),
                  QStringLiteral("Quovadrel UE Request"), QStringLiteral("Body"), QString());
        // Exactly one AUTH LOGIN, with the user name and its result.
        QCOMPARE(Peer.AuthLog(), QStringLiteral("LOGIN ") + SenderUser + QStringLiteral(" ok\n"));
        QCOMPARE(Peer.MessageCount(), 1);
    }

    // Which mail servers are this machine, where a password may go without encryption.
    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("Host");
        QTest::addColumn<bool>("Loopback");
        // The whole 127/8 block, "localhost" in any case or with a final dot, and bracketed IPv6
        // loopback forms, including the long and the IPv4-mapped ones, count as this machine.
        // Names that only begin with localhost or 127, and the any-addresses, do not.
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("elsewhere in 127/8") << "127.45.6.7" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("localhost in capitals") << "LocalHost" << true;
        QTest::newRow("localhost with a final dot") << "localhost." << true;
        QTest::newRow("IPv6 loopback") << "[::1]" << true;
        QTest::newRow("IPv6 loopback written long") << "[0:0:0:0:0:0:0:1]" << true;
        QTest::newRow("IPv4-mapped loopback") << "[::ffff:127.0.0.1]" << true;
        QTest::newRow("a mail server") << "mail.maker.example" << false;
        QTest::newRow("a private address") << "10.0.0.1" << false;
        QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
        QTest::newRow("any address") << "0.0.0.0" << false;
        QTest::newRow("a name beginning with localhost") << "localhost.maker.example" << false;
        QTest::newRow("a name beginning with 127") << "127.0.0.1.maker.example" << false;
        QTest::newRow("a name ending in localhost") << "mylocalhost" << false;
        QTest::newRow("IPv6 address elsewhere") << "[2001:db8::1]" << false;
        QTest::newRow("IPv6 any address") << "[::]" << false;
        QTest::newRow("empty") << "" << false;
    }
    void loopbackHosts()
    {
        QFETCH(QString, Host);
        QFETCH(bool, Loopback);
        QCOMPARE(IsLoopbackHost(Host), Loopback);
    }

    // A password goes to another machine only over an encrypted connection: a server
    // that offers none, or cannot start it, gets neither the password nor the mail.
    // The peer runs here, but is reached under a name of another machine.
    void passwordOnlyEncrypted_data()
    {
        // From the row names: true makes the peer answer STARTTLS with 454, and false means it
        // offers no STARTTLS at all.
        QTest::addColumn<bool>("RefuseTls");
        QTest::addColumn<bool>("Account");
        QTest::newRow("no STARTTLS offered") << false << true;
        QTest::newRow("STARTTLS answered 454") << true << true;
        QTest::newRow("no STARTTLS, no account") << false << false;
    }
    void passwordOnlyEncrypted()
    {
        QFETCH(bool, RefuseTls);
        QFETCH(bool, Account);
        TSmtpPeer Peer;
        QVERIFY(Peer.Start(FPython, Account, RefuseTls));
        // A host name that is not loopback, so a password needs encryption; ResolveHostTo below
        // makes that name reach the peer on the loopback address.
        TEmailTransfer Mail(Peer.Port(), QStringLiteral("mail.maker.example"), Account ? SenderUser : QString(),
                            Account ? SenderPassword : QString(), QStringLiteral("support@maker.example"), QString(),
                            QStringLiteral("user@example.org"), QStringLiteral("S"), QStringLiteral("Body"), QString());
        Mail.ResolveHostTo(QStringLiteral("127.0.0.1"));
        // ErrorOf returns the raised error's text, or an empty string when Send succeeds.
        const QString Error = ErrorOf([&] { Mail.Send(); });
        // With an account the send stops before AUTH and before any mail. Without one, sending
        // unencrypted is allowed and the mail is delivered.
        if (Account) {
            QCOMPARE(Error, QStringLiteral("The Mail Server Offers No Encrypted Connection, So The Password Was Not Sent"));
            QCOMPARE(Peer.AuthLog(), QString());
            QCOMPARE(Peer.MessageCount(), 0);
        } else {
            QCOMPARE(Error, QString());
            QCOMPARE(Peer.MessageCount(), 1);
        }
    }

    void wrongPasswordRefused()
    {
        TSmtpPeer Peer;
        QVERIFY(Peer.Start(FPython, true));
        const QString Error = ErrorOf([&] {
            SendEmail(Peer.Port(), QStringLiteral("127.0.0.1"), SenderUser, QStringLiteral("wrong"),
                      QStringLiteral("support@maker.example"), QString(), QStringLiteral("user@example.org"),
                      QStringLiteral("Quovadrel UE Request"), QStringLiteral("Body"), QString());
        });
        // The server's refusal, not the time-out of a server that never answers.
        QCOMPARE(Error, QStringLiteral("Login denied"));
        // The peer logged one refused login, and no message was accepted.
        QCOMPARE(Peer.AuthLog(), QStringLiteral("LOGIN ") + SenderUser + QStringLiteral(" refused\n"));
        QCOMPARE(Peer.MessageCount(), 0);
    }

    void refusedBeforeConnecting_data()
    {
        QTest::addColumn<QString>("Host");
        QTest::addColumn<QString>("From");
        QTest::addColumn<QString>("Subject");
        QTest::addColumn<QString>("Attachment");
        QTest::addColumn<QString>("Expected");
        // Each row is refused before any connection: no host or a blank host, a CR or LF in the
        // subject or sender that would start a header of its own, or an attachment that cannot be
        // opened.
        QTest::newRow("no host") << QString() << "a@b.c" << "S" << QString()
                                 << "No Mail Server Is Set Up (Setting \"SMTP Server\")";
        QTest::newRow("blank host") << "  " << "a@b.c" << "S" << QString()
                                    << "No Mail Server Is Set Up (Setting \"SMTP Server\")";
        QTest::newRow("CR in subject") << "127.0.0.1" << "a@b.c" << "S\rBcc: x@y.z" << QString()
                                       << "The Email Subject Must Not Contain Line Breaks";
        QTest::newRow("LF in subject") << "127.0.0.1" << "a@b.c" << "S\nX" << QString()
                                       << "The Email Subject Must Not Contain Line Breaks";
        QTest::newRow("LF in from") << "127.0.0.1" << "a@b.c\nBcc: x@y.z" << "S" << QString()
                                    << "The Sender's Email Address Must Not Contain Line Breaks";
        QTest::newRow("missing attachment") << "127.0.0.1" << "a@b.c" << "S" << "/nonexistent/file.txt"
                                            << "Cannot Open File '/nonexistent/file.txt'";
    }

    void refusedBeforeConnecting()
    {
        QFETCH(QString, Host);
        QFETCH(QString, From);
        QFETCH(QString, Subject);
        QFETCH(QString, Attachment);
        QFETCH(QString, Expected);
        // The peer is running and reachable at the rows' host, so a count of zero shows the
        // refusal came before sending, not from a failed connection.
        TSmtpPeer Peer;
        QVERIFY(Peer.Start(FPython, false));
        const QString Error = ErrorOf([&] {
            SendEmail(Peer.Port(), Host, QString(), QString(), QStringLiteral("support@maker.example"), QString(), From,
                      Subject, QStringLiteral("Body"), Attachment);
        });
        QCOMPARE(Error, Expected);
        QCOMPARE(Peer.MessageCount(), 0);
    }

    void serverDown()
    {
        // A port that was free a moment ago: nothing listens there.
        int Port = 0;
        {
            QTcpServer S;
            // Port 0 lets the system pick a free port; the server closes at the end of the block,
            // so nothing listens there afterwards.
            QVERIFY(S.listen(QHostAddress::LocalHost, 0));
            Port = S.serverPort();
        }
        const QString Error = ErrorOf([&] {
            SendEmail(Port, QStringLiteral("127.0.0.1"), SenderUser, SenderPassword, QStringLiteral("support@maker.example"),
                      QString(), QStringLiteral("user@example.org"), QStringLiteral("S"), QStringLiteral("Body"),
                      QString());
        });
        QVERIFY2(!Error.isEmpty(), "sending to a closed port must fail");
        // The failure text must never echo the password.
        QVERIFY(!Error.contains(SenderPassword));
    }

    void makerSettingsDefaultEmpty()
    {
        // With nothing stored, all five settings read empty.
        QCOMPARE(ReadSmtpServer(), QString());
        QCOMPARE(ReadSmtpUserName(), QString());
        QCOMPARE(ReadSmtpPassword(), QString());
        QCOMPARE(ReadSupportEmailAddress(), QString());
        QCOMPARE(ReadSupportEmailCCAddress(), QString());
        RegWriteString(rrCurrentUser, QStringLiteral("SMTP Server"), QStringLiteral("mail.maker.example"));
        RegWriteString(rrCurrentUser, QStringLiteral("Support Email CC Address"), QStringLiteral("cc@maker.example"));
        QCOMPARE(ReadSmtpServer(), QStringLiteral("mail.maker.example"));
        QCOMPARE(ReadSupportEmailCCAddress(), QStringLiteral("cc@maker.example"));
        // Cleared again so later tests see the server and CC unset.
        RegWriteString(rrCurrentUser, QStringLiteral("SMTP Server"), QString());
        RegWriteString(rrCurrentUser, QStringLiteral("Support Email CC Address"), QString());
    }
    // ---- the Send Email dialog

    void dialogStartsFromRememberedAddress()
    {
        // The stored From address is filled into the new dialog.
        WriteFromEmailAddress(QStringLiteral("me@example.org"));
        auto Dlg = MakeForm<TfrmSendEmail>();
        QCOMPARE(Dlg->Caption(), QStringLiteral("Send Email"));
        QCOMPARE(Dlg->HelpContext(), 90);
        QCOMPARE(Dlg->edtFromEmailAddress->text(), QStringLiteral("me@example.org"));
        QCOMPARE(Dlg->cmbTypeOfEmail->currentText(), QStringLiteral("Comment"));
        // Three preset types, and the box is editable, so a typed type such as "Question" ends up
        // in the subject.
        QCOMPARE(Dlg->cmbTypeOfEmail->count(), 3);
        QCOMPARE(Dlg->cmbTypeOfEmail->itemText(2), QStringLiteral("Help"));
        QVERIFY(Dlg->cmbTypeOfEmail->isEditable());
        QVERIFY(!Dlg->chbSendDatabaseDetails->isChecked());
        QCOMPARE(Dlg->chbSendDatabaseDetails->text(), QStringLiteral("Send Opened Database Details"));
        QVERIFY(Dlg->lblFileToAttach->text().isEmpty());
        QCOMPARE(Dlg->btnOk->toolTip(), QStringLiteral("Send Email"));
        QCOMPARE(Dlg->btnCancel->toolTip(), QStringLiteral("Cancel Email Send"));
    }

    void dialogValidates_data()
    {
        QTest::addColumn<QString>("Address");
        QTest::addColumn<QString>("Message");
        QTest::addColumn<QString>("Expected");
        QTest::newRow("empty address") << "" << "Hi" << "Your Email Address Must Be Populated";
        QTest::newRow("blank address") << "   " << "Hi" << "Your Email Address Must Be Populated";
        QTest::newRow("empty message") << "a@b.c" << "" << "Email Message Must Be Populated";
        QTest::newRow("blank message") << "a@b.c" << " \n  " << "Email Message Must Be Populated";
    }

    void dialogValidates()
    {
        QFETCH(QString, Address);
        QFETCH(QString, Message);
        QFETCH(QString, Expected);
        WriteFromEmailAddress(QStringLiteral("old@example.org"));
        auto Dlg = MakeForm<TfrmSendEmail>();
        Dlg->edtFromEmailAddress->setText(Address);
        Dlg->memoEmailBody->setPlainText(Message);
        // btnOkClick is called directly, so its error reaches ErrorOf.
        QCOMPARE(ErrorOf([&] { Dlg->btnOkClick(); }), Expected);
        QCOMPARE(ReadFromEmailAddress(), QStringLiteral("old@example.org"));
    }

    void attachFileChoice()
    {
        TScriptedDialogs Dialogs;
        // The file dialogs are routed to the script until the reset at the end.
        SetUserDialogs(&Dialogs);
        auto Dlg = MakeForm<TfrmSendEmail>();
        Dialogs.ExpectFileName(QStringLiteral("/tmp/some file.txt"));
        Dlg->btnAttachFile->click();
        QCOMPARE(Dlg->lblFileToAttach->text(), QStringLiteral("/tmp/some file.txt"));
        // An empty answer clears the label, so cancelling the choice drops the earlier attachment.
        Dialogs.ExpectFileName(QString());
        Dlg->btnAttachFile->click();
        QCOMPARE(Dlg->lblFileToAttach->text(), QString());
        Dialogs.VerifyDone();
        SetUserDialogs(nullptr);
    }

    void bodyWithSystemDetails()
    {
        // 2147483648 bytes is 2 GB exactly. 1000000000 / 1073741824 = 0.9313, shown as "0.931".
        // 67108864 bytes is 0.0625 GB, shown as "0.062", and 1610612736 bytes is 1.5 GB.
        SetMemoryReader([](qint64 &Total, qint64 &Available) {
            Total = 2147483648LL;
            Available = 1000000000LL;
            return true;
        });
        SetDiskReader([](const QString &, qint64 &Size, qint64 &Free) {
            Size = 67108864LL;
            Free = 1610612736LL;
            return true;
        });
        auto Dlg = MakeForm<TfrmSendEmail>();
        Dlg->memoEmailBody->setPlainText(QStringLiteral("A\nB"));
        const QString Body = Dlg->BuildBody();
        // The readers are reset before the comparison, which may return early.
        SetMemoryReader(nullptr);
        SetDiskReader(nullptr);
        // The user's "\n" becomes CR LF, while the details block uses bare CR. The version line is
        // built as major.minor.0.build.
        const QString Expected =
            QStringLiteral("A\r\nB\r\n\r\r---------------------------------\r\rQuovadrel UE Information:\r  Version = ") +
            AppInfo.FileVersion + QStringLiteral("\r  Path = ") + AppInfo.ExeFolder +
            QStringLiteral("\r\rSystem Information:\r  Platform = ") + SysInfo.Computer.Platform.OSName +
            QStringLiteral("\r  Version = ") + QString::number(SysInfo.Computer.Platform.MajorVersion) + QLatin1Char('.') +
            QString::number(SysInfo.Computer.Platform.MinorVersion) + QStringLiteral(".0.") +
            QString::number(SysInfo.Computer.Platform.BuildNumber) + QStringLiteral("\r  Computer Name = ") +
            SysInfo.Computer.Name + QStringLiteral("\r  User Name = ") + SysInfo.UserName +
            QStringLiteral("\r  Total Memory = 2 GB\r  Free Memory = ") + EmailNumberText(0.931) +
            QStringLiteral(" GB\r  Total C Drive Space = ") + EmailNumberText(0.062) +
            QStringLiteral(" GB\r  Free C Drive Space = ") + EmailNumberText(1.5) + QStringLiteral(" GB\r  Language = ") +
            SysInfo.LanguageName + QStringLiteral("\r\r");
        QCOMPARE(Body, Expected);
    }

    void bodyWithDatabaseDetails()
    {
        QTemporaryDir Dir;
        const QString File = Dir.filePath(QStringLiteral("mail.qvdl2"));
        OpenNewDatabase(File);
        NewGlossary(QStringLiteral("Zoology"), {QStringLiteral("English")});
        // Only Legal gets rows, two of them; the other two glossaries stay empty.
        const int Legal = NewGlossary(QStringLiteral("Legal"), {QStringLiteral("English")});
        NewGlossary(QStringLiteral("Empty"), {QStringLiteral("English")});
        AddExpressionRows(Legal, {{QStringLiteral("court")}, {QStringLiteral("judge")}});
        QString Body;
        AppendEmailDatabaseDetails(TestDb(), Body);
        // The size is worked out from the file's real byte count with the same helpers, since that
        // count depends on the database file.
        const QString Size = EmailNumberText(EmailSizeInMB(QFileInfo(File).size()));
        // Glossaries are listed by name (Empty, Legal, Zoology), not in the order they were
        // created.
        QCOMPARE(Body,
                 QStringLiteral("Database Information:\r  Name = ") + TestDb().FileName + QStringLiteral("\r  Size = ")
                     + Size
                     + QStringLiteral(" MB\r  Number Of Glossaries = 3\r  Glossary Listing:\r"
                                      "    'Empty' = 0 Records\r    'Legal' = 2 Records\r    'Zoology' = 0 Records\r"));
        // Ticked without an open database: the body ends after the Language line.
        TestDb().Close();
        auto Dlg = MakeForm<TfrmSendEmail>();
        Dlg->memoEmailBody->setPlainText(QStringLiteral("X"));
        Dlg->chbSendDatabaseDetails->setChecked(true);
        // Ticked but with no database open, no database section is added.
        QVERIFY(Dlg->BuildBody().endsWith(QStringLiteral("  Language = ") + SysInfo.LanguageName +
                                          QStringLiteral("\r\r")));
    }

    void emailNumbers_data()
    {
        QTest::addColumn<double>("Value");
        QTest::addColumn<QString>("Expected");
        // At most three decimals, with trailing zeros dropped: 2.0 gives "2". 1572864 / 1048576 =
        // 1.5, and 65536 bytes = 0.0625 MB, which rounds half to even to 0.062.
        QTest::newRow("1.5") << 1.5 << "1.5";
        QTest::newRow("2") << 2.0 << "2";
        QTest::newRow("1.998") << 1.998 << "1.998";
        QTest::newRow("big") << 12345.678 << "12345.678";
        QTest::newRow("1572864 bytes") << EmailSizeInMB(1572864) << "1.5";
        QTest::newRow("2 MB") << EmailSizeInMB(2 * 1024 * 1024) << "2";
        QTest::newRow("tie to even") << EmailSizeInMB(65536) << "0.062";
    }

    void emailNumbers()
    {
        QFETCH(double, Value);
        QFETCH(QString, Expected);
        // The C locale keeps "." as the decimal point on any machine.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(EmailNumberText(Value), Expected);
    }

    void dialogSendsMail()
    {
        TSmtpPeer Peer;
        QVERIFY(Peer.Start(FPython, true));
        RegWriteString(rrCurrentUser, QStringLiteral("SMTP Server"), QStringLiteral("127.0.0.1"));
        RegWriteString(rrCurrentUser, QStringLiteral("SMTP User Name"), SenderUser);
        RegWriteString(rrCurrentUser, QStringLiteral("SMTP Password"), SenderPassword);
        RegWriteString(rrCurrentUser, QStringLiteral("Support Email Address"), QStringLiteral("support@maker.example"));
        RegWriteString(rrCurrentUser, QStringLiteral("Support Email CC Address"), QStringLiteral("copy@maker.example"));
        // For the scope of this object, sending goes to the peer's port.
        TSmtpPortOverride Port(Peer.Port());
        auto Dlg = MakeForm<TfrmSendEmail>();
        // The spaces are kept when the address is saved, as checked below.
        Dlg->edtFromEmailAddress->setText(QStringLiteral(" me@example.org "));
        Dlg->cmbTypeOfEmail->setEditText(QStringLiteral("Question"));
        Dlg->memoEmailBody->setPlainText(QStringLiteral("Hello"));
        bool BusyWhileSending = false;
        // The callback runs once the dialog is modal. Right after the click the dialog is already
        // Busy and Sending with OK disabled, so the sending goes on after the click has returned.
        WhenModal([&](QWidget *) {
            Dlg->btnOk->click();
            BusyWhileSending = Dlg->Busy() && Dlg->Sending() && !Dlg->btnOk->isEnabled();
        });
        // The sent mail's result, coming back from the worker, closes the dialog.
        QCOMPARE(Dlg->ShowModal(), int(mrOk));
        QVERIFY(BusyWhileSending);
        QCOMPARE(ReadFromEmailAddress(), QStringLiteral(" me@example.org "));
        QCOMPARE(Peer.MessageCount(), 1);
        QCOMPARE(Peer.AuthLog(), QStringLiteral("LOGIN ") + SenderUser + QStringLiteral(" ok\n"));
        const QByteArray Msg = Peer.Message(1);
        QVERIFY(Msg.contains("\r\nSubject: Quovadrel UE Question\r\n"));
        QVERIFY(Msg.contains("\r\nCc: copy@maker.example\r\n"));
        // The "Hello" line ends in CR LF, followed by the details block.
        QVERIFY(DecodeQuotedPrintable(Msg).contains("Hello\r\n\r\n\r\n---------------------------------\r\n"));
        QVERIFY(!Dlg->Busy());
    }

    void dialogWrapsFailure()
    {
        // An empty server makes the send fail once validation has passed.
        RegWriteString(rrCurrentUser, QStringLiteral("SMTP Server"), QString());
        auto Dlg = MakeForm<TfrmSendEmail>();
        Dlg->edtFromEmailAddress->setText(QStringLiteral("me2@example.org"));
        Dlg->memoEmailBody->setPlainText(QStringLiteral("Hello"));
        // The inner error gets the "Email Send Failed." prefix and two CRs.
        QCOMPARE(ErrorOf([&] { Dlg->btnOkClick(); }),
                 QStringLiteral("Email Send Failed.\r\rNo Mail Server Is Set Up (Setting \"SMTP Server\")"));
        // The address is saved even though sending failed, because saving comes after validation.
        QCOMPARE(ReadFromEmailAddress(), QStringLiteral("me2@example.org"));
        // The status is cleared, the dialog is not busy, and the body is kept for another try.
        QCOMPARE(Dlg->StatusText(1), QString());
        QVERIFY(!Dlg->Busy());
        QCOMPARE(Dlg->memoEmailBody->toPlainText(), QStringLiteral("Hello"));
    }

    void dialogServerDown()
    {
        int Port = 0;
        {
            QTcpServer S;
            QVERIFY(S.listen(QHostAddress::LocalHost, 0));
            Port = S.serverPort();
        }
        RegWriteString(rrCurrentUser, QStringLiteral("SMTP Server"), QStringLiteral("127.0.0.1"));
        RegWriteString(rrCurrentUser, QStringLiteral("Support Email Address"), QStringLiteral("support@maker.example"));
        TSmtpPortOverride Override(Port);
        TScriptedDialogs Dialogs;
        // Exactly one error box is expected; its text is read from Asked below.
        Dialogs.Expect(QString(), mrOk, mbOK, -2, mtError);
        auto Dlg = MakeForm<TfrmSendEmail>();
        Dlg->edtFromEmailAddress->setText(QStringLiteral("me@example.org"));
        Dlg->memoEmailBody->setPlainText(QStringLiteral("Hello"));
        // SendDone carries a bool; the spy waits up to 60 seconds for the failed connection to be
        // reported.
        QSignalSpy Done(Dlg.get(), &TfrmSendEmail::SendDone);
        Dlg->btnOkClick();
        QVERIFY(Done.wait(60000));
        // false means the mail was not sent.
        QCOMPARE(Done.at(0).at(0).toBool(), false);
        const QString Error = Dialogs.Asked.value(0);
        QVERIFY2(Error.startsWith(QStringLiteral("Email Send Failed.\r\r")), qPrintable(Error));
        // More than the 20-character prefix, so the underlying reason is included.
        QVERIFY(Error.size() > 20);
        QCOMPARE(Dlg->StatusText(1), QString());
        QVERIFY(!Dlg->Busy());
        // OK is enabled again so the user can retry.
        QVERIFY(Dlg->btnOk->isEnabled());
        Dialogs.VerifyDone();
        RegWriteString(rrCurrentUser, QStringLiteral("SMTP Server"), QString());
    }

    // A server that accepts and never greets: the event loop keeps running while the
    // dialog waits, the dialog refuses to close, and freeing it abandons the mail.
    void silentServerLeavesTheWindowRunning()
    {
        TSmtpPeer Peer;
        // The silent peer accepts connections but never sends a greeting.
        QVERIFY(Peer.StartSilent(FPython));
        RegWriteString(rrCurrentUser, QStringLiteral("SMTP Server"), QStringLiteral("127.0.0.1"));
        RegWriteString(rrCurrentUser, QStringLiteral("Support Email Address"), QStringLiteral("support@maker.example"));
        auto Restore = qScopeGuard([] { RegWriteString(rrCurrentUser, QStringLiteral("SMTP Server"), QString()); });
        TSmtpPortOverride Override(Peer.Port());
        TScriptedDialogs Dialogs;
        auto Dlg = MakeForm<TfrmSendEmail>();
        Dlg->edtFromEmailAddress->setText(QStringLiteral("me@example.org"));
        Dlg->memoEmailBody->setPlainText(QStringLiteral("Hello"));
        QSignalSpy Done(Dlg.get(), &TfrmSendEmail::SendDone);

        // A real click, so the send starts and the test goes on while it waits.
        Dlg->btnOk->click();
        QVERIFY(Dlg->Sending());
        int Ticks = 0;
        QTimer Timer;
        connect(&Timer, &QTimer::timeout, [&] { ++Ticks; });
        Timer.start(10);
        // QTRY_VERIFY runs the event loop; three timer ticks show the loop keeps running during
        // the send.
        QTRY_VERIFY(Ticks >= 3);
        QVERIFY(Dlg->Sending());
        QVERIFY(Dlg->Busy());
        QCOMPARE(Dlg->StatusText(1), QStringLiteral("Sending Email ..."));
        QVERIFY(!Dlg->btnOk->isEnabled());
        QVERIFY(!Dlg->btnCancel->isEnabled());
        // CloseWindow refuses while a send is in progress.
        QVERIFY(!Dlg->CloseWindow());
        QCOMPARE(Done.size(), 0);

        // Freeing the dialog mid-send; processEvents delivers anything queued, and SendDone must
        // still not fire, nor any dialog appear.
        Dlg.reset();
        QCoreApplication::processEvents();
        QCOMPARE(Done.size(), 0);
        Dialogs.VerifyDone();
    }
    void helpMenuOpensDialog()
    {
        // Resets the hooks and installs them again, so SendEmail is the real command whatever
        // earlier tests left behind.
        OnlineCommands = TOnlineCommands();
        InstallOnlineCommands();
        QVERIFY(bool(OnlineCommands.SendEmail));
        bool Seen = false;
        QWidget *Focused = nullptr;
        WhenModal([&](QWidget *Modal) {
            auto *Form = Modal->findChild<TfrmSendEmail *>();
            Seen = Form != nullptr;
            // The focus comes once the window system has made the dialog active.
            if (!QTest::qWaitFor([Modal] { return Modal->isAncestorOf(QApplication::focusWidget()); }, ModalPatience))
                qWarning("the dialog did not get the focus");
            // The focus must be in the message body once the dialog is active.
            Focused = QApplication::focusWidget();
            // Escape closes the form; when no form is found, the modal window is closed so that
            // the test does not hang.
            if (Form)
                QTest::keyClick(Form->memoEmailBody, Qt::Key_Escape);
            else
                Modal->close();
        });
        // Runs modally and returns after the callback above has closed the dialog.
        OnlineCommands.SendEmail();
        QVERIFY(Seen);
        QVERIFY(Focused && Focused->objectName() == QStringLiteral("memoEmailBody"));
    }
    void databaseDetailsProblemStillSends()
    {
        TScriptedDialogs Dialogs;
        SetUserDialogs(&Dialogs);
        QTemporaryDir Dir;
        OpenNewDatabase(Dir.filePath(QStringLiteral("broken.qvdl2")));
        // With the GLOS table dropped, reading the glossary details fails.
        TestDb().Connection->ExecDirect(QStringLiteral("drop table GLOS"));
        Dialogs.Expect(QString(), mrOk, mbOK, -2, mtError);
        auto Dlg = MakeForm<TfrmSendEmail>();
        Dlg->memoEmailBody->setPlainText(QStringLiteral("X"));
        Dlg->chbSendDatabaseDetails->setChecked(true);
        // BuildBody reports the problem in one error box and still returns a body.
        const QString Body = Dlg->BuildBody();
        QCOMPARE(Dialogs.Asked.size(), 1);
        QVERIFY2(Dialogs.Asked.at(0).startsWith(QStringLiteral("Problem Attaching Database Details.\r\r")),
                 qPrintable(Dialogs.Asked.at(0)));
        // More than the roughly 40-character prefix, so the reason is included.
        QVERIFY(Dialogs.Asked.at(0).size() > 40);
        // The body ends at the Language line, with no database section.
        QVERIFY(Body.endsWith(QStringLiteral("  Language = ") + SysInfo.LanguageName + QStringLiteral("\r\r")));
        Dialogs.VerifyDone();
        TestDb().Close();
        SetUserDialogs(nullptr);
    }
};

QV_TEST_MAIN(TestSendEmail)
#include "tst_sendemail.moc"
