/*
 * Sets up real write failures for tests. TPermissionsBind takes the capabilities that override
 * file permissions out of the calling thread's effective set, and puts the saved words back when
 * it ends. RunInPrivateMountNamespace runs one test function again under unshare, in its own user
 * and mount namespace, and marks that child through an environment variable. Inside the child,
 * TSmallDisk mounts a tmpfs of a given size.
 */
#include "DiskConditions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cerrno>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char *const PrivateMountsVariable = "QV_PRIVATE_MOUNTS";

// Version 3 of the capability interface uses two 32-bit words per set, with capabilities 0 to 31
// in [0] and 32 to 63 in [1]; pid 0 in the header means the calling thread.
bool CapGet(__user_cap_data_struct (&Data)[2])
{
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &Header, Data) == 0;
}

bool CapSet(__user_cap_data_struct (&Data)[2])
{
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &Header, Data) == 0;
}

} // namespace

TPermissionsBind::TPermissionsBind()
{
    __user_cap_data_struct Data[2] = {};
    if (!CapGet(Data))
        return;
    // All three capabilities are below 32, so only word 0 changes; when none of them is effective
    // nothing is changed and FChanged stays false.
    constexpr quint32 Overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    if (!(Data[0].effective & Overrides))
        return;
    FEffective[0] = Data[0].effective;
    FEffective[1] = Data[1].effective;
    // Only the effective set is cleared and the permitted set is left as it was, which is what
    // lets the destructor raise them again.
    Data[0].effective &= ~Overrides;
    FChanged = CapSet(Data);
}

TPermissionsBind::~TPermissionsBind()
{
    __user_cap_data_struct Data[2] = {};
    if (!FChanged || !CapGet(Data))
        return;
    Data[0].effective = FEffective[0];
    Data[1].effective = FEffective[1];
    CapSet(Data);
}

bool InPrivateMountNamespace()
{
    return qEnvironmentVariableIsSet(PrivateMountsVariable);
}

int RunInPrivateMountNamespace(const QString &Function, QString *Output)
{
    const QString Unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (Unshare.isEmpty())
        return -1;
    const QStringList Namespaces{QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                 QStringLiteral("--mount")};
    const auto Run = [&](QProcess &P, const QStringList &Command, int Msecs) {
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(Unshare, Namespaces + Command);
        if (!P.waitForFinished(Msecs)) {
            P.kill();
            P.waitForFinished();
            return false;
        }
        return P.exitStatus() == QProcess::NormalExit;
    };
    QProcess Probe;
    // The probe on a trivial command makes a system without unprivileged user namespaces give -1
    // rather than a failing child.
    if (!Run(Probe, {QStringLiteral("--"), QStringLiteral("true")}, 30000) || Probe.exitCode() != 0)
        return -1;
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QString::fromLatin1(PrivateMountsVariable), QStringLiteral("1"));
    Child.setProcessEnvironment(Env);
    const bool Ended =
        Run(Child, {QStringLiteral("--"), QCoreApplication::applicationFilePath(), Function}, 300000);
    if (Output)
        *Output = QString::fromLocal8Bit(Child.readAll());
    // A child that timed out or crashed reports 1, so it never reads as success.
    return Ended ? Child.exitCode() : 1;
}

TSmallDisk::TSmallDisk(const QString &Folder, qint64 Bytes) : FFolder(Folder)
{
    QDir().mkpath(Folder);
    const QByteArray Options = "size=" + QByteArray::number(Bytes);
    if (::mount("tmpfs", QFile::encodeName(Folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                Options.constData())
        == 0)
        FMounted = true;
    else
        FError = qt_error_string(errno);
}

TSmallDisk::~TSmallDisk()
{
    // MNT_DETACH detaches the mount even while files in the folder are still open.
    if (FMounted)
        ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
}
