/*
 * Checks a server's version file against the installed version, asks whether to move to the
 * version offered, then downloads the installer and its detached signature into a per-user folder,
 * verifies the signature with OpenSSL and starts the installer. A timer fires once after the form
 * is created. Timer1Timer then runs CheckForUpdate, and only when that returns true do
 * InstallUpdate and EndProgramForUpdate run. The free functions parse and compare versions, check
 * signatures and make the download folder, and they work without the form. FSession holds the open
 * FTP session during the check so that Escape can cancel it, and it is reset once the transfers
 * end or fail.
 */
#include "FormCheckForUpdates.h"
#include "FtpSession.h"

#include "data/MakerSettings.h"
#include "data/ZRXFunc.h"
#include "data/ZRXInfo.h"
#include "ui/base/Guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
// A lone carriage return is the line break used in the dialog texts built below.
const QString CR = QStringLiteral("\r");
}

// Flushes every C stdio output stream, then ends the process at once with status 0, so no
// destructors, atexit handlers or Qt shutdown steps run.
std::function<void()> EndProgramForUpdate = [] {
    std::fflush(nullptr);
    std::_Exit(0);
};

QString AvailableVersion(const QByteArray &VersionFile)
{
    const qsizetype End = VersionFile.indexOf('\n');
    QByteArray Line = VersionFile.left(End < 0 ? VersionFile.size() : End);
    if (Line.startsWith("\xEF\xBB\xBF"))
        Line.remove(0, 3);
    const QString Version = QString::fromUtf8(Line).trimmed();
    if (Version.isEmpty())
        throw Exception(QStringLiteral("The first line of ") + VersionFileName + QStringLiteral(" is empty."));
    // Whole numbers that fit in an int, a few of them: anything else is no version of ours.
    static const QRegularExpression Pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,7}$"));
    if (Pattern.match(Version).hasMatch())
        return Version;
    // What the line holds is shown only when it is short and printable.
    const bool Showable = Version.size() <= 40 && std::all_of(Version.cbegin(), Version.cend(), [](QChar C) {
                              return C.isPrint() && C.unicode() < 0x7F;
                          });
    if (Showable)
        throw Exception(QStringLiteral("The version \"") + Version + QStringLiteral("\" in ") + VersionFileName +
                        QStringLiteral(" is not valid."));
    // A long or unprintable line gets a message that does not echo it.
    throw Exception(QStringLiteral("The first line of ") + VersionFileName + QStringLiteral(" is not a valid version."));
}

namespace {

// The whole numbers of a dotted version.
QList<qint64> VersionParts(const QString &Version)
{
    QList<qint64> Parts;
    for (const QString &Piece : Version.split(QLatin1Char('.'))) {
        bool Ok = false;
        // A piece that is empty or holds non-digits fails here. Negative numbers are refused
        // separately, so "1..2" fails on its empty middle piece.
        const qint64 N = Piece.toLongLong(&Ok);
        if (!Ok || N < 0)
            throw EConvertError(QStringLiteral("'") + Piece + QStringLiteral("' is not a valid integer value"));
        Parts.append(N);
    }
    return Parts;
}

} // namespace

TUpdateOffer UpdateOffer(const QString &Installed, const QString &Available)
{
    // Part by part, a missing part counting as 0: 2.1.0.154 is older than 2.1.1.54.
    const QList<qint64> Have = VersionParts(Installed);
    const QList<qint64> Offered = VersionParts(Available);
    // The loop runs to the length of the longer list, and value(I, 0) supplies 0 past the end of
    // the shorter one. So "2.1" against "2.1.0" gives uoNone.
    for (qsizetype I = 0; I < std::max(Have.size(), Offered.size()); ++I) {
        const qint64 A = Have.value(I, 0);
        const qint64 B = Offered.value(I, 0);
        if (A != B)
            return A > B ? uoDowngrade : uoUpgrade;
    }
    return uoNone;
}

QString InstallerSignatureProblem(const QString &FileName, const QByteArray &Signature, const QString &KeyBase64)
{
    // The empty-key check comes before any file access. CheckForUpdate relies on this when it
    // calls with an empty file name only to get this message.
    if (KeyBase64.isEmpty())
        return QStringLiteral("No update signing key is set (setting \"Update Signing Key\").");
    // Strict decoding fails on any character outside base64, and the decoded key must also be
    // exactly 32 bytes, the raw Ed25519 public key length.
    const auto Key = QByteArray::fromBase64Encoding(KeyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!Key || Key.decoded.size() != 32)
        return QStringLiteral("The setting \"Update Signing Key\" is not a base64 Ed25519 public key.");
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        return QStringLiteral("The downloaded installer cannot be read.");
    const qint64 Size = F.size();
    // The file is memory-mapped rather than read into a buffer. An empty file cannot be mapped, so
    // Data stays null, and the static byte Empty gives EVP_DigestVerify a valid pointer with a
    // length of 0.
    const uchar *Data = Size > 0 ? F.map(0, Size) : nullptr;
    if (Size > 0 && !Data)
        return QStringLiteral("The downloaded installer cannot be read.");
    // Ed25519 signs the message itself rather than a separate digest. So the init call gets no
    // digest and no engine, and the whole mapped file goes to one EVP_DigestVerify call.
    EVP_PKEY *PKey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char *>(Key.decoded.constData()), 32);
    EVP_MD_CTX *Ctx = EVP_MD_CTX_new();
    static const unsigned char Empty = 0;
    // The && chain stops at the first failure. A null PKey or Ctx only makes Valid false, and both
    // free calls below accept null.
    const bool Valid = PKey && Ctx && EVP_DigestVerifyInit(Ctx, nullptr, nullptr, nullptr, PKey) == 1 &&
                       EVP_DigestVerify(Ctx, reinterpret_cast<const unsigned char *>(Signature.constData()),
                                        size_t(Signature.size()), Data ? Data : &Empty, size_t(Size)) == 1;
    EVP_MD_CTX_free(Ctx);
    EVP_PKEY_free(PKey);
    return Valid ? QString() : QStringLiteral("The installer's signature does not verify.");
}

QString UpdateFolder()
{
    // The folder lies under the per-user application data location. Each call sets it to
    // owner-only read, write and execute, even when it already existed, and either step failing
    // throws.
    const QString Folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Updates"));
    if (!QDir().mkpath(Folder) ||
        !QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw Exception(QStringLiteral("The folder ") + Folder + QStringLiteral(" cannot be made."));
    return Folder;
}

TfrmCheckForUpdates::TfrmCheckForUpdates() : TfrmBase(QStringLiteral("frmCheckForUpdates"))
{
    SetCaption(QStringLiteral("Check For Updates"));
    ToolBarBase->hide();
    auto *Layout = new QVBoxLayout(Client());
    lblStatus = new QLabel(Client());
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // Both labels take plain text, so text from the server or from errors is never read as markup.
    lblStatus->setTextFormat(Qt::PlainText);
    lblProgress = new QLabel(Client());
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setTextFormat(Qt::PlainText);
    Layout->addWidget(lblStatus);
    Layout->addWidget(lblProgress);
    // The 200 ms timer starts in FormCreate and is stopped on its first tick, so the check runs
    // once, shortly after the form appears.
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    ConnectGuarded(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    resize(380, 110);
}

TfrmCheckForUpdates::~TfrmCheckForUpdates() = default;

void TfrmCheckForUpdates::FormCreate()
{
    TfrmBase::FormCreate();
    SetKeyPreview(true);
    lblStatus->clear();
    lblProgress->clear();
    Timer1->start();
}

bool TfrmCheckForUpdates::FormKeyDown(QKeyEvent *Key)
{
    // Any other key is left unhandled by returning false.
    if (Key->key() != Qt::Key_Escape)
        return false;
    // While Busy() reports work, Escape cancels the transfer and the window stays open. Otherwise
    // Escape stops the pending timer and closes.
    if (Busy()) {
        if (FSession)
            FSession->Cancel();
    } else {
        Timer1->stop();
        CloseWindow();
    }
    return true;
}

void TfrmCheckForUpdates::ShowStatus(const QString &Text)
{
    lblStatus->setText(Text);
    // Only non-input events are processed, so the label repaints before a blocking step without
    // letting clicks or keys run in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TfrmCheckForUpdates::InstallerPath() const
{
    // Calls UpdateFolder on every use, so this can throw, and it resets the folder's permissions
    // each time.
    return QDir(UpdateFolder()).filePath(InstallerFileName);
}

void TfrmCheckForUpdates::Timer1Timer()
{
    // Stopping first matters because ShowStatus processes events, and timer ticks among them would
    // start a second check.
    Timer1->stop();
    SetControlsEnabled(false);
    try {
        if (CheckForUpdate()) {
            // Only a verified installer at InstallerPath() reaches this point. The controls are
            // restored and the window closed before the program is ended.
            InstallUpdate();
            SetControlsEnabled(true);
            CloseWindow();
            EndProgramForUpdate();
            return;
        }
    } catch (...) {
        // Any exception restores the controls and closes the window, then is rethrown unchanged.
        SetControlsEnabled(true);
        CloseWindow();
        throw;
    }
    SetControlsEnabled(true);
    CloseWindow();
}

bool TfrmCheckForUpdates::CheckForUpdate()
{
    ShowStatus(QStringLiteral("Connecting To Update Server ..."));
    try {
        // The session lives in the member so that FormKeyDown can cancel it while RunFtpStep
        // waits.
        FSession = std::make_unique<TFtpSession>(ReadFtpSettings());
        FSession->TimeLimit = TransferTimeLimit;
        QByteArray VersionFile;
        RunFtpStep([&] { VersionFile = FSession->Get(VersionFileName, true, MaxServerTextSize); });
        const QString Installed = AppInfo.FileVersion;
        const QString Available = AvailableVersion(VersionFile);
        TUpdateOffer Offer = uoNone;
        try {
            // EConvertError becomes an Exception here so the outer handler adds its FTP heading.
            Offer = UpdateOffer(Installed, Available);
        } catch (const EConvertError &E) {
            throw Exception(QStringLiteral("The version \"") + Available + QStringLiteral("\" in ") + VersionFileName +
                            QStringLiteral(" is not valid: ") + E.Message());
        }
        if (Offer == uoNone) {
            // Equal versions end the check here. The session is closed before the modal message,
            // so no connection stays open while it waits.
            FSession.reset();
            MessageDlg(QStringLiteral("No Update Necessary; Quovadrel UE Is Up To Date."), mtInformation, mbOK);
            return false;
        }
        const QString Question = Offer == uoDowngrade ? QStringLiteral("Downgrade To Older Version?")
                                                      : QStringLiteral("Download New Version?");
        if (MessageDlgDef(QStringLiteral("Version Installed = ") + Installed + QStringLiteral(".") + CR + CR +
                              QStringLiteral("Version ") + Available + QStringLiteral(" Available For Download.") +
                              CR + CR + Question,
                          mtConfirmation, mbYes | mbNo, mrYes, HelpContext()) != mrYes) {
            FSession.reset();
            return false;
        }
        // The key is read before anything is downloaded, so a missing key costs no transfer. Its
        // message text comes from the empty-key branch of InstallerSignatureProblem.
        const QString Key = ReadUpdateSigningKey();
        if (Key.isEmpty()) {
            FSession.reset();
            MessageDlg(QStringLiteral("The update is not installed: ") +
                           InstallerSignatureProblem(QString(), QByteArray(), Key),
                       mtError, mbOK);
            return false;
        }
        ShowStatus(QStringLiteral("Downloading Update Files.  Please Be Patient ..."));
        const QString Path = InstallerPath();
        // QSaveFile writes to a temporary file and replaces Path only on commit. A cancelled or
        // failed download therefore leaves nothing new at Path.
        QSaveFile File(Path);
        if (!File.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Cannot create ") + Path + QStringLiteral(": ") + File.errorString());
        QByteArray Signature;
        // The installer streams into File, capped at MaxInstallerSize. The signature, capped at
        // 4096 bytes, is read into memory. The second callable shows the kilobytes transferred so
        // far.
        RunFtpStep(
            [&] {
                FSession->Get(InstallerFileName, File, MaxInstallerSize);
                Signature = FSession->Get(InstallerFileName + QStringLiteral(".sig"), false, 4096);
            },
            [this] { lblProgress->setText(KilobytesText(FSession->Done()) + QStringLiteral(" KB Transferred So Far")); });
        // The session is closed before committing. A failed commit throws and leaves any older
        // file at Path as it was.
        FSession.reset();
        if (!File.commit())
            throw Exception(QStringLiteral("Cannot write ") + Path + QStringLiteral(": ") + File.errorString());
        // The committed file is verified. On failure it is deleted, so no unverified installer
        // stays at Path.
        const QString Problem = InstallerSignatureProblem(Path, Signature, Key);
        if (!Problem.isEmpty()) {
            QFile::remove(Path);
            MessageDlg(QStringLiteral("The update is not installed: ") + Problem, mtError, mbOK);
            return false;
        }
        return true;
    } catch (const EFtpCancelled &) {
        FSession.reset();
        return false;
    } catch (const Exception &E) {
        // Every other Exception, including version and file-write errors raised above, gets the
        // FTP heading.
        FSession.reset();
        throw Exception(QStringLiteral("FTP Problem.") + CR + CR + E.Message());
    }
}

void TfrmCheckForUpdates::InstallUpdate()
{
    ShowStatus(QStringLiteral("Installing Update ..."));
    const QString Path = InstallerPath();
    // The installer is made executable for its owner, then started detached so that it runs on
    // after this process ends. The result of setPermissions is not checked.
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QProcess::startDetached(Path, {}))
        MessageDlg(QStringLiteral("Update Program Failed To Launch!"), mtError, mbOK);
}
