#pragma once
// TfrmCheckForUpdates: the small modal dialog that asks the maker's FTP server for the
// current version, offers a different one and, on Yes, downloads its installer with the
// installer's signature, starts the installer when the signature holds and ends the
// program. The FTP work runs on a worker thread; Escape cancels a running download.

#include "ui/base/FormBase.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QTimer;
class TFtpSession;

inline const QString VersionFileName = QStringLiteral("QuovadrelUECurrentVersion.txt");
inline const QString InstallerFileName = QStringLiteral("QuovadrelUEInstall.exe");
inline constexpr qint64 MaxServerTextSize = 5 * 1024 * 1024;

// The available version: the first line of the version file without a leading UTF-8
// BOM and surrounding blanks. Throws when it is not a version: one to eight whole
// numbers of at most nine digits, separated by dots.
QString AvailableVersion(const QByteArray &VersionFile);

enum TUpdateOffer { uoNone, uoUpgrade, uoDowngrade };
// Compares the versions part by part. Throws EConvertError when either is not a dotted
// row of whole numbers.
TUpdateOffer UpdateOffer(const QString &Installed, const QString &Available);

// Checks the detached Ed25519 Signature of the file against KeyBase64 (the raw 32-byte
// public key in base64). Returns why it fails, or an empty text when it holds.
QString InstallerSignatureProblem(const QString &FileName, const QByteArray &Signature, const QString &KeyBase64);

// The private folder (0700) the installer is downloaded to.
QString UpdateFolder();

// Ends the program after the installer was started, without the main window's closing
// steps. Tests replace it.
extern std::function<void()> EndProgramForUpdate;

class TfrmCheckForUpdates : public TfrmBase {
    Q_OBJECT
public:
    TfrmCheckForUpdates();
    ~TfrmCheckForUpdates() override;

    QLabel *lblStatus = nullptr;
    QLabel *lblProgress = nullptr;
    QTimer *Timer1 = nullptr;
    // Limits of the installer's download: its size in bytes, far above any real
    // installer, and the seconds each transfer of the check may take.
    qint64 MaxInstallerSize = qint64(1) << 30;
    int TransferTimeLimit = 3600;

    void Timer1Timer();
    // True when a verified installer is ready at InstallerPath().
    bool CheckForUpdate();
    void InstallUpdate();
    QString InstallerPath() const;

protected:
    void FormCreate() override;
    bool FormKeyDown(QKeyEvent *Key) override;

private:
    void ShowStatus(const QString &Text);

    std::unique_ptr<TFtpSession> FSession;
};
