/*
 * Lets tests reach the database of whichever session is current, and build and inspect data on it.
 * Session scopes push their session onto a file-wide list when they are made and remove it when
 * they end. TestSession and TestDb read the last entry, so every helper below works on the
 * database of the innermost live scope. Glossaries and expression rows are written through the
 * program's own table objects. Reads mix the program's query class with raw QSqlQuery and SQLite's
 * catalog and page statistics, so a test can compare what the program stored with what the file
 * holds.
 */
#include "TestData.h"

#include "data/ExpTable.h"
#include "data/Func.h"
#include "data/GlosTable.h"
#include "data/SortConfTable.h"
#include "data/Global.h"
#include "data/db/DbConnection.h"
#include "data/db/Exceptions.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {
// Live session scopes; the last entry is the current session. Each scope removes its own pointer,
// so scopes that end out of order leave the others in place.
QList<TDatabaseSession *> TestSessions;
}

TTestSessionScope::TTestSessionScope(TDatabaseSession &Session) : FSession(&Session)
{
    TestSessions.append(FSession);
}

TTestSessionScope::~TTestSessionScope()
{
    TestSessions.removeOne(FSession);
}

TDatabaseSession &TestSession()
{
    // qFatal aborts the whole run, not only the test that reached the database without a scope.
    if (TestSessions.isEmpty())
        qFatal("The test has made no database session (TTestSession or a window test's run state).");
    return *TestSessions.last();
}

TDatabase &TestDb()
{
    return TestSession().Database;
}

QVariant Scalar(const QString &Sql, const QString &Param)
{
    TDbQuery Q(TestDb().Connection.get());
    Q.SetSQL(Sql);
    // A null Param skips the binding, so Sql without :Param1 can run. An empty but non-null string
    // is still bound as text.
    if (!Param.isNull()) {
        TDbParam &P = Q.ParamByName(QStringLiteral("Param1"));
        P.DataType = TFieldType::ftWideString;
        P.Value = QVariant(Param);
    }
    Q.Open();
    // Only the first field of the first row is read; any further rows are ignored.
    return Q.IsEmpty() ? QVariant() : Q.Fields(0)->Value();
}

QStringList SqlColumn(const QString &Sql)
{
    QSqlQuery Q(TestDb().Connection->Database());
    // A failure comes back as a one-element list instead of an exception, so a comparison in the
    // test shows the error text.
    if (!Q.exec(Sql))
        return {QStringLiteral("<error: %1>").arg(Q.lastError().text())};
    QStringList R;
    while (Q.next())
        R << (Q.value(0).isNull() ? QStringLiteral("<NULL>") : Q.value(0).toString());
    return R;
}

int GlosNumOf(const QString &Name)
{
    QSqlQuery Q(TestDb().Connection->Database());
    Q.prepare(QStringLiteral("select iGlosNum from GLOS where cGlosName = :Name"));
    Q.bindValue(QStringLiteral(":Name"), Name);
    // -1 covers both a failed statement and no matching row. With a duplicate name, the first row
    // returned counts.
    if (!Q.exec() || !Q.next())
        return -1;
    return Q.value(0).toInt();
}

namespace {

// With Number 0, iGlosNum is left to the table object. The number is read back after Post, so the
// caller gets the one actually stored.
qint64 PostGlossary(qint64 Number, const QString &Name, const QMap<int, QString> &Langs, const QVariant &Order,
                    TWidthQuestionMode Mode)
{
    auto T = MakeTable<TGlosTable>(TestDb());
    T->WidthQuestionMode = Mode;
    T->OpenAll();
    T->DataSet->Append();
    if (Number != 0)
        T->SetValue(QStringLiteral("iGlosNum"), Number);
    T->SetValue(QStringLiteral("cGlosName"), Name);
    // The keys of Langs are slot numbers handed to LangFieldName; a QMap visits them in ascending
    // order.
    for (auto It = Langs.begin(); It != Langs.end(); ++It)
        T->SetValue(LangFieldName(It.key()), It.value());
    if (Order.isValid())
        T->SetValue(QStringLiteral("cLangOrder"), Order);
    T->DataSet->Post();
    return T->DataSet->FieldByName(QStringLiteral("iGlosNum"))->AsLargeInt();
}

// Maps list index i to slot i + 1. With SkipEmpty an empty entry leaves a gap: {"en", "", "fr"}
// gives slots 1 and 3.
QMap<int, QString> InSlots(const QStringList &Languages, bool SkipEmpty)
{
    QMap<int, QString> Langs;
    for (int I = 0; I < Languages.size(); ++I)
        if (!SkipEmpty || !Languages[I].isEmpty())
            Langs[I + 1] = Languages[I];
    return Langs;
}

} // namespace

int NewGlossary(const QString &Name, const QStringList &Languages)
{
    return int(NewGlossaryNumbered(0, Name, Languages));
}

qint64 NewGlossaryNumbered(qint64 Number, const QString &Name, const QStringList &Languages)
{
    return PostGlossary(Number, Name, InSlots(Languages, false), QVariant(), wqmAsk);
}

int NewGlossaryWithGaps(const QString &Name, const QStringList &Languages, const QString &Order)
{
    // An empty Order becomes an invalid QVariant, so PostGlossary leaves cLangOrder unset instead
    // of storing empty text.
    return int(PostGlossary(0, Name, InSlots(Languages, true), Order.isEmpty() ? QVariant() : QVariant(Order), wqmAsk));
}

int NewGlossaryInSlots(const QString &Name, const QMap<int, QString> &Langs, const QVariant &Order,
                       TWidthQuestionMode Mode)
{
    return int(PostGlossary(0, Name, Langs, Order, Mode));
}

void OpenNewDatabase(const QString &File)
{
    // The database is closed before its file is removed. The result of remove is not checked, so a
    // file that does not exist yet is no obstacle to Create.
    TestDb().Close();
    QFile::remove(File);
    TestDb().Create(File);
    TestDb().Open(File);
}

bool MakeDatabaseFile(const QString &Path)
{
    try {
        // Only the program's Exception is turned into false; other exceptions pass through to the
        // caller.
        TestDb().Create(Path);
    } catch (const Exception &E) {
        qWarning("%s", qPrintable(E.Message()));
        return false;
    }
    return true;
}

QString NewDatabaseFile(const QTemporaryDir &Dir, const QString &Name)
{
    const QString Path = Dir.filePath(Name);
    // An empty path is how the caller learns the file could not be made.
    return MakeDatabaseFile(Path) ? Path : QString();
}

QList<int> AddExpressionRows(int GlosNum, const QList<QStringList> &Rows, TRowSlots Placing, const QString &NullMark)
{
    auto E = MakeTable<TExpTable>(TestDb(), GlosNum);
    E->OpenAll();
    QList<int> Slots;
    // With Used, text i of a row lands in the i-th used slot; with Numbered, it lands in slot i +
    // 1, for slots 1 to 12.
    if (Placing == TRowSlots::Used)
        Slots = E->UsedSlots();
    else
        for (int S = 1; S <= 12; ++S)
            Slots << S;
    QList<int> Numbers;
    // All rows share one transaction. On any exception it is rolled back and the exception
    // rethrown, so a failed call stores none of the rows.
    TestDb().Connection->StartTransaction();
    try {
        for (const QStringList &Row : Rows) {
            E->DataSet->Append();
            // Texts beyond the available slots are dropped. A null NullMark turns the marker check
            // off, so then only empty texts leave slots unset.
            for (int I = 0; I < Row.size() && I < Slots.size(); ++I)
                if (!Row[I].isEmpty() && (NullMark.isNull() || Row[I] != NullMark))
                    E->SetValue(ExpFieldName(Slots[I]), Row[I]);
            E->DataSet->Post();
            // Read after Post, so the number assigned on insert is the one returned.
            Numbers << E->DataSet->FieldByName(QStringLiteral("iExpNum"))->AsInteger();
        }
    } catch (...) {
        TestDb().Connection->Rollback();
        throw;
    }
    TestDb().Connection->Commit();
    return Numbers;
}

QStringList StoredRows(int GlosNum, const QList<int> &Slots)
{
    TDbQuery Q(TestDb().Connection.get());
    QStringList Cols;
    // Each slot adds its expression column and then its sort column, so every row reads as
    // text|sort pairs in slot order.
    for (int S : Slots)
        Cols << ExpFieldName(S) << SortFieldName(S);
    Q.SetSQL(QStringLiteral("select ") + Cols.join(QStringLiteral(", ")) + QStringLiteral(" from ")
             + TExpTable::TableNameOf(GlosNum));
    Q.Open();
    QStringList R;
    for (Q.First(); !Q.Eof(); Q.Next()) {
        QStringList Parts;
        for (int I = 0; I < Q.FieldCount(); ++I)
            Parts << (Q.Fields(I)->IsNull() ? QStringLiteral("<NULL>") : Q.Fields(I)->AsString());
        R << Parts.join(QLatin1Char('|'));
    }
    // Sorted, so comparisons do not depend on the order rows are stored in.
    R.sort();
    return R;
}

TCommitCounter::TCommitCounter()
{
    // The driver handle has the type name "sqlite3*" only for the SQLite driver; anything else
    // aborts the run.
    const QVariant V = TestDb().Connection->Database().driver()->handle();
    if (!V.isValid() || qstrcmp(V.typeName(), "sqlite3*") != 0)
        qFatal("TCommitCounter needs a version-2 database");
    // The QVariant holds a sqlite3 pointer, and constData points at that pointer, so it is
    // dereferenced once.
    FHandle = *static_cast<sqlite3 *const *>(V.constData());
    // SQLite keeps one commit hook per connection, so this replaces any earlier one. The hook
    // fires on every commit, implicit single-statement ones included, and returning 0 lets the
    // commit go ahead.
    sqlite3_commit_hook(
        static_cast<sqlite3 *>(FHandle),
        [](void *Counter) {
            ++static_cast<TCommitCounter *>(Counter)->Count;
            return 0;
        },
        this);
}

TCommitCounter::~TCommitCounter()
{
    // Clearing the hook stops SQLite from calling into the counter after it is destroyed.
    sqlite3_commit_hook(static_cast<sqlite3 *>(FHandle), nullptr, nullptr);
}

void TDatabaseTest::NewDatabase(const QString &Name)
{
    OpenNewDatabase(Dir.filePath(Name));
    // The settings record is reset so values from an earlier test do not carry into the new
    // database.
    TestDb().Config = TConfigRec();
}

void TDatabaseTest::EndDatabaseTest()
{
    // The dialog script is checked before the database closes, so questions left unasked fail the
    // test that left them.
    Dialogs.VerifyDone();
    TestDb().Close();
    TestDb().Config = TConfigRec();
}

QString SortKey(const QString &Text)
{
    return MakeTable<TSortConfTable>(TestDb())->MakeSortKey(Text);
}

int RootPage(const QString &Name)
{
    // When no object has the name, Scalar returns an invalid QVariant and toInt turns it into 0.
    return Scalar(QStringLiteral("select rootpage from sqlite_master where name = :Param1"), Name).toInt();
}

QList<TLeafPage> LeafPages(const QString &Name)
{
    QSqlQuery Q(TestDb().Connection->Database());
    // dbstat is SQLite's page-statistics virtual table. Ordering by path visits the leaves in
    // b-tree key order; if the statement fails, the exception below reports it.
    Q.prepare(QStringLiteral("select pageno, ncell from dbstat where name = ? and pagetype = 'leaf' order by path"));
    Q.addBindValue(Name);
    if (!Q.exec())
        throw Exception(QStringLiteral("cannot list the leaf pages of %1: %2").arg(Name, Q.lastError().text()));
    QList<TLeafPage> Leaves;
    // First adds up the row counts: leaves holding 5 and 7 cells get First 0 and 5.
    int First = 0;
    while (Q.next()) {
        Leaves << TLeafPage{Q.value(0).toInt(), First, Q.value(1).toInt()};
        First += Leaves.last().Rows;
    }
    return Leaves;
}

QString IntegrityCheck(const QString &Path)
{
    QString Result;
    {
        QSqlDatabase Check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("integrity"));
        Check.setDatabaseName(Path);
        // The check uses its own read-only connection, so it does not change the file or use the
        // program's connection.
        Check.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (Check.open()) {
            QSqlQuery Q(Check);
            // Result rows are joined with no separator, so a sound file gives just "ok". A failed
            // open leaves Result empty.
            if (Q.exec(QStringLiteral("pragma integrity_check")))
                while (Q.next())
                    Result += Q.value(0).toString();
            else
                Result = Q.lastError().text();
        }
        Check.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("integrity"));
    return Result;
}

void ZeroPage(const QString &File, int Page, int PageSize)
{
    QFile F(File);
    // The file must hold at least Page pages, counted from 1: page 3 of 4096-byte pages starts at
    // offset 8192.
    if (!F.open(QIODevice::ReadWrite) || F.size() < qint64(Page) * PageSize || !F.seek(qint64(Page - 1) * PageSize)
        || F.write(QByteArray(PageSize, '\0')) != PageSize)
        throw Exception(QStringLiteral("cannot zero page %1 of %2").arg(Page).arg(File));
}

bool TableExists(const QString &Name)
{
    // The name is compared with =, which in SQLite is case-sensitive by default, so the case must
    // match.
    return Scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = :Param1"), Name).toInt() == 1;
}
