#include "FontStylesTable.h"

// Placeholder until the font-style store is built.
bool TFontStylesTable::OpenAll() { return false; }
void TFontStylesTable::UpdateStructure() {}
