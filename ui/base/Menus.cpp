/*
 * Builds menu items and the grid's one-line cell pop-up. ShowCellPopup keeps at most one pop-up
 * per caller-held QPointer, which Qt nulls once a closed pop-up has deleted itself.
 */
#include "ui/base/Menus.h"
#include "ui/base/ImageStrip.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

QString EscapeMnemonics(QString Text)
{
    return Text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void ShowCellPopup(QPointer<QMenu> &Popup, QWidget *Parent, const QString &Text, const QPoint &GlobalPos)
{
    if (Popup)
        Popup->close();
    auto *Menu = new QMenu(Parent);
    Menu->setObjectName(QStringLiteral("CellPopup"));
    Menu->setAttribute(Qt::WA_DeleteOnClose);
    // A TAB would start a shortcut text.
    Menu->addAction(EscapeMnemonics(Text).replace(QLatin1Char('\t'), QLatin1Char(' ')));
    // Stored before popup() opens it, so the next call can close this one even while it is still
    // up.
    Popup = Menu;
    Menu->popup(GlobalPos);
}

QAction *NewMenuItem(QMenu *Menu, const QString &Caption, int Image, const char *Name, const QKeySequence &Shortcut)
{
    QAction *A = Menu->addAction(Caption);
    if (Name)
        A->setObjectName(QLatin1String(Name));
    if (Image >= 0)
        A->setIcon(StripIcon(Image));
    if (!Shortcut.isEmpty())
        A->setShortcut(Shortcut);
    return A;
}
