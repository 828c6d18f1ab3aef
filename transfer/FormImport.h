#pragma once
// TfrmImport: the modal dialog that runs an import. The caller creates it, gives
// it the importer of the chosen source through a setup method, lets it list the
// source's glossaries, shows it modally and frees it.

#include "transfer/engine/ImportClasses.h"

#include "transfer/FormTransfer.h"

#include <memory>

// The Language Matchup dialog as the matchup of an import into an existing glossary
// (transfer/LanguageMatchupDialog.cpp).
std::unique_ptr<ILanguageMatchup> MakeLanguageMatchupDialog();

class QCheckBox;
class QComboBox;

class TfrmImport : public TfrmTransfer {
    Q_OBJECT
public:
    TfrmImport();
    ~TfrmImport() override;

    // Setup: the importer of a text exchange file (throws when the file cannot be opened).
    void InitTextFile(const QString &FileName);
    // Setup: the importer of a workbook, or of a folder of word-processor documents,
    // of the configured office package (throws when the office cannot be started).
    void InitExcel(const QString &FileName);
    void InitWord(const QString &Folder);
    // Setup with any importer (formats without a setup method of their own).
    void InitImporter(std::unique_ptr<TBaseImport> Importer);
    // Lists the source's glossaries, all selected.
    void LoadGlossaryList();

    void SetControlsEnabled(bool Enabled) override;
    // Shows or hides the existing-glossary option for the present selection.
    void UpdateExistingGlossaryOption();

    void btnDoImportClick();

    std::unique_ptr<TBaseImport> Importer;

    // The run and stop buttons under this dialog's names.
    QPushButton *&btnDoImport = btnDo;
    QPushButton *&btnStopImport = btnStop;
    QCheckBox *chbDisableCheckForDups = nullptr;
    QCheckBox *chbImportIntoExistingGlossary = nullptr;
    QComboBox *cmbGlos = nullptr;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    bool *StopFlag() override;
    bool eventFilter(QObject *Watched, QEvent *E) override;

private:
    void SetOuterHeight(int Height);
};
