/*
 * Builds the please-wait window: a single-line label and a Cancel button on TfrmWait's client
 * area. SetMessage resizes the label to its text, and FormShow sizes the window from that width
 * before centring it.
 */
#include "ui/base/FormMessage.h"

#include <QLabel>
#include <QPushButton>
#include <QRect>

TfrmMessage::TfrmMessage() : TfrmWait(QStringLiteral("frmMessage"), QStringLiteral("Message"))
{
    lblMessage = new QLabel(QStringLiteral("Message"), Client());
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setWordWrap(false);
    lblMessage->move(10, 59);
    lblMessage->adjustSize();

    MakeCancelButton(Client(), QRect(295, 148, 93, 37));

    resize(679, 228);
}

void TfrmMessage::SetMessage(const QString &Text)
{
    lblMessage->setText(Text);
    // The fitted label width is what FormShow uses to size the window.
    lblMessage->adjustSize();
}

void TfrmMessage::FormShow()
{
    if (btnCancel->isHidden())
        resize(lblMessage->width() + 30, 160);
    CentreOnScreen(this);
}

TFormPtr<TfrmMessage> ShowPleaseWait(const QString &Text, bool Cancelable)
{
    auto Wait = MakeForm<TfrmMessage>();
    Wait->SetCancelable(Cancelable);
    Wait->SetMessage(Text);
    // Shown without a modal loop, so painting and Cancel clicks arrive only through the caller's
    // processEvents calls.
    Wait->show();
    return Wait;
}
