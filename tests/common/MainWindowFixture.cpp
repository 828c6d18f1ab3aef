/*
 * Helpers for the window tests: they show the main window, activate and close its MDI children,
 * click grid headers and find the progress window. StartTest makes the folder, scripted dialogs
 * and run state for each test, and BeginTearDown and EndTearDown end them again.
 */
#include "MainWindowFixture.h"
#include "ui/base/FormProgress.h"

#include "data/Func.h"
#include "data/Global.h"
#include "tests/common/TestData.h"
#include "ui/grid/DBGrid.h"
#include "ui/grid/FormEditMemo.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>

void ShowMainForm(TfrmMain *Main, const QSize &Size)
{
    // Set before show so that the start-up steps do not run when the window first appears.
    Main->RunStartUpOnShow = false;
    Main->resize(Size);
    Main->show();
    QApplication::setActiveWindow(Main);
    QVERIFY(QTest::qWaitForWindowActive(Main));
}

void ActivateMdiChild(TfrmMain *Main, TfrmBase *W, QWidget *Focus)
{
    // Main is made active again first when another top-level window holds the activation.
    if (QApplication::activeWindow() != Main) {
        QApplication::setActiveWindow(Main);
        QVERIFY(QTest::qWaitForWindowActive(Main));
    }
    if (QMdiSubWindow *Sub = W->MdiSubWindow())
        Main->MdiArea->setActiveSubWindow(Sub);
    if (Focus)
        Focus->setFocus();
    WatchGridModels(W);
    // Lets the activation and focus events be delivered before the test goes on.
    QCoreApplication::processEvents();
}

void CloseMdiChildren(TfrmMain *Main)
{
    for (TfrmBase *W : Main->OwnedWindows())
        if (W->Busy())
            W->SetControlsEnabled(true);
    Main->MdiArea->closeAllSubWindows();
}

void RightClickTitle(QTableView *Grid, int Column)
{
    CloseOpenMenus();
    QHeaderView *H = Grid->horizontalHeader();
    // sectionViewportPosition already accounts for horizontal scrolling, so the point is the
    // middle of the section within the header viewport.
    const QPoint P(H->sectionViewportPosition(Column) + H->sectionSize(Column) / 2, H->height() / 2);
    QTest::mouseClick(H->viewport(), Qt::RightButton, Qt::NoModifier, P);
}

QStringList VisibleColumnTitles(const TZRXTNTDBGrid *Grid)
{
    QStringList R;
    const auto &Columns = Grid->GridModel()->Columns();
    // A column counts only when the model marks it visible and the view has not hidden it.
    for (int I = 0; I < Columns.size(); ++I)
        if (Columns[I].Visible && !Grid->isColumnHidden(I))
            R << Columns[I].Title;
    return R;
}

void TWindowTestBase::StartTest(const QString &FileName)
{
    Dir = std::make_unique<QTemporaryDir>();
    Dialogs = std::make_unique<TScriptedDialogs>();
    RunState = std::make_unique<TRunState>();
    DbFile.clear();
    if (FileName.isEmpty())
        return;
    DbFile = Dir->filePath(FileName);
    OpenNewDatabase(DbFile);
}

void TWindowTestBase::BeginTearDown()
{
    DropModalTimers();
    CloseOpenMenus();
    Dialogs->VerifyDone();
}

void TWindowTestBase::EndTearDown()
{
    // A test that never started ends as well.
    if (!RunState)
        RunState = std::make_unique<TRunState>();
    // The database host holds a reference to the run's database, so it must go before RunState.
    DatabaseHost.reset();
    RunState.reset();
    Dialogs.reset();
    Dir.reset();
}

TfrmProgress *VisibleProgress()
{
    for (QWidget *W : QApplication::topLevelWidgets())
        if (auto *P = qobject_cast<TfrmProgress *>(W); P && P->isVisible())
            return P;
    return nullptr;
}
