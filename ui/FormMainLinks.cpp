// The main window's links to the windows and dialogs of the other parts of the
// program. Each function creates and shows its window (MDI children through
// MakeMdiChild, which makes the main window their owner) or runs its modal dialog.
// Commands whose window does not exist yet do nothing.

#include "FormAbout.h"
#include "FormFontStyles.h"
#include "FormGlossaryIndex.h"
#include "FormMain.h"

TfrmBase *TfrmMain::CreateGlossaryIndex()
{
    return MakeMdiChild<TfrmGlossaryIndex>();
}

TfrmBase *TfrmMain::CreateExpressions()
{
    return nullptr;
}

TfrmBase *TfrmMain::CreateMultiGlossarySearch()
{
    return nullptr;
}

TfrmBase *TfrmMain::CreateSortConf()
{
    return nullptr;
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

void TfrmMain::OpenExpressions(int) {}

void TfrmMain::ShowConfiguration() {}

void TfrmMain::ShowSendEmail() {}

void TfrmMain::ShowCheckForUpdates() {}

void TfrmMain::ShowUploadDatabase(const QString &) {}

void TfrmMain::ShowAbout()
{
    auto About = MakeOwnedForm<TfrmAbout>();
    About->ShowModal();
}

void TfrmMain::miUtilitiesImportPreviousVersionClick() {}

void TfrmMain::miUtilitiesImportFromTextFileClick() {}

void TfrmMain::miUtilitiesImportFromExcelFileClick() {}

void TfrmMain::miUtilitiesImportFromWordFileClick() {}

void TfrmMain::miUtilitiesExportToTextFileClick() {}

void TfrmMain::miUtilitiesExportToExcelClick() {}

void TfrmMain::miUtilitiesExportToWordClick() {}
