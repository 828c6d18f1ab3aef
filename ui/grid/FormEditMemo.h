#pragma once
// TfrmEditMemo: the memo editor of the Expressions window. One instance lives for
// the whole run; each use sets its caption and text and shows it modally. Enter in
// the memo confirms, Esc cancels. Activating it posts no pending grid edit: it
// edits a cell of the row that a grid window holds open.

#include "ui/base/FormBase.h"

#include <QPlainTextEdit>

class QPushButton;
class QWidget;

class TfrmEditMemo : public TfrmBase {
    Q_OBJECT
public:
    TfrmEditMemo();

    QPlainTextEdit *TntMemo1 = nullptr;
    QWidget *PanelButtons = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    QString Text() const;
    void SetText(const QString &Text);

    bool PostsPendingEditsOnActivation() const override { return false; }

protected:
    void FormShow() override;
};

// The shared memo editor: made at start-up by CreateEditMemoDialog, or on first use.
extern TfrmEditMemo *frmEditMemo;
void CreateEditMemoDialog();
void FreeEditMemoDialog();
TfrmEditMemo *EditMemoDialog();
