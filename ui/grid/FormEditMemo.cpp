/*
 * Builds the memo editor: a plain-text editor fills the client area above a centred row of Ok and
 * Cancel buttons, and each button sets the modal result. Callers put text in with SetText, show
 * the window modally and read Text afterwards. One instance is kept in the global frmEditMemo.
 * EditMemoDialog makes it on first need, and FreeEditMemoDialog is registered once as a Qt post
 * routine, so it runs when the application object is destroyed.
 */
#include "ui/grid/FormEditMemo.h"
#include "ui/base/EnterEscapeFilter.h"
#include "ui/base/Guard.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

TfrmEditMemo *frmEditMemo = nullptr;

TfrmEditMemo::TfrmEditMemo() : TfrmBase(QStringLiteral("frmEditMemo"))
{
    SetCaption(QStringLiteral("Edit Memo Field"));
    ToolBarBase->hide();

    auto *Layout = new QVBoxLayout(Client());
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    TntMemo1 = new QPlainTextEdit(Client());
    TntMemo1->setObjectName(QStringLiteral("TntMemo1"));
    TntMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus on to the buttons instead of typing a tab character into the memo.
    TntMemo1->setTabChangesFocus(true);
    Layout->addWidget(TntMemo1, 1);

    PanelButtons = new QWidget(Client());
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    auto *Buttons = new QHBoxLayout(PanelButtons);
    Buttons->setContentsMargins(8, 8, 8, 8);
    btnOk = new QPushButton(QStringLiteral("&Ok"), PanelButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setMinimumSize(93, 31);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), PanelButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumSize(93, 31);
    Buttons->addStretch(1);
    Buttons->addWidget(btnOk);
    Buttons->addSpacing(16);
    Buttons->addWidget(btnCancel);
    Buttons->addStretch(1);
    Layout->addWidget(PanelButtons);

    ConnectGuarded(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
    // Enter in the memo confirms, Esc cancels.
    auto *Keys = new TEnterEscapeFilter(TntMemo1);
    // The keys click the buttons rather than setting the result here, so keyboard and mouse take
    // the same path to the modal result.
    Keys->OnEnter = [this] { btnOk->click(); };
    Keys->OnEscape = [this] { btnCancel->click(); };

    Client()->setMinimumSize(549, 357);
    // The client keeps 549 x 357 and the status bar adds its own height below it.
    resize(549, 357 + StatusBar1->sizeHint().height());
}

QString TfrmEditMemo::Text() const
{
    return TntMemo1->toPlainText();
}

void TfrmEditMemo::SetText(const QString &Text)
{
    TntMemo1->setPlainText(Text);
}

void TfrmEditMemo::FormShow()
{
    // Typing goes into the memo as soon as the dialog appears.
    TntMemo1->setFocus();
}

void CreateEditMemoDialog()
{
    // Repeated calls keep the existing instance and its text.
    if (frmEditMemo)
        return;
    frmEditMemo = MakeForm<TfrmEditMemo>().release();
    // The post routine is queued only once per run, even when the dialog is freed and made again.
    static bool Registered = false;
    if (!Registered) {
        Registered = true;
        qAddPostRoutine(FreeEditMemoDialog);
    }
}

void FreeEditMemoDialog()
{
    // The global is cleared before the window is deleted, so the next EditMemoDialog call builds a
    // new one instead of returning a dead pointer.
    TfrmEditMemo *F = std::exchange(frmEditMemo, nullptr);
    TFormDeleter()(F);
}

TfrmEditMemo *EditMemoDialog()
{
    CreateEditMemoDialog();
    return frmEditMemo;
}
