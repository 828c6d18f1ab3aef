/*
 * Writes the given lines to a new text file in the temporary folder, named by prefix and
 * timestamp, and then opens it for the user.
 */
#include "transfer/engine/ErrorLogFile.h"

#include "data/ZRXFunc.h"
#include "data/ZRXInfo.h"
#include "data/db/Exceptions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QString WriteErrorLogFile(const QString &Prefix, const QStringList &Lines)
{
    QString Folder = SysInfo.TempFolder;
    if (Folder.isEmpty())
        Folder = QDir::tempPath() + QLatin1Char('/');
    const QString Name =
        Folder + Prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_HHmmss")) + QStringLiteral(".txt");
    const QByteArray Path = QFile::encodeName(Name);
    // O_EXCL with O_NOFOLLOW refuses an existing file or symlink at the path, and mode 0600 limits
    // access to the owner. On EEXIST, such as a second run within the same second, that path is
    // unlinked and creation is retried once.
    const int Flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int Fd = ::open(Path.constData(), Flags, 0600);
    if (Fd < 0 && errno == EEXIST && ::unlink(Path.constData()) == 0)
        Fd = ::open(Path.constData(), Flags, 0600);
    if (Fd < 0) {
        const QString Error = QString::fromLocal8Bit(std::strerror(errno));
        throw Exception(QStringLiteral("Problem Creating Error Log File '") + Name + QStringLiteral("'.\r\r") + Error);
    }
    QFile Log;
    // Once QFile holds the descriptor with AutoCloseHandle, closing Log also closes it; until then
    // it must be closed by hand.
    if (!Log.open(Fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(Fd);
        throw Exception(QStringLiteral("Problem Creating Error Log File '") + Name + QStringLiteral("'.\r\r")
                        + Log.errorString());
    }
    QByteArray Bytes;
    for (const QString &Line : Lines)
        Bytes += Line.toUtf8() + "\r\n";
    // fsync after flush puts the bytes on disk before the file is opened.
    if (Log.write(Bytes) != Bytes.size() || !Log.flush() || ::fsync(Log.handle()) != 0) {
        const QString Error = Log.errorString();
        Log.close();
        throw Exception(QStringLiteral("Problem Writing Error Log File '") + Name + QStringLiteral("'.\r\r") + Error);
    }
    Log.close();
    ExecuteFile(Name);
    return Name;
}
