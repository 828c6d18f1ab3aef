#pragma once
// Copy, cut and paste of expressions between Expressions windows. Copy mode turns
// the grid into a row picker; Copy Expressions and Cut Expressions put the picked
// rows, with the glossary's language names, into the copy buffer that every
// Expressions window shares; Paste Expressions adds the buffered rows to the
// window's glossary, their languages matched through the Language Matchup dialog.
//
// The handlers of the Grid menu items are TfrmExpressions members defined in
// ExpressionPaste.cpp.

#include "ui/windows/FormLanguageMatchup.h"

#include <QList>
#include <QString>

class TfrmExpressions;

// Row 0: the source glossary's twelve language names; rows 1..k: the copied
// expressions (used slots hold the text, NULL read as a single space; the others
// are empty). Empty when nothing is copied.
extern QList<TLangOrExpArray> ExpressionCopyBuffer;
// The name of the glossary the buffered rows came from; empty when nothing is copied.
extern QString ExpressionCopyGlossaryName;

// Empties the buffer and the glossary name (copy mode turned on, program end).
void ClearExpressionCopyBuffer();

// Fills the buffer from the window's glossary and the rows selected in its grid
// (in table order); the last of them becomes the current row.
void CopySelectedToBuffer(TfrmExpressions &Window);

// iExpNum of the rows selected in the window's grid, in table order.
QList<qint64> SelectedExpressionNumbers(const TfrmExpressions &Window);
