#pragma once
// What the importers and exporters need of an office program: spreadsheets and
// text documents, read and written a block of cells at a time. The real office is
// a private LibreOffice (LibreOffice.h); tests use an in-memory stand-in.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Rows of cell texts.
using TCellBlock = QList<QStringList>;

class IOfficeSpreadsheet {
public:
    virtual ~IOfficeSpreadsheet() = default;
    virtual int SheetCount() = 0;
    virtual QString SheetName(int Sheet) = 0;
    virtual QString CellText(int Sheet, int Column, int Row) = 0;
    // The texts of the cells from (0, 0) to the end of the sheet's used area, at most
    // MaxColumns columns; every row has the same number of cells.
    virtual TCellBlock UsedCells(int Sheet, int MaxColumns) = 0;
    virtual bool HasSheet(const QString &Name) = 0;
    // Inserts an empty sheet at Position (0-based); returns its index. Throws when
    // the office refuses the name.
    virtual int InsertSheet(const QString &Name, int Position) = 0;
    virtual int SheetIndex(const QString &Name) = 0;
    // Writes Cells as text from (0, 0); rows may be shorter than others.
    virtual void SetCells(int Sheet, const TCellBlock &Cells) = 0;
    virtual void FitColumns(int Sheet, int Columns) = 0;
    // The Excel layout: bold, frozen first row.
    virtual void EmphasizeFirstRow(int Sheet, int Columns) = 0;
    // Writes the document in the filter's format, protected by Password when one is
    // given; throws what failed.
    virtual void Store(const QString &FileName, const QString &Filter, const QString &Password = QString()) = 0;
    virtual void Close() noexcept = 0;
};

// The page header of a text document: "Page <n><OfWord><count>". With TitleBelow
// the numbering stands right-aligned and Title centred in a paragraph below it;
// otherwise one line: tab, Title, tab, numbering.
struct TDocumentHeader {
    QString Title;
    QString OfWord;
    bool TitleBelow = false;
};

class IOfficeTextDocument {
public:
    virtual ~IOfficeTextDocument() = default;
    virtual int TableCount() = 0;
    // Every row of the table, at most MaxColumns cells each.
    virtual TCellBlock TableCells(int Table, int MaxColumns) = 0;
    virtual void SetHeader(const TDocumentHeader &Header) = 0;
    // The page header as text (fields shown with their values).
    virtual QString HeaderText() = 0;
    // A title paragraph ("" for none), then a table of Cells. EmphasizeHeading makes
    // the first row bold and repeats it on every page.
    virtual void AddTable(const QString &Title, const TCellBlock &Cells, int Columns, bool EmphasizeHeading) = 0;
    virtual void Store(const QString &FileName, const QString &Filter, const QString &Password = QString()) = 0;
    virtual void Close() noexcept = 0;
};

class IOfficeBackend {
public:
    virtual ~IOfficeBackend() = default;
    // A user's file opens hidden and read-only, no macros, no link updates.
    virtual std::unique_ptr<IOfficeSpreadsheet> OpenSpreadsheet(const QString &FileName) = 0;
    virtual std::unique_ptr<IOfficeSpreadsheet> NewSpreadsheet() = 0;
    virtual std::unique_ptr<IOfficeTextDocument> OpenTextDocument(const QString &FileName) = 0;
    virtual std::unique_ptr<IOfficeTextDocument> NewTextDocument() = 0;
    // False once the office went away (killed, crashed).
    virtual bool Alive() = 0;
};

// The shared office of the program. AcquireOffice starts it when none runs (or the
// one kept has died) and throws the cause when it cannot. ReleaseOffice ends it
// unless KeepRunning; ShutdownOffice ends it in any case.
IOfficeBackend &AcquireOffice();
void ReleaseOffice(bool KeepRunning) noexcept;
void ShutdownOffice() noexcept;
// Replaces how an office is started (tests); an empty factory restores LibreOffice.
using TOfficeFactory = std::function<std::unique_ptr<IOfficeBackend>()>;
void SetOfficeFactory(TOfficeFactory Factory);
// Offices started so far by AcquireOffice.
int OfficeStarts();
