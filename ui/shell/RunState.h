#pragma once
// TRunState: what a run of the program holds besides its main window (the splash, the
// Find dialog, the memo editor, the expression copy buffer and the database session
// with its database), ended in one order by its destructor. main() holds one for the
// whole run, a window test one for each test, so that a test ends as the program does.

#include "data/DatabaseSession.h"

#include <functional>

class TRunState {
public:
    TRunState() = default;
    ~TRunState();
    TRunState(const TRunState &) = delete;
    TRunState &operator=(const TRunState &) = delete;

    // What a layer above the shell ends after the windows and before the database
    // (the program's office); nothing when empty.
    std::function<void()> EndAboveShell;

    // The database session the main window drives; it owns the open database.
    TDatabaseSession Session;
    TDatabase &Database() { return Session.Database; }
};
