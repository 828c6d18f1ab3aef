#pragma once
// The main window of the window tests: shown on a fresh database with the questions
// scripted, and taken down with its children after each test.

#include "tests/common/TestEnv.h"

#include "ui/shell/FormMain.h"
#include "ui/shell/RunState.h"

#include <QCoreApplication>
#include <QSize>
#include <QTemporaryDir>

#include <memory>
#include <utility>

class QTableView;
class TZRXTNTDBGrid;

// Shows Main at Size with the start-up steps off and waits until it is the active window.
void ShowMainForm(TfrmMain *Main, const QSize &Size);
// Makes W the active child of Main as a click on it does, gives Focus (when given) the
// focus and watches the grid models of W.
void ActivateMdiChild(TfrmMain *Main, TfrmBase *W, QWidget *Focus = nullptr);
// Ends the busy state of Main's windows and closes its children, while Main still follows
// their activation.
void CloseMdiChildren(TfrmMain *Main);

// A right click on the title of Column of Grid (an open menu closed first).
void RightClickTitle(QTableView *Grid, int Column);
// The titles of the columns that Grid shows, in column order.
QStringList VisibleColumnTitles(const TZRXTNTDBGrid *Grid);
// The progress window on the screen, if any.
class TfrmProgress;
TfrmProgress *VisibleProgress();

// Closes the children of Main (unless Main has closed itself), then Main.
template <class TMain>
void CloseMainForm(TFormPtr<TMain> &Main)
{
    if (Main && !Main->Destroyed())
        CloseMdiChildren(Main.get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The host of windows that a test makes on their own, without the main window: it holds
// none of them and has no owner window, so that they behave as with no host at all; it
// only hands them the database. A main window made meanwhile is the host while it lives.
class TDatabaseOnlyHost : public IWindowHost {
public:
    explicit TDatabaseOnlyHost(TDatabase &Db) : FDb(Db) { SetWindowHost(this); }
    ~TDatabaseOnlyHost() override
    {
        if (WindowHost() == this)
            SetWindowHost(nullptr);
    }
    TDatabaseOnlyHost(const TDatabaseOnlyHost &) = delete;
    TDatabaseOnlyHost &operator=(const TDatabaseOnlyHost &) = delete;

    void RegisterWindow(TfrmBase *) override {}
    void UnregisterWindow(TfrmBase *) override {}
    QList<TfrmBase *> OwnedWindows() const override { return {}; }
    QWidget *OwnerWindow() override { return nullptr; }
    QMdiSubWindow *AddMdiChild(TfrmBase *) override { return nullptr; }
    void FitIntoMdiArea(QMdiSubWindow *) const override {}
    void SetAllWindowsEnabled(bool) override {}
    TDatabase &Database() override { return FDb; }

private:
    TDatabase &FDb;
};

// The state of a window test that does not depend on the main window's class.
class TWindowTestBase : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TScriptedDialogs> Dialogs;
    // The shared state of the test's run, ended as the program ends it.
    std::unique_ptr<TRunState> RunState;
    // The database of the test, in Dir.
    QString DbFile;
    // The run's database object (the main window's and its windows').
    TDatabase &Db() { return RunState->Database(); }
    // Set by HostWindowsWithoutMain, ended by EndTearDown.
    std::unique_ptr<TDatabaseOnlyHost> DatabaseHost;

    // For init(): a new folder, the scripted questions and, unless FileName is empty, the
    // database FileName made in the folder and opened.
    void StartTest(const QString &FileName = QString());
    // For init() of tests that make windows without the main window (after StartTest):
    // a host hands them the run's database.
    void HostWindowsWithoutMain() { DatabaseHost = std::make_unique<TDatabaseOnlyHost>(Db()); }
    // For cleanup(): fails the test on questions left unasked, drops pending modal
    // answers and open menus; then ends the run's shared state (the shared dialogs, the
    // database) as the program does.
    void BeginTearDown();
    void EndTearDown();
};

// A test object derives from it, calls StartTest and ShowMainWindow in init() and
// TearDown in cleanup(); TMain may be a test's own main window class.
template <class TMain = TfrmMain>
class TMainWindowFixture : public TWindowTestBase {
protected:
    TFormPtr<TMain> Main;

    void ShowMainWindow(const QSize &Size)
    {
        Main = MakeForm<TMain>(RunState->Session);
        ShowMainForm(Main.get(), Size);
    }
    void ActivateChild(TfrmBase *W, QWidget *Focus = nullptr) { ActivateMdiChild(Main.get(), W, Focus); }
    // A grid window made as a child of Main and activated with its grid focused.
    template <class TWindow, class... TArgs>
    TWindow *OpenGridChild(TArgs &&...Args)
    {
        auto *W = MakeMdiChild<TWindow>(std::forward<TArgs>(Args)...);
        ActivateChild(W, W->TheGrid);
        return W;
    }
    void TearDown()
    {
        BeginTearDown();
        CloseMainForm(Main);
        EndTearDown();
    }
};
