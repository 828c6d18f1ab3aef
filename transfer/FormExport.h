#pragma once
// TfrmExport: the modal dialog that runs an export. The caller creates it, gives
// it the exporter of the chosen target through a setup method, shows it modally
// and frees it. A finished export is saved before "Export Complete." is shown;
// a dialog closed without a finished export leaves an existing file as it was.

#include "transfer/engine/ExportClasses.h"

#include "ui/base/FormBase.h"

#include <QStringList>

#include <memory>

class QCheckBox;
class QListWidget;
class QPushButton;

class TfrmExport : public TfrmBase {
    Q_OBJECT
public:
    TfrmExport();
    ~TfrmExport() override;

    // Setup: the exporter of a text exchange file (throws when the file cannot be prepared).
    void InitTextFile(const QString &FileName, bool Append);
    // Setup: the exporter to a workbook, or to a folder of word-processor documents,
    // of the configured office package (throws when the office cannot be started).
    void InitExcel(const QString &FileName);
    void InitWord(const QString &Folder);
    // Setup with any exporter (formats without a setup method of their own).
    void InitExporter(std::unique_ptr<TBaseExport> Exporter);

    void ExportProgress(const QString &GlossaryName, int GlossaryNo, int Row);
    void SetControlsEnabled(bool Enabled) override;

    void btnDoExportClick();
    void btnStopExportClick();
    void btnSelectAllClick();
    void btnUnselectAllClick();

    QStringList GlosNums;
    std::unique_ptr<TBaseExport> Exporter;

    QListWidget *lstGlossaries = nullptr;
    QPushButton *btnSelectAll = nullptr;
    QPushButton *btnUnselectAll = nullptr;
    QPushButton *btnDoExport = nullptr;
    QPushButton *btnStopExport = nullptr;
    QCheckBox *chbExportPreviousVersionTextFormat = nullptr;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    bool FormKeyDown(QKeyEvent *Key) override;
};

// The Export dialog while a launcher shows it.
extern TfrmExport *frmExport;
