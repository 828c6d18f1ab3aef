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
// menu, and refuses to be closed by the user (TfrmWait).

#include "ui/base/FormWait.h"

class QLabel;

class TfrmMessage : public TfrmWait {
    Q_OBJECT
public:
    TfrmMessage();

    void SetMessage(const QString &Text);

    QLabel *lblMessage = nullptr;

protected:
    void FormShow() override;
};

// Makes the please-wait window with Text, with Cancel when Cancelable, and shows it.
TFormPtr<TfrmMessage> ShowPleaseWait(const QString &Text, bool Cancelable = false);
