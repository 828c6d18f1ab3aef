#pragma once
// TDatabaseSession: the one database as the user handles it: the open sequence
// with its fallbacks (newest recent entry, welcome message and sample database,
// Open Database dialog), New Database, Database Save As, the recent list as read
// at the last open, and the rotating backup copies made when the program ends.
//
// Questions and file choices go through UserDialogs() (data/Dialogs.h). What the
// user sees besides them (caption, commands, menus, windows) belongs to the
// owner, which the session tells through its hooks; a session without hooks
// works on its own.

#include "Database.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The extension of FileName with its dot ("" when none); a name without one gets "." + Ext.
QString ExtensionWithDot(const QString &FileName);
QString WithDefaultExtension(const QString &FileName, const QString &Ext);

// The open-windows guard's refusal of the commands that open another database.
extern const QString OpenDatabaseRefusal;

class TDatabaseSession {
public:
    TDatabaseSession();
    ~TDatabaseSession();
    TDatabaseSession(const TDatabaseSession &) = delete;
    TDatabaseSession &operator=(const TDatabaseSession &) = delete;

    // The open database (and, with none open, the per-user settings): the session owns
    // it; windows and table objects are handed it.
    TDatabase Database;

    // The recent list as read at the last OpenDatabase (five entries, empty ones included).
    QStringList RecentList;

    // The owner's part; each hook may be left empty.
    // The open-windows guard of the commands: true means that the command must stop.
    std::function<bool(const QString &Refusal)> CheckOpenWindows;
    // No database is open any more: after every close, also of a failed open.
    std::function<void()> OnClosed;
    // FileName has just been opened.
    std::function<void(const QString &FileName)> OnOpened;
    // RecentList was read for opening the existing file FileName; called whether that open succeeded or failed.
    std::function<void(const QString &FileName)> OnRecentListRead;
    // An open sequence has ended without an error, with or without an open database.
    std::function<void()> OnOpenFinished;
    // The step that New Database and Save As are at; an empty text when they end.
    std::function<void(const QString &Text)> OnStatus;
    // The please-wait message of the backup; an empty text when it ends.
    std::function<void(const QString &Text)> OnPleaseWait;
    // The clock of backup names (the current time when empty).
    std::function<QDateTime()> Clock;

    // Empties every hook (the owner goes while the session stays).
    void DropHooks();

    // Closes the open database (it goes to the top of the recent list); safe with none open.
    void CloseDatabase();
    // The open sequence. An empty FileName opens the newest recent entry. When there is
    // no file to open, Welcome shows the welcome message and opens a sample database,
    // otherwise the Open Database command runs. A failed open is thrown, with nothing open.
    void OpenDatabase(QString FileName, bool Welcome);
    // The Open Database command: the guard, the file dialog, then the open.
    void ChooseDatabase();
    // The New Database command: the guard, the name, the overwrite question, create and open.
    void NewDatabase();
    // The Database Save As command: copies the open database and goes on with the copy.
    // A copy that fails opens the database that was open again and throws why it failed.
    void SaveDatabaseAs();
    // The program ends: the database is closed and backed up.
    void EndSession();
    // The backup rotation of FileName; a backup copy is never backed up.
    void BackupDatabase(const QString &FileName);

    // Indexes into RecentList of the entries the Recent Databases menu offers after
    // FileName was opened: not blank, not FileName itself, and naming an existing file.
    QList<int> RecentMenuEntries(const QString &FileName) const;

private:
    // The save dialog of New Database and Save As with the extension rule; empty when stopped.
    QString AskDatabaseName(const QString &Ext) const;
    void Status(const QString &Text) const;
    // The warning that the database just opened cannot take changes, when it cannot.
    void WarnIfReadOnly(const QString &FileName) const;
    QDateTime Now() const;
    // With no database open, New Database offers the user's own format: the record
    // takes "Database Version For New Databases" from the user's settings.
    void TakeNewDatabaseVersion();
};
