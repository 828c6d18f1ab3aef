#pragma once
// TfrmTransfer: what the Import and Export dialogs share. The list of the
// glossaries to move, with Select All and Unselect All; the button that runs the
// transfer and the Cancel button that stops it (shown only while it runs); Esc
// closes the dialog; the run itself, with the controls off and the progress in the
// status bar while it goes, and a failure reported under the dialog's own heading.

#include "ui/base/FormBase.h"

#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

// The words of one dialog: its caption, its buttons' names, captions and hints,
// and its messages.
struct TTransferTexts {
    QString Caption;
    QString SelectAllHint;
    QString DoButtonName;
    QString DoButtonCaption;
    QString DoButtonHint;
    QString StopButtonName;
    QString StopButtonHint;
    // The refusal to run without a selected glossary.
    QString NothingSelected;
    // Put before the glossary name and a closing apostrophe in the status bar.
    QString ProgressLead;
    // Put before the message of a failed run.
    QString FailedLead;
};

class TfrmTransfer : public TfrmBase {
    Q_OBJECT
public:
    void SetControlsEnabled(bool Enabled) override;

    void btnSelectAllClick();
    void btnUnselectAllClick();

    // The numbers of the database's glossaries, in the order the dialog read them.
    QStringList GlosNums;

    QListWidget *lstGlossaries = nullptr;
    QPushButton *btnSelectAll = nullptr;
    QPushButton *btnUnselectAll = nullptr;
    QPushButton *btnDo = nullptr;
    QPushButton *btnStop = nullptr;

protected:
    TfrmTransfer(const QString &Name, TTransferTexts Texts);
    ~TfrmTransfer() override;

    // A button in the column beside the list, Top pixels down.
    QPushButton *MakeButton(const QString &Name, const QString &Caption, const QString &Hint, int Top);
    // The selected entries of the list, each as its data of Role.
    QStringList SelectedGlossaries(int Role = Qt::DisplayRole) const;
    // Throws the dialog's refusal when no glossary is selected.
    void RequireSelection() const;
    // Runs Body with the controls off, clears the status bar and turns the controls
    // back on afterwards; a failure comes out under the dialog's heading.
    void RunTransfer(const std::function<void()> &Body);
    // Shows the glossary being moved and the row count, and lets Cancel be clicked.
    void ShowProgress(const QString &GlossaryName, int Row);
    // The flag that stops the running transfer (none without one).
    virtual bool *StopFlag() = 0;

    void FormDestroy() override;
    bool FormKeyDown(QKeyEvent *Key) override;

private:
    void btnStopClick();

    TTransferTexts FTexts;
};
