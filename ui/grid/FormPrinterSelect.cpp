/*
 * Lets the user pick a printer, an orientation and a report column width, and moves the choices
 * into its QPrinter and the user settings. FormCreate fills the printer list, adds the PDF entry
 * when it is needed and restores the last choices. The Properties button runs the page-setup
 * dialog on Printer and copies its answer back into the controls. Ok applies the controls to
 * Printer, saves them and closes with mrOk. InstalledPrinters and Execute are replaceable function
 * objects, so the dialog can run without real printers or a modal loop.
 */
#include "ui/grid/FormPrinterSelect.h"
#include "ui/base/Guard.h"

#include "data/Settings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

// By default this lists the printers that Qt's printing support reports for the system.
std::function<QStringList()> TfrmPrinterSelect::InstalledPrinters = [] {
    return QPrinterInfo::availablePrinterNames();
};

std::function<int(TfrmPrinterSelect &)> TfrmPrinterSelect::Execute = [](TfrmPrinterSelect &Dlg) {
    return Dlg.ShowModal();
};

namespace {
// The radio-button captions are also the strings stored in the settings, so the stored orientation
// is compared with these exact texts.
const QString Portrait = QStringLiteral("Portrait");
const QString Landscape = QStringLiteral("Landscape");
} // namespace

QString TfrmPrinterSelect::PdfFileEntry()
{
    return QStringLiteral("PDF File");
}

TfrmPrinterSelect::TfrmPrinterSelect() : TfrmBase(QStringLiteral("frmPrinterSelect"))
{
    SetCaption(QStringLiteral("Printer Select"));
    ToolBarBase->hide();

    lblPrinter = new QLabel(QStringLiteral("Printer:"), Client());
    lblPrinter->setObjectName(QStringLiteral("lblPrinter"));
    lblPrinter->setGeometry(16, 16, 200, 17);
    cmbPrinters = new QComboBox(Client());
    cmbPrinters->setObjectName(QStringLiteral("cmbPrinters"));
    cmbPrinters->setEditable(false);
    cmbPrinters->setGeometry(16, 36, 413, 25);
    lblPrinter->setBuddy(cmbPrinters);

    rgOrientation = new QGroupBox(QStringLiteral("Orientation"), Client());
    rgOrientation->setObjectName(QStringLiteral("rgOrientation"));
    rgOrientation->setGeometry(16, 76, 200, 81);
    auto *OrientationLayout = new QVBoxLayout(rgOrientation);
    rbPortrait = new QRadioButton(Portrait, rgOrientation);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLandscape = new QRadioButton(Landscape, rgOrientation);
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    OrientationLayout->addWidget(rbPortrait);
    OrientationLayout->addWidget(rbLandscape);

    BitBtn1 = new QPushButton(QStringLiteral("&Properties"), Client());
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("Printer Properties"));
    BitBtn1->setGeometry(312, 84, 117, 33);

    lblColumnWidth = new QLabel(QStringLiteral("Column Width (0 means auto size):"), Client());
    lblColumnWidth->setObjectName(QStringLiteral("lblColumnWidth"));
    lblColumnWidth->setGeometry(16, 172, 260, 17);
    cmbColumnWidth = new QComboBox(Client());
    cmbColumnWidth->setObjectName(QStringLiteral("cmbColumnWidth"));
    cmbColumnWidth->setEditable(false);
    // There are eleven entries, 0, 10, … 100, and ColumnWidth turns the chosen text back into a
    // number.
    for (int W = 0; W <= 100; W += 10)
        cmbColumnWidth->addItem(QString::number(W));
    cmbColumnWidth->setGeometry(16, 192, 100, 25);
    lblColumnWidth->setBuddy(cmbColumnWidth);

    btnOk = new QPushButton(QStringLiteral("&Ok"), Client());
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Print With These Choices"));
    btnOk->setGeometry(120, 236, 93, 37);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Client());
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel The Printing"));
    btnCancel->setGeometry(232, 236, 93, 37);

    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    ConnectGuarded(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
    resize(445, 311);
    SetFixedBorder();
}

TfrmPrinterSelect::~TfrmPrinterSelect() = default;

void TfrmPrinterSelect::FormCreate()
{
    TfrmBase::FormCreate();
    // An unset InstalledPrinters counts as no printers at all, which makes the PDF entry appear.
    const QStringList Installed = InstalledPrinters ? InstalledPrinters() : QStringList();
    const QString Last = ReadLastPrinterUsed();
    cmbPrinters->clear();
    cmbPrinters->addItems(Installed);
    // -1 means the list has no PDF entry; PdfSelected and BitBtn1Click rely on this.
    FPdfIndex = -1;
    // Example: with printers A and B installed and C remembered, the PDF entry is appended at
    // index 2. With B remembered, no PDF entry is added. A remembered PDF entry is never an
    // installed name, so it brings the entry back.
    if (Installed.isEmpty() || !Installed.contains(Last)) {
        FPdfIndex = cmbPrinters->count();
        cmbPrinters->addItem(PdfFileEntry());
    }
    // The defaults are set first. The remembered values below replace them only when they match an
    // entry, so an unknown printer or width keeps index 0.
    cmbPrinters->setCurrentIndex(0);
    rbPortrait->setChecked(true);
    cmbColumnWidth->setCurrentIndex(0);

    const int LastIndex = cmbPrinters->findText(Last, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (LastIndex >= 0)
        cmbPrinters->setCurrentIndex(LastIndex);
    // Any stored value other than exactly Portrait selects Landscape.
    if (ReadPrinterOrientation() != Portrait)
        rbLandscape->setChecked(true);
    // The stored width is matched as text. A value such as 35 matches no entry and leaves 0 (auto
    // size).
    const int WidthIndex = cmbColumnWidth->findText(QString::number(ReadReportColumnWidth()), Qt::MatchExactly);
    if (WidthIndex >= 0)
        cmbColumnWidth->setCurrentIndex(WidthIndex);
}

QString TfrmPrinterSelect::SelectedPrinter() const
{
    return cmbPrinters->currentText();
}

bool TfrmPrinterSelect::PdfSelected() const
{
    // The index is compared, not the text, so only the appended entry counts as PDF.
    return FPdfIndex >= 0 && cmbPrinters->currentIndex() == FPdfIndex;
}

int TfrmPrinterSelect::Orientation() const
{
    return rbLandscape->isChecked() ? 1 : 0;
}

int TfrmPrinterSelect::ColumnWidth() const
{
    return cmbColumnWidth->currentText().toInt();
}

void TfrmPrinterSelect::HideColumnWidth()
{
    lblColumnWidth->hide();
    cmbColumnWidth->hide();
}

// For PDF output the printer name is left unchanged.
void TfrmPrinterSelect::ApplyToPrinter()
{
    if (PdfSelected()) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
    } else {
        Printer.setOutputFormat(QPrinter::NativeFormat);
        Printer.setPrinterName(SelectedPrinter());
    }
    Printer.setPageOrientation(Orientation() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void TfrmPrinterSelect::BitBtn1Click()
{
    ApplyToPrinter();
    // The page-setup dialog edits Printer itself, so the current choices are put into it first.
    QPageSetupDialog Setup(&Printer, this);
    if (Setup.exec() != QDialog::Accepted)
        return;
    // PDF output maps back to the PDF entry. If there is none (-1), the selection stays. Another
    // printer is looked up by name, and a name not in the list also leaves the selection
    // unchanged.
    const int Index = Printer.outputFormat() == QPrinter::PdfFormat
                          ? FPdfIndex
                          : cmbPrinters->findText(Printer.printerName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (Index >= 0)
        cmbPrinters->setCurrentIndex(Index);
    if (Printer.pageLayout().orientation() == QPageLayout::Landscape)
        rbLandscape->setChecked(true);
    else
        rbPortrait->setChecked(true);
}

void TfrmPrinterSelect::btnOkClick()
{
    ApplyToPrinter();
    // The list text is saved. Choosing PDF therefore stores the PDF entry's text, and the next
    // FormCreate offers that entry again and selects it.
    WriteLastPrinterUsed(SelectedPrinter());
    WritePrinterOrientation(Orientation() == 1 ? Landscape : Portrait);
    WriteReportColumnWidth(ColumnWidth());
    SetModalResult(mrOk);
}
