#pragma once
// The window host of windows that run without a main window (in tests and
// benchmarks): it holds none of them and has no owner window, so that they behave as
// with no host at all; it only hands them a database, which a derived host names.

#include "data/db/Exceptions.h"
#include "ui/base/WindowHost.h"

class TNoMainWindowHost : public IWindowHost {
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
};
