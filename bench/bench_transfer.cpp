// Benchmark of the text exchange format at scale: one glossary of N rows in twelve
// languages (default 100,000) written to a text file, imported into a new glossary
// by the program's importer and exported again by its exporter, each against raw C
// on the program's own connection (its sqlite3 handle: the same library, file,
// pragmas and lock):
//   - import: the file read and split by plain C; each value with the space the
//     import adds, and its sort key from the program's own sort-key function
//     (TSortConfTable::MakeSortKey, called inside the baseline's time); one
//     prepared sqlite3 insert into a table made by the program's own statements
//     (the same columns and indexes); a commit every 2,000 rows, as the import's;
//   - export: the raw select of the glossary in its default order, its rows
//     joined into the same bytes (checked) and written to a new file that is
//     synced and renamed into place, as the exporter saves its file.
// The duplicate check is off, as the Import dialog offers for large files. The
// rows and sort keys both imports wrote are compared after the runs.
// Each run uses a new database; the best of the runs is printed.
//
// Usage: qv_bench_transfer [--rows N] [--runs R]

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "transfer/engine/ExportClasses.h"
#include "transfer/text/TextExport.h"
#include "transfer/engine/ImportClasses.h"
#include "transfer/text/TextImport.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Bench;

// Must match the twelve names LanguageNames returns: RawImport binds Names[0] to Names[11] and
// splits each data line into exactly this many values.
constexpr int Languages = 12;
// RawImport commits and begins again after every 2,000th row; with 100,000 rows that is 50 commits
// in the loop plus the final one, which then has nothing left to write.
constexpr int RowsPerCommit = 2000;

// These names form the third line of the file; the non-ASCII names go through UTF-8 conversion on
// the way out and back in.
QStringList LanguageNames()
{
    return {QStringLiteral("English"), QStringLiteral("Français"), QStringLiteral("Deutsch"),  QStringLiteral("Español"),
            QStringLiteral("Italiano"), QStringLiteral("Português"), QStringLiteral("Nederlands"), QStringLiteral("Svenska"),
            QStringLiteral("Dansk"),   QStringLiteral("Norsk"),    QStringLiteral("Suomi"),      QStringLiteral("Türkçe")};
}

// The importer's glossary is found again by this name; the raw import appends " raw" to the name
// it reads, so the lookup in main finds only the importer's glossary.
const QString GlossaryName = QStringLiteral("Large import");

// Builds the whole file in memory: a "New GLOSSARY" line, the glossary name, the tab-joined
// language names, then Rows lines of twelve tab-separated expressions, each line ended by CR LF.
// Throws if the file cannot be opened or fewer bytes are written than were built.
void WriteTextFile(const QString &File, int Rows)
{
    TTextMaker Maker(20240701u, {});
    QByteArray Bytes = "New GLOSSARY\r\n" + GlossaryName.toUtf8() + "\r\n" + LanguageNames().join(QLatin1Char('\t')).toUtf8()
                       + "\r\n";
    for (int R = 0; R < Rows; ++R) {
        QStringList Row;
        for (int L = 0; L < Languages; ++L)
            Row << Maker.Expression();
        Bytes += Row.join(QLatin1Char('\t')).toUtf8() + "\r\n";
    }
    QFile F(File);
    if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size())
        throw Exception(QStringLiteral("cannot write ") + File);
}

// ------------------------------------------------------------------ import

double OursImport(TDatabase &Database, const QString &File, qint64 &Rows)
{
    QElapsedTimer T;
    T.start();
    // The timing covers constructing the importer and Close as well as Import itself.
    TImportTextFile Importer(Database, File);
    int Progress = 0;
    Importer.Import({GlossaryName}, -1, [&Progress](const QString &, int Row) { Progress = Row; });
    Importer.Close();
    // Read after Close; main compares this count with the raw import's count and with the
    // requested row count.
    Rows = Importer.RowsImported;
    return Ms(T);
}

// Reads the file as raw bytes in 64 KiB chunks until a read returns nothing; no text conversion
// happens here, so the CR LF endings reach Lines unchanged.
std::string ReadFile(const QString &File)
{
    std::string Bytes;
    FILE *F = std::fopen(QFile::encodeName(File).constData(), "rb");
    if (!F)
        throw Exception(QStringLiteral("cannot read ") + File);
    char Buffer[1 << 16];
    size_t N;
    while ((N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0)
        Bytes.append(Buffer, N);
    std::fclose(F);
    return Bytes;
}

// Lines of Bytes without their CR LF.
std::vector<std::pair<const char *, size_t>> Lines(const std::string &Bytes)
{
    // The pairs point into Bytes, so the string must outlive the list; RawImport keeps both as
    // locals for the whole import.
    std::vector<std::pair<const char *, size_t>> L;
    const char *P = Bytes.data();
    const char *End = P + Bytes.size();
    while (P < End) {
        const char *Nl = static_cast<const char *>(std::memchr(P, '\n', size_t(End - P)));
        const char *E = Nl ? Nl : End;
        // Drops only a CR just before the newline or the end: "a\r\nb" gives ("a", 1) and ("b",
        // 1); a trailing CR LF adds no empty last entry, but a blank line inside the file gives a
        // length-0 entry.
        L.emplace_back(P, size_t(E > P && E[-1] == '\r' ? E - 1 - P : E - P));
        P = Nl ? Nl + 1 : End;
    }
    return L;
}

double RawImport(TDatabase &Database, const QString &File, qint64 &GlosNum, qint64 &Rows)
{
    // The timer starts before the sort table is made and the file is read, so reading, splitting
    // and UTF-8 decoding all count in the baseline's time.
    QElapsedTimer T;
    T.start();
    // Held for the whole import: the sort keys are made through it.
    const std::unique_ptr<TSortConfTable> SortTable = MakeTable<TSortConfTable>(Database);
    const TSortConfTable &Sort = *SortTable;
    const std::string Bytes = ReadFile(File);
    const auto L = Lines(Bytes);
    // Entry 1 of L holds the glossary name and entry 2 the language names; at() throws
    // std::out_of_range if the file has fewer than three lines.
    const QString Name = QString::fromUtf8(L.at(1).first, qsizetype(L.at(1).second)) + QStringLiteral(" raw");
    const QStringList Names = QString::fromUtf8(L.at(2).first, qsizetype(L.at(2).second)).split(QLatin1Char('\t'));

    // One transaction covers the glossary row and the table schema, and they are committed
    // together with the first 2,000 rows.
    RawExec(Database, QStringLiteral("begin"));
    QStringList Columns{QStringLiteral("cGlosName"), QStringLiteral("cGlosSort")};
    for (int N = 1; N <= Languages; ++N)
        Columns << LangFieldName(N);
    // Fourteen placeholders: the name, the name's sort key and the twelve language names, with
    // lMemoExp fixed at 0.
    sqlite3_stmt *Glos =
        Prepare(Database, QStringLiteral("insert into GLOS (lMemoExp, %1) Values (0, %2)")
                              .arg(Columns.join(QStringLiteral(", ")),
                                   QStringList(Columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
    const QString NameKey = Sort.MakeSortKey(Name);
    BindText(Glos, 1, Name);
    BindText(Glos, 2, NameKey);
    for (int N = 0; N < Languages; ++N)
        BindText(Glos, N + 3, Names[N]);
    Check(Database, sqlite3_step(Glos));
    sqlite3_finalize(Glos);
    // The rowid of the GLOS row just inserted serves as the glossary number that names the
    // expression table.
    GlosNum = sqlite3_last_insert_rowid(Handle(Database));
    const TSchemaDialect Dialect = Database.Dialect;
    // The expression table and its twelve language columns come from the program's own SQL in the
    // connection's dialect, so the baseline writes the same columns and indexes.
    QStringList Schema = TExpTable::CreateTableSQL(GlosNum, Dialect);
    for (int N = 1; N <= Languages; ++N)
        Schema << TExpTable::AddLanguageSQL(GlosNum, N, false, Dialect);
    for (const QString &S : Schema)
        RawExec(Database, S);

    // Values are bound in pairs, the expression at 2N+1 and its sort key at 2N+2: the third
    // language (N = 2) takes parameters 5 and 6.
    sqlite3_stmt *S = Prepare(Database, InsertSql(TExpTable::TableNameOf(GlosNum), Languages));
    QString Exp[Languages], Key[Languages];
    Rows = 0;
    // Data starts at the fourth entry. Every line, even a blank one, becomes a row. A line with
    // fewer than twelve fields fills the rest with a single space, because the search past its end
    // finds no tab. Fields after the twelfth are dropped, because the twelfth field stops at the
    // next tab.
    for (size_t Line = 3; Line < L.size(); ++Line) {
        const char *P = L[Line].first;
        const char *End = P + L[Line].second;
        for (int N = 0; N < Languages; ++N) {
            const char *Tab = static_cast<const char *>(std::memchr(P, '\t', size_t(End - P)));
            const char *E = Tab ? Tab : End;
            // The trailing space is the one the import adds, and the sort key is made from the
            // value with that space, so the keys match the importer's.
            Exp[N] = QString::fromUtf8(P, qsizetype(E - P)) + QLatin1Char(' ');
            Key[N] = Sort.MakeSortKey(Exp[N]);
            BindText(S, 2 * N + 1, Exp[N]);
            BindText(S, 2 * N + 2, Key[N]);
            P = Tab ? Tab + 1 : End;
        }
        Check(Database, sqlite3_step(S));
        sqlite3_reset(S);
        if (++Rows % RowsPerCommit == 0) {
            RawExec(Database, QStringLiteral("commit"));
            RawExec(Database, QStringLiteral("begin"));
        }
    }
    sqlite3_finalize(S);
    // Commits the rows after the last full batch.
    RawExec(Database, QStringLiteral("commit"));
    return Ms(T);
}

// Returns iGlosNum from the first row the lookup steps to; main calls it with the importer's
// glossary name.
qint64 GlossaryNumber(const TDatabase &Database, const QString &Name)
{
    sqlite3_stmt *S = Prepare(Database, QStringLiteral("select iGlosNum from GLOS where cGlosName = ?"));
    BindText(S, 1, Name);
    Check(Database, sqlite3_step(S));
    const qint64 Num = sqlite3_column_int64(S, 0);
    sqlite3_finalize(S);
    return Num;
}

// Throws unless the two glossaries hold the same expressions and sort keys in the same rows.
void CompareGlossaries(const TDatabase &Database, qint64 A, qint64 B)
{
    // Twenty-four columns: the expression and the sort key for each of the twelve languages.
    QStringList Cols;
    for (int N = 1; N <= Languages; ++N)
        Cols << ExpFieldName(N) << SortFieldName(N);
    // Both selects order by iExpNum, so rows are paired by their place in insert order, not by
    // equal numbers.
    const auto Select = [&](qint64 GlosNum) {
        return Prepare(Database, QStringLiteral("select %1 from %2 order by iExpNum")
                                     .arg(Cols.join(QStringLiteral(", ")), TExpTable::TableNameOf(GlosNum)));
    };
    sqlite3_stmt *SA = Select(A);
    sqlite3_stmt *SB = Select(B);
    qint64 Row = 0;
    for (;;) {
        // Both cursors step once per turn; a difference in their results means one glossary ran
        // out of rows first.
        const int RA = sqlite3_step(SA);
        const int RB = sqlite3_step(SB);
        Check(Database, RA);
        Check(Database, RB);
        if (RA != RB)
            throw Exception(QStringLiteral("the imports wrote different numbers of rows"));
        if (RA == SQLITE_DONE)
            break;
        ++Row;
        for (int C = 0; C < Cols.size(); ++C) {
            const void *TA = sqlite3_column_text16(SA, C);
            const void *TB = sqlite3_column_text16(SB, C);
            // The byte count is read after column_text16, so it measures the UTF-16 text just
            // produced; a null pointer on only one side marks a NULL against a value.
            const int NA = sqlite3_column_bytes16(SA, C);
            if (!TA != !TB || NA != sqlite3_column_bytes16(SB, C) || (TA && std::memcmp(TA, TB, size_t(NA)) != 0))
                throw Exception(QStringLiteral("the imports differ in row %1, %2").arg(Row).arg(Cols[C]));
        }
    }
    sqlite3_finalize(SA);
    sqlite3_finalize(SB);
}

// ------------------------------------------------------------------ export

double OursExport(TDatabase &Database, const QString &File, qint64 GlosNum, qint64 &Rows)
{
    // Timed from constructing the exporter through Finish; Rows holds the last row number the
    // progress callback reports.
    QElapsedTimer T;
    T.start();
    TExportTextFile Exporter(Database, File, false);
    Exporter.Export({QString::number(GlosNum)}, [&Rows](const QString &, int, int Row) { Rows = Row; });
    Exporter.Finish();
    return Ms(T);
}

double RawExport(TDatabase &Database, const QString &File, qint64 GlosNum, qint64 &Rows)
{
    // This setup is untimed. A table object gives the default-order statement, the used language
    // slots and, from its glossary row, the name and language names for the header.
    auto E = MakeTable<TExpTable>(Database, GlosNum);
    E->OpenAll();
    const TStatement St = StatementOf(*E);
    const QList<int> Slots = E->UsedSlots();
    QByteArray Head = "New GLOSSARY\r\n" + E->GlosTable->GetText(QStringLiteral("cGlosName")).toUtf8() + "\r\n";
    for (int N : Slots)
        Head += E->GlosTable->GetText(LangFieldName(N)).toUtf8() + (N == Slots.last() ? "\r\n" : "\t");
    // Destroyed before the timer starts, so its teardown is not counted.
    E.reset();

    QElapsedTimer T;
    T.start();
    // Written to a .part file next to File and renamed only after flush, fsync and close all
    // succeed, so File is replaced only by a complete file.
    const QByteArray Temp = QFile::encodeName(File + QStringLiteral(".part"));
    FILE *F = std::fopen(Temp.constData(), "wb");
    if (!F)
        throw Exception(QStringLiteral("cannot write ") + File);
    std::fwrite(Head.constData(), 1, size_t(Head.size()), F);
    sqlite3_stmt *S = PrepareWithParams(Database, St);
    // Maps each used slot, in slot order, to its result column by name, so the field order of each
    // line follows the header whatever the statement's column order.
    std::vector<int> Columns;
    for (int N : Slots)
        for (int C = 0; C < sqlite3_column_count(S); ++C)
            if (ExpFieldName(N) == QLatin1String(sqlite3_column_name(S, C)))
                Columns.push_back(C);
    std::string Line;
    Rows = 0;
    int Rc;
    while ((Rc = sqlite3_step(S)) == SQLITE_ROW) {
        ++Rows;
        Line.clear();
        for (size_t I = 0; I < Columns.size(); ++I) {
            if (I > 0)
                Line += '\t';
            // Must reproduce the exporter's text byte for byte, which main checks. A NULL becomes
            // one space, and an empty value becomes a space only in the first field. For example,
            // the values NULL, empty and "x" give " \t\tx".
            const auto *Text = reinterpret_cast<const char *>(sqlite3_column_text(S, Columns[I]));
            if (!Text)
                Line += ' ';
            else if (*Text)
                Line.append(Text, size_t(sqlite3_column_bytes(S, Columns[I])));
            else if (I == 0)
                Line += ' ';
        }
        Line += "\r\n";
        std::fwrite(Line.data(), 1, Line.size(), F);
    }
    // The loop stops at the first result that is not a row; Check sees whether that result was the
    // end or an error.
    Check(Database, Rc);
    sqlite3_finalize(S);
    if (std::fflush(F) != 0 || ::fsync(fileno(F)) != 0 || std::fclose(F) != 0
        || std::rename(Temp.constData(), QFile::encodeName(File).constData()) != 0)
        throw Exception(QStringLiteral("cannot write ") + File);
    return Ms(T);
}

QByteArray Contents(const QString &File)
{
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read ") + File);
    return F.readAll();
}

// The ratio is our time over the raw time, and "ok" means it is at most Target: 300 ms against 250
// ms gives 1.20, within 1.5.
void Print(const char *Name, qint64 Rows, double Ours, double Base, double Target)
{
    const double Ratio = Ours / Base;
    std::printf("%-40s %9lld %10.1f %10.1f %7.2f %7.2f  %s\n", Name, static_cast<long long>(Rows), Ours, Base, Ratio, Target,
                Ratio <= Target ? "ok" : "missed");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    int Rows = 100000, Runs = 3;
    const TStart<QApplication> Start(argc, argv, true, {{"--rows", Rows, 1}, {"--runs", Runs, 1}},
                                     "qv_bench_transfer [--rows N] [--runs R]");
    const QDir Home(Start.Home());

    // Declared outside Reporting so that Reset runs after the closure returns.
    TDatabase Database;
    const int Result = Reporting([&] {
        const QString Text = Home.filePath(QStringLiteral("import.txt"));
        QElapsedTimer Gen;
        Gen.start();
        // The text file is made once, untimed, and every run imports the same file.
        WriteTextFile(Text, Rows);
        SyncFile(Text);
        std::printf("Text import and export benchmark: SQLite %s, Qt %s\n", sqlite3_libversion(), qVersion());
        std::printf("-- %d rows in %d languages, %.1f MB (written in %.0f ms, not timed); best of %d runs\n", Rows, Languages,
                    double(QFile(Text).size()) / 1e6, Ms(Gen), Runs);
        std::printf("   baseline sort keys: the program's TSortConfTable::MakeSortKey, inside the baseline's time\n");
        std::printf("%-40s %9s %10s %10s %7s %7s\n", "case", "rows", "ours ms", "raw C ms", "ratio", "target");

        std::vector<double> Import, ImportBase, Export, ExportBase;
        qint64 ImportRows = 0, ExportRows = 0;
        const QString Ours = Home.filePath(QStringLiteral("ours.txt"));
        const QString Raw = Home.filePath(QStringLiteral("raw.txt"));
        for (int Run = 0; Run < Runs; ++Run) {
            // A new database each run, closed and removed at the end of the run, so no run sees
            // another run's glossaries.
            const QString File = NewDatabase(Database, Home.path(), QStringLiteral("transfer.qvdl2"));
            Database.Config.CheckForDuplicateExpressions = false;
            SyncDatabase(Database);
            // Alternating which goes first, so that neither always finds the file cached.
            qint64 RawGlos = 0, RawRows = 0;
            const auto Base = [&] { ImportBase.push_back(RawImport(Database, Text, RawGlos, RawRows)); };
            if (Run % 2 == 0)
                Base();
            Import.push_back(OursImport(Database, Text, ImportRows));
            if (Run % 2 != 0)
                Base();
            // Both imports must report exactly the requested number of rows.
            if (ImportRows != RawRows || ImportRows != Rows)
                throw Exception(QStringLiteral("import: row counts differ (%1, %2)").arg(ImportRows).arg(RawRows));
            const qint64 GlosNum = GlossaryNumber(Database, GlossaryName);
            // The row-by-row comparison is untimed and runs only in the first run.
            if (Run == 0)
                CompareGlossaries(Database, GlosNum, RawGlos);

            qint64 RawExported = 0;
            // Unlike the imports, the raw export always runs before ours; both exports overwrite
            // their files in every run.
            ExportBase.push_back(RawExport(Database, Raw, GlosNum, RawExported));
            Export.push_back(OursExport(Database, Ours, GlosNum, ExportRows));
            // Both files must be equal byte for byte, not just in row count.
            if (ExportRows != RawExported || Contents(Ours) != Contents(Raw))
                throw Exception(QStringLiteral("export: the files differ"));
            Database.Close();
            QFile::remove(File);
        }
        // The rows shown are those of the last run; the times are the best of each list.
        Print("import text file into a new glossary", ImportRows, Best(Import), Best(ImportBase), 1.5);
        Print("export glossary to a text file", ExportRows, Best(Export), Best(ExportBase), 1.5);
    });
    Database.Reset();
    return Result;
}
