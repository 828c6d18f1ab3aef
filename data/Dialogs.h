#pragma once
// The one interface through which the program asks the user anything and opens
// documents. The program backs it with message boxes and the desktop; tests
// install a script. The data layer uses it without any widget header.

#include <QString>
#include <QStringList>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using TMsgDlgButtons = unsigned;

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Modal result of a button, and the escape answer of a button set.
int ModalResultOfButton(TMsgDlgBtn B);
int EscapeResult(TMsgDlgButtons Buttons);

class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;
    // DefaultButton is a modal result; a value no button has means no default button.
    virtual int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int DefaultButton,
                           int HelpCtx) = 0;
    // Opens a document or starts a program with the desktop; false when that failed.
    virtual bool OpenDocument(const QString &FileName) = 0;
    // File and folder pickers; an empty result means cancelled. Filters are "Name|*.a;*.b" pairs.
    virtual QString OpenFileName(const QString &Title, const QString &Folder, const QString &Filter) = 0;
    virtual QString SaveFileName(const QString &Title, const QString &Folder, const QString &FileName,
                                 const QString &Filter) = 0;
    virtual QString BrowseFolder(const QString &Title, const QString &Folder) = 0;
};

// The installed implementation; never null once the program or a test has set one.
IUserDialogs *UserDialogs();
void SetUserDialogs(IUserDialogs *Dialogs);

// Message box with a chosen default button.
int MessageDlgDef(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int DefaultButton, int HelpCtx = 0);
// Message box whose default is OK when offered, otherwise Yes.
int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);
void ShowMessage(const QString &Msg);
// The default error display: error icon and OK.
void ShowErrorMessage(const QString &Msg);
