#include "DatabaseCopy.h"
#include "Global.h"
#include "data/db/BackupNames.h"
#include "data/db/DbFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a copy waits for another program's write to the database to end.
constexpr int CopyBusyWaitMs = 10000;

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

namespace {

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

} // namespace

TCopyMade WriteDatabaseCopy(const QString &Source, const QString &Owner, const QString &Target,
                            const std::function<TFileCheck(const QString &Copy)> &Check)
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
        const TLockedCopy Copy = CopyDatabaseAsRead(Source, Part.Fd(), Part.Name(), CopyBusyWaitMs);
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
    if (Check) {
        R.Check = Check(Part.Name());
        if (R.Check != fcSound)
            return R;
    }
    // What SQLite kept beside the file that the copy replaces is that file's.
    RemoveJournalFiles(Target);
    if (!RenameSynced(Part.Name(), Target)) {
        R.Check = fcNotChecked;
        R.Why = FileWriteFailureText(errno, Folder);
        return R;
    }
    Part.Keep();
    R.Check = fcSound;
    return R;
}

bool CopyDatabaseFile(const QString &Source, const QString &Target, QString *ErrorText)
{
    const TCopyMade Copy = WriteDatabaseCopy(Source, Target, Target);
    if (Copy.Check == fcSound)
        return true;
    if (ErrorText)
        *ErrorText = Copy.Why;
    return false;
}
