#pragma once
// TfrmBase: the base of every window of the program (all but the splash).
//
// Layout: an optional menu bar, the tool bar ToolBarBase, the client area
// Client() where a window puts its own controls, and the status bar StatusBar1
// with two panels.
//
// Creation is two-phase: a window is constructed (constructors make widgets only
// and call nothing virtual), then Init() runs the creation steps FormCreate(),
// where derived windows call the base version first. Use the factories below,
// never a bare `new`:
//
//   auto Dlg = MakeForm<TfrmAbout>();          // modal or top-level, owned by the caller
//   Dlg->ShowModal();                           // freed when Dlg goes out of scope
//   auto *W = MakeMdiChild<TfrmNews>();         // MDI child of the main window; frees itself on close
//
// End of life: FormDestroy() runs exactly once, before deletion and never from a
// destructor: for MDI children at their accepted close, for the others through
// the TFormPtr deleter (and for the main window at its accepted close). Table
// objects and other resources on the database connection must be released
// there at the latest.
//
// Busy state: SetControlsEnabled(false) makes a window busy (its tool bar is
// disabled and it refuses to close: MDI close, Escape, title-bar close and
// CloseWindow() are all refused); SetControlsEnabled(true) ends it. Pair them
// with TBusyScope.
//
// Every event handler and slot of a window runs its body through Guarded()
// (ui/base/Guard.h), so that no exception crosses the Qt event loop.

#include "ui/base/WindowPlace.h"

#include "data/Dialogs.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>

class QAbstractButton;
class QDialog;
class QKeyEvent;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QToolBar;
class TDatabase;
class QVBoxLayout;
class TDbDataSet;
class TfrmBase;

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm };

// Help context of a window by its whole name (exact, case-sensitive); 10 for any other name.
int FormHelpContext(const QString &FormName);
// DesignName when no name in Existing equals it, else DesignName + "_" + the smallest
// number from 1 upwards that is not taken.
QString UniqueFormName(const QString &DesignName, const QStringList &Existing);
// The help as one document, opened instead of the help window when the user setting
// "Running On A Mac" is on: the program file with its extension replaced by ".pdf".
QString HelpFileName();
// Shows the help at the topic of a help context number (the PDF on a Mac).
void ShowHelpForContext(int Context);

// Deleter of the factories' pointers: runs FormDestroy() once, then deletes.
struct TFormDeleter {
    void operator()(TfrmBase *Form) const noexcept;
};
template <class T>
using TFormPtr = std::unique_ptr<T, TFormDeleter>;

class TfrmBase : public QWidget {
    Q_OBJECT
public:
    ~TfrmBase() override;

    // Runs the creation steps (FormCreate) once. The factories call it.
    void Init();
    // Runs FormDestroy once; its errors are shown, never thrown. Safe to call more than once.
    void Destroy() noexcept;
    bool Created() const { return FCreated; }
    bool Destroyed() const { return FDestroyed; }

    // The window's name: its design name, or design name + "_" + number when a
    // window of that name already exists. Also the QObject name.
    QString Name() const { return objectName(); }
    QString DesignName() const { return FDesignName; }
    int HelpContext() const { return FHelpContext; }

    // Caption of the window (the MDI child's or dialog's title follows it).
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &Caption);

    TFormStyle FormStyle() const { return FFormStyle; }
    bool IsMdiChild() const { return FFormStyle == fsMDIChild; }
    QMdiSubWindow *MdiSubWindow() const;
    // The widget that is the window on screen: the MDI sub-window, the modal host or the form itself.
    QWidget *HostWindow() const;
    // The main window owns this window (counted by the open-windows guard and the pending-edit scan).
    bool OwnedByMain() const { return FOwnedByMain; }
    // The database the window works on: its host's. Throws when no host is installed.
    TDatabase &Db() const;

    // Busy state for long operations. Derived windows extend SetControlsEnabled to
    // their own controls and call this one.
    bool Busy() const { return FBusy; }
    virtual void SetControlsEnabled(bool Enabled);

    // Whether the window may close now; the base refuses while busy.
    virtual bool FormCloseQuery();
    // The program's request to close the window: true when it closed.
    bool CloseWindow();

    // A fixed single border: the window keeps the size it has now, and the user can
    // neither resize nor maximize it. An MDI child also stays as it is when it
    // becomes active while another child is maximized.
    void SetFixedBorder();
    bool FixedBorder() const { return FFixedBorder; }

    // Shows the window modally in a dialog frame and returns the modal result (mrOk,
    // mrCancel, ...). The window stays alive afterwards; its caller frees it.
    int ShowModal();
    bool IsModal() const { return FModalHost != nullptr; }
    int ModalResult() const { return FModalResult; }
    // Ends a modal run with Result when FormCloseQuery allows it; false when refused.
    // Does nothing (and answers false) while the window is not shown modally.
    bool SetModalResult(int Result);
    // Enter clicks the default button of a modal window; Escape clicks its cancel
    // button while that is visible and enabled. No other button is ever default.
    void SetDefaultButton(QPushButton *Button);
    void SetCancelButton(QAbstractButton *Button);

    // Posting of pending grid edits when a window is activated: the first window,
    // in creation order, that the main window owns and whose PendingEditDataSet()
    // is in the edit or insert state is posted. Grid windows override the virtual.
    // A post that was refused is not tried again on activation until its dataset
    // changes (the activation that follows the refusal's message box posts nothing).
    virtual TDbDataSet *PendingEditDataSet() const { return nullptr; }
    // False for a window whose activation posts nothing (the memo editor).
    virtual bool PostsPendingEditsOnActivation() const { return true; }
    // Throws what the post throws (the callers' guard shows it).
    void PostPendingEdits();

    // The menu an MDI child shows in the main window's menu bar while it is the
    // active child (nullptr: none); the main window merges it on activation.
    virtual QMenu *ChildMenu() const { return nullptr; }

    // Status bar panels 0 and 1.
    void SetStatusText(int Panel, const QString &Text);
    QString StatusText(int Panel) const;
    QLabel *StatusPanel(int Panel) const;

    // Shows the help at this window's topic.
    void ShowHelp();

    QToolBar *ToolBarBase = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    // The area between tool bar and status bar, for the window's own controls.
    QWidget *Client() const { return FClient; }
    // The window's own menu bar above the tool bar, created on first use.
    QMenuBar *MenuBar();

    // Only for the factories below.
    void SetFormStyle(TFormStyle Style) { FFormStyle = Style; }
    void SetOwnedByMain(bool Owned) { FOwnedByMain = Owned; }
    // Shows the window (an MDI child inside the main window), maximized when its
    // stored placement says so.
    void ShowWindow();
    // The window became the active window: posts a pending grid edit (errors are shown).
    void Activated();

protected:
    explicit TfrmBase(const QString &DesignName, QWidget *Parent = nullptr);

    // Creation steps; derived windows call TfrmBase::FormCreate() first.
    virtual void FormCreate();
    // Runs at every ShowModal, and at the first show of other windows (not when a
    // minimized window is restored).
    virtual void FormShow() {}
    // Runs at every accepted close, before FormDestroy of MDI children.
    virtual void FormClose() {}
    // Last steps before deletion; derived windows call TfrmBase::FormDestroy() last.
    virtual void FormDestroy();
    // Key preview: with SetKeyPreview(true) every key press inside the window reaches
    // FormKeyDown before the focused control; returning true swallows the key.
    void SetKeyPreview(bool On);
    bool KeyPreview() const { return FKeyPreview; }
    virtual bool FormKeyDown(QKeyEvent *Key);

    // Placement of MDI frame and MDI child windows (the base's FormCreate and FormDestroy call them).
    void LoadPlacement();
    void SavePlacement();
    // The size the placement window has, or had before it was minimized or maximized.
    QSize NormalSize() const;

    bool event(QEvent *E) override;
    void closeEvent(QCloseEvent *E) override;
    void showEvent(QShowEvent *E) override;
    bool eventFilter(QObject *Watched, QEvent *E) override;

private:
    friend class TModalHost;
    void WatchKeys(QWidget *W);
    bool ModalCloseRequest(int Result);
    QWidget *PlacementWidget() const;

    QString FDesignName;
    TFormStyle FFormStyle = fsNormal;
    bool FOwnedByMain = false;
    bool FCreated = false;
    bool FDestroyed = false;
    bool FBusy = false;
    bool FKeyPreview = false;
    bool FStartMaximized = false;
    bool FFixedBorder = false;
    bool FShowPending = false;
    bool FShownOnce = false;
    int FHelpContext = 10;
    QSize FNormalSize;
    int FModalResult = mrNone;
    QDialog *FModalHost = nullptr;
    QVBoxLayout *FLayout = nullptr;
    QWidget *FClient = nullptr;
    QMenuBar *FMenuBar = nullptr;
    QLabel *FPanels[2] = {nullptr, nullptr};
    QPointer<QPushButton> FDefaultButton;
    QPointer<QAbstractButton> FCancelButton;
};

// Switches a window's controls off for its lifetime (SetControlsEnabled(false), then true).
class TBusyScope {
public:
    explicit TBusyScope(TfrmBase *Form);
    ~TBusyScope();
    TBusyScope(const TBusyScope &) = delete;
    TBusyScope &operator=(const TBusyScope &) = delete;

private:
    QPointer<TfrmBase> FForm;
};

namespace FormFactory {
// Hands an MDI child to the main window's MDI area (which owns it from then on).
void HostInMainWindow(std::unique_ptr<TfrmBase> Form);
// Init and show of a hosted MDI child; on failure the child is removed and the error rethrown.
void InitMdiChild(TfrmBase *Form);
} // namespace FormFactory

// A window owned by the caller (modal dialogs, please-wait and progress windows).
template <class T, class... A>
TFormPtr<T> MakeForm(A &&...Args)
{
    TFormPtr<T> F(new T(std::forward<A>(Args)...));
    F->Init();
    return F;
}

// A modal dialog that the main window owns while it exists (Configuration, Font Styles, About).
template <class T, class... A>
TFormPtr<T> MakeOwnedForm(A &&...Args)
{
    TFormPtr<T> F(new T(std::forward<A>(Args)...));
    F->SetOwnedByMain(true);
    F->Init();
    return F;
}

// An MDI child of the main window, created, shown and owned by the main window's MDI
// area; it frees itself when closed. Throws when there is no main window.
template <class T, class... A>
T *MakeMdiChild(A &&...Args)
{
    std::unique_ptr<T> F(new T(std::forward<A>(Args)...));
    T *Raw = F.get();
    FormFactory::HostInMainWindow(std::move(F));
    FormFactory::InitMdiChild(Raw);
    return Raw;
}
