#include "DatabaseBackup.h"
#include "Global.h"
#include "data/db/DbConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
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

QString PartialBackupFileName(const QString &DatabaseFile)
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

// Copies Source into Target (a new file, or one emptied), in the kernel where the file
// system can, and syncs its data to disk. False when any step failed.
bool CopySynced(const QString &Source, const QString &Target)
{
    const int In = ::open(QFile::encodeName(Source).constData(), O_RDONLY | O_CLOEXEC);
    if (In < 0)
        return false;
    const auto CloseIn = qScopeGuard([In] { ::close(In); });
    struct stat St {};
    if (::fstat(In, &St) != 0)
        return false;
    // The copy may be read by whoever may read the database, and by no one else; its
    // owner may change or delete it.
    const int Out = ::open(QFile::encodeName(Target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                           (St.st_mode & 0666) | S_IWUSR);
    if (Out < 0)
        return false;
    bool Copied = true;
    bool InKernel = true;
    for (;;) {
        if (InKernel) {
            const ssize_t N = ::copy_file_range(In, nullptr, Out, nullptr, size_t(1) << 30, 0);
            if (N > 0)
                continue;
            if (N == 0)
                break;
            if (errno == EINTR)
                continue;
            // A file system (or kernel) that cannot copy this way: the bytes go through here.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
                InKernel = false;
                continue;
            }
            Copied = false;
            break;
        }
        char Buffer[1 << 16];
        const ssize_t N = ::read(In, Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            Copied = N == 0;
            break;
        }
        for (ssize_t Done = 0; Copied && Done < N;) {
            const ssize_t W = ::write(Out, Buffer + Done, size_t(N - Done));
            if (W < 0 && errno == EINTR)
                continue;
            if (W <= 0)
                Copied = false;
            else
                Done += W;
        }
        if (!Copied)
            break;
    }
    if (Copied && ::fdatasync(Out) != 0)
        Copied = false;
    if (::close(Out) != 0)
        Copied = false;
    return Copied;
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

// The outcome for a damaged database: its copies, and the newest of them that passes
// the quick check (looked for from the newest back).
TBackupOutcome DamagedOutcome(const QString &DatabaseFile)
{
    TBackupOutcome Outcome;
    Outcome.Damaged = true;
    const QStringList Kept = FindBackupFiles(DatabaseFile);
    Outcome.Backups = int(Kept.size());
    for (qsizetype I = Kept.size() - 1; I >= 0; --I) {
        if (QuickCheckFile(Kept.at(I)) == fcSound) {
            Outcome.NewestBackup = Kept.at(I);
            break;
        }
        ++Outcome.DamagedNewer;
    }
    return Outcome;
}

} // namespace

TBackupOutcome RotateBackups(const QString &DatabaseFile, int Keep, const QDateTime &Now)
{
    TBackupOutcome Outcome;
    if (IsBackupDatabase(DatabaseFile))
        return Outcome;
    // What a run killed before its copy was checked left behind.
    const QString Partial = PartialBackupFileName(DatabaseFile);
    QFile::remove(Partial);
    Keep = std::max(Keep, 0);
    if (Keep > 0) {
        const bool Checked = IsSQLiteDatabase(DatabaseFile);
        // A damaged database often still opens and edits without a word: SQLite sees
        // damage only in the pages it reads, and its quick check does not compare the
        // indexes with their rows. Once the run has met damage, no copy is trusted.
        if (Checked && DamageMetIn(DatabaseFile))
            return DamagedOutcome(DatabaseFile);
        if (!CopySynced(DatabaseFile, Partial)) {
            QFile::remove(Partial);
            return Outcome;
        }
        if (BackupCopiedHook)
            BackupCopiedHook(Partial);
        if (Checked) {
            const TFileCheck Check = QuickCheckFile(Partial);
            if (Check != fcSound) {
                QFile::remove(Partial);
                return Check == fcDamaged ? DamagedOutcome(DatabaseFile) : Outcome;
            }
        }
        if (!RenameSynced(Partial, BackupFileName(DatabaseFile, Now))) {
            QFile::remove(Partial);
            return Outcome;
        }
    }
    const QStringList Backups = FindBackupFiles(DatabaseFile);
    for (qsizetype I = 0; I < Backups.size() - Keep; ++I)
        QFile::remove(Backups.at(I));
    return Outcome;
}

QString DamagedBackupText(const QString &DatabaseFile, const TBackupOutcome &Outcome)
{
    QString Text = DamagedFileLead(DatabaseFile) + QStringLiteral(" No backup copy was made of it");
    if (Outcome.Backups == 0)
        return Text + QStringLiteral(", and there is no earlier backup copy of it in its folder.");
    Text += QStringLiteral(", and its backup copies were left as they were.");
    if (Outcome.NewestBackup.isEmpty())
        return Text + QStringLiteral(" None of them is sound either: each is damaged, or cannot be read.");
    if (Outcome.DamagedNewer > 0)
        return Text + QStringLiteral(" The newer ones are damaged too. Open '") + Outcome.NewestBackup
               + QStringLiteral("', the newest sound backup copy, to go on with the data as it was when that copy "
                                "was made.");
    return Text + QStringLiteral(" Open the newest backup copy, '") + Outcome.NewestBackup
           + QStringLiteral("', to go on with the data as it was when that copy was made.");
}
