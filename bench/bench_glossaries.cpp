// Benchmark of making glossaries in a database that already holds many.
//
// One temporary version-2 database is filled with N glossaries (default 1,000),
// each with its expression table in three languages, written by raw statements.
// Then, on the program's own connection (its sqlite3 handle for the baselines):
//   - a new glossary posted through the glossary table, against one raw
//     "create table" of the same expression table plus its indexes, in one
//     transaction (target: 3);
//   - an import of a text file of many small glossaries, against raw statements
//     writing the same glossary rows, tables and expressions, one transaction
//     per glossary.
// Each line prints our time, the baseline and the ratio.
//
// Usage: qv_bench_glossaries [--existing N] [--runs R] [--import G] [--rows R]

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "transfer/engine/ImportClasses.h"
#include "transfer/text/TextImport.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using namespace Bench;

// These three names fill cLang1 to cLang3, form the header line of the import file, and set how
// many sort columns get an index.
const QStringList LanguageNames{QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German")};

QString Quoted(const QString &Text)
{
    // Wraps Text in single quotes and doubles any quote inside, the SQL literal form; O'Hara
    // becomes 'O''Hara'.
    return QLatin1Char('\'') + QString(Text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The expression table of a glossary using the first three slots, made by one
// statement, and its indexes.
QStringList RawTableStatements(qint64 GlosNum)
{
    // The table is named after the glossary number, so glossary 42 gets EXP42 with iExpNum and
    // twelve pairs of cExp and cSort columns; one nocase index is made on each of cSort1 to
    // cSort3.
    const QString T = QStringLiteral("EXP%1").arg(GlosNum);
    QString Create = QStringLiteral("create table ") + T + QStringLiteral(" ( iExpNum Integer Primary Key");
    for (int N = 1; N <= 12; ++N)
        Create += QStringLiteral(", cExp%1 WideChar, cSort%1 WideChar").arg(N);
    Create += QLatin1Char(')');
    QStringList L{Create, QStringLiteral("create unique index %1_PRI on %1 (iExpNum)").arg(T)};
    for (int N = 1; N <= LanguageNames.size(); ++N)
        L << QStringLiteral("create index %1_%2 on %1 (cSort%2 collate nocase)").arg(T).arg(N);
    return L;
}

// Writes a glossary row and its table with raw statements; returns its number.
qint64 RawGlossary(TDatabase &Database, const QString &Name)
{
    // The sort key comes from the program's own sort configuration table, so raw rows get the same
    // cGlosSort as rows the program writes.
    const QString Sort = MakeTable<TSortConfTable>(Database)->MakeSortKey(Name);
    RawExec(Database,
            QStringLiteral("insert into GLOS (cGlosName, cGlosSort, cLang1, cLang2, cLang3, lMemoExp) Values (%1, %2, "
                           "'English', 'French', 'German', 0)")
                .arg(Quoted(Name), Quoted(Sort)));
    // The rowid of the GLOS insert is the glossary number that names its table; it is read right
    // after the insert, before the table statements run on the same connection.
    const qint64 Num = sqlite3_last_insert_rowid(Handle(Database));
    for (const QString &S : RawTableStatements(Num))
        RawExec(Database, S);
    return Num;
}

void FillExisting(TDatabase &Database, int Count)
{
    // The whole fill runs in one transaction, so N glossaries cost a single commit.
    RawExec(Database, QStringLiteral("begin"));
    for (int I = 0; I < Count; ++I)
        RawGlossary(Database, QStringLiteral("Existing glossary %1").arg(I, 6, 10, QLatin1Char('0')));
    RawExec(Database, QStringLiteral("commit"));
}

double OursNewGlossary(TDatabase &Database, const QString &Name)
{
    auto G = MakeTable<TGlosTable>(Database);
    // The table is opened before the timer starts, so only the append, the field values and the
    // post are measured.
    G->OpenAll();
    QElapsedTimer T;
    T.start();
    G->DataSet->Append();
    G->SetValue(QStringLiteral("cGlosName"), Name);
    for (int N = 1; N <= LanguageNames.size(); ++N)
        G->SetValue(LangFieldName(N), LanguageNames[N - 1]);
    G->DataSet->Post();
    return Ms(T);
}

// main passes 1000000 + R as Number, so each run creates a table under a new name.
double RawCreateTable(const TDatabase &Database, qint64 Number)
{
    QElapsedTimer T;
    T.start();
    RawExec(Database, QStringLiteral("begin"));
    for (const QString &S : RawTableStatements(Number))
        RawExec(Database, S);
    RawExec(Database, QStringLiteral("commit"));
    return Ms(T);
}

struct TSmallGlossary {
    QString Name;
    std::vector<QStringList> Rows;
};

// Makes Count glossaries of Rows rows, each row holding three terms; glossary 3, row 1 gives "term
// 3 1", "terme 3 1" and "Begriff 3 1", and names are padded to five digits.
std::vector<TSmallGlossary> MakeSmallGlossaries(int Count, int Rows)
{
    std::vector<TSmallGlossary> L(static_cast<size_t>(Count));
    for (int G = 0; G < Count; ++G) {
        L[size_t(G)].Name = QStringLiteral("Imported %1").arg(G, 5, 10, QLatin1Char('0'));
        for (int R = 0; R < Rows; ++R)
            L[size_t(G)].Rows.push_back({QStringLiteral("term %1 %2").arg(G).arg(R), QStringLiteral("terme %1 %2").arg(G).arg(R),
                                         QStringLiteral("Begriff %1 %2").arg(G).arg(R)});
    }
    return L;
}

void WriteTextFile(const QString &File, const std::vector<TSmallGlossary> &Glossaries)
{
    QByteArray Bytes;
    for (const TSmallGlossary &G : Glossaries) {
        // Each glossary starts with a "New GLOSSARY" line, then its name, then the tab-separated
        // language names; every row follows as one tab-separated line. All lines end in CRLF and
        // are UTF-8.
        Bytes += "New GLOSSARY\r\n" + G.Name.toUtf8() + "\r\n" + LanguageNames.join(QLatin1Char('\t')).toUtf8() + "\r\n";
        for (const QStringList &Row : G.Rows)
            Bytes += Row.join(QLatin1Char('\t')).toUtf8() + "\r\n";
    }
    QFile F(File);
    // Throws when the file cannot be opened or fewer bytes are written than the buffer holds.
    if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size())
        throw Exception(QStringLiteral("cannot write ") + File);
}

double OursImport(TDatabase &Database, const QString &File, const std::vector<TSmallGlossary> &Glossaries)
{
    // The name list is built before the timer, so only the importer's construction and its Import
    // call are timed.
    QStringList Names;
    for (const TSmallGlossary &G : Glossaries)
        Names << G.Name;
    QElapsedTimer T;
    T.start();
    TImportTextFile Importer(Database, File);
    Importer.Import(Names, -1, {});
    return Ms(T);
}

double RawImport(TDatabase &Database, const std::vector<TSmallGlossary> &Glossaries)
{
    // Every sort key is computed before the timer starts, so the raw baseline times only the SQL
    // writes.
    auto Sort = MakeTable<TSortConfTable>(Database);
    std::vector<std::vector<QStringList>> Keys;
    for (const TSmallGlossary &G : Glossaries) {
        Keys.emplace_back();
        for (const QStringList &Row : G.Rows) {
            QStringList K;
            for (const QString &E : Row)
                K << Sort->MakeSortKey(E);
            Keys.back().push_back(K);
        }
    }
    QElapsedTimer T;
    T.start();
    for (size_t G = 0; G < Glossaries.size(); ++G) {
        RawExec(Database, QStringLiteral("begin"));
        // The " raw" suffix keeps these glossary names apart from the ones the importer has just
        // made.
        const qint64 Num = RawGlossary(Database, Glossaries[G].Name + QStringLiteral(" raw"));
        // One statement is prepared per glossary, because the table name changes with each
        // glossary; it is reused for every row of that glossary.
        sqlite3_stmt *S =
            Prepare(Database, QStringLiteral("insert into EXP%1 (cExp1, cSort1, cExp2, cSort2, cExp3, cSort3) "
                                             "Values (?, ?, ?, ?, ?, ?)")
                                  .arg(Num));
        for (size_t R = 0; R < Glossaries[G].Rows.size(); ++R) {
            // Language L binds its text to parameter 2L+1 and its key to 2L+2, matching the column
            // order; L = 1 fills parameters 3 and 4, which are cExp2 and cSort2.
            for (int L = 0; L < 3; ++L) {
                BindText(S, 2 * L + 1, Glossaries[G].Rows[R][L]);
                BindText(S, 2 * L + 2, Keys[G][R][L]);
            }
            Check(Database, sqlite3_step(S));
            // The reset lets the same statement run again for the next row, whose values replace
            // the bindings.
            sqlite3_reset(S);
        }
        sqlite3_finalize(S);
        RawExec(Database, QStringLiteral("commit"));
    }
    return Ms(T);
}

void Print(const char *Name, double Ours, double Base, double Target)
{
    // The ratio is ours divided by the baseline, and 0 when the baseline is not positive. A target
    // of 0 or less prints no verdict; otherwise a ratio at or below the target prints "ok".
    const double Ratio = Base > 0 ? Ours / Base : 0.0;
    std::printf("%-52s %10.2f %10.2f %7.2f  %s\n", Name, Ours, Base, Ratio,
                Target <= 0 ? "" : Ratio <= Target ? "ok" : "missed");
    // Flushed so each result shows as soon as it is measured, even if a later step throws.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    int Existing = 1000, Runs = 9, ImportCount = 100, RowsEach = 20;
    const TStart<QApplication> Start(argc, argv, true,
                                     {{"--existing", Existing}, {"--runs", Runs, 1}, {"--import", ImportCount}, {"--rows", RowsEach}},
                                     "qv_bench_glossaries [--existing N] [--runs R] [--import G] [--rows R]");
    const QDir Home(Start.Home());

    TDatabase Database;
    const int Result = Reporting([&] {
        NewDatabase(Database, Home.path(), QStringLiteral("Glossaries.qvdl2"));
        Database.Config.CheckForDuplicateExpressions = false;
        QElapsedTimer Fill;
        Fill.start();
        FillExisting(Database, Existing);
        SyncDatabase(Database);
        TDbQuery Sync(Database.Connection.get());
        // The header shows the synchronous setting, so the times can be read against the
        // durability level under which they were taken.
        Sync.SetSQL(QStringLiteral("PRAGMA synchronous"));
        Sync.Open();
        std::printf("Glossaries benchmark: SQLite %s, synchronous = %s, %d existing glossaries (made in %.0f ms)\n",
                    sqlite3_libversion(), qPrintable(Sync.Fields(0)->AsString()), Existing, Ms(Fill));
        std::printf("%-52s %10s %10s %7s\n", "case (medians)", "ours ms", "raw ms", "ratio");

        std::vector<double> Ours, Raw;
        // Ours and raw alternate within each run, so both work on the same growing database; the
        // medians are taken afterwards.
        for (int R = 0; R < Runs; ++R) {
            Ours.push_back(OursNewGlossary(Database, QStringLiteral("New glossary %1").arg(R)));
            Raw.push_back(RawCreateTable(Database, 1000000 + R));
        }
        // With a target of 3, the verdict is "ok" when our median is at most three times the raw
        // median.
        Print("new glossary vs raw create table and indexes", Median(Ours), Median(Raw), 3.0);

        // Passing --import 0 skips the import case.
        if (ImportCount > 0) {
            const auto Glossaries = MakeSmallGlossaries(ImportCount, RowsEach);
            const QString Text = Home.filePath(QStringLiteral("import.txt"));
            WriteTextFile(Text, Glossaries);
            SyncFile(Text);
            const double O = OursImport(Database, Text, Glossaries);
            // The raw import runs after ours, on a database that already holds the glossaries the
            // importer added.
            const double B = RawImport(Database, Glossaries);
            const QByteArray Name = QStringLiteral("import %1 glossaries of %2 rows vs raw").arg(ImportCount).arg(RowsEach).toUtf8();
            Print(Name.constData(), O, B, 0);
        }
        Database.Close();
    });
    Database.Reset();
    return Result;
}
