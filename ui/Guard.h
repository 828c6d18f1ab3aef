#pragma once
// Exceptions never cross the Qt event loop: every slot, event handler and
// callback runs its body through Guarded(), which shows the message of a
// failure in the default error display and swallows the silent abort.

#include "data/Dialogs.h"
#include "data/db/Exceptions.h"

#include <exception>
#include <utility>

template <class F>
bool Guarded(F &&Body) noexcept
{
    try {
        std::forward<F>(Body)();
        return true;
    } catch (const EAbort &) {
    } catch (const Exception &E) {
        try {
            ShowErrorMessage(E.Message());
        } catch (...) {
        }
    } catch (const std::exception &E) {
        try {
            ShowErrorMessage(QString::fromUtf8(E.what()));
        } catch (...) {
        }
    } catch (...) {
        try {
            ShowErrorMessage(QStringLiteral("Unknown error"));
        } catch (...) {
        }
    }
    return false;
}
