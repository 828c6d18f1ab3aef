#pragma once
// A window host for the tests whose windows run without a main window: it hands
// them the test's database and otherwise answers as no host would.

#include "tests/common/TestData.h"
#include "data/Database.h"
#include "data/db/Exceptions.h"
#include "ui/base/WindowHost.h"

class TDatabaseHost : public IWindowHost {
public:
    void RegisterWindow(TfrmBase *) override {}
    void UnregisterWindow(TfrmBase *) override {}
    QList<TfrmBase *> OwnedWindows() const override { return {}; }
    QWidget *OwnerWindow() override { return nullptr; }
    QMdiSubWindow *AddMdiChild(TfrmBase *) override
    {
        throw Exception(QStringLiteral("There Is No Main Window To Hold The Window."));
    }
    void FitIntoMdiArea(QMdiSubWindow *) const override {}
    void SetAllWindowsEnabled(bool) override {}
    TDatabase &Database() override { return TestDb(); }
};

// Installs the one TDatabaseHost unless a host is installed (a main window installs
// itself, and takes its place away when it goes).
inline void UseDatabaseHost()
{
    static TDatabaseHost Host;
    if (!WindowHost())
        SetWindowHost(&Host);
}
