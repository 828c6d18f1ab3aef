/*
 * Builds the export dialog on TfrmTransfer's shared layout, lists every glossary of the database
 * and runs the exporter installed by the caller over the selected ones. FormCreate fills the list
 * with glossary names and keeps each number on its item; InitTextFile, InitExcel, InitWord or
 * InitExporter installs the exporter and decides whether the old-format check box shows.
 * btnDoExportClick runs Export and then Finish inside RunTransfer with progress per row, reports
 * abort, logged errors or completion, and closes with mrOk. StopFlag hands the exporter's Aborted
 * flag to the base class's stop handling.
 */
#include "transfer/FormExport.h"
#include "data/GlosColumns.h"

#include "transfer/office/OfficeClasses.h"
#include "transfer/text/TextExport.h"

#include "data/Global.h"
#include "data/GlosTable.h"
#include "data/db/Exceptions.h"
#include "ui/base/Guard.h"
#include "ui/base/SortedList.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>

namespace {
// The glossary number of a list entry, kept with the entry because the list sorts itself.
constexpr int GlosNumRole = Qt::UserRole + 1;
} // namespace

// The string list gives TfrmTransfer this dialog's captions, button names, hints and messages.
TfrmExport::TfrmExport()
    : TfrmTransfer(QStringLiteral("frmExport"),
                   {QStringLiteral("Export"), QStringLiteral("Select All Glossaries To Export"), QStringLiteral("btnDoExport"),
                    QStringLiteral("&Export"), QStringLiteral("Perform The Export"), QStringLiteral("btnStopExport"),
                    QStringLiteral("Cancel The Export"), QStringLiteral("Please select glossaries to export"),
                    QStringLiteral("Exporting Glossary '"), QStringLiteral("Export Failed!\r\r")})
{
    // Only the text exporter shows this box; the other setups hide it.
    chbExportPreviousVersionTextFormat = new QCheckBox(QStringLiteral("Export Text To Previous Version Format"), Client());
    chbExportPreviousVersionTextFormat->setObjectName(QStringLiteral("chbExportPreviousVersionTextFormat"));
    chbExportPreviousVersionTextFormat->setGeometry(8, 314, 376, 20);

    ConnectGuarded(btnDoExport, &QPushButton::clicked, this, [this] { btnDoExportClick(); });

    resize(392, 400);
}

TfrmExport::~TfrmExport() = default;

void TfrmExport::FormCreate()
{
    TfrmTransfer::FormCreate();
    GlosNums.clear();
    lstGlossaries->clear();
    TDatabase &Database = Db();
    // Without a connection the glossary list stays empty.
    if (Database.Connection) {
        auto Glos = MakeTable<TGlosTable>(Database);
        if (Glos->OpenAll()) {
            TDbDataSet *D = Glos->DataSet;
            for (D->First(); !D->Eof(); D->Next()) {
                // Each number is kept as text on its item under GlosNumRole and in GlosNums, in
                // database order.
                const QString Number = QString::number(D->FieldByName(GlosNumField)->AsLargeInt());
                auto *Item = new TSortedListItem(D->FieldByName(GlosNameField)->AsString());
                Item->setData(GlosNumRole, Number);
                lstGlossaries->addItem(Item);
                GlosNums << Number;
            }
        }
    }
    // Every glossary starts out selected.
    lstGlossaries->selectAll();
    ToolBarBase->setFixedHeight(1);
    ToolBarBase->setVisible(false);
    SetControlsEnabled(true);
}

void TfrmExport::FormDestroy()
{
    // The exporter is freed before the base teardown; an unfinished text exporter cancels its
    // write then, leaving the file as it was.
    Exporter.reset();
    TfrmTransfer::FormDestroy();
}

void TfrmExport::InitTextFile(const QString &FileName, bool Append)
{
    chbExportPreviousVersionTextFormat->setVisible(true);
    // Every setup also resets the box to unchecked.
    chbExportPreviousVersionTextFormat->setChecked(false);
    Exporter = std::make_unique<TExportTextFile>(Db(), FileName, Append);
}

void TfrmExport::InitExcel(const QString &FileName)
{
    TDatabase &Database = Db();
    // OfficePackage 1 picks the Excel class; any other value picks TExportOOCalc, and InitWord
    // chooses the same way.
    if (Database.Config.OfficePackage == 1)
        InitExporter(std::make_unique<TExportExcel>(Database, FileName));
    else
        InitExporter(std::make_unique<TExportOOCalc>(Database, FileName));
}

void TfrmExport::InitWord(const QString &Folder)
{
    TDatabase &Database = Db();
    if (Database.Config.OfficePackage == 1)
        InitExporter(std::make_unique<TExportWord>(Database, Folder));
    else
        InitExporter(std::make_unique<TExportOOWriter>(Database, Folder));
}

void TfrmExport::InitExporter(std::unique_ptr<TBaseExport> NewExporter)
{
    chbExportPreviousVersionTextFormat->setVisible(false);
    chbExportPreviousVersionTextFormat->setChecked(false);
    Exporter = std::move(NewExporter);
}

void TfrmExport::SetControlsEnabled(bool Enabled)
{
    TfrmTransfer::SetControlsEnabled(Enabled);
    chbExportPreviousVersionTextFormat->setEnabled(Enabled);
}

namespace {
// What the end of a run that could not write everything says: the first lines of
// its error log and where the log is.
QString ExportErrorsMessage(const QStringList &Lines, const QString &LogFile)
{
    // Example: 14 log lines show the first 10 joined by CR, then "... (4 More)", then the log
    // file's name.
    constexpr int Shown = 10;
    QString Msg = QStringLiteral("Not Everything Could Be Exported As It Is.\r\r") + Lines.mid(0, Shown).join(QLatin1Char('\r'));
    if (Lines.size() > Shown)
        Msg += QStringLiteral("\r... (%1 More)").arg(Lines.size() - Shown);
    return Msg + QStringLiteral("\r\rThe Error Log '") + LogFile + QStringLiteral("' Lists Every Case.");
}
} // namespace

void TfrmExport::btnDoExportClick()
{
    RequireSelection();
    // With no exporter installed the click does nothing.
    if (!Exporter)
        return;

    // Numbers come from each item's GlosNumRole data, not its row, because the list sorts itself.
    const QStringList Numbers = SelectedGlossaries(GlosNumRole);
    RunTransfer([this, &Numbers] {
        // The old-format choice is read when the run starts, so changing the box after setup still
        // counts; if Export throws, Finish is skipped and nothing is saved.
        if (auto *Text = dynamic_cast<TExportTextFile *>(Exporter.get()))
            Text->PreviousVersionFormat = chbExportPreviousVersionTextFormat->isChecked();
        Exporter->Export(Numbers, [this](const QString &Name, int, int Row) { ShowProgress(Name, Row); });
        Exporter->Finish();
    });

    // An aborted run reports only the abort, even when ErrorLog has lines.
    if (Exporter->Aborted)
        MessageDlg(QStringLiteral("Export Aborted By User."), mtInformation, mbOK);
    else if (!Exporter->ErrorLog.isEmpty())
        MessageDlg(ExportErrorsMessage(Exporter->ErrorLog, Exporter->ErrorLogFileName), mtWarning, mbOK);
    else
        MessageDlg(QStringLiteral("Export Complete."), mtInformation, mbOK);
    SetModalResult(mrOk);
}

bool *TfrmExport::StopFlag()
{
    // Gives the stop handling the exporter's Aborted flag, which Export checks before every row;
    // null when no exporter is installed.
    return Exporter ? &Exporter->Aborted : nullptr;
}
