/*
 * Builds and drives the part of the import and export dialogs that they share. The constructor
 * lays out the glossary list and four buttons on the client area, and RunTransfer wraps a
 * subclass's transfer body. While a body runs, the list and its buttons are disabled and Cancel is
 * shown. Cancel only sets the flag the subclass returns from StopFlag, and ShowProgress pumps
 * events so that click can arrive. However the body ends, the status bar is cleared and the
 * controls come back before any failure is rethrown with FailedLead in front.
 */
#include "transfer/FormTransfer.h"

#include "data/db/Exceptions.h"
#include "ui/base/Guard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>

// The caption and all dialog-specific words come from Texts; only the Select All, Unselect All and
// Cancel labels are fixed here.
TfrmTransfer::TfrmTransfer(const QString &Name, TTransferTexts Texts) : TfrmBase(Name), FTexts(std::move(Texts))
{
    SetCaption(FTexts.Caption);
    QWidget *C = Client();

    lstGlossaries = new QListWidget(C);
    lstGlossaries->setObjectName(QStringLiteral("lstGlossaries"));
    lstGlossaries->setGeometry(8, 8, 270, 300);
    lstGlossaries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With sorting on, a row's index need not match the order in which items were added.
    lstGlossaries->setSortingEnabled(true);

    // The Top values stack the buttons in the right-hand column: 8 and 44 near the top, 238 and
    // 274 lower down, each 30 pixels high.
    btnSelectAll = MakeButton(QStringLiteral("btnSelectAll"), QStringLiteral("&Select All"), FTexts.SelectAllHint, 8);
    btnUnselectAll =
        MakeButton(QStringLiteral("btnUnselectAll"), QStringLiteral("&Unselect All"), QStringLiteral("Unselect All Glossaries"), 44);
    btnDo = MakeButton(FTexts.DoButtonName, FTexts.DoButtonCaption, FTexts.DoButtonHint, 238);
    btnStop = MakeButton(FTexts.StopButtonName, QStringLiteral("&Cancel"), FTexts.StopButtonHint, 274);

    ConnectGuarded(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    ConnectGuarded(btnUnselectAll, &QPushButton::clicked, this, [this] { btnUnselectAllClick(); });
    // btnDo gets no handler here.
    ConnectGuarded(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });

    // Lets FormKeyDown see keys first, so that Esc closes the dialog whichever control has focus.
    SetKeyPreview(true);
}

TfrmTransfer::~TfrmTransfer() = default;

QPushButton *TfrmTransfer::MakeButton(const QString &Name, const QString &Caption, const QString &Hint, int Top)
{
    auto *B = new QPushButton(Caption, Client());
    B->setObjectName(Name);
    B->setToolTip(Hint);
    // Auto-default off keeps a button from becoming the default one when it takes focus.
    B->setAutoDefault(false);
    // Every button sits at x 286 with width 98, just right of the 270-wide list that starts at x
    // 8.
    B->setGeometry(286, Top, 98, 30);
    return B;
}

void TfrmTransfer::FormDestroy()
{
    GlosNums.clear();
    TfrmBase::FormDestroy();
}

void TfrmTransfer::SetControlsEnabled(bool Enabled)
{
    TfrmBase::SetControlsEnabled(Enabled);
    // Cancel is visible exactly when the other controls are off, that is, while a transfer runs.
    btnStop->setVisible(!Enabled);
    for (QWidget *W : {static_cast<QWidget *>(btnDo), static_cast<QWidget *>(lstGlossaries),
                       static_cast<QWidget *>(btnSelectAll), static_cast<QWidget *>(btnUnselectAll)})
        W->setEnabled(Enabled);
}

// Walks the rows in their present sorted order; with the default role this yields the shown names,
// and with another role it yields whatever each item stores under that role.
QStringList TfrmTransfer::SelectedGlossaries(int Role) const
{
    QStringList Selected;
    for (int I = 0; I < lstGlossaries->count(); ++I)
        if (lstGlossaries->item(I)->isSelected())
            Selected << lstGlossaries->item(I)->data(Role).toString();
    return Selected;
}

void TfrmTransfer::RequireSelection() const
{
    if (lstGlossaries->selectedItems().isEmpty())
        throw Exception(FTexts.NothingSelected);
}

void TfrmTransfer::RunTransfer(const std::function<void()> &Body)
{
    try {
        SetControlsEnabled(false);
        // The guard lives inside the try, so the status bar is cleared and the controls are
        // restored before either catch rethrows, and also on success.
        const auto Restore = qScopeGuard([this] {
            SetStatusText(0, QString());
            SetStatusText(1, QString());
            SetControlsEnabled(true);
        });
        Body();
    } catch (const Exception &E) {
        // Only Exception and std::exception are rewrapped; any other thrown type passes through
        // unchanged after the guard has run.
        throw Exception(FTexts.FailedLead + E.Message());
    } catch (const std::exception &E) {
        throw Exception(FTexts.FailedLead + QString::fromUtf8(E.what()));
    }
}

void TfrmTransfer::ShowProgress(const QString &GlossaryName, int Row)
{
    SetStatusText(0, QString::number(Row));
    SetStatusText(1, FTexts.ProgressLead + GlossaryName + QLatin1Char('\''));
    // Without this event pump, a click on Cancel could not be handled until the whole transfer
    // loop finished.
    QCoreApplication::processEvents();
}

void TfrmTransfer::btnStopClick()
{
    // A subclass that returns null leaves Cancel with no effect.
    if (bool *Flag = StopFlag())
        *Flag = true;
}

void TfrmTransfer::btnSelectAllClick()
{
    lstGlossaries->selectAll();
}

void TfrmTransfer::btnUnselectAllClick()
{
    lstGlossaries->clearSelection();
}

bool TfrmTransfer::FormKeyDown(QKeyEvent *Key)
{
    // Only a bare Esc closes the dialog; Esc with any modifier goes to the base handler.
    if (Key->key() == Qt::Key_Escape && Key->modifiers() == Qt::NoModifier) {
        CloseWindow();
        return true;
    }
    return TfrmBase::FormKeyDown(Key);
}
