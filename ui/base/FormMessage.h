#pragma once
// TfrmMessage: the please-wait window of a long operation on the GUI thread.
//
// The cancel protocol of its callers:
//   auto Wait = MakeForm<TfrmMessage>();
//   Wait->SetCancelable(true);
//   Wait->SetMessage(QStringLiteral("Searching ..."));
//   Wait->show();
//   QCoreApplication::processEvents();
//   for (each unit of work) {
//       QCoreApplication::processEvents();   // paints, and lets a click on Cancel arrive
//       if (Wait->Cancelled()) break;
//       ...
//   }
//   // Wait is freed when it goes out of scope, also after a failure.
//
// The window has no owner, stays on top, has neither close button nor system
// menu, and refuses to be closed by the user.

#include "ui/base/FormBase.h"

class QLabel;
class QPushButton;

class TfrmMessage : public TfrmBase {
    Q_OBJECT
public:
    TfrmMessage();

    void SetCancelable(bool Value);
    void SetMessage(const QString &Text);
    bool Cancelled() const { return FCancelled; }

    QLabel *lblMessage = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void btnCancelClick();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *Key) override;
    void closeEvent(QCloseEvent *E) override;

private:
    bool FCancelled = false;
};
