#pragma once
// TBenchHost: the window host of a benchmark that makes its windows on their own,
// without the main window. It holds no windows and has no owner window, so the
// windows behave as with no host; it only hands them the database.

#include "data/Database.h"
#include "ui/base/WindowHost.h"

class TBenchHost : public IWindowHost {
public:
    TBenchHost() { SetWindowHost(this); }
    ~TBenchHost() override
    {
        if (WindowHost() == this)
            SetWindowHost(nullptr);
    }
    TBenchHost(const TBenchHost &) = delete;
    TBenchHost &operator=(const TBenchHost &) = delete;

    void RegisterWindow(TfrmBase *) override {}
    void UnregisterWindow(TfrmBase *) override {}
    QList<TfrmBase *> OwnedWindows() const override { return {}; }
    QWidget *OwnerWindow() override { return nullptr; }
    QMdiSubWindow *AddMdiChild(TfrmBase *) override { return nullptr; }
    void FitIntoMdiArea(QMdiSubWindow *) const override {}
    void SetAllWindowsEnabled(bool) override {}
    TDatabase &Database() override { return TheDatabase(); }
};
