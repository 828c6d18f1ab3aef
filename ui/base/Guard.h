#pragma once
// Exceptions never cross the Qt event loop: every slot, event handler and
// callback runs its body through Guarded(), which shows the message of a
// failure in the default error display and swallows the silent abort.
// ConnectGuarded() makes such a slot of a handler.

#include "data/Dialogs.h"
#include "data/db/Exceptions.h"

#include <QObject>

#include <functional>
#include <type_traits>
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

// Connects Signal of Sender to Handler, which runs through Guarded() and no more
// once Receiver is gone. Handler is a member function of Receiver or any callable;
// it gets the signal's arguments when it takes them, none otherwise.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection ConnectGuarded(const Sender *From, Signal Sig, Receiver *To, Handler Slot,
                                       Qt::ConnectionType Type = Qt::AutoConnection)
{
    return QObject::connect(
        From, Sig, To,
        [To, Slot = std::move(Slot)](const auto &...Args) {
            Guarded([&] {
                if constexpr (std::is_member_function_pointer_v<Handler>) {
                    if constexpr (std::is_invocable_v<const Handler &, Receiver *, decltype(Args)...>)
                        std::invoke(Slot, To, Args...);
                    else
                        std::invoke(Slot, To);
                } else if constexpr (std::is_invocable_v<const Handler &, decltype(Args)...>) {
                    Slot(Args...);
                } else {
                    Slot();
                }
            });
        },
        Type);
}
