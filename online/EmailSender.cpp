#include "EmailSender.h"

#include "data/db/Exceptions.h"

#include <QThread>

TEmailSender::TEmailSender(std::unique_ptr<TEmailTransfer> Mail, QObject *Parent)
    : QObject(Parent), FMail(std::move(Mail))
{
}

TEmailSender::~TEmailSender()
{
    if (!FThread)
        return;
    FCancel = true;
    FThread->wait();
}

void TEmailSender::Start()
{
    if (FThread)
        return;
    // The worker touches only the mail and the result fields, which the GUI thread
    // reads after the thread has finished.
    FThread.reset(QThread::create([this] {
        try {
            FMail->Send(&FCancel);
            FSent = true;
        } catch (const Exception &E) {
            FError = E.Message();
        } catch (const std::exception &E) {
            FError = QString::fromUtf8(E.what());
        } catch (...) {
            FError = QStringLiteral("Unknown error");
        }
    }));
    connect(FThread.get(), &QThread::finished, this, [this] { emit Finished(FSent, FError); }, Qt::QueuedConnection);
    FThread->start();
}
