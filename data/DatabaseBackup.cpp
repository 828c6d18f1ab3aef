#include "DatabaseBackup.h"
#include "Global.h"
#include "data/db/DbConnection.h"
#include "data/db/DbFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QDeadlineTimer>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TNameParts {
    QString Folder; // ends with "/"
    QString Base;   // file name without folder and extension
    QString Ext;    // extension with its dot, or ""
};

TNameParts SplitName(const QString &DatabaseFile)
{
    const QFileInfo Info(DatabaseFile);
    TNameParts P;
    P.Folder = Info.absolutePath();
    if (!P.Folder.endsWith(QLatin1Char('/')))
        P.Folder += QLatin1Char('/');
    const QString Name = Info.fileName();
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    if (Dot > 0) {
        P.Base = Name.left(Dot);
        P.Ext = Name.mid(Dot);
    } else {
        P.Base = Name;
    }
    return P;
}

// A hidden file of DatabaseFile's own beside it: "." + its file name + Suffix.
QString HiddenBeside(const QString &DatabaseFile, const QString &Suffix)
{
    const TNameParts P = SplitName(DatabaseFile);
    return P.Folder + QLatin1Char('.') + P.Base + P.Ext + Suffix;
}

} // namespace

QString FileWriteFailureText(int Errno, const QString &Folder)
{
    const QString Where = QDir::toNativeSeparators(Folder);
    switch (Errno) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("There is not enough free space on the disk of the folder '") + Where
             + QStringLiteral("'. Free some space there, or choose a folder on another disk.");
    case EACCES:
    case EPERM:
        return QStringLiteral("You are not allowed to write into the folder '") + Where
             + QStringLiteral("'. Choose a folder that you may write into.");
    case EROFS:
        return QStringLiteral("The folder '") + Where
             + QStringLiteral("' is on a read-only disk. Choose a folder on a disk that can be written to.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("The folder '") + Where + QStringLiteral("' does not exist. Choose an existing folder.");
    default:
        return qt_error_string(Errno);
    }
}

bool IsBackupDatabase(const QString &DatabaseFile)
{
    return QFileInfo(DatabaseFile).fileName().contains(QLatin1String(BackupMarker));
}

QString BackupFileName(const QString &DatabaseFile, const QDateTime &When)
{
    const TNameParts P = SplitName(DatabaseFile);
    return P.Folder + P.Base + QLatin1String(BackupMarker) + When.toString(QStringLiteral("yyyyMMdd_HHmmss")) + P.Ext;
}

QString PartialBackupName(const QString &DatabaseFile, qint64 Pid, const QString &Tag)
{
    QString Name = HiddenBeside(DatabaseFile, QStringLiteral(".backup-part"));
    if (Pid > 0)
        Name += QLatin1Char('-') + QString::number(Pid) + QLatin1Char('-') + Tag;
    return Name;
}

std::optional<qint64> PartialBackupOwner(const QString &DatabaseFile, const QString &Name)
{
    const QString Earlier = QFileInfo(PartialBackupName(DatabaseFile, 0, QString())).fileName();
    if (Name == Earlier)
        return 0;
    if (!Name.startsWith(Earlier + QLatin1Char('-')))
        return std::nullopt;
    const QStringView Rest = QStringView(Name).mid(Earlier.size() + 1);
    const qsizetype Dash = Rest.indexOf(QLatin1Char('-'));
    if (Dash <= 0)
        return std::nullopt;
    bool IsNumber = false;
    const qint64 Pid = Rest.left(Dash).toLongLong(&IsNumber);
    const QString Tag = Rest.mid(Dash + 1).toString();
    // Only what the name is made of reads back as it: "+12" is no process number.
    if (!IsNumber || Pid <= 0 || Tag.isEmpty()
        || QFileInfo(PartialBackupName(DatabaseFile, Pid, Tag)).fileName() != Name)
        return std::nullopt;
    return Pid;
}

namespace {

// "yyyymmdd_hhnnss".
bool IsStamp(QStringView Stamp)
{
    if (Stamp.size() != 15)
        return false;
    for (qsizetype I = 0; I < Stamp.size(); ++I) {
        const char16_t C = Stamp[I].unicode();
        if (I == 8 ? C != u'_' : (C < u'0' || C > u'9'))
            return false;
    }
    return true;
}

// Whether the folder entry Path may be a copy: a regular file, or a link to one or to
// nothing (a copy that cannot be read); never a pipe, socket, device or folder.
bool MayBeCopy(const QString &Path)
{
    const QByteArray Name = QFile::encodeName(Path);
    struct stat St {};
    if (::lstat(Name.constData(), &St) != 0)
        return false;
    if (S_ISREG(St.st_mode))
        return true;
    if (!S_ISLNK(St.st_mode))
        return false;
    return ::stat(Name.constData(), &St) != 0 || S_ISREG(St.st_mode);
}

} // namespace

QStringList FindBackupFiles(const QString &DatabaseFile, const QDateTime &Now)
{
    const TNameParts P = SplitName(DatabaseFile);
    const QString Prefix = P.Base + QLatin1String(BackupMarker);
    std::vector<std::pair<QString, QString>> Found; // name, stamp
    const QStringList Names =
        QDir(P.Folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &Name : Names) {
        if (Name.size() != Prefix.size() + 15 + P.Ext.size() || !Name.startsWith(Prefix) || !Name.endsWith(P.Ext))
            continue;
        const QStringView Stamp = QStringView(Name).mid(Prefix.size(), 15);
        if (IsStamp(Stamp) && MayBeCopy(P.Folder + Name))
            Found.emplace_back(Name, Stamp.toString());
    }
    std::sort(Found.begin(), Found.end(),
              [](const auto &A, const auto &B) { return QString::compare(A.first, B.first, Qt::CaseInsensitive) < 0; });
    // A copy stamped more than a day later than now was made while the clock was ahead:
    // its stamp says nothing of its age, and it goes before any copy that was made in the
    // right time. Within that day a later stamp is a repeated hour (summer time ending) or
    // a move across time zones: such copies rank by their stamps.
    if (Now.isValid()) {
        const QString AheadStamp = Now.addDays(1).toString(QStringLiteral("yyyyMMdd_HHmmss"));
        std::stable_partition(Found.begin(), Found.end(), [&](const auto &F) { return F.second > AheadStamp; });
    }
    QStringList Paths;
    Paths.reserve(qsizetype(Found.size()));
    for (const auto &F : Found)
        Paths << P.Folder + F.first;
    return Paths;
}

int BackupLockWaitMs = 60000;
void (*BackupStepHook)(TBackupStep Step, const QString &File) = nullptr;

namespace {

// How long a copy waits for another program's write to the database to end.
constexpr int CopyBusyWaitMs = 10000;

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
    const QDir Folder(SplitName(DatabaseFile).Folder);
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
        FPath = QFile::encodeName(HiddenBeside(DatabaseFile, QStringLiteral(".backup-lock")));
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

// A new copy under a name of its own beside Owner (PartialBackupName), open for writing
// and locked while it is made; removed when it goes out of scope without having been
// renamed.
class TPartialCopy {
public:
    TPartialCopy(const QString &Owner, mode_t Mode)
    {
        // Made only where no file is, never through a symbolic link: a name taken (by
        // anyone) means another tag.
        for (int Try = 0; Try < 16 && FFd < 0; ++Try) {
            const QString Name = PartialBackupName(
                Owner, ::getpid(),
                QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0')));
            FFd =
                ::open(QFile::encodeName(Name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
            if (FFd >= 0)
                FName = Name;
            else if ((FErrno = errno) != EEXIST)
                break;
        }
        if (FFd >= 0)
            ::flock(FFd, LOCK_EX | LOCK_NB);
    }
    ~TPartialCopy()
    {
        if (FFd < 0)
            return;
        if (!FKept)
            ::unlink(QFile::encodeName(FName).constData());
        ::close(FFd);
    }
    TPartialCopy(const TPartialCopy &) = delete;
    TPartialCopy &operator=(const TPartialCopy &) = delete;

    bool Made() const { return FFd >= 0; }
    // Why it could not be made.
    int Errno() const { return FErrno; }
    int Fd() const { return FFd; }
    const QString &Name() const { return FName; }
    // The file has taken another name: it stays.
    void Keep() { FKept = true; }

private:
    int FFd = -1;
    int FErrno = 0;
    QString FName;
    bool FKept = false;
};

// Copies the open file In, of Size bytes when the copy began, into Out, in the kernel
// where the file system can, and syncs its data to disk. 0 when done; the errno of a
// failed write; -1 when reading failed, or when the copy's size is not the size the file
// had when the copy began and still has (another program wrote to it meanwhile).
int CopySynced(int In, off_t Size, int Out)
{
    off_t Copied = 0;
    bool InKernel = true;
    for (;;) {
        if (InKernel) {
            const ssize_t N = ::copy_file_range(In, nullptr, Out, nullptr, size_t(1) << 30, 0);
            if (N > 0) {
                Copied += N;
                continue;
            }
            if (N == 0)
                break;
            if (errno == EINTR)
                continue;
            // A file system (or kernel) that cannot copy this way: the bytes go through here.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
                InKernel = false;
                continue;
            }
            return errno == ENOSPC || errno == EDQUOT ? errno : -1;
        }
        char Buffer[1 << 16];
        const ssize_t N = ::read(In, Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0)
            return -1;
        if (N == 0)
            break;
        if (const int Failed = WriteAll(Out, Buffer, size_t(N)))
            return Failed;
        Copied += N;
    }
    struct stat After {};
    struct stat Copy {};
    if (::fstat(In, &After) != 0 || ::fstat(Out, &Copy) != 0)
        return -1;
    if (Copied != Size || After.st_size != Size || Copy.st_size != Size)
        return -1;
    return ::fdatasync(Out) == 0 ? 0 : errno;
}

// Gives From the name To (replacing a file of that name) and syncs the folder, so that
// the new name outlasts a power cut.
bool RenameSynced(const QString &From, const QString &To)
{
    if (::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) != 0)
        return false;
    const int Dir =
        ::open(QFile::encodeName(QFileInfo(To).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Dir >= 0) {
        ::fsync(Dir);
        ::close(Dir);
    }
    return true;
}

// What became of a copy: fcSound when it took its name; fcDamaged when the database or
// the copy was found damaged; fcNotChecked when it could not be made (Why says why) or
// checked.
struct TCopyMade {
    TFileCheck Check = fcNotChecked;
    QString Why;
};

// The one copy of a database: Source, as it is at one moment, into a new file of its own
// beside Owner (PartialBackupName), synced, then (when Check, once it is found sound)
// named Target.
TCopyMade WriteCopy(const QString &Source, const QString &Owner, const QString &Target, bool Check)
{
    TCopyMade R;
    const QString Folder = QFileInfo(Target).absolutePath();
    const QByteArray SourcePath = QFile::encodeName(Source);
    struct stat St {};
    if (::stat(SourcePath.constData(), &St) != 0) {
        R.Why = qt_error_string(errno);
        return R;
    }
    if (!S_ISREG(St.st_mode)) {
        R.Why = QStringLiteral("'") + Source + QStringLiteral("' is not a file.");
        return R;
    }
    // The copy may be read by whoever may read the database, and by no one else; its
    // owner may change or delete it.
    TPartialCopy Part(Owner, (St.st_mode & 0666) | S_IWUSR);
    if (!Part.Made()) {
        R.Why = FileWriteFailureText(Part.Errno(), Folder);
        return R;
    }
    if (IsSQLiteDatabase(Source)) {
        const TLockedCopy Copy = CopyDatabaseLocked(Source, Part.Fd(), CopyBusyWaitMs);
        if (Copy.Result != TLockedCopy::lcCopied) {
            if (Copy.Result == TLockedCopy::lcDamaged)
                R.Check = fcDamaged;
            R.Why = Copy.WriteErrno ? FileWriteFailureText(Copy.WriteErrno, Folder) : Copy.Why;
            return R;
        }
    } else {
        const int In = ::open(SourcePath.constData(), O_RDONLY | O_CLOEXEC);
        if (In < 0) {
            R.Why = qt_error_string(errno);
            return R;
        }
        const int Copied = CopySynced(In, St.st_size, Part.Fd());
        ::close(In);
        if (Copied != 0) {
            R.Why = Copied > 0 ? FileWriteFailureText(Copied, Folder)
                               : QStringLiteral("The database file '") + Source
                                     + QStringLiteral("' could not be read, or was changed during the copy.");
            return R;
        }
    }
    if (BackupStepHook)
        BackupStepHook(brCopied, Part.Name());
    if (Check) {
        R.Check = CheckCopy(Part.Name());
        if (R.Check != fcSound)
            return R;
    }
    if (!RenameSynced(Part.Name(), Target)) {
        R.Check = fcNotChecked;
        R.Why = FileWriteFailureText(errno, Folder);
        return R;
    }
    Part.Keep();
    R.Check = fcSound;
    return R;
}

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

bool CopyDatabaseFile(const QString &Source, const QString &Target, QString *ErrorText)
{
    const TCopyMade Copy = WriteCopy(Source, Target, Target, false);
    if (Copy.Check == fcSound)
        return true;
    if (ErrorText)
        *ErrorText = Copy.Why;
    return false;
}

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
        const TCopyMade Copy = WriteCopy(DatabaseFile, DatabaseFile, Made, IsVersion2);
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
        QFile::remove(Others.at(I));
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
