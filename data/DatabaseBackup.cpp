#include "DatabaseBackup.h"
#include "DatabaseCopy.h"
#include "Global.h"
#include "data/db/DbConnection.h"
#include "data/db/DbFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QDeadlineTimer>

#include <algorithm>
#include <limits>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int BackupLockWaitMs = 60000;
void (*BackupStepHook)(TBackupStep Step, const QString &File) = nullptr;

namespace {

// The tables the program reads when it opens a database: a file without them (an empty
// file passes SQLite's check) is no copy of one, since it could not be opened.
const QStringList OwnTables{QStringLiteral("CONFIG"), QStringLiteral("SORTCONF")};

TFileCheck CheckCopy(const QString &File)
{
    return QuickCheckFile(File, OwnTables);
}

bool ProcessAlive(pid_t Pid)
{
    return ::kill(Pid, 0) == 0 || errno == EPERM;
}

// Removes the new copies that runs killed or cut off before their copy was checked left
// beside DatabaseFile. A file is a leftover when the process that made it (its number
// is in the name) is no longer alive here, and no process anywhere holds its lock (a
// run on another machine sharing the folder).
void RemoveLeftovers(const QString &DatabaseFile)
{
    const QDir Folder(QFileInfo(DatabaseFile).absolutePath());
    const QStringList Names = Folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &Name : Names) {
        const std::optional<qint64> Pid = PartialBackupOwner(DatabaseFile, Name);
        if (!Pid)
            continue;
        if (*Pid > 1 && *Pid != ::getpid() && *Pid <= std::numeric_limits<pid_t>::max() && ProcessAlive(pid_t(*Pid)))
            continue;
        const QByteArray Path = QFile::encodeName(Folder.filePath(Name));
        const int Fd = ::open(Path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0)
            continue;
        struct stat St {};
        if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && ::flock(Fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(Path.constData());
        ::close(Fd);
    }
}

// One rotation of a database at a time, across processes: a lock (flock) on the file
// "." + the database's file name + ".backup-lock" beside it. Its holder removes the file
// when done, so a lock is held only when the name still leads to the file locked.
class TRotationLock {
public:
    TRotationLock(const QString &DatabaseFile, int WaitMs)
    {
        FPath = QFile::encodeName(HiddenFileBeside(DatabaseFile, QStringLiteral(".backup-lock")));
        struct stat Db {};
        const mode_t Mode = ::stat(QFile::encodeName(DatabaseFile).constData(), &Db) == 0
                                ? (Db.st_mode & 0666) | S_IRUSR | S_IWUSR
                                : S_IRUSR | S_IWUSR;
        QDeadlineTimer Deadline(WaitMs);
        for (;;) {
            const int Fd = ::open(FPath.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, Mode);
            if (Fd < 0)
                return;
            struct stat Held {};
            if (::fstat(Fd, &Held) != 0 || !S_ISREG(Held.st_mode)) {
                ::close(Fd);
                return;
            }
            if (::flock(Fd, LOCK_EX | LOCK_NB) == 0) {
                struct stat Named {};
                if (::lstat(FPath.constData(), &Named) == 0 && Named.st_dev == Held.st_dev
                    && Named.st_ino == Held.st_ino) {
                    FFd = Fd;
                    return;
                }
                // The holder before removed it as this run waited: the lock is the new file's.
                ::close(Fd);
                continue;
            }
            const int Why = errno;
            ::close(Fd);
            if ((Why != EWOULDBLOCK && Why != EINTR) || Deadline.hasExpired())
                return;
            if (BackupStepHook)
                BackupStepHook(brLockBusy, DatabaseFile);
            QThread::msleep(20);
        }
    }
    ~TRotationLock()
    {
        if (FFd < 0)
            return;
        ::unlink(FPath.constData());
        ::close(FFd);
    }
    TRotationLock(const TRotationLock &) = delete;
    TRotationLock &operator=(const TRotationLock &) = delete;

    bool Held() const { return FFd >= 0; }

private:
    QByteArray FPath;
    int FFd = -1;
};

// The outcome for a damaged database: its copies, and the newest of them that is sound
// (looked for from the newest back), with what the newer ones are.
TBackupOutcome DamagedOutcome(const QString &DatabaseFile, const QDateTime &Now)
{
    TBackupOutcome Outcome;
    Outcome.Damaged = true;
    const QStringList Kept = FindBackupFiles(DatabaseFile, Now);
    Outcome.BackupCount = int(Kept.size());
    for (qsizetype I = Kept.size() - 1; I >= 0; --I) {
        const TFileCheck Check = CheckCopy(Kept.at(I));
        if (Check == fcSound) {
            Outcome.NewestBackup = Kept.at(I);
            break;
        }
        ++(Check == fcDamaged ? Outcome.DamagedNewer : Outcome.UnreadableNewer);
    }
    return Outcome;
}

} // namespace

TBackupOutcome RotateBackups(const QString &DatabaseFile, int Keep, const QDateTime &Now, bool DamageMet)
{
    if (IsBackupDatabase(DatabaseFile))
        return {};
    const TRotationLock Lock(DatabaseFile, BackupLockWaitMs);
    if (!Lock.Held())
        return {};
    RemoveLeftovers(DatabaseFile);
    Keep = std::max(Keep, 0);
    const bool IsVersion2 = IsSQLiteDatabase(DatabaseFile);
    // A damaged database often still opens and edits without a word: SQLite sees
    // damage only in the pages it reads, and its quick check does not compare the
    // indexes with their rows. Once the run has met damage, no copy is trusted, and
    // none is deleted.
    if (IsVersion2 && DamageMet)
        return DamagedOutcome(DatabaseFile, Now);
    QString Made;
    if (Keep > 0) {
        Made = BackupFileName(DatabaseFile, Now);
        // A version-1 database is not SQLite's to check: its copy is taken as it is.
        const TCopyMade Copy = WriteDatabaseCopy(DatabaseFile, DatabaseFile, Made, [IsVersion2](const QString &Part) {
            if (BackupStepHook)
                BackupStepHook(brCopied, Part);
            return IsVersion2 ? CheckCopy(Part) : fcSound;
        });
        if (Copy.Check != fcSound)
            return Copy.Check == fcDamaged ? DamagedOutcome(DatabaseFile, Now) : TBackupOutcome();
        if (BackupStepHook)
            BackupStepHook(brNamed, Made);
    }
    // The oldest of the others go: the copy this run made stays, whatever the clock says.
    QStringList Others = FindBackupFiles(DatabaseFile, Now);
    Others.removeAll(Made);
    if (Keep == 0 && IsVersion2 && !Others.isEmpty()) {
        // Keep 0 deletes every copy: not those of a database that is itself damaged, or
        // that could not be read to tell.
        const TFileCheck Check = CheckCopy(DatabaseFile);
        if (Check != fcSound)
            return Check == fcDamaged ? DamagedOutcome(DatabaseFile, Now) : TBackupOutcome();
    }
    const qsizetype Room = Keep > 0 ? Keep - 1 : 0;
    for (qsizetype I = 0; I < Others.size() - Room; ++I)
        if (QFile::remove(Others.at(I)))
            RemoveJournalFiles(Others.at(I));
    return {};
}

QString DamagedBackupText(const QString &DatabaseFile, const TBackupOutcome &Outcome)
{
    QString Text = DamagedFileLead(DatabaseFile) + QStringLiteral(" No backup copy was made of it");
    if (Outcome.BackupCount == 0)
        return Text + QStringLiteral(", and there is no earlier backup copy of it in its folder.");
    Text += Outcome.BackupCount == 1 ? QStringLiteral(", and its backup copy was left as it was.")
                                     : QStringLiteral(", and its backup copies were left as they were.");
    const int Damaged = Outcome.DamagedNewer, Unreadable = Outcome.UnreadableNewer;
    if (Outcome.NewestBackup.isEmpty()) {
        if (Outcome.BackupCount == 1)
            return Text + (Damaged ? QStringLiteral(" It is damaged too.") : QStringLiteral(" It cannot be read."));
        if (Unreadable == 0)
            return Text + QStringLiteral(" None of them is sound either: each is damaged.");
        if (Damaged == 0)
            return Text + QStringLiteral(" None of them can be read.");
        return Text + QStringLiteral(" None of them is sound either: each is damaged, or cannot be read.");
    }
    const QString Go = QStringLiteral(", to go on with the data as it was when that copy was made.");
    if (Damaged + Unreadable == 0)
        return Text + QStringLiteral(" Open the newest backup copy, '") + Outcome.NewestBackup + QLatin1Char('\'') + Go;
    if (Unreadable == 0)
        Text += Damaged == 1 ? QStringLiteral(" The newer one is damaged too.")
                             : QStringLiteral(" The newer ones are damaged too.");
    else if (Damaged == 0)
        Text += Unreadable == 1 ? QStringLiteral(" The newer one cannot be read.")
                                : QStringLiteral(" The newer ones cannot be read.");
    else
        Text += QStringLiteral(" The newer ones are damaged too, or cannot be read.");
    return Text + QStringLiteral(" Open '") + Outcome.NewestBackup + QStringLiteral("', the newest sound backup copy")
           + Go;
}
