/*
 * Drives every export. Export takes the listed glossary numbers in order, opens each glossary and
 * skips any with no used languages. For the rest it builds a TRows reader over the expression rows
 * and calls the format's BeginGlossary, WriteLanguages, WriteRow for each row, then EndGlossary.
 * TRows steps a prepared SQLite statement when the table's select needs no parameters, and
 * otherwise reads through the table's data set. The tables and the reader exist only during
 * Export; a guard resets them on every exit, and the lines that formats add to ErrorLog become a
 * log file at the end.
 */
#include "transfer/engine/ExportClasses.h"
#include "data/GlosColumns.h"
#include "transfer/engine/ErrorLogFile.h"

#include "data/ExpTable.h"
#include "data/GlosTable.h"
#include "data/Global.h"
#include "data/db/DbConnection.h"
#include "data/db/DbValue.h"
#include "data/db/Exceptions.h"
#include "data/db/SQLiteNative.h"

#include <QFile>

#include <vector>

namespace {
constexpr int SlotCount = 12;
} // namespace

// The expressions of the used slots of a glossary, row by row in its default order.
// On SQLite they are read as the rows are written, as the table object would read
// them, so that a large glossary is not held in memory; otherwise the table object
// reads them all.
class TBaseExport::TRows {
public:
    TRows(TExpTable &E, const QList<int> &Slots) : FTable(E)
    {
        sqlite3 *Db = NativeSQLiteHandle(E.Database.Connection.get());
        const QString Sql = E.SelectAll();
        FStatement = TSQLiteStatement::Prepare(Db, Sql);
        // The native path is used only when the select prepares and binds no parameters; otherwise
        // the table object opens all rows.
        if (FStatement.Prepared() && FStatement.ParameterCount() == 0) {
            FNative = true;
            // Each used slot maps to the first result column whose name, with double quotes
            // removed, matches the slot's expression field ignoring case; it is -1 when none
            // matches.
            for (int N : Slots) {
                FColumns.push_back(-1);
                for (int C = 0; C < FStatement.ColumnCount() && FColumns.back() < 0; ++C)
                    if (FStatement.ColumnName(C).remove(QLatin1Char('"')).compare(ExpFieldName(N), Qt::CaseInsensitive) == 0)
                        FColumns.back() = C;
            }
            E.Database.Connection->CountStatement();
            return;
        }
        E.OpenAll();
        // FindField may give null for a missing field; Expressions turns that into NullText.
        for (int N : Slots)
            FFields << E.DataSet->FindField(ExpFieldName(N));
    }

    // Moves to the next row, the first one on the first call; false after the last.
    bool Next()
    {
        if (FNative)
            return FStatement.Step();
        TDbDataSet *D = FTable.DataSet;
        // The first call goes to the first row and later calls advance, so callers call Next
        // before reading each row.
        if (FStarted)
            D->Next();
        else
            D->First();
        FStarted = true;
        return !D->Eof();
    }

    // The current row's expressions, a NULL one (or a slot without a column) given as NullText.
    QStringList Expressions(const QString &NullText) const
    {
        QStringList Values;
        if (FNative) {
            Values.reserve(qsizetype(FColumns.size()));
            for (int C : FColumns)
                Values << (C < 0 ? NullText : Text(FStatement.Value(C), NullText));
        } else {
            Values.reserve(FFields.size());
            for (const TDbField *F : FFields)
                Values << (!F || F->IsNull() ? NullText : F->AsString());
        }
        return Values;
    }

private:
    // A value as a text field of the table object gives it.
    static QString Text(const QVariant &V, const QString &NullText)
    {
        // NULL gives NullText, and a byte-array value throws a cast error instead of being
        // converted.
        if (DbValue::IsNull(V))
            return NullText;
        if (V.typeId() == QMetaType::QByteArray)
            throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (Array Byte) into type (OleStr)"));
        return DbValue::NonNull(V.toString());
    }

    TExpTable &FTable;
    bool FNative = false;
    bool FStarted = false;
    TSQLiteStatement FStatement;
    std::vector<int> FColumns;
    QList<const TDbField *> FFields;
};

// ---------------------------------------------------------------------------
// TBaseExport

TBaseExport::TBaseExport(TDatabase &Db, const QString &TargetName) : Database(Db), Target(TargetName) {}

TBaseExport::~TBaseExport() = default;

void TBaseExport::Export(const QStringList &GlosNumbers, const TExportProgressEvent &OnProgress)
{
    // The flags and the log are reset on each run, so ErrorLog and ErrorLogFileName describe only
    // the latest run.
    Aborted = false;
    ErrorLog.clear();
    ErrorLogFileName.clear();
    GlosTable = MakeTable<TGlosTable>(Database);
    struct TFreeTables {
        TBaseExport *Self;
        ~TFreeTables()
        {
            // The reader is reset before ExpTable because it holds a reference to that table.
            Self->FRows.reset();
            Self->ExpTable.reset();
            Self->GlosTable.reset();
        }
    } FreeTables{this};
    GlossaryCounter = 0;
    for (const QString &Number : GlosNumbers) {
        // The counter advances for every listed number, including skipped glossaries, so progress
        // follows list position.
        ++GlossaryCounter;
        if (Aborted)
            break;
        // Text that is not a number becomes 0.
        GlosTable->OpenGlossary(Number.toLongLong());
        // A glossary with no used languages gets no Begin or End call.
        if (GlosTable->LanguageCount() == 0)
            continue;
        ExpTable = MakeTable<TExpTable>(Database, GlosTable->DataSet->FieldByName(GlosNumField)->AsLargeInt());
        FRows = std::make_unique<TRows>(*ExpTable, UsedSlots());
        BeginGlossary();
        WriteLanguages();
        RowCounter = 0;
        // Abort is checked between rows; an aborted glossary gets no EndGlossary, and the outer
        // loop breaks before the next number.
        while (!Aborted && FRows->Next()) {
            ++RowCounter;
            if (OnProgress)
                OnProgress(GlossaryName(), GlossaryCounter, RowCounter);
            WriteRow();
        }
        FRows.reset();
        ExpTable.reset();
        if (!Aborted)
            EndGlossary();
    }
    // The log file is written even after an abort, whenever lines were gathered.
    if (!ErrorLog.isEmpty())
        ErrorLogFileName = WriteErrorLogFile(QStringLiteral("Quovadrel UE Export Errors_"), ErrorLog);
}

QList<int> TBaseExport::UsedSlots() const
{
    QList<int> Slots;
    for (int N = 1; N <= SlotCount; ++N)
        if (TGlosTable::LanguageUsed(GlosTable->DataSet->FieldByName(LangFieldName(N))->Value()))
            Slots << N;
    return Slots;
}

QString TBaseExport::GlossaryName() const
{
    return GlosTable->DataSet->FieldByName(GlosNameField)->AsString();
}

QStringList TBaseExport::LanguageNames() const
{
    QStringList Names;
    // Names follow UsedSlots order, the same order as the values from RowExpressions, so names and
    // values line up by index.
    for (int N : UsedSlots())
        Names << GlosTable->DataSet->FieldByName(LangFieldName(N))->AsString();
    return Names;
}

QStringList TBaseExport::RowExpressions(const QString &NullText) const
{
    // FRows is set only while a glossary's rows are being written.
    return FRows->Expressions(NullText);
}

// ---------------------------------------------------------------------------
// TExportTextFile
