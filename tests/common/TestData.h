#pragma once
// Small database helpers shared by the tests.

#include "tests/common/TestEnv.h"

#include "data/DatabaseSession.h"
#include "data/GlosTable.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The database session of the running test: the one its fixture owns (a window test's run
// state, a TTestSession). Fails the test run when no fixture has made one.
TDatabaseSession &TestSession();
// The database of that session: the one the test's windows and table objects work on.
TDatabase &TestDb();

// Makes a session the test's own while it lives (the innermost one counts).
class TTestSessionScope {
public:
    explicit TTestSessionScope(TDatabaseSession &Session);
    ~TTestSessionScope();
    TTestSessionScope(const TTestSessionScope &) = delete;
    TTestSessionScope &operator=(const TTestSessionScope &) = delete;

private:
    TDatabaseSession *FSession;
};

// A database session owned by a test that has no main window, the test's own while it lives.
class TTestSession {
public:
    TDatabaseSession Session;
    TDatabase &Db() { return Session.Database; }

private:
    TTestSessionScope FScope{Session};
};

// The first column of the first row of Sql on the program's connection (invalid when empty);
// a Param that is not null is the text of :Param1.
QVariant Scalar(const QString &Sql, const QString &Param = QString());
// The first column of every row of Sql, run directly on the program's connection ("<NULL>"
// for no value; one "<error: ...>" line when the statement fails).
QStringList SqlColumn(const QString &Sql);
// The sort key of Text under the loaded sort rules.
QString SortKey(const QString &Text);
// Whether the open database has a table named Name (exactly so).
bool TableExists(const QString &Name);
// The iGlosNum of the glossary named Name (-1 when there is none).
int GlosNumOf(const QString &Name);
// The root page of the table or index Name of the open database.
int RootPage(const QString &Name);
// A leaf page of a table: its number, the first row it holds (rows counted in key
// order from 0) and how many rows it holds.
struct TLeafPage {
    int Page = 0;
    int First = 0;
    int Rows = 0;
};
// The leaf pages of the table Name of the open database, in key order.
QList<TLeafPage> LeafPages(const QString &Name);
// Overwrites page Page (pages of PageSize bytes, numbered from 1) of the closed database
// file File with zeros, as a disk fault might.
void ZeroPage(const QString &File, int Page, int PageSize);
// What SQLite's full integrity check says of the database file Path, read on its own
// ("ok" when it finds nothing).
QString IntegrityCheck(const QString &Path);

// A glossary made through the glossary table (its expression table included); the
// languages go into slots 1, 2, ... exactly as given. Returns its iGlosNum.
int NewGlossary(const QString &Name, const QStringList &Languages);
// The same with the glossary number given (0: the next free one); returns it.
qint64 NewGlossaryNumbered(qint64 Number, const QString &Name, const QStringList &Languages);
// The same, an empty entry leaving its slot unset (as the user leaves a language out);
// Order, when given, is the cLangOrder.
int NewGlossaryWithGaps(const QString &Name, const QStringList &Languages, const QString &Order = QString());
// A glossary with the languages in the slots that Langs maps them to, Order (when valid) as
// its cLangOrder, the width question answered as Mode says.
int NewGlossaryInSlots(const QString &Name, const QMap<int, QString> &Langs, const QVariant &Order = QVariant(),
                       TWidthQuestionMode Mode = wqmAsk);

// Closes the open database, makes File anew as the program makes a database and opens it.
void OpenNewDatabase(const QString &File);
// Makes a database file at Path as the program makes one, without opening it; false
// (with the reason as a warning) when it cannot be made.
bool MakeDatabaseFile(const QString &Path);
// The same for the file Name in Dir: its path, or empty when it cannot be made.
QString NewDatabaseFile(const QTemporaryDir &Dir, const QString &Name);

// Where AddExpressionRows puts the texts of a row: text i in slot i + 1, or in the
// glossary's used slots in slot order.
enum class TRowSlots { Numbered, Used };
// Appends one expression per row through the glossary's table object, in one transaction,
// and returns their iExpNum. An empty text, or one equal to NullMark, leaves its slot unset.
QList<int> AddExpressionRows(int GlosNum, const QList<QStringList> &Rows, TRowSlots Placing = TRowSlots::Numbered,
                             const QString &NullMark = QString());
// The stored rows of a glossary as "cExpA|cSortA|cExpB|cSortB..." over Slots ("<NULL>" for
// no value), sorted.
QStringList StoredRows(int GlosNum, const QList<int> &Slots);

// Counts the transactions that SQLite commits on the program's connection while it
// lives; a statement run outside a transaction is one.
class TCommitCounter {
public:
    TCommitCounter();
    ~TCommitCounter();
    TCommitCounter(const TCommitCounter &) = delete;
    TCommitCounter &operator=(const TCommitCounter &) = delete;
    int Count = 0;

private:
    void *FHandle = nullptr;
};

// The state of a data-layer test: a folder, the scripted questions and a database made
// anew where a test asks for one.
class TDatabaseTest : public QObject {
protected:
    TTestSession Test;
    QTemporaryDir Dir;
    TScriptedDialogs Dialogs;

    // Makes the database Name in Dir anew, opens it and resets the settings record.
    void NewDatabase(const QString &Name);
    // For cleanup(): fails the test on questions left unasked, closes the database and
    // resets the settings record.
    void EndDatabaseTest();
};
