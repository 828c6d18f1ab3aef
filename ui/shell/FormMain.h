#pragma once
// TfrmMain: the program's main window. An MDI frame with the menus and the tool
// bar from which every command starts; it runs the start-up sequence, keeps the
// registry of the windows it owns (in creation order), keeps single-instance
// windows single, guards the commands that need every other window closed, and
// shows the database session (data/DatabaseSession.h) that its commands drive:
// caption, database commands, the Recent Databases menu, the Glossary Index
// after an open, the close and reopen around an upload.
//
// Windows of other parts of the program are created through the protected
// virtual Create…/Show… functions (ui/shell/FormMainLinks.cpp); a window that the main
// window should own is made with MakeMdiChild or MakeOwnedForm (ui/base/FormBase.h).
//
// The program ends when the main window's close is accepted: it emits
// MainWindowClosed, which the program's main() turns into the end of the event loop.

#include "ui/base/FormBase.h"
#include "ui/base/PartCommands.h"
#include "ui/base/WindowHost.h"

#include "data/DatabaseSession.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

// True when a check with a frequency of FrequencyDays (0 = never) last made on Last is due on Today.
bool IsCheckDue(int FrequencyDays, const QDate &Last, const QDate &Today);
// The start-up questions, with the date on which they come back.
QString CheckForUpdatesQuestion(const QDate &NextDate);
QString CheckForNewsQuestion(const QDate &NextDate);
// Places Count windows in Area: Horizontally one above the other (a grid beyond three),
// otherwise side by side (a grid beyond three).
QList<QRect> TileRects(int Count, const QRect &Area, bool Horizontally);

class TfrmMain : public TfrmBase, public IWindowHost {
    Q_OBJECT
public:
    // Session: the run's database session, which outlives the window. Arguments: the
    // program's arguments after its own name.
    explicit TfrmMain(TDatabaseSession &Session, const QStringList &Arguments = QStringList());
    ~TfrmMain() override;

    QStringList Arguments;
    // The clock of the start-up questions and of backup names.
    std::function<QDateTime()> Clock;
    // Whether the first show runs the start-up sequence (queued, once).
    bool RunStartUpOnShow = true;

    // The open database, its recent list and backups.
    TDatabaseSession &Session;

    // Single-instance windows; a pointer may outlive the window's close only as null.
    QPointer<TfrmBase> frmGlossaryIndex;
    QPointer<TfrmBase> frmMultiGlossarySearch;
    QPointer<TfrmBase> frmSortConf;
    QPointer<TfrmBase> frmNews;
    // The Configuration dialog while it is shown.
    QPointer<TfrmBase> frmConfiguration;

    QMdiArea *MdiArea = nullptr;

    QMenu *miFile = nullptr;
    QAction *miFileOpenDatabase = nullptr;
    QAction *miFileNewDatabase = nullptr;
    QAction *miFileDatabaseSaveAs = nullptr;
    QMenu *miFileRecentDatabases = nullptr;
    QAction *miFileGlossaryIndex = nullptr;
    QAction *miFileExpressions = nullptr;
    QAction *miFileMultiGlossarySearch = nullptr;
    QAction *miFileSearchAndSortConfigurations = nullptr;
    QAction *miFileDefineFontStyles = nullptr;
    QAction *miFileExit = nullptr;
    QMenu *miUtilities = nullptr;
    QAction *miUtilitiesConfiguration = nullptr;
    QMenu *miUtilitiesImport = nullptr;
    QAction *miUtilitiesImportPreviousVersion = nullptr;
    QAction *miUtilitiesImportFromTextFile = nullptr;
    QAction *miUtilitiesImportFromExcelFile = nullptr;
    QAction *miUtilitiesImportFromWordFile = nullptr;
    QMenu *miUtilitiesExport = nullptr;
    QAction *miUtilitiesExportToTextFile = nullptr;
    QAction *miUtilitiesExportToExcel = nullptr;
    QAction *miUtilitiesExportToWord = nullptr;
    QMenu *miHelp = nullptr;
    QAction *miHelpContents = nullptr;
    QAction *miHelpSendEmail = nullptr;
    QAction *miHelpCheckForUpdates = nullptr;
    QAction *miHelpUploadDatabase = nullptr;
    QAction *miHelpNews = nullptr;
    QAction *miHelpAbout = nullptr;
    QMenu *Window1 = nullptr;
    QAction *miWindowCascade = nullptr;
    QMenu *miWindowTile = nullptr;
    QAction *miWindowTileHorizontally = nullptr;
    QAction *miWindowTileVertically = nullptr;

    QAction *btnExit = nullptr;
    QAction *btnGlossaryIndex = nullptr;
    QAction *btnExpressions = nullptr;
    QAction *btnMultiGlossarySearch = nullptr;
    QAction *btnImportText = nullptr;
    QAction *btnImportExcel = nullptr;
    QAction *btnImportWord = nullptr;
    QAction *btnExportText = nullptr;
    QAction *btnExportExcel = nullptr;
    QAction *btnExportWord = nullptr;

    // The window host (ui/base/WindowHost.h).
    void RegisterWindow(TfrmBase *Form) override;
    void UnregisterWindow(TfrmBase *Form) override;
    QList<TfrmBase *> OwnedWindows() const override;
    QWidget *OwnerWindow() override { return this; }
    QMdiSubWindow *AddMdiChild(TfrmBase *Form) override;
    void FitIntoMdiArea(QMdiSubWindow *Sub) const override;
    void SetAllWindowsEnabled(bool Enabled) override;
    TDatabase &Database() override;
    // The owned window Form, if it is still open, is shown and brought forward: true.
    bool ShowIfOpen(TfrmBase *Form);
    // The open-windows guard: true means that the command must stop.
    bool CheckOpenWindows(const QString &Message);
    // Shows the active MDI child's menu after the main window's own menus.
    void UpdateMergedMenu();
    QAction *MergedMenuAction() const { return FMergedMenuAction; }
    // True while the main window closes its owned windows because the program ends.
    bool ApplicationEnding() const override { return FApplicationEnding; }
    TfrmBase *GlossaryIndexForm() const override { return frmGlossaryIndex; }
    TfrmBase *SortConfForm() const override { return frmSortConf; }

    // The session's open sequence and close (TDatabaseSession::OpenDatabase, CloseDatabase).
    void OpenDatabase(const QString &FileName, bool Welcome);
    void CloseDatabase();
    void UpdateDatabaseCommands();
    void ApplyOfficeVisibility();
    void ApplyFontStylesVisibility();

    // Opens one more Expressions window on the glossary GlosNum (the Glossary Index's
    // Expressions command).
    void OpenExpressions(qint64 GlosNum) override;

    // Arranging the MDI children.
    void Cascade();
    void Tile(bool Horizontally);

    // The start-up sequence: open the start-up database, ask the update and news
    // questions when they are due, free the splash, apply the Office commands.
    void StartUpSequence();
    bool StartUpDone() const { return FStartUpDone; }

public slots:
    void miFileExitClick();
    void miFileOpenDatabaseClick();
    void miFileNewDatabaseClick();
    void miFileDatabaseSaveAsClick();
    void RecentDatabaseClick(int Index);
    void miFileGlossaryIndexClick();
    void miFileExpressionsClick();
    void miFileMultiGlossarySearchClick();
    void miFileSearchAndSortConfigurationsClick();
    void miFileDefineFontStylesClick();
    void miUtilitiesConfigurationClick();
    void miHelpContentsClick();
    void miHelpSendEmailClick();
    void miHelpCheckForUpdatesClick();
    void miHelpUploadDatabaseClick();
    void miHelpNewsClick();
    void miHelpAboutClick();
    void miWindowCascadeClick();
    void miWindowTileHorizontallyClick();
    void miWindowTileVerticallyClick();

    // Import and export launchers.
    virtual void miUtilitiesImportPreviousVersionClick();
    virtual void miUtilitiesImportFromTextFileClick();
    virtual void miUtilitiesImportFromExcelFileClick();
    virtual void miUtilitiesImportFromWordFileClick();
    virtual void miUtilitiesExportToTextFileClick();
    virtual void miUtilitiesExportToExcelClick();
    virtual void miUtilitiesExportToWordClick();

signals:
    void MainWindowClosed();
    void StartUpFinished();

protected:
    // Windows of other parts: each creates and shows its window (nullptr while none exists).
    virtual TfrmBase *CreateGlossaryIndex();
    virtual TfrmBase *CreateExpressions();
    virtual TfrmBase *CreateMultiGlossarySearch();
    virtual TfrmBase *CreateSortConf();
    virtual TfrmBase *CreateNews();
    // Modal dialogs of other parts: each creates, shows and frees its dialog.
    virtual void ShowFontStyles();
    virtual void ShowConfiguration();
    virtual void ShowSendEmail();
    virtual void ShowCheckForUpdates();
    virtual void ShowUploadDatabase(const QString &DatabaseFile);
    virtual void ShowAbout();

    void FormCreate() override;
    void FormShow() override;
    void FormClose() override;
    void closeEvent(QCloseEvent *E) override;
    void changeEvent(QEvent *E) override;

private:
    void BuildMenus();
    void BuildToolBar();
    QAction *AddToolButton(const char *Name, const QString &Hint, int Image, void (TfrmMain::*Handler)());
    void ConnectSession();
    void RebuildRecentDatabases(const QString &FileName);
    void AskStartUpQuestions();
    void ProcessPendingEvents();
    QList<QAction *> DatabaseCommands() const;
    QList<QAction *> OfficeCommands() const;
    QDateTime Now() const;

    QList<QPointer<TfrmBase>> FWindows;
    QPointer<QAction> FMergedMenuAction;
    TFormPtr<TfrmBase> FPleaseWait;
    bool FApplicationEnding = false;
    bool FClosed = false;
    bool FStartUpQueued = false;
    bool FStartUpDone = false;
    bool FTileHorizontally = true;
};
