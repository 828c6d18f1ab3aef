#pragma once
// TfrmPrinterSelect: the choice of printer, orientation and (for an Expressions
// window) report column width before a grid is printed. The choices are
// remembered in the user settings and preset the dialog the next time.
//
// With no printer installed, or when the remembered printer is not installed, the
// list also offers printing to a PDF file.

#include "ui/base/FormBase.h"

#include <QPrinter>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfrmPrinterSelect : public TfrmBase {
    Q_OBJECT
public:
    TfrmPrinterSelect();
    ~TfrmPrinterSelect() override;

    QLabel *lblPrinter = nullptr;
    QComboBox *cmbPrinters = nullptr;
    QGroupBox *rgOrientation = nullptr;
    QRadioButton *rbPortrait = nullptr;
    QRadioButton *rbLandscape = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QLabel *lblColumnWidth = nullptr;
    QComboBox *cmbColumnWidth = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // The printer the report goes to; btnOkClick and BitBtn1Click set it from the choices.
    QPrinter Printer{QPrinter::HighResolution};

    // The list entry that prints to a PDF file.
    static QString PdfFileEntry();
    // Names of the installed printers in the system's order; tests may replace it.
    static std::function<QStringList()> InstalledPrinters;
    // Runs the dialog and returns its modal result; tests may replace it (ShowModal by default).
    static std::function<int(TfrmPrinterSelect &)> Execute;

    QString SelectedPrinter() const;
    bool PdfSelected() const;
    // 0 = Portrait, 1 = Landscape.
    int Orientation() const;
    int ColumnWidth() const;
    // Hides the column-width label and list.
    void HideColumnWidth();

    void BitBtn1Click();
    void btnOkClick();

protected:
    void FormCreate() override;

private:
    // The selected printer and orientation go to Printer.
    void ApplyToPrinter();
    int FPdfIndex = -1;
};
