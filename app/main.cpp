#include "data/Global.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quovadrel UE"));
    QApplication::setOrganizationName(QStringLiteral("Quovadrel UE"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quovadrel UE"));
    QMainWindow Main;
    Main.setWindowTitle(QStringLiteral("Quovadrel UE"));
    Main.resize(900, 600);
    Main.show();
    if (qEnvironmentVariableIsSet("QUOVADREL_QUIT_AFTER_START"))
        QTimer::singleShot(0, &App, &QApplication::quit);
    const int Rc = App.exec();
    FinalizeGlobal();
    return Rc;
}
