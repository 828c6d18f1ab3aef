#pragma once
// The data layer's exceptions, the file-name rule of the database format and
// the text helpers shared by the whole program.

#include "Database.h"
#include "db/Exceptions.h"

#include <QList>
#include <QString>
#include <memory>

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

// Whether a file of this name is opened as version 2 (SQLite): the extension is
// ".qvdl2" in any ASCII letter case. The open database's format is its dialect.
bool IsSQLiteDatabase(const QString &FileName);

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
