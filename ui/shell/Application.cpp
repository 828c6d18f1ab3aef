#include "ui/shell/Application.h"

#include "data/Dialogs.h"
#include "data/db/Exceptions.h"

#include <exception>

TQuovadrelApplication::TQuovadrelApplication(int &Argc, char **Argv) : QApplication(Argc, Argv) {}

void ShowCurrentException() noexcept
{
    try {
        throw;
    } catch (const EAbort &) {
    } catch (const Exception &E) {
        try {
            ShowErrorMessage(E.Message());
        } catch (...) {
        }
    } catch (const std::exception &E) {
        try {
            ShowErrorMessage(QString::fromUtf8(E.what()));
        } catch (...) {
        }
    } catch (...) {
        try {
            ShowErrorMessage(QStringLiteral("Unknown error"));
        } catch (...) {
        }
    }
}

bool TQuovadrelApplication::notify(QObject *Receiver, QEvent *E)
{
    try {
        return QApplication::notify(Receiver, E);
    } catch (...) {
        qWarning("An exception left the handler of event %d of %s \"%s\" without a guard", int(E->type()),
                 Receiver ? Receiver->metaObject()->className() : "?",
                 Receiver ? qPrintable(Receiver->objectName()) : "");
        ShowCurrentException();
    }
    return false;
}
