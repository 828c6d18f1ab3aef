#pragma once
// The program's application object. Its notify() is the last net for exceptions:
// every handler is meant to run its body through Guarded() (ui/base/Guard.h), so an
// exception reaching notify() is logged with the receiver that lacked its guard,
// then shown like any other error (the silent abort shows nothing).

#include <QApplication>

class TQuovadrelApplication : public QApplication {
    Q_OBJECT
public:
    TQuovadrelApplication(int &Argc, char **Argv);
    bool notify(QObject *Receiver, QEvent *E) override;
};

#include "ui/base/Guard.h"
