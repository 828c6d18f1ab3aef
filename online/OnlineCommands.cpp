/*
 * InstallOnlineCommands puts the opening functions for updates, database upload, news and mail
 * into OnlineCommands. The update, upload and mail commands each create and show a modal dialog.
 */
#include "OnlineCommands.h"
#include "FormCheckForUpdates.h"
#include "FormNews.h"
#include "FormSendEmail.h"
#include "FormUploadDatabase.h"

#include "ui/shell/FormMain.h"

void ShowSendEmailDialog()
{
    auto Dlg = MakeForm<TfrmSendEmail>();
    Dlg->ShowModal();
}

void ShowCheckForUpdatesDialog()
{
    auto Dlg = MakeForm<TfrmCheckForUpdates>();
    Dlg->ShowModal();
}

void InstallOnlineCommands()
{
    OnlineCommands.CheckForUpdates = ShowCheckForUpdatesDialog;
    OnlineCommands.UploadDatabase = ShowUploadDatabaseDialog;
    OnlineCommands.CreateNews = CreateNewsWindow;
    OnlineCommands.SendEmail = ShowSendEmailDialog;
}
