#pragma once
// IWindowHost: what every window needs from the window that hosts the others (the
// main window installs itself; tests can install their own).

#include <QList>
#include <QtGlobal>

class QMdiSubWindow;
class TDatabase;
class QWidget;
class TfrmBase;

class IWindowHost {
public:
    virtual ~IWindowHost() = default;
    // Registry of the windows the host owns, in creation order; a window registered
    // again keeps its place.
    virtual void RegisterWindow(TfrmBase *Form) = 0;
    virtual void UnregisterWindow(TfrmBase *Form) = 0;
    virtual QList<TfrmBase *> OwnedWindows() const = 0;
    // The host's own window: parent of a modal window when no other window is active.
    virtual QWidget *OwnerWindow() = 0;
    // Puts a window into the MDI area (the factories call it).
    virtual QMdiSubWindow *AddMdiChild(TfrmBase *Form) = 0;
    // Moves, and if need be shrinks, a sub-window so that it lies inside the MDI area.
    virtual void FitIntoMdiArea(QMdiSubWindow *Sub) const = 0;
    // Every hosted window, then the host itself, enabled or disabled.
    virtual void SetAllWindowsEnabled(bool Enabled) = 0;
    // The open database (with none open, the per-user settings) the hosted windows work on.
    virtual TDatabase &Database() = 0;

    // What the windows ask of the main window; a host without it answers as no host would.
    // Opens one more Expressions window on the glossary GlosNum.
    virtual void OpenExpressions(qint64 GlosNum) { Q_UNUSED(GlosNum); }
    // True while the host closes its windows because the program ends.
    virtual bool ApplicationEnding() const { return false; }
    // The single Glossary Index and Search And Sort Configurations windows while they are open.
    virtual TfrmBase *GlossaryIndexForm() const { return nullptr; }
    virtual TfrmBase *SortConfForm() const { return nullptr; }
};

// The installed host; nullptr when there is none.
IWindowHost *WindowHost();
void SetWindowHost(IWindowHost *Host);

// The parent of a modal window or question about to open: the modal window that is up,
// else the active window, else the host's own window. The help window, and any window
// inside it, is never a parent: help stands beside the program's windows, and it moves
// over to the dialog whose help it shows.
QWidget *ModalParentWindow();
