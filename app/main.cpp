// Quovadrel UE: the program's entry point and its order of start-up; the end is the
// destructors' work, in the reverse order (TRunState ends the run's shared state).
//
// With QUOVADREL_QUIT_AFTER_START set (=1) the program runs its start-up sequence with
// every question answered by its default button, then closes its main window
// (closing the database and making its backup copy) and ends: a smoke test.

#include "data/Dialogs.h"
#include "data/Global.h"
#include "data/ZRXInfo.h"
#include "online/OnlineCommands.h"
#include "transfer/office/OfficeDocuments.h"
#include "transfer/TransferLaunchers.h"
#include "ui/shell/Application.h"
#include "ui/grid/FormEditMemo.h"
#include "ui/grid/FormFind.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/FormSplash.h"
#include "ui/shell/RunState.h"
#include "ui/base/Guard.h"
#include "ui/base/MessageDialogs.h"

#include <QScopeGuard>
#include <QTimer>

#include <memory>

int main(int argc, char *argv[])
{
    TQuovadrelApplication App(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quovadrel UE"));
    QApplication::setApplicationName(QStringLiteral("Quovadrel UE"));
    // Closing the splash or a progress window must never end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const bool Unattended = qEnvironmentVariableIsSet("QUOVADREL_QUIT_AFTER_START");
    std::unique_ptr<IUserDialogs> Dialogs;
    if (Unattended)
        Dialogs = std::make_unique<TUnattendedDialogs>();
    else
        Dialogs = std::make_unique<TQtUserDialogs>();
    SetUserDialogs(Dialogs.get());
    const auto EndDialogs = qScopeGuard([] { SetUserDialogs(nullptr); });

    InitSysInfo();
    const auto EndSysInfo = qScopeGuard([] { FinalizeSysInfo(); });
    InstallTransferCommands();
    InstallOnlineCommands();

    TRunState Run;
    Run.EndAboveShell = [] { ShutdownOffice(); };
    const QStringList Arguments = QApplication::arguments().mid(1);
    ShowSplash(Arguments);

    int Rc = 1;
    {
        TFormPtr<TfrmMain> Main;
        const bool Created = Guarded([&] { Main = MakeForm<TfrmMain>(Run.Session, Arguments); });
        // The Find dialog and the memo editor live for the whole run.
        if (Created)
            Guarded([] {
                CreateFindDialog();
                CreateEditMemoDialog();
            });
        if (Created) {
            QApplication::setWindowIcon(Main->windowIcon());
            QObject::connect(Main.get(), &TfrmMain::MainWindowClosed, &App, [] { QCoreApplication::exit(0); },
                             Qt::QueuedConnection);
            if (Unattended)
                QObject::connect(Main.get(), &TfrmMain::StartUpFinished, Main.get(), [&Main] { Main->close(); },
                                 Qt::QueuedConnection);
            Main->ShowWindow();
            Rc = App.exec();
        }
    }
    return Rc;
}
