/*
 * Sends every question, file choice and document open to one installed IUserDialogs. Until
 * SetUserDialogs installs one, a fallback refuses each request: a question is logged as a warning
 * and answered Cancel, pickers return an empty name (cancelled), and OpenDocument reports failure.
 * MessageDlg, ShowMessage and ShowErrorMessage choose a default button and forward to
 * MessageDlgDef, which asks whatever UserDialogs() returns at that moment.
 */
#include "Dialogs.h"
#include "db/Exceptions.h"

namespace {

// Until a real implementation is installed every question is refused loudly.
class TNoDialogs : public IUserDialogs {
public:
    int MessageDlg(const QString &Msg, TMsgDlgType, TMsgDlgButtons, int, int) override
    {
        qWarning("No dialog implementation installed; question not shown: %s", qPrintable(Msg));
        return mrCancel;
    }
    bool OpenDocument(const QString &) override { return false; }
    QString OpenFileName(const QString &, const QString &, const QString &) override { return QString(); }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override { return QString(); }
    QString BrowseFolder(const QString &, const QString &) override { return QString(); }
};

TNoDialogs NoDialogs;
IUserDialogs *Installed = nullptr;

} // namespace

IUserDialogs *UserDialogs()
{
    // Installing nullptr goes back to the fallback, so callers never get null.
    return Installed ? Installed : &NoDialogs;
}

void SetUserDialogs(IUserDialogs *Dialogs)
{
    // Only the pointer is kept and it is never deleted here, so the object must outlive its
    // installation.
    Installed = Dialogs;
}

int ModalResultOfButton(TMsgDlgBtn B)
{
    switch (B) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    // Help has no modal result of its own and maps to mrNone.
    case mbHelp: return mrNone;
    }
    return mrNone;
}

int EscapeResult(TMsgDlgButtons Buttons)
{
    // The preference order is Cancel, then No, then OK: Yes|No gives mrNo, while a set with none
    // of the three, such as Yes alone, still gives mrCancel.
    if (Buttons & mbCancel)
        return mrCancel;
    if (Buttons & mbNo)
        return mrNo;
    if (Buttons & mbOK)
        return mrOk;
    return mrCancel;
}

int MessageDlgDef(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int DefaultButton, int HelpCtx)
{
    return UserDialogs()->MessageDlg(Msg, DlgType, Buttons, DefaultButton, HelpCtx);
}

int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx)
{
    // OK|Cancel gives mrOk and Yes|No|Cancel gives mrYes; No|Cancel gives mrNone, which no button
    // has, so no button is the default.
    const int Default = (Buttons & mbOK) ? mrOk : ((Buttons & mbYes) ? mrYes : mrNone);
    return MessageDlgDef(Msg, DlgType, Buttons, Default, HelpCtx);
}

void ShowMessage(const QString &Msg)
{
    MessageDlg(Msg, mtCustom, mbOK);
}

void ShowErrorMessage(const QString &Msg)
{
    MessageDlg(Msg, mtError, mbOK);
}
