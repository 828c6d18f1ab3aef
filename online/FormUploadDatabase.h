#pragma once
// TfrmUploadDatabase: the modal dialog that sends the user's database file to the
// maker's FTP server and then tells the maker by mail. The transfer and the mail run on
// worker threads; Cancel stops a running transfer at once. The file is stored under its
// final name (the maker's drop box takes stores only); what a broken transfer left there
// is deleted where the server allows.

#include "ui/base/FormBase.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TFtpSession;

inline constexpr qsizetype MaxRemoteNameBytes = 200;
// computer_user_file_yymmdd_hhmmss. Path separators, control characters and a leading
// dot become "_"; blanks and letters stay. The front is cut to keep the whole within
// MaxRemoteNameBytes of UTF-8.
QString UploadRemoteName(const QString &Computer, const QString &User, const QString &DatabaseFile,
                         const QDateTime &When);
// The notice mail's body.
QString UploadMailBody(const QString &Reason, qint64 Size, qint64 Seconds);

class TfrmUploadDatabase : public TfrmBase {
    Q_OBJECT
public:
    TfrmUploadDatabase();
    ~TfrmUploadDatabase() override;

    QLabel *lblStatus = nullptr;
    QLabel *lblProgress = nullptr;
    QLineEdit *edtFromEmailAddress = nullptr;
    QPlainTextEdit *memoEmailBody = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnCancel = nullptr;

    QString DatabaseFile;
    QString RemoteFileName;
    bool Cancelled = false;
    // The clock and the names the remote name is made of.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };
    QString ComputerName;
    QString UserName;

    void btnStartClick();
    void btnCancelClick();
    void ValidateInput();
    bool Upload();
    bool IsRunning() const;
    void SetControlsEnabled(bool Enabled) override;

signals:
    // A transfer has started moving data.
    void TransferStarted();

protected:
    void FormCreate() override;
    bool FormKeyDown(QKeyEvent *Key) override;

private:
    void FtpWork(qint64 Count, qint64 Total);

    std::unique_ptr<TFtpSession> FSession;
    bool FTransferStarted = false;
};

void ShowUploadDatabaseDialog(const QString &DatabaseFile);
