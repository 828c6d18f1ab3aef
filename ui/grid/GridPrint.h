#pragma once
// Printing of a grid as a cross-tab report: one row per record, one column per
// distinct column header, the page header text at the top of every page and
// "Page X of Y" at the bottom.
//
// The report is laid out in report pixels (96 to the inch); the renderer scales
// them to the printer's resolution. Building the cross-tab and cutting it into
// pages are plain functions; only RenderReport needs a paint device.

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
class QPainter;

// Rows and columns of a cross-tab. Column headers keep the order in which they were
// first added; rows are sorted by their row value.
class TCrossTab {
public:
    void Add(int RowValue, const QString &ColumnValue, const QString &CellValue);
    void Clear();

    const QStringList &Columns() const { return FColumns; }
    int RowCount() const { return int(FRows.size()); }
    int RowValue(int Row) const { return FRows.at(Row).Value; }
    // The cell's text; empty for a cell that got no value.
    QString Cell(int Row, int Column) const;

private:
    struct TRow {
        int Value = 0;
        QStringList Cells;
        QList<bool> Filled;
    };
    QStringList FColumns;
    QList<TRow> FRows;
};

// Sizes of the report, in report pixels.
struct TReportMetrics {
    QSizeF PageSize{740.41, 980.41}; // Letter without its 10 mm margins
    double BandHeight = 22.68;       // page header and page footer bands
    double HeaderLeft = 7.56, HeaderWidth = 721.89;
    double FooterLeft = 15.12, FooterWidth = 207.87;
    double MemoHeight = 18.90;
    double CellWidth = 65, CellHeight = 21, TitleHeight = 22;
    double CellGap = 3;
    double MinColumnWidth = 20;
    double MaxColumnWidth = 200;
    double LineHeight = 15;
    // Width of one line of text in the cell font (Bold: the column-title font).
    std::function<double(const QString &Text, bool Bold)> TextWidth;
};

// Report pixels per millimetre.
constexpr double ReportPixelsPerMm = 96.0 / 25.4;

enum class TPrintItemKind { PageHeader, PageFooter, ColumnTitle, Cell };

struct TPrintItem {
    TPrintItemKind Kind = TPrintItemKind::Cell;
    QRectF Rect;
    QString Text;
    // Titles and cells: the text wrapped into the cell, one entry per line.
    QStringList Lines;
};

struct TPrintPage {
    int Number = 0; // 1-based
    int Count = 0;
    // The cross-tab rows [FirstRow, FirstRow + RowCount) and columns [FirstColumn, ...) on this page.
    int FirstRow = 0, RowCount = 0, FirstColumn = 0, ColumnCount = 0;
    QList<TPrintItem> Items;
};

// The text lines of Text wrapped into Width (explicit line breaks kept).
QStringList WrapText(const QString &Text, double Width, const std::function<double(const QString &)> &TextWidth);

// Column widths of the cross-tab: fitted to the widest title or cell, between the
// minimum and the maximum column width. Columns that together are wider than the
// page are narrowed to fit it as far as their cells keep their lines: the titles
// wrap between words, and inside words when that is not enough. A table whose
// cells do not fit even so keeps the fitted widths and continues on pages across.
QList<double> CrossTabColumnWidths(const TCrossTab &Cross, const TReportMetrics &M);

// Cuts the cross-tab into pages: the columns that fit the page width go across,
// the rows that fit its height between the header and footer bands go down; the
// pages of one band of rows come one after the other, then the next band of rows.
// The column titles are repeated on every page. A cross-tab without rows or
// columns gives one page with header and footer only.
QList<TPrintPage> PaginateCrossTab(const TCrossTab &Cross, const QString &PageHeader, const TReportMetrics &M);

// Report metrics for drawing: the page size of Printer (its paintable area) and the
// text widths of the report fonts.
TReportMetrics PrinterReportMetrics(const QPrinter &Printer, double MaxColumnWidth);

// Draws the pages on Printer, one printer page each. A PDF file that cannot be written
// fails with MissingFolderMessage when its folder is missing, else with "Printing Failed".
void RenderReport(QPrinter &Printer, const QList<TPrintPage> &Pages);
// The message for an output file whose folder does not exist, naming the folder; empty
// when FileName is empty or its folder exists (a file there that cannot be written is
// another failure).
QString MissingFolderMessage(const QString &FileName);
// Draws one page with Painter scaled to report pixels.
void PaintReportPage(QPainter &Painter, const TPrintPage &Page);

// Shows a prepared report (Render draws it on the printer it is given) and returns
// when the preview is closed. The program shows the print preview dialog, whose print
// command refuses a PDF file in a missing folder with MissingFolderMessage; tests put
// their own function here, which usually just renders.
using TReportPreview = std::function<void(QPrinter &Printer, const std::function<void(QPrinter &)> &Render)>;
TReportPreview SetReportPreview(TReportPreview Preview);
void ShowReportPreview(QPrinter &Printer, const std::function<void(QPrinter &)> &Render);
