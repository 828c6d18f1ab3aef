#include "OnlineCommands.h"
#include "FormSendEmail.h"

#include "ui/FormMain.h"

void ShowSendEmailDialog()
{
    auto Dlg = MakeForm<TfrmSendEmail>();
    Dlg->ShowModal();
}

void InstallOnlineCommands()
{
    OnlineCommands.SendEmail = ShowSendEmailDialog;
}
