#include "FtpSession.h"
#include "FormSendEmail.h"

#include <QEventLoop>
#include <QIODevice>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

namespace {

CURL *Handle(void *P)
{
    return static_cast<CURL *>(P);
}

// Where a download goes, and how much of it is taken.
struct TSink {
    CURL *Curl = nullptr;
    QByteArray *Memory = nullptr;
    QIODevice *Device = nullptr;
    qint64 MaxSize = 0;
    qint64 Written = 0;
    // The size the server announced for the file, -1 while it named none.
    qint64 Announced = -1;
    QString RemoteName;
    // Why the data was refused; empty while it is taken.
    QString Refused;
};

size_t WriteToSink(char *Ptr, size_t Size, size_t N, void *User)
{
    auto *Sink = static_cast<TSink *>(User);
    const qint64 Bytes = qint64(Size * N);
    if (Sink->Announced >= 0 && Sink->Written + Bytes > Sink->Announced) {
        Sink->Refused = Sink->RemoteName + QStringLiteral(" is larger than the ") + QString::number(Sink->Announced) +
                        QStringLiteral(" bytes the server announced.");
        return 0;
    }
    if (Sink->Written + Bytes > Sink->MaxSize) {
        Sink->Refused =
            Sink->RemoteName + QStringLiteral(" is larger than ") + QString::number(Sink->MaxSize) + QStringLiteral(" bytes.");
        return 0;
    }
    if (Sink->Memory) {
        Sink->Memory->append(Ptr, qsizetype(Bytes));
    } else if (Sink->Device->write(Ptr, Bytes) != Bytes) {
        Sink->Refused = Sink->RemoteName + QStringLiteral(": ") + Sink->Device->errorString();
        return 0;
    }
    Sink->Written += Bytes;
    return size_t(Bytes);
}

// The server's replies: "213 <size>" answers our SIZE.
size_t OnReply(char *Ptr, size_t Size, size_t N, void *User)
{
    auto *Sink = static_cast<TSink *>(User);
    const QByteArray Line = QByteArray(Ptr, qsizetype(Size * N)).trimmed();
    if (Line.startsWith("213 ")) {
        bool Ok = false;
        const qint64 Announced = Line.mid(4).toLongLong(&Ok);
        if (Ok && Announced >= 0)
            Sink->Announced = Announced;
    }
    return Size * N;
}

// Notes that the server began taking a STOR (125 or 150): from then on it may hold part
// of the file.
size_t OnStoreReply(char *Ptr, size_t Size, size_t N, void *User)
{
    const QByteArray Line(Ptr, qsizetype(Size * N));
    if (Line.startsWith("125") || Line.startsWith("150"))
        *static_cast<bool *>(User) = true;
    return Size * N;
}

size_t ReadFromDevice(char *Ptr, size_t Size, size_t N, void *User)
{
    auto *In = static_cast<QIODevice *>(User);
    const qint64 Read = In->read(Ptr, qint64(Size * N));
    return Read < 0 ? CURL_READFUNC_ABORT : size_t(Read);
}

// A host name, an IPv4 address or a bracketed IPv6 address: nothing that could carry
// a user, a path or a second URL into the one we build.
bool ValidHost(const QString &Host)
{
    static const QRegularExpression Re(QStringLiteral(R"(^([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])$)"));
    return Re.match(Host).hasMatch();
}

} // namespace

TFtpSession::TFtpSession(const TFtpSettings &Settings) : FSettings(Settings)
{
    static std::once_flag Once;
    std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (FSettings.Host.isEmpty())
        throw Exception(QStringLiteral("No FTP server is set (setting \"FTP Server\")."));
    if (!ValidHost(FSettings.Host))
        throw Exception(QStringLiteral("The FTP server name \"") + FSettings.Host + QStringLiteral("\" is not valid."));
    if (FSettings.Port <= 0 || FSettings.Port > 65535)
        throw Exception(QStringLiteral("The FTP port ") + QString::number(FSettings.Port) + QStringLiteral(" is not valid."));
    FCurl = curl_easy_init();
    if (!FCurl)
        throw Exception(QStringLiteral("The FTP client could not be created."));
}

TFtpSession::~TFtpSession()
{
    if (FCurl)
        curl_easy_cleanup(Handle(FCurl));
}

int TFtpSession::OnProgress(void *Session, long long DlTotal, long long DlNow, long long UlTotal, long long UlNow)
{
    auto *S = static_cast<TFtpSession *>(Session);
    if (S->TimeLimit > 0 && S->FStarted.hasExpired(qint64(S->TimeLimit) * 1000)) {
        S->FTimedOut = true;
        return 1;
    }
    if (UlNow > 0 || UlTotal > 0) {
        S->FDone = UlNow;
        S->FTotal = UlTotal;
    } else {
        S->FDone = DlNow;
        S->FTotal = DlTotal;
    }
    return S->FCancel ? 1 : 0;
}

QByteArray TFtpSession::Url(const QString &RemoteName) const
{
    return "ftp://" + FSettings.Host.toUtf8() + ':' + QByteArray::number(FSettings.Port) + '/' +
           QUrl::toPercentEncoding(RemoteName);
}

void TFtpSession::Perform(const QString &RemoteName)
{
    CURL *C = Handle(FCurl);
    const QByteArray Url = this->Url(RemoteName);
    const QByteArray User = FSettings.UserName.toUtf8();
    const QByteArray Password = FSettings.Password.toUtf8();
    char ErrorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(C, CURLOPT_URL, Url.constData());
    curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(C, CURLOPT_USERNAME, User.constData());
    curl_easy_setopt(C, CURLOPT_PASSWORD, Password.constData());
    curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT, long(ConnectTimeout));
    curl_easy_setopt(C, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(StallTimeout));
    curl_easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(C, CURLOPT_LOW_SPEED_TIME, long(StallTimeout));
    curl_easy_setopt(C, CURLOPT_USE_SSL, long(FSettings.RequireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(C, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    curl_easy_setopt(C, CURLOPT_FTPPORT, FSettings.Passive ? nullptr : "-");
    // Large buffers as the curl command line uses: loopback and LAN speeds need them.
    curl_easy_setopt(C, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(C, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, &TFtpSession::OnProgress);
    curl_easy_setopt(C, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorText);
    FDone = 0;
    FTimedOut = false;
    FStarted.start();
    const CURLcode Rc = curl_easy_perform(C);
    curl_easy_setopt(C, CURLOPT_ERRORBUFFER, nullptr);
    if (Rc == CURLE_OK)
        return;
    if (Rc == CURLE_ABORTED_BY_CALLBACK && FTimedOut)
        throw Exception(QStringLiteral("The transfer of ") + RemoteName + QStringLiteral(" took longer than ") +
                        QString::number(TimeLimit) + QStringLiteral(" seconds and was stopped."));
    if (Rc == CURLE_ABORTED_BY_CALLBACK)
        throw EFtpCancelled();
    QString Why = QString::fromUtf8(curl_easy_strerror(Rc));
    const QString Detail = QString::fromUtf8(ErrorText).trimmed();
    if (!Detail.isEmpty() && Detail != Why)
        Why += QStringLiteral(": ") + Detail;
    throw Exception(Why + QStringLiteral(" (") + RemoteName + QLatin1Char(')'));
}

void TFtpSession::Download(const QString &RemoteName, bool Ascii, void *Sink)
{
    CURL *C = Handle(FCurl);
    auto *S = static_cast<TSink *>(Sink);
    S->Curl = C;
    S->RemoteName = RemoteName;
    curl_easy_setopt(C, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(C, CURLOPT_TRANSFERTEXT, Ascii ? 1L : 0L);
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, &WriteToSink);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, S);
    // The client would quietly cut a download at the size the server announces; we ask
    // for the size ourselves and refuse a file that runs past it, with the reason. A
    // text transfer changes line ends on the way, so its size is not asked.
    const QByteArray Size = "*SIZE " + RemoteName.toUtf8();
    if (Size.contains('\r') || Size.contains('\n'))
        throw Exception(QStringLiteral("Invalid remote file name."));
    curl_slist *Ask = Ascii ? nullptr : curl_slist_append(nullptr, Size.constData());
    const std::unique_ptr<curl_slist, void (*)(curl_slist *)> Free(Ask, curl_slist_free_all);
    curl_easy_setopt(C, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(C, CURLOPT_PREQUOTE, Ask);
    curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, &OnReply);
    curl_easy_setopt(C, CURLOPT_HEADERDATA, S);
    const auto Reset = qScopeGuard([C] {
        curl_easy_setopt(C, CURLOPT_PREQUOTE, nullptr);
        curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(C, CURLOPT_HEADERDATA, nullptr);
    });
    try {
        Perform(RemoteName);
    } catch (const EFtpCancelled &) {
        throw;
    } catch (const Exception &) {
        if (!S->Refused.isEmpty())
            throw Exception(S->Refused);
        throw;
    }
}

QByteArray TFtpSession::Get(const QString &RemoteName, bool Ascii, qint64 MaxSize)
{
    QByteArray Data;
    TSink Sink;
    Sink.Memory = &Data;
    Sink.MaxSize = MaxSize;
    Download(RemoteName, Ascii, &Sink);
    return Data;
}

void TFtpSession::Get(const QString &RemoteName, QIODevice &Out, qint64 MaxSize)
{
    TSink Sink;
    Sink.Device = &Out;
    Sink.MaxSize = MaxSize;
    Download(RemoteName, false, &Sink);
}

void TFtpSession::Put(QIODevice &In, qint64 Size, const QString &RemoteName)
{
    CURL *C = Handle(FCurl);
    if (RemoteName.contains(QLatin1Char('\r')) || RemoteName.contains(QLatin1Char('\n')))
        throw Exception(QStringLiteral("Invalid remote file name."));
    curl_easy_setopt(C, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(C, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(C, CURLOPT_INFILESIZE_LARGE, curl_off_t(Size));
    curl_easy_setopt(C, CURLOPT_READFUNCTION, &ReadFromDevice);
    curl_easy_setopt(C, CURLOPT_READDATA, &In);
    bool Started = false;
    curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, &OnStoreReply);
    curl_easy_setopt(C, CURLOPT_HEADERDATA, &Started);
    const auto Reset = qScopeGuard([C] {
        curl_easy_setopt(C, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(C, CURLOPT_HEADERDATA, nullptr);
    });
    FTotal = Size;
    try {
        Perform(RemoteName);
    } catch (...) {
        // Before the server took the STOR there is nothing to delete (and a server that
        // did not answer would only be waited for again).
        if (Started)
            RemovePartial(RemoteName);
        throw;
    }
}

void TFtpSession::RemovePartial(const QString &RemoteName) noexcept
{
    CURL *C = Handle(FCurl);
    const QByteArray Delete = "DELE " + RemoteName.toUtf8();
    curl_slist *Quote = curl_slist_append(nullptr, Delete.constData());
    if (!Quote)
        return;
    const std::unique_ptr<curl_slist, void (*)(curl_slist *)> Free(Quote, curl_slist_free_all);
    const QByteArray Folder = Url(QString());
    curl_easy_setopt(C, CURLOPT_URL, Folder.constData());
    curl_easy_setopt(C, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(C, CURLOPT_QUOTE, Quote);
    // The cancel that may have ended the transfer must not end its clean-up.
    curl_easy_setopt(C, CURLOPT_NOPROGRESS, 1L);
    // A cancelled, stalled or lost transfer takes its control connection with it (the
    // client sends nothing more on it), so the delete logs in again. The server may
    // have stopped answering altogether: the connect, the login and the DELE get
    // DeleteTimeout in all and the closing QUIT as long again, and the connection is
    // closed here rather than kept for a later command.
    curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT, long(DeleteTimeout));
    curl_easy_setopt(C, CURLOPT_TIMEOUT, long(DeleteTimeout));
    curl_easy_setopt(C, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(DeleteTimeout));
    curl_easy_setopt(C, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_perform(C);
    curl_easy_setopt(C, CURLOPT_FORBID_REUSE, 0L);
    curl_easy_setopt(C, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(C, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(C, CURLOPT_NOBODY, 0L);
}

void RunFtpStep(const std::function<void()> &Step, const std::function<void()> &Tick)
{
    std::exception_ptr Error;
    QEventLoop Loop;
    const std::unique_ptr<QThread> Worker(QThread::create([&] {
        try {
            Step();
        } catch (...) {
            Error = std::current_exception();
        }
    }));
    QObject::connect(Worker.get(), &QThread::finished, &Loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer Timer;
    Timer.setInterval(100);
    QObject::connect(&Timer, &QTimer::timeout, &Loop, [&] {
        if (Tick)
            Tick();
    });
    Worker->start();
    Timer.start();
    Loop.exec();
    Worker->wait();
    if (Tick)
        Tick();
    if (Error)
        std::rethrow_exception(Error);
}

QString KilobytesText(qint64 Count)
{
    return EmailNumberText(double(Count) / 1024);
}
