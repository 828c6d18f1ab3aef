#pragma once
// The host of the windows a benchmark opens without a main window: it hands them
// the benchmark's database and otherwise answers as no host would. It is the
// installed host while it lives.

#include "data/Database.h"
#include "tests/common/NoMainWindowHost.h"

namespace Bench {

class TDatabaseHost : public TNoMainWindowHost {
public:
    explicit TDatabaseHost(TDatabase &Database) : FDatabase(Database) { SetWindowHost(this); }
    ~TDatabaseHost() override
    {
        if (WindowHost() == this)
            SetWindowHost(nullptr);
    }
    TDatabaseHost(const TDatabaseHost &) = delete;
    TDatabaseHost &operator=(const TDatabaseHost &) = delete;

    TDatabase &Database() override { return FDatabase; }

private:
    TDatabase &FDatabase;
};

} // namespace Bench
