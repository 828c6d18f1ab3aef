/*
 * Makes an edit box pass Return, Enter and Escape presses to OnEnter or OnEscape instead of
 * handling them itself. The filter is a child of the edit, so it lives as long as the edit does,
 * and every other event goes on to the base filter.
 */
#include "ui/base/EnterEscapeFilter.h"

#include <QKeyEvent>
#include <QWidget>

TEnterEscapeFilter::TEnterEscapeFilter(QWidget *Edit) : QObject(Edit)
{
    Edit->installEventFilter(this);
}

bool TEnterEscapeFilter::eventFilter(QObject *Watched, QEvent *E)
{
    if (E->type() != QEvent::KeyPress)
        return QObject::eventFilter(Watched, E);
    const std::function<void()> *Handler = nullptr;
    switch (static_cast<QKeyEvent *>(E)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Handler = &OnEnter;
        break;
    case Qt::Key_Escape:
        Handler = &OnEscape;
        break;
    default:
        return QObject::eventFilter(Watched, E);
    }
    // The key is consumed even when its handler is empty.
    E->accept();
    if (*Handler)
        (*Handler)();
    return true;
}
