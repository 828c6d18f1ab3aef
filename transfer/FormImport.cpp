/*
 * Builds the import dialog on TfrmTransfer's shared layout and runs the importer installed by the
 * caller over the glossaries it finds in the source. FormCreate fills cmbGlos and GlosNums in the
 * same order with the database's glossaries as possible targets; InitTextFile, InitExcel, InitWord
 * or InitImporter installs the importer, closing any previous one, and LoadGlossaryList fills the
 * selection list from it. Mouse and key events on the list re-evaluate whether importing into an
 * existing glossary is offered, which needs exactly one selected glossary, and resize the dialog
 * to fit. btnDoImportClick runs Import inside RunTransfer, then tells the database which
 * glossaries were written.
 */
#include "transfer/FormImport.h"
#include "data/GlosColumns.h"

#include "transfer/office/OfficeClasses.h"
#include "transfer/text/TextImport.h"

#include "data/Global.h"
#include "data/GlosTable.h"
#include "data/db/Exceptions.h"
#include "ui/base/Guard.h"
#include "ui/base/SortedList.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolBar>

namespace {
constexpr int DialogWidth = 392;
} // namespace

TfrmImport::TfrmImport()
    : TfrmTransfer(QStringLiteral("frmImport"),
                   {QStringLiteral("Import"), QStringLiteral("Select All Glossaries To Import"), QStringLiteral("btnDoImport"),
                    QStringLiteral("&Import"), QStringLiteral("Perform The Import"), QStringLiteral("btnStopImport"),
                    QStringLiteral("Cancel The Import"), QStringLiteral("Please select glossaries to import"),
                    QStringLiteral("Importing Glossary '"), QStringLiteral("Import Failed!\r\r")})
{
    QWidget *C = Client();
    // Tracking on the list and its viewport sends MouseMove events to eventFilter even without a
    // pressed button.
    lstGlossaries->setMouseTracking(true);
    lstGlossaries->viewport()->setMouseTracking(true);
    lstGlossaries->installEventFilter(this);
    lstGlossaries->viewport()->installEventFilter(this);

    chbDisableCheckForDups =
        new QCheckBox(QStringLiteral("Disable Check For Duplicates While Importing To Improve Import Speed"), C);
    chbDisableCheckForDups->setObjectName(QStringLiteral("chbDisableCheckForDups"));
    chbDisableCheckForDups->setGeometry(8, 314, 376, 20);
    // Skipping the duplicate check is the default choice for imports.
    chbDisableCheckForDups->setChecked(true);
    chbImportIntoExistingGlossary = new QCheckBox(QStringLiteral("Import Into An Existing Glossary"), C);
    chbImportIntoExistingGlossary->setObjectName(QStringLiteral("chbImportIntoExistingGlossary"));
    chbImportIntoExistingGlossary->setGeometry(8, 338, 376, 20);
    cmbGlos = new QComboBox(C);
    cmbGlos->setObjectName(QStringLiteral("cmbGlos"));
    cmbGlos->setGeometry(8, 362, 376, 24);

    ConnectGuarded(btnDoImport, &QPushButton::clicked, this, [this] { btnDoImportClick(); });
    ConnectGuarded(chbImportIntoExistingGlossary, &QCheckBox::clicked, this,
                   [this] { UpdateExistingGlossaryOption(); });

    resize(DialogWidth, 429);
}

TfrmImport::~TfrmImport() = default;

void TfrmImport::FormCreate()
{
    TfrmTransfer::FormCreate();
    ToolBarBase->setFixedHeight(1);
    ToolBarBase->setVisible(false);
    SetControlsEnabled(true);

    TDatabase &Database = Db();
    // The box shows only when the configuration checks for duplicates at all.
    chbDisableCheckForDups->setVisible(Database.Config.CheckForDuplicateExpressions);
    // The existing-glossary option and its combo stay hidden until exactly one glossary is
    // selected.
    chbImportIntoExistingGlossary->setVisible(false);
    cmbGlos->setVisible(false);

    GlosNums.clear();
    cmbGlos->clear();
    if (Database.Connection) {
        auto Glos = MakeTable<TGlosTable>(Database);
        if (Glos->OpenAll()) {
            TDbDataSet *D = Glos->DataSet;
            for (D->First(); !D->Eof(); D->Next()) {
                cmbGlos->addItem(D->FieldByName(GlosNameField)->AsString());
                // Entry i of cmbGlos and GlosNums[i] name the same glossary; btnDoImportClick
                // relies on this to turn the chosen entry into a number.
                GlosNums << QString::number(D->FieldByName(GlosNumField)->AsLargeInt());
            }
        }
    }
    // With no glossaries the index is -1, which GlosNums.value maps to an empty string that later
    // fails conversion.
    cmbGlos->setCurrentIndex(cmbGlos->count() > 0 ? 0 : -1);
}

void TfrmImport::FormDestroy()
{
    // The importer is closed before it is freed.
    if (Importer) {
        Importer->Close();
        Importer.reset();
    }
    TfrmTransfer::FormDestroy();
}

void TfrmImport::InitTextFile(const QString &FileName)
{
    InitImporter(std::make_unique<TImportTextFile>(Db(), FileName));
}

void TfrmImport::InitExcel(const QString &FileName)
{
    TDatabase &Database = Db();
    if (Database.Config.OfficePackage == 1)
        InitImporter(std::make_unique<TImportExcel>(Database, FileName));
    else
        InitImporter(std::make_unique<TImportOOCalc>(Database, FileName));
}

void TfrmImport::InitWord(const QString &Folder)
{
    TDatabase &Database = Db();
    if (Database.Config.OfficePackage == 1)
        InitImporter(std::make_unique<TImportWord>(Database, Folder));
    else
        InitImporter(std::make_unique<TImportOOWriter>(Database, Folder));
}

void TfrmImport::InitImporter(std::unique_ptr<TBaseImport> NewImporter)
{
    // A previous importer is closed before it is replaced and freed.
    if (Importer)
        Importer->Close();
    Importer = std::move(NewImporter);
}

void TfrmImport::LoadGlossaryList()
{
    QStringList Names;
    // Without an importer the list ends up empty; every listed glossary starts selected.
    if (Importer)
        Importer->ListGlossaries(Names);
    lstGlossaries->clear();
    for (const QString &Name : std::as_const(Names))
        lstGlossaries->addItem(new TSortedListItem(Name));
    lstGlossaries->selectAll();
}

void TfrmImport::SetControlsEnabled(bool Enabled)
{
    TfrmTransfer::SetControlsEnabled(Enabled);
    chbDisableCheckForDups->setEnabled(Enabled);
    chbImportIntoExistingGlossary->setEnabled(Enabled);
}

void TfrmImport::SetOuterHeight(int Height)
{
    // HostWindow is this dialog when it stands alone; otherwise the window holding it is resized,
    // so the new height becomes visible.
    QWidget *Host = HostWindow();
    if (Host == this)
        resize(width(), Height);
    else
        Host->resize(Host->width(), Height);
}

void TfrmImport::UpdateExistingGlossaryOption()
{
    // Example: one selected glossary with the box checked gives 480 pixels with the combo shown,
    // unchecked 445; none or several selected uncheck and hide the option and return to 429.
    if (lstGlossaries->selectedItems().size() == 1) {
        chbImportIntoExistingGlossary->setVisible(true);
        const bool Checked = chbImportIntoExistingGlossary->isChecked();
        cmbGlos->setVisible(Checked);
        SetOuterHeight(Checked ? 480 : 445);
    } else {
        chbImportIntoExistingGlossary->setChecked(false);
        chbImportIntoExistingGlossary->setVisible(false);
        cmbGlos->setVisible(false);
        SetOuterHeight(429);
    }
}

void TfrmImport::btnDoImportClick()
{
    RequireSelection();
    if (!Importer)
        return;

    TDatabase &Database = Db();
    // The duplicate check is turned off in the shared configuration only for the run; the scope
    // guard inside the run restores SavedCheck however the run ends, exceptions included.
    const bool SavedCheck = Database.Config.CheckForDuplicateExpressions;
    if (chbDisableCheckForDups->isChecked())
        Database.Config.CheckForDuplicateExpressions = false;
    RunTransfer([this, &Database, SavedCheck] {
        const auto RestoreCheck =
            qScopeGuard([&Database, SavedCheck] { Database.Config.CheckForDuplicateExpressions = SavedCheck; });
        const QStringList Names = SelectedGlossaries();
        // -1 means no existing target, and the written glossaries are then announced as new ones.
        qint64 Target = -1;
        if (chbImportIntoExistingGlossary->isChecked()) {
            const QString Number = GlosNums.value(cmbGlos->currentIndex());
            bool Ok = false;
            // An entry that is missing or not a number, such as index -1 on an empty combo, throws
            // EConvertError and ends the run.
            Target = Number.toLongLong(&Ok);
            if (!Ok)
                throw EConvertError(QStringLiteral("'") + Number + QStringLiteral("' is not a valid integer value"));
        }
        // Importing into an existing glossary needs a language matchup dialog; one is made only
        // when the importer has none yet.
        if (Target != -1 && !Importer->Matchup)
            Importer->Matchup = MakeLanguageMatchupDialog();
        Importer->Import(Names, Target, [this](const QString &Name, int Row) { ShowProgress(Name, Row); });
    });

    MessageDlg(Importer->Aborted ? QStringLiteral("Import Aborted By User.") : QStringLiteral("Import Complete."),
               mtInformation, mbOK);
    // The windows that show glossaries hear what the import wrote.
    for (const qint64 Num : std::as_const(Importer->GlossariesWritten))
        if (Importer->TargetGlosNum == -1)
            Database.NotifyAdded(Num);
        else
            Database.NotifyExpressionsChanged(Num);
    SetModalResult(mrOk);
}

bool *TfrmImport::StopFlag()
{
    return Importer ? &Importer->Aborted : nullptr;
}

bool TfrmImport::eventFilter(QObject *Watched, QEvent *E)
{
    if ((Watched == lstGlossaries || Watched == lstGlossaries->viewport())
        && (E->type() == QEvent::MouseMove || E->type() == QEvent::MouseButtonRelease || E->type() == QEvent::KeyRelease))
        Guarded([this] { UpdateExistingGlossaryOption(); });
    // Mouse moves, button releases and key releases on the list or its viewport re-run
    // UpdateExistingGlossaryOption so the option follows the selection; every event still goes on
    // to the base filter.
    return TfrmTransfer::eventFilter(Watched, E);
}
