#include "ui/base/FormMessage.h"
#include "ui/base/Guard.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>

TfrmMessage::TfrmMessage() : TfrmBase(QStringLiteral("frmMessage"))
{
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCaption(QStringLiteral("Message"));
    ToolBarBase->hide();

    lblMessage = new QLabel(QStringLiteral("Message"), Client());
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setWordWrap(false);
    lblMessage->move(10, 59);
    lblMessage->adjustSize();

    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Client());
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnCancel->setGeometry(295, 148, 93, 37);
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });

    resize(679, 228);
}

void TfrmMessage::FormCreate()
{
    TfrmBase::FormCreate();
    SetKeyPreview(true);
    SetCancelable(false);
    FCancelled = false;
}

void TfrmMessage::SetCancelable(bool Value)
{
    btnCancel->setVisible(Value);
}

void TfrmMessage::SetMessage(const QString &Text)
{
    lblMessage->setText(Text);
    lblMessage->adjustSize();
}

void TfrmMessage::btnCancelClick()
{
    FCancelled = true;
}

void TfrmMessage::FormShow()
{
    if (btnCancel->isHidden())
        resize(lblMessage->width() + 30, 160);
    CentreOnScreen(this);
}

bool TfrmMessage::FormKeyDown(QKeyEvent *Key)
{
    if (Key->key() == Qt::Key_Escape && !btnCancel->isHidden() && btnCancel->isEnabled()) {
        btnCancel->click();
        return true;
    }
    return false;
}

void TfrmMessage::closeEvent(QCloseEvent *E)
{
    if (E->spontaneous()) {
        E->ignore();
        return;
    }
    TfrmBase::closeEvent(E);
}
