/*
 * Implements the shared wait window. The constructor sets the window flags and caption and hides
 * the base tool bar. A subclass must call MakeCancelButton before FormCreate runs, because
 * FormCreate hides btnCancel and clears the cancelled flag. Clicking the button, or pressing Esc
 * through FormKeyDown, sets that flag.
 */
#include "ui/base/FormWait.h"
#include "ui/base/Guard.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolBar>

TfrmWait::TfrmWait(const QString &Name, const QString &Caption) : TfrmBase(Name)
{
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCaption(Caption);
    ToolBarBase->hide();
}

void TfrmWait::MakeCancelButton(QWidget *Parent, const QRect &Geometry)
{
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Parent);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnCancel->setGeometry(Geometry);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmWait::FormCreate()
{
    TfrmBase::FormCreate();
    SetKeyPreview(true);
    SetCancelable(false);
    FCancelled = false;
}

void TfrmWait::SetCancelable(bool Value)
{
    btnCancel->setVisible(Value);
}

void TfrmWait::btnCancelClick()
{
    FCancelled = true;
}

bool TfrmWait::FormKeyDown(QKeyEvent *Key)
{
    if (Key->key() == Qt::Key_Escape && !btnCancel->isHidden() && btnCancel->isEnabled()) {
        btnCancel->click();
        return true;
    }
    return false;
}

void TfrmWait::closeEvent(QCloseEvent *E)
{
    // Only close requests that come from the user are refused; a close() called from code still
    // reaches the base class.
    if (E->spontaneous()) {
        E->ignore();
        return;
    }
    TfrmBase::closeEvent(E);
}
