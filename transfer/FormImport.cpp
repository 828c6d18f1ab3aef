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
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolBar>

TfrmImport *frmImport = nullptr;

namespace {
constexpr int DialogWidth = 392;
} // namespace

TfrmImport::TfrmImport() : TfrmBase(QStringLiteral("frmImport"))
{
    SetCaption(QStringLiteral("Import"));
    QWidget *C = Client();

    lstGlossaries = new QListWidget(C);
    lstGlossaries->setObjectName(QStringLiteral("lstGlossaries"));
    lstGlossaries->setGeometry(8, 8, 270, 300);
    lstGlossaries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGlossaries->setSortingEnabled(true);
    lstGlossaries->setMouseTracking(true);
    lstGlossaries->viewport()->setMouseTracking(true);
    lstGlossaries->installEventFilter(this);
    lstGlossaries->viewport()->installEventFilter(this);

    const auto MakeButton = [C](const char *Name, const QString &Caption, const QString &Hint, int Top) {
        auto *B = new QPushButton(Caption, C);
        B->setObjectName(QLatin1String(Name));
        B->setToolTip(Hint);
        B->setAutoDefault(false);
        B->setGeometry(286, Top, 98, 30);
        return B;
    };
    btnSelectAll = MakeButton("btnSelectAll", QStringLiteral("&Select All"), QStringLiteral("Select All Glossaries To Import"), 8);
    btnUnselectAll =
        MakeButton("btnUnselectAll", QStringLiteral("&Unselect All"), QStringLiteral("Unselect All Glossaries"), 44);
    btnDoImport = MakeButton("btnDoImport", QStringLiteral("&Import"), QStringLiteral("Perform The Import"), 238);
    btnStopImport = MakeButton("btnStopImport", QStringLiteral("&Cancel"), QStringLiteral("Cancel The Import"), 274);

    chbDisableCheckForDups =
        new QCheckBox(QStringLiteral("Disable Check For Duplicates While Importing To Improve Import Speed"), C);
    chbDisableCheckForDups->setObjectName(QStringLiteral("chbDisableCheckForDups"));
    chbDisableCheckForDups->setGeometry(8, 314, 376, 20);
    chbDisableCheckForDups->setChecked(true);
    chbImportIntoExistingGlossary = new QCheckBox(QStringLiteral("Import Into An Existing Glossary"), C);
    chbImportIntoExistingGlossary->setObjectName(QStringLiteral("chbImportIntoExistingGlossary"));
    chbImportIntoExistingGlossary->setGeometry(8, 338, 376, 20);
    cmbGlos = new QComboBox(C);
    cmbGlos->setObjectName(QStringLiteral("cmbGlos"));
    cmbGlos->setGeometry(8, 362, 376, 24);

    connect(btnSelectAll, &QPushButton::clicked, this, [this] { Guarded([this] { btnSelectAllClick(); }); });
    connect(btnUnselectAll, &QPushButton::clicked, this, [this] { Guarded([this] { btnUnselectAllClick(); }); });
    connect(btnDoImport, &QPushButton::clicked, this, [this] { Guarded([this] { btnDoImportClick(); }); });
    connect(btnStopImport, &QPushButton::clicked, this, [this] { Guarded([this] { btnStopImportClick(); }); });
    connect(chbImportIntoExistingGlossary, &QCheckBox::clicked, this,
            [this] { Guarded([this] { UpdateExistingGlossaryOption(); }); });

    SetKeyPreview(true);
    resize(DialogWidth, 429);
}

TfrmImport::~TfrmImport() = default;

void TfrmImport::FormCreate()
{
    TfrmBase::FormCreate();
    ToolBarBase->setFixedHeight(1);
    ToolBarBase->setVisible(false);
    SetControlsEnabled(true);

    chbDisableCheckForDups->setVisible(TheDatabase().Config.CheckForDuplicateExpressions);
    chbImportIntoExistingGlossary->setVisible(false);
    cmbGlos->setVisible(false);

    GlosNums.clear();
    cmbGlos->clear();
    if (TheDatabase().Connection) {
        auto Glos = MakeTable<TGlosTable>(TheDatabase());
        if (Glos->OpenAll()) {
            TDbDataSet *D = Glos->DataSet;
            for (D->First(); !D->Eof(); D->Next()) {
                cmbGlos->addItem(D->FieldByName(GlosNameField)->AsString());
                GlosNums << QString::number(D->FieldByName(GlosNumField)->AsLargeInt());
            }
        }
    }
    cmbGlos->setCurrentIndex(cmbGlos->count() > 0 ? 0 : -1);
}

void TfrmImport::FormDestroy()
{
    if (Importer) {
        Importer->Close();
        Importer.reset();
    }
    GlosNums.clear();
    TfrmBase::FormDestroy();
}

void TfrmImport::InitTextFile(const QString &FileName)
{
    InitImporter(std::make_unique<TImportTextFile>(FileName));
}

void TfrmImport::InitExcel(const QString &FileName)
{
    if (TheDatabase().Config.OfficePackage == 1)
        InitImporter(std::make_unique<TImportExcel>(FileName));
    else
        InitImporter(std::make_unique<TImportOOCalc>(FileName));
}

void TfrmImport::InitWord(const QString &Folder)
{
    if (TheDatabase().Config.OfficePackage == 1)
        InitImporter(std::make_unique<TImportWord>(Folder));
    else
        InitImporter(std::make_unique<TImportOOWriter>(Folder));
}

void TfrmImport::InitImporter(std::unique_ptr<TBaseImport> NewImporter)
{
    if (Importer)
        Importer->Close();
    Importer = std::move(NewImporter);
}

void TfrmImport::LoadGlossaryList()
{
    QStringList Names;
    if (Importer)
        Importer->ListGlossaries(Names);
    lstGlossaries->clear();
    for (const QString &Name : std::as_const(Names))
        lstGlossaries->addItem(new TSortedListItem(Name));
    lstGlossaries->selectAll();
}

void TfrmImport::SetControlsEnabled(bool Enabled)
{
    TfrmBase::SetControlsEnabled(Enabled);
    btnStopImport->setVisible(!Enabled);
    for (QWidget *W : {static_cast<QWidget *>(btnDoImport), static_cast<QWidget *>(lstGlossaries),
                       static_cast<QWidget *>(btnSelectAll), static_cast<QWidget *>(btnUnselectAll),
                       static_cast<QWidget *>(chbDisableCheckForDups),
                       static_cast<QWidget *>(chbImportIntoExistingGlossary)})
        W->setEnabled(Enabled);
}

void TfrmImport::SetOuterHeight(int Height)
{
    QWidget *Host = HostWindow();
    if (Host == this)
        resize(width(), Height);
    else
        Host->resize(Host->width(), Height);
}

void TfrmImport::UpdateExistingGlossaryOption()
{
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

void TfrmImport::ImportProgress(const QString &GlossaryName, int Row)
{
    SetStatusText(0, QString::number(Row));
    SetStatusText(1, QStringLiteral("Importing Glossary '") + GlossaryName + QLatin1Char('\''));
    QCoreApplication::processEvents();
}

void TfrmImport::btnDoImportClick()
{
    if (lstGlossaries->selectedItems().isEmpty())
        throw Exception(QStringLiteral("Please select glossaries to import"));
    if (!Importer)
        return;

    const bool SavedCheck = TheDatabase().Config.CheckForDuplicateExpressions;
    if (chbDisableCheckForDups->isChecked())
        TheDatabase().Config.CheckForDuplicateExpressions = false;
    try {
        SetControlsEnabled(false);
        const auto Restore = qScopeGuard([this, SavedCheck] {
            TheDatabase().Config.CheckForDuplicateExpressions = SavedCheck;
            SetStatusText(0, QString());
            SetStatusText(1, QString());
            SetControlsEnabled(true);
        });
        QStringList Names;
        for (int I = 0; I < lstGlossaries->count(); ++I)
            if (lstGlossaries->item(I)->isSelected())
                Names << lstGlossaries->item(I)->text();
        qint64 Target = -1;
        if (chbImportIntoExistingGlossary->isChecked()) {
            const QString Number = GlosNums.value(cmbGlos->currentIndex());
            bool Ok = false;
            Target = Number.toLongLong(&Ok);
            if (!Ok)
                throw EConvertError(QStringLiteral("'") + Number + QStringLiteral("' is not a valid integer value"));
        }
        Importer->Import(Names, Target, [this](const QString &Name, int Row) { ImportProgress(Name, Row); });
    } catch (const Exception &E) {
        throw Exception(QStringLiteral("Import Failed!\r\r") + E.Message());
    } catch (const std::exception &E) {
        throw Exception(QStringLiteral("Import Failed!\r\r") + QString::fromUtf8(E.what()));
    }

    MessageDlg(Importer->Aborted ? QStringLiteral("Import Aborted By User.") : QStringLiteral("Import Complete."),
               mtInformation, mbOK);
    // The windows that show glossaries hear what the import wrote.
    for (const qint64 Num : std::as_const(Importer->GlossariesWritten))
        if (Importer->TargetGlosNum == -1)
            TheDatabase().NotifyAdded(Num);
        else
            TheDatabase().NotifyExpressionsChanged(Num);
    SetModalResult(mrOk);
}

void TfrmImport::btnStopImportClick()
{
    if (Importer)
        Importer->Aborted = true;
}

void TfrmImport::btnSelectAllClick()
{
    lstGlossaries->selectAll();
}

void TfrmImport::btnUnselectAllClick()
{
    lstGlossaries->clearSelection();
}

bool TfrmImport::FormKeyDown(QKeyEvent *Key)
{
    if (Key->key() == Qt::Key_Escape && Key->modifiers() == Qt::NoModifier) {
        CloseWindow();
        return true;
    }
    return TfrmBase::FormKeyDown(Key);
}

bool TfrmImport::eventFilter(QObject *Watched, QEvent *E)
{
    if ((Watched == lstGlossaries || Watched == lstGlossaries->viewport())
        && (E->type() == QEvent::MouseMove || E->type() == QEvent::MouseButtonRelease || E->type() == QEvent::KeyRelease))
        Guarded([this] { UpdateExistingGlossaryOption(); });
    return TfrmBase::eventFilter(Watched, E);
}
