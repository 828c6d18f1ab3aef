#include "ui/base/Menus.h"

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
    Popup = Menu;
    Menu->popup(GlobalPos);
}
