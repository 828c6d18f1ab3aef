/*
 * Builds one plain-text mail, with an optional attachment, and sends it through libcurl's SMTP
 * client. The TEmailTransfer constructor checks every input and then configures an easy handle,
 * the envelope and header lists, and the MIME body, all owned by the hidden TData. Send then
 * drives that handle through a multi handle, so a cancel flag can be polled between steps. TData
 * also records the sockets curl opens and closes through two callbacks, so that a cancel can shut
 * them down. SendEmail is the one-call form, with no cancel flag.
 */
#include "ZRXFunc.h"
#include "Global.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Seconds allowed to establish the connection. The low-speed time below aborts a transfer that
// moves less than one byte per second for that many seconds.
constexpr long ConnectTimeoutSeconds = 30;
constexpr long LowSpeedTimeSeconds = 60;
// How often a transfer under way looks at its cancel flag.
constexpr int PollMilliseconds = 100;

// The library's global setup runs once per process, on whichever thread builds the first transfer;
// later calls return at once.
void EnsureCurlInitialised()
{
    static std::once_flag Once;
    std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Keeps each address and the subject to one header line, since a CR or LF inside would start a new
// header line.
bool HasLineBreak(const QString &S)
{
    return S.contains(QLatin1Char('\r')) || S.contains(QLatin1Char('\n'));
}

// "Name <a@b>" gives "a@b"; a bare address is returned trimmed.
QString BareAddress(const QString &Address)
{
    // Only the last pair of brackets counts: "A <b> <c@d>" gives "c@d". A '<' with no later '>'
    // leaves the whole trimmed text.
    const QString T = TrimBlanks(Address);
    const qsizetype Open = T.lastIndexOf(QLatin1Char('<'));
    const qsizetype Close = T.lastIndexOf(QLatin1Char('>'));
    if (Open >= 0 && Close > Open)
        return TrimBlanks(T.mid(Open + 1, Close - Open - 1));
    return T;
}

// RFC 2047 encoded word when the text is not plain ASCII.
QByteArray HeaderText(const QString &S)
{
    // A single character outside printable ASCII, a tab included, turns the whole text into one
    // Base64 encoded word. Otherwise the text goes out as it is.
    for (const QChar C : S)
        if (C.unicode() < 0x20 || C.unicode() > 0x7E)
            return "=?UTF-8?B?" + S.toUtf8().toBase64() + "?=";
    return S.toLatin1();
}

// "Name <a@b>" with only the display name encoded when it is not plain ASCII.
QByteArray AddressHeaderText(const QString &Address)
{
    const QString T = TrimBlanks(Address);
    const qsizetype Open = T.lastIndexOf(QLatin1Char('<'));
    // Open > 0 requires a display name before the '<': "Büro <a@b>" becomes the encoded "Büro", a
    // blank, then "<a@b>". "<a@b>" alone, or text without a closing '>', is passed whole to
    // HeaderText.
    if (Open > 0 && T.endsWith(QLatin1Char('>')))
        return HeaderText(TrimBlanks(T.left(Open))) + " " + HeaderText(T.mid(Open));
    return HeaderText(T);
}

// Every CR, LF or CR LF becomes CR LF.
QByteArray NormaliseLineBreaks(const QString &Body)
{
    QString R;
    R.reserve(Body.size() + Body.size() / 16);
    // Example: "a\rb\n\r\nc" gives a, CR LF, b, CR LF, CR LF, c. The lone LF grows to CR LF, and
    // the existing CR LF is kept once because the LF after a CR is skipped.
    for (qsizetype I = 0; I < Body.size(); ++I) {
        const QChar C = Body.at(I);
        if (C == QLatin1Char('\r')) {
            R += QLatin1String("\r\n");
            if (I + 1 < Body.size() && Body.at(I + 1) == QLatin1Char('\n'))
                ++I;
        } else if (C == QLatin1Char('\n'))
            R += QLatin1String("\r\n");
        else
            R += C;
    }
    return R.toUtf8();
}

// The attachment part's disposition. Control characters are dropped from the name;
// a name that is not plain printable ASCII, or holds a quote or backslash, goes out
// RFC 2231-encoded, after an ASCII fallback in which each such character is "_".
QByteArray AttachmentDisposition(const QString &FileName)
{
    QString Name;
    QByteArray Fallback;
    bool Plain = true;
    // The loop works on code points, so a character outside the BMP is kept or replaced whole. C0
    // controls, DEL and C1 controls are skipped.
    for (const char32_t C : FileName.toUcs4()) {
        if (C < 0x20 || (C >= 0x7F && C < 0xA0))
            continue;
        Name += QString::fromUcs4(&C, 1);
        // Example: a"b.txt gives the fallback a_b.txt plus a filename* parameter holding the
        // percent-encoded UTF-8 name, since the quote would end the quoted value.
        if (C < 0x7F && C != U'"' && C != U'\\') {
            Fallback += char(C);
        } else {
            Fallback += '_';
            Plain = false;
        }
    }
    QByteArray Header = "Content-Disposition: attachment; filename=\"" + Fallback + "\"";
    if (!Plain)
        Header += "; filename*=UTF-8''" + Name.toUtf8().toPercentEncoding();
    return Header;
}

// One deleter covers three curl object kinds; overloading on the pointer type picks the matching
// free call.
struct TCurlDeleter {
    void operator()(CURL *C) const { curl_easy_cleanup(C); }
    void operator()(curl_mime *M) const { curl_mime_free(M); }
    void operator()(curl_slist *L) const { curl_slist_free_all(L); }
};

// CURLM and CURL are the same type to the compiler.
struct TCurlMultiDeleter {
    void operator()(CURLM *M) const { curl_multi_cleanup(M); }
};

class TSList {
public:
    void Append(const QByteArray &Item)
    {
        // After the first item, the append returns the head already held. Releasing first keeps
        // reset from freeing the very list it is handed.
        curl_slist *L = curl_slist_append(FList.get(), Item.constData());
        if (!L)
            throw Exception(QStringLiteral("Out Of Memory Building Email"));
        FList.release();
        FList.reset(L);
    }
    curl_slist *Get() const { return FList.get(); }
    // Hands the list over to its new owner.
    void Release() { FList.release(); }

private:
    std::unique_ptr<curl_slist, TCurlDeleter> FList;
};

void Check(CURLcode Rc)
{
    // Turns a curl setup error into an Exception carrying curl's text for that code, so the
    // constructor stops at the first option that fails.
    if (Rc != CURLE_OK)
        throw Exception(QString::fromUtf8(curl_easy_strerror(Rc)));
}

void CheckAddress(const QString &Address, const QString &What)
{
    // What names the field and begins the message.
    if (HasLineBreak(Address))
        throw Exception(What + QStringLiteral(" Must Not Contain Line Breaks"));
}

} // namespace

bool IsLoopbackHost(const QString &Host)
{
    // Case and a trailing dot are ignored, so "LocalHost." passes the name test.
    QString Name = Host.trimmed().toLower();
    if (Name.endsWith(QLatin1Char('.')))
        Name.chop(1);
    if (Name == QLatin1String("localhost"))
        return true;
    if (Name.startsWith(QLatin1Char('[')) && Name.endsWith(QLatin1Char(']')))
        Name = Name.mid(1, Name.size() - 2);
    // Only an address written out decides; a name that merely resolves to this machine
    // today may not tomorrow.
    QHostAddress Address;
    // Host names other than localhost fail to parse here and give false.
    if (!Address.setAddress(Name))
        return false;
    // An IPv4 address, also one mapped into IPv6: 127.0.0.0/8.
    bool V4 = false;
    const quint32 Four = Address.toIPv4Address(&V4);
    if (V4)
        return (Four >> 24) == 127;
    return Address.isLoopback();
}

// Holds everything the curl handle points at, so the buffers, lists and MIME tree passed to curl
// stay valid until the transfer is destroyed.
struct TEmailTransfer::TData {
    std::unique_ptr<CURL, TCurlDeleter> Curl;
    std::unique_ptr<curl_mime, TCurlDeleter> Mime;
    TSList Recipients;
    TSList Headers;
    // curl writes its detailed message here during Send; Send reads it only when the result is an
    // error.
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    // A password is sent, to another machine than this one: the connection must be encrypted.
    bool NeedsTls = false;
    // Host, brackets included, and Port are kept for ResolveHostTo, which builds its entry from
    // them.
    QByteArray Host;
    int Port = 0;
    TSList Resolve;
    // Set at the start of Send whether or not the send succeeds, so a second Send throws.
    bool Sent = false;
    // The client's open sockets, so that a cancel can cut them.
    std::vector<curl_socket_t> Sockets;

    // curl calls this for each socket it creates, with Self being the TData given as the callback
    // data. Returning OK lets the connection proceed.
    static int SocketOpened(void *Self, curl_socket_t Socket, curlsocktype)
    {
        static_cast<TData *>(Self)->Sockets.push_back(Socket);
        return CURL_SOCKOPT_OK;
    }
    // Closing is handed to this callback, so the socket is both forgotten and closed here, and the
    // result of close goes back to curl.
    static int SocketClosed(void *Self, curl_socket_t Socket)
    {
        std::erase(static_cast<TData *>(Self)->Sockets, Socket);
        return ::close(Socket);
    }
    // Without this, the client would wait for a silent server's answer to its QUIT.
    void CutSockets()
    {
        // This uses shutdown rather than close: the descriptor stays with curl, which later closes
        // it through SocketClosed, while a blocked read or write ends at once.
        for (const curl_socket_t Socket : Sockets)
            ::shutdown(Socket, SHUT_RDWR);
    }
};

TEmailTransfer::TEmailTransfer(int Port, const QString &Host, const QString &UserName, const QString &Password,
                               const QString &ToAddress, const QString &CCAddress, const QString &FromAddress,
                               const QString &Subject, const QString &Body, const QString &AttachmentFile)
    : D(std::make_unique<TData>())
{
    // Every check up to the attachment test runs before any curl object exists, so bad input
    // throws without any network activity.
    const QString HostName = TrimBlanks(Host);
    if (HostName.isEmpty())
        throw Exception(QStringLiteral("No Mail Server Is Set Up (Setting \"SMTP Server\")"));
    // Accepts a name made of letters, digits, dots and hyphens, or a bracketed IPv6 literal.
    // Anything else, such as a blank, a slash or a colon outside brackets, is refused, so the URL
    // built below holds only host and port.
    static const QRegularExpression HostPattern(QStringLiteral("^[A-Za-z0-9.\\-]+$|^\\[[0-9A-Fa-f:.]+\\]$"));
    if (!HostPattern.match(HostName).hasMatch())
        throw Exception(QStringLiteral("Invalid Mail Server Name '") + HostName + QStringLiteral("'"));
    if (Port <= 0 || Port > 65535)
        throw Exception(QStringLiteral("Invalid Mail Server Port ") + QString::number(Port));
    CheckAddress(FromAddress, QStringLiteral("The Sender's Email Address"));
    CheckAddress(ToAddress, QStringLiteral("The Recipient's Email Address"));
    CheckAddress(CCAddress, QStringLiteral("The Copy Recipient's Email Address"));
    if (HasLineBreak(Subject))
        throw Exception(QStringLiteral("The Email Subject Must Not Contain Line Breaks"));
    // Sender and recipient are required and CC is optional. The envelope uses these bare
    // addresses, while the headers keep the text as given.
    const QString Sender = BareAddress(FromAddress);
    if (Sender.isEmpty())
        throw Exception(QStringLiteral("The Sender's Email Address Is Empty"));
    const QString To = BareAddress(ToAddress);
    if (To.isEmpty())
        throw Exception(QStringLiteral("No Recipient Email Address Is Set Up (Setting \"Support Email Address\")"));
    const QString CC = BareAddress(CCAddress);

    // A name made only of blanks means no attachment. Otherwise the name is used untrimmed and
    // must be an existing, readable regular file now, although its content is read only while
    // sending.
    const QString Attachment = TrimBlanks(AttachmentFile).isEmpty() ? QString() : AttachmentFile;
    if (!Attachment.isEmpty()) {
        const QFileInfo Info(Attachment);
        if (!Info.isFile() || !Info.isReadable())
            throw Exception(QStringLiteral("Cannot Open File '") + Attachment + QStringLiteral("'"));
    }

    EnsureCurlInitialised();
    D->Curl.reset(curl_easy_init());
    if (!D->Curl)
        throw Exception(QStringLiteral("Cannot Start The Mail Client"));
    CURL *C = D->Curl.get();
    // The error buffer and both socket callbacks point into TData, whose address stays fixed
    // because it is held by pointer.
    Check(curl_easy_setopt(C, CURLOPT_ERRORBUFFER, D->ErrorBuffer));
    Check(curl_easy_setopt(C, CURLOPT_SOCKOPTFUNCTION, &TData::SocketOpened));
    Check(curl_easy_setopt(C, CURLOPT_SOCKOPTDATA, D.get()));
    Check(curl_easy_setopt(C, CURLOPT_CLOSESOCKETFUNCTION, &TData::SocketClosed));
    Check(curl_easy_setopt(C, CURLOPT_CLOSESOCKETDATA, D.get()));
    D->Host = HostName.toLatin1();
    D->Port = Port;
    const QByteArray Url = "smtp://" + HostName.toLatin1() + ":" + QByteArray::number(Port);
    Check(curl_easy_setopt(C, CURLOPT_URL, Url.constData()));
    // Keeps curl from using signals for its timeouts, because Send may run on another thread.
    Check(curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L));
    Check(curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds));
    // With a limit of 1 byte per second, a transfer that stalls for LowSpeedTimeSeconds is
    // aborted.
    Check(curl_easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L));
    Check(curl_easy_setopt(C, CURLOPT_LOW_SPEED_TIME, LowSpeedTimeSeconds));

    const QByteArray User = UserName.toUtf8();
    const QByteArray Pass = Password.toUtf8();
    // A user name made only of blanks counts as no account: no login is set, and encryption is
    // used only when the server offers it.
    const bool Account = !TrimBlanks(UserName).isEmpty();
    // A password never goes in clear to another machine: without STARTTLS there the
    // client stops before AUTH and sends nothing.
    D->NeedsTls = Account && !IsLoopbackHost(HostName);
    Check(curl_easy_setopt(C, CURLOPT_USE_SSL, static_cast<long>(D->NeedsTls ? CURLUSESSL_ALL : CURLUSESSL_TRY)));
    if (Account) {
        Check(curl_easy_setopt(C, CURLOPT_USERNAME, User.constData()));
        Check(curl_easy_setopt(C, CURLOPT_PASSWORD, Pass.constData()));
        Check(curl_easy_setopt(C, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN"));
    }

    // The envelope addresses are the bare ones in angle brackets.
    const QByteArray MailFrom = "<" + Sender.toUtf8() + ">";
    Check(curl_easy_setopt(C, CURLOPT_MAIL_FROM, MailFrom.constData()));
    TSList &Recipients = D->Recipients;
    Recipients.Append("<" + To.toUtf8() + ">");
    // CC joins the recipients only when it has an address.
    if (!CC.isEmpty())
        Recipients.Append("<" + CC.toUtf8() + ">");
    Check(curl_easy_setopt(C, CURLOPT_MAIL_RCPT, Recipients.Get()));

    TSList &Headers = D->Headers;
    // For SMTP, curl sends this list as the message's header lines. The Message-ID joins a fresh
    // UUID to the host name.
    Headers.Append("Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    Headers.Append("From: " + AddressHeaderText(FromAddress));
    Headers.Append("To: " + AddressHeaderText(ToAddress));
    if (!CC.isEmpty())
        Headers.Append("Cc: " + AddressHeaderText(CCAddress));
    Headers.Append("Subject: " + HeaderText(Subject));
    Headers.Append("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
                   + HostName.toLatin1() + ">");
    Check(curl_easy_setopt(C, CURLOPT_HTTPHEADER, Headers.Get()));

    // The MIME tree is built on the easy handle and owned by TData, with the text part first and
    // the optional attachment second.
    D->Mime.reset(curl_mime_init(C));
    curl_mime *Mime = D->Mime.get();
    if (!Mime)
        throw Exception(QStringLiteral("Out Of Memory Building Email"));
    curl_mimepart *Text = curl_mime_addpart(Mime);
    // The body goes out as UTF-8 with CR LF line ends, encoded as quoted-printable.
    const QByteArray BodyBytes = NormaliseLineBreaks(Body);
    Check(curl_mime_data(Text, BodyBytes.constData(), static_cast<size_t>(BodyBytes.size())));
    Check(curl_mime_type(Text, "text/plain; charset=UTF-8"));
    Check(curl_mime_encoder(Text, "quoted-printable"));
    if (!Attachment.isEmpty()) {
        curl_mimepart *File = curl_mime_addpart(Mime);
        const QByteArray LocalName = QFile::encodeName(Attachment);
        Check(curl_mime_filedata(File, LocalName.constData()));
        // The disposition header below names the file; curl's own would not encode it.
        Check(curl_mime_filename(File, nullptr));
        Check(curl_mime_type(File, "application/octet-stream"));
        Check(curl_mime_encoder(File, "base64"));
        // If curl_mime_headers fails, Check throws before Release and the list is freed here. On
        // success the part owns the list (the argument 1), so Release prevents a second free.
        TSList PartHeaders;
        PartHeaders.Append(AttachmentDisposition(Attachment));
        Check(curl_mime_headers(File, PartHeaders.Get(), 1));
        PartHeaders.Release();
    }
    Check(curl_easy_setopt(C, CURLOPT_MIMEPOST, Mime));
}

TEmailTransfer::~TEmailTransfer() = default;

void TEmailTransfer::ResolveHostTo(const QString &Address)
{
    // Resolve entries take the host without IPv6 brackets. Host "mail", port 25 and address A give
    // "mail:25:A". Each call adds one entry, which only a later Send can use.
    QByteArray Host = D->Host;
    if (Host.startsWith('['))
        Host = Host.mid(1, Host.size() - 2);
    D->Resolve.Append(Host + ":" + QByteArray::number(D->Port) + ":" + Address.toLatin1());
    Check(curl_easy_setopt(D->Curl.get(), CURLOPT_RESOLVE, D->Resolve.Get()));
}

void TEmailTransfer::Send(const std::atomic<bool> *Cancel)
{
    // A transfer is sent at most once, even after a failed attempt.
    if (D->Sent)
        throw Exception(QStringLiteral("The Email Was Already Sent"));
    D->Sent = true;
    CURL *C = D->Curl.get();
    // Each Send gets a fresh multi handle. TDetach removes the easy handle on every exit, before
    // Multi, which was declared earlier, is cleaned up.
    std::unique_ptr<CURLM, TCurlMultiDeleter> Multi(curl_multi_init());
    if (!Multi || curl_multi_add_handle(Multi.get(), C) != CURLM_OK)
        throw Exception(QStringLiteral("Cannot Start The Mail Client"));
    struct TDetach {
        CURLM *M;
        CURL *E;
        ~TDetach() { curl_multi_remove_handle(M, E); }
    } Detach{Multi.get(), C};

    // The multi interface, so that a cancel is seen while the server keeps silent.
    int Running = 1;
    // perform advances the transfer without blocking, and poll waits at most PollMilliseconds for
    // socket activity. That way the cancel flag is checked about every tenth of a second, even
    // while the server sends nothing.
    while (Running > 0) {
        if (curl_multi_perform(Multi.get(), &Running) != CURLM_OK)
            throw Exception(QStringLiteral("The Mail Client Failed"));
        if (Running == 0)
            break;
        // Cancel is checked only while the transfer still runs; a transfer that finished in the
        // same step is not cancelled.
        if (Cancel && Cancel->load()) {
            D->CutSockets();
            throw Exception(QStringLiteral("Email Send Cancelled"));
        }
        curl_multi_poll(Multi.get(), nullptr, 0, PollMilliseconds, nullptr);
    }
    int Left = 0;
    CURLcode Rc = CURLE_OK;
    // Every queued message is read, but only the DONE message of this handle sets Rc; without one,
    // Rc stays OK.
    while (CURLMsg *M = curl_multi_info_read(Multi.get(), &Left))
        if (M->msg == CURLMSG_DONE && M->easy_handle == C)
            Rc = M->data.result;
    // With NeedsTls, this case means the client stopped before logging in. Other failures report
    // curl's detailed text, or the generic text for the code when that text is empty.
    if (Rc == CURLE_USE_SSL_FAILED && D->NeedsTls)
        throw Exception(QStringLiteral("The Mail Server Offers No Encrypted Connection, So The Password Was Not Sent"));
    if (Rc != CURLE_OK) {
        QString Msg = QString::fromUtf8(D->ErrorBuffer).trimmed();
        if (Msg.isEmpty())
            Msg = QString::fromUtf8(curl_easy_strerror(Rc));
        throw Exception(Msg);
    }
}

void SendEmail(int Port, const QString &Host, const QString &UserName, const QString &Password,
               const QString &ToAddress, const QString &CCAddress, const QString &FromAddress,
               const QString &Subject, const QString &Body, const QString &AttachmentFile)
{
    // A temporary transfer is built and sent at once with no cancel flag, so the call returns only
    // when curl finishes or a timeout ends it.
    TEmailTransfer(Port, Host, UserName, Password, ToAddress, CCAddress, FromAddress, Subject, Body, AttachmentFile)
        .Send();
}
