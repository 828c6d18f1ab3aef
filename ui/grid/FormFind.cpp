/*
 * Builds the Find dialog with fixed positions: a labelled line edit over Ok and Cancel buttons
 * that set the modal result. The single instance lives in frmFind. FindDialog makes it on first
 * need and registers FreeFindDialog once as a post routine. The line edit keeps its text between
 * showings, so TextToFind can be read again without showing the dialog.
 */
#include "ui/grid/FormFind.h"
#include "ui/base/Guard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

TfrmFind *frmFind = nullptr;

TfrmFind::TfrmFind() : TfrmBase(QStringLiteral("frmFind"))
{
    SetCaption(QStringLiteral("Find"));
    ToolBarBase->hide();

    lblTextToFind = new QLabel(QStringLiteral("Text To Find:"), Client());
    lblTextToFind->setObjectName(QStringLiteral("lblTextToFind"));
    lblTextToFind->setGeometry(16, 20, 200, 17);

    edtTextToFind = new QLineEdit(Client());
    edtTextToFind->setObjectName(QStringLiteral("edtTextToFind"));
    edtTextToFind->setGeometry(16, 40, 523, 25);
    lblTextToFind->setBuddy(edtTextToFind);

    btnOk = new QPushButton(QStringLiteral("&Ok"), Client());
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Find The Entered Text"));
    btnOk->setGeometry(176, 86, 93, 37);

    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Client());
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel The Find"));
    btnCancel->setGeometry(286, 86, 93, 37);

    ConnectGuarded(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
    // A fixed single border: the whole window, status bar included, is 555 x 151.
    setFixedSize(555, 151);
}

void TfrmFind::FormCreate()
{
    TfrmBase::FormCreate();
}

void TfrmFind::FormShow()
{
    // The host window is fixed to the form's size at each showing, so the user cannot resize it.
    HostWindow()->setFixedSize(size());
    // The previous text is selected, so typing replaces it and Enter searches for it again.
    edtTextToFind->selectAll();
    edtTextToFind->setFocus();
}

QString TfrmFind::TextToFind() const
{
    return edtTextToFind->text();
}

void CreateFindDialog()
{
    if (frmFind)
        return;
    frmFind = MakeForm<TfrmFind>().release();
    // A once-only flag stops the post routine from being queued twice if the dialog is freed and
    // made again.
    static bool Registered = false;
    if (!Registered) {
        Registered = true;
        qAddPostRoutine(FreeFindDialog);
    }
}

void FreeFindDialog()
{
    // Clearing the global first lets a later FindDialog call build a fresh dialog.
    TfrmFind *F = std::exchange(frmFind, nullptr);
    TFormDeleter()(F);
}

TfrmFind *FindDialog()
{
    CreateFindDialog();
    return frmFind;
}
