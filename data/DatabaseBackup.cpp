#include "DatabaseBackup.h"
#include "Global.h"
#include "data/db/DbConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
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

QStringList FindBackupFiles(const QString &DatabaseFile)
{
    const TNameParts P = SplitName(DatabaseFile);
    const QString Prefix = P.Base + QLatin1String(BackupMarker);
    QStringList Found;
    const QFileInfoList Entries =
        QDir(P.Folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &E : Entries) {
        const QString Name = E.fileName();
        if (Name.size() >= Prefix.size() + P.Ext.size() && Name.startsWith(Prefix) && Name.endsWith(P.Ext))
            Found << P.Folder + Name;
    }
    std::sort(Found.begin(), Found.end(),
              [](const QString &A, const QString &B) { return QString::compare(A, B, Qt::CaseInsensitive) < 0; });
    return Found;
}

TBackupOutcome RotateBackups(const QString &DatabaseFile, int Keep, const QDateTime &Now)
{
    TBackupOutcome Outcome;
    if (IsBackupDatabase(DatabaseFile))
        return Outcome;
    Keep = std::max(Keep, 0);
    if (Keep > 0) {
        const QString Copy = BackupFileName(DatabaseFile, Now);
        if (CopyDatabaseFile(DatabaseFile, Copy) && IsSQLiteDatabase(DatabaseFile)) {
            // A damaged database often still opens and edits without a word: SQLite sees
            // damage only in the pages it reads. Its copy must not push sound ones out.
            const TFileCheck Check = QuickCheckFile(Copy);
            if (Check != fcSound) {
                QFile::remove(Copy);
                Outcome.Damaged = Check == fcDamaged;
                if (Outcome.Damaged) {
                    const QStringList Kept = FindBackupFiles(DatabaseFile);
                    if (!Kept.isEmpty())
                        Outcome.NewestBackup = Kept.constLast();
                }
                return Outcome;
            }
        }
    }
    const QStringList Backups = FindBackupFiles(DatabaseFile);
    for (qsizetype I = 0; I < Backups.size() - Keep; ++I)
        QFile::remove(Backups.at(I));
    return Outcome;
}

QString DamagedBackupText(const QString &DatabaseFile, const TBackupOutcome &Outcome)
{
    QString Text = DamagedFileLead(DatabaseFile)
                   + QStringLiteral(" No backup copy was made of it, and its backup copies were left as they were.");
    if (Outcome.NewestBackup.isEmpty())
        Text += QStringLiteral(" There is no backup copy of it in its folder.");
    else
        Text += QStringLiteral(" Open the newest backup copy, '") + Outcome.NewestBackup
                + QStringLiteral("', to go on with the data as it was when that copy was made.");
    return Text;
}
