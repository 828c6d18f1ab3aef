#pragma once
// State shared by the whole program: the one connection, the open database's
// name, the sort rules, the configuration record and the data layer's exceptions.

#include "ConfigRec.h"
#include "db/DbConnection.h"
#include "db/Exceptions.h"

#include <QList>
#include <QString>
#include <memory>

struct TSortConfRec {
    QString FromString;
    QString ToString;
};

extern std::unique_ptr<TDbConnection> DatabaseConnection;
extern QString CurrentDatabaseName;
extern QList<TSortConfRec> SortConfList;
extern TConfigRec ConfigRec;

class EDuplicatesNotAllowed : public Exception {
public:
    EDuplicatesNotAllowed() : Exception(QStringLiteral("Duplicate Expressions Not Allowed")) {}
};

class ETooManyFieldsFullWordSearch : public Exception {
public:
    ETooManyFieldsFullWordSearch() : Exception(QStringLiteral("Too Many Languages For Full Word Search")) {}
};

// A search whose like patterns the database would refuse as too long.
class ESearchTextTooLong : public Exception {
public:
    ESearchTextTooLong() : Exception(QStringLiteral("Search Text Too Long")) {}
};

// Version 2 (SQLite) when the extension is ".qvdl2" in any ASCII letter case.
// An empty name asks about the open database.
bool IsSQLiteDatabase(const QString &FileName = QString());

// Dialect words of the open database (version 1's with no database open).
QString SQLVarCharType();
QString SQLMemoType();
QString SQLAutoIncType();
QString SQLBooleanType();
QString SQLBlobType();

// Size of wide-string fields defined in memory: 2000 on version 2, 255 on version 1.
int WideStringFieldSize();

// Finalisation: frees the connection and empties the shared state (no close steps).
void FinalizeGlobal();

// Removes code units up to U+0020 at both ends (or one end).
QString TrimBlanks(const QString &S);
QString TrimLeftBlanks(const QString &S);
QString TrimRightBlanks(const QString &S);
// True for NULL-free text that is empty after TrimBlanks.
inline bool IsBlank(const QString &S) { return TrimBlanks(S).isEmpty(); }
// ASCII-only upper-casing (file extensions, font-style codes).
QString UpperAscii(const QString &S);
// Upper-cases each UTF-16 unit by its simple mapping; the length never changes.
QString UpperPerUnit(const QString &S);
