#pragma once
// Menu helpers shared by the windows.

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
