#pragma once
// TExpressionColumns: the language columns of an Expressions window's grid. Titles
// from the glossary's language names, the column order stored as the glossary's
// language order, hiding and showing, widths kept across a reopen of the rows, and
// where each column's font comes from (the glossary row's stored records, or the
// font styles chosen per language).

#include "ui/grid/DBGrid.h"
#include "ui/base/GridFonts.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class TDatabase;
class TExpTable;

// One grid column as SaveColumnLayout found it.
struct TColDetailsRec {
    QString FieldName;
    int Width = 0; // pixels
    bool Visible = true;
};

class TExpressionColumns : public QObject {
public:
    // Table gives the window's expression table at the time of each call (nullptr: none);
    // Db is the window's database (its settings and font styles).
    TExpressionColumns(TDatabase &Db, TZRXTNTDBGrid *Grid, std::function<TExpTable *()> Table);

    // Filled by SaveColumnLayout, emptied by RestoreColumnLayout.
    QList<TColDetailsRec> ColumnLayout;

    // Columns of a table just opened: the configured width for every visible field,
    // one column per field, titled with the languages.
    void ShowNewTable();
    void Clear();
    void SetColumnTitles();
    void SaveColumnLayout();
    // Widths and visibility as saved, by field name; a column not saved is hidden.
    void RestoreColumnLayout();

    // N counts the visible columns from 1; the last visible column stays.
    void HideVisibleColumn(int N);
    // Hides the grid column Column (0-based) unless it is the only one shown.
    void HideColumn(int Column);
    void ShowAllColumns();
    int LastVisibleColumn() const;
    // The next visible column after Column; Column itself when there is none.
    int NextVisibleColumn(int Column) const;

    // The user dragged data column FromIndex to ToIndex (0-based): the columns take
    // the new order and the glossary stores it. False when nothing moved.
    bool MoveColumn(int FromIndex, int ToIndex);

    // Sets the columns' font entries from the glossary; returns the largest size
    // among them (at least "Default Grid Font Size").
    int ReadColumnFonts(QList<TColFontAtt> &Atts) const;
    // Writes the entries into the glossary's stored records, unless fonts come from
    // the font styles or the records would not change.
    void StoreColumnFonts(const QList<TColFontAtt> &Atts) const;

private:
    QString LanguageName(int Slot) const;
    void SetColumnVisible(int Column, bool Visible);

    TDatabase &FDb;
    TZRXTNTDBGrid *FGrid;
    std::function<TExpTable *()> FTable;
};
