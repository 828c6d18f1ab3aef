#pragma once
// TEmailSender: sends one prepared mail on a worker thread, so that the window that
// asked for it keeps running while the server is slow or silent. The result comes
// back as the queued signal Finished on the sender's own thread.

#include "data/ZRXFunc.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

class TEmailSender : public QObject {
    Q_OBJECT
public:
    explicit TEmailSender(std::unique_ptr<TEmailTransfer> Mail, QObject *Parent = nullptr);
    // A mail still under way is cancelled and waited for; Finished is not emitted then.
    ~TEmailSender() override;

    void Start();

signals:
    // Error is the failure's text when Sent is false.
    void Finished(bool Sent, const QString &Error);

private:
    std::unique_ptr<TEmailTransfer> FMail;
    std::unique_ptr<QThread> FThread;
    std::atomic<bool> FCancel{false};
    bool FSent = false;
    QString FError;
};
