/*
 * Ends a run in a fixed order: start-up and grid dialogs first, then the layer above the shell,
 * the copy buffer, and last the database.
 */
#include "ui/shell/RunState.h"
#include "ui/grid/FormEditMemo.h"
#include "ui/grid/FormFind.h"
#include "ui/shell/FormSplash.h"
#include "ui/windows/ExpressionPaste.h"

TRunState::~TRunState()
{
    FreeSplash();
    FreeEditMemoDialog();
    FreeFindDialog();
    if (EndAboveShell)
        EndAboveShell();
    ClearExpressionCopyBuffer();
    Session.Database.Reset();
}
