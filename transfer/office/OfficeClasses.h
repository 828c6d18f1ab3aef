#pragma once
// Importers and exporters of spreadsheets (one sheet per glossary) and of folders
// of word-processor documents (one document per glossary, its first table), run
// through the shared office (office/OfficeDocuments.h). Each format comes in two
// profiles with their own layouts and messages: the Excel and Word classes and the
// OpenOffice Calc and Writer classes.

#include "transfer/engine/ExportClasses.h"
#include "transfer/engine/ImportClasses.h"

#include "transfer/office/OfficeDocuments.h"

// The please-wait window texts and the launch failure lead texts.
namespace OfficeTexts {
inline const QString StartingMicrosoftOffice = QStringLiteral("Starting Microsoft Office, Please Wait ...");
inline const QString StartingOpenOffice = QStringLiteral("Starting OpenOffice, Please Wait ...");
inline const QString ExcelImportFailure =
    QStringLiteral("Problem Launching Excel.  If You Do Not Own MS Office, You Should Consider OpenOffice (it's free)");
inline const QString ExcelExportFailure =
    QStringLiteral("Problem Launching Excel.  If You Do Not Own MS Office, You Should Consider OpenOffice (it's free).");
inline const QString WordFailure =
    QStringLiteral("Problem Launching Word.  If You Do Not Own MS Office, You Should Consider OpenOffice (it's free)");
inline const QString OpenOfficeFailure = QStringLiteral("Error Starting OpenOffice");
} // namespace OfficeTexts

// A cell is blank when nothing but spaces and control characters is in it.
bool IsBlankCell(const QString &Text);
// The sheet name of a glossary: "/\?*[]:" replaced by blanks, cut to 30 characters,
// without apostrophes at its ends.
QString SheetNameOf(const QString &GlossaryName);

// Holds the shared office for the life of an importer or exporter; started with
// the please-wait window, released by the policy that Database's settings give.
class TOfficeUse {
public:
    explicit TOfficeUse(TDatabase &Database) : FDatabase(Database) {}
    ~TOfficeUse() { Release(); }
    TOfficeUse(const TOfficeUse &) = delete;
    TOfficeUse &operator=(const TOfficeUse &) = delete;

    // Starts the office and runs Body under the please-wait window; a failure
    // raises Lead + CR CR + the cause.
    IOfficeBackend &Start(const QString &WindowText, const QString &Lead, const std::function<void(IOfficeBackend &)> &Body = {});
    IOfficeBackend &Office();
    void Release() noexcept;

private:
    TDatabase &FDatabase;
    bool FHeld = false;
};

// One of the two profiles of an importer or exporter class: Microsoft for the Excel
// and Word layouts and messages, otherwise the OpenOffice Calc and Writer ones.
template <class Base, bool Microsoft>
class TOfficeProfile final : public Base {
public:
    // The workbook file, or the folder of documents; the glossaries of Db.
    TOfficeProfile(TDatabase &Db, const QString &Path) : Base(Db, Path, Microsoft) {}
};

class TImportSpreadsheet : public TBaseImport {
public:
    ~TImportSpreadsheet() override;
    void ListGlossaries(QStringList &Items) override;
    void Close() noexcept override;

protected:
    TImportSpreadsheet(TDatabase &Database, const QString &FileName, bool Microsoft);
    void FirstGlossary() override;
    void GetGlossaryName(QString &Name) override;
    bool EndOfGlossaries() override;
    bool EndOfRows() override;
    void ReadLanguages() override;
    bool ReadRow() override;
    void NextGlossary() override;
    void NextRow() override;
    QString GlossaryPlace() const override;

private:
    TOfficeUse FOffice;
    std::unique_ptr<IOfficeSpreadsheet> FDoc;
    int FSheetIndex = 0;
    TCellBlock FCells;
    int FRow = 0;
    int FColCount = 0;
    bool FRowsEnded = true;
};

using TImportExcel = TOfficeProfile<TImportSpreadsheet, true>;
using TImportOOCalc = TOfficeProfile<TImportSpreadsheet, false>;

class TImportTextDocuments : public TBaseImport {
public:
    ~TImportTextDocuments() override;
    void ListGlossaries(QStringList &Items) override;
    void Close() noexcept override;

    // The documents of a folder: base names sorted without regard to letter case,
    // each with its file (the .docx one when both exist); "~" files are skipped.
    static QList<QPair<QString, QString>> ListDocuments(const QString &Folder);

protected:
    TImportTextDocuments(TDatabase &Database, const QString &Folder, bool Microsoft);
    void FirstGlossary() override {}
    void GetGlossaryName(QString &Name) override;
    bool EndOfGlossaries() override;
    bool EndOfRows() override;
    void ReadLanguages() override;
    bool ReadRow() override;
    void NextGlossary() override;
    void NextRow() override;
    QString GlossaryPlace() const override;

private:
    QString CellText(const QString &Text) const;

    bool FMicrosoft;
    TOfficeUse FOffice;
    std::unique_ptr<IOfficeTextDocument> FDoc;
    QList<QPair<QString, QString>> FDocuments;
    int FDocIndex = 0;
    TCellBlock FCells;
    int FRow = 0;
};

using TImportWord = TOfficeProfile<TImportTextDocuments, true>;
using TImportOOWriter = TOfficeProfile<TImportTextDocuments, false>;

class TExportSpreadsheet : public TBaseExport {
public:
    ~TExportSpreadsheet() override;
    // Stores the workbook and releases the office.
    void Finish() override;

protected:
    TExportSpreadsheet(TDatabase &Database, const QString &FileName, bool Microsoft);
    void BeginGlossary() override;
    void WriteLanguages() override;
    void WriteRow() override;
    void EndGlossary() override;

private:
    void AddSheet();
    void WriteSheet();
    void Release() noexcept;

    bool FMicrosoft;
    TOfficeUse FOffice;
    std::unique_ptr<IOfficeSpreadsheet> FDoc;
    // The glossary's sheet, added when its rows are written (-1 before).
    int FSheet = -1;
    TCellBlock FRows;
    // The glossary has more rows than a sheet holds and is left out.
    bool FRefused = false;
    // The error log's length when the glossary began.
    qsizetype FLogMark = 0;
};

using TExportExcel = TOfficeProfile<TExportSpreadsheet, true>;
using TExportOOCalc = TOfficeProfile<TExportSpreadsheet, false>;

class TExportTextDocuments : public TBaseExport {
public:
    ~TExportTextDocuments() override;
    void Finish() override { FOffice.Release(); }

    // Folder + the safe file name of Name + ".doc", or of Name + " - k.doc" with the
    // first k from 1 that names no existing entry, nor a .docx of its base name, in
    // any letter case.
    static QString FreeDocumentName(const QString &Folder, const QString &Name);

protected:
    TExportTextDocuments(TDatabase &Database, const QString &Folder, bool Microsoft);
    void BeginGlossary() override;
    void WriteLanguages() override;
    void WriteRow() override;
    void EndGlossary() override;

private:
    bool FMicrosoft;
    TOfficeUse FOffice;
    TCellBlock FRows;
};

using TExportWord = TOfficeProfile<TExportTextDocuments, true>;
using TExportOOWriter = TOfficeProfile<TExportTextDocuments, false>;
