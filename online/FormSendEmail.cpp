/*
 * Builds and sends a support mail. The mail holds the user's message with CR LF line ends, a
 * report of program and system facts and, when asked for, a listing of the open database's
 * glossaries with their record counts. Free helpers format numbers, build the report parts and
 * make the address and memo controls that other mail forms reuse. btnOkClick validates the input,
 * saves the sender's address, builds the body and hands a TEmailTransfer to a TEmailSender.
 * SendFinished, run from the sender's Finished signal, re-enables the controls and either closes
 * with OK or throws. A non-null FSender marks a send in progress.
 */
#include "FormSendEmail.h"
#include "data/GlosColumns.h"
#include "EmailSender.h"

#include "data/ExpTable.h"
#include "data/GlosTable.h"
#include "data/Global.h"
#include "data/MakerSettings.h"
#include "data/Settings.h"
#include "data/db/DbValue.h"
#include "data/ZRXFunc.h"
#include "data/ZRXInfo.h"
#include "ui/base/Guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>

#include <cmath>

namespace {
const QString CR = QStringLiteral("\r");
}

QString EmailNumberText(double Value)
{
    QLocale L;
    L.setNumberOptions(QLocale::OmitGroupSeparator);
    // The current locale picks the decimal separator and grouping is off. With 'g' and 15
    // significant digits, 1234.50 shows as 1234.5 and 16.0 as 16.
    return L.toString(Value, 'g', 15);
}

double EmailSizeInMB(qint64 Bytes)
{
    // Example: 1,000,000 bytes are 0.95367431640625 MB, which times 1000 is 953.674…. nearbyint,
    // with the default round-to-nearest mode, gives 954, and the result is 0.954.
    return std::nearbyint(double(Bytes) / 1024 / 1024 * 1000) / 1000;
}

QString EmailMessageLines(const QString &MemoText)
{
    QString T = MemoText;
    // CR LF and a lone CR both become LF before splitting, so mixed line ends give the same lines.
    T.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    T.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList Lines = T.split(QLatin1Char('\n'));
    // Only one empty piece left by a final line break is dropped. So "a\nb\n" gives "a\r\nb\r\n",
    // and an empty memo gives an empty string.
    if (!Lines.isEmpty() && Lines.last().isEmpty())
        Lines.removeLast();
    QString R;
    for (const QString &Line : Lines)
        R += Line + QStringLiteral("\r\n");
    return R;
}

QString EmailSystemDetails()
{
    // Memory and disk figures are refreshed in SysInfo before they are read below.
    GetMemoryInfo();
    GetDiskInfo();
    const TPlatform &P = SysInfo.Computer.Platform;
    QString R;
    R += QStringLiteral("---------------------------------") + CR + CR;
    R += QStringLiteral("Quovadrel UE Information:") + CR;
    R += QStringLiteral("  Version = ") + AppInfo.FileVersion + CR;
    R += QStringLiteral("  Path = ") + AppInfo.ExeFolder + CR + CR;
    R += QStringLiteral("System Information:") + CR;
    R += QStringLiteral("  Platform = ") + P.OSName + CR;
    // The version line joins major, minor, a fixed 0 and the build number.
    R += QStringLiteral("  Version = ") + QString::number(P.MajorVersion) + QLatin1Char('.') +
         QString::number(P.MinorVersion) + QStringLiteral(".0.") + QString::number(P.BuildNumber) + CR;
    R += QStringLiteral("  Computer Name = ") + SysInfo.Computer.Name + CR;
    R += QStringLiteral("  User Name = ") + SysInfo.UserName + CR;
    R += QStringLiteral("  Total Memory = ") + EmailNumberText(SysInfo.TotalMemoryGB) + QStringLiteral(" GB") + CR;
    R += QStringLiteral("  Free Memory = ") + EmailNumberText(SysInfo.AvailableMemoryGB) + QStringLiteral(" GB") + CR;
    R += QStringLiteral("  Total C Drive Space = ") + EmailNumberText(SysInfo.DiskSizeGB) + QStringLiteral(" GB") + CR;
    R += QStringLiteral("  Free C Drive Space = ") + EmailNumberText(SysInfo.DiskFreeGB) + QStringLiteral(" GB") + CR;
    R += QStringLiteral("  Language = ") + SysInfo.LanguageName + CR + CR;
    return R;
}

void AppendEmailDatabaseDetails(TDatabase &Database, QString &Body)
{
    auto Glossaries = MakeTable<TGlosTable>(Database);
    // The glossary table is opened first. Then each glossary's expression table is opened by its
    // number to count records, so the work grows with the number of glossaries.
    Glossaries->OpenAll();
    const TDbDataSet *D = Glossaries->DataSet;
    const double SizeMB = EmailSizeInMB(GetFileSizeByName(Database.FileName));
    Body += QStringLiteral("Database Information:") + CR;
    Body += QStringLiteral("  Name = ") + Database.FileName + CR;
    Body += QStringLiteral("  Size = ") + EmailNumberText(SizeMB) + QStringLiteral(" MB") + CR;
    Body += QStringLiteral("  Number Of Glossaries = ") + QString::number(D->RecordCount()) + CR;
    Body += QStringLiteral("  Glossary Listing:") + CR;
    const TDbField *Name = D->FieldByName(GlosNameField);
    const TDbField *Num = D->FieldByName(GlosNumField);
    for (int Row = 0; Row < D->RecordCount(); ++Row) {
        const QVariant N = D->ValueAt(Row, Name);
        const qint64 Number = D->ValueAt(Row, Num).toLongLong();
        auto Expressions = MakeTable<TExpTable>(Database, Number);
        Expressions->OpenAll();
        // A null name is written as empty quotes.
        Body += QStringLiteral("    '") + (DbValue::IsNull(N) ? QString() : N.toString()) + QStringLiteral("' = ") +
                QString::number(Expressions->DataSet->RecordCount()) + QStringLiteral(" Records") + CR;
    }
}

TfrmSendEmail::TfrmSendEmail() : TfrmBase(QStringLiteral("frmSendEmail"))
{
    SetCaption(QStringLiteral("Send Email"));
    ToolBarBase->hide();

    auto *Grid = new QGridLayout(Client());
    const auto MakeLabel = [this](const QString &Text) { return PlainLabel(Text, Client()); };

    cmbTypeOfEmail = new QComboBox(Client());
    cmbTypeOfEmail->setObjectName(QStringLiteral("cmbTypeOfEmail"));
    // The type can be typed freely, but typed text is never added to the list. currentText still
    // goes into the subject.
    cmbTypeOfEmail->setEditable(true);
    cmbTypeOfEmail->setInsertPolicy(QComboBox::NoInsert);
    cmbTypeOfEmail->addItems({QStringLiteral("Comment"), QStringLiteral("Request"), QStringLiteral("Help")});
    Grid->addWidget(MakeLabel(QStringLiteral("Type Of Email:")), 0, 0);
    Grid->addWidget(cmbTypeOfEmail, 0, 1, 1, 2);

    edtFromEmailAddress = MakeAddressEdit(Client());
    Grid->addWidget(MakeLabel(QStringLiteral("Your Email Address:")), 1, 0);
    Grid->addWidget(edtFromEmailAddress, 1, 1, 1, 2);

    memoEmailBody = MakeMessageMemo(Client());
    Grid->addWidget(MakeLabel(QStringLiteral("Email Message:")), 2, 0, Qt::AlignTop);
    Grid->addWidget(memoEmailBody, 2, 1, 1, 2);

    chbSendDatabaseDetails = new QCheckBox(QStringLiteral("Send Opened Database Details"), Client());
    chbSendDatabaseDetails->setObjectName(QStringLiteral("chbSendDatabaseDetails"));
    Grid->addWidget(chbSendDatabaseDetails, 3, 1, 1, 2);

    btnAttachFile = new QPushButton(QStringLiteral("..."), Client());
    btnAttachFile->setObjectName(QStringLiteral("btnAttachFile"));
    // No button becomes the default, so Enter does not send or cancel.
    btnAttachFile->setAutoDefault(false);
    btnAttachFile->setFixedWidth(32);
    lblFileToAttach = MakeLabel(QString());
    lblFileToAttach->setObjectName(QStringLiteral("lblFileToAttach"));
    lblFileToAttach->setWordWrap(true);
    Grid->addWidget(MakeLabel(QStringLiteral("Attach File:")), 4, 0);
    Grid->addWidget(btnAttachFile, 4, 1);
    Grid->addWidget(lblFileToAttach, 4, 2);

    btnOk = new QPushButton(QStringLiteral("&Ok"), Client());
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Send Email"));
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Client());
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel Email Send"));
    btnCancel->setAutoDefault(false);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    Buttons->addStretch();
    Grid->addLayout(Buttons, 5, 0, 1, 3);
    Grid->setColumnStretch(2, 1);
    Grid->setRowStretch(2, 1);

    ConnectGuarded(btnAttachFile, &QPushButton::clicked, this, [this] { btnAttachFileClick(); });
    ConnectGuarded(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    SetCancelButton(btnCancel);

    resize(520, 440);
}

void TfrmSendEmail::FormCreate()
{
    TfrmBase::FormCreate();
    SetKeyPreview(true);
    lblFileToAttach->clear();
    // The sender's address comes back from its saved setting, and every other field returns to its
    // first choice, unchecked or empty.
    edtFromEmailAddress->setText(ReadFromEmailAddress());
    cmbTypeOfEmail->setCurrentIndex(0);
    chbSendDatabaseDetails->setChecked(false);
    memoEmailBody->setFocus();
}

void TfrmSendEmail::FormShow()
{
    memoEmailBody->setFocus();
}

void TfrmSendEmail::btnAttachFileClick()
{
    // Clearing first means that cancelling the file dialog also removes an earlier attachment.
    lblFileToAttach->clear();
    const QString FileName =
        UserDialogs()->OpenFileName(QStringLiteral("Attach File"), QString(), QStringLiteral("All Files (*.*)|*.*"));
    if (!FileName.isEmpty())
        lblFileToAttach->setText(FileName);
}

QLabel *PlainLabel(const QString &Text, QWidget *Parent)
{
    auto *L = new QLabel(Text, Parent);
    L->setTextFormat(Qt::PlainText);
    return L;
}

QLineEdit *MakeAddressEdit(QWidget *Parent)
{
    auto *E = new QLineEdit(Parent);
    E->setObjectName(QStringLiteral("edtFromEmailAddress"));
    return E;
}

QPlainTextEdit *MakeMessageMemo(QWidget *Parent)
{
    auto *M = new QPlainTextEdit(Parent);
    M->setObjectName(QStringLiteral("memoEmailBody"));
    M->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    M->setTabChangesFocus(true);
    return M;
}

void ValidateMailInput(QLineEdit *Address, QPlainTextEdit *Memo, const QString &MemoBlank)
{
    // Each throw stops btnOkClick before the address is saved or anything is built.
    if (IsBlank(Address->text())) {
        Address->setFocus();
        throw Exception(QStringLiteral("Your Email Address Must Be Populated"));
    }
    if (IsBlank(Memo->toPlainText())) {
        Memo->setFocus();
        throw Exception(MemoBlank);
    }
}

void TfrmSendEmail::ValidateInput()
{
    ValidateMailInput(edtFromEmailAddress, memoEmailBody, QStringLiteral("Email Message Must Be Populated"));
}

QString TfrmSendEmail::BuildBody()
{
    QString Body = EmailMessageLines(memoEmailBody->toPlainText()) + CR + CR + EmailSystemDetails();
    // Database details are added only when the box is checked and a database file is open.
    if (chbSendDatabaseDetails->isChecked() && !Db().FileName.isEmpty()) {
        try {
            // A failure here is shown, and the body is still returned with whatever was appended.
            // EAbort passes through untouched.
            AppendEmailDatabaseDetails(Db(), Body);
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &E) {
            // Exceptions of the program's own type give their Message(). Others fall back to
            // what() read as UTF-8.
            const auto *Own = dynamic_cast<const Exception *>(&E);
            MessageDlg(QStringLiteral("Problem Attaching Database Details.") + CR + CR +
                           (Own ? Own->Message() : QString::fromUtf8(E.what())),
                       mtError, mbOK);
        }
    }
    return Body;
}

namespace {
[[noreturn]] void ThrowSendFailed(const QString &Why)
{
    throw Exception(QStringLiteral("Email Send Failed.") + CR + CR + Why);
}
} // namespace

void TfrmSendEmail::btnOkClick()
{
    // A click while a send is under way does nothing.
    if (FSender)
        return;
    ValidateInput();
    // The address is saved after validation and before sending, so it is kept even when the send
    // fails.
    RememberSetting([&] { WriteFromEmailAddress(edtFromEmailAddress->text()); });
    try {
        TBusyScope Busy(this);
        SetStatusText(1, QStringLiteral("Sending Email ..."));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const QString Body = BuildBody();
        // Port, server, credentials and both support addresses come from settings. The subject is
        // the fixed prefix plus the chosen type, and the attachment is the label text, which is
        // empty when no file is chosen.
        auto Mail = std::make_unique<TEmailTransfer>(
            MailPort(), ReadSmtpServer(), ReadSmtpUserName(), ReadSmtpPassword(), ReadSupportEmailAddress(),
            ReadSupportEmailCCAddress(), edtFromEmailAddress->text(),
            QStringLiteral("Quovadrel UE ") + cmbTypeOfEmail->currentText(), Body, lblFileToAttach->text());
        FSender = std::make_unique<TEmailSender>(std::move(Mail));
    } catch (const EAbort &) {
        SetStatusText(1, QString());
        throw;
    } catch (const std::exception &E) {
        SetStatusText(1, QString());
        const auto *Own = dynamic_cast<const Exception *>(&E);
        ThrowSendFailed(Own ? Own->Message() : QString::fromUtf8(E.what()));
    }
    // The handler is connected before Start, so the Finished signal cannot fire with no receiver.
    ConnectGuarded(FSender.get(), &TEmailSender::Finished, this,
                   [this](bool Sent, const QString &Error) { SendFinished(Sent, Error); });
    SetControlsEnabled(false);
    FSender->Start();
}

void TfrmSendEmail::SendFinished(bool Sent, const QString &Error)
{
    // Called from the sender's own signal.
    FSender.release()->deleteLater();
    SetControlsEnabled(true);
    // SendDone is emitted before a failure is thrown, so listeners hear of both outcomes.
    emit SendDone(Sent);
    if (!Sent) {
        SetStatusText(1, QString());
        // The throw leaves the dialog open with its controls enabled.
        ThrowSendFailed(Error);
    }
    SetModalResult(mrOk);
}

void TfrmSendEmail::SetControlsEnabled(bool Enabled)
{
    TfrmBase::SetControlsEnabled(Enabled);
    // After the base class step, each of the form's own controls follows, Cancel included, so
    // nothing can close the form mid-send.
    for (QWidget *W : std::initializer_list<QWidget *>{cmbTypeOfEmail, edtFromEmailAddress, memoEmailBody,
                                                       chbSendDatabaseDetails, btnAttachFile, btnOk, btnCancel})
        W->setEnabled(Enabled);
}

void TfrmSendEmail::FormDestroy()
{
    // A sender still running when the form is destroyed is deleted here, before the base teardown.
    FSender.reset();
    TfrmBase::FormDestroy();
}

TfrmSendEmail::~TfrmSendEmail() = default;
