#pragma once
// TfrmFind: the one Find dialog of the grid windows. It is made once for the whole
// run and keeps the last text, which Find Again uses without showing the dialog.

#include "ui/base/FormBase.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmFind : public TfrmBase {
    Q_OBJECT
public:
    TfrmFind();

    QLabel *lblTextToFind = nullptr;
    QLineEdit *edtTextToFind = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    QString TextToFind() const;

protected:
    void FormCreate() override;
    void FormShow() override;
};

// The shared Find dialog: made at start-up by CreateFindDialog, or on first use.
extern TfrmFind *frmFind;
void CreateFindDialog();
// Frees the dialog (at program end; also done when the application object goes).
void FreeFindDialog();
TfrmFind *FindDialog();
