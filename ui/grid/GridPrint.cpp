/*
 * Turns grid values into a cross-tab report, lays it out in report pixels, and paints it on a
 * printer, with a preview step that can be swapped out. TCrossTab::Add collects rows and columns.
 * CrossTabColumnWidths then picks column widths, and PaginateCrossTab cuts the table into
 * TPrintPage lists whose items already hold their rectangles and wrapped lines. RenderReport and
 * PaintReportPage only draw those items. All layout calls TReportMetrics::TextWidth, so it must be
 * set first; PrinterReportMetrics sets it. ShowReportPreview runs whatever function-static preview
 * SetReportPreview last installed, by default a preview dialog whose print command checks the
 * output folder first.
 */
#include "ui/grid/GridPrint.h"
#include "ui/base/Guard.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

// ---------------------------------------------------------------- cross-tab

void TCrossTab::Add(int RowValue, const QString &ColumnValue, const QString &CellValue)
{
    // A title not seen before is appended, so columns keep first-seen order; the search is linear
    // over the titles.
    int Column = FColumns.indexOf(ColumnValue);
    if (Column < 0) {
        FColumns << ColumnValue;
        Column = int(FColumns.size()) - 1;
    }
    // Binary search on Value relies on FRows staying sorted ascending, which inserting at the
    // found position keeps.
    auto It = std::lower_bound(FRows.begin(), FRows.end(), RowValue,
                               [](const TRow &R, int V) { return R.Value < V; });
    // Example: rows 3 and 7 exist; Add(5, ...) finds the row 7, which is not equal, so a new row
    // is inserted before it, giving 3, 5, 7.
    if (It == FRows.end() || It->Value != RowValue) {
        TRow R;
        R.Value = RowValue;
        It = FRows.insert(It, R);
    }
    QStringList &Cells = It->Cells;
    // Cells and Filled grow together and only up to the highest column this row has received,
    // which is why Cell() must check the column against the row's length.
    while (Cells.size() <= Column) {
        Cells << QString();
        It->Filled << false;
    }
    // Two grid columns with the same title share one cross-tab column: both values are kept.
    if (!It->Filled[Column])
        Cells[Column] = CellValue;
    else
        Cells[Column] += QLatin1Char('\n') + CellValue;
    It->Filled[Column] = true;
}

void TCrossTab::Clear()
{
    FColumns.clear();
    FRows.clear();
}

// Row must lie in [0, RowCount); FRows.at does not accept anything else.
QString TCrossTab::Cell(int Row, int Column) const
{
    const QStringList &Cells = FRows.at(Row).Cells;
    return Column < Cells.size() ? Cells.at(Column) : QString();
}

// ---------------------------------------------------------------- layout

QStringList WrapText(const QString &Text, double Width, const std::function<double(const QString &)> &TextWidth)
{
    // Greedy wrap per paragraph: a word joins the line while the joined text fits Width, else the
    // line is emitted and the word starts the next.
    QStringList Lines;
    QString Normalised = Text;
    // CRLF is turned into one LF before lone CRs, so a CRLF break gives one paragraph break rather
    // than two.
    Normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &Paragraph : Normalised.split(QLatin1Char('\n'))) {
        QString Line;
        // Splitting on single spaces keeps runs of spaces as empty words, so they survive in the
        // wrapped lines.
        const QStringList Words = Paragraph.split(QLatin1Char(' '));
        for (int W = 0; W < Words.size(); ++W) {
            const QString Candidate = W == 0 ? Words[W] : Line + QLatin1Char(' ') + Words[W];
            // The first word is taken whatever its width, so no empty line is emitted ahead of it;
            // an over-wide word is then cut below.
            if (W == 0 || TextWidth(Candidate) <= Width) {
                Line = Candidate;
            } else {
                Lines << Line;
                Line = Words[W];
            }
            // A word wider than the column is broken between characters.
            while (Line.size() > 1 && TextWidth(Line) > Width) {
                int Fit = 1;
                while (Fit < Line.size() && TextWidth(Line.left(Fit + 1)) <= Width)
                    ++Fit;
                Lines << Line.left(Fit);
                Line = Line.mid(Fit);
            }
        }
        // Each paragraph emits its last line even when empty, so "" gives one empty line and a
        // blank line between paragraphs is kept.
        Lines << Line;
    }
    return Lines;
}

namespace {

// The lines of a text, broken at CR as at LF.
QStringList TextLines(const QString &Text)
{
    QString Normalised = Text;
    // Only a lone CR is replaced here, so CRLF yields an extra empty line; that adds nothing to a
    // width taken as a maximum.
    Normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Normalised.split(QLatin1Char('\n'));
}

// Width of the widest explicit line, without wrapping; 0 for empty text.
double LinesWidth(const QString &Text, bool Bold, const TReportMetrics &M)
{
    double W = 0;
    for (const QString &Line : TextLines(Text))
        W = std::max(W, M.TextWidth(Line, Bold));
    return W;
}

QStringList CellLines(const QString &Text, bool Bold, double ColumnWidth, const TReportMetrics &M)
{
    // Text wraps into the column width less a CellGap on each side.
    return WrapText(Text, ColumnWidth - 2 * M.CellGap, [&](const QString &S) { return M.TextWidth(S, Bold); });
}

double TextHeight(const QString &Text, bool Bold, double ColumnWidth, double MinHeight, const TReportMetrics &M)
{
    // Example: 3 wrapped lines, LineHeight 15, CellGap 3 give 45 + 6 = 51, which beats a MinHeight
    // of 21.
    return std::max(MinHeight, double(CellLines(Text, Bold, ColumnWidth, M).size()) * M.LineHeight + 2 * M.CellGap);
}

double WidestWord(const QString &Text, bool Bold, const TReportMetrics &M)
{
    // Narrowest width a title can wrap to without breaking inside a word.
    double W = 0;
    for (const QString &Line : TextLines(Text))
        for (const QString &Word : Line.split(QLatin1Char(' ')))
            W = std::max(W, M.TextWidth(Word, Bold));
    return W;
}

// The column width that holds a text TextWidth wide between the cell's gaps.
double WidthFor(double TextWidth, double Upper, const TReportMetrics &M)
{
    // Example: text 100 wide, CellGap 3 gives ceil(100 + 6 + 1) = 107, then clamped into
    // [MinColumnWidth, Upper]; std::clamp needs Upper not below MinColumnWidth.
    return std::clamp(std::ceil(TextWidth + 2 * M.CellGap + 1), M.MinColumnWidth, Upper);
}

// Widths from Least towards Most that together fill at most Width: every column
// gets the same part of what it could still take.
QList<double> Spread(const QList<double> &Least, const QList<double> &Most, double Width)
{
    double Used = 0, Wanted = 0;
    for (int C = 0; C < Least.size(); ++C) {
        Used += Least[C];
        Wanted += Most[C] - Least[C];
    }
    // Part is the share of each column's extra width that the page leaves room for, kept in [0,
    // 1]. Below the least total every column stays at Least; with room to spare none goes past
    // Most. Wanted 0 means Least equals Most and avoids dividing by zero.
    const double Part = Wanted > 0 ? std::clamp((Width - Used) / Wanted, 0.0, 1.0) : 0.0;
    QList<double> Widths;
    for (int C = 0; C < Least.size(); ++C)
        Widths << Least[C] + std::floor((Most[C] - Least[C]) * Part);
    return Widths;
}

double Sum(const QList<double> &Widths)
{
    return std::accumulate(Widths.begin(), Widths.end(), 0.0);
}

} // namespace

QList<double> CrossTabColumnWidths(const TCrossTab &Cross, const TReportMetrics &M)
{
    // Per column, from wide to narrow: every text on one line; the cells on one line
    // and the title wrapped between words; the cells on one line and the title
    // wrapped anywhere.
    QList<double> Lines, TitleWords, CellLines;
    // Raising the cap to at least MinColumnWidth keeps every WidthFor clamp range valid.
    const double MaxWidth = std::max(M.MaxColumnWidth, M.MinColumnWidth);
    for (int C = 0; C < Cross.Columns().size(); ++C) {
        const QString &Title = Cross.Columns()[C];
        double CellLine = 0;
        for (int R = 0; R < Cross.RowCount(); ++R)
            CellLine = std::max(CellLine, LinesWidth(Cross.Cell(R, C), false, M));
        Lines << WidthFor(std::max(LinesWidth(Title, true, M), CellLine), MaxWidth, M);
        // Each narrower candidate uses the previous one as its upper bound, so per column
        // CellLines <= TitleWords <= Lines always holds, which Spread needs.
        TitleWords << WidthFor(std::max(WidestWord(Title, true, M), CellLine), Lines.last(), M);
        CellLines << WidthFor(CellLine, TitleWords.last(), M);
    }
    const double Page = M.PageSize.width();
    // The first candidate set that fits the page wins and is widened towards the next wider set;
    // when none fits, the widest set is kept and PaginateCrossTab carries the columns onto further
    // pages across.
    if (Sum(Lines) <= Page)
        return Lines;
    if (Sum(TitleWords) <= Page)
        return Spread(TitleWords, Lines, Page);
    if (Sum(CellLines) <= Page)
        return Spread(CellLines, TitleWords, Page);
    return Lines;
}

QList<TPrintPage> PaginateCrossTab(const TCrossTab &Cross, const QString &PageHeader, const TReportMetrics &M)
{
    const QList<double> Widths = CrossTabColumnWidths(Cross, M);
    const int Columns = int(Widths.size());
    // With no columns there are no rows to lay out either, so such a table gives only header and
    // footer.
    const int Rows = Columns > 0 ? Cross.RowCount() : 0;

    double TitleHeight = M.TitleHeight;
    for (int C = 0; C < Columns; ++C)
        TitleHeight = std::max(TitleHeight, TextHeight(Cross.Columns()[C], true, Widths[C], M.TitleHeight, M));
    QList<double> Heights;
    // A row's height is its tallest cell over all columns, not just those on one page, so a row
    // keeps the same height on every column band.
    for (int R = 0; R < Rows; ++R) {
        double H = M.CellHeight;
        for (int C = 0; C < Columns; ++C)
            H = std::max(H, TextHeight(Cross.Cell(R, C), false, Widths[C], M.CellHeight, M));
        Heights << H;
    }

    // Bands of columns across and of rows down; every band holds at least one.
    struct TBand {
        int First, Count;
    };
    QList<TBand> ColumnBands;
    for (int C = 0; C < Columns;) {
        int N = 0;
        double X = 0;
        // N == 0 admits the first column even when it is wider than the page, so each band holds
        // one column at least and the loop ends. Example: page 740 and widths 300, 300, 300 give
        // bands {0, 2} and {2, 1}.
        while (C + N < Columns && (N == 0 || X + Widths[C + N] <= M.PageSize.width()))
            X += Widths[C + N++];
        ColumnBands << TBand{C, N};
        C += N;
    }
    QList<TBand> RowBands;
    // Rows get the page height left after the header band, the footer band and the title row
    // repeated on every page.
    const double Area = M.PageSize.height() - 2 * M.BandHeight - TitleHeight;
    for (int R = 0; R < Rows;) {
        int N = 0;
        double Y = 0;
        while (R + N < Rows && (N == 0 || Y + Heights[R + N] <= Area))
            Y += Heights[R + N++];
        RowBands << TBand{R, N};
        R += N;
    }
    // An empty table still gets one empty band each way, so exactly one page with header and
    // footer comes out.
    if (ColumnBands.isEmpty())
        ColumnBands << TBand{0, 0};
    if (RowBands.isEmpty())
        RowBands << TBand{0, 0};

    QList<TPrintPage> Pages;
    // The total is fixed before the loop so every footer shows the same "of" number.
    const int Count = int(RowBands.size() * ColumnBands.size());
    // Row bands outside and column bands inside: with 2 of each the pages are rows 1 with columns
    // 1, rows 1 with columns 2, then rows 2 with columns 1 and 2.
    for (const TBand &RB : std::as_const(RowBands)) {
        for (const TBand &CB : std::as_const(ColumnBands)) {
            TPrintPage P;
            P.Number = int(Pages.size()) + 1;
            P.Count = Count;
            P.FirstRow = RB.First;
            P.RowCount = RB.Count;
            P.FirstColumn = CB.First;
            P.ColumnCount = CB.Count;
            P.Items << TPrintItem{TPrintItemKind::PageHeader, QRectF(M.HeaderLeft, 0, M.HeaderWidth, M.MemoHeight),
                                  PageHeader, {}};
            if (CB.Count > 0) {
                // X starts at the left edge on every page; only the columns of this band are
                // placed.
                double X = 0;
                for (int C = CB.First; C < CB.First + CB.Count; ++C) {
                    P.Items << TPrintItem{TPrintItemKind::ColumnTitle, QRectF(X, M.BandHeight, Widths[C], TitleHeight),
                                          Cross.Columns()[C], CellLines(Cross.Columns()[C], true, Widths[C], M)};
                    // Cells begin below the header band and the title row.
                    double Y = M.BandHeight + TitleHeight;
                    for (int R = RB.First; R < RB.First + RB.Count; ++R) {
                        P.Items << TPrintItem{TPrintItemKind::Cell, QRectF(X, Y, Widths[C], Heights[R]),
                                              Cross.Cell(R, C), CellLines(Cross.Cell(R, C), false, Widths[C], M)};
                        Y += Heights[R];
                    }
                    X += Widths[C];
                }
            }
            P.Items << TPrintItem{TPrintItemKind::PageFooter,
                                  QRectF(M.FooterLeft, M.PageSize.height() - M.BandHeight, M.FooterWidth, M.MemoHeight),
                                  QStringLiteral("Page %1 of %2").arg(P.Number).arg(Count), {}};
            Pages << P;
        }
    }
    return Pages;
}

// ---------------------------------------------------------------- drawing

namespace {

QFont ReportFont(bool Bold)
{
    // The font size is in pixels so the layout in report pixels matches what is drawn once
    // RenderReport scales the painter.
    QFont F(QStringLiteral("Arial"));
    F.setPixelSize(13);
    F.setBold(Bold);
    return F;
}

double PrinterScale(const QPrinter &Printer)
{
    // Printer dots per report pixel, at 96 report pixels to the inch; 600 dpi gives 6.25.
    return Printer.resolution() / 96.0;
}

} // namespace

TReportMetrics PrinterReportMetrics(const QPrinter &Printer, double MaxColumnWidth)
{
    TReportMetrics M;
    // The paintable rectangle in device pixels divided by the scale is the page in report pixels;
    // e.g. 4800 dots at scale 6.25 make 768. A zero size or scale keeps the default PageSize.
    const QRectF Paint = Printer.pageRect(QPrinter::DevicePixel);
    const double Scale = PrinterScale(Printer);
    if (Scale > 0 && Paint.width() > 0 && Paint.height() > 0)
        M.PageSize = QSizeF(Paint.width() / Scale, Paint.height() / Scale);
    M.MaxColumnWidth = MaxColumnWidth;
    const QFontMetricsF Plain(ReportFont(false)), Bold(ReportFont(true));
    // One line step for both fonts, so plain and bold text wrap to the same heights.
    M.LineHeight = std::max(Plain.height(), Bold.height());
    // The font metrics are captured by value, so TextWidth stays usable after this function
    // returns.
    M.TextWidth = [Plain, Bold](const QString &Text, bool IsBold) {
        return IsBold ? Bold.horizontalAdvance(Text) : Plain.horizontalAdvance(Text);
    };
    return M;
}

namespace {

// The lines of a title or cell as one block, vertically centred inside the cell's gaps.
void PaintLines(QPainter &Painter, const TPrintItem &I, Qt::Alignment Horizontal)
{
    // LineHeight comes from the painter's current font, which PaintReportPage sets before every
    // call.
    const QRectF Inner = I.Rect.adjusted(3, 3, -3, -3);
    const double LineHeight = QFontMetricsF(Painter.font()).height();
    const double BlockHeight = LineHeight * double(I.Lines.size());
    // The block is centred vertically; a block taller than the cell starts at the top and the clip
    // rectangle cuts what hangs out.
    double Y = Inner.top() + std::max(0.0, (Inner.height() - BlockHeight) / 2);
    // save/restore keep the clip from reaching the next item.
    Painter.save();
    Painter.setClipRect(I.Rect);
    for (const QString &Line : I.Lines) {
        // The lines are already wrapped, so each is drawn on one line.
        Painter.drawText(QRectF(Inner.left(), Y, Inner.width(), LineHeight),
                         Horizontal | Qt::AlignVCenter | Qt::TextSingleLine, Line);
        Y += LineHeight;
    }
    Painter.restore();
}

} // namespace

void PaintReportPage(QPainter &Painter, const TPrintPage &Page)
{
    const QPen Frame(Qt::black, 1);
    // Items are drawn in list order, and each case sets its own font and pen because painter state
    // carries over from one item to the next.
    for (const TPrintItem &I : Page.Items) {
        switch (I.Kind) {
        case TPrintItemKind::PageHeader:
            Painter.setFont(ReportFont(true));
            Painter.setPen(Qt::black);
            Painter.drawText(I.Rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, I.Text);
            break;
        case TPrintItemKind::PageFooter:
            Painter.setFont(ReportFont(false));
            Painter.setPen(Qt::black);
            Painter.drawText(I.Rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, I.Text);
            break;
        case TPrintItemKind::ColumnTitle:
            // The title fill comes before the frame and text so it does not cover them.
            Painter.fillRect(I.Rect, QColor(192, 192, 192));
            Painter.setPen(Frame);
            Painter.drawRect(I.Rect);
            Painter.setFont(ReportFont(true));
            PaintLines(Painter, I, Qt::AlignHCenter);
            break;
        case TPrintItemKind::Cell:
            Painter.setPen(Frame);
            Painter.drawRect(I.Rect);
            Painter.setFont(ReportFont(false));
            PaintLines(Painter, I, Qt::AlignLeft);
            break;
        }
    }
}

QString MissingFolderMessage(const QString &FileName)
{
    // An empty name and an existing folder both give an empty message, which callers read as "no
    // folder problem".
    if (FileName.isEmpty())
        return QString();
    // absolutePath resolves a relative name against the current folder.
    const QString Folder = QFileInfo(FileName).absolutePath();
    if (QFileInfo::exists(Folder))
        return QString();
    return QStringLiteral("Folder '") + QDir::toNativeSeparators(Folder)
           + QStringLiteral("' Does Not Exist.\r\rPlease Choose Another Folder For The File.");
}

void RenderReport(QPrinter &Printer, const QList<TPrintPage> &Pages)
{
    QPainter Painter;
    // begin() failing on a PDF is first checked for a missing folder so the message can name it;
    // any other failure gets the generic message.
    if (!Painter.begin(&Printer)) {
        if (Printer.outputFormat() == QPrinter::PdfFormat) {
            const QString Missing = MissingFolderMessage(Printer.outputFileName());
            if (!Missing.isEmpty())
                throw Exception(Missing);
        }
        throw Exception(QStringLiteral("Printing Failed"));
    }
    const double Scale = PrinterScale(Printer);
    for (int P = 0; P < Pages.size(); ++P) {
        // The printer is already on its first page, so a new page is started only before the
        // second and later ones.
        if (P > 0)
            Printer.newPage();
        // The scale is applied inside save/restore for each page so it does not build up across
        // pages.
        Painter.save();
        Painter.scale(Scale, Scale);
        PaintReportPage(Painter, Pages[P]);
        Painter.restore();
    }
    Painter.end();
}

// ---------------------------------------------------------------- preview

namespace {

// Qt's print dialog refuses an output file in a folder that does not exist as a file
// that "is not writable". Its OK button here first names the missing folder; every
// other case goes on to Qt's own checks (a file that cannot be written, one that exists).
// The check takes the place of the dialog's own OK slot and reads its file name field,
// both found by name; a Qt without them keeps its own check alone.
void CheckFolderOnOk(QPrintDialog &Dlg)
{
    // The folder check replaces the dialog's own OK slot only when the buttons, the file name
    // field and that slot are all found and the old connection could be removed; otherwise nothing
    // is changed.
    auto *Buttons = Dlg.findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
    auto *FileName = Dlg.findChild<QLineEdit *>(QStringLiteral("filename"));
    if (!Buttons || !FileName || Dlg.metaObject()->indexOfSlot("_q_checkFields()") < 0
        || !QObject::disconnect(Buttons, SIGNAL(accepted()), &Dlg, SLOT(_q_checkFields())))
        return;
    ConnectGuarded(Buttons, &QDialogButtonBox::accepted, &Dlg, [&Dlg, FileName] {
        // A disabled file name field is not checked. After the message the dialog stays open
        // because nothing accepts it; otherwise Qt's own check runs and accepts or refuses.
        const QString Missing = FileName->isEnabled() ? MissingFolderMessage(FileName->text()) : QString();
        if (!Missing.isEmpty())
            ShowErrorMessage(Missing);
        else
            QMetaObject::invokeMethod(&Dlg, "_q_checkFields");
    });
}

// The preview's print command, as Qt's own (the print dialog, then the pages to the
// printer and the preview closed), with the folder check on the dialog's OK. The command
// is the action connected to the preview's own print slot; without it Qt's stays.
void TakeOverPrintCommand(QPrintPreviewDialog &Dlg, QPrinter &Printer)
{
    auto *Preview = Dlg.findChild<QPrintPreviewWidget *>();
    if (!Preview || Dlg.metaObject()->indexOfSlot("_q_print()") < 0)
        return;
    const QList<QAction *> Actions = Dlg.findChildren<QAction *>();
    // Only the first action found connected to the preview's print slot is rewired, then the
    // search stops.
    for (QAction *A : Actions) {
        if (!QObject::disconnect(A, SIGNAL(triggered(bool)), &Dlg, SLOT(_q_print())))
            continue;
        // The connection lives on Dlg, so the captured references are used only while the preview
        // dialog exists.
        ConnectGuarded(A, &QAction::triggered, &Dlg, [&Dlg, &Printer, Preview] {
            QPrintDialog Print(&Printer, &Dlg);
            CheckFolderOnOk(Print);
            if (Print.exec() == QDialog::Accepted) {
                // Printing through the preview widget raises paintRequested again, so Render draws
                // the pages onto the chosen printer.
                Preview->print();
                Dlg.accept();
            }
        });
        return;
    }
}

void DefaultPreview(QPrinter &Printer, const std::function<void(QPrinter &)> &Render)
{
    QPrintPreviewDialog Dlg(&Printer);
    Dlg.setWindowTitle(QStringLiteral("Print Preview"));
    Dlg.resize(900, 700);
    // Render is captured by reference; exec() returns before this function does, so it outlives
    // the dialog.
    ConnectGuarded(&Dlg, &QPrintPreviewDialog::paintRequested, &Dlg, [&Render](QPrinter *P) { Render(*P); });
    TakeOverPrintCommand(Dlg, Printer);
    Dlg.exec();
}

TReportPreview &PreviewFunction()
{
    // Created on first use and then shared by SetReportPreview and ShowReportPreview.
    static TReportPreview F = DefaultPreview;
    return F;
}

} // namespace

TReportPreview SetReportPreview(TReportPreview Preview)
{
    // The old function is handed back so a caller can put it back later; an empty Preview restores
    // the default dialog.
    TReportPreview Old = std::move(PreviewFunction());
    PreviewFunction() = Preview ? std::move(Preview) : TReportPreview(DefaultPreview);
    return Old;
}

void ShowReportPreview(QPrinter &Printer, const std::function<void(QPrinter &)> &Render)
{
    PreviewFunction()(Printer, Render);
}
