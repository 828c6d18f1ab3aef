/*
 * Implements the main window's import and export commands and hands them over through
 * InstallTransferCommands. Each command asks for a file or folder and returns silently on cancel.
 * It then stores the folder as the last import/export path, asks any overwrite or office question,
 * and only after that creates the dialog through RunDialog. Imports go through RunImport, which
 * runs the setup method before LoadGlossaryList, so the importer exists before its glossaries are
 * listed. A setup that throws leaves the dialog unshown.
 */
#include "transfer/TransferLaunchers.h"

#include "transfer/FormExport.h"
#include "transfer/FormImport.h"
#include "transfer/dbase/ImportPreviousVersion.h"

#include "data/Dialogs.h"
#include "data/Global.h"
#include "data/Settings.h"
#include "ui/base/PartCommands.h"

#include <QFileInfo>

#include <functional>

namespace {
const QString TextFileFilter = QStringLiteral("Text File|*.txt");

QString FolderOf(const QString &FileName)
{
    return QFileInfo(FileName).absolutePath();
}

// Shows the Import or Export dialog after Setup; the dialog is freed however that ends.
template <class T> void RunDialog(const std::function<void(T &)> &Setup)
{
    auto Dlg = MakeForm<T>();
    // When Setup throws, ShowModal is skipped and the exception leaves through here.
    Setup(*Dlg);
    Dlg->ShowModal();
}

void RunImport(const std::function<void(TfrmImport &)> &Setup)
{
    RunDialog<TfrmImport>([&Setup](TfrmImport &Dlg) {
        Setup(Dlg);
        // Must follow Setup, because the list comes from the importer that Setup installs.
        Dlg.LoadGlossaryList();
    });
}

QString OfficeProgram(const TDatabase &Database, const QString &Microsoft, const QString &OpenOffice)
{
    // A setting of 1 picks the Microsoft program's name; any other value picks the OpenOffice one.
    return Database.Config.OfficePackage == 1 ? Microsoft : OpenOffice;
}

void WarnOfficeUse(const QString &Operation, const QString &Program)
{
    MessageDlg(QStringLiteral("During The ") + Operation + QStringLiteral(" Process, ") + Program
                   + QStringLiteral(" Should Not Be Used At All.  Doing So Will Likely Cause Problems With The ")
                   + Operation + QLatin1Char('.'),
               mtInformation, mbOK);
}

// The folder of word-processor documents to read or write ("" when cancelled),
// stored and warned about.
QString AskWordFolder(const TDatabase &Database, const QString &Title, const QString &Operation)
{
    // On a Mac the picker starts without a folder.
    const QString Folder =
        UserDialogs()->BrowseFolder(Title, Database.Config.RunningOnAMac ? QString() : ReadLastImportExportPath());
    // Cancelled: nothing is stored and no warning is shown.
    if (Folder.isEmpty())
        return Folder;
    // Stores the chosen folder itself, whereas the file commands store the folder that holds the
    // chosen file.
    RememberSetting([&] { WriteLastImportExportPath(Folder); });
    WarnOfficeUse(Operation, OfficeProgram(Database, QStringLiteral("Word"), QStringLiteral("OpenOffice Writer")));
    return Folder;
}
} // namespace

// Only the file-name part is searched for a dot. Examples: "notes.backup" with "txt" gives Dot 5
// and chops 7 characters, giving "notes.txt"; "dir.v2/report" has no dot in "report" and becomes
// "dir.v2/report.txt"; "dir/.hidden" has Dot 0, so the whole name goes and the result is
// "dir/.txt".
QString ForceExtension(const QString &FileName, const QString &Ext)
{
    const QFileInfo Info(FileName);
    const QString Name = Info.fileName();
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    QString Base = FileName;
    if (Dot >= 0)
        Base.chop(Name.size() - Dot);
    return Base + QLatin1Char('.') + Ext;
}

void ImportPreviousVersion(TDatabase &Database)
{
    QString Folder = ReadPreviousVersionPath();
    // The stored previous-version path is used only when it is non-blank and an existing folder;
    // otherwise the user picks a glos.dbf and its folder is used.
    if (IsBlank(Folder) || !QFileInfo(Folder).isDir()) {
        const QString FileName = UserDialogs()->OpenFileName(QStringLiteral("Choose Previous Version To Import"),
                                                             QString(), QStringLiteral("Previous Glossary Version|glos.dbf"));
        if (FileName.isEmpty())
            return;
        // A trailing slash is added to the picked folder.
        Folder = FolderOf(FileName) + QLatin1Char('/');
    }

    RunImport([&Database, &Folder](TfrmImport &Dlg) {
        Dlg.InitImporter(std::make_unique<TImportPrevVer>(Database, Folder));
    });
}

void ImportFromTextFile(TDatabase &)
{
    const QString FileName = UserDialogs()->OpenFileName(QStringLiteral("Choose Text File To Import"),
                                                         ReadLastImportExportPath(), TextFileFilter);
    if (FileName.isEmpty())
        return;
    RememberSetting([&] { WriteLastImportExportPath(FolderOf(FileName)); });

    RunImport([&FileName](TfrmImport &Dlg) { Dlg.InitTextFile(FileName); });
}

void ExportToTextFile(TDatabase &)
{
    QString FileName = UserDialogs()->SaveFileName(QStringLiteral("Enter Text File To Export"),
                                                   ReadLastImportExportPath(), QString(), TextFileFilter);
    if (FileName.isEmpty())
        return;
    RememberSetting([&] { WriteLastImportExportPath(FolderOf(FileName)); });
    // The folder was stored from the name as typed; the existence check and the export use the
    // forced name.
    FileName = ForceExtension(FileName, QStringLiteral("txt"));

    // Yes overwrites, No appends, and Cancel or any other answer returns without opening the
    // dialog.
    bool Append = false;
    if (QFileInfo::exists(FileName)) {
        switch (MessageDlg(QStringLiteral("File Already Exists.  Overwrite (Yes) Or Append (No)?"), mtInformation,
                           mbYes | mbNo | mbCancel)) {
        case mrYes:
            break;
        case mrNo:
            Append = true;
            break;
        default:
            return;
        }
    }

    RunDialog<TfrmExport>([&](TfrmExport &Dlg) { Dlg.InitTextFile(FileName, Append); });
}

void ImportFromExcelFile(TDatabase &Database)
{
    const QString FileName = UserDialogs()->OpenFileName(QStringLiteral("Choose Excel File To Import"),
                                                         ReadLastImportExportPath(), QStringLiteral("Excel Files|*.xls;*.xlsx"));
    if (FileName.isEmpty())
        return;
    RememberSetting([&] { WriteLastImportExportPath(FolderOf(FileName)); });
    WarnOfficeUse(QStringLiteral("Import"),
                  OfficeProgram(Database, QStringLiteral("Excel"), QStringLiteral("OpenOffice Calc")));
    RunImport([&FileName](TfrmImport &Dlg) { Dlg.InitExcel(FileName); });
}

void ImportFromWordFile(TDatabase &Database)
{
    const QString Folder = AskWordFolder(Database, QStringLiteral("Select Where Word Files Will Be Imported From"),
                                         QStringLiteral("Import"));
    if (!Folder.isEmpty())
        RunImport([&Folder](TfrmImport &Dlg) { Dlg.InitWord(Folder); });
}

void ExportToExcel(TDatabase &Database)
{
    QString FileName = UserDialogs()->SaveFileName(QStringLiteral("Enter Excel File To Export"), ReadLastImportExportPath(),
                                                   QString(), QStringLiteral("Excel File|*.xls"));
    if (FileName.isEmpty())
        return;
    RememberSetting([&] { WriteLastImportExportPath(FolderOf(FileName)); });
    FileName = ForceExtension(FileName, QStringLiteral("xls"));
    // Only an explicit Yes goes on to overwrite an existing file.
    if (QFileInfo::exists(FileName)
        && MessageDlg(QStringLiteral("File Already Exists.  Overwrite?"), mtInformation, mbYes | mbNo) != mrYes)
        return;
    // The warning comes last, after every question has been answered, right before the dialog
    // opens.
    WarnOfficeUse(QStringLiteral("Export"),
                  OfficeProgram(Database, QStringLiteral("Excel"), QStringLiteral("OpenOffice Calc")));
    RunDialog<TfrmExport>([&FileName](TfrmExport &Dlg) { Dlg.InitExcel(FileName); });
}

void ExportToWord(TDatabase &Database)
{
    const QString Folder = AskWordFolder(Database, QStringLiteral("Select Where Word Files Will Be Exported To"),
                                         QStringLiteral("Export"));
    if (!Folder.isEmpty())
        RunDialog<TfrmExport>([&Folder](TfrmExport &Dlg) { Dlg.InitWord(Folder); });
}

void InstallTransferCommands()
{
    // Each launcher is stored in its TransferCommands slot, where the main window reaches it.
    TransferCommands.ImportPreviousVersion = ImportPreviousVersion;
    TransferCommands.ImportFromTextFile = ImportFromTextFile;
    TransferCommands.ExportToTextFile = ExportToTextFile;
    TransferCommands.ImportFromExcelFile = ImportFromExcelFile;
    TransferCommands.ImportFromWordFile = ImportFromWordFile;
    TransferCommands.ExportToExcel = ExportToExcel;
    TransferCommands.ExportToWord = ExportToWord;
}
