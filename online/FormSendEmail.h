#pragma once
// TfrmSendEmail: the modal dialog that mails a comment, request or call for help to
// the maker, with a report on the program and the machine and, on request, a summary
// of the open database. Lines of the report end with CR alone.

#include "ui/FormBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The memo's lines, each followed by CR LF.
QString EmailMessageLines(const QString &MemoText);
// The program and system report after the user's message (memory and disk figures
// are gathered again first).
QString EmailSystemDetails();
// Appends the database summary of the open database to Body; throws on a read error,
// leaving what was appended so far.
void AppendEmailDatabaseDetails(QString &Body);
// Bytes in MB rounded to three decimals, a tie going to the even neighbour.
double EmailSizeInMB(qint64 Bytes);
// A number as mails show it: up to 15 significant digits, no trailing zeros.
QString EmailNumberText(double Value);

class TfrmSendEmail : public TfrmBase {
    Q_OBJECT
public:
    TfrmSendEmail();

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

protected:
    void FormCreate() override;
    void FormShow() override;
};
