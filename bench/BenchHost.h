#pragma once
// The host of the windows a benchmark opens without a main window: it hands them
// the benchmark's database and otherwise answers as no host would. It is the
// installed host while it lives.

#include "data/Database.h"
#include "data/db/Exceptions.h"
#include "ui/base/WindowHost.h"

namespace Bench {

class TDatabaseHost : public IWindowHost {
public:
    explicit TDatabaseHost(TDatabase &Database) : FDatabase(Database) { SetWindowHost(this); }
    ~TDatabaseHost() override
    {
        if (WindowHost() == this)
            SetWindowHost(nullptr);
    }
    TDatabaseHost(const TDatabaseHost &) = delete;
    TDatabaseHost &operator=(const TDatabaseHost &) = delete;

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
    TDatabase &Database() override { return FDatabase; }

private:
    TDatabase &FDatabase;
};

} // namespace Bench
