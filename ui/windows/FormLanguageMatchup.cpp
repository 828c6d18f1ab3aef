#include "ui/windows/FormLanguageMatchup.h"
#include "ui/base/Guard.h"

#include "data/Global.h"
#include "data/GlosTable.h"
#include "data/ZRXFunc.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace {
const QString NoFromLanguageMessage = QStringLiteral("You Need To Have At Least One From Language.");
// The number of language slots, numbered 1 to 12.
constexpr int SlotCount = 12;

QString SlotNumber(int Slot)
{
    // Two digits with a leading zero: slot 3 gives "03" and slot 12 gives "12", so each entry's
    // name starts at its fourth character.
    return PadLeftW(QString::number(Slot), 2, QLatin1Char('0'));
}
} // namespace

TfrmLanguageMatchup::TfrmLanguageMatchup() : TfrmBase(QStringLiteral("frmLanguageMatchup"))
{
    SetCaption(QStringLiteral("Language Matchup"));

    QWidget *C = Client();
    lblFromLanguages = new QLabel(QStringLiteral("From Languages"), C);
    lblFromLanguages->setObjectName(QStringLiteral("lblFromLanguages"));
    lblFromLanguages->setGeometry(8, 8, 190, 17);
    lbFromLanguages = new QListWidget(C);
    lbFromLanguages->setObjectName(QStringLiteral("lbFromLanguages"));
    lbFromLanguages->setGeometry(8, 26, 190, 264);
    lbFromLanguages->setSelectionMode(QAbstractItemView::SingleSelection);
    lbFromLanguages->setSortingEnabled(false);

    lblToLanguages = new QLabel(QStringLiteral("To Languages"), C);
    lblToLanguages->setObjectName(QStringLiteral("lblToLanguages"));
    lblToLanguages->setGeometry(249, 8, 190, 17);
    lbToLanguages = new QListWidget(C);
    lbToLanguages->setObjectName(QStringLiteral("lbToLanguages"));
    lbToLanguages->setGeometry(249, 26, 190, 264);
    lbToLanguages->setSelectionMode(QAbstractItemView::SingleSelection);
    lbToLanguages->setSortingEnabled(false);

    // The base window's tool bar stands upright between the two lists.
    ToolBarBase->setParent(C);
    ToolBarBase->setOrientation(Qt::Vertical);
    ToolBarBase->setGeometry(204, 96, 39, 110);
    btnMoveLanguageUp = ToolBarBase->addAction(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Move Language Up"));
    btnMoveLanguageUp->setObjectName(QStringLiteral("btnMoveLanguageUp"));
    btnMoveLanguageDown =
        ToolBarBase->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Move Language Down"));
    btnMoveLanguageDown->setObjectName(QStringLiteral("btnMoveLanguageDown"));
    btnDeleteLanguage =
        ToolBarBase->addAction(style()->standardIcon(QStyle::SP_DialogDiscardButton), QStringLiteral("Delete Language"));
    btnDeleteLanguage->setObjectName(QStringLiteral("btnDeleteLanguage"));
    for (QAction *A : {btnMoveLanguageUp, btnMoveLanguageDown, btnDeleteLanguage})
        A->setToolTip(A->text());
    ToolBarBase->show();

    btnOk = new QPushButton(QStringLiteral("&Ok"), C);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Save Language Matchup"));
    btnOk->setGeometry(128, 298, 89, 30);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), C);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel Language Matchup"));
    btnCancel->setGeometry(231, 298, 89, 30);

    ConnectGuarded(lbFromLanguages, &QListWidget::currentRowChanged, this, [this] { lbFromLanguagesClick(); });
    ConnectGuarded(lbToLanguages, &QListWidget::currentRowChanged, this, [this] { lbToLanguagesClick(); });
    ConnectGuarded(btnMoveLanguageUp, &QAction::triggered, this, [this] { btnMoveLanguageUpClick(); });
    ConnectGuarded(btnMoveLanguageDown, &QAction::triggered, this, [this] { btnMoveLanguageDownClick(); });
    ConnectGuarded(btnDeleteLanguage, &QAction::triggered, this, [this] { btnDeleteLanguageClick(); });
    ConnectGuarded(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);

    // Client area with the status bar: 447 x 358.
    const QSize Size(447, 358 - StatusBar1->sizeHint().height());
    // Equal minimum and maximum sizes keep the dialog at a fixed size.
    C->setMinimumSize(Size);
    C->setMaximumSize(Size);
    resize(447, 358);
}

void TfrmLanguageMatchup::FormCreate()
{
    TfrmBase::FormCreate();
    Matchup.clear();
    FMatchupFrom.clear();
    FMatchupTo.clear();
    // SourceLanguages is cleared here and read by FormShow, so the caller fills it, and
    // TargetGlosTable, between creation and showing.
    SourceLanguages.Clear();
}

void TfrmLanguageMatchup::FormShow()
{
    FillLists();
}

void TfrmLanguageMatchup::FormDestroy()
{
    Matchup.clear();
    FMatchupFrom.clear();
    FMatchupTo.clear();
    TfrmBase::FormDestroy();
}

QString TfrmLanguageMatchup::FromEntry(int Slot, const QString &SourceName)
{
    return SlotNumber(Slot) + QLatin1Char('-') + SourceName;
}

QString TfrmLanguageMatchup::ToEntry(int Slot, const QVariant &TargetName)
{
    return SlotNumber(Slot) + QLatin1Char('-')
           + (TGlosTable::LanguageUsed(TargetName) ? TargetName.toString() : NewLanguageText);
}

void TfrmLanguageMatchup::FillLists()
{
    const TDbDataSet *Target = TargetGlosTable ? TargetGlosTable->DataSet : nullptr;
    // Without an active target that has a current row, every To slot gets an empty value.
    const bool HasRow = Target && Target->Active() && Target->RecNo() >= 0;
    // Set while both lists are rebuilt so that the row-change handlers do nothing; both lists end
    // with no current row.
    FSyncing = true;
    lbFromLanguages->clear();
    lbToLanguages->clear();
    for (int N = 1; N <= SlotCount; ++N) {
        // SourceLanguages is indexed by slot, from 1 to 12.
        lbFromLanguages->addItem(FromEntry(N, SourceLanguages[N]));
        lbToLanguages->addItem(ToEntry(N, HasRow ? Target->FieldByName(LangFieldName(N))->Value() : QVariant()));
    }
    lbFromLanguages->setCurrentRow(-1);
    lbToLanguages->setCurrentRow(-1);
    FSyncing = false;
}

void TfrmLanguageMatchup::lbFromLanguagesClick()
{
    if (FSyncing)
        return;
    FollowFromSelection();
}

void TfrmLanguageMatchup::lbToLanguagesClick()
{
    if (FSyncing)
        return;
    FSyncing = true;
    // Selecting a To line selects the same line in the From list; FSyncing keeps the From handler
    // from answering.
    lbFromLanguages->setCurrentRow(lbToLanguages->currentRow());
    FSyncing = false;
}

void TfrmLanguageMatchup::FollowFromSelection()
{
    FSyncing = true;
    // The To list follows the From list's row, so each From line sits beside the target slot it
    // will be paired with.
    lbToLanguages->setCurrentRow(lbFromLanguages->currentRow());
    FSyncing = false;
}

void TfrmLanguageMatchup::SwapFromLines(int Row, int Other)
{
    QListWidgetItem *A = lbFromLanguages->item(Row);
    QListWidgetItem *B = lbFromLanguages->item(Other);
    // Only the texts change places, so the "NN-" prefix travels with the name; for example, moving
    // "02-German" from row 1 to row 0 pairs source slot 2 with target slot 1.
    const QString Text = A->text();
    A->setText(B->text());
    B->setText(Text);
    FSyncing = true;
    // The selection follows the moved line without the handler firing.
    lbFromLanguages->setCurrentRow(Other);
    FSyncing = false;
}

namespace {
// The selected From line, or -1.
int SelectedRow(const QListWidget *List)
{
    const int Row = List->currentRow();
    // A current row that is not selected counts as no selection.
    return Row >= 0 && List->item(Row)->isSelected() ? Row : -1;
}
} // namespace

void TfrmLanguageMatchup::btnMoveLanguageUpClick()
{
    const int Row = SelectedRow(lbFromLanguages);
    // The first line cannot move up; in every case the To list is resynced afterwards.
    if (Row > 0)
        SwapFromLines(Row, Row - 1);
    FollowFromSelection();
}

void TfrmLanguageMatchup::btnMoveLanguageDownClick()
{
    const int Row = SelectedRow(lbFromLanguages);
    // The last line cannot move down.
    if (Row >= 0 && Row < lbFromLanguages->count() - 1)
        SwapFromLines(Row, Row + 1);
    FollowFromSelection();
}

void TfrmLanguageMatchup::btnDeleteLanguageClick()
{
    const int Row = SelectedRow(lbFromLanguages);
    if (Row >= 0) {
        QListWidgetItem *Item = lbFromLanguages->item(Row);
        // Keeps only the three-character prefix, so "03-French" becomes "03-" and that target slot
        // gets no source language.
        Item->setText(MidStrW(Item->text(), 1, 3));
    }
    FollowFromSelection();
}

void TfrmLanguageMatchup::btnOkClick()
{
    bool AnyLanguage = false;
    for (int I = 0; I < lbFromLanguages->count(); ++I)
        if (TrimBlanks(lbFromLanguages->item(I)->text()).size() >= 4)
            AnyLanguage = true;
    if (!AnyLanguage) {
        // With no named From line, the dialog stays open.
        MessageDlg(NoFromLanguageMessage, mtError, mbOK);
        return;
    }
    Matchup.clear();
    FMatchupFrom.clear();
    FMatchupTo.clear();
    for (int I = 0; I < lbFromLanguages->count(); ++I) {
        const QString From = lbFromLanguages->item(I)->text();
        const QString To = I < lbToLanguages->count() ? lbToLanguages->item(I)->text() : QString();
        FMatchupFrom << From;
        FMatchupTo << To;
        Matchup << From + QLatin1Char('=') + To;
    }
    SetModalResult(mrOk);
}

QString TfrmLanguageMatchup::MatchupFrom(int TargetSlot) const
{
    return FMatchupFrom.value(TargetSlot - 1);
}

QString TfrmLanguageMatchup::MatchupTo(int TargetSlot) const
{
    return FMatchupTo.value(TargetSlot - 1);
}

bool TfrmLanguageMatchup::NewLanguage(int TargetSlot) const
{
    // True when the To line's text after its prefix is NewLanguageText, that is, when the target
    // slot was unused.
    return MidStrW(MatchupTo(TargetSlot), 4, 0) == NewLanguageText;
}

QString TfrmLanguageMatchup::NewLanguageName(int TargetSlot) const
{
    // The From line's name after its prefix, which is empty for a blanked line.
    return MidStrW(MatchupFrom(TargetSlot), 4, 0);
}

int TfrmLanguageMatchup::SourceSlot(int TargetSlot) const
{
    const QString From = MatchupFrom(TargetSlot);
    // Returns 0 when the From line has no name or its prefix is not a number from 1 to 12; for
    // example, "02-German" gives 2.
    if (TrimBlanks(MidStrW(From, 4, 0)).isEmpty())
        return 0;
    bool Ok = false;
    const int Slot = MidStrW(From, 1, 2).toInt(&Ok);
    return Ok && Slot >= 1 && Slot <= SlotCount ? Slot : 0;
}
