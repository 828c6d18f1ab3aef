/*
 * An application object whose notify() catches any exception escaping an event handler, logs the
 * event type and receiver, shows it through ShowCurrentException and returns false for that event.
 */
#include "ui/shell/Application.h"

TQuovadrelApplication::TQuovadrelApplication(int &Argc, char **Argv) : QApplication(Argc, Argv) {}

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
