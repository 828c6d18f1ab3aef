#include "TransferLaunchers.h"

#include "FormExport.h"
#include "FormImport.h"
#include "ImportPreviousVersion.h"

#include "data/Dialogs.h"
#include "data/Global.h"
#include "data/Settings.h"
#include "ui/FormMain.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace {
const QString TextFileFilter = QStringLiteral("Text File|*.txt");

QString FolderOf(const QString &FileName)
{
    return QFileInfo(FileName).absolutePath();
}
} // namespace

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

void ImportPreviousVersion()
{
    QString Folder = ReadPreviousVersionPath();
    if (IsBlank(Folder) || !QFileInfo(Folder).isDir()) {
        const QString FileName = UserDialogs()->OpenFileName(QStringLiteral("Choose Previous Version To Import"),
                                                             QString(), QStringLiteral("Previous Glossary Version|glos.dbf"));
        if (FileName.isEmpty())
            return;
        Folder = FolderOf(FileName) + QLatin1Char('/');
    }

    auto Dlg = MakeForm<TfrmImport>();
    frmImport = Dlg.get();
    const auto Clear = qScopeGuard([] { frmImport = nullptr; });
    Dlg->InitImporter(std::make_unique<TImportPrevVer>(Folder));
    Dlg->LoadGlossaryList();
    Dlg->ShowModal();
}

void ImportFromTextFile()
{
    const QString FileName = UserDialogs()->OpenFileName(QStringLiteral("Choose Text File To Import"),
                                                         ReadLastImportExportPath(), TextFileFilter);
    if (FileName.isEmpty())
        return;
    WriteLastImportExportPath(FolderOf(FileName));

    auto Dlg = MakeForm<TfrmImport>();
    frmImport = Dlg.get();
    const auto Clear = qScopeGuard([] { frmImport = nullptr; });
    Dlg->InitTextFile(FileName);
    Dlg->LoadGlossaryList();
    Dlg->ShowModal();
}

void ExportToTextFile()
{
    QString FileName = UserDialogs()->SaveFileName(QStringLiteral("Enter Text File To Export"),
                                                   ReadLastImportExportPath(), QString(), TextFileFilter);
    if (FileName.isEmpty())
        return;
    WriteLastImportExportPath(FolderOf(FileName));
    FileName = ForceExtension(FileName, QStringLiteral("txt"));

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

    auto Dlg = MakeForm<TfrmExport>();
    frmExport = Dlg.get();
    const auto Clear = qScopeGuard([] { frmExport = nullptr; });
    Dlg->InitTextFile(FileName, Append);
    Dlg->ShowModal();
}

void InstallTransferCommands()
{
    TransferCommands.ImportPreviousVersion = ImportPreviousVersion;
    TransferCommands.ImportFromTextFile = ImportFromTextFile;
    TransferCommands.ExportToTextFile = ExportToTextFile;
}
