// The database session without any window (a QCoreApplication, so none could be
// made): the open sequence and its fallbacks, New Database, Database Save As, the
// recent list and the backup copies at the end, on real database files. The
// session's hooks write a log, which shows what an owner is told and when.

#include "tests/common/DiskConditions.h"
#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/DatabaseSession.h"
#include "data/ExpSchema.h"
#include "data/ExpTable.h"
#include "data/db/BackupNames.h"
#include "data/db/DbConnection.h"
#include "data/Func.h"
#include "data/Global.h"
#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {

const QString WelcomeMessage =
    QStringLiteral("To Create A New Database For Yourself, Simply Select New Database Off Of The File Menu.");
const QString BackupWarning =
    QStringLiteral("You Have Opened Up A Backup Database.  If You Want To Use This Database, You Should Choose "
                   "'Database Save As...' Off Of The File Menu And Save It As Something Else.");
const QString Overwrite = QStringLiteral("Database Already Exists.  Do You Want To Overwrite It?");
const QString OverItself =
    QStringLiteral("The Database Cannot Be Saved Over Itself.  Please Choose Another File Name.");
const QString PleaseWait = QStringLiteral("Making A Database Backup, Please Wait ...");
const QDateTime Now(QDate(2024, 3, 15), QTime(9, 30, 5));

} // namespace

class TestDatabaseSession : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QSettings(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE")).clear();
        Dir = std::make_unique<QTemporaryDir>();
        Dialogs = std::make_unique<TScriptedDialogs>();
        Log.clear();
        Refuse = false;
        Session = std::make_unique<TDatabaseSession>();
        SessionScope = std::make_unique<TTestSessionScope>(*Session);
        Session->Clock = [] { return Now; };
        Session->CheckOpenWindows = [this](const QString &Refusal) {
            Log << "Guard:" + Refusal;
            return Refuse;
        };
        Session->OnClosed = [this] { Log << QStringLiteral("Closed"); };
        Session->OnOpened = [this](const QString &F) { Log << "Opened:" + QFileInfo(F).fileName(); };
        Session->OnRecentListRead = [this](const QString &F) { Log << "Recent:" + QFileInfo(F).fileName(); };
        Session->OnOpenFinished = [this] { Log << "Finished:" + QFileInfo(TestDb().FileName).fileName(); };
        Session->OnStatus = [this](const QString &T) { Log << "Status:" + QString(T).replace(Dir->path(), "~"); };
        Session->OnPleaseWait = [this](const QString &T) { Log << "Wait:" + T; };
    }

    void cleanup()
    {
        Dialogs->VerifyDone();
        Session->Database.Reset();
        SessionScope.reset();
        Session.reset();
        Dialogs.reset();
        Dir.reset();
        QFile::remove(DocumentsFolder() + QStringLiteral("Sample.qvdl2"));
    }

    // ---- Opening ---------------------------------------------------------------

    void open_data()
    {
        QTest::addColumn<QString>("Argument"); // "<none>": empty
        QTest::addColumn<QString>("Newest");   // the newest recent entry
        QTest::addColumn<bool>("Welcome");
        QTest::addColumn<QString>("Chosen");   // the Open Database dialog's answer
        QTest::addColumn<QString>("Sample");   // made in the documents folder
        QTest::addColumn<QStringList>("Questions");
        QTest::addColumn<QString>("Opened");
        QTest::addColumn<QStringList>("Told"); // the hooks' log
        const QString Refusal = "Guard:" + OpenDatabaseRefusal;
        QTest::newRow("existing file")
            << "A.qvdl2" << "" << false << "" << "" << QStringList() << "A.qvdl2"
            << QStringList{"Closed", "Opened:A.qvdl2", "Recent:A.qvdl2", "Finished:A.qvdl2"};
        QTest::newRow("no name: the newest recent entry")
            << "<none>" << "A.qvdl2" << true << "" << "" << QStringList() << "A.qvdl2"
            << QStringList{"Closed", "Opened:A.qvdl2", "Recent:A.qvdl2", "Finished:A.qvdl2"};
        QTest::newRow("missing file: the Open Database dialog")
            << "Missing.qvdl2" << "" << false << "A.qvdl2" << "" << QStringList() << "A.qvdl2"
            << QStringList{"Closed", Refusal, "Closed", "Opened:A.qvdl2", "Recent:A.qvdl2", "Finished:A.qvdl2",
                           "Finished:A.qvdl2"};
        QTest::newRow("missing file, dialog cancelled")
            << "Missing.qvdl2" << "" << false << "" << "" << QStringList() << ""
            << QStringList{"Closed", Refusal, "Finished:"};
        QTest::newRow("a folder is no file") << "Sub.qvdl2" << "" << false << "" << "" << QStringList() << ""
                                             << QStringList{"Closed", Refusal, "Finished:"};
        QTest::newRow("welcome without a sample") << "<none>" << "" << true << "" << "" << QStringList{WelcomeMessage} << ""
                                                  << QStringList{"Closed", "Finished:"};
        QTest::newRow("welcome: vanished newest entry, sample")
            << "<none>" << "Gone.qvdl2" << true << "" << "Sample.qvdl2" << QStringList{WelcomeMessage} << "Sample.qvdl2"
            << QStringList{"Closed", "Closed", "Opened:Sample.qvdl2", "Recent:Sample.qvdl2", "Finished:Sample.qvdl2",
                           "Finished:Sample.qvdl2"};
        QTest::newRow("backup copy warns")
            << "A_qvdl_backup_20240101_000000.qvdl2" << "" << false << "" << "" << QStringList{BackupWarning}
            << "A_qvdl_backup_20240101_000000.qvdl2"
            << QStringList{"Closed", "Opened:A_qvdl_backup_20240101_000000.qvdl2",
                           "Recent:A_qvdl_backup_20240101_000000.qvdl2",
                           "Finished:A_qvdl_backup_20240101_000000.qvdl2"};
        QTest::newRow("vanished backup copy: no warning for the sample")
            << "<none>" << "Gone_qvdl_backup_20240101_000000.qvdl2" << true << "" << "Sample.qvdl2"
            << QStringList{WelcomeMessage} << "Sample.qvdl2"
            << QStringList{"Closed", "Closed", "Opened:Sample.qvdl2", "Recent:Sample.qvdl2", "Finished:Sample.qvdl2",
                           "Finished:Sample.qvdl2"};
    }
    void open()
    {
        QFETCH(QString, Argument);
        QFETCH(QString, Newest);
        QFETCH(bool, Welcome);
        QFETCH(QString, Chosen);
        QFETCH(QString, Sample);
        QFETCH(QStringList, Questions);
        QFETCH(QString, Opened);
        QFETCH(QStringList, Told);
        for (const QString &Name : {QStringLiteral("A.qvdl2"), QStringLiteral("A_qvdl_backup_20240101_000000.qvdl2")})
            NewDb(Name);
        QDir(Dir->path()).mkdir("Sub.qvdl2");
        if (!Sample.isEmpty())
            QVERIFY(MakeDatabaseFile(DocumentsFolder() + Sample));
        if (!Newest.isEmpty())
            WriteRecentDatabase(1, Dir->filePath(Newest));
        if (!Chosen.isEmpty())
            Dialogs->ExpectFileName(Dir->filePath(Chosen));
        for (const QString &Q : Questions)
            Dialogs->Expect(Q, mrOk, mbOK, -2, Q == WelcomeMessage ? mtInformation : mtWarning);
        TestDb().Config.DatabaseVersionForNewDatabases = 7;
        WriteDatabaseVersionForNewDatabases(0);

        Session->OpenDatabase(Argument == "<none>" ? QString() : Dir->filePath(Argument), Welcome);

        QCOMPARE(QFileInfo(TestDb().FileName).fileName(), Opened);
        QCOMPARE(Log, Told);
        QCOMPARE(Session->RecentList.size(), qsizetype(RecentDatabaseCount));
        // The stored format for New Database comes with an open database's settings, and
        // from the user's settings when the sequence ends with nothing open.
        QCOMPARE(TestDb().Config.DatabaseVersionForNewDatabases, 0);
    }

    // A file that is no database at all, or a SQLite database of another program, is
    // called so, with nothing about backup copies (it never was a database to have any),
    // and SQLite never writes to it; a database whose bytes were damaged is still called
    // damaged, and so is a file whose schema cannot be read. A SQLite file with one of the
    // program's tables, its name in any case, is taken for one of its databases, which
    // lacks the others. The sequence stops either way.
    void openNotADatabase_data()
    {
        // "random": random bytes; "database, " + damage: a damaged database; "sqlite: " +
        // statements: a SQLite file made by them
        QTest::addColumn<QString>("Content");
        QTest::addColumn<QString>("Said"); // after the open's lead; "~": the file
        const QString NotADatabase = QStringLiteral("The file '~' is not a Quovadrel UE database: ");
        const QString NoDatabaseFile = NotADatabase + QStringLiteral("it is not a database file.");
        const QString NotOurs = NotADatabase + QStringLiteral("it holds no glossaries of this program.");
        // The folder holds no backup copy.
        const QString Damaged =
            QStringLiteral("The database file '~' is damaged, so its data cannot be read or changed safely. There is "
                           "no backup copy of it in its folder.");
        const auto Case = [](const char *Name, const QString &Content, const QString &Said) {
            QTest::newRow(Name) << Content << Said;
        };
        Case("empty file", QString(), NotADatabase + QStringLiteral("it is empty."));
        Case("text file", QStringLiteral("Animals\nEnglish\tFrench\ncat\tchat\n"), NoDatabaseFile);
        Case("one letter, a page of it", QString(4096, QLatin1Char('x')), NoDatabaseFile);
        Case("random bytes", QStringLiteral("random"), NoDatabaseFile);
        Case("the start of the header only", QStringLiteral("SQLite format"), NoDatabaseFile);
        Case("database, header text zeroed", QStringLiteral("database, magic"), Damaged);
        Case("database, cut to its first page", QStringLiteral("database, truncated"), Damaged);
        Case("SQLite file of another program", QStringLiteral("sqlite: create table Notes (cText)"), NotOurs);
        Case("SQLite file with a program's table name in another case",
             QStringLiteral("sqlite: create table Notes (cText); create table fontStyles (cName)"),
             QStringLiteral("no such table: CONFIG"));
        Case("SQLite file without tables", QStringLiteral("sqlite: pragma user_version = 7"), NotOurs);
        Case("SQLite file of another program, schema malformed",
             QStringLiteral("sqlite: create table Notes (cText); pragma writable_schema = on; update sqlite_master set "
                            "sql = 'create table Notes (' where name = 'Notes'"),
             Damaged);
    }
    void openNotADatabase()
    {
        QFETCH(QString, Content);
        QFETCH(QString, Said);
        const bool Damaged = Said.startsWith(QStringLiteral("The database file '~' is damaged"));
        const QString Good = NewDb("Good.qvdl2");
        const QString Bad = Dir->filePath("Broken.qvdl2");
        QByteArray Bytes;
        if (Content == "random") {
            QRandomGenerator Random(7);
            for (int I = 0; I < 8192; ++I)
                Bytes.append(char(Random.bounded(256)));
        } else if (Damaged) {
            NewDb("Broken.qvdl2");
            Bytes = ReadFile(Bad);
            if (Content.endsWith("magic"))
                Bytes.replace(0, 16, QByteArray(16, '\0'));
            else
                Bytes.truncate(quint8(Bytes.at(16)) << 8 | quint8(Bytes.at(17))); // the page size
        } else if (Content.startsWith("sqlite: ")) {
            Bytes = SQLiteFileOf(Content.mid(8).split("; "));
            QVERIFY(!Bytes.isEmpty());
        } else {
            Bytes = Content.toUtf8();
        }
        WriteFile(Bad, Bytes);
        WriteRecentDatabase(1, Good);
        Session->OpenDatabase(Good, false);
        Log.clear();

        const QString Error = ErrorOf([&] { Session->OpenDatabase(Bad, false); });
        QCOMPARE(Error, "Problem Opening Database '" + Bad + "'.\r" + QString(Said).replace('~', Bad));
        QCOMPARE(Error.contains("backup"), Damaged);
        QCOMPARE(TestDb().DamageMetIn(Bad), Damaged);
        QCOMPARE(ReadFile(Bad), Bytes);
        QVERIFY(TestDb().FileName.isEmpty());
        QVERIFY(TestDb().Connection == nullptr);
        // The menu is rebuilt and the owner is back in its no-database state; the sequence stops.
        QCOMPARE(Log, (QStringList{"Closed", "Recent:Broken.qvdl2", "Closed"}));
        QCOMPARE(Session->RecentMenuEntries(Bad), QList<int>{0});
        QCOMPARE(ReadRecentDatabases().value(0), Good);
    }

    // A database cut short (a copy or a disk that stopped before its end) reads the bytes
    // it lacks as zeros, without an error: it opens, and the user is told that it is
    // damaged once, before working on it; the run counts as having met damage. Bytes after
    // the pages that its header counts are never read: such a file is sound.
    void openCutShortOrLonger_data()
    {
        QTest::addColumn<int>("Change"); // bytes added to the file's end; negative: taken off
        QTest::addColumn<bool>("Damaged");
        QTest::newRow("100 bytes appended") << 100 << false;
        QTest::newRow("cut short by 3000 bytes") << -3000 << true;
    }
    void openCutShortOrLonger()
    {
        QFETCH(int, Change);
        QFETCH(bool, Damaged);
        const QString Db = NewDb(QStringLiteral("Terms.qvdl2"));
        Session->OpenDatabase(Db, false);
        const int GlosNum = NewGlossary(QStringLiteral("Terms"), {QStringLiteral("English"), QStringLiteral("French")});
        QList<QStringList> Rows;
        for (int I = 1; I <= 300; ++I)
            Rows << QStringList{QStringLiteral("term %1").arg(I), QStringLiteral("terme %1").arg(I)};
        AddExpressionRows(GlosNum, Rows);
        Session->CloseDatabase();
        QByteArray Bytes = ReadFile(Db);
        if (Change > 0)
            Bytes.append(QByteArray(Change, 'x'));
        else
            Bytes.chop(-Change);
        WriteFile(Db, Bytes);
        Dialogs->OnAsked = [this](const QString &) { Log << QStringLiteral("Told"); };
        if (Damaged)
            Dialogs->Expect(QStringLiteral("The database file '") + Db
                                + QStringLiteral("' is damaged, so its data cannot be read or changed safely. There "
                                                 "is no backup copy of it in its folder."),
                            mrOk, mbOK, -2, mtError);
        Log.clear();

        Session->OpenDatabase(Db, false);

        QCOMPARE(TestDb().FileName, Db);
        QStringList Told{"Closed", "Opened:Terms.qvdl2", "Recent:Terms.qvdl2", "Finished:Terms.qvdl2"};
        if (Damaged)
            Told.insert(3, QStringLiteral("Told"));
        QCOMPARE(Log, Told);
        QCOMPARE(TestDb().DamageMetIn(Db), Damaged);
        // The rows are there as far as the file holds them: those of the pages cut off read blank.
        auto E = MakeTable<TExpTable>(TestDb(), GlosNum);
        QVERIFY(E->OpenAll());
        const TDbField *English = E->DataSet->FieldByName(ExpFieldName(1));
        QSet<QString> Terms;
        for (const QStringList &Row : std::as_const(Rows))
            Terms << Row.first();
        int Read = 0;
        for (int Row = 0; Row < E->DataSet->RecordCount(); ++Row)
            if (Terms.remove(E->DataSet->ValueAt(Row, English).toString()))
                ++Read;
        if (Damaged)
            QVERIFY2(Read > 0 && Read < 300, qPrintable(QString::number(Read)));
        else
            QCOMPARE(Read, 300);
        QCOMPARE(TestDb().DamageMetIn(Db), Damaged);
    }

    // ---- The commands' guard ---------------------------------------------------

    void guardStopsCommand_data()
    {
        QTest::addColumn<int>("Command");
        QTest::addColumn<QString>("Refusal");
        QTest::newRow("Open Database") << 0 << OpenDatabaseRefusal;
        QTest::newRow("New Database")
            << 1 << "You Cannot Create A New Database Until All Other Quovadrel Windows Are Closed!";
        QTest::newRow("Database Save As")
            << 2 << "You Cannot Do Database Save As Until All Other Quovdarel Windows Are Closed!!";
    }
    void guardStopsCommand()
    {
        QFETCH(int, Command);
        QFETCH(QString, Refusal);
        const QString Db = NewDb("Terms.qvdl2");
        Session->OpenDatabase(Db, false);
        Log.clear();
        Refuse = true;
        Dialogs->ExpectFileName(Dir->filePath("Other.qvdl2"));
        RunCommand(Command);
        QCOMPARE(Log, QStringList{"Guard:" + Refusal});
        QCOMPARE(TestDb().FileName, Db);
        QVERIFY(!QFile::exists(Dir->filePath("Other.qvdl2")));
    }

    // ---- New Database ----------------------------------------------------------

    void newDatabase_data()
    {
        QTest::addColumn<int>("Version");
        QTest::addColumn<QString>("Typed");
        QTest::addColumn<QString>("Made"); // "": none
        QTest::newRow("no extension: the default one") << 1 << "Fresh" << "Fresh.qvdl2";
        QTest::newRow("extension in another case") << 1 << "Fresh.QVDL2" << "Fresh.QVDL2";
        QTest::newRow("in a folder with a dot") << 1 << "a.b/Fresh" << "a.b/Fresh.qvdl2";
    }
    void newDatabase()
    {
        QFETCH(int, Version);
        QFETCH(QString, Typed);
        QFETCH(QString, Made);
        QDir(Dir->path()).mkdir("a.b");
        const QString Old = NewDb("Old.qvdl2");
        Session->OpenDatabase(Old, false);
        Log.clear();
        TestDb().Config.DatabaseVersionForNewDatabases = Version;
        Dialogs->ExpectFileName(Dir->filePath(Typed));
        Session->NewDatabase();
        const QString Path = Dir->filePath(Made);
        QCOMPARE(TestDb().FileName, Path);
        QCOMPARE(Scalar("select count(*) from SORTCONF").toInt(), 17);
        const QString Name = QFileInfo(Path).fileName();
        QCOMPARE(Log, (QStringList{"Guard:You Cannot Create A New Database Until All Other Quovadrel Windows Are Closed!",
                                   "Closed", "Status:Creating Database ~/" + Made, "Closed", "Opened:" + Name,
                                   "Recent:" + Name, "Finished:" + Name, "Status:"}));
        // The new file entered the list when it was made, after the database closed for it.
        QCOMPARE(ReadRecentDatabases().mid(0, 2), (QStringList{Path, Old}));
    }

    // A start-up that opened nothing (a file that is not there and the Open Database
    // dialog cancelled, or a file that cannot be opened) leaves New Database the user's
    // format: version 2 unless the user chose version 1, which cannot be made here.
    void newDatabaseAfterNothingOpened_data()
    {
        QTest::addColumn<QString>("Start");
        QTest::addColumn<int>("Setting");  // "Database Version For New Databases"; -1: never set
        QTest::addColumn<QString>("Made"); // what typing "Fresh" makes; "": nothing
        QTest::addColumn<QString>("Told");
        const QString NotHere =
            QStringLiteral("Version 1 Databases (.qvdl) Cannot Be Created On This System: It Has No Access Database "
                           "Driver That Can Write Them.  To Create A New Database, Set 'Database Version For New "
                           "Databases' To 2 In Configuration.");
        QTest::newRow("missing file, dialog cancelled") << "Missing.qvdl2" << -1 << "Fresh.qvdl2"
                                                        << "";
        QTest::newRow("file that cannot be opened") << "Broken.qvdl2" << -1 << "Fresh.qvdl2"
                                                    << "";
        QTest::newRow("missing file, version 2 chosen") << "Missing.qvdl2" << 1 << "Fresh.qvdl2"
                                                        << "";
        QTest::newRow("missing file, version 1 chosen") << "Missing.qvdl2" << 0 << "" << NotHere;
        QTest::newRow("file that cannot be opened, version 1 chosen") << "Broken.qvdl2" << 0 << "" << NotHere;
    }
    void newDatabaseAfterNothingOpened()
    {
        QFETCH(QString, Start);
        QFETCH(int, Setting);
        QFETCH(QString, Made);
        QFETCH(QString, Told);
        if (Setting >= 0)
            WriteDatabaseVersionForNewDatabases(Setting);
        WriteFile(Dir->filePath("Broken.qvdl2"), QByteArray(4096, 'x'));
        const QString Error = ErrorOf([&] { Session->OpenDatabase(Dir->filePath(Start), false); });
        QCOMPARE(Error.isEmpty(), Start == "Missing.qvdl2");
        QVERIFY(TestDb().FileName.isEmpty());

        Dialogs->ExpectFileName(Dir->filePath("Fresh"));
        if (!Told.isEmpty())
            Dialogs->Expect(Told, mrOk, mbOK, -2, mtError);
        Session->NewDatabase();
        QCOMPARE(QFileInfo(TestDb().FileName).fileName(), Made);
        QCOMPARE(QDir(Dir->path()).entryList({"Fresh*"}, QDir::Files),
                 Made.isEmpty() ? QStringList() : QStringList{Made});
    }

    void newDatabaseRefused_data()
    {
        QTest::addColumn<int>("Version");
        QTest::addColumn<QString>("Typed");
        QTest::addColumn<QString>("Message"); // "": the dialog was cancelled
        QTest::newRow("cancelled") << 1 << "" << "";
        QTest::newRow("version 1 offers .qvdl") << 0 << "New.txt" << "Database must be saved with extension .qvdl.";
        QTest::newRow("version 2 wants .qvdl2") << 1 << "New.QVDL" << "Database must be saved with extension .qvdl2.";
        QTest::newRow("version 1 refuses .qvdl2") << 0 << "New.qvdl2" << "Database must be saved with extension .qvdl.";
        QTest::newRow("a trailing dot is an extension") << 1 << "New." << "Database must be saved with extension .qvdl2.";
    }
    void newDatabaseRefused()
    {
        QFETCH(int, Version);
        QFETCH(QString, Typed);
        QFETCH(QString, Message);
        const QString Db = NewDb("Terms.qvdl2");
        Session->OpenDatabase(Db, false);
        Log.clear();
        TestDb().Config.DatabaseVersionForNewDatabases = Version;
        if (!Typed.isEmpty())
            Dialogs->ExpectFileName(Dir->filePath(Typed));
        if (!Message.isEmpty())
            Dialogs->Expect(Message, mrOk, mbOK, -2, mtError);
        Session->NewDatabase();
        QCOMPARE(TestDb().FileName, Db);
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files), QStringList{"Terms.qvdl2"});
        QCOMPARE(Log.last(), QStringLiteral("Status:"));
    }

    void newDatabaseOverwrite_data()
    {
        QTest::addColumn<bool>("OverOpen"); // the existing file is the open database
        QTest::addColumn<int>("Answer");
        QTest::newRow("No keeps the file") << false << int(mrNo);
        QTest::newRow("Yes replaces the file") << false << int(mrYes);
        QTest::newRow("No keeps the open database") << true << int(mrNo);
        QTest::newRow("Yes replaces the open database") << true << int(mrYes);
    }
    void newDatabaseOverwrite()
    {
        QFETCH(bool, OverOpen);
        QFETCH(int, Answer);
        const QString Db = NewDb("Terms.qvdl2");
        const QString Target = OverOpen ? Db : Dir->filePath("Target.qvdl2");
        if (!OverOpen)
            WriteFile(Target, "keep me");
        Session->OpenDatabase(Db, false);
        if (OverOpen)
            NewGlossary("Kept", {"English"});
        TestDb().Config.DatabaseVersionForNewDatabases = 1;
        Dialogs->ExpectFileName(Target);
        Dialogs->Expect(Overwrite, Answer, mbYes | mbNo, mrNo, mtInformation);
        Session->NewDatabase();
        if (Answer == mrNo) {
            QCOMPARE(TestDb().FileName, Db);
            if (OverOpen)
                QCOMPARE(Scalar("select count(*) from GLOS").toInt(), 1);
            else
                QCOMPARE(ReadFile(Target), QByteArray("keep me"));
        } else {
            QCOMPARE(TestDb().FileName, Target);
            QCOMPARE(Scalar("select count(*) from GLOS").toInt(), 0);
        }
    }

    void newDatabaseFailedCreate()
    {
        const QString Db = NewDb("Terms.qvdl2");
        Session->OpenDatabase(Db, false);
        Log.clear();
        TestDb().Config.DatabaseVersionForNewDatabases = 1;
        Dialogs->ExpectFileName(Dir->filePath("no/such/folder/New.qvdl2"));
        const QString Error = ErrorOf([&] { Session->NewDatabase(); });
        QVERIFY2(Error.startsWith("Error Creating New Database.\r"), qPrintable(Error));
        QVERIFY(TestDb().FileName.isEmpty());
        QVERIFY(!QFile::exists(Dir->filePath("no/such/folder/New.qvdl2")));
        QCOMPARE(Log.last(), QStringLiteral("Status:"));
        QCOMPARE(ReadRecentDatabases().value(0), Db);
    }

    // ---- Database Save As ------------------------------------------------------

    void saveAsCopiesAndContinues_data()
    {
        QTest::addColumn<QString>("Typed");
        QTest::addColumn<QString>("Made");
        QTest::addColumn<bool>("Existing");
        QTest::newRow("no extension") << "Copy" << "Copy.qvdl2" << false;
        QTest::newRow("over an older file") << "Copy.qvdl2" << "Copy.qvdl2" << true;
    }
    void saveAsCopiesAndContinues()
    {
        QFETCH(QString, Typed);
        QFETCH(QString, Made);
        QFETCH(bool, Existing);
        const QString Db = NewDb("Terms.qvdl2");
        const QString Copy = Dir->filePath(Made);
        if (Existing)
            WriteFile(Copy, "an older file that is long enough to stand out");
        Session->OpenDatabase(Db, false);
        NewGlossary("First", {"English", "French"});
        NewGlossary("Second", {"German"});
        Log.clear();
        Dialogs->ExpectFileName(Dir->filePath(Typed));
        if (Existing)
            Dialogs->Expect(Overwrite, mrYes, mbYes | mbNo, mrNo, mtInformation);
        Session->SaveDatabaseAs();
        QCOMPARE(TestDb().FileName, Copy);
        QCOMPARE(Scalar("select count(*) from GLOS").toInt(), 2);
        QCOMPARE(ReadFile(Copy), ReadFile(Db));
        QCOMPARE(Log, (QStringList{"Guard:You Cannot Do Database Save As Until All Other Quovdarel Windows Are Closed!!",
                                   "Closed", "Status:Saving Database As ~/" + Made, "Closed", "Opened:" + Made,
                                   "Recent:" + Made, "Finished:" + Made, "Status:"}));
        QCOMPARE(ReadRecentDatabases().value(0), Db);
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Copy.qvdl2", "Terms.qvdl2"}));
    }

    // Save As onto an existing file asks first, as New Database does; anything but Yes
    // leaves that file as it was and the database open, before anything is closed.
    void saveAsOverExistingAsks_data()
    {
        QTest::addColumn<int>("Answer");
        QTest::newRow("No") << int(mrNo);
        QTest::newRow("closed") << int(mrCancel);
    }
    void saveAsOverExistingAsks()
    {
        QFETCH(int, Answer);
        const QString Db = NewDb("Terms.qvdl2");
        const QString Other = NewDb("Other.qvdl2");
        const QByteArray OtherBytes = ReadFile(Other);
        Session->OpenDatabase(Db, false);
        NewGlossary("First", {"English"});
        Log.clear();
        Dialogs->ExpectFileName(Other);
        Dialogs->Expect(Overwrite, Answer, mbYes | mbNo, mrNo, mtInformation);
        Session->SaveDatabaseAs();
        QCOMPARE(ReadFile(Other), OtherBytes);
        QCOMPARE(TestDb().FileName, Db);
        QCOMPARE(Scalar("select count(*) from GLOS").toInt(), 1);
        QCOMPARE(Log,
                 (QStringList{"Guard:You Cannot Do Database Save As Until All Other Quovdarel Windows Are Closed!!",
                              "Status:"}));
        QCOMPARE(QDir(Dir->path()).entryList({"*.qvdl2*", ".*"}, QDir::Files | QDir::Hidden),
                 (QStringList{"Other.qvdl2", "Terms.qvdl2", "Terms.qvdl2-journal"}));
    }

    void saveAsRefused_data()
    {
        QTest::addColumn<QString>("Typed");
        QTest::addColumn<QString>("Message"); // "": the dialog was cancelled
        QTest::newRow("cancelled") << "" << "";
        QTest::newRow("over itself") << "Terms.qvdl2" << OverItself;
        QTest::newRow("over itself by another path") << "./Terms.qvdl2" << OverItself;
        QTest::newRow("over itself without extension") << "Terms" << OverItself;
        QTest::newRow("the open database's own format") << "Copy.qvdl" << "Database must be saved with extension .qvdl2.";
    }
    void saveAsRefused()
    {
        QFETCH(QString, Typed);
        QFETCH(QString, Message);
        const QString Db = NewDb("Terms.qvdl2");
        Session->OpenDatabase(Db, false);
        if (!Typed.isEmpty())
            Dialogs->ExpectFileName(Dir->path() + "/" + Typed);
        if (!Message.isEmpty())
            Dialogs->Expect(Message, mrOk, mbOK, -2, mtError);
        Session->SaveDatabaseAs();
        QCOMPARE(TestDb().FileName, Db);
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files), QStringList{"Terms.qvdl2"});
    }

    void saveAsWithoutDatabase()
    {
        Dialogs->ExpectFileName(Dir->filePath("Copy.qvdl2"));
        Session->SaveDatabaseAs();
        QVERIFY(TestDb().FileName.isEmpty());
        QVERIFY(QDir(Dir->path()).isEmpty());
    }

    // A copy that the target refuses (a real folder that is missing or read-only, a real
    // disk that fills up) says why behind the command's own text; the database that was
    // open is open again, with its rows and writable, and nothing is left at the target.
    void saveAsFails_data()
    {
        QTest::addColumn<QString>("Target"); // in the test's folder
        QTest::addColumn<QString>("Cause");  // "~" stands for the folder of the target
        QTest::newRow("missing folder") << "no/such/folder/Copy.qvdl2"
                                        << "The folder '~' does not exist. Choose an existing folder.";
        QTest::newRow("read-only folder")
            << "ReadOnly/Copy.qvdl2" << "You are not allowed to write into the folder '~'. Choose a folder that you may write into.";
        QTest::newRow("full disk") << "Small/Copy.qvdl2"
                                   << "There is not enough free space on the disk of the folder '~'. Free some space "
                                      "there, or choose a folder on another disk.";
    }
    void saveAsFails()
    {
        QFETCH(QString, Target);
        QFETCH(QString, Cause);
        const bool FullDisk = QByteArray(QTest::currentDataTag()) == "full disk";
        if (FullDisk && !InPrivateMountNamespace()) {
            QString Output;
            const int Rc = RunInPrivateMountNamespace(QStringLiteral("saveAsFails:full disk"), &Output);
            if (Rc < 0)
                QSKIP("No user and mount namespace can be made here for a small disk");
            QVERIFY2(Rc == 0, qPrintable(Output));
            return;
        }
        const QString Db = NewDb("Terms.qvdl2");
        Session->OpenDatabase(Db, false);
        const int GlosNum = NewGlossary("First", {"English", "French"});
        QList<QStringList> Rows;
        for (int I = 0; I < 400; ++I)
            Rows << QStringList{QStringLiteral("expression %1").arg(I), QStringLiteral("expression %1").arg(I)};
        AddExpressionRows(GlosNum, Rows);
        const QString Copy = Dir->filePath(Target);
        const QString Folder = QFileInfo(Copy).absolutePath();
        std::unique_ptr<TSmallDisk> Disk;
        if (FullDisk) {
            Disk = std::make_unique<TSmallDisk>(Folder, 64 * 1024);
            QVERIFY2(Disk->Mounted(), qPrintable(Disk->Error()));
            QVERIFY(QFileInfo(Db).size() > 64 * 1024);
        }
        std::unique_ptr<TPermissionsBind> Bind;
        if (Target.startsWith("ReadOnly/")) {
            QVERIFY(QDir(Dir->path()).mkdir("ReadOnly"));
            QVERIFY(QFile::setPermissions(Folder, QFile::ReadOwner | QFile::ExeOwner));
            Bind = std::make_unique<TPermissionsBind>();
        }
        Log.clear();
        Dialogs->ExpectFileName(Copy);
        const QString Error = ErrorOf([&] { Session->SaveDatabaseAs(); });
        Bind.reset();
        QCOMPARE(Error, "Unable To Save The Database As '" + Copy + "'.\r" + QString(Cause).replace("~", Folder));
        QCOMPARE(TestDb().FileName, Db);
        QCOMPARE(Log, (QStringList{"Guard:You Cannot Do Database Save As Until All Other Quovdarel Windows Are Closed!!",
                                   "Closed", "Status:Saving Database As ~/" + Target, "Closed", "Opened:Terms.qvdl2",
                                   "Recent:Terms.qvdl2", "Finished:Terms.qvdl2", "Status:"}));
        QCOMPARE(Scalar("select count(*) from " + TExpTable::TableNameOf(GlosNum)).toInt(), 400);
        NewGlossary("Second", {"German"});
        QCOMPARE(Scalar("select count(*) from GLOS").toInt(), 2);
        QVERIFY(!QFileInfo::exists(Copy));
        if (QFileInfo(Folder).isDir())
            QCOMPARE(QDir(Folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A database that cannot take changes opens with a warning that says why and what to do.
    void readOnlyDatabaseWarnsAtOpen_data()
    {
        QTest::addColumn<bool>("FolderOnly"); // the file may be written, its folder not
        QTest::addColumn<QString>("Warning"); // "~": the database file
        QTest::newRow("read-only file")
            << false
            << "The Database File '~' Is Read-Only, So Changes To It Cannot Be Saved.  To Make Changes, Allow Writing "
               "To The File, Or Use 'Database Save As...' To Save A Copy In A Folder Where You May Write.";
        QTest::newRow("read-only folder")
            << true
            << "The Folder Of The Database '~' Is Read-Only, So Changes To The Database Cannot Be Saved (Each Change "
               "Needs A Journal File Beside The Database).  To Make Changes, Allow Writing To The Folder, Or Use "
               "'Database Save As...' To Save A Copy In A Folder Where You May Write.";
    }
    void readOnlyDatabaseWarnsAtOpen()
    {
        QFETCH(bool, FolderOnly);
        QFETCH(QString, Warning);
        QVERIFY(QDir(Dir->path()).mkdir("Shelf"));
        const QString Db = NewDb("Shelf/Terms.qvdl2");
        const QString Locked = FolderOnly ? Dir->filePath("Shelf") : Db;
        const auto Writable = qScopeGuard([&] {
            QFile::setPermissions(Locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        QVERIFY(QFile::setPermissions(Locked, QFile::ReadOwner | QFile::ExeOwner));
        TPermissionsBind Bind;
        Dialogs->Expect(QString(Warning).replace("~", Db), mrOk, mbOK, -2, mtWarning);
        Session->OpenDatabase(Db, false);
        QCOMPARE(TestDb().FileName, Db);
        QCOMPARE(Scalar("select count(*) from SORTCONF").toInt(), 17);
    }

    // ---- The recent list -------------------------------------------------------

    void recentList_data()
    {
        QTest::addColumn<QStringList>("Opened"); // in turn, then closed
        QTest::addColumn<QStringList>("Recent");
        QTest::newRow("newest first") << QStringList{"A", "B", "C"} << QStringList{"C", "B", "A", "", ""};
        QTest::newRow("no duplicates") << QStringList{"A", "B", "A", "B", "A"} << QStringList{"A", "B", "", "", ""};
        QTest::newRow("five at most") << QStringList{"A", "B", "C", "D", "E", "F", "G"}
                                      << QStringList{"G", "F", "E", "D", "C"};
    }
    void recentList()
    {
        QFETCH(QStringList, Opened);
        QFETCH(QStringList, Recent);
        for (const QString &Name : Opened)
            if (!QFile::exists(Dir->filePath(Name + ".qvdl2")))
                NewDb(Name + ".qvdl2");
        for (const QString &Name : Opened)
            Session->OpenDatabase(Dir->filePath(Name + ".qvdl2"), false);
        // As read at the last open: the one before it is the newest entry.
        QCOMPARE(Session->RecentList.value(0), Dir->filePath(Opened.value(Opened.size() - 2) + ".qvdl2"));
        Session->CloseDatabase();
        QStringList Expected;
        for (const QString &Name : Recent)
            Expected << (Name.isEmpty() ? QString() : Dir->filePath(Name + ".qvdl2"));
        QCOMPARE(ReadRecentDatabases(), Expected);
    }

    void recentMenuEntries()
    {
        const QString A = NewDb("A.qvdl2"), B = NewDb("B.qvdl2"), D = NewDb("D & more.qvdl2");
        QDir(Dir->path()).mkdir("Folder.qvdl2");
        const QStringList Entries{A, "  ", B, Dir->filePath("Gone.qvdl2"), Dir->filePath("Folder.qvdl2"), D};
        for (int I = 0; I < RecentDatabaseCount; ++I)
            WriteRecentDatabase(I + 1, Entries.at(I));
        Session->OpenDatabase(A, false);
        QCOMPARE(Session->RecentList, Entries.mid(0, RecentDatabaseCount));
        // The index in the list is kept, gaps included; the open file is left out.
        QCOMPARE(Session->RecentMenuEntries(A), QList<int>{2});
        QCOMPARE(Session->RecentMenuEntries(B), QList<int>{0});
        QCOMPARE(Session->RecentMenuEntries(QString()), (QList<int>{0, 2}));
        // A sixth entry, should the list hold one, is never offered.
        Session->RecentList << D;
        QCOMPARE(Session->RecentMenuEntries(A), QList<int>{2});
    }

    // ---- The end of the session: backups --------------------------------------

    void endSessionBackups_data()
    {
        QTest::addColumn<int>("Keep");
        QTest::addColumn<QStringList>("Remaining");
        const QString Today = QStringLiteral("Terms_qvdl_backup_20240315_093005.qvdl2");
        QTest::newRow("keep 3") << 3
                                << QStringList{"Terms_qvdl_backup_20240103_120000.qvdl2",
                                               "Terms_qvdl_backup_20240104_120000.qvdl2", Today};
        QTest::newRow("keep 1") << 1 << QStringList{Today};
        QTest::newRow("keep 0: none made, all deleted") << 0 << QStringList();
    }
    void endSessionBackups()
    {
        QFETCH(int, Keep);
        QFETCH(QStringList, Remaining);
        const QString Db = NewDb("Terms.qvdl2");
        for (int Day = 1; Day <= 4; ++Day)
            WriteFile(Dir->filePath(QStringLiteral("Terms_qvdl_backup_2024010%1_120000.qvdl2").arg(Day)), "old");
        Session->OpenDatabase(Db, false);
        TestDb().Config.DatabaseBackupsToKeep = Keep;
        Log.clear();
        Session->EndSession();
        QVERIFY(TestDb().FileName.isEmpty());
        QVERIFY(Session->RecentList.isEmpty());
        QCOMPARE(ReadRecentDatabases().value(0), Db);
        QCOMPARE(Log, (QStringList{"Closed", "Wait:" + PleaseWait, "Wait:"}));
        QStringList Files = QDir(Dir->path()).entryList(QDir::Files);
        Files.removeOne("Terms.qvdl2");
        QCOMPARE(Files, Remaining);
        if (Keep > 0)
            QCOMPARE(ReadFile(Dir->filePath(Remaining.last())), ReadFile(Db));
    }

    void endSessionWithoutBackup_data()
    {
        QTest::addColumn<QString>("Open"); // "": none
        QTest::newRow("a backup copy is not backed up") << "Terms_qvdl_backup_20240101_000000.qvdl2";
        QTest::newRow("no database open") << "";
    }
    void endSessionWithoutBackup()
    {
        QFETCH(QString, Open);
        WriteFile(Dir->filePath("Terms_qvdl_backup_20231231_000000.qvdl2"), "old");
        if (!Open.isEmpty()) {
            Dialogs->Expect(BackupWarning, mrOk);
            Session->OpenDatabase(NewDb(Open), false);
        }
        const QStringList Before = QDir(Dir->path()).entryList(QDir::Files);
        TestDb().Config.DatabaseBackupsToKeep = 1;
        Log.clear();
        Session->EndSession();
        QCOMPARE(Log, QStringList{"Closed"});
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files), Before);
        QVERIFY(Dialogs->Asked.size() == (Open.isEmpty() ? 0 : 1));
    }

    // A damaged database often still opens and ends without a word (SQLite sees damage
    // only in the pages it reads): here a page of a glossary's rows is zeroed. Or the
    // damage is one that SQLite's quick check does not see (an index out of step with its
    // rows), which an edit runs into. Its copies must not push the sound ones out of the
    // rotation; the user is told at each end, and sent to the newest copy.
    void damagedDatabaseKeepsSoundBackups_data()
    {
        QTest::addColumn<int>("SoundRuns");
        QTest::addColumn<bool>("IndexOutOfStep");
        QTest::newRow("three sound copies before a zeroed page") << 3 << false;
        QTest::newRow("a zeroed page before any copy") << 0 << false;
        QTest::newRow("an edit meets an index out of step") << 3 << true;
    }
    void damagedDatabaseKeepsSoundBackups()
    {
        QFETCH(int, SoundRuns);
        QFETCH(bool, IndexOutOfStep);
        const QString Db = NewDb("Terms.qvdl2");
        QDateTime Clock = Now;
        Session->Clock = [&Clock] { return Clock; };
        Session->OpenDatabase(Db, false);
        const int GlosNum = NewGlossary(QStringLiteral("Terms"), {QStringLiteral("English"), QStringLiteral("French")});
        QList<QStringList> Rows;
        for (int I = 1; I <= 50; ++I)
            Rows << QStringList{QStringLiteral("term %1").arg(I), QStringLiteral("terme %1").arg(I)};
        const QList<int> Numbers = AddExpressionRows(GlosNum, Rows);
        const QString Table = TExpTable::TableNameOf(GlosNum);
        const int RowsPage = RootPage(Table);
        const int PageSize = Scalar(QStringLiteral("pragma page_size")).toInt();
        const QString SortIndex =
            Scalar(QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name = :Param1 and sql "
                                  "like '%cSort1%'"),
                   Table)
                .toString();
        QVERIFY(!SortIndex.isEmpty());
        QCOMPARE(Scalar(QStringLiteral("select count(*) from ") + Table).toInt(), 50);
        // The edit of each damaged run, and what it was told.
        const qint64 Edited = Numbers.at(4);
        QStringList EditErrors;
        bool Damaged = false;
        const auto Run = [&] {
            Session->OpenDatabase(Db, false);
            QCOMPARE(TestDb().FileName, Db);
            QCOMPARE(TestDb().Config.DatabaseBackupsToKeep, 3);
            if (IndexOutOfStep && Damaged) {
                auto E = MakeTable<TExpTable>(TestDb(), GlosNum);
                E->OpenAll();
                QVERIFY(E->DataSet->Locate(QStringLiteral("iExpNum"), Edited));
                E->DataSet->Edit();
                E->SetValue(ExpFieldName(1), QStringLiteral("edited term"));
                EditErrors << ErrorOf([&] { E->DataSet->Post(); });
                E->DataSet->Cancel();
            }
            Clock = Clock.addSecs(61);
            Session->EndSession();
        };
        Session->CloseDatabase();
        for (int I = 0; I < SoundRuns; ++I)
            Run();
        const QStringList Sound = Backups();
        QCOMPARE(Sound.size(), SoundRuns);
        QList<QByteArray> SoundBytes;
        for (const QString &Copy : std::as_const(Sound)) {
            QCOMPARE(IntegrityCheck(Copy), QStringLiteral("ok"));
            SoundBytes << ReadFile(Copy);
        }

        if (IndexOutOfStep) {
            // The row's sort key changes behind the index's back: the index was left out of
            // the schema while the row changed, then put back as it was.
            {
                QSqlDatabase Raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
                Raw.setDatabaseName(Db);
                QVERIFY(Raw.open());
                QSqlQuery Q(Raw);
                QVERIFY(Q.exec(QStringLiteral("select rootpage, sql from sqlite_master where name = '") + SortIndex
                               + QLatin1Char('\'')));
                QVERIFY(Q.next());
                const int IndexRoot = Q.value(0).toInt();
                const QString IndexSql = Q.value(1).toString();
                Q.finish();
                QVERIFY(Q.exec(QStringLiteral("pragma writable_schema = on")));
                QVERIFY(
                    Q.exec(QStringLiteral("delete from sqlite_master where name = '") + SortIndex + QLatin1Char('\'')));
                Raw.close();
                QVERIFY(Raw.open());
                QSqlQuery U(Raw);
                QVERIFY2(U.exec(QStringLiteral("update ") + Table
                                + QStringLiteral(" set cSort1 = 'zz out of step' where iExpNum = ")
                                + QString::number(Edited)),
                         qPrintable(U.lastError().text()));
                QVERIFY(U.exec(QStringLiteral("pragma writable_schema = on")));
                QVERIFY(U.prepare(QStringLiteral(
                    "insert into sqlite_master (type, name, tbl_name, rootpage, sql) values ('index', ?, ?, ?, ?)")));
                U.addBindValue(SortIndex);
                U.addBindValue(Table);
                U.addBindValue(IndexRoot);
                U.addBindValue(IndexSql);
                QVERIFY2(U.exec(), qPrintable(U.lastError().text()));
                Raw.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("raw"));
            // SQLite's quick check sees nothing wrong; the full check does.
            QCOMPARE(QuickCheckFile(Db), fcSound);
            QVERIFY(IntegrityCheck(Db) != QLatin1String("ok"));
        } else {
            ZeroPage(Db, RowsPage, PageSize);
        }
        const QByteArray Bytes = ReadFile(Db);
        Damaged = true;

        const QString Lead = QStringLiteral("The database file '") + Db
                             + QStringLiteral("' is damaged, so its data cannot be read or changed safely.");
        const QString Told =
            Lead
            + (Sound.isEmpty()
                   ? QStringLiteral(" No backup copy was made of it, and there is no earlier backup copy of it in its "
                                    "folder.")
                   : QStringLiteral(" No backup copy was made of it, and its backup copies were left as they were. "
                                    "Open the newest backup copy, '")
                         + Sound.last()
                         + QStringLiteral("', to go on with the data as it was when that copy was made."));
        for (int I = 0; I < 3; ++I) {
            Dialogs->Expect(Told, mrOk, mbOK, -2, mtError);
            Log.clear();
            Run();
            // Told once the please-wait window has gone.
            QCOMPARE(Log, (QStringList{"Closed", "Opened:Terms.qvdl2", "Recent:Terms.qvdl2", "Finished:Terms.qvdl2",
                                       "Closed", "Wait:" + PleaseWait, "Wait:"}));
            QCOMPARE(Dialogs->Asked.size(), I + 1);
        }
        if (IndexOutOfStep) {
            // Each edit was refused as damage, and changed nothing.
            QCOMPARE(EditErrors.size(), 3);
            for (const QString &Error : std::as_const(EditErrors))
                QVERIFY2(Error.startsWith(Lead), qPrintable(Error));
        }
        QCOMPARE(Backups(), Sound);
        for (qsizetype I = 0; I < Sound.size(); ++I)
            QCOMPARE(ReadFile(Sound.at(I)), SoundBytes.at(I));
        // Nothing else was left in the folder: no damaged copy, no half-made one.
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files | QDir::Hidden).size(), Sound.size() + 1);
        QCOMPARE(ReadFile(Db), Bytes);
    }

    // Damage met in a database belongs to the file, not to its name: a new database made
    // over it (the overwrite answered Yes) is sound, and the end backs it up without a word.
    void newDatabaseOverADamagedOne()
    {
        const QString Db = DamagedDb(QStringLiteral("Terms.qvdl2"));
        Session->OpenDatabase(Db, false);
        MeetDamage(Db);
        TestDb().Config.DatabaseVersionForNewDatabases = 1;
        Dialogs->ExpectFileName(Db);
        Dialogs->Expect(Overwrite, mrYes, mbYes | mbNo, mrNo, mtInformation);
        Session->NewDatabase();
        QCOMPARE(TestDb().FileName, Db);
        QVERIFY(!TestDb().DamageMetIn(Db));
        Log.clear();
        Session->EndSession();
        QCOMPARE(Log, (QStringList{"Closed", "Wait:" + PleaseWait, "Wait:"}));
        QCOMPARE(Dialogs->Asked, QStringList{Overwrite});
        const QStringList Copies = Backups();
        QCOMPARE(Copies.size(), 1);
        QCOMPARE(ReadFile(Copies.first()), ReadFile(Db));
        QCOMPARE(QuickCheckFile(Copies.first()), fcSound);
    }

    // The user follows the damage message's advice: opens a sound backup copy and saves
    // it over the damaged file. The sound database now at that name is backed up at the
    // end, with nothing said of damage.
    void saveAsOverADamagedOne()
    {
        QByteArray Sound;
        const QString Db = DamagedDb(QStringLiteral("Terms.qvdl2"), &Sound);
        const QString Copy = Dir->filePath(QStringLiteral("Terms_qvdl_backup_20240101_000000.qvdl2"));
        WriteFile(Copy, Sound);
        Session->OpenDatabase(Db, false);
        MeetDamage(Db);
        Dialogs->Expect(BackupWarning, mrOk);
        Session->OpenDatabase(Copy, false);
        Dialogs->ExpectFileName(Db);
        Dialogs->Expect(Overwrite, mrYes, mbYes | mbNo, mrNo, mtInformation);
        Session->SaveDatabaseAs();
        QCOMPARE(TestDb().FileName, Db);
        QCOMPARE(ReadFile(Db), Sound);
        Session->Clock = [] { return QDateTime(QDate(2024, 3, 15), QTime(10, 11, 12)); };
        Log.clear();
        Dialogs->Asked.clear();
        Session->EndSession();
        QCOMPARE(Log, (QStringList{"Closed", "Wait:" + PleaseWait, "Wait:"}));
        QCOMPARE(Dialogs->Asked, QStringList());
        const QString Made = Dir->filePath(QStringLiteral("Terms_qvdl_backup_20240315_101112.qvdl2"));
        QCOMPARE(Backups(), (QStringList{Copy, Made}));
        QCOMPARE(ReadFile(Made), Sound);
        QCOMPARE(IntegrityCheck(Made), QStringLiteral("ok"));
    }

    // The damage message sends the user to a backup copy only when the database's folder
    // holds one; the copies of another database do not count.
    void damageMessageAdvisesCopyInFolder_data()
    {
        QTest::addColumn<QString>("Name"); // the damaged database
        QTest::addColumn<QString>("Copy"); // a file put in the folder; "": none
        QTest::addColumn<QString>("Advice");
        const QString OpenCopy = QStringLiteral(
            " Open a backup copy of the database (a file in the same folder whose name holds \"_qvdl_backup_\") to go "
            "on with the data as it was when the copy was made.");
        const QString NoCopy = QStringLiteral(" There is no backup copy of it in its folder.");
        const QString Terms = QStringLiteral("Terms.qvdl2"),
                      Copy2 = QStringLiteral("Terms_qvdl_backup_20240102_000000.qvdl2");
        QTest::newRow("a backup copy") << Terms << "Terms_qvdl_backup_20240101_000000.qvdl2" << OpenCopy;
        QTest::newRow("no backup copy") << Terms << "" << NoCopy;
        QTest::newRow("a copy of another database") << Terms << "Other_qvdl_backup_20240101_000000.qvdl2" << NoCopy;
        // A backup copy opened: the other copies of its database are there to go back to.
        QTest::newRow("a copy opened, another beside it")
            << Copy2 << "Terms_qvdl_backup_20240101_000000.qvdl2" << OpenCopy;
        QTest::newRow("the only copy opened") << Copy2 << "" << NoCopy;
    }
    void damageMessageAdvisesCopyInFolder()
    {
        QFETCH(QString, Name);
        QFETCH(QString, Copy);
        QFETCH(QString, Advice);
        QByteArray Sound;
        if (IsBackupDatabase(Name))
            Dialogs->Expect(BackupWarning, mrOk);
        const QString Db = DamagedDb(Name, &Sound);
        if (!Copy.isEmpty())
            WriteFile(Dir->filePath(Copy), Sound);
        if (IsBackupDatabase(Name))
            Dialogs->Expect(BackupWarning, mrOk);
        Session->OpenDatabase(Db, false);
        QString Said;
        MeetDamage(Db, &Said);
        const QString Told = QStringLiteral("The database file '") + Db
                             + QStringLiteral("' is damaged, so its data cannot be read or changed safely.") + Advice;
        QCOMPARE(Said, Told);
        QCOMPARE(TestDb().Connection->DamagedText(), Told);
    }

    // Save As copies the database's pages, damaged ones too: the copy counts as damaged
    // when the run met damage in the database copied, and as sound otherwise.
    void saveAsCarriesDamageMet_data()
    {
        QTest::addColumn<bool>("Met");
        QTest::newRow("damage met") << true;
        QTest::newRow("no damage met") << false;
    }
    void saveAsCarriesDamageMet()
    {
        QFETCH(bool, Met);
        const QString Db = DamagedDb(QStringLiteral("Terms.qvdl2"));
        const QString Copy = Dir->filePath(QStringLiteral("Copy.qvdl2"));
        Session->OpenDatabase(Db, false);
        if (Met)
            MeetDamage(Db);
        Dialogs->ExpectFileName(Copy);
        Session->SaveDatabaseAs();
        QCOMPARE(TestDb().FileName, Copy);
        QCOMPARE(TestDb().DamageMetIn(Copy), Met);
        QCOMPARE(TestDb().DamageMetIn(Db), Met);
    }

    // Damage met in a database stays met while the run lasts, through other databases
    // opened meanwhile, whatever spelling of its name opens it again: the end that closes
    // it keeps no copy and says so.
    void damageMetIsNotForgotten_data()
    {
        QTest::addColumn<QString>("Reopened"); // in the test's folder
        QTest::newRow("by its name") << "Terms.qvdl2";
        QTest::newRow("by another spelling") << "Sub/../Terms.qvdl2";
    }
    void damageMetIsNotForgotten()
    {
        QFETCH(QString, Reopened);
        const QString Db = DamagedDb(QStringLiteral("Terms.qvdl2"));
        QVERIFY(QDir(Dir->path()).mkdir(QStringLiteral("Sub")));
        Session->OpenDatabase(Db, false);
        MeetDamage(Db);
        Session->OpenDatabase(NewDb(QStringLiteral("Other.qvdl2")), false);
        QVERIFY(!TestDb().DamageMetIn(TestDb().FileName));
        const QString Again = Dir->path() + QLatin1Char('/') + Reopened;
        Session->OpenDatabase(Again, false);
        QCOMPARE(TestDb().FileName, Again);
        Dialogs->Expect(QString(), mrOk, mbOK, -2, mtError);
        Session->EndSession();
        QCOMPARE(Dialogs->Asked.size(), 1);
        QCOMPARE(Dialogs->Asked.first(),
                 QStringLiteral("The database file '") + Again
                     + QStringLiteral("' is damaged, so its data cannot be read or changed safely. No backup copy was "
                                      "made of it, and there is no earlier backup copy of it in its folder."));
        QVERIFY(Backups().isEmpty());
    }

    // What a session met is its own: another session, which opens the same file once it
    // was put right behind the program's back, backs it up; the first still knows what it met.
    void damageMetIsTheSessionsOwn()
    {
        QByteArray Sound;
        const QString Db = DamagedDb(QStringLiteral("Terms.qvdl2"), &Sound);
        Session->OpenDatabase(Db, false);
        MeetDamage(Db);
        Session->CloseDatabase();
        WriteFile(Db, Sound);

        TDatabaseSession Other;
        Other.Clock = [] { return Now; };
        Other.OpenDatabase(Db, false);
        QCOMPARE(Other.Database.FileName, Db);
        QVERIFY(!Other.Database.DamageMetIn(Db));
        Other.EndSession();
        QVERIFY(Dialogs->Asked.isEmpty());
        const QStringList Copies = Backups();
        QCOMPARE(Copies.size(), 1);
        QCOMPARE(ReadFile(Copies.first()), Sound);
        QVERIFY(Session->Database.DamageMetIn(Db));
    }

private:
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TScriptedDialogs> Dialogs;
    std::unique_ptr<TDatabaseSession> Session;
    std::unique_ptr<TTestSessionScope> SessionScope;
    QStringList Log;
    bool Refuse = false;
    // The glossary of DamagedDb.
    int DamagedGlosNum = 0;

    void RunCommand(int Command)
    {
        if (Command == 0)
            Session->ChooseDatabase();
        else if (Command == 1)
            Session->NewDatabase();
        else
            Session->SaveDatabaseAs();
    }

    // The backup copies of Terms.qvdl2, oldest first.
    QStringList Backups() const
    {
        QStringList Found;
        for (const QString &Name :
             QDir(Dir->path()).entryList({QStringLiteral("Terms_qvdl_backup_*")}, QDir::Files, QDir::Name))
            Found << Dir->filePath(Name);
        return Found;
    }

    // A database file Name with a glossary of rows whose table's root page is zeroed:
    // it opens, but a read of the glossary's rows meets the damage. Sound, when given,
    // gets the file's bytes from before the damage.
    QString DamagedDb(const QString &Name, QByteArray *Sound = nullptr)
    {
        const QString Db = NewDb(Name);
        Session->OpenDatabase(Db, false);
        DamagedGlosNum = NewGlossary(QStringLiteral("Terms"), {QStringLiteral("English"), QStringLiteral("French")});
        QList<QStringList> Rows;
        for (int I = 1; I <= 50; ++I)
            Rows << QStringList{QStringLiteral("term %1").arg(I), QStringLiteral("terme %1").arg(I)};
        AddExpressionRows(DamagedGlosNum, Rows);
        const int RowsPage = RootPage(TExpTable::TableNameOf(DamagedGlosNum));
        const int PageSize = Scalar(QStringLiteral("pragma page_size")).toInt();
        Session->CloseDatabase();
        if (Sound)
            *Sound = ReadFile(Db);
        ZeroPage(Db, RowsPage, PageSize);
        Log.clear();
        return Db;
    }

    // Reads the rows of DamagedDb's glossary from the open database Db, which the read
    // tells damaged; Said, when given, gets what it says.
    void MeetDamage(const QString &Db, QString *Said = nullptr)
    {
        QVERIFY(!TestDb().DamageMetIn(Db));
        auto E = MakeTable<TExpTable>(TestDb(), DamagedGlosNum);
        const QString Error = ErrorOf([&] {
            E->OpenAll();
            for (int Row = 0; Row < E->DataSet->RecordCount(); ++Row)
                E->DataSet->ReadValueAt(Row, E->DataSet->FieldByName(ExpFieldName(1)));
        });
        QVERIFY2(Error.startsWith(QStringLiteral("The database file '") + Db + QStringLiteral("' is damaged")),
                 qPrintable(Error));
        QVERIFY(TestDb().DamageMetIn(Db));
        if (Said)
            *Said = Error;
    }

    // The bytes of a SQLite file made by Statements, run in turn on a new file; empty when
    // one of them fails.
    QByteArray SQLiteFileOf(const QStringList &Statements) const
    {
        const QString File = Dir->filePath(QStringLiteral("Made.sqlite"));
        bool Made = true;
        {
            QSqlDatabase Raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("made"));
            Raw.setDatabaseName(File);
            Made = Raw.open();
            QSqlQuery Q(Raw);
            for (const QString &Statement : Statements)
                if (Made && !Q.exec(Statement)) {
                    qWarning("%s: %s", qPrintable(Statement), qPrintable(Q.lastError().text()));
                    Made = false;
                }
            Q.finish();
            Raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("made"));
        const QByteArray Bytes = Made ? ReadFile(File) : QByteArray();
        QFile::remove(File);
        return Bytes;
    }

    // A new database file; making it enters it in the recent list, which is emptied again.
    QString NewDb(const QString &Name)
    {
        const QString Path = NewDatabaseFile(*Dir, Name);
        if (Path.isEmpty())
            return QString();
        // Making the file put it on the recent list.
        for (int I = 1; I <= RecentDatabaseCount; ++I)
            WriteRecentDatabase(I, QString());
        return Path;
    }
};

QV_TEST_MAIN_CORE(TestDatabaseSession)
#include "tst_databasesession.moc"
