/*
 * Runs the database side of the program's commands: opening, creating, Database Save As, and the
 * backup made when the session ends. The data layer's Database is the shared state, and the owner
 * learns what happens through optional hooks (OnOpened, OnClosed, OnStatus and others), each
 * checked before it is called. A command that changes which database is open first asks
 * CheckOpenWindows whether other windows stand in the way. It then closes the database before
 * touching files and reopens through OpenDatabase, which also gives the warnings that follow an
 * open. EndSession closes and then runs the backup rotation of the file that was open.
 */
#include "DatabaseSession.h"
#include "DatabaseBackup.h"
#include "DatabaseCopy.h"
#include "Dialogs.h"
#include "Func.h"
#include "Global.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

// Given to CheckOpenWindows by ChooseDatabase; it has external linkage, unlike the other refusals
// below.
const QString OpenDatabaseRefusal =
    QStringLiteral("You Cannot Open Another Database Until All Other Quovadrel Windows Are Closed!");

namespace {

const QString NewRefusal =
    QStringLiteral("You Cannot Create A New Database Until All Other Quovadrel Windows Are Closed!");
const QString Version1NotCreatable =
    QStringLiteral("Version 1 Databases (.qvdl) Cannot Be Created On This System: It Has No Access Database Driver "
                   "That Can Write Them.  To Create A New Database, Set 'Database Version For New Databases' To 2 In "
                   "Configuration.");
const QString SaveAsRefusal =
    QStringLiteral("You Cannot Do Database Save As Until All Other Quovdarel Windows Are Closed!!");

// Whether the user lets an existing database file be replaced.
bool AllowOverwrite()
{
    // Only an explicit Yes allows the overwrite; any other result, the default No included, keeps
    // the file.
    return MessageDlgDef(QStringLiteral("Database Already Exists.  Do You Want To Overwrite It?"), mtInformation,
                         mbYes | mbNo, mrNo)
           == mrYes;
}

// Ends in a slash, so OpenDatabase can append a sample's file name to it directly.
QString DocumentsFolder()
{
    QString Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    return Folder;
}

} // namespace

// Looks only at the last path component, from its last dot on: "a/b.x.qvdl2" gives ".qvdl2". A
// name whose only dot is its first character (".hidden") or that has no dot gives "".
QString ExtensionWithDot(const QString &FileName)
{
    const QString Name = QFileInfo(FileName).fileName();
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    return Dot > 0 ? Name.mid(Dot) : QString();
}

// Ext comes without its dot and is added only when the name has no extension: "db" becomes
// "db.qvdl2", while "db.txt" stays as it is and is refused by AskDatabaseName.
QString WithDefaultExtension(const QString &FileName, const QString &Ext)
{
    if (!ExtensionWithDot(FileName).isEmpty())
        return FileName;
    if (FileName.endsWith(QLatin1Char('.')))
        return FileName + Ext;
    return FileName + QLatin1Char('.') + Ext;
}

TDatabaseSession::TDatabaseSession() = default;

TDatabaseSession::~TDatabaseSession() = default;

// Clock is emptied too, so Now falls back to the system clock afterwards.
void TDatabaseSession::DropHooks()
{
    CheckOpenWindows = {};
    OnClosed = {};
    OnOpened = {};
    OnRecentListRead = {};
    OnOpenFinished = {};
    OnStatus = {};
    OnPleaseWait = {};
    Clock = {};
}

QDateTime TDatabaseSession::Now() const
{
    return Clock ? Clock() : QDateTime::currentDateTime();
}

void TDatabaseSession::Status(const QString &Text) const
{
    if (OnStatus)
        OnStatus(Text);
}

// OnClosed is called on every close request, whether or not a database was open.
void TDatabaseSession::CloseDatabase()
{
    Database.Close();
    if (OnClosed)
        OnClosed();
}

// Gives indexes into RecentList, within the first RecentDatabaseCount entries, of the entries
// worth a menu item: not blank, not FileName, and still an existing file. With ["", "a.qvdl2",
// FileName] and a.qvdl2 present, it gives [1].
QList<int> TDatabaseSession::RecentMenuEntries(const QString &FileName) const
{
    QList<int> Entries;
    for (int I = 0; I < RecentList.size() && I < RecentDatabaseCount; ++I) {
        const QString Entry = RecentList.at(I);
        if (!IsBlank(Entry) && Entry != FileName && QFileInfo(Entry).isFile())
            Entries << I;
    }
    return Entries;
}

void TDatabaseSession::OpenDatabase(QString FileName, bool Welcome)
{
    CloseDatabase();
    // The list is padded with empty entries up to RecentDatabaseCount. An empty FileName then
    // means the most recent database, or nothing when the list is empty.
    RecentList = ReadRecentDatabases();
    while (RecentList.size() < RecentDatabaseCount)
        RecentList << QString();
    if (FileName.isEmpty())
        FileName = RecentList.value(0);

    bool OpenedHere = false;
    if (!FileName.isEmpty() && QFileInfo(FileName).isFile()) {
        // On a failed open, the owner still gets the recent list and the closed state, and the
        // new-database version is read. The exception then goes on to the caller, without
        // OnOpenFinished.
        try {
            Database.Open(FileName, false);
            if (OnOpened)
                OnOpened(FileName);
        } catch (...) {
            if (OnRecentListRead)
                OnRecentListRead(FileName);
            // The owner's no-database state and the data layer must agree.
            if (!Database.FileName.isEmpty())
                Database.Close();
            if (OnClosed)
                OnClosed();
            TakeNewDatabaseVersion();
            throw;
        }
        if (OnRecentListRead)
            OnRecentListRead(FileName);
        OpenedHere = true;
    } else if (Welcome) {
        MessageDlg(QStringLiteral("To Create A New Database For Yourself, Simply Select New Database Off Of The File Menu."),
                   mtInformation, mbOK);
        const QString Docs = DocumentsFolder();
        if (QFileInfo(Docs + QStringLiteral("Sample.qvdl2")).isFile())
            OpenDatabase(Docs + QStringLiteral("Sample.qvdl2"), false);
        else if (QFileInfo(Docs + QStringLiteral("Sample.qvdl")).isFile())
            OpenDatabase(Docs + QStringLiteral("Sample.qvdl"), false);
    } else {
        // No usable file and no welcome: the user picks one, unless CheckOpenWindows refuses.
        ChooseDatabase();
    }

    // A file cut short opens, and says nothing of it while it is read: the user is told
    // before working on it.
    if (OpenedHere && Database.Connection && Database.Connection->CutShort())
        MessageDlg(Database.Connection->DamagedText(), mtError, mbOK);
    // The warnings follow only an open made directly by this call, not a nested open from the
    // welcome or the chooser, which gives its own.
    if (OpenedHere)
        WarnIfReadOnly(FileName);
    if (OpenedHere && IsBackupDatabase(FileName))
        MessageDlg(QStringLiteral("You Have Opened Up A Backup Database.  If You Want To Use This Database, You Should "
                                  "Choose 'Database Save As...' Off Of The File Menu And Save It As Something Else."),
                   mtWarning, mbOK);
    // Runs on every way out but an exception, so that a session left without a database still
    // knows which version New Database makes.
    TakeNewDatabaseVersion();
    if (OnOpenFinished)
        OnOpenFinished();
}

void TDatabaseSession::TakeNewDatabaseVersion()
{
    // An open database brings the user's settings; with none, they are read here.
    if (Database.FileName.isEmpty())
        Database.Config.DatabaseVersionForNewDatabases = ReadDatabaseVersionForNewDatabases();
}

void TDatabaseSession::WarnIfReadOnly(const QString &FileName) const
{
    if (!Database.Connection)
        return;
    switch (Database.Connection->WriteBlock()) {
    case TDbConnection::wbFile:
        MessageDlg(QStringLiteral("The Database File '") + FileName
                       + QStringLiteral("' Is Read-Only, So Changes To It Cannot Be Saved.  To Make Changes, Allow "
                                        "Writing To The File, Or Use 'Database Save As...' To Save A Copy In A Folder "
                                        "Where You May Write."),
                   mtWarning, mbOK);
        break;
    case TDbConnection::wbFolder:
        MessageDlg(QStringLiteral("The Folder Of The Database '") + FileName
                       + QStringLiteral("' Is Read-Only, So Changes To The Database Cannot Be Saved (Each Change Needs "
                                        "A Journal File Beside The Database).  To Make Changes, Allow Writing To The "
                                        "Folder, Or Use 'Database Save As...' To Save A Copy In A Folder Where You May "
                                        "Write."),
                   mtWarning, mbOK);
        break;
    case TDbConnection::wbNone:
        break;
    }
}

void TDatabaseSession::ChooseDatabase()
{
    if (CheckOpenWindows && CheckOpenWindows(OpenDatabaseRefusal))
        return;
    // Starts in the last database folder read from the settings, and offers both database
    // extensions.
    const QString File = UserDialogs()->OpenFileName(QString(), ReadLastDatabasePath(),
                                                     QStringLiteral("Quovadrel Databases|*.qvdl;*.qvdl2"));
    if (!File.isEmpty())
        OpenDatabase(File, false);
}

// Empty when the user cancels, or when the name, once given Ext, ends in another extension. The
// comparison ignores ASCII case, so "DB.QVDL2" is taken as it stands.
QString TDatabaseSession::AskDatabaseName(const QString &Ext) const
{
    const QString Name = UserDialogs()->SaveFileName(QString(), ReadLastDatabasePath(), QString(),
                                                     QStringLiteral("Quovadrel Databases |*.") + Ext);
    if (Name.isEmpty())
        return QString();
    const QString Full = WithDefaultExtension(Name, Ext);
    if (UpperAscii(ExtensionWithDot(Full)) != UpperAscii(QLatin1Char('.') + Ext)) {
        MessageDlg(QStringLiteral("Database must be saved with extension .") + Ext + QLatin1Char('.'), mtError, mbOK);
        return QString();
    }
    return Full;
}

void TDatabaseSession::NewDatabase()
{
    if (CheckOpenWindows && CheckOpenWindows(NewRefusal))
        return;
    // Any nonzero configured version means a version-2 database.
    const QString Ext =
        Database.Config.DatabaseVersionForNewDatabases != 0 ? QStringLiteral("qvdl2") : QStringLiteral("qvdl");
    // Clears the status text on every way out, early returns and exceptions included.
    const auto ClearStatus = qScopeGuard([this] { Status(QString()); });
    const QString Name = AskDatabaseName(Ext);
    if (Name.isEmpty())
        return;
    // Refused before any existing file is deleted, so a refusal never costs the user the old file.
    if (!IsSQLiteDatabase(Name) && !TDatabase::CanCreateVersion1()) {
        MessageDlg(Version1NotCreatable, mtError, mbOK);
        return;
    }
    if (QFileInfo::exists(Name)) {
        if (!AllowOverwrite())
            return;
        // The file may be the open database: close it before the file goes.
        CloseDatabase();
        QFile Old(Name);
        if (!Old.remove())
            throw Exception(QStringLiteral("Unable To Delete The Existing Database '") + Name + QStringLiteral("'.\r")
                            + Old.errorString());
    }
    // Closes in the case where no file was at the name too.
    CloseDatabase();
    // The file made here is not the one that was at the name before.
    Database.ForgetDamage(Name);
    Status(QStringLiteral("Creating Database ") + Name);
    // Lets the status text be drawn before the create, which blocks this thread.
    QCoreApplication::processEvents();
    try {
        Database.Create(Name);
    } catch (...) {
        // Half a database is no database: it would fail at every later open.
        if (Database.FileName.isEmpty())
            QFile::remove(Name);
        throw;
    }
    // Opens the new database by the usual path, with its hooks and warnings.
    OpenDatabase(Name, false);
}

void TDatabaseSession::SaveDatabaseAs()
{
    if (CheckOpenWindows && CheckOpenWindows(SaveAsRefusal))
        return;
    const QString Source = Database.FileName;
    if (Source.isEmpty())
        return;
    // The copy is a file copy, so its extension must be the open database's own version.
    const QString Ext = Database.IsSQLite() ? QStringLiteral("qvdl2") : QStringLiteral("qvdl");
    const auto ClearStatus = qScopeGuard([this] { Status(QString()); });
    const QString Name = AskDatabaseName(Ext);
    if (Name.isEmpty())
        return;
    const QFileInfo Target(Name);
    // Canonical paths resolve links and relative parts, so another spelling of the open file is
    // refused as well. The exists test comes first because canonicalFilePath is empty for a
    // missing file.
    if (Target.exists() && Target.canonicalFilePath() == QFileInfo(Source).canonicalFilePath()) {
        MessageDlg(QStringLiteral("The Database Cannot Be Saved Over Itself.  Please Choose Another File Name."),
                   mtError, mbOK);
        return;
    }
    // The save dialog leaves this question to the command, as New Database asks it.
    if (Target.exists() && !AllowOverwrite())
        return;
    // The copy is taken with this program's connection closed.
    CloseDatabase();
    Status(QStringLiteral("Saving Database As ") + Name);
    QCoreApplication::processEvents();
    QString Why;
    if (!CopyDatabaseFile(Source, Name, &Why)) {
        QString Failure = QStringLiteral("Unable To Save The Database As '") + Name + QStringLiteral("'.\r") + Why;
        // The database was closed only for the copy: the user goes on with it.
        try {
            OpenDatabase(Source, false);
        } catch (const Exception &E) {
            Failure += QStringLiteral("\r") + E.Message();
        }
        // The message carries the copy's reason and, when reopening failed too, that failure as
        // well.
        throw Exception(Failure);
    }
    // What was met in the file that was at this name is no fact of the copy now there;
    // what was met in the database copied is (the close kept it).
    Database.DamageGoesWithCopy(Source, Name);
    // The copy, not the source, is the database the user goes on with.
    OpenDatabase(Name, false);
}

void TDatabaseSession::BackupDatabase(const QString &FileName)
{
    // A backup copy is never rotated, and returning here also spares the wait message.
    if (IsBackupDatabase(FileName))
        return;
    TBackupOutcome Outcome;
    {
        // Clears the wait message on any way out of this block, before any damage dialog is shown.
        const auto EndWait = qScopeGuard([this] {
            if (OnPleaseWait)
                OnPleaseWait(QString());
        });
        if (OnPleaseWait)
            OnPleaseWait(QStringLiteral("Making A Database Backup, Please Wait ..."));
        QCoreApplication::processEvents();
        // Keep is the database's configured count. DamageMetIn says whether damage was met in this
        // file during the run, in which case RotateBackups keeps every copy.
        Outcome = RotateBackups(FileName, Database.Config.DatabaseBackupsToKeep, Now(), Database.DamageMetIn(FileName));
    }
    // Only a damaged database is reported; other rotation failures stay silent, as the program is
    // closing.
    if (Outcome.Damaged)
        MessageDlg(DamagedBackupText(FileName, Outcome), mtError, mbOK);
}

// The name is taken before the close, and the backup runs after it, so the rotation copies the
// file with no connection of this program open. An empty name, with no database open, makes no
// backup.
void TDatabaseSession::EndSession()
{
    const QString Name = Database.FileName;
    RecentList.clear();
    CloseDatabase();
    if (!Name.isEmpty())
        BackupDatabase(Name);
}
