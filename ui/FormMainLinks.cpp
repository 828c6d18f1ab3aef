// The main window's links to the windows and dialogs of the other parts of the
// program. Each function creates and shows its window (MDI children through
// MakeMdiChild, which makes the main window their owner) or runs its modal dialog.
// Commands whose window does not exist yet do nothing.

#include "FormAbout.h"
#include "FormConfiguration.h"
#include "FormExpressions.h"
#include "FormFontStyles.h"
#include "FormGlossaryIndex.h"
#include "FormMain.h"
#include "FormMultiGlossarySearch.h"
#include "FormSortConf.h"

#include <QScopeGuard>

TfrmBase *TfrmMain::CreateGlossaryIndex()
{
    return MakeMdiChild<TfrmGlossaryIndex>();
}

TfrmBase *TfrmMain::CreateExpressions()
{
    return MakeMdiChild<TfrmExpressions>();
}

TfrmBase *TfrmMain::CreateMultiGlossarySearch()
{
    return MakeMdiChild<TfrmMultiGlossarySearch>();
}

TfrmBase *TfrmMain::CreateSortConf()
{
    return MakeMdiChild<TfrmSortConf>();
}

TfrmBase *TfrmMain::CreateNews()
{
    return nullptr;
}

void TfrmMain::ShowFontStyles()
{
    auto FontStyles = MakeOwnedForm<TfrmFontStyles>();
    FontStyles->ShowModal();
}

void TfrmMain::OpenExpressions(qint64 GlosNum)
{
    MakeMdiChild<TfrmExpressions>(GlosNum);
}

void TfrmMain::ShowConfiguration()
{
    auto Configuration = MakeOwnedForm<TfrmConfiguration>();
    frmConfiguration = Configuration.get();
    const auto Clear = qScopeGuard([this] { frmConfiguration = nullptr; });
    Configuration->ShowModal();
}

TOnlineCommands OnlineCommands;

void TfrmMain::ShowSendEmail()
{
    if (OnlineCommands.SendEmail)
        OnlineCommands.SendEmail();
}

void TfrmMain::ShowCheckForUpdates() {}

void TfrmMain::ShowUploadDatabase(const QString &) {}

void TfrmMain::ShowAbout()
{
    auto About = MakeOwnedForm<TfrmAbout>();
    About->ShowModal();
}

void TfrmMain::miUtilitiesImportPreviousVersionClick()
{
    if (TransferCommands.ImportPreviousVersion)
        TransferCommands.ImportPreviousVersion();
}

TTransferCommands TransferCommands;

void TfrmMain::miUtilitiesImportFromTextFileClick()
{
    if (TransferCommands.ImportFromTextFile)
        TransferCommands.ImportFromTextFile();
}

void TfrmMain::miUtilitiesImportFromExcelFileClick() {}

void TfrmMain::miUtilitiesImportFromWordFileClick() {}

void TfrmMain::miUtilitiesExportToTextFileClick()
{
    if (TransferCommands.ExportToTextFile)
        TransferCommands.ExportToTextFile();
}

void TfrmMain::miUtilitiesExportToExcelClick() {}

void TfrmMain::miUtilitiesExportToWordClick() {}
