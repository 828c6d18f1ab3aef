#include "BackupNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

#include <sys/stat.h>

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

QString HiddenFileBeside(const QString &DatabaseFile, const QString &Suffix)
{
    const TNameParts P = SplitName(DatabaseFile);
    return P.Folder + QLatin1Char('.') + P.Base + P.Ext + Suffix;
}

bool IsBackupDatabase(const QString &DatabaseFile)
{
    return QFileInfo(DatabaseFile).fileName().contains(QLatin1String(BackupMarker));
}

QString DatabaseOfBackup(const QString &CopyFile)
{
    const TNameParts P = SplitName(CopyFile);
    const qsizetype Marker = P.Base.lastIndexOf(QLatin1String(BackupMarker));
    if (Marker <= 0 || P.Base.size() != Marker + qsizetype(qstrlen(BackupMarker)) + 15
        || !IsStamp(QStringView(P.Base).mid(P.Base.size() - 15)))
        return QString();
    return P.Folder + P.Base.left(Marker) + P.Ext;
}

QString BackupFileName(const QString &DatabaseFile, const QDateTime &When)
{
    const TNameParts P = SplitName(DatabaseFile);
    return P.Folder + P.Base + QLatin1String(BackupMarker) + When.toString(QStringLiteral("yyyyMMdd_HHmmss")) + P.Ext;
}

QString PartialBackupName(const QString &DatabaseFile, qint64 Pid, const QString &Tag)
{
    QString Name = HiddenFileBeside(DatabaseFile, QStringLiteral(".backup-part"));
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
