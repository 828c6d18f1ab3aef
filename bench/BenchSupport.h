#pragma once
// What the benchmarks share: a private home for the settings that opening and
// closing databases writes, options, timing, generated expressions, glossaries
// made for the cases, and the program connection's own sqlite3 handle for the raw
// baselines (the same library, file, pragmas and lock). Each benchmark owns the
// database it works on and hands it to these helpers.

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbConnection.h"
#include "data/db/DbTransaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDriver>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Bench {

// Run before the application object exists.
inline void UsePrivateHome(const QString &Home, bool Offscreen)
{
    for (const char *Sub : {"config", "data", "cache"})
        QDir(Home).mkpath(QLatin1String(Sub));
    qputenv("HOME", Home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (Home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (Home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (Home + QStringLiteral("/cache")).toUtf8());
    if (Offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Home + QStringLiteral("/settings"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Home + QStringLiteral("/settings"));
}

// True when Args[I] is the option Name followed by a number: the number (at least
// Minimum) goes into Value and I moves past it.
inline bool IntOption(const QStringList &Args, int &I, const char *Name, int &Value, int Minimum = 0)
{
    if (Args[I] != QLatin1String(Name) || I + 1 >= Args.size())
        return false;
    Value = std::max(Minimum, Args[++I].toInt());
    return true;
}

// A numeric option (at least Minimum) or a flag.
struct TOption {
    TOption(const char *OptionName, int &Number, int Least = 0) : Name(OptionName), Value(&Number), Minimum(Least) {}
    TOption(const char *OptionName, bool &On) : Name(OptionName), Flag(&On) {}
    const char *Name;
    int *Value = nullptr;
    int Minimum = 0;
    bool *Flag = nullptr;
};

// Reads Options from Args (the program's arguments, the first skipped); anything
// else prints Usage and gives false.
inline bool ReadOptions(const QStringList &Args, std::initializer_list<TOption> Options, const char *Usage)
{
    for (int I = 1; I < Args.size(); ++I) {
        bool Known = false;
        for (const TOption &O : Options) {
            if (Known)
                break;
            if (O.Flag && Args[I] == QLatin1String(O.Name))
                Known = *O.Flag = true;
            else if (O.Value)
                Known = IntOption(Args, I, O.Name, *O.Value, O.Minimum);
        }
        if (!Known) {
            std::fprintf(stderr, "usage: %s\n", Usage);
            return false;
        }
    }
    return true;
}

// The start of a benchmark's main: a private home (UsePrivateHome), the
// application object, and the options read; a wrong option prints Usage and ends
// the program.
template <class TApp>
class TStart {
public:
    TStart(int &Argc, char **Argv, bool Offscreen, std::initializer_list<TOption> Options, const char *Usage)
        : FHomeReady((UsePrivateHome(FHome.path(), Offscreen), true)), App(Argc, Argv)
    {
        if (!ReadOptions(App.arguments(), Options, Usage)) {
            FHome.remove();
            std::exit(2);
        }
    }
    QString Home() const { return FHome.path(); }

private:
    QTemporaryDir FHome;
    bool FHomeReady;

public:
    TApp App;
};

// A database made by the program in Folder (replacing one of that name), then opened
// as Database.
inline QString NewDatabase(TDatabase &Database, const QString &Folder, const QString &Name)
{
    const QString File = QDir(Folder).filePath(Name);
    QFile::remove(File);
    Database.Create(File);
    Database.Open(File);
    return File;
}

// Runs Body; a failure is printed and makes the result 1.
inline int Reporting(const std::function<void()> &Body)
{
    try {
        Body();
        return 0;
    } catch (const Exception &E) {
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(E.Message()));
    } catch (const std::exception &E) {
        std::fprintf(stderr, "benchmark failed: %s\n", E.what());
    }
    return 1;
}

inline double Ms(const QElapsedTimer &T)
{
    return double(T.nsecsElapsed()) / 1e6;
}

// The time Body takes, in milliseconds.
inline double Time(const std::function<void()> &Body)
{
    QElapsedTimer T;
    T.start();
    Body();
    return Ms(T);
}

inline double Median(std::vector<double> V)
{
    if (V.empty())
        return 0.0;
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

// The sqlite3 handle of Database's connection.
inline sqlite3 *Handle(const TDatabase &Database)
{
    const QVariant V = Database.Connection->Database().driver()->handle();
    if (!V.isValid() || qstrcmp(V.typeName(), "sqlite3*") != 0)
        throw std::runtime_error("no sqlite3 handle");
    return *static_cast<sqlite3 *const *>(V.constData());
}

inline void Check(const TDatabase &Database, int Rc)
{
    if (Rc != SQLITE_OK && Rc != SQLITE_ROW && Rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(Handle(Database)));
}

inline void RawExec(const TDatabase &Database, const QString &Sql)
{
    Check(Database, sqlite3_exec(Handle(Database), Sql.toUtf8().constData(), nullptr, nullptr, nullptr));
}

inline sqlite3_stmt *Prepare(const TDatabase &Database, const QString &Sql)
{
    sqlite3_stmt *S = nullptr;
    Check(Database, sqlite3_prepare16_v2(Handle(Database), Sql.utf16(), int(Sql.size() * 2), &S, nullptr));
    return S;
}

inline double Best(const std::vector<double> &V)
{
    return V.empty() ? 0.0 : *std::min_element(V.begin(), V.end());
}

// Binds Text to parameter Index of S; Text must outlive the step.
inline void BindText(sqlite3_stmt *S, int Index, const QString &Text)
{
    sqlite3_bind_text16(S, Index, Text.utf16(), int(Text.size() * 2), SQLITE_STATIC);
}

// ------------------------------------------------------------------ syncing

// A file or folder written to disk (fsync). Not for the file of an open database:
// closing another descriptor of it would drop the connection's locks.
inline void SyncPath(const QString &Path)
{
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        throw std::runtime_error("cannot open " + Path.toStdString() + " to sync it");
    const int Rc = ::fsync(Fd);
    ::close(Fd);
    if (Rc != 0)
        throw std::runtime_error("cannot sync " + Path.toStdString());
}

// A generated file and the folder listing it written to disk before the timed cases:
// what the system still had to write back would otherwise be written while they run,
// and a commit's sync waits for it.
inline void SyncFile(const QString &File)
{
    SyncPath(File);
    SyncPath(QFileInfo(File).absolutePath());
}

// The same for the open database of Database, its file synced through the
// connection's own descriptor.
inline void SyncDatabase(const TDatabase &Database)
{
    sqlite3 *Db = Handle(Database);
    sqlite3_file *File = nullptr;
    Check(Database, sqlite3_file_control(Db, "main", SQLITE_FCNTL_FILE_POINTER, &File));
    if (!File || !File->pMethods || File->pMethods->xSync(File, SQLITE_SYNC_FULL) != SQLITE_OK)
        throw std::runtime_error("cannot sync the database file");
    SyncPath(QFileInfo(QString::fromUtf8(sqlite3_db_filename(Db, "main"))).absolutePath());
}

// ------------------------------------------------------------------ expressions

// What the generated expressions look like.
struct TTextShape {
    int Vocabulary = 5000;  // words of two to four syllables
    int MostWords = 4;      // words in an expression: 1 to MostWords
    // Words put in place of a vocabulary word: each pair is a draw out of 1,000
    // below which the word is taken (the first pair that applies wins).
    std::vector<std::pair<quint32, const char *>> LookAlikes;
    bool Decorated = false; // a fifth of the words capitalised, a tenth with a mark after them
};

// Deterministic text: words of syllables (accents, "ß" and apostrophes give the
// sort rules work), with the shape's look-alike words sprinkled in.
class TTextMaker {
public:
    TTextMaker(quint32 Seed, TTextShape Shape) : FState(Seed), FShape(std::move(Shape))
    {
        static const char *const Syllables[] = {"ka", "lo", "mé", "ri", "tü", "sa", "ne", "pô", "ßu", "vi",
                                                "da", "gè", "ro", "l'a", "fi", "zu", "ça", "ño", "bé", "te"};
        for (int I = 0; I < FShape.Vocabulary; ++I) {
            QString W;
            const int N = 2 + int(Next() % 3);
            for (int S = 0; S < N; ++S)
                W += QString::fromUtf8(Syllables[Next() % 20]);
            FWords << W;
        }
    }
    QString Expression()
    {
        QStringList Words;
        const int N = 1 + int(Next() % quint32(FShape.MostWords));
        for (int I = 0; I < N; ++I) {
            const quint32 R = Next() % 1000;
            QString W;
            for (const auto &[Below, Word] : FShape.LookAlikes)
                if (R < Below) {
                    W = QString::fromLatin1(Word);
                    break;
                }
            if (W.isNull())
                W = FWords[int(Next() % quint32(FWords.size()))];
            if (FShape.Decorated) {
                if (Next() % 5 == 0)
                    W[0] = W[0].toUpper();
                if (Next() % 10 == 0)
                    W += QStringLiteral(",.!?;:").at(int(Next() % 6));
            }
            Words << W;
        }
        return Words.join(QLatin1Char(' '));
    }

private:
    quint32 Next()
    {
        FState = FState * 1664525u + 1013904223u;
        return FState >> 8;
    }
    quint32 FState;
    TTextShape FShape;
    QStringList FWords;
};

// ------------------------------------------------------------------ glossaries

// A glossary posted through the glossary table, with Languages in slots 1, 2, ...
inline int AddGlossary(TDatabase &Database, const QString &Name, const QStringList &Languages)
{
    auto G = MakeTable<TGlosTable>(Database);
    G->OpenAll();
    G->DataSet->Append();
    G->SetValue(QStringLiteral("cGlosName"), Name);
    for (int L = 0; L < Languages.size(); ++L)
        G->SetValue(LangFieldName(L + 1), Languages[L]);
    G->DataSet->Post();
    return G->DataSet->FieldByName(QStringLiteral("iGlosNum"))->AsInteger();
}

// An insert of expressions and sort keys of slots 1..Languages, in that order.
inline QString InsertSql(const QString &Table, int Languages)
{
    QStringList Cols, Marks;
    for (int L = 1; L <= Languages; ++L) {
        Cols << ExpFieldName(L) << SortFieldName(L);
        Marks << QStringLiteral("?") << QStringLiteral("?");
    }
    return QStringLiteral("insert into %1 (%2) Values (%3)").arg(Table, Cols.join(QStringLiteral(", ")), Marks.join(QStringLiteral(", ")));
}

// ------------------------------------------------------------------ reading

// A statement a table object ran, with the values of its parameters Param1, Param2, ...
struct TStatement {
    QString Sql;
    QStringList Params;
};

inline TStatement StatementOf(const TExpTable &E)
{
    TStatement S;
    S.Sql = E.Query->SQL();
    for (int I = 0; I < E.Query->ParamCount(); ++I)
        S.Params << E.Query->Params(I).Value.toString();
    return S;
}

inline sqlite3_stmt *PrepareWithParams(const TDatabase &Database, const TStatement &St)
{
    sqlite3_stmt *S = Prepare(Database, St.Sql);
    for (int I = 0; I < St.Params.size(); ++I)
        BindText(S, sqlite3_bind_parameter_index(S, QStringLiteral(":Param%1").arg(I + 1).toUtf8().constData()), St.Params[I]);
    return S;
}

// Keeps the raw readers' checksums alive.
inline volatile qint64 Sink = 0;

// The raw select of St, stepping through every row and reading every column.
inline double RawSelect(const TDatabase &Database, const TStatement &St, qint64 &RowCount)
{
    QElapsedTimer T;
    T.start();
    sqlite3_stmt *S = PrepareWithParams(Database, St);
    RowCount = 0;
    qint64 Bytes = 0;
    const int Columns = sqlite3_column_count(S);
    int Rc;
    while ((Rc = sqlite3_step(S)) == SQLITE_ROW) {
        ++RowCount;
        for (int C = 0; C < Columns; ++C) {
            switch (sqlite3_column_type(S, C)) {
            case SQLITE_INTEGER:
                Bytes += sqlite3_column_int64(S, C) & 1;
                break;
            case SQLITE_TEXT:
                if (sqlite3_column_text16(S, C))
                    Bytes += sqlite3_column_bytes16(S, C);
                break;
            default:
                break;
            }
        }
    }
    Check(Database, Rc);
    sqlite3_finalize(S);
    Sink = Bytes;
    return Ms(T);
}

// What a raw program needs to show a table object's rows (the Expressions window's
// or any opened with OpenAll): the keys in its order, read as the object reads them
// for a paged result, and the rows of the first page by key.
class TRawKeysAndPage {
public:
    // The object's statement as it holds it: its rows, order and parameters, and the
    // columns of its fields; read raw from Database.
    TRawKeysAndPage(const TDatabase &Database, const TExpTable &E) : FDatabase(Database)
    {
        FTable = E.TableName();
        FWhole = E.WhereClause.trimmed().isEmpty();
        static const QRegularExpression Order(QStringLiteral("^order by upper\\((cSort[0-9]+)\\)$"));
        const auto M = Order.match(E.OrderByClause.trimmed());
        FSortColumn = M.hasMatch() ? M.captured(1) : QString();
        FKeySql.Sql = QStringLiteral("select iExpNum ") + E.FromClause + QLatin1Char(' ') + E.WhereClause
                      + QLatin1Char(' ') + E.OrderByClause;
        for (int I = 0; I < E.Query->ParamCount(); ++I)
            FKeySql.Params << E.Query->Params(I).Value.toString();
        QStringList Columns;
        for (const TDbField *F : E.DataSet->FieldList())
            Columns << F->FieldName();
        FPageSql = QStringLiteral("select ") + Columns.join(QStringLiteral(", ")) + QStringLiteral(" from ") + FTable
                   + QStringLiteral(" where iExpNum = ?");
    }

    // The ordered keys, then the first page of rows; the time in ms.
    double Show()
    {
        QElapsedTimer T;
        T.start();
        ReadKeys();
        ReadFirstPage();
        return Ms(T);
    }

    const std::vector<qint64> &Keys() const { return FKeys; }
    const QString &SortColumn() const { return FSortColumn; }
    const QString &Table() const { return FTable; }

private:
    void ReadKeys()
    {
        FKeys.clear();
        qint64 Bytes = 0;
        if (FWhole && !FSortColumn.isEmpty()) {
            // Through the column's index, with the sort texts the order is checked by.
            sqlite3_stmt *S = Prepare(FDatabase, QStringLiteral("select iExpNum, ") + FSortColumn
                                                     + QStringLiteral(" from ") + FTable + QStringLiteral(" order by ")
                                                     + FSortColumn + QStringLiteral(" collate nocase"));
            int Rc;
            // The sort texts as stored (the object reads them so on a database that
            // stores UTF-16 big-endian, as these do), without SQLite's converted copy.
            while ((Rc = sqlite3_step(S)) == SQLITE_ROW) {
                FKeys.push_back(sqlite3_column_int64(S, 0));
                if (sqlite3_column_blob(S, 1))
                    Bytes += sqlite3_column_bytes(S, 1);
            }
            Check(FDatabase, Rc);
            sqlite3_finalize(S);
        } else {
            sqlite3_stmt *S = PrepareWithParams(FDatabase, FKeySql);
            int Rc;
            while ((Rc = sqlite3_step(S)) == SQLITE_ROW)
                FKeys.push_back(sqlite3_column_int64(S, 0));
            Check(FDatabase, Rc);
            sqlite3_finalize(S);
        }
        Sink = Bytes;
    }

    void ReadFirstPage()
    {
        sqlite3_stmt *S = Prepare(FDatabase, FPageSql);
        qint64 Bytes = 0;
        const int Columns = sqlite3_column_count(S);
        for (size_t I = 0; I < std::min(FKeys.size(), size_t(TDbQuery::PageSize)); ++I) {
            sqlite3_bind_int64(S, 1, FKeys[I]);
            if (sqlite3_step(S) == SQLITE_ROW)
                for (int C = 0; C < Columns; ++C)
                    if (sqlite3_column_type(S, C) == SQLITE_TEXT && sqlite3_column_text16(S, C))
                        Bytes += sqlite3_column_bytes16(S, C);
            sqlite3_reset(S);
        }
        sqlite3_finalize(S);
        Sink = Bytes;
    }

    const TDatabase &FDatabase;
    QString FTable, FSortColumn, FPageSql;
    TStatement FKeySql;
    bool FWhole = false;
    std::vector<qint64> FKeys;
};

// The keys of a dataset's rows, in its order (read without fetching a row).
inline std::vector<qint64> ListedKeys(const TDbDataSet &D)
{
    const TDbField *Key = D.FieldByName(QStringLiteral("iExpNum"));
    std::vector<qint64> Keys(size_t(D.RecordCount()));
    for (int Row = 0; Row < D.RecordCount(); ++Row)
        Keys[size_t(Row)] = D.ValueAt(Row, Key).toLongLong();
    return Keys;
}

// Throws when the raw side lists other rows than D, or in another order.
inline void SameRows(const char *What, const TDbDataSet &D, const TRawKeysAndPage &Raw)
{
    if (ListedKeys(D) != Raw.Keys())
        throw std::runtime_error(std::string(What) + ": the raw side lists other rows or another order");
}

} // namespace Bench
