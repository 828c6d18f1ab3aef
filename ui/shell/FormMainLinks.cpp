// The main window's links to the windows and dialogs of the other parts of the
// program. Each function creates and shows its window (MDI children through
// MakeMdiChild, which makes the main window their owner) or runs its modal dialog.
// Commands whose window does not exist yet do nothing.

#include "ui/shell/FormAbout.h"
#include "ui/windows/FormConfiguration.h"
#include "ui/windows/FormExpressions.h"
#include "ui/windows/FormFontStyles.h"
#include "ui/windows/FormGlossaryIndex.h"
#include "ui/shell/FormMain.h"
#include "ui/windows/FormMultiGlossarySearch.h"
#include "ui/windows/FormSortConf.h"

#include <QScopeGuard>

TfrmBase *TfrmMain::CreateGlossaryIndex()
{
    // Returns the new child as its TfrmBase base. The other Create functions below follow the same
    // pattern, each with its own window type.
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
    // CreateNews is a hook set from outside this file. While it is empty no window is made, and
    // callers receive nullptr, so they must accept a missing window.
    return OnlineCommands.CreateNews ? OnlineCommands.CreateNews() : nullptr;
}

void TfrmMain::ShowFontStyles()
{
    auto FontStyles = MakeOwnedForm<TfrmFontStyles>();
    FontStyles->ShowModal();
}

void TfrmMain::OpenExpressions(qint64 GlosNum)
{
    // Passes the glossary number on to the TfrmExpressions constructor, which CreateExpressions
    // does not do. The created window is not returned.
    MakeMdiChild<TfrmExpressions>(GlosNum);
}

void TfrmMain::ShowConfiguration()
{
    auto Configuration = MakeOwnedForm<TfrmConfiguration>();
    // Clear is declared after Configuration, so it runs first at scope exit. frmConfiguration is
    // therefore reset to nullptr before Configuration's handle is released, and this also happens
    // when ShowModal throws.
    frmConfiguration = Configuration.get();
    const auto Clear = qScopeGuard([this] { frmConfiguration = nullptr; });
    Configuration->ShowModal();
}

void TfrmMain::ShowSendEmail()
{
    // Each online command is an optional hook. When the hook is empty, the menu command does
    // nothing.
    if (OnlineCommands.SendEmail)
        OnlineCommands.SendEmail();
}

void TfrmMain::ShowCheckForUpdates()
{
    if (OnlineCommands.CheckForUpdates)
        OnlineCommands.CheckForUpdates();
}

void TfrmMain::ShowUploadDatabase(const QString &DatabaseFile)
{
    // DatabaseFile is handed on unchanged; this function neither checks nor opens it.
    if (OnlineCommands.UploadDatabase)
        OnlineCommands.UploadDatabase(DatabaseFile);
}

void TfrmMain::ShowAbout()
{
    auto About = MakeOwnedForm<TfrmAbout>();
    About->ShowModal();
}

void TfrmMain::miUtilitiesImportPreviousVersionClick()
{
    // Every import and export below hands its hook the session's database. An empty hook turns the
    // menu item into a no-op.
    if (TransferCommands.ImportPreviousVersion)
        TransferCommands.ImportPreviousVersion(Session.Database);
}

void TfrmMain::miUtilitiesImportFromTextFileClick()
{
    if (TransferCommands.ImportFromTextFile)
        TransferCommands.ImportFromTextFile(Session.Database);
}

void TfrmMain::miUtilitiesImportFromExcelFileClick()
{
    if (TransferCommands.ImportFromExcelFile)
        TransferCommands.ImportFromExcelFile(Session.Database);
}

void TfrmMain::miUtilitiesImportFromWordFileClick()
{
    if (TransferCommands.ImportFromWordFile)
        TransferCommands.ImportFromWordFile(Session.Database);
}

void TfrmMain::miUtilitiesExportToTextFileClick()
{
    if (TransferCommands.ExportToTextFile)
        TransferCommands.ExportToTextFile(Session.Database);
}

void TfrmMain::miUtilitiesExportToExcelClick()
{
    if (TransferCommands.ExportToExcel)
        TransferCommands.ExportToExcel(Session.Database);
}

void TfrmMain::miUtilitiesExportToWordClick()
{
    if (TransferCommands.ExportToWord)
        TransferCommands.ExportToWord(Session.Database);
}
