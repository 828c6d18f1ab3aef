#pragma once
// The program's answer to the question interface (data/Dialogs.h): message boxes,
// file and folder pickers and the document opener on QMessageBox, QFileDialog and
// QDesktopServices. main() installs it; tests install their script instead.

#include "data/Dialogs.h"

#include <QHash>
#include <QMessageBox>
#include <QString>
#include <memory>

// Message line breaks are CR alone (or CR LF) in the program: both become "\n" here.
QString DisplayMessageText(const QString &Msg);
// "Name|*.a;*.b|Other|*.c" becomes "Name (*.a *.b);;Other (*.c)".
QString QtFileFilter(const QString &Filter);
// The caption of a message box of a kind (the program's title for mtCustom).
QString MessageCaption(TMsgDlgType DlgType);

// A message box ready to run, with the modal result of each of its buttons.
struct TMessageBox {
    std::unique_ptr<QMessageBox> Box;
    QHash<QAbstractButton *, int> Results;
    // The answer when the box is closed without a button (Escape with no escape button).
    int Fallback = mrCancel;
};

// Builds the box: the button whose modal result is DefaultButton is the default and
// has the focus; with no such button no button is default; the escape button is
// Cancel, else No, else OK. Text is plain text.
TMessageBox BuildMessageBox(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int DefaultButton,
                            QWidget *Parent = nullptr);

class TQtUserDialogs : public IUserDialogs {
public:
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int DefaultButton,
                   int HelpCtx) override;
    bool OpenDocument(const QString &FileName) override;
    QString OpenFileName(const QString &Title, const QString &Folder, const QString &Filter) override;
    QString SaveFileName(const QString &Title, const QString &Folder, const QString &FileName,
                         const QString &Filter) override;
    QString BrowseFolder(const QString &Title, const QString &Folder) override;
};

// Answers every question as Escape would (Cancel, else No, else OK) without showing
// anything, so that nothing is started, and cancels every picker; each question is
// written to the error output. For unattended runs (QUOVADREL_QUIT_AFTER_START).
class TUnattendedDialogs : public IUserDialogs {
public:
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int DefaultButton,
                   int HelpCtx) override;
    bool OpenDocument(const QString &FileName) override;
    QString OpenFileName(const QString &Title, const QString &Folder, const QString &Filter) override;
    QString SaveFileName(const QString &Title, const QString &Folder, const QString &FileName,
                         const QString &Filter) override;
    QString BrowseFolder(const QString &Title, const QString &Folder) override;
};
