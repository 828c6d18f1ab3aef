#pragma once
// Exceptions never cross the Qt event loop: every slot, event handler and
// callback runs its body through Guarded(), which shows the message of a
// failure in the default error display and swallows the silent abort.

#include "data/Dialogs.h"
#include "data/db/Exceptions.h"

#include <utility>

// Shows the exception being handled (call it inside a catch block): the message of
// an Exception in the default error display, nothing for the silent abort.
void ShowCurrentException() noexcept;

template <class F>
bool Guarded(F &&Body) noexcept
{
    try {
        std::forward<F>(Body)();
        return true;
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}
