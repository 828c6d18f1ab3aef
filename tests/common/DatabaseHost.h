#pragma once
// A window host for the tests whose windows run without a main window: it hands
// them the test's database and otherwise answers as no host would.

#include "tests/common/NoMainWindowHost.h"
#include "tests/common/TestData.h"

class TDatabaseHost : public TNoMainWindowHost {
public:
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
