#include "FtpSession.h"
#include "FormSendEmail.h"

#include <QEventLoop>
#include <QIODevice>
#include <QRegularExpression>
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

struct TMemorySink {
    QByteArray Data;
    qint64 MaxSize = 0;
    bool TooLarge = false;
};

size_t WriteToMemory(char *Ptr, size_t Size, size_t N, void *User)
{
    auto *Sink = static_cast<TMemorySink *>(User);
    const size_t Bytes = Size * N;
    if (Sink->Data.size() + qint64(Bytes) > Sink->MaxSize) {
        Sink->TooLarge = true;
        return 0;
    }
    Sink->Data.append(Ptr, qsizetype(Bytes));
    return Bytes;
}

size_t WriteToDevice(char *Ptr, size_t Size, size_t N, void *User)
{
    auto *Out = static_cast<QIODevice *>(User);
    const qint64 Written = Out->write(Ptr, qint64(Size * N));
    return Written < 0 ? 0 : size_t(Written);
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
    if (UlNow > 0 || UlTotal > 0) {
        S->FDone = UlNow;
        S->FTotal = UlTotal;
    } else {
        S->FDone = DlNow;
        S->FTotal = DlTotal;
    }
    return S->FCancel ? 1 : 0;
}

void TFtpSession::Perform(const QString &RemoteName)
{
    CURL *C = Handle(FCurl);
    const QByteArray Url = "ftp://" + FSettings.Host.toUtf8() + ':' + QByteArray::number(FSettings.Port) + '/' +
                           QUrl::toPercentEncoding(RemoteName);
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
    const CURLcode Rc = curl_easy_perform(C);
    curl_easy_setopt(C, CURLOPT_ERRORBUFFER, nullptr);
    if (Rc == CURLE_OK)
        return;
    if (Rc == CURLE_ABORTED_BY_CALLBACK)
        throw EFtpCancelled();
    QString Why = QString::fromUtf8(curl_easy_strerror(Rc));
    const QString Detail = QString::fromUtf8(ErrorText).trimmed();
    if (!Detail.isEmpty() && Detail != Why)
        Why += QStringLiteral(": ") + Detail;
    throw Exception(Why + QStringLiteral(" (") + RemoteName + QLatin1Char(')'));
}

QByteArray TFtpSession::Get(const QString &RemoteName, bool Ascii, qint64 MaxSize)
{
    CURL *C = Handle(FCurl);
    TMemorySink Sink;
    Sink.MaxSize = MaxSize;
    curl_easy_setopt(C, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(C, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(C, CURLOPT_TRANSFERTEXT, Ascii ? 1L : 0L);
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, &WriteToMemory);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, &Sink);
    try {
        Perform(RemoteName);
    } catch (const EFtpCancelled &) {
        throw;
    } catch (const Exception &) {
        if (Sink.TooLarge)
            throw Exception(RemoteName + QStringLiteral(" is larger than ") + QString::number(MaxSize) +
                            QStringLiteral(" bytes."));
        throw;
    }
    return Sink.Data;
}

void TFtpSession::Get(const QString &RemoteName, QIODevice &Out)
{
    CURL *C = Handle(FCurl);
    curl_easy_setopt(C, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(C, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(C, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, &WriteToDevice);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, &Out);
    Perform(RemoteName);
}

void TFtpSession::Put(QIODevice &In, qint64 Size, const QString &StoreName, const QString &FinalName)
{
    CURL *C = Handle(FCurl);
    const QByteArray From = "RNFR " + StoreName.toUtf8();
    const QByteArray To = "RNTO " + FinalName.toUtf8();
    if (From.contains('\r') || From.contains('\n') || To.contains('\r') || To.contains('\n'))
        throw Exception(QStringLiteral("Invalid remote file name."));
    curl_slist *Rename = curl_slist_append(nullptr, From.constData());
    Rename = curl_slist_append(Rename, To.constData());
    const std::unique_ptr<curl_slist, void (*)(curl_slist *)> Free(Rename, curl_slist_free_all);
    curl_easy_setopt(C, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(C, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(C, CURLOPT_INFILESIZE_LARGE, curl_off_t(Size));
    curl_easy_setopt(C, CURLOPT_READFUNCTION, &ReadFromDevice);
    curl_easy_setopt(C, CURLOPT_READDATA, &In);
    curl_easy_setopt(C, CURLOPT_POSTQUOTE, Rename);
    FTotal = Size;
    try {
        Perform(StoreName);
    } catch (...) {
        curl_easy_setopt(C, CURLOPT_POSTQUOTE, nullptr);
        curl_easy_setopt(C, CURLOPT_UPLOAD, 0L);
        throw;
    }
    curl_easy_setopt(C, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(C, CURLOPT_UPLOAD, 0L);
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
