/*
 * The main MDI window: it builds the menus and toolbar, hosts child forms in a QMdiArea, and keeps
 * a registry of the windows it owns. Menu items and toolbar buttons lead to the same click
 * handlers. ConnectSession hands the database session hooks that update the caption, recent list,
 * command enabling and status; the session does the actual opening and closing. Commands that
 * replace or upload the database first ask, through CheckOpenWindows, to close every owned window.
 * Start-up runs once, deferred from the first show: open the argument's database or the welcome,
 * ask the due update and news questions, then free the splash. Closing queries and closes every
 * owned window before the session ends.
 */
#include "ui/shell/FormMain.h"
#include "ui/shell/CommandLine.h"
#include "ui/base/FormMessage.h"
#include "ui/shell/FormSplash.h"
#include "ui/base/Guard.h"
#include "ui/base/ImageStrip.h"
#include "ui/base/Menus.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/MakerSettings.h"
#include "data/Settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <cmath>

namespace {

const QString Title = QStringLiteral("Quovadrel UE");
const QString UpdatesRefusal =
    QStringLiteral("You Cannot Check For Updates Until All Other Quovadrel Windows Are Closed!");
const QString UploadRefusal =
    QStringLiteral("You Cannot Upload Database Until All Other Quovadrel Windows Are Closed!");

} // namespace

bool IsCheckDue(int FrequencyDays, const QDate &Last, const QDate &Today)
{
    // A frequency of 0 turns the check off. Example: last check on the 1st, today the 8th,
    // frequency 7: 7 days have passed, so the check is due.
    if (FrequencyDays == 0)
        return false;
    return Last.daysTo(Today) >= FrequencyDays;
}

QString CheckForUpdatesQuestion(const QDate &NextDate)
{
    return QStringLiteral("Do You Want To Check For Updates?  You Will Be Asked Again On (or after) ")
           + QLocale::system().toString(NextDate, QLocale::ShortFormat) + QStringLiteral(".\r\r")
           + QStringLiteral("To Change The Check For Updates Frequency, Please Go To Configuration.");
}

QString CheckForNewsQuestion(const QDate &NextDate)
{
    return QStringLiteral("Do You Want To Check For News?  You Will Be Asked Again On (or after) ")
           + QLocale::system().toString(NextDate, QLocale::ShortFormat) + QStringLiteral(".\r\r")
           + QStringLiteral("To Change The Check For News Frequency, Please Go To Configuration.");
}

QList<QRect> TileRects(int Count, const QRect &Area, bool Horizontally)
{
    QList<QRect> Rects;
    if (Count <= 0 || Area.isEmpty())
        return Rects;
    // Lanes run across the tiling direction: rows when tiling horizontally, columns otherwise.
    const int Lanes = Count <= 3 ? 1 : int(std::ceil(std::sqrt(double(Count))));
    const int Base = Count / Lanes;
    const int Extra = Count % Lanes;
    // When tiling horizontally, lanes split the width into side-by-side strips and the windows in
    // a lane split its height; otherwise lanes split the height.
    const int Along = Horizontally ? Area.width() : Area.height();
    const int Across = Horizontally ? Area.height() : Area.width();
    int LaneStart = 0;
    for (int Lane = 0; Lane < Lanes; ++Lane) {
        const int InLane = Base + (Lane >= Lanes - Extra ? 1 : 0);
        // Each lane end is computed from the whole length, not added up, so rounding never drifts
        // and the last lane ends exactly at the edge: 100 pixels in 3 lanes end at 33, 66 and 100.
        const int LaneEnd = (Lane + 1) * Along / Lanes;
        for (int I = 0; I < InLane; ++I) {
            const int From = I * Across / InLane;
            const int To = (I + 1) * Across / InLane;
            if (Horizontally)
                Rects << QRect(Area.left() + LaneStart, Area.top() + From, LaneEnd - LaneStart, To - From);
            else
                Rects << QRect(Area.left() + From, Area.top() + LaneStart, To - From, LaneEnd - LaneStart);
        }
        LaneStart = LaneEnd;
    }
    return Rects;
}

TfrmMain::TfrmMain(TDatabaseSession &DbSession, const QStringList &Args)
    : TfrmBase(QStringLiteral("frmMain")), Arguments(Args), Session(DbSession)
{
    SetWindowHost(this);
    SetFormStyle(fsMDIForm);
    SetCaption(Title);
    resize(841, 484);

    MdiArea = new QMdiArea(Client());
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // CreationOrder fixes the order of activation cycling and of subWindowList.
    MdiArea->setActivationOrder(QMdiArea::CreationOrder);
    auto *L = new QVBoxLayout(Client());
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(MdiArea);
    // subWindowActivated also fires with null when no child is active; the merged menu is updated
    // even then so the last child's menu is removed.
    ConnectGuarded(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *Sub) {
        UpdateMergedMenu();
        if (!Sub)
            return;
        if (auto *Child = qobject_cast<TfrmBase *>(Sub->widget()); Child && !Child->Destroyed())
            Child->Activated();
    });

    // The menus and toolbar are built before the session hooks are set, since those hooks enable
    // and show their actions.
    BuildMenus();
    BuildToolBar();
    ConnectSession();
}

TfrmMain::~TfrmMain()
{
    // Children closing during destruction must not reach the half-destroyed menu bar.
    disconnect(MdiArea, nullptr, this, nullptr);
    // Owned windows are destroyed while this window is still whole, after its signals from the MDI
    // area are cut.
    for (TfrmBase *W : OwnedWindows())
        W->Destroy();
    // The host is cleared only if it is still this window.
    if (WindowHost() == this)
        SetWindowHost(nullptr);
    // The session outlives the window: it must not call back into it.
    Session.DropHooks();
}

TDatabase &TfrmMain::Database()
{
    return Session.Database;
}

QAction *TfrmMain::AddToolButton(const char *Name, const QString &Hint, int Image, void (TfrmMain::*Handler)())
{
    auto *A = new QAction(StripIcon(Image), Hint, this);
    A->setObjectName(QLatin1String(Name));
    A->setToolTip(Hint);
    A->setStatusTip(Hint);
    // The handler runs through ConnectGuarded, like the menu items that share it.
    ConnectGuarded(A, &QAction::triggered, this, Handler);
    ToolBarBase->addAction(A);
    return A;
}

void TfrmMain::BuildMenus()
{
    QMenuBar *Bar = MenuBar();
    Bar->setObjectName(QStringLiteral("MainMenu1"));

    miFile = Bar->addMenu(QStringLiteral("&File"));
    miFile->setObjectName(QStringLiteral("miFile"));
    miFileOpenDatabase = AddMenuItem(miFile, QStringLiteral("&Open Database"), siOpenDatabase, this,
                                     &TfrmMain::miFileOpenDatabaseClick, "miFileOpenDatabase",
                                     QKeySequence(Qt::CTRL | Qt::Key_O));
    miFileNewDatabase = AddMenuItem(miFile, QStringLiteral("&New Database"), siNewDatabase, this,
                                    &TfrmMain::miFileNewDatabaseClick, "miFileNewDatabase",
                                    QKeySequence(Qt::CTRL | Qt::Key_N));
    miFileDatabaseSaveAs = AddMenuItem(miFile, QStringLiteral("Database Save &As..."), siSaveAs, this,
                                       &TfrmMain::miFileDatabaseSaveAsClick, "miFileDatabaseSaveAs");
    miFile->addSeparator();
    miFileRecentDatabases = miFile->addMenu(QStringLiteral("&Recent Databases"));
    miFileRecentDatabases->setObjectName(QStringLiteral("miFileRecentDatabases"));
    miFile->addSeparator();
    miFileGlossaryIndex = AddMenuItem(miFile, QStringLiteral("&Glossary Index"), siGlossaryIndex, this,
                                      &TfrmMain::miFileGlossaryIndexClick, "miFileGlossaryIndex",
                                      QKeySequence(Qt::CTRL | Qt::Key_G));
    miFileExpressions = AddMenuItem(miFile, QStringLiteral("&Expressions"), siExpressions, this,
                                    &TfrmMain::miFileExpressionsClick, "miFileExpressions",
                                    QKeySequence(Qt::CTRL | Qt::Key_E));
    miFileMultiGlossarySearch =
        AddMenuItem(miFile, QStringLiteral("&Multi Glossary Search"), siMultiGlossarySearch, this,
                    &TfrmMain::miFileMultiGlossarySearchClick, "miFileMultiGlossarySearch");
    miFileSearchAndSortConfigurations =
        AddMenuItem(miFile, QStringLiteral("Search And Sort Configurations"), siSortConf, this,
                    &TfrmMain::miFileSearchAndSortConfigurationsClick, "miFileSearchAndSortConfigurations");
    miFileDefineFontStyles = AddMenuItem(miFile, QStringLiteral("Define Font Styles"), siFontStyles, this,
                                         &TfrmMain::miFileDefineFontStylesClick, "miFileDefineFontStyles");
    miFile->addSeparator();
    miFileExit = AddMenuItem(miFile, QStringLiteral("E&xit"), siExit, this, &TfrmMain::miFileExitClick, "miFileExit");

    // The whole Utilities menu is one of the DatabaseCommands, so Configuration and all import and
    // export items are out of reach while no database is open.
    miUtilities = Bar->addMenu(QStringLiteral("&Utilities"));
    miUtilities->setObjectName(QStringLiteral("miUtilities"));
    miUtilitiesConfiguration = AddMenuItem(miUtilities, QStringLiteral("&Configuration"), siConfiguration, this,
                                           &TfrmMain::miUtilitiesConfigurationClick, "miUtilitiesConfiguration");
    miUtilitiesImport = miUtilities->addMenu(StripIcon(siImport), QStringLiteral("&Import"));
    miUtilitiesImport->setObjectName(QStringLiteral("miUtilitiesImport"));
    miUtilitiesImportPreviousVersion =
        AddMenuItem(miUtilitiesImport, QStringLiteral("&Previous Version"), siPreviousVersion, this,
                    &TfrmMain::miUtilitiesImportPreviousVersionClick, "miUtilitiesImportPreviousVersion");
    miUtilitiesImportFromTextFile =
        AddMenuItem(miUtilitiesImport, QStringLiteral("From &Text File"), siText, this,
                    &TfrmMain::miUtilitiesImportFromTextFileClick, "miUtilitiesImportFromTextFile");
    miUtilitiesImportFromExcelFile =
        AddMenuItem(miUtilitiesImport, QStringLiteral("From &Excel File"), siExcel, this,
                    &TfrmMain::miUtilitiesImportFromExcelFileClick, "miUtilitiesImportFromExcelFile");
    miUtilitiesImportFromWordFile =
        AddMenuItem(miUtilitiesImport, QStringLiteral("From &Word File"), siWord, this,
                    &TfrmMain::miUtilitiesImportFromWordFileClick, "miUtilitiesImportFromWordFile");
    miUtilitiesExport = miUtilities->addMenu(StripIcon(siExport), QStringLiteral("&Export"));
    miUtilitiesExport->setObjectName(QStringLiteral("miUtilitiesExport"));
    miUtilitiesExportToTextFile = AddMenuItem(miUtilitiesExport, QStringLiteral("To &Text File"), siText, this,
                                              &TfrmMain::miUtilitiesExportToTextFileClick,
                                              "miUtilitiesExportToTextFile");
    miUtilitiesExportToExcel = AddMenuItem(miUtilitiesExport, QStringLiteral("To &Excel"), siExcel, this,
                                           &TfrmMain::miUtilitiesExportToExcelClick, "miUtilitiesExportToExcel");
    miUtilitiesExportToWord = AddMenuItem(miUtilitiesExport, QStringLiteral("To &Word"), siWord, this,
                                          &TfrmMain::miUtilitiesExportToWordClick, "miUtilitiesExportToWord");

    miHelp = Bar->addMenu(QStringLiteral("&Help"));
    miHelp->setObjectName(QStringLiteral("miHelp"));
    miHelpContents = AddMenuItem(miHelp, QStringLiteral("&Contents"), -1, this, &TfrmMain::miHelpContentsClick,
                                 "miHelpContents", QKeySequence(Qt::Key_F1));
    miHelpSendEmail =
        AddMenuItem(miHelp, QStringLiteral("&Send Email"), -1, this, &TfrmMain::miHelpSendEmailClick,
                    "miHelpSendEmail");
    miHelpCheckForUpdates = AddMenuItem(miHelp, QStringLiteral("Check For &Updates"), -1, this,
                                        &TfrmMain::miHelpCheckForUpdatesClick, "miHelpCheckForUpdates");
    miHelpUploadDatabase = AddMenuItem(miHelp, QStringLiteral("Upload &Database"), -1, this,
                                       &TfrmMain::miHelpUploadDatabaseClick, "miHelpUploadDatabase");
    miHelpNews = AddMenuItem(miHelp, QStringLiteral("&News"), -1, this, &TfrmMain::miHelpNewsClick, "miHelpNews");
    miHelp->addSeparator();
    miHelpAbout = AddMenuItem(miHelp, QStringLiteral("&About"), -1, this, &TfrmMain::miHelpAboutClick, "miHelpAbout");

    Window1 = Bar->addMenu(QStringLiteral("&Window"));
    Window1->setObjectName(QStringLiteral("Window1"));
    miWindowCascade = AddMenuItem(Window1, QStringLiteral("&Cascade"), siCascade, this, &TfrmMain::miWindowCascadeClick,
                                  "miWindowCascade");
    miWindowTile = Window1->addMenu(QStringLiteral("&Tile"));
    miWindowTile->setObjectName(QStringLiteral("miWindowTile"));
    miWindowTileHorizontally = AddMenuItem(miWindowTile, QStringLiteral("&Horizontally"), siTileHorizontally, this,
                                           &TfrmMain::miWindowTileHorizontallyClick, "miWindowTileHorizontally");
    miWindowTileVertically = AddMenuItem(miWindowTile, QStringLiteral("&Vertically"), siTileVertically, this,
                                         &TfrmMain::miWindowTileVerticallyClick, "miWindowTileVertically");
}

void TfrmMain::BuildToolBar()
{
    ToolBarBase->setFixedHeight(32);
    // Each group label sits between two separators.
    const auto Label = [this](const QString &Text) {
        ToolBarBase->addSeparator();
        auto *L = new QLabel(Text, ToolBarBase);
        ToolBarBase->addWidget(L);
        ToolBarBase->addSeparator();
    };
    btnExit = AddToolButton("btnExit", QStringLiteral("Exit The Application"), siExit, &TfrmMain::miFileExitClick);
    ToolBarBase->addSeparator();
    btnGlossaryIndex = AddToolButton("btnGlossaryIndex", QStringLiteral("Glossary Index"), siGlossaryIndex,
                                     &TfrmMain::miFileGlossaryIndexClick);
    btnExpressions = AddToolButton("btnExpressions", QStringLiteral("Expressions"), siExpressions,
                                   &TfrmMain::miFileExpressionsClick);
    btnMultiGlossarySearch = AddToolButton("btnMultiGlossarySearch", QStringLiteral("Multi Glossary Search"),
                                           siMultiGlossarySearch, &TfrmMain::miFileMultiGlossarySearchClick);
    Label(QStringLiteral("  Import "));
    btnImportText = AddToolButton("btnImportText", QStringLiteral("Import From A Text File"), siText,
                                  &TfrmMain::miUtilitiesImportFromTextFileClick);
    btnImportExcel = AddToolButton("btnImportExcel", QStringLiteral("Import From An Excel File"), siExcel,
                                   &TfrmMain::miUtilitiesImportFromExcelFileClick);
    btnImportWord = AddToolButton("btnImportWord", QStringLiteral("Import From Word Files"), siWord,
                                  &TfrmMain::miUtilitiesImportFromWordFileClick);
    Label(QStringLiteral("  Export "));
    btnExportText = AddToolButton("btnExportText", QStringLiteral("Export To A Text File"), siText,
                                  &TfrmMain::miUtilitiesExportToTextFileClick);
    btnExportExcel = AddToolButton("btnExportExcel", QStringLiteral("Export To An Excel File"), siExcel,
                                   &TfrmMain::miUtilitiesExportToExcelClick);
    btnExportWord = AddToolButton("btnExportWord", QStringLiteral("Export To Word Files"), siWord,
                                  &TfrmMain::miUtilitiesExportToWordClick);
}

void TfrmMain::FormCreate()
{
    TfrmBase::FormCreate();
    // Only the size is stored, so the window opens at the centre of the screen each time.
    CentreOnScreen(this);
    UpdateDatabaseCommands();
    ApplyOfficeVisibility();
    ApplyFontStylesVisibility();
}

void TfrmMain::FormShow()
{
    // The zero-delay timer runs start-up after the show event, with the window already on screen.
    // FStartUpQueued keeps a second show from queueing it again, and RunStartUpOnShow false leaves
    // start-up to whoever calls StartUpSequence.
    if (!RunStartUpOnShow || FStartUpQueued)
        return;
    FStartUpQueued = true;
    QTimer::singleShot(0, this, [this] { StartUpSequence(); });
}

QDateTime TfrmMain::Now() const
{
    // An installed Clock replaces the system time here and, through ConnectSession, in the session
    // too.
    return Clock ? Clock() : QDateTime::currentDateTime();
}

// ---- Registry of owned windows ------------------------------------------------

void TfrmMain::RegisterWindow(TfrmBase *Form)
{
    // Null, this window itself and duplicates are ignored. FWindows holds QPointers, so a deleted
    // form becomes null and is not left dangling.
    if (!Form || Form == this)
        return;
    for (const auto &W : FWindows)
        if (W == Form)
            return;
    FWindows.append(Form);
}

void TfrmMain::UnregisterWindow(TfrmBase *Form)
{
    // Null entries are dropped at the same time.
    FWindows.removeIf([Form](const QPointer<TfrmBase> &W) { return W.isNull() || W == Form; });
    // A closed window is gone for the program even before its deferred deletion.
    for (QPointer<TfrmBase> *P : {&frmGlossaryIndex, &frmMultiGlossarySearch, &frmSortConf, &frmNews, &frmConfiguration})
        if (*P == Form)
            *P = nullptr;
}

QList<TfrmBase *> TfrmMain::OwnedWindows() const
{
    // Null and Destroyed forms are skipped. The list is a copy, so callers may close windows while
    // walking it.
    QList<TfrmBase *> R;
    for (const auto &W : FWindows)
        if (W && !W->Destroyed())
            R << W.data();
    return R;
}

QMdiSubWindow *TfrmMain::AddMdiChild(TfrmBase *Form)
{
    RegisterWindow(Form);
    QMdiSubWindow *Sub = MdiArea->addSubWindow(Form);
    // Closing the subwindow deletes it along with the form inside it.
    Sub->setAttribute(Qt::WA_DeleteOnClose);
    Sub->setWindowIcon(Form->windowIcon());
    Sub->resize(Form->size());
    return Sub;
}

void TfrmMain::FitIntoMdiArea(QMdiSubWindow *Sub) const
{
    const QSize Area = MdiArea->contentsRect().size();
    const QSize Least = Sub->minimumSizeHint().expandedTo(Sub->minimumSize());
    // The size is cut to the area, then grown back to the window's minimum, so the minimum wins in
    // a small area. The position is moved back inside. Example: area 800x600, window 900x400 at x
    // 300: size 800x400 and x = max(0, min(300, 0)) = 0.
    const QSize Size = Sub->size().boundedTo(Area).expandedTo(Least);
    const int X = std::max(0, std::min(Sub->x(), Area.width() - Size.width()));
    const int Y = std::max(0, std::min(Sub->y(), Area.height() - Size.height()));
    Sub->setGeometry(X, Y, Size.width(), Size.height());
}

bool TfrmMain::ShowIfOpen(TfrmBase *Form)
{
    // Only forms in the registry count. An MDI child is restored from minimised and activated; any
    // other form's host window is raised and activated.
    if (!Form || !OwnedWindows().contains(Form))
        return false;
    if (QMdiSubWindow *Sub = Form->MdiSubWindow()) {
        if (Sub->isMinimized())
            Sub->showNormal();
        Sub->show();
        MdiArea->setActiveSubWindow(Sub);
    } else {
        Form->HostWindow()->show();
        Form->HostWindow()->raise();
        Form->HostWindow()->activateWindow();
    }
    return true;
}

bool TfrmMain::CheckOpenWindows(const QString &Message)
{
    // Returns true when the caller's command must stop: the user said No, or a window stayed open.
    // With no owned windows it returns false without asking.
    if (OwnedWindows().isEmpty())
        return false;
    if (MessageDlg(Message + QStringLiteral("\r\rClose All Opened Windows?"), mtInformation, mbYes | mbNo) != mrYes)
        return true;
    for (TfrmBase *W : OwnedWindows())
        W->CloseWindow();
    // A window that refused (busy) keeps the database open under it: the command stops.
    return !OwnedWindows().isEmpty();
}

void TfrmMain::SetAllWindowsEnabled(bool Enabled)
{
    for (QMdiSubWindow *Sub : MdiArea->subWindowList())
        Sub->setEnabled(Enabled);
    setEnabled(Enabled);
}

void TfrmMain::UpdateMergedMenu()
{
    QMdiSubWindow *Sub = MdiArea->currentSubWindow();
    auto *Child = Sub ? qobject_cast<TfrmBase *>(Sub->widget()) : nullptr;
    QMenu *Menu = Child && !Child->Destroyed() ? Child->ChildMenu() : nullptr;
    QAction *Wanted = Menu ? Menu->menuAction() : nullptr;
    // Only one child menu is merged at a time; the old action is removed before the new one is
    // added, and nothing changes when the wanted menu is already in the bar.
    if (FMergedMenuAction == Wanted)
        return;
    if (FMergedMenuAction)
        MenuBar()->removeAction(FMergedMenuAction);
    FMergedMenuAction = Wanted;
    if (Wanted)
        MenuBar()->addAction(Wanted);
}

void TfrmMain::ProcessPendingEvents()
{
    QCoreApplication::processEvents();
    // processEvents does not run deferred deletions, so they are sent explicitly; windows closed
    // just before are then really gone before the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- Window arrangement ------------------------------------------------------------

void TfrmMain::Cascade()
{
    MdiArea->cascadeSubWindows();
}

void TfrmMain::Tile(bool Horizontally)
{
    // Only visible, non-minimised windows in creation order are tiled, and maximised ones are
    // restored first so the new geometry takes effect.
    FTileHorizontally = Horizontally;
    QList<QMdiSubWindow *> Subs;
    for (QMdiSubWindow *Sub : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (Sub->isVisible() && !Sub->isMinimized())
            Subs << Sub;
    for (QMdiSubWindow *Sub : Subs)
        if (Sub->isMaximized())
            Sub->showNormal();
    // The viewport's rectangle leaves out the MDI area's scroll bars.
    const QList<QRect> Rects = TileRects(int(Subs.size()), MdiArea->viewport()->rect(), Horizontally);
    for (qsizetype I = 0; I < Subs.size(); ++I)
        Subs.at(I)->setGeometry(Rects.at(I));
}

void TfrmMain::miWindowCascadeClick()
{
    Cascade();
}

void TfrmMain::miWindowTileHorizontallyClick()
{
    Tile(true);
}

void TfrmMain::miWindowTileVerticallyClick()
{
    Tile(false);
}

// ---- Command groups -----------------------------------------------------------------

QList<QAction *> TfrmMain::DatabaseCommands() const
{
    // Menu items and toolbar buttons are separate actions, so both are listed.
    return {miFileGlossaryIndex, btnGlossaryIndex, miFileExpressions, btnExpressions, miFileMultiGlossarySearch,
            btnMultiGlossarySearch, miFileSearchAndSortConfigurations, miUtilities->menuAction(),
            miHelpUploadDatabase, miFileDatabaseSaveAs, miFileDefineFontStyles, btnImportText, btnImportExcel,
            btnImportWord, btnExportText, btnExportExcel, btnExportWord};
}

QList<QAction *> TfrmMain::OfficeCommands() const
{
    return {btnImportExcel, btnImportWord, btnExportExcel, btnExportWord, miUtilitiesImportFromExcelFile,
            miUtilitiesImportFromWordFile, miUtilitiesExportToExcel, miUtilitiesExportToWord};
}

void TfrmMain::UpdateDatabaseCommands()
{
    // A non-empty file name is what marks a database as open.
    const bool Open = !Session.Database.FileName.isEmpty();
    for (QAction *A : DatabaseCommands())
        A->setEnabled(Open);
}

void TfrmMain::ApplyOfficeVisibility()
{
    // An office package setting of 0 hides every office import and export command, in the menus
    // and on the toolbar.
    const bool Show = Session.Database.Config.OfficePackage != 0;
    for (QAction *A : OfficeCommands())
        A->setVisible(Show);
}

void TfrmMain::ApplyFontStylesVisibility()
{
    miFileDefineFontStyles->setVisible(Session.Database.Config.ChooseFontStylesByLanguage);
}

// ---- Database lifecycle -------------------------------------------------------------

void TfrmMain::ConnectSession()
{
    // Every hook captures this; the destructor's DropHooks stops the session from calling them
    // afterwards.
    Session.Clock = [this] { return Now(); };
    Session.CheckOpenWindows = [this](const QString &Refusal) { return CheckOpenWindows(Refusal); };
    Session.OnClosed = [this] {
        SetCaption(Title);
        UpdateDatabaseCommands();
    };
    Session.OnOpened = [this](const QString &FileName) {
        SetCaption(Title + QStringLiteral(" - ") + QFileInfo(FileName).fileName());
    };
    Session.OnRecentListRead = [this](const QString &FileName) { RebuildRecentDatabases(FileName); };
    // After an open that leaves a file name, the glossary index opens by itself.
    Session.OnOpenFinished = [this] {
        UpdateDatabaseCommands();
        ApplyFontStylesVisibility();
        ApplyOfficeVisibility();
        if (!Session.Database.FileName.isEmpty())
            miFileGlossaryIndexClick();
    };
    Session.OnStatus = [this](const QString &Text) { SetStatusText(1, Text); };
    Session.OnPleaseWait = [this](const QString &Text) {
        // Empty text closes the wait window; otherwise the new window replaces the one held in
        // FPleaseWait.
        if (Text.isEmpty()) {
            FPleaseWait.reset();
            return;
        }
        FPleaseWait = ShowPleaseWait(Text);
    };
}

void TfrmMain::CloseDatabase()
{
    Session.CloseDatabase();
}

void TfrmMain::OpenDatabase(const QString &FileName, bool Welcome)
{
    Session.OpenDatabase(FileName, Welcome);
}

void TfrmMain::RebuildRecentDatabases(const QString &FileName)
{
    miFileRecentDatabases->clear();
    // The number shown is the entry's index in RecentList, and the same index is passed to
    // RecentDatabaseClick.
    for (const int I : Session.RecentMenuEntries(FileName)) {
        auto *A = miFileRecentDatabases->addAction(QString::number(I) + QStringLiteral(". ")
                                                   + EscapeMnemonics(Session.RecentList.at(I)));
        A->setData(I);
        ConnectGuarded(A, &QAction::triggered, this, [this, I] { RecentDatabaseClick(I); });
    }
    // An empty list leaves the Recent Databases submenu disabled.
    miFileRecentDatabases->menuAction()->setEnabled(!miFileRecentDatabases->actions().isEmpty());
}

void TfrmMain::RecentDatabaseClick(int Index)
{
    // value() gives an empty name for an index no longer in the list.
    const QString Entry = Session.RecentList.value(Index);
    if (CheckOpenWindows(OpenDatabaseRefusal))
        return;
    // Closed windows are deleted before the database is opened again.
    ProcessPendingEvents();
    OpenDatabase(Entry, false);
}

void TfrmMain::miFileOpenDatabaseClick()
{
    Session.ChooseDatabase();
}

void TfrmMain::miFileNewDatabaseClick()
{
    Session.NewDatabase();
}

void TfrmMain::miFileDatabaseSaveAsClick()
{
    Session.SaveDatabaseAs();
}

void TfrmMain::miHelpUploadDatabaseClick()
{
    if (CheckOpenWindows(UploadRefusal))
        return;
    if (MessageDlg(QStringLiteral("Are You Sure You Want To Upload Your Current Database For Review?  Note That It May "
                                  "Take A Long Time Depending On Your Internet Connection."),
                   mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // The name is taken before closing, since a closed database has no file name.
    const QString Name = Session.Database.FileName;
    CloseDatabase();
    try {
        ShowUploadDatabase(Name);
    } catch (...) {
        // The database is opened again whether the upload succeeds or throws; after a failure the
        // exception is rethrown so the command's guard reports it.
        OpenDatabase(Name, false);
        throw;
    }
    OpenDatabase(Name, false);
}

// ---- Closing ---------------------------------------------------------------------------

void TfrmMain::FormClose()
{
    Session.EndSession();
}

void TfrmMain::closeEvent(QCloseEvent *E)
{
    // The event is refused unless the whole close goes through; a close after one that succeeded
    // is accepted at once.
    E->ignore();
    if (FClosed) {
        E->accept();
        return;
    }
    Guarded([&] {
        // This window and then every owned window are asked first, so a refusal leaves everything
        // open.
        if (!FormCloseQuery())
            return;
        for (TfrmBase *W : OwnedWindows())
            if (!W->FormCloseQuery())
                return;
        FApplicationEnding = true;
        // FApplicationEnding is true while owned windows close; the guard resets it to FClosed on
        // any return, so it is false again after a refusal and stays true after success.
        const auto Reset = qScopeGuard([this] { FApplicationEnding = FClosed; });
        for (TfrmBase *W : OwnedWindows())
            if (!W->CloseWindow())
                return;
        FormClose();
        Destroy();
        FClosed = true;
        E->accept();
    });
    // MainWindowClosed is emitted only after the close has gone through.
    if (FClosed)
        emit MainWindowClosed();
}

void TfrmMain::changeEvent(QEvent *E)
{
    TfrmBase::changeEvent(E);
    // With the configuration's no-minimise option on, a minimise is undone: the previous state
    // without Minimized is set again after this event has finished.
    if (E->type() != QEvent::WindowStateChange || !Session.Database.Config.DisableMinimizeOnMac || !isMinimized())
        return;
    const Qt::WindowStates Old = static_cast<QWindowStateChangeEvent *>(E)->oldState() & ~Qt::WindowMinimized;
    QTimer::singleShot(0, this, [this, Old] { setWindowState(Old); });
}

// ---- Commands ---------------------------------------------------------------------------

void TfrmMain::miFileExitClick()
{
    close();
}

void TfrmMain::miFileGlossaryIndexClick()
{
    // An open glossary index is brought to front; otherwise a new one is created and remembered
    // through a QPointer that UnregisterWindow clears.
    if (ShowIfOpen(frmGlossaryIndex))
        return;
    frmGlossaryIndex = CreateGlossaryIndex();
}

void TfrmMain::miFileExpressionsClick()
{
    CreateExpressions();
}

void TfrmMain::miFileMultiGlossarySearchClick()
{
    if (ShowIfOpen(frmMultiGlossarySearch))
        return;
    frmMultiGlossarySearch = CreateMultiGlossarySearch();
}

void TfrmMain::miFileSearchAndSortConfigurationsClick()
{
    if (ShowIfOpen(frmSortConf))
        return;
    frmSortConf = CreateSortConf();
}

void TfrmMain::miFileDefineFontStylesClick()
{
    ShowFontStyles();
}

void TfrmMain::miUtilitiesConfigurationClick()
{
    ShowConfiguration();
    // Visibility is applied again because the configuration may have changed.
    ApplyOfficeVisibility();
    ApplyFontStylesVisibility();
}

void TfrmMain::miHelpContentsClick()
{
    // The menu's F1 reaches the main window also while a child window is active: show that child's topic.
    QMdiSubWindow *Sub = MdiArea->currentSubWindow();
    auto *Child = Sub ? qobject_cast<TfrmBase *>(Sub->widget()) : nullptr;
    ShowHelpForContext(Child && !Child->Destroyed() ? Child->HelpContext() : HelpContext());
}

void TfrmMain::miHelpSendEmailClick()
{
    ShowSendEmail();
}

void TfrmMain::miHelpCheckForUpdatesClick()
{
    if (CheckOpenWindows(UpdatesRefusal))
        return;
    ShowCheckForUpdates();
}

void TfrmMain::miHelpNewsClick()
{
    if (ShowIfOpen(frmNews))
        return;
    frmNews = CreateNews();
}

void TfrmMain::miHelpAboutClick()
{
    ShowAbout();
}

// ---- Start-up ---------------------------------------------------------------------------

void TfrmMain::AskStartUpQuestions()
{
    // Both checks ask the maker's FTP server: without one there is nothing to check.
    if (ReadFtpSettings().Host.isEmpty())
        return;
    const QDate Today = Now().date();
    const int UpdateDays = Session.Database.Config.CheckForUpdatesFrequency;
    if (IsCheckDue(UpdateDays, ReadLastCheckedForUpdates().date(), Today)) {
        // The date is stored before asking, so answering No still waits a full period. Example:
        // frequency 7 and today the 10th: the question names the 17th, and the check is due again
        // then.
        RememberSetting([&] { WriteLastCheckedForUpdates(QDateTime(Today, QTime(0, 0))); });
        if (MessageDlg(CheckForUpdatesQuestion(Today.addDays(UpdateDays)), mtConfirmation, mbYes | mbNo) == mrYes) {
            // The glossary index is closed first because CheckOpenWindows in the update command
            // would otherwise ask about it; it is opened again afterwards.
            if (frmGlossaryIndex)
                frmGlossaryIndex->CloseWindow();
            ProcessPendingEvents();
            miHelpCheckForUpdatesClick();
            miFileGlossaryIndexClick();
        }
    }
    const int NewsDays = Session.Database.Config.CheckForNewsFrequency;
    if (IsCheckDue(NewsDays, ReadLastCheckedForNews().date(), Today)) {
        RememberSetting([&] { WriteLastCheckedForNews(QDateTime(Today, QTime(0, 0))); });
        if (MessageDlg(CheckForNewsQuestion(Today.addDays(NewsDays)), mtConfirmation, mbYes | mbNo) == mrYes)
            miHelpNewsClick();
    }
}

void TfrmMain::StartUpSequence()
{
    // Runs once. FStartUpQueued is also set here so a later show does not queue a second run when
    // start-up was called directly.
    if (FStartUpDone)
        return;
    FStartUpQueued = true;
    // Each step has its own guard, so a failed close does not stop the open and the splash is
    // freed whatever happens.
    Guarded([this] { CloseDatabase(); });
    const QString Argument = StartUpDatabaseArgument(Arguments);
    // An empty argument opens with the welcome; the questions follow only when Guarded reports the
    // open went through.
    const bool Opened = Guarded([&] { OpenDatabase(Argument, Argument.isEmpty()); });
    if (Opened)
        Guarded([this] { AskStartUpQuestions(); });
    FreeSplash();
    if (Opened)
        ApplyOfficeVisibility();
    FStartUpDone = true;
    // StartUpFinished is emitted after the splash has been freed.
    emit StartUpFinished();
}
