#pragma once
// TfrmExport: the modal dialog that runs an export. The caller creates it, gives
// it the exporter of the chosen target through a setup method, shows it modally
// and frees it. A finished export is saved before "Export Complete." is shown;
// a dialog closed without a finished export leaves an existing file as it was.

#include "transfer/engine/ExportClasses.h"

#include "transfer/FormTransfer.h"

#include <memory>

class QCheckBox;

class TfrmExport : public TfrmTransfer {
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

    void SetControlsEnabled(bool Enabled) override;

    void btnDoExportClick();

    std::unique_ptr<TBaseExport> Exporter;

    // The run and stop buttons under this dialog's names.
    QPushButton *&btnDoExport = btnDo;
    QPushButton *&btnStopExport = btnStop;
    QCheckBox *chbExportPreviousVersionTextFormat = nullptr;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    bool *StopFlag() override;
};
