/*
 * TfrmBase is the program's base window: a toolbar, a client area and a two-panel status bar. It
 * lives as an MDI child of the installed IWindowHost, as a plain window, or inside a TModalHost
 * dialog while ShowModal runs. The constructor gives it a name unique among live forms; Init
 * registers it with the host and runs FormCreate once; ShowWindow shows it; Destroy unregisters it
 * and runs FormDestroy once. Every way of closing passes through FormCloseQuery, then FormClose.
 * When a window is activated from inside the program, the first data set still being edited in the
 * host's windows is posted, and a refused post is not tried again until that data set changes.
 */
#include "ui/base/FormBase.h"
#include "ui/base/WindowHost.h"
#include "ui/base/Guard.h"
#include "ui/base/HelpWindow.h"
#include "ui/base/ImageStrip.h"

#include "data/Settings.h"
#include "data/db/DbDataSet.h"
#include "data/db/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Set by SetWindowHost and not owned here.
IWindowHost *InstalledHost = nullptr;

// The installed host unless Form is the host's own window.
IWindowHost *OtherHost(const TfrmBase *Form)
{
    // The host's own window is never registered or unregistered with itself.
    return InstalledHost && InstalledHost->OwnerWindow() != Form ? InstalledHost : nullptr;
}

// Every live window in creation order, for unique names.
QList<TfrmBase *> &LiveForms()
{
    // A function-local static, so the list exists before the first form is built. The constructor
    // adds each form, and Destroy and the destructor remove it.
    static QList<TfrmBase *> Forms;
    return Forms;
}

// A window activated because the user came back from another application posts
// nothing: only a change of window inside the program posts a pending edit.
class TActivationTracker : public QObject {
public:
    // Starts true, so the first activation after startup posts nothing.
    bool AppWasInactive = true;

    static TActivationTracker &Instance()
    {
        // Created on the first form's construction and parented to qApp, which deletes it.
        static TActivationTracker *Tracker = nullptr;
        if (!Tracker) {
            Tracker = new TActivationTracker(qApp);
            qApp->installEventFilter(Tracker);
        }
        return *Tracker;
    }

protected:
    explicit TActivationTracker(QObject *Parent) : QObject(Parent) {}

    bool eventFilter(QObject *Watched, QEvent *E) override
    {
        if (E->type() == QEvent::WindowDeactivate && Watched->isWidgetType()
            && static_cast<QWidget *>(Watched)->isWindow()) {
            // A window deactivating with no active window left in the program marks the
            // application as inactive.
            if (!QApplication::activeWindow())
                AppWasInactive = true;
        } else if (E->type() == QEvent::WindowActivate && AppWasInactive && !FClearPending) {
            // The flag is cleared on the next turn of the event loop, so the WindowActivate events
            // of this same return still find AppWasInactive true. FClearPending stops a second
            // timer from being queued.
            FClearPending = true;
            QTimer::singleShot(0, this, [this] {
                FClearPending = false;
                // The flag stays set when no window is active by then.
                if (QApplication::activeWindow())
                    AppWasInactive = false;
            });
        }
        // Only watches; never consumes an event.
        return false;
    }

private:
    bool FClearPending = false;
};

// A refused post is not tried again on activation until its row changes: the
// activation that follows the refusal's message box would otherwise post again.
struct TRefusedPost {
    // QPointer turns null when the data set is deleted, so a deleted set never matches a later
    // one.
    QPointer<TDbDataSet> DataSet;
    QList<QMetaObject::Connection> Links;

    void Clear()
    {
        for (const auto &L : Links)
            QObject::disconnect(L);
        Links.clear();
        DataSet = nullptr;
    }
    void Set(TDbDataSet *DS)
    {
        // Only one refused data set is kept; the previous set's connections are dropped first.
        Clear();
        DataSet = DS;
        const auto Reset = [this] { Clear(); };
        // Any change of row, state or layout clears the record, so the next activation tries to
        // post again. The connections use DS as context and go away with it.
        Links << QObject::connect(DS, &TDbDataSet::RowChanged, DS, Reset)
              << QObject::connect(DS, &TDbDataSet::StateChanged, DS, Reset)
              << QObject::connect(DS, &TDbDataSet::CurrentRowChanged, DS, Reset)
              << QObject::connect(DS, &TDbDataSet::DataSetReset, DS, Reset)
              << QObject::connect(DS, &TDbDataSet::LayoutChanged, DS, Reset);
    }
};

TRefusedPost RefusedPost;
// Guards against re-entry: a failing post shows a message whose activation would otherwise call
// PostPendingEdits again.
bool PostingPendingEdit = false;

// A status bar panel: 100 pixels wide as long as the window is wide enough.
class TStatusPanel : public QLabel {
public:
    explicit TStatusPanel(QWidget *Parent) : QLabel(Parent)
    {
        setTextFormat(Qt::PlainText);
        setFrameShape(QFrame::StyledPanel);
        setFrameShadow(QFrame::Sunken);
    }
    // Asks for 100 pixels but accepts 0, so the panels shrink in a narrow window instead of
    // widening it.
    QSize sizeHint() const override { return QSize(100, QLabel::sizeHint().height()); }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
};

} // namespace

// The dialog frame of a window shown modally.
class TModalHost : public QDialog {
public:
    // The form is moved into this dialog's layout. Its size is read before it is added and then
    // given to the dialog, so the dialog opens at the form's size.
    TModalHost(TfrmBase *Form, QWidget *Parent) : QDialog(Parent), FForm(Form)
    {
        setWindowTitle(Form->windowTitle());
        setWindowIcon(ProgramIcon());
        auto *L = new QVBoxLayout(this);
        L->setContentsMargins(0, 0, 0, 0);
        L->setSpacing(0);
        const QSize Size = Form->size();
        L->addWidget(Form);
        Form->show();
        resize(Size);
    }

    void Finish(int Result) { QDialog::done(Result); }

    // Escape and other rejects go through the form's close query; the dialog ends only when
    // ModalCloseRequest calls Finish.
    void reject() override
    {
        Guarded([this] { FForm->ModalCloseRequest(mrCancel); });
    }

protected:
    void closeEvent(QCloseEvent *E) override
    {
        // The close stays refused unless the form's close query accepts it.
        E->ignore();
        Guarded([&] {
            if (FForm->ModalCloseRequest(mrCancel))
                E->accept();
        });
    }

    void keyPressEvent(QKeyEvent *E) override
    {
        // Esc without modifiers clicks the cancel button only when that button is visible and
        // enabled. Otherwise it does nothing, because the key never reaches QDialog's own reject.
        if (E->key() == Qt::Key_Escape && E->modifiers() == Qt::NoModifier) {
            QAbstractButton *B = FForm->FCancelButton;
            if (B && B->isVisible() && B->isEnabled())
                B->click();
            return;
        }
        QDialog::keyPressEvent(E);
    }

    bool event(QEvent *E) override
    {
        // Inside the dialog the form is a child widget and gets no WindowActivate of its own, so
        // the dialog passes it on.
        if (E->type() == QEvent::WindowActivate)
            FForm->Activated();
        return QDialog::event(E);
    }

private:
    TfrmBase *FForm;
};

// Any name not in the table gets context 10.
int FormHelpContext(const QString &FormName)
{
    static const QList<QPair<QString, int>> Table = {
        {QStringLiteral("frmGlossaryIndex"), 20},   {QStringLiteral("frmExpressions"), 30},
        {QStringLiteral("frmMultiGlossarySearch"), 40}, {QStringLiteral("frmSortConf"), 50},
        {QStringLiteral("frmConfiguration"), 60},   {QStringLiteral("frmImport"), 70},
        {QStringLiteral("frmExport"), 80},          {QStringLiteral("frmSendEmail"), 90},
        {QStringLiteral("frmCheckForUpdates"), 100}, {QStringLiteral("frmUploadDatabase"), 110},
        {QStringLiteral("frmFontStyles"), 130},     {QStringLiteral("frmNews"), 140},
    };
    for (const auto &Entry : Table)
        if (Entry.first == FormName)
            return Entry.second;
    return 10;
}

// For example, with Existing {"frmExpressions", "frmExpressions_1"} the result is
// "frmExpressions_2".
QString UniqueFormName(const QString &DesignName, const QStringList &Existing)
{
    if (!Existing.contains(DesignName))
        return DesignName;
    for (int N = 1;; ++N) {
        const QString Candidate = DesignName + QLatin1Char('_') + QString::number(N);
        if (!Existing.contains(Candidate))
            return Candidate;
    }
}

QString HelpFileName()
{
    const QFileInfo Program(QCoreApplication::applicationFilePath());
    // For example, a program at /opt/app/Glossary gets /opt/app/Glossary.pdf.
    return Program.absolutePath() + QLatin1Char('/') + Program.completeBaseName() + QStringLiteral(".pdf");
}

void TFormDeleter::operator()(TfrmBase *Form) const noexcept
{
    if (!Form)
        return;
    // Destroy runs before delete, so FormDestroy is still called as a virtual while the whole
    // object exists.
    Form->Destroy();
    delete Form;
}

TfrmBase::TfrmBase(const QString &DesignName, QWidget *Parent) : QWidget(Parent), FDesignName(DesignName)
{
    // Makes sure the activation tracker is installed before any form can be activated.
    TActivationTracker::Instance();
    QStringList Names;
    for (const TfrmBase *F : LiveForms())
        Names << F->objectName();
    setObjectName(UniqueFormName(DesignName, Names));
    // The form is added only after it is named, so it never competes with its own name.
    LiveForms().append(this);

    setWindowTitle(DesignName);
    setWindowIcon(ProgramIcon());

    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);

    ToolBarBase = new QToolBar(this);
    ToolBarBase->setObjectName(QStringLiteral("ToolBarBase"));
    ToolBarBase->setIconSize(QSize(24, 24));
    ToolBarBase->setMovable(false);
    ToolBarBase->setFloatable(false);
    ToolBarBase->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FLayout->addWidget(ToolBarBase);

    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("Client"));
    FLayout->addWidget(FClient, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    FPanels[0] = new TStatusPanel(StatusBar1);
    FPanels[1] = new TStatusPanel(StatusBar1);
    StatusBar1->addWidget(FPanels[0]);
    StatusBar1->addWidget(FPanels[1], 1);
    FLayout->addWidget(StatusBar1);

    resize(696, 480);
}

TfrmBase::~TfrmBase()
{
    LiveForms().removeAll(this);
    // Also covers a form that is deleted without Destroy having run.
    if (IWindowHost *Host = OtherHost(this))
        Host->UnregisterWindow(this);
}

void TfrmBase::Init()
{
    // Init runs only once.
    if (FCreated)
        return;
    // Only windows owned by the main window are registered, and this happens before FormCreate.
    if (IWindowHost *Host = OtherHost(this); Host && FOwnedByMain)
        Host->RegisterWindow(this);
    FormCreate();
    // Set only after FormCreate succeeds, so a form whose creation threw never runs FormDestroy.
    FCreated = true;
}

void TfrmBase::Destroy() noexcept
{
    if (FDestroyed)
        return;
    // The flag is set first, so a call from inside the work below returns at once.
    FDestroyed = true;
    // A closed window no longer holds its name, even before its deferred deletion.
    LiveForms().removeAll(this);
    if (IWindowHost *Host = OtherHost(this))
        Host->UnregisterWindow(this);
    // Exceptions from FormDestroy are shown and swallowed, because Destroy is noexcept.
    if (FCreated)
        Guarded([this] { FormDestroy(); });
}

void TfrmBase::FormCreate()
{
    // Only MDI styles keep a stored placement.
    if (FFormStyle == fsMDIChild || FFormStyle == fsMDIForm)
        LoadPlacement();
    FHelpContext = FormHelpContext(Name());
    FBusy = false;
    // F1 help is given to normal-style windows. The WidgetWithChildrenShortcut context makes it
    // fire while focus is on any of the form's controls.
    if (FFormStyle == fsNormal) {
        auto *Help = new QAction(this);
        Help->setShortcut(QKeySequence(Qt::Key_F1));
        Help->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        ConnectGuarded(Help, &QAction::triggered, this, [this] { ShowHelp(); });
        addAction(Help);
    }
}

void TfrmBase::FormDestroy()
{
    if (FFormStyle == fsMDIChild || FFormStyle == fsMDIForm)
        SavePlacement();
}

void TfrmBase::SetCaption(const QString &Caption)
{
    setWindowTitle(Caption);
}

QMdiSubWindow *TfrmBase::MdiSubWindow() const
{
    // For an MDI child the parent widget is its sub-window.
    return IsMdiChild() ? qobject_cast<QMdiSubWindow *>(parentWidget()) : nullptr;
}

QWidget *TfrmBase::HostWindow() const
{
    // The frame the user sees: the modal dialog, the MDI sub-window, or the form itself.
    // PlacementWidget skips the modal dialog.
    if (FModalHost)
        return FModalHost;
    if (QMdiSubWindow *Sub = MdiSubWindow())
        return Sub;
    return const_cast<TfrmBase *>(this);
}

QWidget *TfrmBase::PlacementWidget() const
{
    if (QMdiSubWindow *Sub = MdiSubWindow())
        return Sub;
    return const_cast<TfrmBase *>(this);
}

void TfrmBase::LoadPlacement()
{
    QWidget *W = PlacementWidget();
    // P is filled with the current size and state, which remain in use when nothing is stored for
    // the name.
    TFormPlacement P;
    P.Height = W->height();
    P.Width = W->width();
    P.WindowState = W->isMaximized() ? fwsMaximized : fwsNormal;
    LoadFormPlacement(Name(), P);
    W->resize(W->width(), P.Height);
    W->resize(P.Width, W->height());
    FNormalSize = W->size();
    // For a sub-window, this filter records its normal size as it is resized (see eventFilter).
    if (W != this)
        W->installEventFilter(this);
    FStartMaximized = P.WindowState == fwsMaximized;
    // A visible window takes the stored state now; a hidden one takes it in ShowWindow through
    // FStartMaximized.
    if (W->isVisible()) {
        if (FStartMaximized)
            W->showMaximized();
        else if (W->isMaximized() || W->isMinimized())
            W->showNormal();
    }
}

QSize TfrmBase::NormalSize() const
{
    const QWidget *W = PlacementWidget();
    // Uses the current size while the window is normal. Otherwise it uses the normal geometry of a
    // top-level window, then the last normal size recorded by the resize filter, and finally the
    // current size.
    if (!W->isMinimized() && !W->isMaximized())
        return W->size();
    if (W->isWindow() && W->normalGeometry().isValid())
        return W->normalGeometry().size();
    return FNormalSize.isValid() ? FNormalSize : W->size();
}

void TfrmBase::SavePlacement()
{
    const QWidget *W = PlacementWidget();
    TFormPlacement P;
    const QSize Normal = NormalSize();
    P.Height = Normal.height();
    P.Width = Normal.width();
    // The state is saved as maximized, minimized or normal, while the saved size is always the
    // normal one.
    P.WindowState = W->isMaximized() ? fwsMaximized : (W->isMinimized() ? fwsMinimized : fwsNormal);
    RememberSetting([&] { SaveFormPlacement(Name(), P); });
}

void TfrmBase::SetFixedBorder()
{
    FFixedBorder = true;
    // Fixes the window at its current size, so the size must be final before this call.
    setFixedSize(size());
}

void TfrmBase::ShowWindow()
{
    if (QMdiSubWindow *Sub = MdiSubWindow()) {
        if (FFixedBorder) {
            // A fixed-border sub-window gets a frame with no maximize button and a size that
            // cannot change.
            Sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                                | Qt::MSWindowsFixedSizeDialogHint);
            Sub->setFixedSize(Sub->sizeHint());
        }
        // The form is shown before its sub-window, so the sub-window appears with its content.
        show();
        if (FStartMaximized && !FFixedBorder) {
            Sub->showMaximized();
        } else {
            Sub->show();
            // The host fits only a sub-window that is not maximized into the MDI area.
            if (IWindowHost *Host = WindowHost())
                Host->FitIntoMdiArea(Sub);
        }
        if (QMdiArea *Area = Sub->mdiArea())
            Area->setActiveSubWindow(Sub);
        return;
    }
    if (FStartMaximized && !FFixedBorder)
        showMaximized();
    else
        show();
}

void TfrmBase::SetControlsEnabled(bool Enabled)
{
    // Only the toolbar is disabled; FBusy makes FormCloseQuery refuse to close the form.
    FBusy = !Enabled;
    ToolBarBase->setEnabled(Enabled);
}

bool TfrmBase::FormCloseQuery()
{
    return !FBusy;
}

bool TfrmBase::CloseWindow()
{
    if (FModalHost)
        return ModalCloseRequest(mrCancel);
    if (QMdiSubWindow *Sub = MdiSubWindow())
        return Sub->close();
    // A hidden window has nothing to close and only answers whether it may close.
    if (!isVisible())
        return FormCloseQuery();
    return close();
}

bool TfrmBase::ModalCloseRequest(int Result)
{
    if (!FModalHost)
        return false;
    // A refused close leaves the modal result as it was and keeps the dialog open.
    if (!FormCloseQuery())
        return false;
    FModalResult = Result;
    FormClose();
    // FModalHost is set only by ShowModal, which always makes it a TModalHost.
    static_cast<TModalHost *>(FModalHost)->Finish(Result);
    return true;
}

bool TfrmBase::SetModalResult(int Result)
{
    return ModalCloseRequest(Result);
}

int TfrmBase::ShowModal()
{
    // FModalHost is set only while ShowModal runs, so this refuses a nested call.
    if (FModalHost)
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    QWidget *Parent = ModalParentWindow();
    if (Parent == this)
        Parent = nullptr;
    // No button is auto-default, so Enter does not click whichever button has focus; only
    // FDefaultButton becomes the default.
    for (QPushButton *B : findChildren<QPushButton *>()) {
        B->setAutoDefault(false);
        B->setDefault(false);
    }
    // The dialog lives on the stack and holds the form as a child. Release is declared after it
    // and runs first, moving the form out before the dialog is destroyed, so the dialog's deletion
    // does not take the form with it.
    TModalHost Host(this, Parent);
    if (FFixedBorder)
        Host.setFixedSize(Host.size());
    FModalHost = &Host;
    FModalResult = mrNone;
    const auto Release = qScopeGuard([this] {
        FModalHost = nullptr;
        hide();
        setParent(nullptr);
    });
    if (FDefaultButton) {
        FDefaultButton->setDefault(true);
        FDefaultButton->setFocus();
    }
    // Makes showEvent run FormShow for every modal showing, not just the first.
    FShowPending = true;
    Host.exec();
    // A dialog that ended without a result counts as cancel.
    return FModalResult == mrNone ? int(mrCancel) : FModalResult;
}

void TfrmBase::SetDefaultButton(QPushButton *Button)
{
    FDefaultButton = Button;
    // ShowModal makes this button the default and gives it focus.
    if (Button)
        Button->setAutoDefault(false);
}

void TfrmBase::SetCancelButton(QAbstractButton *Button)
{
    FCancelButton = Button;
}

void TfrmBase::Activated()
{
    // An activation caused by returning from another application posts nothing.
    if (TActivationTracker::Instance().AppWasInactive)
        return;
    Guarded([this] { PostPendingEdits(); });
}

void TfrmBase::PostPendingEdits()
{
    IWindowHost *Host = WindowHost();
    // A form can opt out through PostsPendingEditsOnActivation. The guard stops re-entry while a
    // post is running.
    if (!PostsPendingEditsOnActivation() || !Host || PostingPendingEdit)
        return;
    TDbDataSet *Pending = nullptr;
    try {
        // The first of the host's windows with a data set in edit or insert state is chosen. Any
        // error during the search drops the post silently.
        for (TfrmBase *W : Host->OwnedWindows()) {
            TDbDataSet *DS = W->PendingEditDataSet();
            if (DS && (DS->State() == dsEdit || DS->State() == dsInsert)) {
                Pending = DS;
                break;
            }
        }
    } catch (...) {
        return;
    }
    // A data set whose post was refused is skipped until it changes.
    if (!Pending || RefusedPost.DataSet == Pending)
        return;
    PostingPendingEdit = true;
    const auto Reset = qScopeGuard([] { PostingPendingEdit = false; });
    try {
        // A new row nobody typed into is dropped, not stored as a row of blanks.
        if (Pending->State() == dsInsert && !Pending->Modified())
            Pending->Cancel();
        else
            Pending->Post();
    } catch (...) {
        // A failed post that leaves the set still editing is remembered. The exception goes on to
        // Activated's Guarded, which shows it.
        if (Pending->State() == dsEdit || Pending->State() == dsInsert)
            RefusedPost.Set(Pending);
        throw;
    }
}

void TfrmBase::SetStatusText(int Panel, const QString &Text)
{
    if (QLabel *L = StatusPanel(Panel))
        L->setText(Text);
}

QString TfrmBase::StatusText(int Panel) const
{
    const QLabel *L = StatusPanel(Panel);
    return L ? L->text() : QString();
}

QLabel *TfrmBase::StatusPanel(int Panel) const
{
    // There are two panels, 0 and 1; any other index is ignored.
    return Panel >= 0 && Panel < 2 ? FPanels[Panel] : nullptr;
}

QMenuBar *TfrmBase::MenuBar()
{
    // Created on first use. It is not native, so it stays inside the window, and it is set as the
    // layout's menu bar above the toolbar.
    if (!FMenuBar) {
        FMenuBar = new QMenuBar(this);
        FMenuBar->setNativeMenuBar(false);
        FLayout->setMenuBar(FMenuBar);
    }
    return FMenuBar;
}

void TfrmBase::ShowHelp()
{
    ShowHelpForContext(FHelpContext);
}

void ShowHelpForContext(int Context)
{
    // Outside a Mac the help window shows the context. On a Mac the PDF next to the program is
    // opened by the system instead.
    if (!ReadRunningOnAMac()) {
        THelpWindow::ShowContext(Context);
        return;
    }
    const QString File = HelpFileName();
    if (!QFileInfo(File).isFile()) {
        MessageDlg(QStringLiteral("The Help File '") + File + QStringLiteral("' Was Not Found."), mtInformation, mbOK);
        return;
    }
    if (!UserDialogs()->OpenDocument(File))
        MessageDlg(QStringLiteral("The Help File '") + File + QStringLiteral("' Could Not Be Opened."), mtError, mbOK);
}

void TfrmBase::SetKeyPreview(bool On)
{
    FKeyPreview = On;
    // Turning the preview off leaves the filters in place, and eventFilter then ignores keys.
    if (On)
        WatchKeys(this);
}

bool TfrmBase::FormKeyDown(QKeyEvent *)
{
    return false;
}

void TfrmBase::WatchKeys(QWidget *W)
{
    // Removing first keeps this form installed only once on each widget.
    W->removeEventFilter(this);
    W->installEventFilter(this);
    for (QObject *C : W->children())
        if (C->isWidgetType())
            WatchKeys(static_cast<QWidget *>(C));
}

bool TfrmBase::eventFilter(QObject *Watched, QEvent *E)
{
    if (E->type() == QEvent::WindowStateChange && FFixedBorder && Watched != this && Watched == MdiSubWindow()) {
        // The MDI area maximizes a child that becomes active while the active one is
        // maximized; a window with a fixed border is put back once that is done.
        auto *Sub = static_cast<QMdiSubWindow *>(Watched);
        if (Sub->isMaximized())
            QTimer::singleShot(0, Sub, [Sub] {
                if (Sub->isMaximized())
                    Sub->showNormal();
            });
        return false;
    }
    if (E->type() == QEvent::Resize && Watched != this && Watched == MdiSubWindow()) {
        // A minimized or maximized sub-window keeps no normal size of its own to ask for.
        const auto *W = static_cast<QWidget *>(Watched);
        if (!W->isMinimized() && !W->isMaximized())
            FNormalSize = static_cast<QResizeEvent *>(E)->size();
        return false;
    }
    // Everything below applies only while key preview is on.
    if (!FKeyPreview)
        return QWidget::eventFilter(Watched, E);
    // Child widgets are watched as they are added.
    if (E->type() == QEvent::ChildAdded) {
        QObject *C = static_cast<QChildEvent *>(E)->child();
        if (C->isWidgetType())
            WatchKeys(static_cast<QWidget *>(C));
    } else if (E->type() == QEvent::KeyPress || E->type() == QEvent::ShortcutOverride) {
        // Keys of an open menu (the window's pop-ups and its merged menus) are the menu's.
        if (QApplication::activePopupWidget() || static_cast<QWidget *>(Watched)->window() != window())
            return false;
        // Only the first receiver previews: a key the focused control ignores travels
        // up through its parents, which are watched too.
        QWidget *Focus = QApplication::focusWidget();
        if (Focus && Focus != Watched && static_cast<QWidget *>(Watched)->isAncestorOf(Focus))
            return false;
        // A shortcut override is never previewed and proceeds as usual; only KeyPress reaches
        // FormKeyDown.
        if (E->type() == QEvent::ShortcutOverride)
            return false;
        bool Handled = false;
        // FormKeyDown returning true consumes the key.
        Guarded([&] { Handled = FormKeyDown(static_cast<QKeyEvent *>(E)); });
        return Handled;
    }
    return QWidget::eventFilter(Watched, E);
}

bool TfrmBase::event(QEvent *E)
{
    switch (E->type()) {
    case QEvent::WindowActivate:
        // Only a top-level form gets activation here; the modal host forwards it for a form shown
        // modally.
        if (isWindow())
            Activated();
        break;
    case QEvent::WindowTitleChange:
        // Keeps the dialog's title in step with SetCaption.
        if (FModalHost)
            FModalHost->setWindowTitle(windowTitle());
        break;
    default:
        break;
    }
    return QWidget::event(E);
}

void TfrmBase::showEvent(QShowEvent *E)
{
    QWidget::showEvent(E);
    // FormShow runs on the first non-spontaneous show and on each ShowModal. Spontaneous shows,
    // such as restoring from minimized, skip it.
    if (E->spontaneous() || !(FShowPending || !FShownOnce))
        return;
    FShowPending = false;
    FShownOnce = true;
    Guarded([this] { FormShow(); });
}

void TfrmBase::closeEvent(QCloseEvent *E)
{
    // The close stays refused unless it is accepted below.
    E->ignore();
    if (FModalHost) {
        Guarded([this] { ModalCloseRequest(mrCancel); });
        return;
    }
    bool Accepted = false;
    Guarded([&] {
        if (!FormCloseQuery())
            return;
        FormClose();
        Accepted = true;
    });
    if (!Accepted)
        return;
    E->accept();
    // An accepted close of an MDI child runs Destroy now, which unregisters the form and runs
    // FormDestroy.
    if (IsMdiChild())
        Destroy();
}

TBusyScope::TBusyScope(TfrmBase *Form) : FForm(Form)
{
    if (Form)
        Form->SetControlsEnabled(false);
}

TBusyScope::~TBusyScope()
{
    if (!FForm)
        return;
    // A destructor must not throw, so any error is swallowed.
    try {
        FForm->SetControlsEnabled(true);
    } catch (...) {
    }
}

IWindowHost *WindowHost()
{
    return InstalledHost;
}

void SetWindowHost(IWindowHost *Host)
{
    InstalledHost = Host;
}

QWidget *ModalParentWindow()
{
    // The help window never becomes a modal parent. The order of choice is the active modal
    // widget, the active window, then the host's own window.
    const auto Usable = [](const QWidget *W) { return W && !THelpWindow::Holds(W); };
    if (QWidget *Modal = QApplication::activeModalWidget(); Usable(Modal))
        return Modal;
    if (QWidget *Active = QApplication::activeWindow(); Usable(Active))
        return Active;
    return InstalledHost ? InstalledHost->OwnerWindow() : nullptr;
}

TDatabase &TfrmBase::Db() const
{
    IWindowHost *Host = WindowHost();
    if (!Host)
        throw Exception(QStringLiteral("There Is No Main Window To Hold The Database."));
    return Host->Database();
}

void FormFactory::HostInMainWindow(std::unique_ptr<TfrmBase> Form)
{
    IWindowHost *Host = WindowHost();
    if (!Host)
        throw Exception(QStringLiteral("There Is No Main Window To Hold The Window."));
    // Style and ownership are set before the host takes the form, so that Init registers it with
    // the host.
    Form->SetFormStyle(fsMDIChild);
    Form->SetOwnedByMain(true);
    // Ownership passes to the host.
    Host->AddMdiChild(Form.release());
}

void FormFactory::InitMdiChild(TfrmBase *Form)
{
    // The sub-window is held by a guarded pointer taken before Init. If Init throws, the
    // sub-window is deleted along with the form it holds, and the exception is rethrown.
    QPointer<QMdiSubWindow> Sub = Form->MdiSubWindow();
    try {
        Form->Init();
    } catch (...) {
        Form->Destroy();
        delete Sub.data();
        throw;
    }
    // The form is shown only after Init succeeds.
    Form->ShowWindow();
}
