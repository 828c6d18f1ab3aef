/*
 * Turns a grid window's table into a printed report. PrintGridWindow asks for the printer choices,
 * points a TfrmReportExpressions at the table and grid, and returns the table to its current
 * record afterwards, even when the report throws. The report fills Cross by walking every record
 * through the visible grid columns and takes the page header from frxReport1GetValue. It then cuts
 * the cross-tab into pages with PaginateCrossTab and either renders them or hands them to the
 * preview.
 */
#include "ui/grid/FormReportExpressions.h"
#include "data/GlosColumns.h"
#include "ui/grid/DBGrid.h"
#include "ui/grid/FormPrinterSelect.h"

#include "data/ExpTable.h"
#include "data/GlosTable.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QStandardPaths>

TfrmReportExpressions::TfrmReportExpressions() : TfrmBase(QStringLiteral("frmReportExpressions")) {}

void TfrmReportExpressions::frxReport1BeforePrint()
{
    // The cross-tab is cleared before the early return, so a missing table or grid leaves it empty
    // rather than holding the last run.
    Cross.Clear();
    if (!Table || !Grid || !Table->DataSet)
        return;
    TDbDataSet *D = Table->DataSet;
    const auto *Exp = dynamic_cast<const TExpTable *>(Table);
    const TDbGridModel *Model = Grid->GridModel();
    const QList<TGridColumn> &Columns = Model->Columns();

    struct TPrintColumn {
        const TDbField *Field;
        QString Header;
    };
    QList<TPrintColumn> Printed;
    for (int C = 0; C < Columns.size(); ++C) {
        // A column is printed only when the model marks it visible and the view has not hidden it.
        if (!Columns[C].Visible || Grid->isColumnHidden(C))
            continue;
        const TDbField *F = Model->FieldOfColumn(C);
        if (!F)
            continue;
        QString Header = Columns[C].Title;
        // For an expression table the header is the glossary's language text for field tags 1 to
        // 12. Any other tag, or a missing glossary, gives an empty header.
        if (Exp) {
            Header = F->Tag >= 1 && F->Tag <= 12 && Exp->GlosTable ? Exp->GlosTable->GetText(LangFieldName(F->Tag))
                                                                   : QString();
        }
        Printed << TPrintColumn{F, Header};
    }

    // A cell as the grid shows it; text prints its value (a NULL as one blank, a memo
    // whole, although its grid cell stays empty).
    const auto CellText = [](const TDbField *F) {
        if (F->IsText() || F->IsNull())
            return TBaseTable::GetFieldValue(F).toString();
        return F->DisplayText();
    };
    // The walk moves the current record; PrintGridWindow returns the table to the record it was
    // on.
    D->First();
    // Row numbers records from 0 and is the cross-tab's row key.
    for (int Row = 0; !D->Eof(); ++Row) {
        for (const TPrintColumn &P : std::as_const(Printed))
            Cross.Add(Row, P.Header, CellText(P.Field));
        D->Next();
    }
}

void TfrmReportExpressions::frxReport1GetValue(const QString &VarName, QVariant &Value) const
{
    if (VarName.compare(QStringLiteral("page_header"), Qt::CaseInsensitive) != 0)
        return;
    const auto *Exp = dynamic_cast<const TExpTable *>(Table);
    if (Exp && Exp->GlosTable)
        Value = Exp->GlosTable->GetText(GlosNameField);
    else
        Value = WindowCaption;
}

QList<TPrintPage> TfrmReportExpressions::PrepareReport(const TReportMetrics &Metrics)
{
    TReportMetrics M = Metrics;
    // The report's own setting replaces the metrics' width: ColumnWidth 20 gives 100.0, and 0
    // gives 200.0.
    M.MaxColumnWidth = MaxColumnWidth();
    frxReport1BeforePrint();
    QVariant Header;
    frxReport1GetValue(QStringLiteral("page_header"), Header);
    return PaginateCrossTab(Cross, Header.toString(), M);
}

void TfrmReportExpressions::ShowReport(QPrinter &Printer, bool Preview)
{
    const QList<TPrintPage> Pages = PrepareReport(PrinterReportMetrics(Printer, MaxColumnWidth()));
    if (!Preview) {
        RenderReport(Printer, Pages);
        return;
    }
    QVariant Header;
    frxReport1GetValue(QStringLiteral("page_header"), Header);
    // The layout and resolution the pages were cut for are kept, so the preview can tell whether
    // those pages still fit.
    const QPageLayout Prepared = Printer.pageLayout();
    const int Resolution = Printer.resolution();
    // The preview lets the user change paper and orientation: the pages are then laid out again.
    ShowReportPreview(Printer, [&](QPrinter &Target) {
        // With the same resolution and an equivalent layout the prepared pages are reused.
        // Otherwise the existing Cross is paginated again for the target, without reading the
        // records again.
        if (Target.resolution() == Resolution && Target.pageLayout().isEquivalentTo(Prepared))
            RenderReport(Target, Pages);
        else
            RenderReport(Target,
                         PaginateCrossTab(Cross, Header.toString(), PrinterReportMetrics(Target, MaxColumnWidth())));
    });
}

namespace {

// The PDF file a report proposes: named after Caption, in the user's documents folder,
// or in the home folder where there is no documents folder.
QString ProposedPdfFile(const QString &Caption)
{
    QString Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The home folder is used when no documents location is reported or it is not an existing
    // folder.
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        Folder = QDir::homePath();
    QString Name = Caption;
    // A slash would act as a folder separator, so "A/B" becomes A_B.pdf.
    Name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QDir(Folder).filePath(Name + QStringLiteral(".pdf"));
}

} // namespace

void PrintGridWindow(TBaseTable *Table, TZRXTNTDBGrid *Grid, const QString &Caption)
{
    if (!Table || !Table->DataSet)
        return;
    auto Dlg = MakeForm<TfrmPrinterSelect>();
    // Only expression tables offer the column width. Other tables print with ColumnWidth 0, which
    // means a maximum width of 200.
    const bool IsExp = dynamic_cast<TExpTable *>(Table) != nullptr;
    if (!IsExp)
        Dlg->HideColumnWidth();
    if (TfrmPrinterSelect::Execute(*Dlg) != mrOk)
        return;

    auto Report = MakeForm<TfrmReportExpressions>();
    TDbDataSet *D = Table->DataSet;
    // The bookmark is taken before the report walks the records.
    const TDbBookmark Current = D->GetBookmark();
    QPrinter &Printer = Dlg->Printer;
    // A file name already set, for instance through the page-setup dialog, is kept.
    if (Printer.outputFormat() == QPrinter::PdfFormat && Printer.outputFileName().isEmpty())
        Printer.setOutputFileName(ProposedPdfFile(Caption));
    {
        // The guard's scope covers the report and both bookmark restores.
        TControlsDisabled Quiet(D);
        Report->Grid = Grid;
        Report->Table = Table;
        Report->WindowCaption = Caption;
        Report->ColumnWidth = IsExp ? Dlg->ColumnWidth() : 0;
        try {
            Report->ShowReport(Printer);
        } catch (...) {
            // The window keeps its current record also when the report fails.
            try {
                if (D->Active())
                    D->GotoBookmark(Current);
            } catch (...) {
            }
            throw;
        }
        // A closed dataset has no record to return to, so the restore is skipped.
        if (D->Active())
            D->GotoBookmark(Current);
    }
}
