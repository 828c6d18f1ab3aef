#pragma once
// TfrmSendEmail: the modal dialog that mails a comment, request or call for help to
// the maker, with a report on the program and the machine and, on request, a summary
// of the open database. Lines of the report end with CR alone.

#include "ui/base/FormBase.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TEmailSender;

// The memo's lines, each followed by CR LF.
QString EmailMessageLines(const QString &MemoText);
// The program and system report after the user's message (memory and disk figures
// are gathered again first).
QString EmailSystemDetails();
// Appends the database summary of the open Database to Body; throws on a read error,
// leaving what was appended so far.
void AppendEmailDatabaseDetails(TDatabase &Database, QString &Body);
// Bytes in MB rounded to three decimals, a tie going to the even neighbour.
double EmailSizeInMB(qint64 Bytes);
// A number as mails show it: up to 15 significant digits, no trailing zeros.
QString EmailNumberText(double Value);

// The controls the mail windows share: a plain-text label, the sender's address edit
// and the message memo.
QLabel *PlainLabel(const QString &Text, QWidget *Parent);
QLineEdit *MakeAddressEdit(QWidget *Parent);
QPlainTextEdit *MakeMessageMemo(QWidget *Parent);
// A blank address gets the focus and "Your Email Address Must Be Populated"; else a
// blank memo gets the focus and MemoBlank.
void ValidateMailInput(QLineEdit *Address, QPlainTextEdit *Memo, const QString &MemoBlank);

// The mail goes out on a worker thread; while it is under way the dialog is busy (its
// controls are disabled and it refuses to close). Sent closes it with OK; a failure is
// shown as "Email Send Failed." and leaves it open for another try.
class TfrmSendEmail : public TfrmBase {
    Q_OBJECT
public:
    TfrmSendEmail();
    ~TfrmSendEmail() override;

    QComboBox *cmbTypeOfEmail = nullptr;
    QLineEdit *edtFromEmailAddress = nullptr;
    QPlainTextEdit *memoEmailBody = nullptr;
    QCheckBox *chbSendDatabaseDetails = nullptr;
    QPushButton *btnAttachFile = nullptr;
    QLabel *lblFileToAttach = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // The whole mail body as it would be sent now.
    QString BuildBody();
    void btnAttachFileClick();
    void btnOkClick();
    void ValidateInput();
    bool Sending() const { return FSender != nullptr; }
    void SetControlsEnabled(bool Enabled) override;

signals:
    // A send started by OK has ended.
    void SendDone(bool Sent);

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;

private:
    void SendFinished(bool Sent, const QString &Error);

    std::unique_ptr<TEmailSender> FSender;
};
