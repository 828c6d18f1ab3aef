#pragma once
// The table-object classes, one header each.
#include "BaseTable.h"
#include "ConfigTable.h"
#include "ExpTable.h"
#include "FontStylesTable.h"
#include "GlosTable.h"
#include "MultiGlossarySearchTable.h"
#include "SortConfTable.h"
