#pragma once
// The program folder and the per-user settings store.

#include "Settings.h"

#include <QString>

// Program folder, ending in "/" (where the version-1 template lives).
QString ProgramFolder();
