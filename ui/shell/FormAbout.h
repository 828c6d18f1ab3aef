#pragma once
// TfrmAbout: the About box of the Help menu (shown modally, freed by its caller).

#include "ui/base/FormBase.h"

class QFrame;
class QLabel;
class QPushButton;

// The contact addresses shown in the About box.
QString DesignerEmailAddress();
QString ProgrammerEmailAddress();
// "mailto:" + Address + "?subject=Quovadrel UE Question", percent-encoded.
QString AboutMailUrl(const QString &Address);

class TfrmAbout : public TfrmBase {
    Q_OBJECT
public:
    TfrmAbout();

    QFrame *Panel1 = nullptr;
    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *laDesigner = nullptr;
    QLabel *laProgrammer = nullptr;
    QLabel *lblDesignerEmail = nullptr;
    QLabel *lblProgrammerEmail = nullptr;
    QLabel *laCopyright = nullptr;
    QPushButton *btnOk = nullptr;

    // Opens the user's mail program on a message to the clicked label's address.
    void SendEmail(QLabel *Label);

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *Key) override;
    bool eventFilter(QObject *Watched, QEvent *E) override;
};
