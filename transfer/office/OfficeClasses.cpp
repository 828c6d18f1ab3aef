/*
 * Implements the spreadsheet and text-document importers and exporters on an office backend. Each
 * class owns a TOfficeUse that starts the office under a please-wait window in the constructor and
 * gives it back in Close, Release, Finish or the destructor, always after the document handle is
 * reset. Importers load a whole cell block per sheet or first table in ReadLanguages: row 0 gives
 * the language names, and ReadRow walks the rows from 1. The spreadsheet exporter buffers each
 * glossary's rows and writes them to a sheet it adds lazily, storing the workbook with the "MS
 * Excel 97" filter in Finish; the document exporter builds and stores one new document per
 * glossary in EndGlossary.
 */
#include "transfer/office/OfficeClasses.h"

#include "data/Global.h"
#include "data/ZRXFunc.h"
#include "data/db/Exceptions.h"
#include "ui/base/FormMessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
constexpr int SlotCount = 12;
// Also the budget for numbered names in AddSheet: with the suffix " - 12" (5 characters) the base
// is cut to 25.
constexpr int SheetNameLength = 30;
// What the Excel 97 format holds: rows of a sheet, characters of a cell.
constexpr int XlsSheetRows = 65536;
constexpr int XlsCellLength = 32767;
const QString SpreadsheetFilter = QStringLiteral("MS Excel 97");
const QString DocumentFilter = QStringLiteral("MS Word 97");

// Numbered("Verbs", 2) gives "Verbs - 2"; with an empty Name it gives " - 2", which AddSheet uses
// as a suffix.
QString Numbered(const QString &Name, int K)
{
    return Name + QStringLiteral(" - ") + QString::number(K);
}
} // namespace

// An empty string is blank, since all_of over no characters is true; anything above code 32, DEL
// and the no-break space included, counts as content.
bool IsBlankCell(const QString &Text)
{
    return std::all_of(Text.cbegin(), Text.cend(), [](QChar C) { return C.unicode() <= ' '; });
}

QString SheetNameOf(const QString &GlossaryName)
{
    QString Name = GlossaryName;
    for (QChar &C : Name)
        if (QStringLiteral("/\\?*[]:").contains(C))
            C = QLatin1Char(' ');
    // The cut counts UTF-16 units and comes before the apostrophe trimming, so the result may be
    // shorter; a name of nothing but apostrophes ends empty, which sends AddSheet straight to its
    // "SheetN" names.
    Name.truncate(SheetNameLength);
    // The office refuses a name that begins or ends with an apostrophe.
    while (Name.startsWith(QLatin1Char('\'')))
        Name.remove(0, 1);
    while (Name.endsWith(QLatin1Char('\'')))
        Name.chop(1);
    return Name;
}

// ---------------------------------------------------------------------------
// TOfficeUse

IOfficeBackend &TOfficeUse::Start(const QString &WindowText, const QString &Lead,
                                  const std::function<void(IOfficeBackend &)> &Body)
{
    const auto Wait = ShowPleaseWait(WindowText);
    // Lets the window be drawn before the office start blocks the event loop.
    QCoreApplication::processEvents();
    try {
        // Set before AcquireOffice, so a failure in AcquireOffice or in Body still leaves Release
        // (and the destructor) to call ReleaseOffice.
        FHeld = true;
        IOfficeBackend &Backend = AcquireOffice();
        if (Body)
            Body(Backend);
        return Backend;
    } catch (const Exception &E) {
        // Body's failures get the Lead too; e.g. "Error Starting OpenOffice", two CRs, then the
        // cause.
        throw Exception(Lead + QStringLiteral("\r\r") + E.Message());
    } catch (const std::exception &E) {
        throw Exception(Lead + QStringLiteral("\r\r") + QString::fromUtf8(E.what()));
    }
}

IOfficeBackend &TOfficeUse::Office()
{
    // Does not set FHeld: only a prior Start makes Release hand the office back.
    return AcquireOffice();
}

void TOfficeUse::Release() noexcept
{
    // FHeld makes repeated calls harmless; Close, Release and the destructor may all reach here.
    if (!FHeld)
        return;
    FHeld = false;
    ReleaseOffice(FDatabase.Config.RunningOnAMac);
}

// ---------------------------------------------------------------------------
// TImportSpreadsheet

TImportSpreadsheet::TImportSpreadsheet(TDatabase &Db, const QString &File, bool Microsoft)
    : TBaseImport(Db, File), FOffice(Db)
{
    const QString Window = Microsoft ? OfficeTexts::StartingMicrosoftOffice : OfficeTexts::StartingOpenOffice;
    const QString Lead = Microsoft ? OfficeTexts::ExcelImportFailure : OfficeTexts::OpenOfficeFailure;
    FOffice.Start(Window, Lead);
    try {
        // An open failure gets its own message, not the launch Lead; only the Calc profile's
        // message names the file.
        FDoc = FOffice.Office().OpenSpreadsheet(FileName);
    } catch (const Exception &E) {
        if (Microsoft)
            throw Exception(QStringLiteral("Problem Opening Spreadsheet.\r\r") + E.Message());
        throw Exception(QStringLiteral("Problem Opening Excel Spreadsheet '") + FileName + QStringLiteral(".'\r\r")
                        + E.Message());
    }
}

TImportSpreadsheet::~TImportSpreadsheet()
{
    TImportSpreadsheet::Close();
}

void TImportSpreadsheet::Close() noexcept
{
    // The document goes first, while the office is still held.
    FDoc.reset();
    FOffice.Release();
}

void TImportSpreadsheet::ListGlossaries(QStringList &Items)
{
    Items.clear();
    const int Count = FDoc->SheetCount();
    // Only sheets with a non-blank first cell are offered, but FirstGlossary/NextGlossary walk
    // every sheet index, blank ones included.
    for (int I = 0; I < Count; ++I)
        if (!IsBlankCell(FDoc->CellText(I, 0, 0)))
            Items << FDoc->SheetName(I);
}

void TImportSpreadsheet::FirstGlossary()
{
    FSheetIndex = 0;
}

void TImportSpreadsheet::GetGlossaryName(QString &Name)
{
    Name = FDoc->SheetName(FSheetIndex);
}

bool TImportSpreadsheet::EndOfGlossaries()
{
    return FSheetIndex >= FDoc->SheetCount();
}

void TImportSpreadsheet::ReadLanguages()
{
    // FCells.value(0) yields an empty list when the block has no rows, which leaves FColCount at
    // 0.
    FCells = FDoc->UsedCells(FSheetIndex, SlotCount);
    const QStringList First = FCells.value(0);
    FColCount = 0;
    // Columns stop at the first blank heading: "English", "", "German" gives FColCount 1 and
    // German is never read. Column C fills slot C + 1.
    while (FColCount < First.size() && !IsBlankCell(First[FColCount])) {
        Languages[FColCount + 1] = First[FColCount];
        ++FColCount;
    }
    // Row 0 holds the languages, so expressions start at row 1.
    FRowsEnded = false;
    FRow = 1;
}

bool TImportSpreadsheet::ReadRow()
{
    // value() gives an empty list past the block, so a missing row reads as blank. The first blank
    // row ends the glossary: with rows 1–3 filled, row 4 blank and row 5 filled, row 5 is never
    // read.
    const QStringList Cells = FCells.value(FRow);
    bool Filled = false;
    for (int C = 0; C < FColCount; ++C) {
        Expressions[C + 1] = Cells.value(C);
        Filled = Filled || !IsBlankCell(Expressions[C + 1]);
    }
    FRowsEnded = !Filled;
    return Filled;
}

bool TImportSpreadsheet::EndOfRows()
{
    return FRowsEnded;
}

void TImportSpreadsheet::NextRow()
{
    ++FRow;
}

QString TImportSpreadsheet::GlossaryPlace() const
{
    // Sheets are numbered from 1 here; FSheetIndex 0 shows as "Sheet 1".
    return QStringLiteral("Spreadsheet '") + FileName + QStringLiteral("', Sheet ") + QString::number(FSheetIndex + 1);
}

void TImportSpreadsheet::NextGlossary()
{
    ++FSheetIndex;
    // Drops the previous sheet's block; ReadLanguages loads the next one.
    FCells.clear();
}

// ---------------------------------------------------------------------------
// TImportTextDocuments

TImportTextDocuments::TImportTextDocuments(TDatabase &Db, const QString &Folder, bool Microsoft)
    : TBaseImport(Db, Folder), FMicrosoft(Microsoft), FOffice(Db)
{
    FOffice.Start(Microsoft ? OfficeTexts::StartingMicrosoftOffice : OfficeTexts::StartingOpenOffice,
                  Microsoft ? OfficeTexts::WordFailure : OfficeTexts::OpenOfficeFailure);
}

TImportTextDocuments::~TImportTextDocuments()
{
    TImportTextDocuments::Close();
}

void TImportTextDocuments::Close() noexcept
{
    FDoc.reset();
    FOffice.Release();
}

QList<QPair<QString, QString>> TImportTextDocuments::ListDocuments(const QString &Folder)
{
    QList<QPair<QString, QString>> Documents;
    const QFileInfoList Entries = QDir(Folder).entryInfoList(
        {QStringLiteral("*.doc"), QStringLiteral("*.docx")}, QDir::Files | QDir::Hidden | QDir::System,
        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &Entry : Entries) {
        // Entries come in name order ignoring case, so whichever of a .doc/.docx pair comes first
        // creates the entry.
        if (Entry.fileName().startsWith(QLatin1Char('~')))
            continue;
        const QString Base = Entry.completeBaseName();
        const bool Docx = Entry.suffix().compare(QStringLiteral("docx"), Qt::CaseInsensitive) == 0;
        // A .docx stands for the .doc of the same name; names that differ in letter
        // case are documents of their own (the export never writes such a pair).
        auto Same = std::find_if(Documents.begin(), Documents.end(), [&](const auto &D) { return D.first == Base; });
        // Base names match exactly: "A.doc" and "A.docx" give one entry with the .docx path;
        // "a.doc" and "A.docx" give two.
        if (Same == Documents.end())
            Documents.append({Base, Entry.filePath()});
        else if (Docx)
            Same->second = Entry.filePath();
    }
    // Stable, so names equal apart from case keep QDir's order.
    std::stable_sort(Documents.begin(), Documents.end(), [](const auto &A, const auto &B) {
        return QString::compare(A.first, B.first, Qt::CaseInsensitive) < 0;
    });
    return Documents;
}

void TImportTextDocuments::ListGlossaries(QStringList &Items)
{
    Items.clear();
    // FDocuments is filled only here; the methods that walk the documents by FDocIndex depend on
    // this having run.
    FDocuments = ListDocuments(FileName);
    for (const auto &D : FDocuments)
        Items << D.first;
}

void TImportTextDocuments::GetGlossaryName(QString &Name)
{
    Name = FDocuments.at(FDocIndex).first;
}

bool TImportTextDocuments::EndOfGlossaries()
{
    return FDocIndex >= FDocuments.size();
}

QString TImportTextDocuments::CellText(const QString &Text) const
{
    // The Word profile strips BEL and CR/LF: "Haus\r\a" becomes "Haus", and lines within a cell
    // run together.
    if (!FMicrosoft)
        return Text;
    QString Clean = Text;
    Clean.remove(QChar(7)).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return Clean;
}

void TImportTextDocuments::ReadLanguages()
{
    // Closes the previous document first, so only one is open at a time.
    FDoc.reset();
    FCells.clear();
    const QString Path = FDocuments.at(FDocIndex).second;
    try {
        FDoc = FOffice.Office().OpenTextDocument(Path);
    } catch (const Exception &E) {
        throw Exception(QStringLiteral("Problem Opening Word Document '") + Path + QStringLiteral(".'\r\r") + E.Message());
    }
    if (FDoc->TableCount() == 0)
        throw Exception(QStringLiteral("The Document '") + Path + QStringLiteral("' Holds No Table."));
    // Only the first table is read.
    FCells = FDoc->TableCells(0, SlotCount);
    const QStringList First = FCells.value(0);
    // Unlike the spreadsheet importer, every heading cell is taken, blank ones included.
    for (int C = 0; C < First.size(); ++C)
        Languages[C + 1] = CellText(First[C]);
    FRow = 1;
}

bool TImportTextDocuments::ReadRow()
{
    // A blank row returns false but does not end the glossary: EndOfRows depends only on the
    // block's size, so blank rows are passed over. Slots past this row's cell count are not reset.
    const QStringList Cells = FCells.value(FRow);
    bool Filled = false;
    for (int C = 0; C < Cells.size(); ++C) {
        Expressions[C + 1] = CellText(Cells[C]);
        Filled = Filled || !IsBlankCell(Expressions[C + 1]);
    }
    return Filled;
}

bool TImportTextDocuments::EndOfRows()
{
    return FRow >= FCells.size();
}

void TImportTextDocuments::NextRow()
{
    ++FRow;
}

QString TImportTextDocuments::GlossaryPlace() const
{
    return QStringLiteral("Document '") + FDocuments.at(FDocIndex).second + QStringLiteral("'");
}

void TImportTextDocuments::NextGlossary()
{
    ++FDocIndex;
}

// ---------------------------------------------------------------------------
// TExportSpreadsheet

TExportSpreadsheet::TExportSpreadsheet(TDatabase &Db, const QString &FileName, bool Microsoft)
    : TBaseExport(Db, FileName), FMicrosoft(Microsoft), FOffice(Db)
{
    // Creating the workbook inside Body reports its failure with the Excel Lead under the window;
    // the Calc profile creates it afterwards, so a failure there is not wrapped.
    if (Microsoft) {
        FOffice.Start(OfficeTexts::StartingMicrosoftOffice, OfficeTexts::ExcelExportFailure,
                      [this](IOfficeBackend &Office) { FDoc = Office.NewSpreadsheet(); });
    } else {
        FOffice.Start(OfficeTexts::StartingOpenOffice, OfficeTexts::OpenOfficeFailure);
        FDoc = FOffice.Office().NewSpreadsheet();
    }
}

TExportSpreadsheet::~TExportSpreadsheet()
{
    Release();
}

void TExportSpreadsheet::Release() noexcept
{
    FDoc.reset();
    FOffice.Release();
}

void TExportSpreadsheet::BeginGlossary()
{
    FRows.clear();
    FRefused = false;
    // Lets a refused glossary drop the cell messages it already logged.
    FLogMark = ErrorLog.size();
}

void TExportSpreadsheet::AddSheet()
{
    // The Excel profile puts each new sheet in front (reverse export order), the
    // Calc profile at the glossary's place in the export list.
    const int Position = FMicrosoft ? 0 : std::min(GlossaryCounter - 1, FDoc->SheetCount());
    const QString Base = SheetNameOf(GlossaryName());
    QString Name = Base;
    // Tries Base, then Base + " - 1" through " - 99": 100 attempts. The " - 100" set by the last
    // pass is never tried. A taken name and an insert the office refuses both move on.
    for (int K = 1; K <= 100 && !Base.isEmpty(); ++K) {
        if (!FDoc->HasSheet(Name)) {
            try {
                FSheet = FDoc->InsertSheet(Name, Position);
                return;
            } catch (const Exception &) {
            }
        }
        const QString Suffix = Numbered(QString(), K);
        Name = Base.left(SheetNameLength - Suffix.size()) + Suffix;
    }
    // A name refused in every form: the sheet keeps a name the office would give it.
    for (int K = FDoc->SheetCount() + 1;; ++K) {
        Name = QStringLiteral("Sheet") + QString::number(K);
        if (!FDoc->HasSheet(Name)) {
            FSheet = FDoc->InsertSheet(Name, Position);
            return;
        }
    }
}

void TExportSpreadsheet::WriteLanguages()
{
    FRows << LanguageNames();
}

void TExportSpreadsheet::WriteRow()
{
    if (FRefused)
        return;
    // The workbook is stored as Excel 97, whose sheets end at row 65,536: a glossary
    // with more rows is left out whole rather than cut short.
    if (FRows.size() >= XlsSheetRows) {
        FRefused = true;
        FRows.clear();
        // Removes this glossary's cut-cell messages, leaving only the refusal.
        ErrorLog.resize(FLogMark);
        ErrorLog << QStringLiteral("Glossary '") + GlossaryName()
                        + QStringLiteral("' Not Exported: An Excel 97 Sheet Holds At Most 65,535 Rows Of Expressions.");
        return;
    }
    QStringList Row = RowExpressions();
    const QStringList Languages = FRows.value(0);
    for (int C = 0; C < Row.size(); ++C) {
        QString &Cell = Row[C];
        if (Cell.size() <= XlsCellLength)
            continue;
        ErrorLog << QStringLiteral("Glossary '%1', Row %2, Language '%3': Expression Of %4 Characters Cut To 32,767, "
                                   "The Most An Excel 97 Cell Holds.")
                        .arg(GlossaryName())
                        .arg(RowCounter)
                        .arg(Languages.value(C))
                        .arg(Cell.size());
        // Cuts to 32,767 units unless unit 32,767 is a high surrogate, then to 32,766, so no
        // surrogate pair is split; the logged size is the one before the cut.
        Cell.truncate(Cell.at(XlsCellLength - 1).isHighSurrogate() ? XlsCellLength - 1 : XlsCellLength);
    }
    FRows << Row;
}

void TExportSpreadsheet::WriteSheet()
{
    // A refused or empty glossary never gets a sheet. Finish calls this too, writing any rows
    // still buffered.
    if (!FRows.isEmpty() && !FRefused) {
        if (FSheet < 0)
            AddSheet();
        FDoc->SetCells(FSheet, FRows);
    }
    FRows.clear();
}

void TExportSpreadsheet::EndGlossary()
{
    // Taken before WriteSheet clears FRows.
    const int Columns = FRows.value(0).size();
    WriteSheet();
    if (FSheet >= 0) {
        FDoc->FitColumns(FSheet, Columns);
        if (FMicrosoft)
            FDoc->EmphasizeFirstRow(FSheet, Columns);
    }
    // The next glossary adds its own sheet.
    FSheet = -1;
}

void TExportSpreadsheet::Finish()
{
    // FDoc is null after Release, so a second Finish lands here.
    if (!FDoc)
        throw Exception(QStringLiteral("The Workbook Is Closed"));
    WriteSheet();
    FDoc->Store(Target, SpreadsheetFilter);
    Release();
}

// ---------------------------------------------------------------------------
// TExportTextDocuments

TExportTextDocuments::TExportTextDocuments(TDatabase &Db, const QString &Folder, bool Microsoft)
    : TBaseExport(Db, Folder), FMicrosoft(Microsoft), FOffice(Db)
{
    // FreeDocumentName joins Folder and the file name directly.
    if (!Target.endsWith(QLatin1Char('/')))
        Target += QLatin1Char('/');
    FOffice.Start(Microsoft ? OfficeTexts::StartingMicrosoftOffice : OfficeTexts::StartingOpenOffice,
                  Microsoft ? OfficeTexts::WordFailure : OfficeTexts::OpenOfficeFailure);
}

TExportTextDocuments::~TExportTextDocuments() = default;

QString TExportTextDocuments::FreeDocumentName(const QString &Folder, const QString &Name)
{
    // A name is taken by any entry that differs from it only in letter case, and a
    // .docx of its base name, which the import would read in its place: the folder
    // then lists the same glossaries on every file system.
    QStringList Taken = QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (QString &Entry : Taken) {
        Entry = Entry.toCaseFolded();
        // "Verbs.docx" becomes "verbs.doc", taking "Verbs.doc": with "verbs.DOC" or "Verbs.docx"
        // present, "Verbs - 1.doc" is tried next.
        if (Entry.endsWith(QStringLiteral(".docx")))
            Entry.chop(1);
    }
    QString FileName = SafeFileName(Name + QStringLiteral(".doc"));
    for (int K = 1; Taken.contains(FileName.toCaseFolded()); ++K)
        FileName = SafeFileName(Numbered(Name, K) + QStringLiteral(".doc"));
    return Folder + FileName;
}

void TExportTextDocuments::BeginGlossary()
{
    FRows.clear();
}

void TExportTextDocuments::WriteLanguages()
{
    FRows << LanguageNames();
}

void TExportTextDocuments::WriteRow()
{
    // Writer leaves the cell of a NULL expression empty, Word writes a blank.
    FRows << RowExpressions(FMicrosoft ? QStringLiteral(" ") : QString());
}

void TExportTextDocuments::EndGlossary()
{
    const QString Name = GlossaryName();
    // The column count of the language row.
    const int Columns = FRows.value(0).size();
    try {
        std::unique_ptr<IOfficeTextDocument> Doc = FOffice.Office().NewTextDocument();
        TDocumentHeader Header;
        Header.Title = Name;
        Header.OfWord = FMicrosoft ? QStringLiteral(" Of ") : QStringLiteral(" of ");
        Header.TitleBelow = FMicrosoft;
        Doc->SetHeader(Header);
        // Only the Word profile gives the table the glossary's name; Writer passes an empty one.
        Doc->AddTable(FMicrosoft ? Name : QString(), FRows, Columns, FMicrosoft);
        Doc->Store(FreeDocumentName(Target, Name), DocumentFilter);
        Doc->Close();
    } catch (const Exception &E) {
        throw Exception((FMicrosoft ? QStringLiteral("Problem Exporting To Word.\r\r")
                                    : QStringLiteral("Problem Exporting To OpenOffice.\r\r"))
                        + E.Message());
    }
    FRows.clear();
}
