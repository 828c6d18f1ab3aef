#pragma once
// TfrmReportExpressions: the report of a grid window's print command, never shown
// itself. It reads every record of the window's table in the visible grid columns
// into a cross-tab, lays it out in pages and shows them in the print preview.

#include "ui/base/FormBase.h"
#include "ui/grid/GridPrint.h"

#include <QVariant>

class QPrinter;
class TBaseTable;
class TZRXTNTDBGrid;
class TfrmBaseGrid;

class TfrmReportExpressions : public TfrmBase {
    Q_OBJECT
public:
    TfrmReportExpressions();

    // Set by the print command; none of them is owned.
    TBaseTable *Table = nullptr;
    TZRXTNTDBGrid *Grid = nullptr;
    QString WindowCaption;
    int ColumnWidth = 0;

    // The cross-tab as the last filling left it.
    TCrossTab Cross;
    double MaxColumnWidth() const { return ColumnWidth != 0 ? ColumnWidth * 5.0 : 200.0; }

    // Fills the cross-tab: one row per record from the first, one column per visible
    // grid column in grid order. Moves the table's current record.
    void frxReport1BeforePrint();
    // "page_header" (any letter case): the glossary's name for an expression table,
    // else the window caption. Other names leave Value as it is.
    void frxReport1GetValue(const QString &VarName, QVariant &Value) const;

    // Fills the cross-tab and cuts it into pages for Metrics.
    QList<TPrintPage> PrepareReport(const TReportMetrics &Metrics);
    // Prepares the report for Printer and shows it in the preview (or prints it
    // straight, when Preview is false).
    void ShowReport(QPrinter &Printer, bool Preview = true);
};

// The print command of every grid window.
void PrintGridWindow(TfrmBaseGrid *Window);
