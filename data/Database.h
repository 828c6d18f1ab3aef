#pragma once
// TDatabase: the open database and what belongs to it: the connection, the file
// name, the SQL words of its format (decided once at open, from the driver), the
// configuration record (the per-user settings included, so the object is there
// with no database open too) and the sort rules. It announces what changes in the
// glossaries, so that windows and table objects holding a glossary notice that it
// changed or is gone.

#include "ConfigRec.h"
#include "SchemaDialect.h"
#include "db/DbConnection.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

struct TSortConfRec {
    QString FromString;
    QString ToString;
};

class TDatabase : public QObject {
    Q_OBJECT
public:
    TDatabase();
    ~TDatabase() override;

    // The connection while a database is open (also during a create); null otherwise.
    std::unique_ptr<TDbConnection> Connection;
    // The open database's file; empty when none is open.
    QString FileName;
    // The SQL words of the open database (version 1's with none open).
    TSchemaDialect Dialect = TSchemaDialect::Of(false);
    TConfigRec Config;
    QList<TSortConfRec> SortRules;

    bool IsOpen() const { return !FileName.isEmpty(); }
    // Version 2 (SQLite) is open.
    bool IsSQLite() const { return Dialect.Version2; }
    // The connection when it is a SQLite one (bulk writes batch only there), else null.
    TDbConnection *SQLiteConnection() const { return IsSQLite() ? Connection.get() : nullptr; }

    // Opens FileName; the caller has closed the previous database. The driver follows
    // the file name (version 2 for ".qvdl2"), the dialect the driver. Unless Creating,
    // the settings and sort rules are read and the structure upgrades run, once.
    void Open(const QString &FileName, bool Creating = false);
    // Makes a new, empty database of the format its extension names; leaves none open.
    void Create(const QString &FileName);
    // Whether Create can make a version-1 database here: it needs the empty database
    // beside the program and the ODBC driver to reach it.
    static bool CanCreateVersion1();
    // Closes the open database, if any, and puts it at the top of the recent list.
    void Close();
    // Releases the connection without the close steps (no recent-list entry).
    void DropConnection();
    // Brings the tables of an older database up to date; a step that fails is left for
    // the next open. Open runs it.
    void UpgradeStructure();
    // Back to the state of a program that has opened nothing: no connection, no name,
    // default settings, no sort rules, no damage met.
    void Reset();

    // Whether this run met damage in the database file FileName: an error of a connection
    // to it said that the file is damaged, while it was open or being opened, and the
    // program has not put another file at its name since (ForgetDamage). A copy of such a
    // file is no backup to trust, whatever a check of its pages says: SQLite's quick check
    // does not compare indexes with their rows, but an edit can run into the difference.
    bool DamageMetIn(const QString &FileName) const;
    // The program has put another file at FileName (New Database, Save As over it): the
    // damage met in the file that was there is no longer this name's.
    void ForgetDamage(const QString &FileName);
    // The program has copied the file Source to Copy (Save As): the copy holds the same
    // pages, so Copy counts as damaged when damage was met in Source, and as a new file
    // (ForgetDamage) otherwise.
    void DamageGoesWithCopy(const QString &Source, const QString &Copy);

    // Counts up each time a glossary with this number is deleted; an object that
    // remembers the count it was made with knows whether its glossary still exists
    // (a deleted glossary's number can be given to the next glossary made).
    quint64 Deletions(qint64 GlosNum) const { return FDeletions.value(GlosNum); }

    // The announcements, made once the change is committed.
    void NotifyAdded(qint64 GlosNum) { emit GlossaryAdded(GlosNum); }
    void NotifyRenamed(qint64 GlosNum) { emit GlossaryRenamed(GlosNum); }
    void NotifyDeleted(qint64 GlosNum);
    void NotifyLanguagesChanged(qint64 GlosNum) { emit GlossaryLanguagesChanged(GlosNum); }
    void NotifyExpressionsChanged(qint64 GlosNum) { emit ExpressionsChanged(GlosNum); }

signals:
    void GlossaryAdded(qint64 GlosNum);
    void GlossaryRenamed(qint64 GlosNum);
    // The glossary's row and table are gone.
    void GlossaryDeleted(qint64 GlosNum);
    void GlossaryLanguagesChanged(qint64 GlosNum);
    // Expressions of the glossary were added, changed or deleted in bulk (an import, a paste).
    void ExpressionsChanged(qint64 GlosNum);

private:
    // Notes the damage the connection met in the file Name (the open one, or the one it
    // failed to open), before the connection goes.
    void KeepDamageMet(const QString &Name);

    QHash<qint64, quint64> FDeletions;
    // The files in which damage was met, by DamageKey.
    QSet<QString> FDamageMet;
};
