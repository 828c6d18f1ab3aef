/*
 * Centres a window by its frame size, title bar included.
 */
#include "ui/base/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void CentreOnScreen(QWidget *Window)
{
    const QScreen *Screen = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
    if (!Screen)
        return;
    const QRect Area = Screen->availableGeometry();
    const QSize Frame = Window->frameGeometry().size();
    // A frame too large is pinned to the work area's edge: 1200 px wide in a 1000 px area starting
    // at 0 gives max(0, -100) = 0.
    const int X = std::max(Area.left(), Area.left() + (Area.width() - Frame.width()) / 2);
    const int Y = std::max(Area.top(), Area.top() + (Area.height() - Frame.height()) / 2);
    Window->move(X, Y);
}
