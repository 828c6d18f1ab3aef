/*
 * Stands in for the office backend so importers and exporters run without an office suite.
 * TFakeOffice opens a spreadsheet or text document by copying the stored entry out of FakeFiles,
 * or creates a fresh one. The test code then edits only that copy. Store() writes the marker file
 * and copies the document back under its file name, replacing any earlier one. OpenDocuments rises
 * when a fake document is built and falls on its first Close() or at destruction, so it shows
 * documents left open. Loaded records each name passed to an open call.
 */
#pragma once
// An in-memory office for the tests of the office importers and exporters: stored
// documents live in maps keyed by file name (an empty file marks each on disk),
// and sheet names are refused as LibreOffice refuses them.

#include "data/db/Exceptions.h"
#include "transfer/office/OfficeDocuments.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

struct TFakeSheet {
    QString Name;
    TCellBlock Cells;
    bool Bold = false;
    // Holds the column count from the last FitColumns() call, 0 if never fitted.
    int FittedColumns = 0;
};

struct TFakeTextDocument {
    TDocumentHeader Header;
    QString Title;
    TCellBlock Table;
    int Columns = 0;
    bool Emphasized = false;
    // True by default, so an opened document reports one table unless a test clears it.
    bool HasTable = true;
};

struct TFakeFiles {
    QMap<QString, QList<TFakeSheet>> Workbooks;
    QMap<QString, TFakeTextDocument> Documents;
    int OpenDocuments = 0;
    QStringList Loaded;
};
// Being inline, this one instance is shared by every translation unit that includes the header;
// nothing here resets it between tests.
inline TFakeFiles FakeFiles;

inline void FakeStore(const QString &FileName)
{
    // Opening for writing creates or truncates an empty file; on failure the Exception is thrown
    // before the document is copied into the maps.
    QFile Marker(FileName);
    if (!Marker.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Write Error: ") + Marker.errorString());
}

class TFakeSpreadsheet : public IOfficeSpreadsheet {
public:
    // The sheets are a copy, so edits reach FakeFiles.Workbooks only through Store().
    explicit TFakeSpreadsheet(QList<TFakeSheet> Sheets) : FSheets(std::move(Sheets)) { ++FakeFiles.OpenDocuments; }
    ~TFakeSpreadsheet() override { Close(); }
    int SheetCount() override { return FSheets.size(); }
    QString SheetName(int Sheet) override { return FSheets.at(Sheet).Name; }
    QString CellText(int Sheet, int Column, int Row) override { return FSheets.at(Sheet).Cells.value(Row).value(Column); }
    // Returns the smallest block holding every non-empty cell, at least one row and up to
    // MaxColumns columns. For example, rows {"a",""} and {"","","b"} give 2 rows × 3 columns, or 2
    // × 2 with MaxColumns 2.
    TCellBlock UsedCells(int Sheet, int MaxColumns) override
    {
        const TCellBlock &Cells = FSheets.at(Sheet).Cells;
        int Rows = 0, Columns = 0;
        for (int R = 0; R < Cells.size(); ++R)
            for (int C = 0; C < Cells[R].size(); ++C)
                if (!Cells[R][C].isEmpty()) {
                    Rows = std::max(Rows, R + 1);
                    Columns = std::max(Columns, C + 1);
                }
        TCellBlock Used;
        // A sheet with no text still yields one row, holding one empty cell when MaxColumns is at
        // least 1.
        for (int R = 0; R < std::max(Rows, 1); ++R) {
            QStringList Row;
            for (int C = 0; C < std::min(std::max(Columns, 1), MaxColumns); ++C)
                Row << Cells.value(R).value(C);
            Used << Row;
        }
        return Used;
    }
    bool HasSheet(const QString &Name) override { return SheetIndex(Name) >= 0; }
    int InsertSheet(const QString &Name, int Position) override
    {
        // Refuses an empty name, a colon, a duplicate name, or a position outside 0..SheetCount();
        // a new sheet starts empty, not bold and unfitted.
        if (Name.isEmpty() || Name.contains(QLatin1Char(':')) || HasSheet(Name) || Position < 0 || Position > FSheets.size())
            throw Exception(QStringLiteral("refused: ") + Name);
        FSheets.insert(Position, TFakeSheet{Name, {}});
        return Position;
    }
    int SheetIndex(const QString &Name) override
    {
        for (int I = 0; I < FSheets.size(); ++I)
            if (FSheets[I].Name == Name)
                return I;
        return -1;
    }
    void SetCells(int Sheet, const TCellBlock &Cells) override { FSheets[Sheet].Cells = Cells; }
    void FitColumns(int Sheet, int Columns) override { FSheets[Sheet].FittedColumns = Columns; }
    // The row count is ignored; only the flag is recorded.
    void EmphasizeFirstRow(int Sheet, int) override { FSheets[Sheet].Bold = true; }
    void Store(const QString &FileName, const QString &Filter, const QString &) override
    {
        // Only this filter name is accepted; any other throws before anything is written.
        if (Filter != QLatin1String("MS Excel 97"))
            throw Exception(QStringLiteral("unknown filter"));
        FakeStore(FileName);
        FakeFiles.Workbooks[FileName] = FSheets;
    }
    // Close() may run twice, once explicitly and once from the destructor, but the counter drops
    // only once.
    void Close() noexcept override
    {
        if (FOpen)
            --FakeFiles.OpenDocuments;
        FOpen = false;
    }

private:
    QList<TFakeSheet> FSheets;
    bool FOpen = true;
};

class TFakeText : public IOfficeTextDocument {
public:
    explicit TFakeText(TFakeTextDocument Doc) : FDoc(std::move(Doc)) { ++FakeFiles.OpenDocuments; }
    ~TFakeText() override { Close(); }
    int TableCount() override { return FDoc.HasTable ? 1 : 0; }
    // The table index is ignored because there is at most one table; each row is cut to MaxColumns
    // cells.
    TCellBlock TableCells(int, int MaxColumns) override
    {
        TCellBlock Rows = FDoc.Table;
        for (QStringList &Row : Rows)
            Row = Row.mid(0, MaxColumns);
        return Rows;
    }
    void SetHeader(const TDocumentHeader &Header) override { FDoc.Header = Header; }
    // Only the header's Title is returned.
    QString HeaderText() override { return FDoc.Header.Title; }
    void AddTable(const QString &Title, const TCellBlock &Cells, int Columns, bool EmphasizeHeading) override
    {
        FDoc.Title = Title;
        FDoc.Table = Cells;
        FDoc.Columns = Columns;
        FDoc.Emphasized = EmphasizeHeading;
    }
    void Store(const QString &FileName, const QString &Filter, const QString &) override
    {
        if (Filter != QLatin1String("MS Word 97"))
            throw Exception(QStringLiteral("unknown filter"));
        FakeStore(FileName);
        FakeFiles.Documents[FileName] = FDoc;
    }
    void Close() noexcept override
    {
        if (FOpen)
            --FakeFiles.OpenDocuments;
        FOpen = false;
    }

private:
    TFakeTextDocument FDoc;
    bool FOpen = true;
};

class TFakeOffice : public IOfficeBackend {
public:
    std::unique_ptr<IOfficeSpreadsheet> OpenSpreadsheet(const QString &FileName) override
    {
        // The name is logged before the lookup, so failed opens appear in Loaded too.
        FakeFiles.Loaded << FileName;
        if (!FakeFiles.Workbooks.contains(FileName))
            throw Exception(QStringLiteral("no such workbook"));
        return std::make_unique<TFakeSpreadsheet>(FakeFiles.Workbooks.value(FileName));
    }
    std::unique_ptr<IOfficeSpreadsheet> NewSpreadsheet() override
    {
        // Starts with one empty sheet named "Sheet1".
        return std::make_unique<TFakeSpreadsheet>(QList<TFakeSheet>{TFakeSheet{QStringLiteral("Sheet1"), {}}});
    }
    std::unique_ptr<IOfficeTextDocument> OpenTextDocument(const QString &FileName) override
    {
        FakeFiles.Loaded << FileName;
        if (!FakeFiles.Documents.contains(FileName))
            throw Exception(QStringLiteral("no such document"));
        return std::make_unique<TFakeText>(FakeFiles.Documents.value(FileName));
    }
    std::unique_ptr<IOfficeTextDocument> NewTextDocument() override { return std::make_unique<TFakeText>(TFakeTextDocument{}); }
    // The fake never goes down, so no caller here meets a dead backend.
    bool Alive() override { return true; }
};
