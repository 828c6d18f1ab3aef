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
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolBar>

TfrmExport *frmExport = nullptr;

namespace {
// The glossary number of a list entry, kept with the entry because the list sorts itself.
constexpr int GlosNumRole = Qt::UserRole + 1;
} // namespace

TfrmExport::TfrmExport() : TfrmBase(QStringLiteral("frmExport"))
{
    SetCaption(QStringLiteral("Export"));
    QWidget *C = Client();

    lstGlossaries = new QListWidget(C);
    lstGlossaries->setObjectName(QStringLiteral("lstGlossaries"));
    lstGlossaries->setGeometry(8, 8, 270, 300);
    lstGlossaries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGlossaries->setSortingEnabled(true);

    const auto MakeButton = [C](const char *Name, const QString &Caption, const QString &Hint, int Top) {
        auto *B = new QPushButton(Caption, C);
        B->setObjectName(QLatin1String(Name));
        B->setToolTip(Hint);
        B->setAutoDefault(false);
        B->setGeometry(286, Top, 98, 30);
        return B;
    };
    btnSelectAll = MakeButton("btnSelectAll", QStringLiteral("&Select All"), QStringLiteral("Select All Glossaries To Export"), 8);
    btnUnselectAll =
        MakeButton("btnUnselectAll", QStringLiteral("&Unselect All"), QStringLiteral("Unselect All Glossaries"), 44);
    btnDoExport = MakeButton("btnDoExport", QStringLiteral("&Export"), QStringLiteral("Perform The Export"), 238);
    btnStopExport = MakeButton("btnStopExport", QStringLiteral("&Cancel"), QStringLiteral("Cancel The Export"), 274);

    chbExportPreviousVersionTextFormat = new QCheckBox(QStringLiteral("Export Text To Previous Version Format"), C);
    chbExportPreviousVersionTextFormat->setObjectName(QStringLiteral("chbExportPreviousVersionTextFormat"));
    chbExportPreviousVersionTextFormat->setGeometry(8, 314, 376, 20);

    connect(btnSelectAll, &QPushButton::clicked, this, [this] { Guarded([this] { btnSelectAllClick(); }); });
    connect(btnUnselectAll, &QPushButton::clicked, this, [this] { Guarded([this] { btnUnselectAllClick(); }); });
    connect(btnDoExport, &QPushButton::clicked, this, [this] { Guarded([this] { btnDoExportClick(); }); });
    connect(btnStopExport, &QPushButton::clicked, this, [this] { Guarded([this] { btnStopExportClick(); }); });

    SetKeyPreview(true);
    resize(392, 400);
}

TfrmExport::~TfrmExport() = default;

void TfrmExport::FormCreate()
{
    TfrmBase::FormCreate();
    GlosNums.clear();
    lstGlossaries->clear();
    if (TheDatabase().Connection) {
        auto Glos = MakeTable<TGlosTable>(TheDatabase());
        if (Glos->OpenAll()) {
            TDbDataSet *D = Glos->DataSet;
            for (D->First(); !D->Eof(); D->Next()) {
                const QString Number = QString::number(D->FieldByName(GlosNumField)->AsLargeInt());
                auto *Item = new TSortedListItem(D->FieldByName(GlosNameField)->AsString());
                Item->setData(GlosNumRole, Number);
                lstGlossaries->addItem(Item);
                GlosNums << Number;
            }
        }
    }
    lstGlossaries->selectAll();
    ToolBarBase->setFixedHeight(1);
    ToolBarBase->setVisible(false);
    SetControlsEnabled(true);
}

void TfrmExport::FormDestroy()
{
    Exporter.reset();
    GlosNums.clear();
    TfrmBase::FormDestroy();
}

void TfrmExport::InitTextFile(const QString &FileName, bool Append)
{
    chbExportPreviousVersionTextFormat->setVisible(true);
    chbExportPreviousVersionTextFormat->setChecked(false);
    Exporter = std::make_unique<TExportTextFile>(FileName, Append);
}

void TfrmExport::InitExcel(const QString &FileName)
{
    if (TheDatabase().Config.OfficePackage == 1)
        InitExporter(std::make_unique<TExportExcel>(FileName));
    else
        InitExporter(std::make_unique<TExportOOCalc>(FileName));
}

void TfrmExport::InitWord(const QString &Folder)
{
    if (TheDatabase().Config.OfficePackage == 1)
        InitExporter(std::make_unique<TExportWord>(Folder));
    else
        InitExporter(std::make_unique<TExportOOWriter>(Folder));
}

void TfrmExport::InitExporter(std::unique_ptr<TBaseExport> NewExporter)
{
    chbExportPreviousVersionTextFormat->setVisible(false);
    chbExportPreviousVersionTextFormat->setChecked(false);
    Exporter = std::move(NewExporter);
}

void TfrmExport::SetControlsEnabled(bool Enabled)
{
    TfrmBase::SetControlsEnabled(Enabled);
    btnStopExport->setVisible(!Enabled);
    for (QWidget *W : {static_cast<QWidget *>(btnDoExport), static_cast<QWidget *>(lstGlossaries),
                       static_cast<QWidget *>(chbExportPreviousVersionTextFormat), static_cast<QWidget *>(btnSelectAll),
                       static_cast<QWidget *>(btnUnselectAll)})
        W->setEnabled(Enabled);
}

void TfrmExport::ExportProgress(const QString &GlossaryName, int, int Row)
{
    SetStatusText(0, QString::number(Row));
    SetStatusText(1, QStringLiteral("Exporting Glossary '") + GlossaryName + QLatin1Char('\''));
    QCoreApplication::processEvents();
}

namespace {
// What the end of a run that could not write everything says: the first lines of
// its error log and where the log is.
QString ExportErrorsMessage(const QStringList &Lines, const QString &LogFile)
{
    constexpr int Shown = 10;
    QString Msg = QStringLiteral("Not Everything Could Be Exported As It Is.\r\r") + Lines.mid(0, Shown).join(QLatin1Char('\r'));
    if (Lines.size() > Shown)
        Msg += QStringLiteral("\r... (%1 More)").arg(Lines.size() - Shown);
    return Msg + QStringLiteral("\r\rThe Error Log '") + LogFile + QStringLiteral("' Lists Every Case.");
}
} // namespace

void TfrmExport::btnDoExportClick()
{
    if (lstGlossaries->selectedItems().isEmpty())
        throw Exception(QStringLiteral("Please select glossaries to export"));
    if (!Exporter)
        return;

    QStringList Numbers;
    for (int I = 0; I < lstGlossaries->count(); ++I)
        if (lstGlossaries->item(I)->isSelected())
            Numbers << lstGlossaries->item(I)->data(GlosNumRole).toString();
    try {
        SetControlsEnabled(false);
        const auto Restore = qScopeGuard([this] {
            SetStatusText(0, QString());
            SetStatusText(1, QString());
            SetControlsEnabled(true);
        });
        if (auto *Text = dynamic_cast<TExportTextFile *>(Exporter.get()))
            Text->PreviousVersionFormat = chbExportPreviousVersionTextFormat->isChecked();
        Exporter->Export(Numbers, [this](const QString &Name, int No, int Row) { ExportProgress(Name, No, Row); });
        Exporter->Finish();
    } catch (const Exception &E) {
        throw Exception(QStringLiteral("Export Failed!\r\r") + E.Message());
    } catch (const std::exception &E) {
        throw Exception(QStringLiteral("Export Failed!\r\r") + QString::fromUtf8(E.what()));
    }

    if (Exporter->Aborted)
        MessageDlg(QStringLiteral("Export Aborted By User."), mtInformation, mbOK);
    else if (!Exporter->ErrorLog.isEmpty())
        MessageDlg(ExportErrorsMessage(Exporter->ErrorLog, Exporter->ErrorLogFileName), mtWarning, mbOK);
    else
        MessageDlg(QStringLiteral("Export Complete."), mtInformation, mbOK);
    SetModalResult(mrOk);
}

void TfrmExport::btnStopExportClick()
{
    if (Exporter)
        Exporter->Aborted = true;
}

void TfrmExport::btnSelectAllClick()
{
    lstGlossaries->selectAll();
}

void TfrmExport::btnUnselectAllClick()
{
    lstGlossaries->clearSelection();
}

bool TfrmExport::FormKeyDown(QKeyEvent *Key)
{
    if (Key->key() == Qt::Key_Escape && Key->modifiers() == Qt::NoModifier) {
        CloseWindow();
        return true;
    }
    return TfrmBase::FormKeyDown(Key);
}
