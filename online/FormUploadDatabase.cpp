/*
 * Shows a modal dialog that takes a sender address and a reason, then uploads the database file
 * and mails a notice about it. Start checks the input, saves the address and disables the
 * controls. IsRunning reads that disabled state, and Cancel and Escape read IsRunning. Upload
 * opens the file, hands it to a TFtpSession whose Put runs on a worker thread through RunFtpStep,
 * and draws progress through FtpWork ticks. It then sends a TEmailTransfer the same way. Every
 * exit from Start clears the progress display and enables the controls again; errors are rethrown
 * to the caller.
 */
#include "FormUploadDatabase.h"
#include "FormSendEmail.h"
#include "FtpSession.h"

#include "data/Global.h"
#include "data/MakerSettings.h"
#include "data/Settings.h"
#include "data/ZRXFunc.h"
#include "data/ZRXInfo.h"
#include "ui/base/Guard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>

namespace {
// Lines of the notice mail are joined with a bare carriage return.
const QString CR = QStringLiteral("\r");
// The progress bar counts in thousandths of the file, so the upload is shown at this resolution
// whatever the file size.
constexpr int ProgressSteps = 1000;
} // namespace

// Works in two passes: first it replaces unsafe UTF-16 units in place, then it keeps whole
// characters from the front while their UTF-8 size fits. After the first pass every remaining high
// surrogate is followed by its low one, so the second pass can count a pair as one 4-byte
// character.
QString UploadRemoteName(const QString &Computer, const QString &User, const QString &DatabaseFile,
                         const QDateTime &When)
{
    // fileName drops the folders of DatabaseFile. Computer and User are taken whole, and any slash
    // in them is replaced below.
    QString Name = Computer + QLatin1Char('_') + User + QLatin1Char('_') + QFileInfo(DatabaseFile).fileName();
    for (qsizetype I = 0; I < Name.size(); ++I) {
        const QChar C = Name.at(I);
        const char16_t U = C.unicode();
        // A valid pair is stepped over as one character and kept. A surrogate without its partner
        // falls through and is replaced by the isSurrogate test.
        const bool Pair = C.isHighSurrogate() && I + 1 < Name.size() && Name.at(I + 1).isLowSurrogate();
        if (Pair) {
            ++I;
            continue;
        }
        // What a server could take for a folder, a hidden file or a line end.
        const bool Unsafe = U < 0x20 || (U >= 0x7F && U < 0xA0) || U == 0x2028 || U == 0x2029 || U == '/' ||
                            U == '\\' || C.isSurrogate() || (I == 0 && U == '.');
        if (Unsafe)
            Name[I] = QLatin1Char('_');
    }
    // The suffix is always 14 ASCII characters, so its length in QChars equals its length in UTF-8
    // bytes, and Room is 200 - 14 = 186 bytes for the rest.
    const QString Time = QLatin1Char('_') + When.toString(QStringLiteral("yyMMdd_HHmmss"));
    // Cut between characters, so that the name with its time fits in MaxRemoteNameBytes.
    const qsizetype Room = MaxRemoteNameBytes - Time.size();
    qsizetype Bytes = 0;
    qsizetype Kept = 0;
    while (Kept < Name.size()) {
        const bool Pair = Name.at(Kept).isHighSurrogate();
        const char16_t U = Name.at(Kept).unicode();
        // Width is the character's UTF-8 length: "A" counts 1, "é" (U+00E9) counts 2, "€" (U+20AC)
        // counts 3, and a surrogate pair counts 4.
        const qsizetype Width = Pair ? 4 : U < 0x80 ? 1 : U < 0x800 ? 2 : 3;
        // Reading stops at the first character that does not fit, so a multi-byte character or a
        // pair is never split, and the cut may leave a few bytes unused.
        if (Bytes + Width > Room)
            break;
        Bytes += Width;
        Kept += Pair ? 2 : 1;
    }
    return Name.left(Kept) + Time;
}

// The reason goes through EmailMessageLines. One trailing CRLF is removed so the reason is not
// followed by an extra blank line before the size line. The size is shown in megabytes through
// EmailSizeInMB, and Seconds is shown as given.
QString UploadMailBody(const QString &Reason, qint64 Size, qint64 Seconds)
{
    QString Lines = EmailMessageLines(Reason);
    if (Lines.endsWith(QStringLiteral("\r\n")))
        Lines.chop(2);
    return QStringLiteral("Upload Reason:") + CR + Lines + CR + CR + QStringLiteral("Database Size = ") +
           EmailNumberText(EmailSizeInMB(Size)) + QStringLiteral(" MB") + CR + CR + QString::number(Seconds) +
           QStringLiteral(" Seconds To Upload");
}

// Lays out a grid with the address in row 0, the reason in row 1, and the status text, progress
// text and bar spanning both columns in rows 2 to 4. Rows 5 holds the two buttons, centred between
// stretches.
TfrmUploadDatabase::TfrmUploadDatabase() : TfrmBase(QStringLiteral("frmUploadDatabase"))
{
    SetCaption(QStringLiteral("Upload Database"));
    // The dialog has no toolbar actions, so the base form's toolbar is hidden.
    ToolBarBase->hide();
    auto *Grid = new QGridLayout(Client());
    const auto MakeLabel = [this](const QString &Text) { return PlainLabel(Text, Client()); };
    edtFromEmailAddress = MakeAddressEdit(Client());
    Grid->addWidget(MakeLabel(QStringLiteral("Your Email Address:")), 0, 0);
    Grid->addWidget(edtFromEmailAddress, 0, 1);
    memoEmailBody = MakeMessageMemo(Client());
    Grid->addWidget(MakeLabel(QStringLiteral("Reason For Uploading Database:")), 1, 0, Qt::AlignTop);
    Grid->addWidget(memoEmailBody, 1, 1);
    lblStatus = MakeLabel(QString());
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblProgress = MakeLabel(QString());
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    ProgressBar1 = new QProgressBar(Client());
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, ProgressSteps);
    ProgressBar1->setValue(0);
    Grid->addWidget(lblStatus, 2, 0, 1, 2);
    Grid->addWidget(lblProgress, 3, 0, 1, 2);
    Grid->addWidget(ProgressBar1, 4, 0, 1, 2);
    btnStart = new QPushButton(QStringLiteral("&Start"), Client());
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setToolTip(QStringLiteral("Start Database Upload"));
    // With auto-default off, a focused button does not become the default button that Enter
    // presses.
    btnStart->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Client());
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel Database Upload"));
    btnCancel->setAutoDefault(false);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnStart);
    Buttons->addWidget(btnCancel);
    Buttons->addStretch();
    Grid->addLayout(Buttons, 5, 0, 1, 2);
    // Only the reason row grows when the dialog is resized.
    Grid->setRowStretch(1, 1);
    ConnectGuarded(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // Both names are read once here. Upload reads the fields, not SysInfo, when it builds the
    // remote name, so they can be set again before Start.
    ComputerName = SysInfo.Computer.Name;
    UserName = SysInfo.UserName;
    resize(480, 360);
}

TfrmUploadDatabase::~TfrmUploadDatabase() = default;

// Fills in the address saved earlier and clears the status lines. Focus goes to the reason,
// because validation requires it.
void TfrmUploadDatabase::FormCreate()
{
    TfrmBase::FormCreate();
    SetKeyPreview(true);
    edtFromEmailAddress->setText(ReadFromEmailAddress());
    lblStatus->clear();
    lblProgress->clear();
    memoEmailBody->setFocus();
}

// Escape is sent through btnCancelClick, so while an upload runs it cancels the upload instead of
// closing the dialog. Returning true consumes the key; every other key is left to the base form.
bool TfrmUploadDatabase::FormKeyDown(QKeyEvent *Key)
{
    if (Key->key() != Qt::Key_Escape)
        return false;
    btnCancelClick();
    return true;
}

// Running is the time between SetControlsEnabled(false) and SetControlsEnabled(true) in
// btnStartClick, when the Start button is disabled.
bool TfrmUploadDatabase::IsRunning() const
{
    return !btnStart->isEnabled();
}

// While running, this only raises the flags and returns. The FTP worker then ends with
// EFtpCancelled, which Upload turns into its "aborted" error. During the mail step FSession is
// already reset, so only Cancelled is set.
void TfrmUploadDatabase::btnCancelClick()
{
    if (IsRunning()) {
        Cancelled = true;
        if (FSession)
            FSession->Cancel();
        return;
    }
    SetModalResult(mrCancel);
}

// Hands both fields to ValidateMailInput, with the text to show when the reason is empty.
void TfrmUploadDatabase::ValidateInput()
{
    ValidateMailInput(edtFromEmailAddress, memoEmailBody,
                      QStringLiteral("Reason For Uploading Database Must Be Populated"));
}

void TfrmUploadDatabase::btnStartClick()
{
    if (IsRunning())
        return;
    // Validation comes before anything changes. If it ends with an exception, the address is not
    // saved and the controls stay enabled.
    ValidateInput();
    // The address is saved before the upload, so it is kept even when the upload fails.
    RememberSetting([&] { WriteFromEmailAddress(edtFromEmailAddress->text()); });
    SetControlsEnabled(false);
    Cancelled = false;
    bool Done = false;
    // Both paths reset the labels and the bar and enable the controls again. The catch rethrows so
    // the caller reports the error. Upload either returns true or throws, so Done is true only
    // after a successful upload.
    try {
        Done = Upload();
    } catch (...) {
        lblStatus->clear();
        lblProgress->clear();
        ProgressBar1->setValue(0);
        SetControlsEnabled(true);
        throw;
    }
    lblStatus->clear();
    lblProgress->clear();
    ProgressBar1->setValue(0);
    SetControlsEnabled(true);
    if (Done)
        SetModalResult(mrOk);
}

// Runs on the dialog's thread on every RunFtpStep tick, with the session's byte count and the file
// size. TransferStarted is emitted once per upload, on the first tick that reports moved bytes;
// Upload clears FTransferStarted before each upload.
void TfrmUploadDatabase::FtpWork(qint64 Count, qint64 Total)
{
    if (Count > 0 && !FTransferStarted) {
        FTransferStarted = true;
        emit TransferStarted();
    }
    lblProgress->setText(KilobytesText(Count) + QStringLiteral(" KB Uploaded So Far"));
    // The calculation is done in qint64 before narrowing. For example, 300000 of 1200000 bytes
    // gives 300000 * 1000 / 1200000 = 250. An empty file (Total 0) shows 0 instead of dividing by
    // zero.
    ProgressBar1->setValue(Total > 0 ? int(Count * ProgressSteps / Total) : 0);
}

// The timer covers opening the file, connecting and uploading. Seconds is read before the mail is
// sent, so mailing time is not counted. A failed FTP step aborts the upload with an error, while a
// failed mail only adds a warning, and success is still reported.
bool TfrmUploadDatabase::Upload()
{
    QElapsedTimer Started;
    Started.start();
    lblStatus->setText(QStringLiteral("Connecting To FTP Server ..."));
    // Opening the file and creating the session run on this thread, so pending paint events are
    // processed first to show the status text. User input is excluded so no click can act during
    // that time.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FTransferStarted = false;
    qint64 Size = 0;
    try {
        QFile File(DatabaseFile);
        if (!File.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot read ") + DatabaseFile + QStringLiteral(": ") + File.errorString());
        Size = File.size();
        // The session constructor throws on a missing or invalid host or port. That error reaches
        // the catch below and is reported as an FTP problem.
        FSession = std::make_unique<TFtpSession>(ReadFtpUploadSettings());
        // The name is built once and used again for the mail subject.
        RemoteFileName = UploadRemoteName(ComputerName, UserName, DatabaseFile, Clock());
        lblStatus->setText(QStringLiteral("Uploaing Database To FTP Server ..."));
        // Put runs on the worker thread. The tick reads the session's byte counter, which is
        // atomic, from the dialog's thread.
        RunFtpStep([&] { FSession->Put(File, Size, RemoteFileName); },
                   [&] { FtpWork(FSession->Done(), Size); });
        FSession.reset();
    } catch (const EFtpCancelled &) {
        FSession.reset();
        throw Exception(QStringLiteral("Upload Aborted By User!"));
    } catch (const Exception &E) {
        FSession.reset();
        throw Exception(QStringLiteral("FTP Problem.") + CR + CR + E.Message());
    }

    // Read outside the try so the warning can name the address.
    const QString ToAddress = ReadSupportEmailAddress();
    try {
        // Elapsed milliseconds are truncated to whole seconds, so 59999 ms is reported as 59.
        const QString Body = UploadMailBody(memoEmailBody->toPlainText(), Size, Started.elapsed() / 1000);
        TEmailTransfer Mail(MailPort(), ReadSmtpServer(), ReadSmtpUserName(), ReadSmtpPassword(), ToAddress, QString(),
                            edtFromEmailAddress->text(), RemoteFileName + QStringLiteral(" Uploaded To FTP Server"),
                            Body, QString());
        // The mail is sent on a worker thread too, so the dialog keeps repainting. It has no
        // progress tick.
        RunFtpStep([&] { Mail.Send(); });
    } catch (const Exception &) {
        MessageDlg(ToAddress + QStringLiteral(" Not Notified Of Database Upload.  Please Notify In Separate Email."),
                   mtError, mbOK);
    }
    MessageDlg(DatabaseFile + QStringLiteral(" Uploaded Successfully."), mtInformation, mbOK);
    return true;
}

// The base class is updated first, then the three inputs. The Start button's state here is what
// IsRunning reads.
void TfrmUploadDatabase::SetControlsEnabled(bool Enabled)
{
    TfrmBase::SetControlsEnabled(Enabled);
    btnStart->setEnabled(Enabled);
    edtFromEmailAddress->setEnabled(Enabled);
    memoEmailBody->setEnabled(Enabled);
}

// DatabaseFile must be set before ShowModal, because Upload reads it.
void ShowUploadDatabaseDialog(const QString &DatabaseFile)
{
    auto Dlg = MakeForm<TfrmUploadDatabase>();
    Dlg->DatabaseFile = DatabaseFile;
    Dlg->ShowModal();
}
