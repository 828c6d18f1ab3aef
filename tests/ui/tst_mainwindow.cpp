// The main window on real databases: start-up, the database commands, the
// open-windows guard, the recent list, backups on exit, owned windows with their
// names, placement, menus, pending edits and the busy state.

#include "tests/common/MainWindowFixture.h"
#include "tests/common/TestData.h"

#include "data/ExpTable.h"
#include "data/Func.h"
#include "data/Global.h"
#include "data/MakerSettings.h"
#include "data/Settings.h"
#include "data/db/DbDataSet.h"
#include "data/DatabaseBackup.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/FormSplash.h"
#include "ui/base/HelpWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolBar>
#include <QWindow>

#include <algorithm>

namespace {

// Drives TTestMain through start-up, the database commands, the open-windows guard, the recent
// list, closing, owned windows, placement, menus, pending edits and help, on database files made
// in Dir. TTestMain is a TfrmMain whose window factories and online hooks record their calls in
// public fields, so each test can check what the main window asked for. Each test slot gets a new
// main window from init, with the settings wiped, both check frequencies zero, a server name set,
// start-up on show off and the clock fixed. Before the step that raises a dialog, each test queues
// the dialog it expects, with its answer, through Dialogs, in the order the steps raise them.
// Data-driven slots pair a _data function that builds named rows with the slot that fetches its
// columns.
const QString OpenRefusal =
    QStringLiteral("You Cannot Open Another Database Until All Other Quovadrel Windows Are Closed!");
// Added to a refusal text to form the close-all question; the two carriage returns set the
// question apart from the refusal above it.
const QString CloseAll = QStringLiteral("\r\rClose All Opened Windows?");
const QString Welcome =
    QStringLiteral("To Create A New Database For Yourself, Simply Select New Database Off Of The File Menu.");
// The clock installed in init returns this day. The due dates of the update and news questions,
// the last-checked dates written after an answer, and the name of the backup made on close are all
// worked from it.
const QDate Today(2024, 3, 15);

// A window the main window owns, standing in for the grid and News windows.
class TTestChild : public TfrmBase {
public:
    explicit TTestChild(const QString &DesignName) : TfrmBase(DesignName) {}
    // A QPointer, so if a data set is destroyed before the child, PendingEditDataSet returns null
    // rather than a dangling pointer.
    QPointer<TDbDataSet> Pending;
    // Null unless a test sets it, so a child merges no menu of its own; mergedChildMenu sets it to
    // a menu the child owns.
    QMenu *Menu = nullptr;
    TDbDataSet *PendingEditDataSet() const override { return Pending; }
    QMenu *ChildMenu() const override { return Menu; }
};

// The window states the window system reported for a window, in order.
class TReportedStates : public QObject {
public:
    // The filter goes on the QWindow, so the widget must already be shown when windowHandle is
    // called; before that the handle is null.
    explicit TReportedStates(QWindow *Window) { Window->installEventFilter(this); }
    // True when any report carried the flag, even if a later report cleared it; false while
    // nothing has been reported.
    bool Any(Qt::WindowState State) const
    {
        return std::any_of(FSeen.cbegin(), FSeen.cend(), [State](Qt::WindowStates S) { return S.testFlag(State); });
    }
    // An empty set of states, which is the normal state, stands in for the latest report until one
    // has arrived.
    Qt::WindowStates Last() const { return FSeen.isEmpty() ? Qt::WindowStates() : FSeen.last(); }

protected:
    // A window hears of a change of its state only from the window system; the widget
    // on it hears of every change.
    bool eventFilter(QObject *Watched, QEvent *E) override
    {
        // The cast is sound because the constructor installs the filter only on a QWindow.
        if (E->type() == QEvent::WindowStateChange)
            FSeen << static_cast<QWindow *>(Watched)->windowStates();
        // Returning false passes the event on to the window, so watching it changes nothing the
        // program sees.
        return false;
    }

private:
    QList<Qt::WindowStates> FSeen;
};

// TfrmMain with its window factories and online hooks overridden. The window factories return
// TTestChild windows under the design names the main window uses, and the hooks do no work beyond
// recording what they were asked.
class TTestMain : public TfrmMain {
public:
    using TfrmMain::TfrmMain;
    // Names of the calls in order: GlossaryIndex, News and CheckForUpdates; CreateExpressions adds
    // nothing.
    QStringList Log;
    QString UploadedName;
    // Keeps its marker until an upload runs, so uploadClosesAndReopens can tell an upload made
    // with no database open (empty name) from one that never ran.
    QString DatabaseDuringUpload = QStringLiteral("<not run>");

protected:
    TfrmBase *CreateGlossaryIndex() override
    {
        Log << QStringLiteral("GlossaryIndex");
        return MakeMdiChild<TTestChild>(QStringLiteral("frmGlossaryIndex"));
    }
    // Not logged, so repeated Expressions commands leave Log as it was, which
    // singleInstanceAndExpressions relies on.
    TfrmBase *CreateExpressions() override { return MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions")); }
    TfrmBase *CreateNews() override
    {
        Log << QStringLiteral("News");
        return MakeMdiChild<TTestChild>(QStringLiteral("frmNews"));
    }
    void ShowCheckForUpdates() override { Log << QStringLiteral("CheckForUpdates"); }
    // Records the file passed and the test database's file name at the moment of the call, and
    // uploads nothing.
    void ShowUploadDatabase(const QString &DatabaseFile) override
    {
        UploadedName = DatabaseFile;
        DatabaseDuringUpload = TestDb().FileName;
    }
};

} // namespace

// Qt Test class: each private slot is a test, init and cleanup run around every one, and a slot
// ending in _data supplies rows for the slot of the same name.
class TestMainWindow : public TMainWindowFixture<TTestMain> {
    Q_OBJECT

private slots:
    void init()
    {
        // Wipes the whole settings store, so nothing written by an earlier test carries over:
        // recent list, frequencies, last-checked times or office setting.
        QSettings(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE")).clear();
        // A frequency of 0 is never due (the 'never' row of startUpQuestions), so tests that leave
        // these alone get no update or news question.
        WriteCheckForUpdatesFrequency(0);
        WriteCheckForNewsFrequency(0);
        // Neither question is offered without a server (startUpQuestionsNeedAServer), so one is
        // set here for the tests that want them.
        RegWriteString(rrCurrentUser, RegName::FtpServer, QStringLiteral("ftp.maker.example"));
        StartTest();
        Main = MakeForm<TTestMain>(RunState->Session);
        // Tests that need start-up call StartUpSequence themselves, after setting Arguments and
        // queueing the dialogs they expect.
        Main->RunStartUpOnShow = false;
        // Fixed moment for every time the main window asks for. The backup made on close is named
        // from it, and the update and news questions count days from it.
        Main->Clock = [] { return QDateTime(Today, QTime(9, 30, 5)); };
    }

    void cleanup()
    {
        // The main form is closed between BeginTearDown and EndTearDown, then any splash a test
        // left behind is freed. The sample files sit in the documents folder, not in Dir, so they
        // are removed by name.
        BeginTearDown();
        CloseMainForm(Main);
        FreeSplash();
        EndTearDown();
        QFile::remove(DocumentsFolder() + QStringLiteral("Sample.qvdl2"));
        QFile::remove(DocumentsFolder() + QStringLiteral("Sample.qvdl"));
    }

    void startUpWithArgument()
    {
        const QString Db = NewDb("Terms.qvdl2");
        // A splash is made before start-up so the test can see start-up free it: frmSplash reads
        // null afterwards.
        frmSplash = new TfrmSplash(false);
        Main->Arguments = QStringList{Db};
        Main->StartUpSequence();
        QCOMPARE(TestDb().FileName, Db);
        QCOMPARE(Main->Caption(), QStringLiteral("Quovadrel UE - Terms.qvdl2"));
        QVERIFY(CommandsEnabled());
        QVERIFY(Main->frmGlossaryIndex);
        // Exactly one glossary index was asked for; with both check frequencies at zero no update
        // or news step ran.
        QCOMPARE(Main->Log, QStringList{"GlossaryIndex"});
        QVERIFY(!frmSplash);
        QVERIFY(Main->StartUpDone());
    }

    void startUpUsesNewestRecent_data()
    {
        QTest::addColumn<QStringList>("Args");
        // All three rows name no database file, and each falls back to the newest recent entry,
        // including both spellings of the no-logo switch.
        QTest::newRow("no argument") << QStringList();
        QTest::newRow("/NOLOGO") << QStringList{"/NOLOGO"};
        QTest::newRow("-nologo") << QStringList{"-nologo"};
    }
    void startUpUsesNewestRecent()
    {
        QFETCH(QStringList, Args);
        const QString Db = NewDb("Recent.qvdl2");
        // Slot 1 holds the newest recent entry. The menu shows each slot under its number minus
        // one, so this one would be listed as 0 (see failedOpen).
        WriteRecentDatabase(1, Db);
        Main->Arguments = Args;
        Main->StartUpSequence();
        QCOMPARE(TestDb().FileName, Db);
    }

    void startUpMissingFileShowsOpenDialog()
    {
        const QString Other = NewDb("Other.qvdl2");
        Main->Arguments = QStringList{Dir->filePath("Missing.qvdl2")};
        // The file named on the command line does not exist, so start-up shows the open dialog,
        // and the name queued here is opened instead.
        Dialogs->ExpectFileName(Other);
        Main->StartUpSequence();
        QCOMPARE(TestDb().FileName, Other);

        // Cancelled: no database and no welcome message.
        Main.reset();
        TestDb().Reset();
        // The arguments are given when the form is made rather than set afterwards.
        Main = MakeForm<TTestMain>(RunState->Session, QStringList{Dir->filePath("Missing.qvdl2")});
        Main->StartUpSequence();
        QVERIFY(TestDb().FileName.isEmpty());
        QCOMPARE(Main->Caption(), QStringLiteral("Quovadrel UE"));
        QVERIFY(!CommandsEnabled());
        // A cancelled open dialog is not followed by the welcome message or any other box.
        QVERIFY(Dialogs->Asked.isEmpty());
    }

    void startUpWelcome_data()
    {
        QTest::addColumn<QString>("Sample");
        QTest::addColumn<bool>("StaleRecent");
        // With no recent entry the welcome message is shown. A sample database in the documents
        // folder is then opened, or nothing is opened when there is none. A recent entry whose
        // file has gone counts as no entry.
        QTest::newRow("no sample") << QString() << false;
        QTest::newRow("Sample.qvdl2") << "Sample.qvdl2" << false;
        QTest::newRow("vanished recent entry, Sample.qvdl2") << "Sample.qvdl2" << true;
    }
    void startUpWelcome()
    {
        QFETCH(QString, Sample);
        QFETCH(bool, StaleRecent);
        QDir().mkpath(DocumentsFolder());
        if (!Sample.isEmpty())
            QVERIFY(MakeDatabaseFile(DocumentsFolder() + Sample));
        // Blanks every slot from 1 to RecentDatabaseCount, so only the row's stale entry, if any,
        // is left.
        for (int I = 1; I <= RecentDatabaseCount; ++I)
            WriteRecentDatabase(I, QString());
        if (StaleRecent)
            WriteRecentDatabase(1, Dir->filePath("Gone_qvdl_backup_20240101_000000.qvdl2"));
        // The stored value is 0 while the loaded configuration says 7. With no sample, the
        // configuration is expected to end at 0, the stored value.
        WriteDatabaseVersionForNewDatabases(0);
        TestDb().Config.DatabaseVersionForNewDatabases = 7;
        Dialogs->Expect(Welcome, mrOk, mbOK, -2, mtInformation);
        Main->StartUpSequence();
        // Without a sample nothing opens and the database commands stay off; with one, the sample
        // is opened from the documents folder.
        if (Sample.isEmpty()) {
            QVERIFY(TestDb().FileName.isEmpty());
            QCOMPARE(TestDb().Config.DatabaseVersionForNewDatabases, 0);
            QVERIFY(!CommandsEnabled());
        } else {
            QCOMPARE(TestDb().FileName, DocumentsFolder() + Sample);
            QVERIFY(CommandsEnabled());
        }
    }

    // With no .qvdl2 sample, the older .qvdl name is tried. A file there that is not a database
    // gives the welcome message, then an error naming that file, and leaves nothing open with the
    // splash freed.
    void startUpWelcomeTriesVersion1Sample()
    {
        QDir().mkpath(DocumentsFolder());
        QFile F(DocumentsFolder() + QStringLiteral("Sample.qvdl"));
        QVERIFY(F.open(QIODevice::WriteOnly));
        F.write("not an access file");
        F.close();
        frmSplash = new TfrmSplash(false);
        Dialogs->Expect(Welcome, mrOk, mbOK);
        // Only the start of this error text is checked, through Asked after start-up.
        Dialogs->Expect(QString(), mrOk, mbOK, -2, mtError);
        Main->StartUpSequence();
        QVERIFY(Dialogs->Asked.last().startsWith("Problem Opening Database '" + DocumentsFolder() + "Sample.qvdl'.\r"));
        QVERIFY(TestDb().FileName.isEmpty());
        QVERIFY(!frmSplash);
    }

    // A command-line file that is not a database fails to open. The error names the file and the
    // reason, nothing opens, the splash is freed and no index is made. The recent menu is still
    // built from the stored list and enabled.
    void failedOpen()
    {
        const QString Bad = Dir->filePath("Broken.qvdl2");
        QFile F(Bad);
        QVERIFY(F.open(QIODevice::WriteOnly));
        // Bytes that form no database, so the open fails with the not-a-database reason quoted
        // below.
        F.write(QByteArray(4096, 'x'));
        F.close();
        const QString Good = NewDb("Good.qvdl2");
        WriteRecentDatabase(1, Good);
        frmSplash = new TfrmSplash(false);
        WriteCheckForUpdatesFrequency(1);
        TestDb().Config.OfficePackage = 0;
        Main->Arguments = QStringList{Bad};
        Dialogs->Expect(QString(), mrOk, mbOK, -2, mtError);
        Main->StartUpSequence();
        QCOMPARE(Dialogs->Asked.value(0), "Problem Opening Database '" + Bad + "'.\rThe file '" + Bad
                                              + "' is not a Quovadrel UE database: it is not a database file.");
        QVERIFY(TestDb().FileName.isEmpty());
        QCOMPARE(Main->Caption(), QStringLiteral("Quovadrel UE"));
        QVERIFY(!CommandsEnabled());
        QVERIFY(!frmSplash);
        QVERIFY(!Main->frmGlossaryIndex);
        // Good sits in slot 1, so it is listed under number 0.
        QCOMPARE(ActionTexts(Main->miFileRecentDatabases), QStringList{"0. " + Good});
        QVERIFY(Main->miFileRecentDatabases->menuAction()->isEnabled());
    }

    void startUpQuestions_data()
    {
        QTest::addColumn<int>("UpdateDays");
        QTest::addColumn<int>("UpdateAgo");
        QTest::addColumn<int>("NewsDays");
        QTest::addColumn<int>("NewsAgo");
        QTest::addColumn<int>("UpdateAnswer"); // mrNone: not asked
        QTest::addColumn<int>("NewsAnswer");
        QTest::addColumn<QStringList>("Log");
        const QStringList Opened{"GlossaryIndex"};
        // The last checks were exactly one frequency ago (30 days of 30, 7 of 7), so both are due.
        // Answering No still records today as checked, as the date checks in the slot show.
        QTest::newRow("both due, No") << 30 << 30 << 7 << 7 << int(mrNo) << int(mrNo) << Opened;
        // 29 days against a 30-day frequency is not yet due. A news frequency of 0 is never due,
        // however long ago the last check was, so neither question is asked.
        QTest::newRow("update 29 days ago") << 30 << 29 << 0 << 100 << int(mrNone) << int(mrNone) << Opened;
        QTest::newRow("never") << 0 << 10000 << 0 << 10000 << int(mrNone) << int(mrNone) << Opened;
        // After Yes to the update question, CheckForUpdates runs and a second GlossaryIndex is
        // logged: the main window asks for the index again after the check.
        QTest::newRow("update Yes") << 30 << 40 << 7 << 3 << int(mrYes) << int(mrNone)
                                    << QStringList{"GlossaryIndex", "CheckForUpdates", "GlossaryIndex"};
        // An update frequency of 0 asks nothing. News was last checked 8 days ago against a 7-day
        // frequency, so it is due; Yes opens the News window.
        QTest::newRow("news Yes") << 0 << 0 << 7 << 8 << int(mrNone) << int(mrYes)
                                  << QStringList{"GlossaryIndex", "News"};
        // With frequency 1, a check made one day earlier at 13:00 is under 24 hours before the
        // clock's 9:30 yet counts as due, so due-ness goes by calendar days.
        QTest::newRow("both Yes") << 1 << 1 << 1 << 1 << int(mrYes) << int(mrYes)
                                  << QStringList{"GlossaryIndex", "CheckForUpdates", "GlossaryIndex", "News"};
    }
    void startUpQuestions()
    {
        QFETCH(int, UpdateDays);
        QFETCH(int, UpdateAgo);
        QFETCH(int, NewsDays);
        QFETCH(int, NewsAgo);
        QFETCH(int, UpdateAnswer);
        QFETCH(int, NewsAnswer);
        QFETCH(QStringList, Log);
        const QString Db = NewDb("Terms.qvdl2");
        WriteCheckForUpdatesFrequency(UpdateDays);
        WriteCheckForNewsFrequency(NewsDays);
        const QDateTime UpdateLast(Today.addDays(-UpdateAgo), QTime(13, 0));
        const QDateTime NewsLast(Today.addDays(-NewsAgo), QTime(13, 0));
        WriteLastCheckedForUpdates(UpdateLast);
        WriteLastCheckedForNews(NewsLast);
        // The question is expected to name the day one frequency after today, as the day of the
        // next check.
        if (UpdateAnswer != mrNone)
            Dialogs->Expect(CheckForUpdatesQuestion(Today.addDays(UpdateDays)), UpdateAnswer, mbYes | mbNo, mrYes,
                            mtConfirmation);
        if (NewsAnswer != mrNone)
            Dialogs->Expect(CheckForNewsQuestion(Today.addDays(NewsDays)), NewsAnswer, mbYes | mbNo, mrYes,
                            mtConfirmation);
        Main->Arguments = QStringList{Db};
        Main->StartUpSequence();
        QCOMPARE(Main->Log, Log);
        // Any answer, Yes or No, writes today as the last check; an unasked question leaves the
        // stored time untouched.
        QCOMPARE(ReadLastCheckedForUpdates().date(), UpdateAnswer != mrNone ? Today : UpdateLast.date());
        QCOMPARE(ReadLastCheckedForNews().date(), NewsAnswer != mrNone ? Today : NewsLast.date());
        QVERIFY(Main->frmGlossaryIndex);
        // Only Yes to the news question adds a second owned window, the News one.
        QCOMPARE(Main->OwnedWindows().size(), qsizetype(NewsAnswer == mrYes ? 2 : 1));
    }

    // Without an FTP server there is nothing to check: neither question is asked.
    void startUpQuestionsNeedAServer()
    {
        const QString Db = NewDb("Terms.qvdl2");
        // An empty value replaces the server written in init.
        RegWriteString(rrCurrentUser, RegName::FtpServer, QString());
        WriteCheckForUpdatesFrequency(1);
        WriteCheckForNewsFrequency(1);
        const QDateTime Long(Today.addDays(-30), QTime(13, 0));
        WriteLastCheckedForUpdates(Long);
        WriteLastCheckedForNews(Long);
        Main->Arguments = QStringList{Db};
        Main->StartUpSequence();
        QCOMPARE(Main->Log, QStringList{"GlossaryIndex"});
        // The whole stored time is compared, not just the day, so nothing was written.
        QCOMPARE(ReadLastCheckedForUpdates(), Long);
        QCOMPARE(ReadLastCheckedForNews(), Long);
    }

    void officeCommandsFollowConfiguration()
    {
        const QString Db = NewDb("Terms.qvdl2");
        // Before any database is open, with the setting wiped, the office import and export
        // commands are hidden.
        QVERIFY(!Main->btnImportExcel->isVisible() && !Main->miUtilitiesExportToWord->isVisible());
        // With the stored value 2, all eight office actions listed below are visible after
        // start-up opens the database.
        WriteOfficePackage(2);
        Main->Arguments = QStringList{Db};
        Main->StartUpSequence();
        for (QAction *A : {Main->btnImportExcel, Main->btnImportWord, Main->btnExportExcel, Main->btnExportWord,
                           Main->miUtilitiesImportFromExcelFile, Main->miUtilitiesImportFromWordFile,
                           Main->miUtilitiesExportToExcel, Main->miUtilitiesExportToWord})
            QVERIFY2(A->isVisible(), qPrintable(A->objectName()));
        QVERIFY(Main->btnImportText->isVisible());
        // A later open applies the setting again.
        WriteOfficePackage(0);
        // The owned windows are closed first, so the open-windows guard asks nothing before the
        // file dialog.
        CloseOwned();
        Dialogs->ExpectFileName(Db);
        // Opening again reads the setting anew. With 0 the office export, and also Define Font
        // Styles, are hidden, while the text commands stay visible.
        Main->miFileOpenDatabase->trigger();
        QVERIFY(!Main->btnExportExcel->isVisible());
        QVERIFY(Main->btnExportText->isVisible());
        QVERIFY(!Main->miFileDefineFontStyles->isVisible());
    }

    void databaseCommandsFollowState()
    {
        // With no database, the database commands are off; open, new, news and exit stay on.
        QVERIFY(!CommandsEnabled());
        for (QAction *A : {Main->btnImportText, Main->btnExportWord, Main->miFileDatabaseSaveAs,
                           Main->miHelpUploadDatabase, Main->miFileDefineFontStyles})
            QVERIFY2(!A->isEnabled(), qPrintable(A->objectName()));
        QVERIFY(Main->miFileOpenDatabase->isEnabled());
        QVERIFY(Main->miFileNewDatabase->isEnabled());
        QVERIFY(Main->miHelpNews->isEnabled());
        QVERIFY(Main->btnExit->isEnabled());
        Main->OpenDatabase(NewDb("Terms.qvdl2"), false);
        QVERIFY(CommandsEnabled());
        QVERIFY(Main->btnExportWord->isEnabled());
        // Closing the database turns the same commands off again and drops the file name from the
        // caption.
        Main->CloseDatabase();
        QVERIFY(!CommandsEnabled());
        QCOMPARE(Main->Caption(), QStringLiteral("Quovadrel UE"));
    }

    void guard_data()
    {
        QTest::addColumn<int>("Windows");
        QTest::addColumn<int>("Answer");
        QTest::addColumn<bool>("Busy");
        QTest::addColumn<bool>("Stops");
        QTest::addColumn<int>("Left");
        // Windows: children to make. Answer: the reply to the close-all question, mrNone when none
        // should be asked. Busy: the last child has its controls off. Stops: what CheckOpenWindows
        // returns. Left: windows remaining.
        QTest::newRow("no windows") << 0 << int(mrNone) << false << false << 0;
        QTest::newRow("No") << 2 << int(mrNo) << false << true << 2;
        QTest::newRow("Yes") << 2 << int(mrYes) << false << false << 0;
        // A busy window refuses to close even after Yes. One window stays, and the caller is told
        // to stop.
        QTest::newRow("Yes, one busy") << 2 << int(mrYes) << true << true << 1;
    }
    void guard()
    {
        QFETCH(int, Windows);
        QFETCH(int, Answer);
        QFETCH(bool, Busy);
        QFETCH(bool, Stops);
        QFETCH(int, Left);
        // QPointer, so a child deleted when it closes reads null rather than dangling; the busy
        // check below relies on this.
        QList<QPointer<TfrmBase>> Made;
        for (int I = 0; I < Windows; ++I)
            Made << MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        if (Busy)
            Made.last()->SetControlsEnabled(false);
        if (Answer != mrNone)
            Dialogs->Expect("Some Refusal!" + CloseAll, Answer, mbYes | mbNo, mrYes, mtInformation);
        // True means the caller must stop. With no windows it returns false without asking
        // anything.
        QCOMPARE(Main->CheckOpenWindows("Some Refusal!"), Stops);
        QCOMPARE(Main->OwnedWindows().size(), qsizetype(Left));
        if (Busy)
            QVERIFY(Made.last() && Main->OwnedWindows().contains(Made.last().data()));
    }

    void guardStopsOpenCommand()
    {
        const QString Db = NewDb("Terms.qvdl2");
        Main->OpenDatabase(Db, false);
        QVERIFY(Main->frmGlossaryIndex);
        MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        // No leaves the database open and both windows in place: the glossary index and the extra
        // Expressions window.
        Dialogs->Expect(OpenRefusal + CloseAll, mrNo);
        Main->miFileOpenDatabase->trigger();
        QCOMPARE(TestDb().FileName, Db);
        QCOMPARE(Main->OwnedWindows().size(), qsizetype(2));
        // Yes closes both and shows the dialog; cancelling it leaves the database open.
        Dialogs->Expect(OpenRefusal + CloseAll, mrYes);
        Main->miFileOpenDatabase->trigger();
        QCOMPARE(TestDb().FileName, Db);
        QVERIFY(Main->OwnedWindows().isEmpty());
        QVERIFY(!Main->frmGlossaryIndex);
    }

    // The extension a new database needs follows the configured version: 0 needs .qvdl, 1 needs
    // .qvdl2. A wrong one is refused without creating a file or touching the open database.
    void newDatabaseExtensionRule()
    {
        const QString Db = NewDb("Terms.qvdl2");
        Main->OpenDatabase(Db, false);
        // Owned windows are closed so the guard does not ask before the file dialog.
        CloseOwned();
        TestDb().Config.DatabaseVersionForNewDatabases = 0;
        Dialogs->ExpectFileName(Dir->filePath("New.txt"));
        Dialogs->Expect("Database must be saved with extension .qvdl.", mrOk, mbOK, -2, mtError);
        Main->miFileNewDatabase->trigger();
        QCOMPARE(TestDb().FileName, Db);
        QVERIFY(!QFile::exists(Dir->filePath("New.txt")));
        // The refusal leaves status pane 1 without text.
        QVERIFY(Main->StatusText(1).isEmpty());

        TestDb().Config.DatabaseVersionForNewDatabases = 1;
        Dialogs->ExpectFileName(Dir->filePath("New.QVDL"));
        Dialogs->Expect("Database must be saved with extension .qvdl2.", mrOk);
        Main->miFileNewDatabase->trigger();
        QCOMPARE(TestDb().FileName, Db);
    }

    // A name given without an extension gets .qvdl2 for version 1. The new file is then opened,
    // with its caption and glossary index.
    void newDatabaseCreatesAndOpens()
    {
        TestDb().Config.DatabaseVersionForNewDatabases = 1;
        Dialogs->ExpectFileName(Dir->filePath("Fresh"));
        Main->miFileNewDatabase->trigger();
        const QString Made = Dir->filePath("Fresh.qvdl2");
        QCOMPARE(TestDb().FileName, Made);
        QCOMPARE(Main->Caption(), QStringLiteral("Quovadrel UE - Fresh.qvdl2"));
        QVERIFY(Main->frmGlossaryIndex);
        QVERIFY(Main->StatusText(1).isEmpty());
    }

    // An existing target raises the overwrite question, whose default is No. No keeps the file's
    // bytes and the open database; Yes creates the new database there and opens it.
    void newDatabaseOverwrite()
    {
        const QString Db = NewDb("Terms.qvdl2");
        const QString Target = Dir->filePath("Target.qvdl2");
        {
            QFile F(Target);
            QVERIFY(F.open(QIODevice::WriteOnly));
            F.write("keep me");
        }
        Main->OpenDatabase(Db, false);
        CloseOwned();
        TestDb().Config.DatabaseVersionForNewDatabases = 1;
        const QString Question = QStringLiteral("Database Already Exists.  Do You Want To Overwrite It?");
        Dialogs->ExpectFileName(Target);
        Dialogs->Expect(Question, mrNo, mbYes | mbNo, mrNo, mtInformation);
        Main->miFileNewDatabase->trigger();
        QCOMPARE(TestDb().FileName, Db);
        QFile Kept(Target);
        QVERIFY(Kept.open(QIODevice::ReadOnly));
        // The target still holds exactly what the test wrote.
        QCOMPARE(Kept.readAll(), QByteArray("keep me"));
        Kept.close();

        Dialogs->ExpectFileName(Target);
        Dialogs->Expect(Question, mrYes, mbYes | mbNo, mrNo);
        Main->miFileNewDatabase->trigger();
        QCOMPARE(TestDb().FileName, Target);

        // Over the open database itself: closed first, then replaced by an empty one.
        CloseOwned();
        Dialogs->ExpectFileName(Target);
        Dialogs->Expect(Question, mrYes);
        Main->miFileNewDatabase->trigger();
        QCOMPARE(TestDb().FileName, Target);
    }

    // The path lies in a folder that does not exist, so creating the database fails. The old
    // database was already closed by then, so nothing is open and the commands are off.
    void newDatabaseFailedCreateLeavesNothingOpen()
    {
        const QString Db = NewDb("Terms.qvdl2");
        Main->OpenDatabase(Db, false);
        CloseOwned();
        TestDb().Config.DatabaseVersionForNewDatabases = 1;
        Dialogs->ExpectFileName(Dir->filePath("no/such/folder/New.qvdl2"));
        Dialogs->Expect(QString(), mrOk, mbOK, -2, mtError);
        Main->miFileNewDatabase->trigger();
        // Only the start of the error is fixed; the rest carries the failure's own text.
        QVERIFY(Dialogs->Asked.last().startsWith("Error Creating New Database.\r"));
        QVERIFY(TestDb().FileName.isEmpty());
        QVERIFY(!CommandsEnabled());
        QCOMPARE(Main->Caption(), QStringLiteral("Quovadrel UE"));
        QVERIFY(Main->StatusText(1).isEmpty());
    }

    // Save As refuses the open file itself, and also the same file reached through a path with
    // '/./' in it, so names are compared after cleaning. It refuses a wrong extension. A bare name
    // gets .qvdl2 and, over an existing file, asks before overwriting.
    void saveAs()
    {
        const QString Db = NewDb("Terms.qvdl2");
        Main->OpenDatabase(Db, false);
        CloseOwned();
        const QString Refused = QStringLiteral("The Database Cannot Be Saved Over Itself.  Please Choose Another File Name.");
        Dialogs->ExpectFileName(Db);
        Dialogs->Expect(Refused, mrOk, mbOK, -2, mtError);
        Main->miFileDatabaseSaveAs->trigger();
        QCOMPARE(TestDb().FileName, Db);
        // The same file under an unclean path is still refused.
        Dialogs->ExpectFileName(Dir->path() + "/./Terms.qvdl2");
        Dialogs->Expect(Refused, mrOk);
        Main->miFileDatabaseSaveAs->trigger();
        QCOMPARE(TestDb().FileName, Db);
        Dialogs->ExpectFileName(Dir->filePath("Copy.qvdl"));
        Dialogs->Expect("Database must be saved with extension .qvdl2.", mrOk);
        Main->miFileDatabaseSaveAs->trigger();
        QCOMPARE(TestDb().FileName, Db);

        const QString Copy = Dir->filePath("Copy.qvdl2");
        {
            QFile F(Copy);
            QVERIFY(F.open(QIODevice::WriteOnly));
            F.write("older file");
        }
        // The bare name 'Copy' becomes Copy.qvdl2, which exists, so the overwrite question comes
        // next.
        Dialogs->ExpectFileName(Dir->filePath("Copy"));
        Dialogs->Expect("Database Already Exists.  Do You Want To Overwrite It?", mrYes, mbYes | mbNo, mrNo,
                        mtInformation);
        Main->miFileDatabaseSaveAs->trigger();
        QCOMPARE(TestDb().FileName, Copy);
        QCOMPARE(Main->Caption(), QStringLiteral("Quovadrel UE - Copy.qvdl2"));
        QVERIFY(QFileInfo(Db).size() > 0);
        // Same size as the original, so the ten bytes written above were replaced by a copy of the
        // database.
        QCOMPARE(QFileInfo(Copy).size(), QFileInfo(Db).size());
        QVERIFY(Main->StatusText(1).isEmpty());
        QVERIFY(Main->frmGlossaryIndex);
        // The original went to the top of the recent list when it was closed.
        QCOMPARE(ReadRecentDatabases().value(0), Db);
    }

    // Declining to close the windows ends Save As there: no file is asked for or
    // written, and the database and its windows stay as they were.
    void saveAsGuard()
    {
        const QString Db = NewDb("Terms.qvdl2");
        Main->OpenDatabase(Db, false);
        // The files in Dir and the owned windows are taken first, so the end of the test can show
        // that nothing changed.
        const QStringList Files = QDir(Dir->path()).entryList(QDir::Files);
        const QList<TfrmBase *> Windows = Main->OwnedWindows();
        QVERIFY(!Windows.isEmpty());
        Dialogs->Expect("You Cannot Do Database Save As Until All Other Quovdarel Windows Are Closed!!" + CloseAll,
                        mrNo);
        Main->miFileDatabaseSaveAs->trigger();
        // Runs any posted events, so work the command queued has been done before the checks.
        QCoreApplication::processEvents();
        Dialogs->VerifyDone();
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files), Files);
        QCOMPARE(TestDb().FileName, Db);
        QVERIFY(TestDb().Connection && TestDb().Connection->Connected());
        QVERIFY(Main->OwnedWindows() == Windows);
    }

    void recentSubmenu()
    {
        const QString A = NewDb("A.qvdl2"), B = NewDb("B.qvdl2"), D = NewDb("D & more.qvdl2");
        const QString C = Dir->filePath("C.qvdl2");
        WriteRecentDatabase(1, A);
        WriteRecentDatabase(2, B);
        // Slot 3 is blank and slot 4 names a file never made; neither is listed.
        WriteRecentDatabase(3, QString());
        WriteRecentDatabase(4, C);
        WriteRecentDatabase(5, D);
        QVERIFY(!Main->miFileRecentDatabases->menuAction()->isEnabled() || Main->miFileRecentDatabases->isEmpty());
        Main->OpenDatabase(A, false);
        // A is open, so it is not listed. B in slot 2 shows as 1 and D in slot 5 as 4, with its
        // '&' doubled so it is drawn rather than taken as a mnemonic.
        QCOMPARE(ActionTexts(Main->miFileRecentDatabases), (QStringList{"1. " + B, "4. " + QString(D).replace("&", "&&")}));
        // The entry's data holds its shown number, 4 for D.
        QCOMPARE(Main->miFileRecentDatabases->actions().at(1)->data().toInt(), 4);
        QVERIFY(Main->miFileRecentDatabases->menuAction()->isEnabled());

        // Choosing an entry goes through the open-windows guard first; Yes closes the glossary
        // index that opening A made.
        Dialogs->Expect(OpenRefusal + CloseAll, mrYes);
        Main->miFileRecentDatabases->actions().at(1)->trigger();
        QCOMPARE(TestDb().FileName, D);
        // A, now closed, heads the list; the menu holds the others that exist.
        QCOMPARE(ActionTexts(Main->miFileRecentDatabases), (QStringList{"0. " + A, "1. " + B}));
    }

    void backupWarningOnOpen()
    {
        const QString Backup = NewDb("Terms_qvdl_backup_20240101_000000.qvdl2");
        // A file named with the backup pattern is opened, but only after a warning to save it
        // under another name.
        Dialogs->Expect("You Have Opened Up A Backup Database.  If You Want To Use This Database, You Should Choose "
                        "'Database Save As...' Off Of The File Menu And Save It As Something Else.",
                        mrOk, mbOK, -2, mtWarning);
        Main->OpenDatabase(Backup, false);
        QCOMPARE(TestDb().FileName, Backup);
        // Closing it makes no copy and deletes none.
        QVERIFY(Main->close());
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files), QStringList{"Terms_qvdl_backup_20240101_000000.qvdl2"});
    }

    // Closing the main window closes the database, moves it to the top of the recent list, copies
    // it to a backup named from the clock, and prunes old backups. With four old ones, one new one
    // and 3 to keep, the two oldest are deleted.
    void backupsOnClose()
    {
        const QString Db = NewDb("Terms.qvdl2");
        for (int Day = 1; Day <= 4; ++Day) {
            // Empty files with the backup pattern for four different days; only their names take
            // part in the pruning.
            QFile F(Dir->filePath(QStringLiteral("Terms_qvdl_backup_2024010%1_120000.qvdl2").arg(Day)));
            QVERIFY(F.open(QIODevice::WriteOnly));
        }
        WriteDatabaseBackupsToKeep(3);
        Main->OpenDatabase(Db, false);
        // The spy is attached before close, so the single MainWindowClosed emission is counted.
        QSignalSpy Closed(Main.get(), &TfrmMain::MainWindowClosed);
        QVERIFY(Main->close());
        QCOMPARE(Closed.size(), 1);
        QVERIFY(TestDb().FileName.isEmpty());
        QVERIFY(Main->OwnedWindows().isEmpty());
        QCOMPARE(ReadRecentDatabases().value(0), Db);
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files),
                 (QStringList{"Terms.qvdl2", "Terms_qvdl_backup_20240103_120000.qvdl2",
                              "Terms_qvdl_backup_20240104_120000.qvdl2", "Terms_qvdl_backup_20240315_093005.qvdl2"}));
        // The new backup is a full copy: same size as the database.
        QCOMPARE(QFileInfo(Dir->filePath("Terms_qvdl_backup_20240315_093005.qvdl2")).size(), QFileInfo(Db).size());
    }

    // A page of the database zeroed behind the program's back: it still opens, and the
    // program still ends, but the copies made before stay and the user is told once.
    void damagedDatabaseOnClose()
    {
        const QString Db = NewDb("Terms.qvdl2");
        for (int Day = 3; Day <= 4; ++Day)
            QVERIFY(
                MakeDatabaseFile(Dir->filePath(QStringLiteral("Terms_qvdl_backup_2024010%1_120000.qvdl2").arg(Day))));
        WriteDatabaseBackupsToKeep(2);
        Main->OpenDatabase(Db, false);
        // A glossary with rows, so its table has a root page that holds data.
        const int GlosNum = NewGlossary(QStringLiteral("Terms"), {QStringLiteral("English")});
        AddExpressionRows(GlosNum, {{QStringLiteral("one")}, {QStringLiteral("two")}});
        const int RowsPage = RootPage(TExpTable::TableNameOf(GlosNum));
        // The page size is read while the connection is open; ZeroPage needs it to locate the page
        // in the file.
        const int PageSize = Scalar(QStringLiteral("pragma page_size")).toInt();
        // Closed before the bytes are zeroed, so the file is changed only by the test.
        Main->CloseDatabase();
        ZeroPage(Db, RowsPage, PageSize);
        // Taken after the damage, so the final comparison covers only what the program does on
        // exit.
        const QStringList Before = QDir(Dir->path()).entryList(QDir::Files);

        Main->OpenDatabase(Db, false);
        QCOMPARE(TestDb().FileName, Db);
        Dialogs->Expect(QString(), mrOk, mbOK, -2, mtError);
        QSignalSpy Closed(Main.get(), &TfrmMain::MainWindowClosed);
        QVERIFY(Main->close());
        QCOMPARE(Closed.size(), 1);
        QVERIFY(TestDb().FileName.isEmpty());
        // One box only: the damage report. It names the newest earlier backup.
        QCOMPARE(Dialogs->Asked.size(), 1);
        const QString Told = Dialogs->Asked.first();
        QVERIFY2(Told.startsWith("The database file '" + Db + "' is damaged"), qPrintable(Told));
        QVERIFY2(Told.contains("'" + Dir->filePath("Terms_qvdl_backup_20240104_120000.qvdl2") + "'"), qPrintable(Told));
        // No new backup was made and none were pruned, although 2 are to be kept and two already
        // exist.
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files), Before);
    }

    void closeWithoutDatabase()
    {
        QVERIFY(Main->close());
        QVERIFY(Dialogs->Asked.isEmpty());
    }

    // A child with its controls off refuses both its own close and the main window's. The database
    // stays open until the child is enabled again.
    void busyChildKeepsProgramOpen()
    {
        Main->OpenDatabase(NewDb("Terms.qvdl2"), false);
        TfrmBase *Child = MakeMdiChild<TTestChild>(QStringLiteral("frmMultiGlossarySearch"));
        Child->SetControlsEnabled(false);
        QVERIFY(!Main->close());
        QVERIFY(!TestDb().FileName.isEmpty());
        QVERIFY(!Child->MdiSubWindow()->close());
        QVERIFY(Main->OwnedWindows().contains(Child));
        Child->SetControlsEnabled(true);
        QVERIFY(Main->close());
        QVERIFY(TestDb().FileName.isEmpty());
    }

    // Only one glossary index exists at a time. The command shows the existing one; once it has
    // closed, ShowIfOpen reports false and the button makes a new one. Expressions windows can be
    // many, and each later one gets a suffix counting from 1.
    void singleInstanceAndExpressions()
    {
        Main->OpenDatabase(NewDb("Terms.qvdl2"), false);
        QPointer<TfrmBase> First = Main->frmGlossaryIndex;
        QVERIFY(First);
        Main->miFileGlossaryIndex->trigger();
        QCOMPARE(Main->frmGlossaryIndex.data(), First.data());
        QCOMPARE(Main->Log, QStringList{"GlossaryIndex"});
        QVERIFY(First->CloseWindow());
        QVERIFY(!Main->ShowIfOpen(First));
        Main->btnGlossaryIndex->trigger();
        QVERIFY(Main->frmGlossaryIndex && Main->frmGlossaryIndex != First);
        for (int I = 0; I < 3; ++I)
            Main->miFileExpressions->trigger();
        QStringList Names;
        for (TfrmBase *W : Main->OwnedWindows())
            Names << W->Name();
        // Names follow the order of creation: the index, then the plain Expressions name, then _1
        // and _2.
        QCOMPARE(Names, (QStringList{"frmGlossaryIndex", "frmExpressions", "frmExpressions_1", "frmExpressions_2"}));
        QCOMPARE(Main->OwnedWindows().at(1)->HelpContext(), 30);
        QCOMPARE(Main->OwnedWindows().at(2)->HelpContext(), 10);
        QCOMPARE(Main->OwnedWindows().at(0)->HelpContext(), 20);
    }

    // Each window writes its placement under its design name when it closes, so of two Expressions
    // windows the last closed wins: 420 by 310. A new window takes that size. A maximized state
    // comes back maximized; a minimized one comes back as normal.
    void placementRoundTrip()
    {
        Main->show();
        TfrmBase *W = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        TfrmBase *W1 = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        QCOMPARE(W1->Name(), QStringLiteral("frmExpressions_1"));
        W->MdiSubWindow()->resize(400, 300);
        W1->MdiSubWindow()->resize(420, 310);
        QVERIFY(W->CloseWindow());
        QVERIFY(W1->CloseWindow());
        TFormPlacement P;
        LoadFormPlacement(QStringLiteral("frmExpressions"), P);
        QCOMPARE(P.Width, 420);
        QCOMPARE(P.Height, 310);
        // The normal state is stored.
        QCOMPARE(P.WindowState, int(fwsNormal));

        TfrmBase *Again = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        QCOMPARE(Again->MdiSubWindow()->size(), QSize(420, 310));
        Again->MdiSubWindow()->showMaximized();
        QVERIFY(Again->CloseWindow());
        P = TFormPlacement();
        LoadFormPlacement(QStringLiteral("frmExpressions"), P);
        // Maximizing keeps the stored normal size; only the state changes.
        QCOMPARE(P.WindowState, int(fwsMaximized));
        QCOMPARE(P.Width, 420);
        QCOMPARE(P.Height, 310);
        TfrmBase *Max = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        QVERIFY(Max->MdiSubWindow()->isMaximized());
        Max->MdiSubWindow()->showMinimized();
        QVERIFY(Max->CloseWindow());
        // The minimized state is stored as such, yet the next window opens neither minimized nor
        // maximized.
        QCOMPARE(RegReadInteger(rrCurrentUser, "frmExpressions Window State", -1, RegFormsSubKey), int(fwsMinimized));
        TfrmBase *Normal = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        QVERIFY(!Normal->MdiSubWindow()->isMinimized());
        QVERIFY(!Normal->MdiSubWindow()->isMaximized());
        QCOMPARE(Normal->MdiSubWindow()->size(), QSize(420, 310));
        // Minimized after a change of size: the normal size is what stays.
        Normal->MdiSubWindow()->resize(450, 320);
        Normal->MdiSubWindow()->showMinimized();
        QVERIFY(Normal->CloseWindow());
        QCOMPARE(RegReadInteger(rrCurrentUser, "frmExpressions Width", -1, RegFormsSubKey), 450);
        QCOMPARE(RegReadInteger(rrCurrentUser, "frmExpressions Height", -1, RegFormsSubKey), 320);

        // The main window's own placement is stored when it closes.
        Main->resize(700, 500);
        QVERIFY(Main->close());
        QCOMPARE(RegReadInteger(rrCurrentUser, "frmMain Width", -1, RegFormsSubKey), 700);
        QCOMPARE(RegReadInteger(rrCurrentUser, "frmMain Height", -1, RegFormsSubKey), 500);
    }

    void menusAndShortcuts_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Caption");
        QTest::addColumn<QString>("Shortcut");
        const QList<QStringList> Rows = {
            {"miFileOpenDatabase", "&Open Database", "Ctrl+O"},
            {"miFileNewDatabase", "&New Database", "Ctrl+N"},
            {"miFileDatabaseSaveAs", "Database Save &As...", ""},
            {"miFileGlossaryIndex", "&Glossary Index", "Ctrl+G"},
            {"miFileExpressions", "&Expressions", "Ctrl+E"},
            {"miFileMultiGlossarySearch", "&Multi Glossary Search", ""},
            {"miFileSearchAndSortConfigurations", "Search And Sort Configurations", ""},
            {"miFileDefineFontStyles", "Define Font Styles", ""},
            {"miFileExit", "E&xit", ""},
            {"miUtilitiesConfiguration", "&Configuration", ""},
            {"miUtilitiesImportPreviousVersion", "&Previous Version", ""},
            {"miUtilitiesImportFromTextFile", "From &Text File", ""},
            {"miUtilitiesImportFromExcelFile", "From &Excel File", ""},
            {"miUtilitiesImportFromWordFile", "From &Word File", ""},
            {"miUtilitiesExportToTextFile", "To &Text File", ""},
            {"miUtilitiesExportToExcel", "To &Excel", ""},
            {"miUtilitiesExportToWord", "To &Word", ""},
            {"miHelpContents", "&Contents", "F1"},
            {"miHelpSendEmail", "&Send Email", ""},
            {"miHelpCheckForUpdates", "Check For &Updates", ""},
            {"miHelpUploadDatabase", "Upload &Database", ""},
            {"miHelpNews", "&News", ""},
            {"miHelpAbout", "&About", ""},
            {"miWindowCascade", "&Cascade", ""},
            {"miWindowTileHorizontally", "&Horizontally", ""},
            {"miWindowTileVertically", "&Vertically", ""},
            {"btnExit", "Exit The Application", ""},
            {"btnGlossaryIndex", "Glossary Index", ""},
            {"btnExpressions", "Expressions", ""},
            {"btnMultiGlossarySearch", "Multi Glossary Search", ""},
            {"btnImportText", "Import From A Text File", ""},
            {"btnImportExcel", "Import From An Excel File", ""},
            {"btnImportWord", "Import From Word Files", ""},
            {"btnExportText", "Export To A Text File", ""},
            {"btnExportExcel", "Export To An Excel File", ""},
            {"btnExportWord", "Export To Word Files", ""},
        };
        // One row per action, named after it. Toolbar buttons are checked by tooltip, menu items
        // by text, and an empty shortcut means none.
        for (const QStringList &R : Rows)
            QTest::newRow(qPrintable(R[0])) << R[0] << R[1] << R[2];
    }
    void menusAndShortcuts()
    {
        QFETCH(QString, Name);
        QFETCH(QString, Caption);
        QFETCH(QString, Shortcut);
        auto *A = Main->findChild<QAction *>(Name);
        QVERIFY(A);
        if (Name.startsWith("btn"))
            QCOMPARE(A->toolTip(), Caption);
        else
            QCOMPARE(A->text(), Caption);
        // The shortcut is compared as text, so an action with no shortcut must give an empty
        // string.
        QCOMPARE(A->shortcut().toString(), Shortcut);
    }

    void menuOrder()
    {
        // The four menus of the bar itself, before any child menu is merged.
        QCOMPARE(ActionTexts(Main->MenuBar()), (QStringList{"&File", "&Utilities", "&Help", "&Window"}));
        QStringList File;
        for (QAction *A : Main->miFile->actions())
            File << (A->isSeparator() ? QStringLiteral("-") : A->text());
        QCOMPARE(File, (QStringList{"&Open Database", "&New Database", "Database Save &As...", "-", "&Recent Databases",
                                    "-", "&Glossary Index", "&Expressions", "&Multi Glossary Search",
                                    "Search And Sort Configurations", "Define Font Styles", "-", "E&xit"}));
        QStringList Tools;
        for (QAction *A : Main->ToolBarBase->actions())
            Tools << (A->isSeparator() ? QStringLiteral("-") : A->objectName());
        // The two empty entries are toolbar items with no object name, each set between
        // separators.
        QCOMPARE(Tools, (QStringList{"btnExit", "-", "btnGlossaryIndex", "btnExpressions", "btnMultiGlossarySearch",
                                     "-", "", "-", "btnImportText", "btnImportExcel", "btnImportWord", "-", "", "-",
                                     "btnExportText", "btnExportExcel", "btnExportWord"}));
    }

    // The active child's menu is added at the end of the menu bar and removed while a child
    // without one is active. Four entries are the bar's own menus.
    void mergedChildMenu()
    {
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main.get()));
        auto *A = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        A->Menu = new QMenu(QStringLiteral("Expressions Menu"), A);
        auto *B = MakeMdiChild<TTestChild>(QStringLiteral("frmSortConf"));
        Main->MdiArea->setActiveSubWindow(A->MdiSubWindow());
        QCOMPARE(Main->MenuBar()->actions().last(), A->Menu->menuAction());
        Main->MdiArea->setActiveSubWindow(B->MdiSubWindow());
        QCOMPARE(Main->MenuBar()->actions().size(), qsizetype(4));
        Main->MdiArea->setActiveSubWindow(A->MdiSubWindow());
        QCOMPARE(Main->MenuBar()->actions().size(), qsizetype(5));
        QVERIFY(A->CloseWindow());
        // The closed window is deleted later. Delivering the DeferredDelete events now lets the
        // count reflect that deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(Main->MenuBar()->actions().size(), qsizetype(4));
    }

    void tilingArrangesChildren()
    {
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main.get()));
        QList<TfrmBase *> W;
        for (int I = 0; I < 3; ++I)
            W << MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        // The viewport rectangle is read once, before tiling; the checks take it as unchanged.
        const QRect Area = Main->MdiArea->viewport()->rect();
        Main->miWindowTileHorizontally->trigger();
        for (TfrmBase *F : W)
            QCOMPARE(F->MdiSubWindow()->width(), Area.width());
        Main->miWindowTileVertically->trigger();
        for (TfrmBase *F : W)
            QCOMPARE(F->MdiSubWindow()->height(), Area.height());
        Main->miWindowCascade->trigger();
        // Cascading moves the first two windows apart.
        QVERIFY(W[0]->MdiSubWindow()->pos() != W[1]->MdiSubWindow()->pos());
    }

    void setAllWindowsEnabled()
    {
        TfrmBase *A = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        Main->SetAllWindowsEnabled(false);
        // Off: the main window and each child's subwindow are disabled.
        QVERIFY(!Main->isEnabled());
        QVERIFY(!A->MdiSubWindow()->isEnabled());
        Main->SetAllWindowsEnabled(true);
        QVERIFY(Main->isEnabled());
        // Enabling again restores both the main window and the child.
        QVERIFY(A->isEnabled());
    }

    void pendingEditsPostFirstCreated()
    {
        // Two children, each with an in-memory table holding one appended, unposted row.
        auto *A = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        auto *B = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        TDbMemTable TA, TB;
        for (TDbMemTable *T : {&TA, &TB}) {
            T->AddField(QStringLiteral("Name"), TFieldType::ftWideString, 20);
            T->CreateDataSet();
            T->Append();
            T->SetCurrentValue(T->FieldByName(QStringLiteral("Name")), QStringLiteral("x"));
        }
        A->Pending = &TA;
        B->Pending = &TB;
        // Called on B, it posts A's row and not B's: the child made first has its edit posted. The
        // main window's call then posts B's remaining row.
        B->PostPendingEdits();
        QCOMPARE(TA.State(), dsBrowse);
        QCOMPARE(TB.State(), dsInsert);
        Main->PostPendingEdits();
        QCOMPARE(TB.State(), dsBrowse);
    }

    void refusedPostIsNotRetriedOnActivation()
    {
        Main->show();
        QApplication::setActiveWindow(Main.get());
        QVERIFY(QTest::qWaitForWindowActive(Main.get()));
        auto *A = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        // Builds a one-field table and appends a row with a value, leaving it in insert state.
        const auto NewRow = [](TDbMemTable &T) {
            T.AddField(QStringLiteral("Name"), TFieldType::ftWideString, 20);
            T.CreateDataSet();
            T.Append();
            T.SetCurrentValue(T.FieldByName(QStringLiteral("Name")), QStringLiteral("x"));
        };
        // An activation right after the program became active posts nothing: wait until
        // one posts a row that can be stored.
        TDbMemTable Probe;
        NewRow(Probe);
        A->Pending = &Probe;
        // qWaitFor keeps calling the lambda until it is true or time runs out, so the test fails
        // if no activation ever posts the row.
        QVERIFY(QTest::qWaitFor([&] {
            Main->Activated();
            return Probe.State() == dsBrowse;
        }));
        TDbMemTable T;
        NewRow(T);
        int Tries = 0;
        // Every post attempt throws and is counted, so retries can be seen.
        T.BeforePost = [&](TDbDataSet &) {
            ++Tries;
            throw Exception(QStringLiteral("Refused"));
        };
        A->Pending = &T;
        // The refusal reaches the user as one error box with the exception's text.
        Dialogs->Expect("Refused", mrOk, mbOK, -2, mtError);
        Main->Activated();
        QCOMPARE(Tries, 1);
        QCOMPARE(T.State(), dsInsert);
        // The activation that comes back from the box posts nothing.
        Main->Activated();
        // Neither the main window's activation nor the child's tries the same row again.
        A->Activated();
        QCOMPARE(Tries, 1);
        // Once the row changes, the next activation posts again.
        T.SetCurrentValue(T.FieldByName(QStringLiteral("Name")), QStringLiteral("y"));
        // With the hook cleared, the changed row can be posted.
        T.BeforePost = nullptr;
        Main->Activated();
        QCOMPARE(T.State(), dsBrowse);
    }

    // No uploads nothing. Yes hands the open file to ShowUploadDatabase while no database is open,
    // then reopens the same database.
    void uploadClosesAndReopens()
    {
        const QString Db = NewDb("Terms.qvdl2");
        Main->OpenDatabase(Db, false);
        CloseOwned();
        const QString Question = QStringLiteral(
            "Are You Sure You Want To Upload Your Current Database For Review?  Note That It May Take A Long Time "
            "Depending On Your Internet Connection.");
        Dialogs->Expect(Question, mrNo, mbYes | mbNo, mrYes, mtConfirmation);
        Main->miHelpUploadDatabase->trigger();
        QCOMPARE(Main->UploadedName, QString());
        Dialogs->Expect(Question, mrYes);
        Main->miHelpUploadDatabase->trigger();
        QCOMPARE(Main->UploadedName, Db);
        QCOMPARE(Main->DatabaseDuringUpload, QString());
        QCOMPARE(TestDb().FileName, Db);
    }

    // No position is stored: the main window opens at the centre of the screen, never off its work area.
    void openedAtScreenCentre()
    {
        const QRect Area = Main->screen()->availableGeometry();
        const QRect Frame = Main->frameGeometry();
        QVERIFY(Frame.top() >= Area.top());
        QVERIFY(Frame.left() >= Area.left());
        // Within one pixel, to allow for rounding with odd sizes.
        QVERIFY(qAbs(Frame.center().y() - Area.center().y()) <= 1);
        // A frame wider than the work area cannot be centred across it, so it is held at the left
        // edge instead.
        if (Frame.width() <= Area.width())
            QVERIFY(qAbs(Frame.center().x() - Area.center().x()) <= 1);
        else
            QCOMPARE(Frame.left(), Area.left());
    }

    // Windows opened at the main window's default size lie wholly inside its MDI area.
    void childWindowsFitTheArea()
    {
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main.get()));
        TfrmBase *Wide = MakeMdiChild<TTestChild>(QStringLiteral("frmGlossaryIndex"));
        TfrmBase *Second = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        // 800 wide; the width check after FitIntoMdiArea shows the window was moved into the area,
        // not shrunk.
        Second->MdiSubWindow()->resize(800, 335);
        Main->FitIntoMdiArea(Second->MdiSubWindow());
        const QRect Area = Main->MdiArea->contentsRect();
        for (TfrmBase *W : {Wide, Second}) {
            const QRect G = W->MdiSubWindow()->geometry();
            // Geometry is in the area's coordinates, so it is compared with a rectangle at the
            // origin with the contents size.
            QVERIFY2(QRect(QPoint(0, 0), Area.size()).contains(G),
                     qPrintable(W->Name() + QStringLiteral(" %1,%2 %3x%4").arg(G.x()).arg(G.y()).arg(G.width()).arg(G.height())));
        }
        QCOMPARE(Second->MdiSubWindow()->width(), 800);
        CloseOwned();
    }

    // Help > Contents (F1) opens the help at the active window's topic; on a Mac the PDF instead.
    void helpContentsAtActiveWindow()
    {
        Main->show();
        Main->miHelpContents->trigger();
        QVERIFY(THelpWindow::Instance());
        // With no child, topic 10 is shown. With two children, the last made, the Expressions
        // window, is active and gives 30.
        QCOMPARE(THelpWindow::Instance()->Browser()->source(), HelpTopicUrl(10));
        QVERIFY(THelpWindow::Instance()->isVisible());

        MakeMdiChild<TTestChild>(QStringLiteral("frmGlossaryIndex"));
        MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
        Main->miHelpContents->trigger();
        QCOMPARE(THelpWindow::Instance()->Browser()->source(), HelpTopicUrl(30));

        // With the Mac flag, help is a PDF file instead of the help window.
        WriteRunningOnAMac(true);
        QVERIFY(HelpFileName().endsWith(".pdf"));
        // The PDF sits beside the test program: one left by an interrupted run goes first.
        QFile::remove(HelpFileName());
        // A missing PDF gives an information box naming the file.
        Dialogs->Expect("The Help File '" + HelpFileName() + "' Was Not Found.", mrOk, mbOK, -2, mtInformation);
        Main->miHelpContents->trigger();
        QFile Pdf(HelpFileName());
        QVERIFY(Pdf.open(QIODevice::WriteOnly));
        Pdf.close();
        // The scope guard deletes the empty PDF however the test ends.
        const auto Remove = qScopeGuard([&] { Pdf.remove(); });
        Main->miHelpContents->trigger();
        // With the file present, it is handed to the document opener; no box is shown.
        QCOMPARE(Dialogs->OpenedDocuments, QStringList{HelpFileName()});
        CloseOwned();
    }

    // With the option on, a minimized main window comes back at once (its MDI children
    // still minimize); with it off, it stays minimized.
    void minimizeFollowsTheMacOption_data()
    {
        QTest::addColumn<bool>("Disabled");
        QTest::newRow("option on") << true;
        QTest::newRow("option off") << false;
    }
    void minimizeFollowsTheMacOption()
    {
        QFETCH(bool, Disabled);
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main.get()));
        TestDb().Config.DisableMinimizeOnMac = Disabled;
        // Attached before the minimize, so its report is caught.
        TReportedStates Reported(Main->windowHandle());
        Main->showMinimized();
        // The window system reports the minimize; with the option on, the window comes
        // back and that is reported too.
        QTRY_VERIFY(Reported.Any(Qt::WindowMinimized)
                    && (!Disabled || (!Main->isMinimized() && !(Reported.Last() & Qt::WindowMinimized))));
        // What the program does about the reports (a restore it posts) is done before the check.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Main->isMinimized(), !Disabled);
        if (Disabled) {
            // With the option on, a child still minimizes.
            TfrmBase *Child = MakeMdiChild<TTestChild>(QStringLiteral("frmExpressions"));
            Child->MdiSubWindow()->showMinimized();
            QVERIFY(Child->MdiSubWindow()->isMinimized());
        }
    }

    // Remembering the last folder is a convenience: a settings store that cannot be
    // written does not stop an open; the failure is reported once per streak, and
    // writes the user asks for still report theirs.
    void unwritableSettingsDoNotStopTheOpen()
    {
        const QString First = NewDb("First.qvdl2");
        const QString Second = NewDb("Second.qvdl2");
        const QString Third = NewDb("Third.qvdl2");
        Main->OpenDatabase(First, false);
        QCOMPARE(TestDb().FileName, First);
        const QString Store = QSettings(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE")).fileName();
        // Replaces the settings file with a folder of the same name, so writes to it fail.
        const auto BreakStore = [&] {
            QFile::remove(Store);
            QVERIFY(QDir().mkpath(Store));
        };
        // Removes that folder however the test ends, so later tests have a store they can write.
        auto Restore = qScopeGuard([&] { QDir(Store).removeRecursively(); });
        const QString Refused = QStringLiteral("Unable To Write Setting 'Last Database Path'.\rAccess Denied.");

        // At start-up the failure is shown once (the store reads as empty, so no FTP
        // server is set and the update and news checks are not offered).
        BreakStore();
        Dialogs->Expect(Refused, mrOk, mbOK, -2, mtWarning);
        Main->Arguments = QStringList{Second};
        Main->StartUpSequence();
        QCOMPARE(TestDb().FileName, Second);
        QCOMPARE(Main->Caption(), QStringLiteral("Quovadrel UE - Second.qvdl2"));
        QVERIFY(CommandsEnabled());
        QVERIFY(Main->frmGlossaryIndex);
        Dialogs->VerifyDone();

        CloseOwned();
        Main->OpenDatabase(Third, false);
        QCOMPARE(TestDb().FileName, Third);
        // Still one message: the second failed write in the streak is not shown.
        QCOMPARE(Dialogs->Asked.size(), 1);
        // A write the user asks for throws, rather than being silenced like the folder setting.
        QVERIFY_THROWS_EXCEPTION(Exception, WriteOfficePackage(2));

        // A write that succeeds ends the streak: the next failure is reported again.
        QVERIFY(QDir(Store).removeRecursively());
        Main->OpenDatabase(First, false);
        // The write succeeded and stored First's folder in cleaned form.
        QCOMPARE(ReadLastDatabasePath(), QDir::cleanPath(Dir->path()));
        QCOMPARE(Dialogs->Asked.size(), 1);
        BreakStore();
        Dialogs->Expect(Refused, mrOk, mbOK, -2, mtWarning);
        Main->OpenDatabase(Second, false);
        QCOMPARE(TestDb().FileName, Second);
    }

    void exitCommandCloses()
    {
        Main->show();
        QSignalSpy Closed(Main.get(), &TfrmMain::MainWindowClosed);
        // The toolbar Exit closes the main window once and hides it.
        Main->btnExit->trigger();
        QCOMPARE(Closed.size(), 1);
        QVERIFY(!Main->isVisible());
    }

private:
    // Creates a database file of that name in Dir and returns the path the test database later
    // reports.
    QString NewDb(const QString &Name) { return NewDatabaseFile(*Dir, Name); }
    // True only when all five sampled commands are on. False means at least one is off, not that
    // all are; tests that need all off check them one by one.
    bool CommandsEnabled() const
    {
        return Main->miFileGlossaryIndex->isEnabled() && Main->miUtilities->menuAction()->isEnabled()
               && Main->btnExpressions->isEnabled() && Main->btnImportText->isEnabled()
               && Main->miFileDatabaseSaveAs->isEnabled();
    }
    // Asks each owned window to close and ignores the result, so a busy window stays.
    void CloseOwned()
    {
        for (TfrmBase *W : Main->OwnedWindows())
            W->CloseWindow();
    }

};

QV_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
