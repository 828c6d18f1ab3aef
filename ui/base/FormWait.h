#pragma once
// TfrmWait: what the please-wait window (TfrmMessage) and the progress window
// (TfrmProgress) of a long operation on the GUI thread share. The window has no
// owner, stays on top, has neither close button nor system menu, and refuses to be
// closed by the user. Its optional Cancel button (hidden at creation; Esc clicks
// it while shown) sets Cancelled(), which the caller reads between units of work.

#include "ui/base/FormBase.h"

class QPushButton;
class QRect;

class TfrmWait : public TfrmBase {
    Q_OBJECT
public:
    void SetCancelable(bool Value);
    bool Cancelled() const { return FCancelled; }

    QPushButton *btnCancel = nullptr;

public slots:
    void btnCancelClick();

protected:
    TfrmWait(const QString &Name, const QString &Caption);
    // Makes btnCancel on Parent at Geometry.
    void MakeCancelButton(QWidget *Parent, const QRect &Geometry);

    void FormCreate() override;
    bool FormKeyDown(QKeyEvent *Key) override;
    void closeEvent(QCloseEvent *E) override;

private:
    bool FCancelled = false;
};
