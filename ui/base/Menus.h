#pragma once
// Menu helpers shared by the windows.

#include "ui/base/Guard.h"

#include <QAction>
#include <QKeySequence>
#include <QPointer>
#include <QString>

class QMenu;
class QPoint;
class QWidget;

// Text as a menu item shows it: every "&" doubled, so that none marks a mnemonic.
QString EscapeMnemonics(QString Text);

// The cell pop-up of a grid window: one item showing Text as it is, at GlobalPos.
// A pop-up still in Popup is closed first; the new one frees itself when closed.
void ShowCellPopup(QPointer<QMenu> &Popup, QWidget *Parent, const QString &Text, const QPoint &GlobalPos);

// An item showing Caption and the strip picture Image (none when negative), added to
// Menu, which owns it; Name, when given, is its object name.
QAction *NewMenuItem(QMenu *Menu, const QString &Caption, int Image, const char *Name = nullptr,
                     const QKeySequence &Shortcut = {});

// A menu item (as NewMenuItem) whose choice runs Handler for Receiver (as ConnectGuarded).
template <class Receiver, class Handler>
QAction *AddMenuItem(QMenu *Menu, const QString &Caption, int Image, Receiver *To, Handler Slot,
                     const char *Name = nullptr, const QKeySequence &Shortcut = {})
{
    QAction *A = NewMenuItem(Menu, Caption, Image, Name, Shortcut);
    ConnectGuarded(A, &QAction::triggered, To, std::move(Slot));
    return A;
}
