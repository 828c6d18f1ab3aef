#pragma once
// Real conditions of the file system for tests of what a failed write tells the user:
// folders and files that refuse writing also to root, and a small disk that fills up.

#include <QString>
#include <QtGlobal>

// File permissions bind this thread, also when it runs as root: the capabilities that
// override them are out of its effective set until the end of the object's life.
// Without them (an ordinary user) nothing changes.
class TPermissionsBind {
public:
    TPermissionsBind();
    ~TPermissionsBind();
    TPermissionsBind(const TPermissionsBind &) = delete;
    TPermissionsBind &operator=(const TPermissionsBind &) = delete;

private:
    quint32 FEffective[2] = {0, 0};
    bool FChanged = false;
};

// A small disk: a test function runs again in a child process of this test program,
// inside a user and mount namespace of its own (unshare), where it may mount a tmpfs
// without privileges; the mount ends with the child.

// True inside that child.
bool InPrivateMountNamespace();
// Runs Function ("name" or "name:data tag") of this test program in that child and
// gives its exit code and output; -1 when no such namespace can be made here.
int RunInPrivateMountNamespace(const QString &Function, QString *Output);

// In the child: a tmpfs of Bytes at Folder (made if missing), unmounted at the end.
class TSmallDisk {
public:
    TSmallDisk(const QString &Folder, qint64 Bytes);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk &) = delete;
    TSmallDisk &operator=(const TSmallDisk &) = delete;
    bool Mounted() const { return FMounted; }
    // Why the mount failed.
    QString Error() const { return FError; }

private:
    QString FFolder;
    bool FMounted = false;
    QString FError;
};
