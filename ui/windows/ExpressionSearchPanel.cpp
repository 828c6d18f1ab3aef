/*
 * Builds the search controls above an Expressions grid on an anchored panel and runs the panel's
 * searching or not-searching state. Typing a non-blank text shows the option controls. Search, or
 * Enter in the edit, calls the host's BeforeReopen, then OpenSearchResult with the chosen language
 * slot, then AfterReopen. Stop calls OpenAllRows in the same frame. UpdateSearchPanel sets the
 * panel height, the Stop button and the message from FSearching. The combo's entries are matched
 * by index to SearchLanguageNumbers, which BuildSearchLanguages fills alongside them.
 */
#include "ui/windows/ExpressionSearchPanel.h"
#include "ui/grid/FormBaseGrid.h"
#include "ui/base/EnterEscapeFilter.h"
#include "ui/base/Guard.h"

#include "data/Global.h"
#include "data/GlosTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// ---------------------------------------------------------------- TExpressionSearchPanel

TExpressionSearchPanel::TExpressionSearchPanel(TAnchorPanel *Panel, int Width, TExpressionSearchHost &Host)
    : FPanel(Panel), FHost(Host)
{
    // Right-anchored controls sit at fixed offsets from the designed width W, and the edit fills
    // the gap between them. For example, W = 800 gives the edit 800 - 82 - 472 = 246 pixels,
    // running from x = 82.
    const int W = Width;
    lblSearchText = new QLabel(QStringLiteral("Search Text"), Panel);
    lblSearchText->setObjectName(QStringLiteral("lblSearchText"));
    Panel->Place(lblSearchText, QRect(8, 40, 72, 20));

    edtSearchText = new QLineEdit(Panel);
    edtSearchText->setObjectName(QStringLiteral("edtSearchText"));
    Panel->Place(edtSearchText, QRect(82, 37, W - 82 - 472, 24), TAnchorPanel::akLeftRight);
    lblSearchText->setBuddy(edtSearchText);
    // Each text change re-runs edtSearchTextChange, so the option controls appear as soon as the
    // text is non-blank and hide again when it is cleared.
    ConnectGuarded(edtSearchText, &QLineEdit::textChanged, this, [this] { edtSearchTextChange(); });
    FEditKeys = new TEnterEscapeFilter(edtSearchText);
    // Enter in the edit does exactly what clicking Search does, inside the same Guarded wrapper.
    FEditKeys->OnEnter = [this] { Guarded([this] { btnSearchClick(); }); };

    chbFullWordSearch = new QCheckBox(QStringLiteral("Full Word Search Only"), Panel);
    chbFullWordSearch->setObjectName(QStringLiteral("chbFullWordSearch"));
    chbFullWordSearch->setCursor(Qt::PointingHandCursor);
    Panel->Place(chbFullWordSearch, QRect(W - 466, 39, 156, 20), TAnchorPanel::akRight);

    lblSearchLanguage = new QLabel(QStringLiteral("Language To Search On"), Panel);
    lblSearchLanguage->setObjectName(QStringLiteral("lblSearchLanguage"));
    lblSearchLanguage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSearchLanguage->setWordWrap(true);
    Panel->Place(lblSearchLanguage, QRect(W - 306, 33, 92, 34), TAnchorPanel::akRight);

    // A drop-down list: typing picks the entry that begins with the typed letters,
    // so the search always has one of the entries.
    cmbSearchLanguage = new QComboBox(Panel);
    cmbSearchLanguage->setObjectName(QStringLiteral("cmbSearchLanguage"));
    cmbSearchLanguage->setEditable(false);
    Panel->Place(cmbSearchLanguage, QRect(W - 210, 37, 104, 24), TAnchorPanel::akRight);
    lblSearchLanguage->setBuddy(cmbSearchLanguage);

    btnSearch = new QPushButton(QStringLiteral("&Search"), Panel);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setToolTip(QStringLiteral("Perform The Search"));
    btnSearch->setAutoDefault(false);
    Panel->Place(btnSearch, QRect(W - 102, 36, 48, 26), TAnchorPanel::akRight);
    ConnectGuarded(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });

    btnStopSearch = new QPushButton(QStringLiteral("S&top"), Panel);
    btnStopSearch->setObjectName(QStringLiteral("btnStopSearch"));
    btnStopSearch->setToolTip(QStringLiteral("Stop The Search"));
    btnStopSearch->setAutoDefault(false);
    Panel->Place(btnStopSearch, QRect(W - 52, 36, 48, 26), TAnchorPanel::akRight);
    ConnectGuarded(btnStopSearch, &QPushButton::clicked, this, [this] { btnStopSearchClick(); });

    lblSearchMessage = new QLabel(Panel);
    lblSearchMessage->setObjectName(QStringLiteral("lblSearchMessage"));
    lblSearchMessage->setTextFormat(Qt::PlainText);
    Panel->Place(lblSearchMessage, QRect(8, 72, W - 16, 18), TAnchorPanel::akLeftRight);
}

TExpressionSearchPanel::~TExpressionSearchPanel()
{
    // The controls belong to the panel widget, which may outlive this object.
    if (FEditKeys)
        FEditKeys->OnEnter = nullptr;
}

void TExpressionSearchPanel::Reset()
{
    // The search text is kept, so the option controls stay hidden until the text next changes.
    SearchLanguageNumbers.clear();
    for (QWidget *W : std::initializer_list<QWidget *>{btnStopSearch, chbFullWordSearch, cmbSearchLanguage, btnSearch,
                                                       lblSearchLanguage})
        W->hide();
    FSearching = false;
    UpdateSearchPanel();
}

void TExpressionSearchPanel::BuildSearchLanguages(const TGlosTable *G)
{
    cmbSearchLanguage->clear();
    SearchLanguageNumbers.clear();
    cmbSearchLanguage->addItem(QStringLiteral("All"));
    SearchLanguageNumbers << QStringLiteral("-1");
    if (G && G->DataSet->Active() && G->DataSet->RecNo() >= 0)
        for (int N = 1; N <= 12; ++N) {
            const QVariant Name = G->DataSet->FieldByName(LangFieldName(N))->Value();
            if (TGlosTable::LanguageUsed(Name)) {
                cmbSearchLanguage->addItem(Name.toString());
                SearchLanguageNumbers << QString::number(N);
            }
        }
    cmbSearchLanguage->setCurrentIndex(0);
}

void TExpressionSearchPanel::edtSearchTextChange()
{
    const bool Show = !IsBlank(edtSearchText->text());
    for (QWidget *W : std::initializer_list<QWidget *>{chbFullWordSearch, lblSearchLanguage, cmbSearchLanguage, btnSearch})
        W->setVisible(Show);
}

void TExpressionSearchPanel::UpdateSearchPanel()
{
    // At 95 pixels the message row (y 72 to 90) is visible. At 70 pixels it is cut off, so the old
    // message needs no clearing.
    btnStopSearch->setVisible(FSearching);
    if (FSearching) {
        FPanel->setFixedHeight(95);
        lblSearchMessage->setText(QStringLiteral("Searching on \"") + edtSearchText->text()
                                  + QStringLiteral("\" for language ") + cmbSearchLanguage->currentText()
                                  + QStringLiteral("."));
    } else {
        FPanel->setFixedHeight(70);
    }
}

// Only the state and the text change here; the host is not called, so the rows stay as they are.
void TExpressionSearchPanel::LeaveSearchState()
{
    edtSearchText->clear();
    FSearching = false;
    UpdateSearchPanel();
}

void TExpressionSearchPanel::btnSearchClick()
{
    // The host is told before FSearching and the message change, and AfterReopen is called last,
    // as the host interface expects.
    FHost.BeforeReopen(true);
    FSearching = true;
    UpdateSearchPanel();
    const int Index = cmbSearchLanguage->currentIndex();
    // An index with no matching number, such as -1 for an empty combo, falls back to -1, which
    // means every language. With the numbers "-1", "1", "3", index 2 sends language 3.
    const int Lang = Index >= 0 && Index < SearchLanguageNumbers.size() ? SearchLanguageNumbers[Index].toInt() : -1;
    FHost.OpenSearchResult(Lang, edtSearchText->text(), chbFullWordSearch->isChecked());
    // Selecting the whole text lets the next typing replace the old search text.
    edtSearchText->setFocus();
    edtSearchText->selectAll();
    FHost.AfterReopen();
}

void TExpressionSearchPanel::btnStopSearchClick()
{
    FHost.BeforeReopen(false);
    // Clearing the text also fires textChanged, which hides the option controls.
    edtSearchText->clear();
    edtSearchText->setFocus();
    FSearching = false;
    UpdateSearchPanel();
    FHost.OpenAllRows();
    FHost.AfterReopen();
}
