#pragma once
// TEnterEscapeFilter: Enter and Esc in an edit box answer its window instead of
// editing. Enter (either key, with any modifier) calls OnEnter, Esc calls OnEscape;
// neither key reaches the edit, also while its handler is unset.

#include <QObject>

#include <functional>

class QWidget;

class TEnterEscapeFilter : public QObject {
    Q_OBJECT
public:
    // Filters the key presses of Edit, which owns the filter.
    explicit TEnterEscapeFilter(QWidget *Edit);

    std::function<void()> OnEnter;
    std::function<void()> OnEscape;

protected:
    bool eventFilter(QObject *Watched, QEvent *E) override;
};
