// The shell's parts without the main window: command line, names and help
// contexts, due dates, tiling, backups and safe copies, message boxes, the
// please-wait, progress, splash and About windows, the folder picker, the grid
// windows' cell pop-up, the base window's busy and modal behaviour, and the base
// window under a host of the test's own.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"
#include "tests/common/DiskConditions.h"

#include "data/Settings.h"
#include "data/db/Exceptions.h"
#include "ui/shell/CommandLine.h"
#include "data/DatabaseBackup.h"
#include "data/DatabaseCopy.h"
#include "data/db/DbConnection.h"
#include "data/db/DbFile.h"
#include "ui/base/EnterEscapeFilter.h"
#include "ui/base/FolderBrowser.h"
#include "ui/shell/FormAbout.h"
#include "ui/base/FormBase.h"
#include "ui/shell/FormMain.h"
#include "ui/base/FormMessage.h"
#include "ui/base/FormProgress.h"
#include "ui/shell/FormSplash.h"
#include "ui/shell/RunState.h"
#include "ui/grid/FormEditMemo.h"
#include "ui/grid/FormFind.h"
#include "ui/windows/ExpressionPaste.h"
#include "data/Func.h"
#include "data/Global.h"
#include "ui/base/Guard.h"
#include "ui/base/Menus.h"
#include "ui/base/MessageDialogs.h"
#include "data/Database.h"
#include "ui/base/WindowHost.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QPlainTextEdit>
#include <bit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QThread>
#include <QDeadlineTimer>
#include <QWindow>
#include <csignal>
#include <memory>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QToolBar>

namespace {

QStringList FileNames(const QStringList &Paths)
{
    QStringList R;
    for (const QString &P : Paths)
        R << QFileInfo(P).fileName();
    return R;
}

// The copies in the making (or left by killed runs) beside Database.
QStringList PartialCopies(const QString &Database)
{
    const QDir Folder = QFileInfo(Database).absoluteDir();
    QStringList Found;
    for (const QString &Name : Folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (PartialBackupOwner(Database, Name))
            Found << Folder.filePath(Name);
    return Found;
}

// Runs Sql on the database file Path through a connection of its own that waits BusyMs
// for a lock; SQLite's result.
int ExecOnFile(const QString &Path, const char *Sql, int BusyMs)
{
    sqlite3 *Db = nullptr;
    int Rc = sqlite3_open_v2(QFile::encodeName(Path).constData(), &Db, SQLITE_OPEN_READWRITE, nullptr);
    if (Rc == SQLITE_OK) {
        sqlite3_busy_timeout(Db, BusyMs);
        Rc = sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr);
    }
    sqlite3_close(Db);
    return Rc;
}

// The first column of the first row of Sql on the database file Path; -1 when it fails.
qint64 QueryOnFile(const QString &Path, const char *Sql)
{
    sqlite3 *Db = nullptr;
    qint64 Value = -1;
    if (sqlite3_open_v2(QFile::encodeName(Path).constData(), &Db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *St = nullptr;
        if (sqlite3_prepare_v2(Db, Sql, -1, &St, nullptr) == SQLITE_OK && sqlite3_step(St) == SQLITE_ROW)
            Value = sqlite3_column_int64(St, 0);
        sqlite3_finalize(St);
    }
    sqlite3_close(Db);
    return Value;
}

// Statements that add a table FILLER of Rows rows (indexed texts) to a database.
QByteArray FillerSql(int Rows)
{
    return "create table if not exists FILLER (iNum integer primary key, cText text);"
           "create index if not exists FILLER_1 on FILLER (cText);"
           "with recursive N(X) as (select 1 union all select X + 1 from N where X < "
           + QByteArray::number(Rows)
           + ") insert into FILLER (cText) select printf('row %d of the filler, long enough to fill some pages', X) "
             "from N;";
}

// A database file at Path as the program makes one, with FILLER of Rows rows added.
bool MakeFilledDatabase(const QString &Path, int Rows)
{
    return MakeDatabaseFile(Path) && ExecOnFile(Path, FillerSql(Rows).constData(), 0) == SQLITE_OK;
}

// The file format's read and write versions of the database file Path (bytes 18 and
// 19): 1 for a rollback journal, 2 for WAL.
QByteArray JournalVersions(const QString &Path)
{
    return ReadFile(Path).mid(18, 2);
}

bool IsPipe(const QString &Path)
{
    struct stat St {};
    return ::lstat(QFile::encodeName(Path).constData(), &St) == 0 && S_ISFIFO(St.st_mode);
}

// Starts this test program once more, to run only its test Function, with Variable set
// to Value in its environment (the function tells the child's part by it).
bool StartThisTest(QProcess &P, const char *Variable, const QString &Value, const QString &Function)
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QString::fromLatin1(Variable), Value);
    P.setProcessEnvironment(Env);
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QCoreApplication::applicationFilePath(), {Function});
    return P.waitForStarted();
}

// Ends P by its process id when it still runs.
void EndProcess(QProcess &P)
{
    if (P.state() != QProcess::NotRunning) {
        ::kill(pid_t(P.processId()), SIGKILL);
        P.waitForFinished();
    }
}

// Leaves a hot journal beside the database Db (which holds FILLER): a child process,
// running copyOfHotJournal's child part, is killed in the middle of a change too big for
// its cache, so that the file is half changed. False when that did not happen.
bool LeaveHotJournal(const QString &Db)
{
    const QByteArray Before = ReadFile(Db);
    QProcess P;
    if (!StartThisTest(P, "QV_HOT_JOURNAL", Db, QStringLiteral("copyOfHotJournal")))
        return false;
    const auto EndChild = qScopeGuard([&P] { EndProcess(P); });
    if (!P.waitForFinished(120000) || P.exitStatus() != QProcess::CrashExit) {
        qWarning("%s", P.readAll().constData());
        return false;
    }
    return QFileInfo(Db + "-journal").size() > 0 && ReadFile(Db) != Before;
}

// A sound SQLite database of another program: a table of its own, none of ours.
bool MakeForeignDatabase(const QString &Path)
{
    const QString Name = QStringLiteral("foreign");
    bool Made = false;
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        Db.setDatabaseName(Path);
        Made = Db.open() && QSqlQuery(Db).exec(QStringLiteral("create table NOTES (cText text)"))
               && QSqlQuery(Db).exec(QStringLiteral("insert into NOTES values ('kept')"));
        Db.close();
    }
    QSqlDatabase::removeDatabase(Name);
    return Made;
}

// A plain dialog window with a button, for the busy and modal rules.
class TTestDialog : public TfrmBase {
public:
    TTestDialog() : TfrmBase(QStringLiteral("frmTestDialog"))
    {
        btnOk = new QPushButton(QStringLiteral("&Ok"), Client());
        btnCancel = new QPushButton(QStringLiteral("&Cancel"), Client());
        btnCancel->move(0, 40);
    }
    QPushButton *btnOk;
    QPushButton *btnCancel;
    int Creates = 0;
    int Closes = 0;
    int Destroys = 0;

protected:
    void FormCreate() override
    {
        TfrmBase::FormCreate();
        ++Creates;
    }
    void FormClose() override { ++Closes; }
    void FormDestroy() override
    {
        ++Destroys;
        TfrmBase::FormDestroy();
    }
};

// A window host without the main window: an MDI area of its own and a log of the calls.
class TTestHost : public IWindowHost {
public:
    TTestHost()
    {
        Owner.resize(800, 600);
        Area = new QMdiArea(&Owner);
        Area->resize(400, 300);
        SetWindowHost(this);
    }
    ~TTestHost() override { SetWindowHost(nullptr); }
    void RegisterWindow(TfrmBase *Form) override
    {
        if (Windows.contains(Form))
            return;
        Log << QStringLiteral("register ") + Form->Name();
        Windows << Form;
    }
    void UnregisterWindow(TfrmBase *Form) override
    {
        if (Windows.removeAll(Form))
            Log << QStringLiteral("unregister ") + Form->Name();
    }
    QList<TfrmBase *> OwnedWindows() const override { return Windows; }
    QWidget *OwnerWindow() override { return &Owner; }
    QMdiSubWindow *AddMdiChild(TfrmBase *Form) override
    {
        RegisterWindow(Form);
        QMdiSubWindow *Sub = Area->addSubWindow(Form);
        Sub->setAttribute(Qt::WA_DeleteOnClose);
        return Sub;
    }
    void FitIntoMdiArea(QMdiSubWindow *Sub) const override { Fitted << Sub; }
    void SetAllWindowsEnabled(bool Enabled) override { Log << (Enabled ? "enable all" : "disable all"); }
    TDatabase &Database() override { return TestDb(); }

    QWidget Owner;
    QMdiArea *Area;
    QList<TfrmBase *> Windows;
    QStringList Log;
    mutable QList<QMdiSubWindow *> Fitted;
};

} // namespace

// A receiver whose member functions a guarded connection calls.
class TGuardedReceiver : public QObject {
public:
    QList<int> Taken;
    int Pings = 0;
    void Take(int Index) { Taken << Index; }
    void Ping() { ++Pings; }
};

class TestShellParts : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;

private slots:
    void init() { Dialogs = std::make_unique<TScriptedDialogs>(); }
    void cleanup()
    {
        Dialogs->VerifyDone();
        Dialogs.reset();
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("Args");
        QTest::addColumn<QString>("Database");
        QTest::addColumn<bool>("NoLogo");
        const QString Cwd = QDir::currentPath();
        QTest::newRow("none") << QStringList() << QString() << false;
        QTest::newRow("/NOLOGO") << QStringList{"/NOLOGO"} << QString() << true;
        QTest::newRow("-nologo") << QStringList{"-nologo"} << QString() << true;
        QTest::newRow("/NoLogo then file") << QStringList{"/NoLogo", "/data/x.qvdl2"} << QString() << true;
        QTest::newRow("absolute file") << QStringList{"/data/Terms.qvdl2"} << QStringLiteral("/data/Terms.qvdl2")
                                       << false;
        QTest::newRow("file then -NOLOGO") << QStringList{"/data/T.qvdl2", "-NOLOGO"}
                                           << QStringLiteral("/data/T.qvdl2") << true;
        QTest::newRow("relative file") << QStringList{"terms.qvdl2"} << Cwd + QStringLiteral("/terms.qvdl2") << false;
        QTest::newRow("unknown switch is a file") << QStringList{"/INI=x"} << QStringLiteral("/INI=x") << false;
        QTest::newRow("switch word with more") << QStringList{"-NOLOGOS"} << Cwd + QStringLiteral("/-NOLOGOS")
                                               << false;
        QTest::newRow("bare slash word") << QStringList{"NOLOGO"} << Cwd + QStringLiteral("/NOLOGO") << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, Args);
        QFETCH(QString, Database);
        QFETCH(bool, NoLogo);
        QCOMPARE(StartUpDatabaseArgument(Args), Database);
        QCOMPARE(HasCommandLineSwitch(Args, QStringLiteral("NOLOGO")), NoLogo);
    }

    void helpContexts_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<int>("Context");
        QTest::newRow("index") << "frmGlossaryIndex" << 20;
        QTest::newRow("expressions") << "frmExpressions" << 30;
        QTest::newRow("expressions_1") << "frmExpressions_1" << 10;
        QTest::newRow("mgs") << "frmMultiGlossarySearch" << 40;
        QTest::newRow("sortconf") << "frmSortConf" << 50;
        QTest::newRow("config") << "frmConfiguration" << 60;
        QTest::newRow("import") << "frmImport" << 70;
        QTest::newRow("export") << "frmExport" << 80;
        QTest::newRow("email") << "frmSendEmail" << 90;
        QTest::newRow("updates") << "frmCheckForUpdates" << 100;
        QTest::newRow("upload") << "frmUploadDatabase" << 110;
        QTest::newRow("fontstyles") << "frmFontStyles" << 130;
        QTest::newRow("news") << "frmNews" << 140;
        QTest::newRow("main") << "frmMain" << 10;
        QTest::newRow("about") << "frmAbout" << 10;
        QTest::newRow("case matters") << "frmglossaryindex" << 10;
    }
    void helpContexts()
    {
        QFETCH(QString, Name);
        QFETCH(int, Context);
        QCOMPARE(FormHelpContext(Name), Context);
    }

    void uniqueNames()
    {
        QCOMPARE(UniqueFormName("frmExpressions", {}), QStringLiteral("frmExpressions"));
        QCOMPARE(UniqueFormName("frmExpressions", {"frmExpressions"}), QStringLiteral("frmExpressions_1"));
        QCOMPARE(UniqueFormName("frmExpressions", {"frmExpressions", "frmExpressions_1"}),
                 QStringLiteral("frmExpressions_2"));
        QCOMPARE(UniqueFormName("frmExpressions", {"frmExpressions", "frmExpressions_2"}),
                 QStringLiteral("frmExpressions_1"));

        // Live windows: a second one of the same design name gets "_1", and the name frees up again.
        auto A = MakeForm<TTestDialog>();
        auto B = MakeForm<TTestDialog>();
        QCOMPARE(A->Name(), QStringLiteral("frmTestDialog"));
        QCOMPARE(B->Name(), QStringLiteral("frmTestDialog_1"));
        QCOMPARE(B->HelpContext(), 10);
        A.reset();
        auto C = MakeForm<TTestDialog>();
        QCOMPARE(C->Name(), QStringLiteral("frmTestDialog"));
    }

    void dueDates_data()
    {
        QTest::addColumn<int>("Frequency");
        QTest::addColumn<int>("DaysAgo");
        QTest::addColumn<bool>("Due");
        QTest::newRow("30 after 30") << 30 << 30 << true;
        QTest::newRow("30 after 29") << 30 << 29 << false;
        QTest::newRow("30 after 31") << 30 << 31 << true;
        QTest::newRow("never") << 0 << 10000 << false;
        QTest::newRow("daily today") << 1 << 0 << false;
        QTest::newRow("daily yesterday") << 1 << 1 << true;
    }
    void dueDates()
    {
        QFETCH(int, Frequency);
        QFETCH(int, DaysAgo);
        QFETCH(bool, Due);
        const QDate Today(2024, 3, 15);
        QCOMPARE(IsCheckDue(Frequency, Today.addDays(-DaysAgo), Today), Due);
    }

    void questionTexts()
    {
        const QDate Next(2024, 4, 14);
        const QString D = QLocale::system().toString(Next, QLocale::ShortFormat);
        QCOMPARE(CheckForUpdatesQuestion(Next),
                 "Do You Want To Check For Updates?  You Will Be Asked Again On (or after) " + D
                     + ".\r\rTo Change The Check For Updates Frequency, Please Go To Configuration.");
        QCOMPARE(CheckForNewsQuestion(Next),
                 "Do You Want To Check For News?  You Will Be Asked Again On (or after) " + D
                     + ".\r\rTo Change The Check For News Frequency, Please Go To Configuration.");
    }

    void tiling_data()
    {
        QTest::addColumn<int>("Count");
        QTest::addColumn<bool>("Horizontally");
        for (int N : {1, 2, 3, 4, 5, 7, 10})
            for (bool H : {true, false})
                QTest::addRow("%d %s", N, H ? "horizontally" : "vertically") << N << H;
    }
    void tiling()
    {
        QFETCH(int, Count);
        QFETCH(bool, Horizontally);
        const QRect Area(0, 0, 900, 600);
        const QList<QRect> Rects = TileRects(Count, Area, Horizontally);
        QCOMPARE(Rects.size(), Count);
        // The rectangles cover the area exactly, without overlaps.
        qint64 Sum = 0;
        for (int I = 0; I < Count; ++I) {
            QVERIFY(Area.contains(Rects[I]));
            Sum += qint64(Rects[I].width()) * Rects[I].height();
            for (int J = I + 1; J < Count; ++J)
                QVERIFY(!Rects[I].intersects(Rects[J]));
        }
        QCOMPARE(Sum, qint64(Area.width()) * Area.height());
        if (Count <= 3)
            for (const QRect &R : Rects) {
                if (Horizontally)
                    QCOMPARE(R.width(), Area.width());
                else
                    QCOMPARE(R.height(), Area.height());
            }
    }

    void extensions()
    {
        QCOMPARE(ExtensionWithDot("/a/b.c/terms"), QString());
        QCOMPARE(ExtensionWithDot("/a/terms.QVDL2"), QStringLiteral(".QVDL2"));
        QCOMPARE(WithDefaultExtension("/a/terms", "qvdl2"), QStringLiteral("/a/terms.qvdl2"));
        QCOMPARE(WithDefaultExtension("/a/terms.txt", "qvdl2"), QStringLiteral("/a/terms.txt"));
        QCOMPARE(WithDefaultExtension("/a.b/terms", "qvdl"), QStringLiteral("/a.b/terms.qvdl"));
    }

    void backupNames()
    {
        QCOMPARE(BackupFileName("/data/Terms.qvdl2", QDateTime(QDate(2024, 1, 31), QTime(23, 59, 58))),
                 QStringLiteral("/data/Terms_qvdl_backup_20240131_235958.qvdl2"));
        QCOMPARE(BackupFileName("/data/x.y/My Terms.qvdl", QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6))),
                 QStringLiteral("/data/x.y/My Terms_qvdl_backup_20240203_040506.qvdl"));
        QVERIFY(IsBackupDatabase("/data/Terms_qvdl_backup_20240131_235958.qvdl2"));
        QVERIFY(!IsBackupDatabase("/data/old_qvdl_backup_/Terms.qvdl2"));
    }

    // The rotation on a real folder. Copies are given as "<stamp> <kind>": S a sound
    // database, D a damaged one, T a few bytes of text, E an empty file, Q a sound SQLite
    // database of another program, L a link to a file that is gone (a copy that cannot be
    // read). Beside them lie files that only look like copies (a file manager's copy of
    // one, a file of notes, the other format's, another database's, a folder): they are
    // never deleted and never named.
    void backupRotation_data()
    {
        QTest::addColumn<QString>("Base");
        QTest::addColumn<QString>("Ext");
        // "sound": a database the program made; "missing": no file; otherwise these bytes.
        QTest::addColumn<QByteArray>("Content");
        QTest::addColumn<QStringList>("Copies");
        QTest::addColumn<int>("Keep");
        QTest::addColumn<QStringList>("Remaining"); // stamps, oldest first
        QTest::addColumn<bool>("Damaged");
        QTest::addColumn<QString>("Named"); // the stamp of the copy the user is sent to
        QTest::addColumn<QString>("Told");  // what the message says after its first sentence
        QTest::addColumn<QString>("When");  // the clock's stamp at the end of the run
        QTest::addColumn<bool>("Met");      // the run met damage in the database
        const QString Now = QStringLiteral("20240315_101112");
        const QString D1 = "20240101_000000", D2 = "20240102_000000", D3 = "20240103_000000", D4 = "20240104_000000";
        const QStringList Sound4{D1 + " S", D2 + " S", D3 + " S", D4 + " S"};
        const QByteArray Sound("sound"), Broken(8192, 'x');
        const QString Terms = QStringLiteral("Terms"), V2 = QStringLiteral(".qvdl2");
        const QString Left =
            QStringLiteral(" No backup copy was made of it, and its backup copies were left as they were.");
        const auto Open = [&](const QString &Stamp) {
            return Left + " Open the newest backup copy, '<dir>/Terms_qvdl_backup_" + Stamp
                   + ".qvdl2', to go on with the data as it was when that copy was made.";
        };
        const auto At = [](const char *Name, const QString &Base, const QString &Ext, const QByteArray &Content,
                           const QStringList &Copies, int Keep, const QStringList &Remaining, bool Damaged,
                           const QString &Named, const QString &Told, const QString &When, bool Met) {
            QTest::newRow(Name) << Base << Ext << Content << Copies << Keep << Remaining << Damaged << Named << Told
                                << When << Met;
        };
        const auto Row = [&](const char *Name, const QString &Base, const QString &Ext, const QByteArray &Content,
                             const QStringList &Copies, int Keep, const QStringList &Remaining, bool Damaged,
                             const QString &Named, const QString &Told) {
            At(Name, Base, Ext, Content, Copies, Keep, Remaining, Damaged, Named, Told, Now, false);
        };
        Row("keep 3", Terms, V2, Sound, Sound4, 3, {D3, D4, Now}, false, "", "");
        Row("keep 1", Terms, V2, Sound, Sound4, 1, {Now}, false, "", "");
        Row("keep 0", Terms, V2, Sound, Sound4, 0, {}, false, "", "");
        Row("keep 10", Terms, V2, Sound, Sound4, 10, {D1, D2, D3, D4, Now}, false, "", "");
        Row("pattern characters", "T[1]*?", V2, Sound, Sound4, 2, {D4, Now}, false, "", "");
        Row("a sound copy in the same second is replaced", Terms, V2, Sound, {D1 + " S", Now + " D"}, 3, {D1, Now},
            false, "", "");
        // A copy that could not be made deletes nothing, also with Keep lowered.
        Row("database gone, keep lowered", Terms, V2, "missing", {D1 + " S", D2 + " S", D3 + " S"}, 2, {D1, D2, D3},
            false, "", "");
        Row("full disk, keep lowered", Terms, V2, Sound, {D1 + " T", D2 + " T", D3 + " T"}, 2, {D1, D2, D3}, false, "",
            "");
        // A copy that is no sound database takes no older copy's place, and is not kept.
        // The user is sent to the newest copy that is sound.
        Row("no database at all", Terms, V2, Broken, Sound4, 3, {D1, D2, D3, D4}, true, D4, Open(D4));
        Row("header only", Terms, V2, QByteArray("SQLite format 3\0", 16), Sound4, 3, {D1, D2, D3, D4}, true, D4,
            Open(D4));
        Row("newest copy damaged", Terms, V2, Broken, {D1 + " S", D2 + " S", D3 + " S", D4 + " D"}, 3, {D1, D2, D3, D4},
            true, D3,
            Left + " The newer one is damaged too. Open '<dir>/Terms_qvdl_backup_" + D3
                + ".qvdl2', the newest sound backup copy, to go on with the data as it was when that copy was made.");
        Row("no sound copy", Terms, V2, Broken, {D1 + " D", D2 + " L"}, 3, {D1, D2}, true, "",
            Left + " None of them is sound either: each is damaged, or cannot be read.");
        Row("no copy at all", Terms, V2, Broken, {}, 3, {}, true, "",
            " No backup copy was made of it, and there is no earlier backup copy of it in its folder.");
        // A failed copy in the second of a sound one leaves that one as it was.
        Row("damaged in the same second as a sound copy", Terms, V2, Broken, {D1 + " S", Now + " S"}, 3, {D1, Now},
            true, Now, Open(Now));
        // Keep 0 deletes the copies of a sound database only.
        Row("damaged, keep 0: none made, none deleted", Terms, V2, Broken, Sound4, 0, {D1, D2, D3, D4}, true, D4,
            Open(D4));
        Row("database gone, keep 0: none deleted", Terms, V2, "missing", Sound4, 0, {D1, D2, D3, D4}, false, "", "");
        At("damage met, keep 0", Terms, V2, Sound, Sound4, 0, {D1, D2, D3, D4}, true, D4, Open(D4), Now, true);
        At("damage met, keep stored negative", Terms, V2, Sound, Sound4, -2, {D1, D2, D3, D4}, true, D4, Open(D4), Now,
           true);
        At("damage met, keep 3", Terms, V2, Sound, Sound4, 3, {D1, D2, D3, D4}, true, D4, Open(D4), Now, true);
        // The copy this run made stays, whatever the clock said when it was made: the
        // oldest of the others go.
        const QString Behind = QStringLiteral("20230601_120000");
        At("clock behind every stamp, keep 3", Terms, V2, Sound, Sound4, 3, {Behind, D3, D4}, false, "", "", Behind,
           false);
        At("clock behind every stamp, keep 1", Terms, V2, Sound, Sound4, 1, {Behind}, false, "", "", Behind, false);
        // Summer time ends at 03:00 on 27 October 2024: 02:15 comes again after 02:30.
        const QString FirstPass = QStringLiteral("20241027_023000"), Again = QStringLiteral("20241027_021500");
        At("repeated hour, keep 1", Terms, V2, Sound, {D1 + " S", FirstPass + " S"}, 1, {Again}, false, "", "", Again,
           false);
        // The copy of the first 02:30 is a quarter of an hour old, not made while the clock
        // was ahead: it ranks by its stamp, and January's copy goes.
        At("repeated hour, keep 3", Terms, V2, Sound, {D1 + " S", D2 + " S", FirstPass + " S"}, 3,
           {D2, Again, FirstPass}, false, "", "", Again, false);
        At("repeated hour, damaged", Terms, V2, Broken, {D1 + " S", FirstPass + " S"}, 3, {D1, FirstPass}, true,
           FirstPass, Open(FirstPass), Again, false);
        // An empty file passes SQLite's check: no copy of it, no sound copy deleted for it,
        // and never the copy the user is sent to.
        Row("0-byte database", Terms, V2, QByteArray(""), Sound4, 3, {D1, D2, D3, D4}, true, D4, Open(D4));
        Row("0-byte database, keep 1", Terms, V2, QByteArray(""), Sound4, 1, {D1, D2, D3, D4}, true, D4, Open(D4));
        Row("another program's database", Terms, V2, "other program", Sound4, 3, {D1, D2, D3, D4}, true, D4, Open(D4));
        // The words follow the case.
        Row("one newer copy empty", Terms, V2, Broken, {D1 + " S", D2 + " E"}, 3, {D1, D2}, true, D1,
            Left + " The newer one is damaged too. Open '<dir>/Terms_qvdl_backup_" + D1
                + ".qvdl2', the newest sound backup copy, to go on with the data as it was when that copy was made.");
        Row("one newer copy of another program", Terms, V2, Broken, {D1 + " S", D2 + " Q"}, 3, {D1, D2}, true, D1,
            Left + " The newer one is damaged too. Open '<dir>/Terms_qvdl_backup_" + D1
                + ".qvdl2', the newest sound backup copy, to go on with the data as it was when that copy was made.");
        Row("one newer copy unreadable", Terms, V2, Broken, {D1 + " S", D2 + " L"}, 3, {D1, D2}, true, D1,
            Left + " The newer one cannot be read. Open '<dir>/Terms_qvdl_backup_" + D1
                + ".qvdl2', the newest sound backup copy, to go on with the data as it was when that copy was made.");
        Row("newer copies unreadable", Terms, V2, Broken, {D1 + " S", D2 + " L", D3 + " L"}, 3, {D1, D2, D3}, true, D1,
            Left + " The newer ones cannot be read. Open '<dir>/Terms_qvdl_backup_" + D1
                + ".qvdl2', the newest sound backup copy, to go on with the data as it was when that copy was made.");
        Row("newer copies damaged or unreadable", Terms, V2, Broken, {D1 + " S", D2 + " D", D3 + " L"}, 3, {D1, D2, D3},
            true, D1,
            Left + " The newer ones are damaged too, or cannot be read. Open '<dir>/Terms_qvdl_backup_" + D1
                + ".qvdl2', the newest sound backup copy, to go on with the data as it was when that copy was made.");
        Row("the only copy damaged", Terms, V2, Broken, {D1 + " D"}, 3, {D1}, true, "",
            " No backup copy was made of it, and its backup copy was left as it was. It is damaged too.");
        Row("the only copy unreadable", Terms, V2, Broken, {D1 + " L"}, 3, {D1}, true, "",
            " No backup copy was made of it, and its backup copy was left as it was. It cannot be read.");
        Row("no copy readable", Terms, V2, Broken, {D1 + " L", D2 + " L"}, 3, {D1, D2}, true, "",
            Left + " None of them can be read.");
        Row("every copy damaged", Terms, V2, Broken, {D1 + " D", D2 + " E"}, 3, {D1, D2}, true, "",
            Left + " None of them is sound either: each is damaged.");
        // A database cut short passes SQLite's checks (the missing bytes read as zeros),
        // but not its header's page count: it is damaged, whatever Keep, and a copy cut
        // short is no sound copy.
        Row("cut short by 50 bytes", Terms, V2, "cut", Sound4, 3, {D1, D2, D3, D4}, true, D4, Open(D4));
        Row("cut short by 50 bytes, keep 1", Terms, V2, "cut", Sound4, 1, {D1, D2, D3, D4}, true, D4, Open(D4));
        Row("cut short by 50 bytes, keep 0", Terms, V2, "cut", Sound4, 0, {D1, D2, D3, D4}, true, D4, Open(D4));
        // Another program put it in WAL mode: with no frame in its log, its file is judged
        // by its header as well.
        Row("WAL mode, cut short by 50 bytes", Terms, V2, "wal cut", Sound4, 1, {D1, D2, D3, D4}, true, D4, Open(D4));
        Row("WAL mode, cut short by 50 bytes, keep 0", Terms, V2, "wal cut", Sound4, 0, {D1, D2, D3, D4}, true, D4,
            Open(D4));
        // Bytes after the header's last page are never read: such a file is sound.
        Row("100 bytes longer", Terms, V2, "long", Sound4, 3, {D3, D4, Now}, false, "", "");
        Row("100 bytes longer, keep 0", Terms, V2, "long", Sound4, 0, {}, false, "", "");
        Row("newest copy cut short", Terms, V2, Broken, {D1 + " S", D2 + " C"}, 3, {D1, D2}, true, D1,
            Left + " The newer one is damaged too. Open '<dir>/Terms_qvdl_backup_" + D1
                + ".qvdl2', the newest sound backup copy, to go on with the data as it was when that copy was made.");
        // A copy stamped while the clock was ahead (then put right) is older than every
        // copy stamped up to now: it goes first, and is named only when no other is sound.
        const QString Ahead = QStringLiteral("20310101_000000");
        Row("clock was ahead, keep 3", Terms, V2, Sound, {D1 + " S", D2 + " S", Ahead + " S"}, 3, {D1, D2, Now}, false,
            "", "");
        Row("clock was ahead, keep 1", Terms, V2, Sound, {D1 + " S", Ahead + " S"}, 1, {Now}, false, "", "");
        Row("clock was ahead, damaged", Terms, V2, Broken, {D3 + " S", Ahead + " S"}, 3, {D3, Ahead}, true, D3,
            Left + " Open the newest backup copy, '<dir>/Terms_qvdl_backup_" + D3
                + ".qvdl2', to go on with the data as it was when that copy was made.");
        Row("clock was ahead, damaged, only it sound", Terms, V2, Broken, {D3 + " D", Ahead + " S"}, 3, {D3, Ahead},
            true, Ahead,
            Left + " The newer one is damaged too. Open '<dir>/Terms_qvdl_backup_" + Ahead
                + ".qvdl2', the newest sound backup copy, to go on with the data as it was when that copy was made.");
        // A named pipe named like a copy is no copy: never opened (that would wait for
        // ever), counted, named or deleted.
        Row("pipe named like a copy, damaged", Terms, V2, Broken, {D1 + " S", D2 + " P"}, 3, {D1}, true, D1,
            " No backup copy was made of it, and its backup copy was left as it was. Open the newest backup copy, "
            "'<dir>/Terms_qvdl_backup_"
                + D1 + ".qvdl2', to go on with the data as it was when that copy was made.");
        Row("pipe named like a copy, keep 1", Terms, V2, Sound, {D1 + " S", D2 + " P"}, 1, {Now}, false, "", "");
        // A version-1 database is not SQLite's to check: it rotates as it always did.
        Row("version 1", Terms, ".qvdl", "database bytes", {D1 + " T", D2 + " T"}, 1, {Now}, false, "", "");
    }
    void backupRotation()
    {
        QFETCH(QString, Base);
        QFETCH(QString, Ext);
        QFETCH(QByteArray, Content);
        QFETCH(QStringList, Copies);
        QFETCH(int, Keep);
        QFETCH(QStringList, Remaining);
        QFETCH(bool, Damaged);
        QFETCH(QString, Named);
        QFETCH(QString, Told);
        QFETCH(QString, When);
        QFETCH(bool, Met);
        const bool FullDisk = QByteArray(QTest::currentDataTag()).startsWith("full disk");
        if (FullDisk && !InPrivateMountNamespace()) {
            QString Output;
            const int Rc = RunInPrivateMountNamespace(
                QStringLiteral("backupRotation:") + QString::fromLatin1(QTest::currentDataTag()), &Output);
            if (Rc < 0)
                QSKIP("No user and mount namespace can be made here for a small disk");
            QVERIFY2(Rc == 0, qPrintable(Output));
            return;
        }
        QTemporaryDir Top;
        // The folder of the database: a small disk of its own when it is to fill up.
        const QString Folder = Top.filePath(QStringLiteral("db"));
        std::unique_ptr<TSmallDisk> Disk;
        if (FullDisk) {
            Disk = std::make_unique<TSmallDisk>(Folder, 256 * 1024);
            QVERIFY2(Disk->Mounted(), qPrintable(Disk->Error()));
        } else {
            QVERIFY(QDir().mkpath(Folder));
        }
        const QDir Dir(Folder);
        const QString SoundFile = Top.filePath(QStringLiteral("sound.qvdl2"));
        QVERIFY(MakeDatabaseFile(SoundFile));
        const QByteArray SoundBytes = ReadFile(SoundFile);
        const QString ForeignFile = Top.filePath(QStringLiteral("foreign.qvdl2"));
        QVERIFY(MakeForeignDatabase(ForeignFile));
        const QByteArray ForeignBytes = ReadFile(ForeignFile);
        const QString Db = Dir.filePath(Base + Ext);
        if (Content == "sound")
            WriteFile(Db, SoundBytes);
        else if (Content == "other program")
            WriteFile(Db, ForeignBytes);
        else if (Content == "cut")
            WriteFile(Db, SoundBytes.chopped(50));
        else if (Content == "wal cut")
            WriteFile(Db, SoundBytes.chopped(50).replace(18, 2, QByteArray("\x02\x02", 2)));
        else if (Content == "long")
            WriteFile(Db, SoundBytes + QByteArray(100, 'z'));
        else if (Content != "missing")
            WriteFile(Db, Content);
        const QByteArray Bytes = Content == "missing" ? QByteArray() : ReadFile(Db);
        const auto CopyName = [&](const QString &Stamp) { return Base + "_qvdl_backup_" + Stamp + Ext; };
        QMap<QString, QByteArray> Before; // every file but the database, with its bytes
        QStringList Links;                // copies that are links to a file that is gone
        QStringList Pipes;                // named pipes named like copies
        for (const QString &Copy : std::as_const(Copies)) {
            const QChar Kind = Copy.back();
            if (Kind == 'L' || Kind == 'P') {
                (Kind == 'L' ? Links : Pipes) << CopyName(Copy.left(15));
                Before[CopyName(Copy.left(15))] = "<missing>";
                continue;
            }
            Before[CopyName(Copy.left(15))] = Kind == 'S'   ? SoundBytes
                                              : Kind == 'D' ? QByteArray(4096, 'y')
                                              : Kind == 'E' ? QByteArray("")
                                              : Kind == 'Q' ? ForeignBytes
                                              : Kind == 'C' ? SoundBytes.chopped(50)
                                                            : QByteArray("old");
        }
        // Neighbours that are not backups of this database.
        const QString OtherFormat = Ext == ".qvdl2" ? ".qvdl" : ".qvdl2";
        QMap<QString, QByteArray> Foreign;
        Foreign[Base + "_qvdl_backup_20991231_235959 (copy)" + Ext] = SoundBytes;
        Foreign[Base + "_qvdl_backup_notes" + Ext] = SoundBytes;
        Foreign[Base + "_qvdl_backup_20240101_000000" + OtherFormat] = "other format";
        Foreign["Other_qvdl_backup_20240101_000000" + Ext] = "other database";
        for (auto It = Foreign.cbegin(); It != Foreign.cend(); ++It)
            Before[It.key()] = It.value();
        for (auto It = Before.cbegin(); It != Before.cend(); ++It)
            if (!Links.contains(It.key()) && !Pipes.contains(It.key()))
                WriteFile(Dir.filePath(It.key()), It.value());
        for (const QString &Link : std::as_const(Links))
            QVERIFY(QFile::link(Top.filePath(QStringLiteral("gone.qvdl2")), Dir.filePath(Link)));
        for (const QString &Pipe : std::as_const(Pipes))
            QCOMPARE(::mkfifo(QFile::encodeName(Dir.filePath(Pipe)).constData(), 0600), 0);
        QVERIFY(Dir.mkdir(Base + "_qvdl_backup_folder" + Ext));
        if (FullDisk) {
            // What is left of the disk holds less than the copy.
            QFile Filler(Dir.filePath(QStringLiteral("filler")));
            QVERIFY(Filler.open(QIODevice::WriteOnly));
            const QByteArray Block(4096, 'f');
            while (Filler.write(Block) == Block.size() && Filler.flush()) {
            }
            Filler.close();
            QVERIFY(Filler.resize(qMax<qint64>(0, Filler.size() - Bytes.size() / 2)));
            Before[QStringLiteral("filler")] = ReadFile(Filler.fileName());
        }

        const TBackupOutcome Outcome =
            RotateBackups(Db, Keep, QDateTime::fromString(When, QStringLiteral("yyyyMMdd_HHmmss")), Met);

        QStringList Expected;
        for (const QString &Stamp : std::as_const(Remaining))
            Expected << CopyName(Stamp);
        QCOMPARE(FileNames(FindBackupFiles(Db)), Expected);
        QCOMPARE(Outcome.Damaged, Damaged);
        QCOMPARE(Outcome.NewestBackup, Named.isEmpty() ? QString() : Dir.filePath(CopyName(Named)));
        if (Damaged)
            QCOMPARE(DamagedBackupText(Db, Outcome),
                     QStringLiteral("The database file '") + Db
                         + QStringLiteral("' is damaged, so its data cannot be read or changed safely.")
                         + QString(Told).replace(QLatin1String("<dir>"), Dir.path()));
        // Every file that stays is as it was; the new copy holds the database's bytes.
        const QString Made = CopyName(When);
        QStringList Left = Dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &Name : std::as_const(Left)) {
            if (Name == Base + Ext)
                QCOMPARE(ReadFile(Db), Bytes);
            else if (Name == Made && !Damaged)
                QCOMPARE(ReadFile(Dir.filePath(Name)), Bytes);
            else if (Pipes.contains(Name))
                QVERIFY2(IsPipe(Dir.filePath(Name)), qPrintable(Name));
            else
                QVERIFY2(Before.contains(Name) && ReadFile(Dir.filePath(Name)) == Before[Name], qPrintable(Name));
        }
        // Nothing else: the neighbours, the copies kept, the database; no half-made copy.
        QStringList Want = Expected + Foreign.keys() + Pipes;
        if (Content != "missing")
            Want << Base + Ext;
        if (FullDisk)
            Want << QStringLiteral("filler");
        Left.sort();
        Want.sort();
        QCOMPARE(Left, Want);
        QVERIFY(QFileInfo(Dir.filePath(Base + "_qvdl_backup_folder" + Ext)).isDir());
    }

    // A run killed after its copy was written, while the copy is checked, leaves no
    // file under a backup name; the next end removes what it left.
    void backupKilledBeforeCheck()
    {
        const QByteArray Child = qgetenv("QV_BACKUP_KILL_FOLDER");
        if (!Child.isEmpty()) {
            // The child: the rotation is killed once the copy is on disk.
            BackupStepHook = [](TBackupStep Step, const QString &) {
                if (Step == brCopied)
                    ::raise(SIGKILL);
            };
            RotateBackups(QDir(QString::fromLocal8Bit(Child)).filePath("Terms.qvdl2"), 3,
                          QDateTime(QDate(2024, 3, 15), QTime(10, 11, 12)), false);
            QFAIL("the rotation went past its copy");
        }
        QTemporaryDir Dir;
        const QString Db = Dir.filePath("Terms.qvdl2");
        QVERIFY(MakeDatabaseFile(Dir.filePath("sound.qvdl2")));
        const QByteArray Sound = ReadFile(Dir.filePath("sound.qvdl2"));
        QVERIFY(QFile::remove(Dir.filePath("sound.qvdl2")));
        const QString Old = Dir.filePath("Terms_qvdl_backup_20240101_000000.qvdl2");
        WriteFile(Old, Sound);
        // A database that reads, but is no database of this program: its copy fails the check.
        QVERIFY(MakeForeignDatabase(Db));
        const QByteArray Foreign = ReadFile(Db);

        QProcess P;
        QVERIFY(StartThisTest(P, "QV_BACKUP_KILL_FOLDER", Dir.path(), QStringLiteral("backupKilledBeforeCheck")));
        const qint64 ChildPid = P.processId();
        const auto EndChild = qScopeGuard([&P] { EndProcess(P); });
        QVERIFY(P.waitForFinished(120000));
        QVERIFY2(P.exitStatus() == QProcess::CrashExit, P.readAll().constData());

        // The copy was made (the kill came after it), but under no backup's name: under
        // one of the killed run's own.
        const QStringList Left = PartialCopies(Db);
        QCOMPARE(Left.size(), 1);
        QVERIFY2(QFileInfo(Left.first()).fileName().contains("-" + QString::number(ChildPid) + "-"),
                 qPrintable(Left.first()));
        QCOMPARE(ReadFile(Left.first()), Foreign);
        QCOMPARE(FindBackupFiles(Db), QStringList{Old});

        // The next end: the damage is found, the user is sent to the sound copy, and
        // the leftover is gone.
        const TBackupOutcome Outcome = RotateBackups(Db, 3, QDateTime(QDate(2024, 3, 16), QTime(9, 0)), false);
        QVERIFY(Outcome.Damaged);
        QCOMPARE(Outcome.NewestBackup, Old);
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"Terms.qvdl2", "Terms_qvdl_backup_20240101_000000.qvdl2"}));
        QCOMPARE(ReadFile(Old), Sound);
    }

    // Two programs end on one database at once, with Keep 1. Each lists the copies to
    // delete only after the other one has made its copy, when it can: one rotation runs
    // at a time, so the two ends leave what one end after the other leaves, one sound
    // copy, and not each other's copy deleted.
    void backupRotationsAtOnce()
    {
        const QByteArray Child = qgetenv("QV_BACKUP_AT_ONCE");
        if (!Child.isEmpty()) {
            // A child: "<folder>|<its name>|<the other's name>|<seconds of its stamp>".
            static QStringList Parts;
            Parts = QString::fromLocal8Bit(Child).split(QLatin1Char('|'));
            BackupStepHook = [](TBackupStep Step, const QString &) {
                const QDir Folder(Parts.at(0));
                if (Step == brLockBusy) {
                    WriteFile(Folder.filePath("waits-" + Parts.at(1)), "");
                    return;
                }
                if (Step != brNamed)
                    return;
                WriteFile(Folder.filePath("named-" + Parts.at(1)), "");
                // Until the other one has named its copy too, or waits for this one.
                QDeadlineTimer Deadline(120000);
                while (!QFile::exists(Folder.filePath("named-" + Parts.at(2)))
                       && !QFile::exists(Folder.filePath("waits-" + Parts.at(2))) && !Deadline.hasExpired())
                    QThread::msleep(5);
            };
            BackupLockWaitMs = 120000;
            const QString Db = QDir(Parts.at(0)).filePath("db/Terms.qvdl2");
            const TBackupOutcome Outcome =
                RotateBackups(Db, 1, QDateTime(QDate(2024, 3, 15), QTime(10, 11, Parts.at(3).toInt())), false);
            QVERIFY(!Outcome.Damaged);
            return;
        }
        QTemporaryDir Top;
        QVERIFY(QDir(Top.path()).mkdir("db"));
        const QString Db = Top.filePath("db/Terms.qvdl2");
        QVERIFY(MakeDatabaseFile(Db));
        const QByteArray Bytes = ReadFile(Db);
        WriteFile(Top.filePath("db/Terms_qvdl_backup_20240101_000000.qvdl2"), Bytes);

        QProcess A, B;
        const auto EndChildren = qScopeGuard([&] {
            EndProcess(A);
            EndProcess(B);
        });
        QVERIFY(StartThisTest(A, "QV_BACKUP_AT_ONCE", Top.path() + "|a|b|12", QStringLiteral("backupRotationsAtOnce")));
        QVERIFY(StartThisTest(B, "QV_BACKUP_AT_ONCE", Top.path() + "|b|a|13", QStringLiteral("backupRotationsAtOnce")));
        QVERIFY(A.waitForFinished(180000));
        QVERIFY(B.waitForFinished(180000));
        QVERIFY2(A.exitStatus() == QProcess::NormalExit && A.exitCode() == 0, A.readAll().constData());
        QVERIFY2(B.exitStatus() == QProcess::NormalExit && B.exitCode() == 0, B.readAll().constData());
        const QStringList Copies = FindBackupFiles(Db);
        QCOMPARE(Copies.size(), 1);
        // The two really ran at once: one of them waited for the other's rotation.
        QVERIFY(QFile::exists(Top.filePath("waits-a")) || QFile::exists(Top.filePath("waits-b")));
        QVERIFY2(Copies.first().endsWith("_20240315_101112.qvdl2") || Copies.first().endsWith("_20240315_101113.qvdl2"),
                 qPrintable(Copies.first()));
        QCOMPARE(ReadFile(Copies.first()), Bytes);
        QCOMPARE(QuickCheckFile(Copies.first(), {"CONFIG", "SORTCONF"}), fcSound);
        QCOMPARE(QDir(Top.filePath("db")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{"Terms.qvdl2", QFileInfo(Copies.first()).fileName()}));
    }

    // A rotation that cannot have the lock in time makes no copy and deletes nothing.
    void backupLockNotHad()
    {
        QTemporaryDir Dir;
        const QString Db = Dir.filePath("Terms.qvdl2");
        QVERIFY(MakeDatabaseFile(Db));
        const QString Old = Dir.filePath("Terms_qvdl_backup_20240101_000000.qvdl2");
        WriteFile(Old, ReadFile(Db));
        // Another program's rotation holds the lock.
        const int Held = ::open(QFile::encodeName(Dir.filePath(".Terms.qvdl2.backup-lock")).constData(),
                                O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(Held >= 0);
        const auto Release = qScopeGuard([Held] { ::close(Held); });
        QCOMPARE(::flock(Held, LOCK_EX | LOCK_NB), 0);
        static int Waits = 0;
        Waits = 0;
        BackupStepHook = [](TBackupStep Step, const QString &) { Waits += Step == brLockBusy; };
        const auto NoHook = qScopeGuard([] { BackupStepHook = nullptr; });
        const int Wait = std::exchange(BackupLockWaitMs, 300);
        const auto RestoreWait = qScopeGuard([Wait] { BackupLockWaitMs = Wait; });
        const TBackupOutcome Outcome = RotateBackups(Db, 1, QDateTime(QDate(2024, 3, 15), QTime(10, 11, 12)), false);
        QVERIFY(!Outcome.Damaged);
        QVERIFY(Waits > 0);
        QCOMPARE(FindBackupFiles(Db), QStringList{Old});
        QVERIFY(PartialCopies(Db).isEmpty());
    }

    // A copy left by a process that is not alive here is removed, unless someone holds
    // its lock: a run on another machine that shares the folder, still writing it.
    void backupLeftoverLockedElsewhere()
    {
        QTemporaryDir Dir;
        const QString Db = Dir.filePath("Terms.qvdl2");
        QVERIFY(MakeDatabaseFile(Db));
        // No process of this machine has this number.
        const QString Leftover = PartialBackupName(Db, 2147483000, QStringLiteral("0badc0de"));
        WriteFile(Leftover, "half a copy");
        QCOMPARE(PartialBackupOwner(Db, QFileInfo(Leftover).fileName()), std::optional<qint64>(2147483000));
        int Held = ::open(QFile::encodeName(Leftover).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(Held >= 0);
        QCOMPARE(::flock(Held, LOCK_EX | LOCK_NB), 0);
        RotateBackups(Db, 3, QDateTime(QDate(2024, 3, 15), QTime(10, 11, 12)), false);
        QCOMPARE(PartialCopies(Db), QStringList{Leftover});
        QCOMPARE(ReadFile(Leftover), QByteArray("half a copy"));
        ::close(Held);
        RotateBackups(Db, 3, QDateTime(QDate(2024, 3, 15), QTime(10, 11, 13)), false);
        QVERIFY(PartialCopies(Db).isEmpty());
        QCOMPARE(FindBackupFiles(Db).size(), 2);
    }

    // The names of copies in the making read back as they were made, and nothing else
    // reads as one.
    void partialBackupNames()
    {
        const QString Db = QStringLiteral("/data/Terms.qvdl2");
        const QString Name = PartialBackupName(Db, 4242, QStringLiteral("0a1b2c3d"));
        QCOMPARE(Name, QStringLiteral("/data/.Terms.qvdl2.backup-part-4242-0a1b2c3d"));
        QCOMPARE(PartialBackupOwner(Db, QFileInfo(Name).fileName()), std::optional<qint64>(4242));
        QCOMPARE(PartialBackupOwner(Db, ".Terms.qvdl2.backup-part"), std::optional<qint64>(0));
        for (const char *Other :
             {".Terms.qvdl2.backup-part-+12-0a", ".Terms.qvdl2.backup-part-12", ".Terms.qvdl2.backup-part-12-",
              ".Terms.qvdl2.backup-lock", ".Other.qvdl2.backup-part-12-0a", "Terms.qvdl2"})
            QVERIFY2(!PartialBackupOwner(Db, QString::fromLatin1(Other)), Other);
    }

    // The copy is of one moment: it is read under SQLite's lock, so another connection
    // that writes meanwhile waits until the copy is done; the copy is the database as
    // it was before that write, whole.
    void backupCopyHoldsTheLock()
    {
        QTemporaryDir Dir;
        const QString Db = Dir.filePath("Terms.qvdl2");
        QVERIFY(MakeFilledDatabase(Db, 20000));
        QVERIFY(QFileInfo(Db).size() > 2 << 20);
        const QByteArray Before = ReadFile(Db);

        // Another connection rewrites every index entry in place while the copy runs.
        static QString Writer;
        static bool WroteDuringCopy = true;
        static bool Tried = false;
        Writer = Db;
        Tried = false;
        LockedCopyHook = [](const QString &) {
            Tried = true;
            WroteDuringCopy = ExecOnFile(Writer, "update FILLER set cText = 'x' || cText", 200) == SQLITE_OK;
        };
        const auto NoHook = qScopeGuard([] { LockedCopyHook = nullptr; });
        const QDateTime When(QDate(2024, 3, 15), QTime(10, 11, 12));
        const TBackupOutcome Outcome = RotateBackups(Db, 1, When, false);
        QVERIFY(!Outcome.Damaged);
        QVERIFY(Tried);
        QVERIFY2(!WroteDuringCopy, "another connection wrote to the database during the copy");
        const QString Copy = BackupFileName(Db, When);
        QCOMPARE(ReadFile(Copy), Before);
        QCOMPARE(IntegrityCheck(Copy), QStringLiteral("ok"));
        // Once the copy is done, the write goes through.
        LockedCopyHook = nullptr;
        QCOMPARE(ExecOnFile(Db, "update FILLER set cText = 'x' || cText", 200), SQLITE_OK);
        QVERIFY(ReadFile(Db) != Before);
    }

    // Another program put the database in WAL mode, and its newest commits are still in
    // the log: the copy (the end's backup and Save As alike) holds them, is of one moment
    // while that program writes and checkpoints during the copy, and is a database in
    // rollback-journal mode, like the program's own, with no log beside it.
    void copyOfWalDatabase_data()
    {
        QTest::addColumn<bool>("SaveAs");
        QTest::addColumn<bool>("Checkpoint");
        QTest::newRow("rotation, rows in the log") << false << false;
        QTest::newRow("save as, rows in the log") << true << false;
        QTest::newRow("rotation, checkpoint during the copy") << false << true;
        QTest::newRow("save as, checkpoint during the copy") << true << true;
    }
    void copyOfWalDatabase()
    {
        QFETCH(bool, SaveAs);
        QFETCH(bool, Checkpoint);
        QTemporaryDir Dir;
        const QString Db = Dir.filePath("Terms.qvdl2");
        QVERIFY(MakeDatabaseFile(Db));
        static sqlite3 *Writer = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(Db).constData(), &Writer, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        const auto CloseWriter = qScopeGuard([] { sqlite3_close(std::exchange(Writer, nullptr)); });
        QCOMPARE(
            sqlite3_exec(Writer, "pragma journal_mode = wal; pragma wal_autocheckpoint = 0", nullptr, nullptr, nullptr),
            SQLITE_OK);
        QCOMPARE(sqlite3_exec(Writer, FillerSql(5000).constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(QFileInfo(Db + "-wal").size() > 100000);

        static bool Wrote = false;
        Wrote = false;
        if (Checkpoint)
            LockedCopyHook = [](const QString &) {
                // Every row changed, 5,000 more, and the log written back into the file.
                Wrote = sqlite3_exec(Writer,
                                     "update FILLER set cText = 'x' || cText;"
                                     "insert into FILLER (cText) select 'new ' || cText from FILLER;"
                                     "pragma wal_checkpoint(passive);",
                                     nullptr, nullptr, nullptr)
                        == SQLITE_OK;
            };
        const auto NoHook = qScopeGuard([] { LockedCopyHook = nullptr; });
        const QDateTime When(QDate(2024, 3, 15), QTime(10, 11, 12));
        QString Copy;
        if (SaveAs) {
            Copy = Dir.filePath("Saved.qvdl2");
            QString Why;
            QVERIFY2(CopyDatabaseFile(Db, Copy, &Why), qPrintable(Why));
        } else {
            QVERIFY(!RotateBackups(Db, 1, When, false).Damaged);
            Copy = BackupFileName(Db, When);
            QCOMPARE(FindBackupFiles(Db), QStringList{Copy});
        }
        QCOMPARE(Wrote, Checkpoint);
        QCOMPARE(IntegrityCheck(Copy), QStringLiteral("ok"));
        QCOMPARE(QueryOnFile(Copy, "select count(*) from FILLER"), qint64(5000));
        QCOMPARE(QueryOnFile(Copy, "select count(*) from FILLER where cText like 'x%'"), qint64(0));
        QCOMPARE(JournalVersions(Copy), QByteArray("\x01\x01", 2));
        // Nothing beside the copy: no log, no journal, no half-made copy.
        const QString Name = QFileInfo(Copy).fileName();
        QStringList Want{Name, "Terms.qvdl2", "Terms.qvdl2-shm", "Terms.qvdl2-wal"};
        Want.sort();
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), Want);
    }

    // A writer killed in the middle of a change leaves its journal ("hot"), and the file
    // half changed. The copy rolls the journal back, as any open does, and holds the rows
    // as they were before the change; where the file cannot be written, the journal stays,
    // no copy is made and none deleted, and the database is not called damaged. The quick
    // check sorts the same file the same way.
    void copyOfHotJournal_data()
    {
        QTest::addColumn<QString>("Op");        // "rotate <keep>", "save as" or "check"
        QTest::addColumn<bool>("ReadOnlyFile"); // the database file refuses writes
        QTest::addColumn<bool>("Made");         // a copy is made (Keep 0: the copies go; check: sound)
        QTest::newRow("quick check") << "check" << false << true;
        QTest::newRow("quick check, read-only file") << "check" << true << false;
        QTest::newRow("rotation") << "rotate 3" << false << true;
        QTest::newRow("rotation, keep 0") << "rotate 0" << false << true;
        QTest::newRow("save as") << "save as" << false << true;
        QTest::newRow("rotation, read-only file") << "rotate 3" << true << false;
        QTest::newRow("rotation, keep 0, read-only file") << "rotate 0" << true << false;
        QTest::newRow("save as, read-only file") << "save as" << true << false;
    }
    void copyOfHotJournal()
    {
        const QByteArray Child = qgetenv("QV_HOT_JOURNAL");
        if (!Child.isEmpty()) {
            // The child: a change too big for its cache is killed half written.
            sqlite3 *Db = nullptr;
            QCOMPARE(sqlite3_open_v2(Child.constData(), &Db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            QCOMPARE(sqlite3_exec(Db, "pragma cache_size = 10; begin; update FILLER set cText = 'x' || cText", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
            ::raise(SIGKILL);
        }
        QFETCH(QString, Op);
        QFETCH(bool, ReadOnlyFile);
        QFETCH(bool, Made);
        QTemporaryDir Dir;
        const QString Db = Dir.filePath("Terms.qvdl2");
        QVERIFY(MakeFilledDatabase(Db, 20000));
        const QByteArray Sound = ReadFile(Db);
        const QString Old = Dir.filePath("Terms_qvdl_backup_20240101_000000.qvdl2");
        WriteFile(Old, Sound);

        QVERIFY(LeaveHotJournal(Db));

        std::unique_ptr<TPermissionsBind> Bound;
        if (ReadOnlyFile) {
            QVERIFY(QFile::setPermissions(Db, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            Bound = std::make_unique<TPermissionsBind>();
            if (::faccessat(AT_FDCWD, QFile::encodeName(Db).constData(), W_OK, AT_EACCESS) == 0)
                QSKIP("File permissions do not bind this process here");
        }
        const QDateTime When(QDate(2024, 3, 15), QTime(10, 11, 12));
        QString Copy;
        if (Op == "check") {
            QCOMPARE(QuickCheckFile(Db, {"CONFIG", "SORTCONF"}), Made ? fcSound : fcNotChecked);
        } else if (Op == "save as") {
            Copy = Dir.filePath("Saved.qvdl2");
            QString Why;
            QCOMPARE(CopyDatabaseFile(Db, Copy, &Why), Made);
            QVERIFY2(!Why.contains("damaged"), qPrintable(Why));
            QCOMPARE(FindBackupFiles(Db), QStringList{Old});
        } else {
            const int Keep = Op.mid(7).toInt();
            const TBackupOutcome Outcome = RotateBackups(Db, Keep, When, false);
            QVERIFY(!Outcome.Damaged);
            Copy = BackupFileName(Db, When);
            QStringList Left;
            if (!Made || Keep > 0)
                Left << Old;
            if (Made && Keep > 0)
                Left << Copy;
            QCOMPARE(FindBackupFiles(Db), Left);
        }
        Bound.reset();
        QCOMPARE(QFileInfo::exists(Db + "-journal"), !Made);
        if (Made) {
            QCOMPARE(ReadFile(Db), Sound);
            if (Op == "save as" || Op == "rotate 3") {
                QCOMPARE(IntegrityCheck(Copy), QStringLiteral("ok"));
                QCOMPARE(QueryOnFile(Copy, "select count(*) from FILLER where cText like 'x%'"), qint64(0));
                QCOMPARE(QueryOnFile(Copy, "select count(*) from FILLER"), qint64(20000));
            }
        } else {
            QVERIFY(!QFileInfo::exists(Copy));
        }
        QVERIFY(PartialCopies(Db).isEmpty());
    }

    // The journal and the log that SQLite keeps beside a database file are that file's: a
    // copy put at its name (Save As over it, a backup of the same second) or its deletion
    // takes them away, so that SQLite never plays them into another file.
    void staleJournalsGoWithTheirFile_data()
    {
        QTest::addColumn<QString>("Op");   // "save as" or "rotate <keep>"
        QTest::addColumn<QString>("Left"); // the file beside which the journal or log lies
        QTest::addColumn<QString>("Kind"); // "journal": a hot journal; "wal": another database's log
        QTest::newRow("save as over a file with a hot journal") << "save as"
                                                                << "Saved.qvdl2"
                                                                << "journal";
        QTest::newRow("save as over a file with another database's log") << "save as"
                                                                         << "Saved.qvdl2"
                                                                         << "wal";
        QTest::newRow("rotation replacing a copy of the same second") << "rotate 3"
                                                                      << "Terms_qvdl_backup_20240315_101112.qvdl2"
                                                                      << "journal";
        QTest::newRow("rotation deleting an old copy") << "rotate 1"
                                                       << "Terms_qvdl_backup_20240101_000000.qvdl2"
                                                       << "journal";
    }
    void staleJournalsGoWithTheirFile()
    {
        QFETCH(QString, Op);
        QFETCH(QString, Left);
        QFETCH(QString, Kind);
        QTemporaryDir Dir;
        const QString Db = Dir.filePath("Terms.qvdl2");
        QVERIFY(MakeFilledDatabase(Db, 3000));
        // The file that was there before, with what SQLite left beside it.
        const QString Stale = Dir.filePath(Left);
        QVERIFY(MakeDatabaseFile(Stale));
        if (Kind == "journal") {
            QCOMPARE(ExecOnFile(Stale, FillerSql(20000).constData(), 0), SQLITE_OK);
            QVERIFY(LeaveHotJournal(Stale));
        } else {
            const QString Other = Dir.filePath("Other.qvdl2");
            QVERIFY(MakeDatabaseFile(Other));
            sqlite3 *W = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(Other).constData(), &W, SQLITE_OPEN_READWRITE, nullptr),
                     SQLITE_OK);
            const auto CloseW = qScopeGuard([&W] { sqlite3_close(W); });
            QCOMPARE(
                sqlite3_exec(W, "pragma journal_mode = wal; pragma wal_autocheckpoint = 0", nullptr, nullptr, nullptr),
                SQLITE_OK);
            QCOMPARE(sqlite3_exec(W, FillerSql(5000).constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            WriteFile(Stale + "-wal", ReadFile(Other + "-wal"));
        }
        const QString Sidecar = Stale + "-" + Kind;
        QVERIFY(QFileInfo(Sidecar).size() > 0);

        const QDateTime When(QDate(2024, 3, 15), QTime(10, 11, 12));
        if (Op == "save as") {
            QString Why;
            QVERIFY2(CopyDatabaseFile(Db, Stale, &Why), qPrintable(Why));
        } else {
            QVERIFY(!RotateBackups(Db, Op.mid(7).toInt(), When, false).Damaged);
            QCOMPARE(FindBackupFiles(Db), QStringList{BackupFileName(Db, When)});
        }
        QVERIFY(!QFileInfo::exists(Sidecar));
        const QString Copy = Op == "save as" ? Stale : BackupFileName(Db, When);
        QCOMPARE(IntegrityCheck(Copy), QStringLiteral("ok"));
        QCOMPARE(QueryOnFile(Copy, "select count(*) from FILLER"), qint64(3000));
    }

    // Another program in the middle of a commit has written the header's new page count,
    // not yet its pages. The size rule is read under SQLite's lock: the commit is waited
    // for, and the sound database is never taken for one cut short.
    void headerAheadWhileAnotherWrites_data()
    {
        QTest::addColumn<int>("Keep");
        QTest::newRow("keep 0") << 0;
        QTest::newRow("keep 3") << 3;
    }
    void headerAheadWhileAnotherWrites()
    {
        QFETCH(int, Keep);
        QTemporaryDir Dir;
        const QString Db = Dir.filePath("Terms.qvdl2");
        QVERIFY(MakeDatabaseFile(Db));
        const QByteArray Sound = ReadFile(Db);
        const QString Old = Dir.filePath("Terms_qvdl_backup_20240101_000000.qvdl2");
        WriteFile(Old, Sound);

        static sqlite3 *Holder = nullptr;
        static sqlite3_file *HeldFile = nullptr;
        static unsigned char Header[100];
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(Db).constData(), &Holder, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        const auto CloseHolder = qScopeGuard([] { sqlite3_close(std::exchange(Holder, nullptr)); });
        QCOMPARE(sqlite3_exec(Holder, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        // Written through the writer's own descriptor: a descriptor of ours closed would
        // drop its lock.
        QCOMPARE(sqlite3_file_control(Holder, "main", SQLITE_FCNTL_FILE_POINTER, &HeldFile), SQLITE_OK);
        QCOMPARE(HeldFile->pMethods->xRead(HeldFile, Header, sizeof Header, 0), SQLITE_OK);
        unsigned char Ahead[4];
        const quint32 Pages =
            quint32(Header[28]) << 24 | quint32(Header[29]) << 16 | quint32(Header[30]) << 8 | Header[31];
        for (int I = 0; I < 4; ++I)
            Ahead[I] = uchar((Pages + 3) >> (24 - 8 * I));
        QCOMPARE(HeldFile->pMethods->xWrite(HeldFile, Ahead, 4, 28), SQLITE_OK);

        static int Waits = 0;
        Waits = 0;
        // The writer ends its commit once the rotation waits for it.
        DatabaseReadBusyHook = [](const QString &) {
            if (Waits++ == 0) {
                HeldFile->pMethods->xWrite(HeldFile, Header + 28, 4, 28);
                sqlite3_exec(Holder, "rollback", nullptr, nullptr, nullptr);
            }
        };
        const auto NoHook = qScopeGuard([] { DatabaseReadBusyHook = nullptr; });
        const QDateTime When(QDate(2024, 3, 15), QTime(10, 11, 12));
        const TBackupOutcome Outcome = RotateBackups(Db, Keep, When, false);
        QVERIFY(Waits > 0);
        QVERIFY(!Outcome.Damaged);
        QStringList Left;
        if (Keep > 0)
            Left << Old << BackupFileName(Db, When);
        QCOMPARE(FindBackupFiles(Db), Left);
        QCOMPARE(ReadFile(Db), Sound);
    }

    // A database that another program changes in size during the copy, writing without
    // SQLite's locks, gives no copy, and no older copy goes for it.
    void backupOfDatabaseChangingSize_data()
    {
        QTest::addColumn<qint64>("Change");
        QTest::newRow("grows") << qint64(4096);
        QTest::newRow("shrinks") << qint64(-4096);
    }
    void backupOfDatabaseChangingSize()
    {
        QFETCH(qint64, Change);
        QTemporaryDir Dir;
        const QString Db = Dir.filePath("Terms.qvdl2");
        QVERIFY(MakeDatabaseFile(Db));
        const QString Old = Dir.filePath("Terms_qvdl_backup_20240101_000000.qvdl2");
        WriteFile(Old, ReadFile(Db));
        static qint64 By = 0;
        By = Change;
        LockedCopyHook = [](const QString &File) {
            QFile F(File);
            if (F.open(QIODevice::ReadWrite))
                F.resize(F.size() + By);
        };
        const auto NoHook = qScopeGuard([] { LockedCopyHook = nullptr; });
        const TBackupOutcome Outcome = RotateBackups(Db, 1, QDateTime(QDate(2024, 3, 15), QTime(10, 11, 12)), false);
        QVERIFY(!Outcome.Damaged);
        QCOMPARE(FindBackupFiles(Db), QStringList{Old});
        QVERIFY(PartialCopies(Db).isEmpty());
    }

    void backupOfBackupIsNotMade()
    {
        QTemporaryDir Dir;
        const QString Db = Dir.filePath("Terms_qvdl_backup_20240101_000000.qvdl2");
        WriteFile(Db, "x");
        RotateBackups(Db, 3, QDateTime(QDate(2024, 3, 15), QTime(10, 11, 12)), false);
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files), QStringList{"Terms_qvdl_backup_20240101_000000.qvdl2"});
    }

    void safeCopy()
    {
        QTemporaryDir Dir;
        QVERIFY(MakeDatabaseFile(Dir.filePath("a.qvdl2")));
        WriteFile(Dir.filePath("b.qvdl2"), "old content");
        QString Why;
        QVERIFY2(CopyDatabaseFile(Dir.filePath("a.qvdl2"), Dir.filePath("b.qvdl2"), &Why), qPrintable(Why));
        QCOMPARE(ReadFile(Dir.filePath("b.qvdl2")), ReadFile(Dir.filePath("a.qvdl2")));
        QVERIFY(!CopyDatabaseFile(Dir.filePath("missing.qvdl2"), Dir.filePath("c.qvdl2"), &Why));
        QVERIFY(!Why.isEmpty());
        QVERIFY(!QFile::exists(Dir.filePath("c.qvdl2")));
        QVERIFY(!CopyDatabaseFile(Dir.filePath("a.qvdl2"), Dir.filePath("no/such/folder/c.qvdl2"), &Why));
        // A version-1 database is copied as the bytes it is.
        WriteFile(Dir.filePath("v1.qvdl"), "version 1 bytes");
        QVERIFY2(CopyDatabaseFile(Dir.filePath("v1.qvdl"), Dir.filePath("v1 copy.qvdl"), &Why), qPrintable(Why));
        QCOMPARE(ReadFile(Dir.filePath("v1 copy.qvdl")), QByteArray("version 1 bytes"));
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"a.qvdl2", "b.qvdl2", "v1 copy.qvdl", "v1.qvdl"}));
    }

    void fileFilters_data()
    {
        QTest::addColumn<QString>("Filter");
        QTest::addColumn<QString>("Qt");
        QTest::newRow("two patterns") << "Quovadrel Databases|*.qvdl;*.qvdl2" << "Quovadrel Databases (*.qvdl *.qvdl2)";
        QTest::newRow("space before bar") << "Quovadrel Databases |*.qvdl2" << "Quovadrel Databases (*.qvdl2)";
        QTest::newRow("file name") << "Previous Glossary Version|glos.dbf" << "Previous Glossary Version (glos.dbf)";
        QTest::newRow("two filters") << "Text File|*.txt|Excel Files|*.xls;*.xlsx"
                                     << "Text File (*.txt);;Excel Files (*.xls *.xlsx)";
    }
    void fileFilters()
    {
        QFETCH(QString, Filter);
        QFETCH(QString, Qt);
        QCOMPARE(QtFileFilter(Filter), Qt);
    }

    void messageText()
    {
        QCOMPARE(DisplayMessageText("A\r\rB\r\nC"), QStringLiteral("A\n\nB\nC"));
    }

    void messageBoxButtons_data()
    {
        QTest::addColumn<uint>("Buttons");
        QTest::addColumn<int>("Default");
        QTest::addColumn<int>("DefaultResult"); // mrNone: no default button
        QTest::addColumn<int>("EscapeResult");
        QTest::newRow("yes/no default no") << uint(mbYes | mbNo) << int(mrNo) << int(mrNo) << int(mrNo);
        QTest::newRow("yes/no default yes") << uint(mbYes | mbNo) << int(mrYes) << int(mrYes) << int(mrNo);
        QTest::newRow("yes/no no default") << uint(mbYes | mbNo) << int(mrNone) << int(mrNone) << int(mrNo);
        QTest::newRow("ok/cancel no default") << uint(mbOK | mbCancel) << int(mrAll) << int(mrNone) << int(mrCancel);
        QTest::newRow("yes/no/cancel") << uint(mbYes | mbNo | mbCancel) << int(mrYes) << int(mrYes) << int(mrCancel);
        QTest::newRow("ok") << uint(mbOK) << int(mrOk) << int(mrOk) << int(mrOk);
        QTest::newRow("to all") << uint(mbYes | mbNo | mbYesToAll | mbNoToAll) << int(mrNoToAll) << int(mrNoToAll)
                                << int(mrNo);
        QTest::newRow("all") << uint(mbYes | mbNo | mbAll) << int(mrAll) << int(mrAll) << int(mrNo);
    }
    void messageBoxButtons()
    {
        QFETCH(uint, Buttons);
        QFETCH(int, Default);
        QFETCH(int, DefaultResult);
        QFETCH(int, EscapeResult);
        TMessageBox M = BuildMessageBox("Question\rsecond line", mtConfirmation, Buttons, Default);
        QCOMPARE(M.Box->textFormat(), Qt::PlainText);
        QCOMPARE(M.Box->text(), QStringLiteral("Question\nsecond line"));
        QCOMPARE(M.Box->windowTitle(), QStringLiteral("Confirm"));
        QCOMPARE(M.Results.size(), qsizetype(std::popcount(Buttons)));
        M.Box->show();
        QVERIFY(QTest::qWaitForWindowExposed(M.Box.get()));
        int FoundDefault = mrNone;
        int Defaults = 0;
        for (auto It = M.Results.cbegin(); It != M.Results.cend(); ++It) {
            auto *B = qobject_cast<QPushButton *>(It.key());
            QVERIFY(B);
            QVERIFY(!B->autoDefault());
            if (B->isDefault()) {
                FoundDefault = It.value();
                ++Defaults;
            }
        }
        QCOMPARE(FoundDefault, DefaultResult);
        QVERIFY(Defaults <= 1);
        QVERIFY(M.Box->escapeButton());
        QCOMPARE(M.Results.value(M.Box->escapeButton()), EscapeResult);
        M.Box->hide();
    }

    void messageBoxRealRun()
    {
        // Enter takes the default button; Escape the escape button.
        TQtUserDialogs Qt;
        WhenModal([](QWidget *W) { QTest::keyClick(W, Qt::Key_Return); });
        QCOMPARE(Qt.MessageDlg("Overwrite?", mtInformation, mbYes | mbNo, mrNo, 0), int(mrNo));
        WhenModal([](QWidget *W) { QTest::keyClick(W, Qt::Key_Escape); });
        QCOMPARE(Qt.MessageDlg("Continue?", mtConfirmation, mbYes | mbNo | mbCancel, mrYes, 0), int(mrCancel));
        WhenModal([](QWidget *W) {
            for (QPushButton *B : W->findChildren<QPushButton *>())
                if (B->text() == QStringLiteral("Yes to &All"))
                    B->click();
        });
        QCOMPARE(Qt.MessageDlg("All?", mtConfirmation, mbYes | mbNo | mbYesToAll | mbNoToAll, mrYes, 0),
                 int(mrYesToAll));
    }

    void guardShowsErrorsOnce()
    {
        Dialogs->Expect("Something Failed\rbadly", mrOk, mbOK, -2, mtError);
        QVERIFY(!Guarded([] { throw Exception("Something Failed\rbadly"); }));
        QVERIFY(!Guarded([] { Abort(); }));
        QVERIFY(Guarded([] {}));
    }

    // A guarded connection hands a handler the signal's arguments when it takes them,
    // shows a failure instead of letting it escape, and ends with its receiver.
    void connectGuarded()
    {
        QComboBox Box;
        Box.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        auto *Receiver = new TGuardedReceiver;
        QList<int> Seen;
        int Calls = 0;
        ConnectGuarded(&Box, &QComboBox::currentIndexChanged, Receiver, &TGuardedReceiver::Take);
        ConnectGuarded(&Box, &QComboBox::currentIndexChanged, Receiver, &TGuardedReceiver::Ping);
        ConnectGuarded(&Box, &QComboBox::currentIndexChanged, Receiver, [&Seen](int Index) { Seen << Index; });
        ConnectGuarded(&Box, &QComboBox::currentIndexChanged, Receiver, [&Calls] { ++Calls; });
        Box.setCurrentIndex(2);
        QCOMPARE(Receiver->Taken, QList<int>{2});
        QCOMPARE(Receiver->Pings, 1);
        QCOMPARE(Seen, QList<int>{2});
        QCOMPARE(Calls, 1);

        ConnectGuarded(&Box, &QComboBox::currentIndexChanged, Receiver,
                       [] { throw Exception(QStringLiteral("Handler Failed")); });
        Dialogs->Expect(QStringLiteral("Handler Failed"), mrOk, mbOK, -2, mtError);
        Box.setCurrentIndex(1);
        QCOMPARE(Seen, (QList<int>{2, 1}));

        delete Receiver;
        Box.setCurrentIndex(0);
        QCOMPARE(Seen, (QList<int>{2, 1}));
        QCOMPARE(Calls, 2);
    }

    // Enter and Esc answer the window instead of editing, in a line and in a memo,
    // also while no handler is set; other keys edit.
    void enterEscapeFilter_data()
    {
        QTest::addColumn<int>("Key");
        QTest::addColumn<int>("Modifiers");
        QTest::addColumn<QString>("Answer");
        QTest::addColumn<QString>("Text");
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << "enter" << "ab";
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "enter" << "ab";
        QTest::newRow("shift return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "enter" << "ab";
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "escape" << "ab";
        QTest::newRow("letter") << int(Qt::Key_X) << int(Qt::NoModifier) << "" << "abx";
    }
    void enterEscapeFilter()
    {
        QFETCH(int, Key);
        QFETCH(int, Modifiers);
        QFETCH(QString, Answer);
        QFETCH(QString, Text);
        for (const bool Handled : {true, false}) {
            QLineEdit Line;
            QPlainTextEdit Memo;
            Line.setText(QStringLiteral("ab"));
            Memo.setPlainText(QStringLiteral("ab"));
            Memo.moveCursor(QTextCursor::End);
            for (QWidget *Edit : {static_cast<QWidget *>(&Line), static_cast<QWidget *>(&Memo)}) {
                QString Answered;
                auto *Keys = new TEnterEscapeFilter(Edit);
                if (Handled) {
                    Keys->OnEnter = [&Answered] { Answered += QStringLiteral("enter"); };
                    Keys->OnEscape = [&Answered] { Answered += QStringLiteral("escape"); };
                }
                QTest::keyClick(Edit, Qt::Key(Key), Qt::KeyboardModifiers(Modifiers));
                QCOMPARE(Answered, Handled ? Answer : QString());
            }
            QCOMPARE(Line.text(), Text);
            QCOMPARE(Memo.toPlainText(), Text);
        }
    }

    void progressWrap_data()
    {
        QTest::addColumn<int>("Position");
        QTest::addColumn<int>("Step");
        QTest::addColumn<int>("Next");
        QTest::newRow("inside") << 5 << 1 << 6;
        QTest::newRow("to max") << 99 << 1 << 100;
        QTest::newRow("past max") << 100 << 1 << 0;
        QTest::newRow("big step past") << 95 << 10 << 0;
    }
    void progressWrap()
    {
        QFETCH(int, Position);
        QFETCH(int, Step);
        QFETCH(int, Next);
        QCOMPARE(SteppedPosition(Position, Step, 0, 100), Next);
    }

    void progressWindow()
    {
        auto P = MakeForm<TfrmProgress>();
        QCOMPARE(P->Step(), 1);
        QCOMPARE(P->Step2(), 1);
        QVERIFY(P->ProgressBar2->isHidden());
        QVERIFY(P->btnCancel->isHidden());
        QCOMPARE(P->ProgressBar1->maximum(), 100);
        QCOMPARE(P->ProgressBar1->value(), 0);
        P->SetCaption("Re-sorting");
        P->SetMax(3);
        P->SetShowSecondBar(true);
        P->SetMax2(2);
        P->SetStep2(2);
        P->SetCancelable(true);
        P->show();
        QList<int> Seen;
        for (int I = 0; I < 5; ++I) {
            P->StepIt();
            Seen << P->ProgressBar1->value();
        }
        QCOMPARE(Seen, (QList<int>{1, 2, 3, 0, 1}));
        P->StepIt2();
        QCOMPARE(P->ProgressBar2->value(), 2);
        P->StepIt2();
        QCOMPARE(P->ProgressBar2->value(), 0);
        QVERIFY(!P->Cancelled());
        QTest::mouseClick(P->btnCancel, Qt::LeftButton);
        QVERIFY(P->Cancelled());
        QTest::mouseClick(P->btnCancel, Qt::LeftButton);
        QVERIFY(P->Cancelled());
        // The user cannot close it; its caller frees it.
        QCloseEvent UserClose;
        QSpontaneKeyEvent::setSpontaneous(&UserClose);
        qApp->notify(P.get(), &UserClose);
        QVERIFY(!UserClose.isAccepted());
        QVERIFY(P->isVisible());
    }

    void messageWindow()
    {
        auto M = MakeForm<TfrmMessage>();
        QCOMPARE(M->Caption(), QStringLiteral("Message"));
        QVERIFY(M->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(M->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(M->btnCancel->isHidden());
        M->SetMessage("Making A Database Backup, Please Wait ... and a long text to be wider than the panels");
        M->show();
        QVERIFY(QTest::qWaitForWindowExposed(M.get()));
        QCOMPARE(M->width(), M->lblMessage->width() + 30);
        QCOMPARE(M->height(), 160);
        const QSize Shown = M->size();
        M->SetMessage("Short");
        QCOMPARE(M->lblMessage->text(), QStringLiteral("Short"));
        QCOMPARE(M->size(), Shown);
        // Without Cancel, Escape does nothing.
        QTest::keyClick(M->focusWidget() ? M->focusWidget() : M.get(), Qt::Key_Escape);
        QVERIFY(!M->Cancelled());
        QVERIFY(M->isVisible());
    }

    void messageWindowCancel()
    {
        auto M = MakeForm<TfrmMessage>();
        M->SetCancelable(true);
        M->SetMessage("Searching");
        M->show();
        QVERIFY(QTest::qWaitForWindowExposed(M.get()));
        QCOMPARE(M->size(), QSize(679, 228));
        QTest::keyClick(M->focusWidget() ? M->focusWidget() : M.get(), Qt::Key_Escape);
        QVERIFY(M->Cancelled());
        QVERIFY(M->isVisible());
    }

    void splashFade()
    {
        TfrmSplash Splash(true);
        QList<int> Opacities;
        QList<int> Pauses;
        Splash.OnOpacity = [&](int O) { Opacities << O; };
        Splash.Pause = [&](int Ms) { Pauses << Ms; };
        Splash.show();
        Splash.FormActivate();
        Splash.FormActivate(); // only once
        QList<int> Expected;
        for (int A = 0; A <= 252; A += 4)
            Expected << A;
        for (int A = 252; A >= 0; A -= 4)
            Expected << A;
        QCOMPARE(Opacities, Expected);
        QCOMPARE(Pauses.size(), 64 + 1 + 64);
        QCOMPARE(Pauses.count(1), 128);
        QCOMPARE(Pauses.at(64), 500);
        QCOMPARE(Splash.Opacity(), 0);
        QVERIFY(Splash.isVisible());
        QCOMPARE(Splash.size(), QSize(501, 236));
    }

    void splashNoLogo()
    {
        int Pauses = 0;
        ShowSplash({"-noLOGO"});
        QVERIFY(frmSplash);
        QVERIFY(!frmSplash->Fades());
        frmSplash->Pause = [&](int) { ++Pauses; };
        frmSplash->FormActivate();
        QCOMPARE(Pauses, 0);
        QCOMPARE(frmSplash->Opacity(), 255);
        QVERIFY(frmSplash->isVisible());
        FreeSplash();
        QVERIFY(!frmSplash);
        FreeSplash();
    }

    // The end of a run frees the splash, the Find dialog and the memo editor, empties the
    // expression copy buffer, runs the ending of the layers above the shell once with the
    // database still open, and then ends the database: its connection is gone and the
    // database gets no recent-list entry.
    void runStateEndsTheSharedState()
    {
        QTemporaryDir Dir;
        const QString File = Dir.filePath(QStringLiteral("Run.qvdl2"));
        int EndsAbove = 0;
        QStringList RecentBefore;
        QString Connection;
        {
            TRunState Run;
            const TTestSessionScope Scope(Run.Session);
            Run.EndAboveShell = [&] {
                ++EndsAbove;
                // The windows are gone before, the database after.
                QVERIFY(!frmSplash && !frmFind && !frmEditMemo);
                QVERIFY(Run.Database().IsOpen());
            };
            TestDb().Create(File);
            TestDb().Open(File);
            Connection = TestDb().Connection->ConnectionName();
            RecentBefore = ReadRecentDatabases();
            TestDb().Config.DefaultGridFontSize = 31;
            ShowSplash({"-noLOGO"});
            CreateFindDialog();
            CreateEditMemoDialog();
            ExpressionCopyBuffer << TLangOrExpArray();
            QVERIFY(frmSplash && frmFind && frmEditMemo);
            QVERIFY(!TestDb().SortRules.isEmpty());
            QVERIFY(QSqlDatabase::contains(Connection));
        }
        QCOMPARE(EndsAbove, 1);
        QVERIFY(!frmSplash && !frmFind && !frmEditMemo);
        QVERIFY(ExpressionCopyBuffer.isEmpty());
        QVERIFY(!QSqlDatabase::contains(Connection));
        QCOMPARE(ReadRecentDatabases(), RecentBefore);
        // The test's own database was never touched by the run.
        QVERIFY(!TestDb().IsOpen());
        QCOMPARE(TestDb().Config.DefaultGridFontSize, TConfigRec().DefaultGridFontSize);
    }

    void aboutBox()
    {
        auto About = MakeForm<TfrmAbout>();
        QCOMPARE(About->Caption(), QStringLiteral("About Quovadrel UE"));
        QCOMPARE(About->ProductName->text(), QStringLiteral(" Quovadrel UE"));
        WhenModal([&](QWidget *) {
            QVERIFY(About->Version->text().startsWith(QStringLiteral("Version " QUOVADREL_VERSION_STRING " ")));
            QTest::keyClick(About->btnOk, Qt::Key_Escape);
        });
        QCOMPARE(About->ShowModal(), int(mrCancel));
        QVERIFY(!About->isVisible());
        WhenModal([&](QWidget *W) { QTest::keyClick(W, Qt::Key_Return); });
        QCOMPARE(About->ShowModal(), int(mrOk));
        WhenModal([&](QWidget *) { QTest::mouseClick(About->btnOk, Qt::LeftButton); });
        QCOMPARE(About->ShowModal(), int(mrOk));

        QTest::mouseClick(About->lblDesignerEmail, Qt::LeftButton);
        QCOMPARE(Dialogs->OpenedDocuments,
                 QStringList{"mailto:" + DesignerEmailAddress() + "?subject=Quovadrel%20UE%20Question"});
        QCOMPARE(AboutMailUrl("a b@x.org"), QStringLiteral("mailto:a%20b@x.org?subject=Quovadrel%20UE%20Question"));
    }

    void folderBrowser()
    {
        QTemporaryDir Dir;
        QCOMPARE(BrowseStartFolder(Dir.path() + "/"), Dir.path());
        QCOMPARE(BrowseStartFolder("/"), QStringLiteral("/"));
        QString Folder = "stale";
        QVERIFY(!BrowseForFolder("Select", Dir.path(), Folder));
        QVERIFY(Folder.isEmpty());
        Dialogs->ExpectFileName(Dir.path());
        QVERIFY(BrowseForFolder("Select", Dir.path() + "/", Folder));
        QCOMPARE(Folder, Dir.path());
    }

    void busyWindowRefusesToClose()
    {
        auto D = MakeForm<TTestDialog>();
        QCOMPARE(D->Creates, 1);
        D->SetDefaultButton(D->btnOk);
        D->SetCancelButton(D->btnCancel);
        QObject::connect(D->btnCancel, &QPushButton::clicked, D.get(), [&] { D->SetModalResult(mrCancel); });
        WhenModal([&](QWidget *Host) {
            {
                TBusyScope Busy(D.get());
                QVERIFY(D->Busy());
                QVERIFY(!D->ToolBarBase->isEnabled());
                QTest::keyClick(Host, Qt::Key_Escape);
                QVERIFY(Host->isVisible());
                QVERIFY(!Host->close());
                QVERIFY(!D->CloseWindow());
                QVERIFY(!D->SetModalResult(mrOk));
                QVERIFY(Host->isVisible());
            }
            QVERIFY(!D->Busy());
            QVERIFY(D->ToolBarBase->isEnabled());
            QTest::keyClick(Host, Qt::Key_Escape);
        });
        QCOMPARE(D->ShowModal(), int(mrCancel));
        QCOMPARE(D->Closes, 1);
        // Enter clicks the one default button.
        QObject::connect(D->btnOk, &QPushButton::clicked, D.get(), [&] { D->SetModalResult(mrOk); });
        WhenModal([&](QWidget *Host) { QTest::keyClick(Host, Qt::Key_Return); });
        QCOMPARE(D->ShowModal(), int(mrOk));
        QVERIFY(!D->btnCancel->isDefault());
        QCOMPARE(D->Destroys, 0);
        TfrmBase *Raw = D.get();
        QPointer<TfrmBase> Alive(Raw);
        D.reset();
        QVERIFY(!Alive);
    }

    void busyScopeAfterException()
    {
        auto D = MakeForm<TTestDialog>();
        try {
            TBusyScope Busy(D.get());
            throw Exception("x");
        } catch (const Exception &) {
        }
        QVERIFY(!D->Busy());
        QVERIFY(D->FormCloseQuery());
    }

    void cellPopup_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<QString>("Item");
        QTest::newRow("plain") << "Haus" << "Haus";
        QTest::newRow("ampersands") << "R&D && more" << "R&&D &&&& more";
        QTest::newRow("tab") << "a\tb" << "a b";
        QTest::newRow("empty") << "" << "";
    }
    void cellPopup()
    {
        QFETCH(QString, Text);
        QFETCH(QString, Item);
        QCOMPARE(EscapeMnemonics(Text), QString(Text).replace("&", "&&"));
        QWidget Parent;
        QPointer<QMenu> Popup;
        ShowCellPopup(Popup, &Parent, QStringLiteral("first"), QPoint(10, 10));
        const QPointer<QMenu> First = Popup;
        QVERIFY(First);
        ShowCellPopup(Popup, &Parent, Text, QPoint(10, 10));
        QTRY_VERIFY(!First);
        QVERIFY(Popup);
        QCOMPARE(Popup->objectName(), QStringLiteral("CellPopup"));
        QCOMPARE(Popup->parentWidget(), &Parent);
        QCOMPARE(Popup->actions().size(), 1);
        QCOMPARE(Popup->actions().first()->text(), Item);
        Popup->close();
        QTRY_VERIFY(!Popup);
    }

    void windowsUnderTheirOwnHost()
    {
        QVERIFY(!WindowHost());
        QVERIFY_THROWS_EXCEPTION(Exception, MakeMdiChild<TTestDialog>());

        TTestHost Host;
        {
            auto Owned = MakeOwnedForm<TTestDialog>();
            auto NotOwned = MakeForm<TTestDialog>();
            QCOMPARE(Host.OwnedWindows(), QList<TfrmBase *>{Owned.get()});
        }
        QVERIFY(Host.OwnedWindows().isEmpty());
        QCOMPARE(Host.Log, QStringList({"register frmTestDialog", "unregister frmTestDialog"}));

        Host.Log.clear();
        auto *Child = MakeMdiChild<TTestDialog>();
        QPointer<TfrmBase> Alive(Child);
        QVERIFY(Child->IsMdiChild());
        QCOMPARE(Child->Creates, 1);
        QVERIFY(Child->MdiSubWindow());
        QCOMPARE(Child->MdiSubWindow()->mdiArea(), Host.Area);
        QCOMPARE(Host.Fitted, QList<QMdiSubWindow *>{Child->MdiSubWindow()});
        QCOMPARE(Host.OwnedWindows(), QList<TfrmBase *>{Child});
        QVERIFY(Child->CloseWindow());
        QCOMPARE(Child->Destroys, 1);
        QVERIFY(Host.OwnedWindows().isEmpty());
        QTRY_VERIFY(!Alive);
        QCOMPARE(Host.Log, QStringList({"register frmTestDialog", "unregister frmTestDialog"}));
    }

private:
    std::unique_ptr<TScriptedDialogs> Dialogs;
};

QV_TEST_MAIN(TestShellParts)
#include "tst_shellparts.moc"
