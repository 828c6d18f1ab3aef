#include "DatabaseBackup.h"
#include "Global.h"
#include "data/db/DbConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>
#include <limits>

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

bool CopyDatabaseFile(const QString &Source, const QString &Target, QString *ErrorText)
{
    const auto Fail = [&](const QString &Why) {
        if (ErrorText)
            *ErrorText = Why;
        return false;
    };
    QFile In(Source);
    if (!In.open(QIODevice::ReadOnly))
        return Fail(In.errorString());
    const QString Folder = QFileInfo(Target).absolutePath();
    QSaveFile Out(Target);
    if (!Out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Qt's text does not say why the folder refused the file: ask the system as it writes.
        const QByteArray Path = QFile::encodeName(Folder);
        if (::faccessat(AT_FDCWD, Path.constData(), W_OK, AT_EACCESS) != 0)
            return Fail(FileWriteFailureText(errno, Folder));
        return Fail(Out.errorString());
    }
    // Written through the file's descriptor: QFileDevice takes a write that a full disk
    // cut short for a complete one and reports no error.
    const int Fd = Out.handle();
    QByteArray Buffer;
    while (!In.atEnd()) {
        Buffer = In.read(1 << 20);
        if (Buffer.isEmpty() && In.error() != QFileDevice::NoError)
            break;
        for (qsizetype Done = 0; Done < Buffer.size();) {
            const ssize_t N = ::write(Fd, Buffer.constData() + Done, size_t(Buffer.size() - Done));
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0) {
                const int Why = N < 0 ? errno : ENOSPC;
                Out.cancelWriting();
                return Fail(FileWriteFailureText(Why, Folder));
            }
            Done += N;
        }
    }
    if (In.error() != QFileDevice::NoError) {
        Out.cancelWriting();
        return Fail(In.errorString());
    }
    if (!Out.commit())
        return Fail(Out.errorString());
    return true;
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

QString PartialBackupPrefix(const QString &DatabaseFile)
{
    const TNameParts P = SplitName(DatabaseFile);
    return P.Folder + QLatin1Char('.') + P.Base + P.Ext + QStringLiteral(".backup-part");
}

QStringList FindBackupFiles(const QString &DatabaseFile)
{
    const TNameParts P = SplitName(DatabaseFile);
    const QString Prefix = P.Base + QLatin1String(BackupMarker);
    // "yyyymmdd_hhnnss" between the prefix and the extension.
    const auto IsStamp = [](QStringView Stamp) {
        if (Stamp.size() != 15)
            return false;
        for (qsizetype I = 0; I < Stamp.size(); ++I) {
            const char16_t C = Stamp[I].unicode();
            if (I == 8 ? C != u'_' : (C < u'0' || C > u'9'))
                return false;
        }
        return true;
    };
    QStringList Found;
    const QFileInfoList Entries =
        QDir(P.Folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &E : Entries) {
        const QString Name = E.fileName();
        if (Name.size() == Prefix.size() + 15 + P.Ext.size() && Name.startsWith(Prefix) && Name.endsWith(P.Ext)
            && IsStamp(QStringView(Name).mid(Prefix.size(), 15)))
            Found << P.Folder + Name;
    }
    std::sort(Found.begin(), Found.end(),
              [](const QString &A, const QString &B) { return QString::compare(A, B, Qt::CaseInsensitive) < 0; });
    return Found;
}

void (*BackupCopiedHook)(const QString &Copy) = nullptr;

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
    const QString Prefix = PartialBackupPrefix(DatabaseFile);
    const QFileInfo PrefixInfo(Prefix);
    const QString Lead = PrefixInfo.fileName();
    const QDir Folder(PrefixInfo.absolutePath());
    const QStringList Names = Folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &Name : Names) {
        if (!Name.startsWith(Lead))
            continue;
        // The earlier version's one name, or Lead + "-" + process + "-" + tag.
        if (Name != Lead) {
            if (Name.at(Lead.size()) != QLatin1Char('-'))
                continue;
            const QStringView Rest = QStringView(Name).mid(Lead.size() + 1);
            bool IsNumber = false;
            const qint64 Pid = Rest.left(Rest.indexOf(QLatin1Char('-'))).toLongLong(&IsNumber);
            if (!IsNumber)
                continue;
            if (Pid > 1 && Pid != ::getpid() && Pid <= std::numeric_limits<pid_t>::max() && ProcessAlive(pid_t(Pid)))
                continue;
        }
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

// A new copy under a name of this run's own, open for writing and locked while the
// rotation works on it; removed when it goes out of scope without having been renamed.
class TPartialCopy {
public:
    explicit TPartialCopy(const QString &DatabaseFile, mode_t Mode)
    {
        const QString Prefix =
            PartialBackupPrefix(DatabaseFile) + QLatin1Char('-') + QString::number(::getpid()) + QLatin1Char('-');
        // Made only where no file is, never through a symbolic link: a name taken (by
        // anyone) means another tag.
        for (int Try = 0; Try < 16 && FFd < 0; ++Try) {
            const QString Name =
                Prefix + QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
            FFd =
                ::open(QFile::encodeName(Name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
            if (FFd >= 0)
                FName = Name;
            else if (errno != EEXIST)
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
    int Fd() const { return FFd; }
    const QString &Name() const { return FName; }
    // The file has taken another name: it stays.
    void Keep() { FKept = true; }

private:
    int FFd = -1;
    QString FName;
    bool FKept = false;
};

// Copies the open file In, of Size bytes when the copy began, into Out, in the kernel
// where the file system can, and syncs its data to disk. False when any step failed, or
// when the copy's size is not the size the database had when the copy began and still
// has (another program wrote to it meanwhile).
bool CopySynced(int In, off_t Size, int Out)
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
            return false;
        }
        char Buffer[1 << 16];
        const ssize_t N = ::read(In, Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0)
            return false;
        if (N == 0)
            break;
        for (ssize_t Done = 0; Done < N;) {
            const ssize_t W = ::write(Out, Buffer + Done, size_t(N - Done));
            if (W < 0 && errno == EINTR)
                continue;
            if (W <= 0)
                return false;
            Done += W;
        }
        Copied += N;
    }
    struct stat After {};
    struct stat Copy {};
    if (::fstat(In, &After) != 0 || ::fstat(Out, &Copy) != 0)
        return false;
    if (Copied != Size || After.st_size != Size || Copy.st_size != Size)
        return false;
    return ::fdatasync(Out) == 0;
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

// The outcome for a damaged database: its copies, and the newest of them that is sound
// (looked for from the newest back), with what the newer ones are.
TBackupOutcome DamagedOutcome(const QString &DatabaseFile)
{
    TBackupOutcome Outcome;
    Outcome.Damaged = true;
    const QStringList Kept = FindBackupFiles(DatabaseFile);
    Outcome.Backups = int(Kept.size());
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

// Makes the new copy of DatabaseFile under a name of its own and gives it its backup
// name Target once it is found sound. fcDamaged: the copy is damaged; fcNotChecked: no
// copy was made (or it could not be checked).
TFileCheck MakeBackupCopy(const QString &DatabaseFile, const QString &Target, bool Checked)
{
    const int In = ::open(QFile::encodeName(DatabaseFile).constData(), O_RDONLY | O_CLOEXEC);
    if (In < 0)
        return fcNotChecked;
    const auto CloseIn = qScopeGuard([In] { ::close(In); });
    struct stat St {};
    if (::fstat(In, &St) != 0)
        return fcNotChecked;
    // The copy may be read by whoever may read the database, and by no one else; its
    // owner may change or delete it.
    TPartialCopy Copy(DatabaseFile, (St.st_mode & 0666) | S_IWUSR);
    if (!Copy.Made() || !CopySynced(In, St.st_size, Copy.Fd()))
        return fcNotChecked;
    if (BackupCopiedHook)
        BackupCopiedHook(Copy.Name());
    if (Checked) {
        const TFileCheck Check = CheckCopy(Copy.Name());
        if (Check != fcSound)
            return Check;
    }
    if (!RenameSynced(Copy.Name(), Target))
        return fcNotChecked;
    Copy.Keep();
    return fcSound;
}

} // namespace

TBackupOutcome RotateBackups(const QString &DatabaseFile, int Keep, const QDateTime &Now, bool DamageMet)
{
    if (IsBackupDatabase(DatabaseFile))
        return {};
    RemoveLeftovers(DatabaseFile);
    Keep = std::max(Keep, 0);
    const bool Checked = IsSQLiteDatabase(DatabaseFile);
    // A damaged database often still opens and edits without a word: SQLite sees
    // damage only in the pages it reads, and its quick check does not compare the
    // indexes with their rows. Once the run has met damage, no copy is trusted, and
    // none is deleted.
    if (Checked && DamageMet)
        return DamagedOutcome(DatabaseFile);
    QString Made;
    if (Keep > 0) {
        Made = BackupFileName(DatabaseFile, Now);
        const TFileCheck Check = MakeBackupCopy(DatabaseFile, Made, Checked);
        if (Check != fcSound)
            return Check == fcDamaged ? DamagedOutcome(DatabaseFile) : TBackupOutcome();
    }
    // The oldest of the others go. The stamps rank the copies, and a copy made while the
    // clock is behind them (set back, the hour repeated when summer time ends) would rank
    // first: it is this run's, and stays.
    QStringList Others = FindBackupFiles(DatabaseFile);
    Others.removeAll(Made);
    if (Keep == 0 && Checked && !Others.isEmpty()) {
        // Keep 0 deletes every copy: not those of a database that is itself damaged, or
        // that could not be read to tell.
        const TFileCheck Check = CheckCopy(DatabaseFile);
        if (Check != fcSound)
            return Check == fcDamaged ? DamagedOutcome(DatabaseFile) : TBackupOutcome();
    }
    const qsizetype Room = Keep > 0 ? Keep - 1 : 0;
    for (qsizetype I = 0; I < Others.size() - Room; ++I)
        QFile::remove(Others.at(I));
    return {};
}

QString DamagedBackupText(const QString &DatabaseFile, const TBackupOutcome &Outcome)
{
    QString Text = DamagedFileLead(DatabaseFile) + QStringLiteral(" No backup copy was made of it");
    if (Outcome.Backups == 0)
        return Text + QStringLiteral(", and there is no earlier backup copy of it in its folder.");
    Text += Outcome.Backups == 1 ? QStringLiteral(", and its backup copy was left as it was.")
                                 : QStringLiteral(", and its backup copies were left as they were.");
    const int Damaged = Outcome.DamagedNewer, Unreadable = Outcome.UnreadableNewer;
    if (Outcome.NewestBackup.isEmpty()) {
        if (Outcome.Backups == 1)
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
