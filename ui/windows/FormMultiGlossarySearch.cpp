/*
 * The multi glossary search window: it searches the ticked glossaries one after another for a text
 * and lists every hit in a read-only result table that has one column per distinct language name.
 * btnSearchClick walks the glossary rows and calls SearchGlossary for each ticked glossary that
 * has languages. SearchGlossary reads the hits through the expression table, holds them, then
 * appends them to the grid, refreshing the display at intervals and pumping events so that Stop or
 * Escape can clear FSearching and end both loops. LanguageColumn gives each language name one of
 * the MgsExpCount result columns, shared by all glossaries through LanguageNames. The glossary
 * checklist is rebuilt whenever the database announces a glossary change, and the ticks are stored
 * in the config as ";number;" pairs.
 */
#include "ui/windows/FormMultiGlossarySearch.h"
#include "data/GlosColumns.h"
#include "ui/windows/FormExpressions.h"
#include "ui/base/Guard.h"
#include "ui/base/ImageStrip.h"
#include "ui/base/Menus.h"
#include "ui/base/WindowHost.h"

#include "data/ConfigTable.h"
#include "data/Database.h"
#include "data/Global.h"
#include "data/GlosTable.h"
#include "data/Settings.h"
#include "data/db/DbValue.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {
// Field name of the expression number, read from the expression table while searching and from the
// result table when a hit is opened.
const QString ExpNumField = QStringLiteral("iExpNum");
// The short panel shows only the search controls; the tall one also shows the checklist and its
// two buttons, placed below the 110-pixel line (from 112 to 194 for the 82-pixel list).
constexpr int PanelHeight = 110;
constexpr int PanelHeightWithList = 198;
constexpr int MinimumWidth = 520;
constexpr int MinimumHeight = 200;
// The least time between two refreshes of the hits shown while searching, in ms.
constexpr qint64 RefreshInterval = 250;
// The most time between two looks at pending events (Stop, Escape) while searching, in ms.
constexpr qint64 PumpInterval = 20;

// Looks at pending events (Stop, Escape) when PumpInterval has passed since the last look.
void PumpEvents(QElapsedTimer &Pumped)
{
    // An invalid timer (after invalidate) always pumps, so the first look is immediate; after that
    // it pumps at most once per 20 ms. processEvents is what lets a Stop click or Escape run
    // btnStopSearchClick during a search.
    if (!Pumped.isValid() || Pumped.elapsed() >= PumpInterval) {
        Pumped.restart();
        QCoreApplication::processEvents();
    }
}

// N runs from 1 to MgsExpCount, for example N = 3 gives "cMgsExp3".
QString MgsExpFieldName(int N)
{
    return QStringLiteral("cMgsExp") + QString::number(N);
}

// The \r splits the message into two lines.
QString TooManyLanguagesMessage(const QString &Language, const QString &GlosName)
{
    return QStringLiteral("The Search Results Can Show At Most ") + QString::number(TMultiGlossarySearchTable::MgsExpCount)
           + QStringLiteral(" Different Languages.\rThe Search Stopped At The Language '") + Language
           + QStringLiteral("' Of The Glossary '") + GlosName + QStringLiteral("'.");
}
} // namespace

TfrmMultiGlossarySearch::TfrmMultiGlossarySearch() : TfrmBaseGrid(QStringLiteral("frmMultiGlossarySearch"))
{
    SetCaption(QStringLiteral("Multi Glossary Search"));
    setWindowIcon(StripIcon(siMultiGlossarySearch));
    setMinimumSize(MinimumWidth, MinimumHeight);
    // SearchGlossary makes a fresh expression table through this factory for each glossary number
    // it searches.
    ExpTableFactory = [this](qint64 GlosNum) { return MakeTable<TExpTable>(Db(), GlosNum); };
    // Glossaries made, renamed or deleted elsewhere show in the list as they are now.
    for (const auto Announcement :
         {&TDatabase::GlossaryAdded, &TDatabase::GlossaryRenamed, &TDatabase::GlossaryDeleted})
        connect(&Db(), Announcement, this, [this] { FollowGlossaryList(); });

    btnExpressions = AddToolButton(siExpressions, QStringLiteral("Open Up The Expression For The Selected Record"));
    btnExpressions->setObjectName(QStringLiteral("btnExpressions"));
    ConnectGuarded(btnExpressions, &QAction::triggered, this, [this] { btnExpressionsClick(); });

    BuildControls();
}

void TfrmMultiGlossarySearch::BuildControls()
{
    // Layout is worked out for a 680-pixel panel; the anchors then keep controls fixed on the
    // right or stretched as the panel resizes.
    const int W = 680;
    PanelGridBase->resize(W, PanelHeight);
    PanelGridBase->setFixedHeight(PanelHeight);

    for (TDBNavigator::TNavigateBtn B : {TDBNavigator::nbInsert, TDBNavigator::nbDelete, TDBNavigator::nbEdit,
                                         TDBNavigator::nbPost, TDBNavigator::nbCancel, TDBNavigator::nbRefresh})
        TheDBNavigator->SetButtonVisible(B, false);
    const QSize Nav = TheDBNavigator->sizeHint();
    PanelGridBase->Place(TheDBNavigator, QRect(W - Nav.width() - 4, 7, Nav.width(), Nav.height()), TAnchorPanel::akRight);
    // Left edge of Search/Stop: 85 wide with a 12-pixel gap before the navigator. With a 200-pixel
    // navigator this is 680-200-4-12-85 = 379, and the text box spans 82 to 371.
    const int SearchLeft = W - Nav.width() - 4 - 12 - 85;

    lblSearchText = new QLabel(QStringLiteral("Search Text"), PanelGridBase);
    lblSearchText->setObjectName(QStringLiteral("lblSearchText"));
    PanelGridBase->Place(lblSearchText, QRect(8, 10, 72, 20));
    edtSearchText = new QLineEdit(PanelGridBase);
    edtSearchText->setObjectName(QStringLiteral("edtSearchText"));
    PanelGridBase->Place(edtSearchText, QRect(82, 8, SearchLeft - 8 - 82, 24), TAnchorPanel::akLeftRight);
    lblSearchText->setBuddy(edtSearchText);

    btnSearch = new QPushButton(QStringLiteral("&Search"), PanelGridBase);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setToolTip(QStringLiteral("Perform The Multi Glossary Search"));
    PanelGridBase->Place(btnSearch, QRect(SearchLeft, 7, 85, 26), TAnchorPanel::akRight);
    btnStopSearch = new QPushButton(QStringLiteral("S&top"), PanelGridBase);
    btnStopSearch->setObjectName(QStringLiteral("btnStopSearch"));
    // Stop shares Search's exact place; only one of the two is visible at a time.
    PanelGridBase->Place(btnStopSearch, QRect(SearchLeft, 7, 85, 26), TAnchorPanel::akRight);
    btnStopSearch->hide();

    chbMakeSearchFaster = new QCheckBox(QStringLiteral("Make Search Faster By Not Refreshing As Often"), PanelGridBase);
    chbMakeSearchFaster->setObjectName(QStringLiteral("chbMakeSearchFaster"));
    PanelGridBase->Place(chbMakeSearchFaster, QRect(8, 44, 330, 22));
    chbFullWordSearch = new QCheckBox(QStringLiteral("Full Word Search Only"), PanelGridBase);
    chbFullWordSearch->setObjectName(QStringLiteral("chbFullWordSearch"));
    PanelGridBase->Place(chbFullWordSearch, QRect(350, 44, 200, 22));
    chbLimitSearchToCertainGlossaries = new QCheckBox(QStringLiteral("Limit Search To Certain Glossaries"), PanelGridBase);
    chbLimitSearchToCertainGlossaries->setObjectName(QStringLiteral("chbLimitSearchToCertainGlossaries"));
    PanelGridBase->Place(chbLimitSearchToCertainGlossaries, QRect(8, 76, 300, 22));

    // Below the 110-pixel line: shown only with the taller panel.
    clbGlossariesToSearch = new QListWidget(PanelGridBase);
    clbGlossariesToSearch->setObjectName(QStringLiteral("clbGlossariesToSearch"));
    clbGlossariesToSearch->setSortingEnabled(false);
    // Width 680-8-8-120-8 = 536 leaves a 120-pixel column at x = 552 for Select All and Unselect
    // All.
    PanelGridBase->Place(clbGlossariesToSearch, QRect(8, PanelHeight + 2, W - 8 - 8 - 120 - 8, 82),
                         TAnchorPanel::akLeftRight);
    btnSelectAll = new QPushButton(QStringLiteral("Select All"), PanelGridBase);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnSelectAll->setToolTip(QStringLiteral("Select All Glossaries To Search"));
    PanelGridBase->Place(btnSelectAll, QRect(W - 8 - 120, PanelHeight + 4, 120, 26), TAnchorPanel::akRight);
    btnUnselectAll = new QPushButton(QStringLiteral("Unselect All"), PanelGridBase);
    btnUnselectAll->setObjectName(QStringLiteral("btnUnselectAll"));
    btnUnselectAll->setToolTip(QStringLiteral("Unselect All Glossaries"));
    PanelGridBase->Place(btnUnselectAll, QRect(W - 8 - 120, PanelHeight + 36, 120, 26), TAnchorPanel::akRight);
    // Hidden until Limit Search To Certain Glossaries is ticked (SetPanelHeight).
    for (QWidget *Below : std::initializer_list<QWidget *>{clbGlossariesToSearch, btnSelectAll, btnUnselectAll})
        Below->hide();

    ConnectGuarded(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    ConnectGuarded(btnStopSearch, &QPushButton::clicked, this, [this] { btnStopSearchClick(); });
    ConnectGuarded(chbMakeSearchFaster, &QCheckBox::toggled, this, [this] { chbMakeSearchFasterClick(); });
    ConnectGuarded(chbLimitSearchToCertainGlossaries, &QCheckBox::toggled, this,
                   [this] { chbLimitSearchToCertainGlossariesClick(); });
    ConnectGuarded(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    ConnectGuarded(btnUnselectAll, &QPushButton::clicked, this, [this] { btnUnselectAllClick(); });
}

void TfrmMultiGlossarySearch::CreateTableObject()
{
    Table = MakeTable<TMultiGlossarySearchTable>(Db());
}

TMultiGlossarySearchTable *TfrmMultiGlossarySearch::ResultTable() const
{
    return static_cast<TMultiGlossarySearchTable *>(Table.get());
}

void TfrmMultiGlossarySearch::FormCreate()
{
    TfrmBaseGrid::FormCreate();
    // The hits are only read.
    TheGrid->SetAlwaysShowEditor(false);
    TheGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TheGrid->AppendOnDownAtEnd = false;

    FSearching = false;
    UpdateSearchButtons();
    // LanguageNames is not cleared by a new search, so within this window a language keeps its
    // column from one search to the next.
    LanguageNames.clear();

    // At start every glossary is ticked, so a search without limiting covers them all.
    FillGlossaryList([](qint64) { return Qt::Checked; });

    chbMakeSearchFaster->setChecked(ReadSpeedUpSearches());
    edtSearchText->setFocus();
}

void TfrmMultiGlossarySearch::FormDestroy()
{
    if (CellPopup)
        CellPopup->close();
    LanguageNames.clear();
    TfrmBaseGrid::FormDestroy();
}

// Rebuilds the checklist from the glossary table in its row order; each item keeps its glossary
// number under Qt::UserRole and gets its tick from CheckOf. A NULL name shows as empty text.
void TfrmMultiGlossarySearch::FillGlossaryList(const std::function<Qt::CheckState(qint64 GlosNum)> &CheckOf)
{
    auto Glossaries = MakeTable<TGlosTable>(Db());
    Glossaries->OpenAll();
    const TDbDataSet *D = Glossaries->DataSet;
    const TDbField *Name = D->FieldByName(GlosNameField);
    const TDbField *Num = D->FieldByName(GlosNumField);
    const QListWidgetItem *Current = clbGlossariesToSearch->currentItem();
    // The current item is remembered by glossary number rather than row, since rows shift when
    // glossaries are added or deleted.
    const QVariant CurrentNum = Current ? Current->data(Qt::UserRole) : QVariant();
    clbGlossariesToSearch->clear();
    for (int Row = 0; Row < D->RecordCount(); ++Row) {
        const QVariant N = D->ValueAt(Row, Name);
        const qint64 Number = D->ValueAt(Row, Num).toLongLong();
        auto *Item = new QListWidgetItem(DbValue::IsNull(N) ? QString() : N.toString());
        Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        Item->setData(Qt::UserRole, Number);
        Item->setCheckState(CheckOf(Number));
        clbGlossariesToSearch->addItem(Item);
        if (CurrentNum.isValid() && CurrentNum.toLongLong() == Number)
            clbGlossariesToSearch->setCurrentItem(Item);
    }
}

void TfrmMultiGlossarySearch::FollowGlossaryList()
{
    // Ticks are keyed by glossary number, so a renamed glossary keeps its tick and a deleted one
    // simply drops out.
    QHash<qint64, Qt::CheckState> Checks;
    for (int I = 0; I < clbGlossariesToSearch->count(); ++I) {
        const QListWidgetItem *Item = clbGlossariesToSearch->item(I);
        Checks.insert(Item->data(Qt::UserRole).toLongLong(), Item->checkState());
    }
    // A new glossary is searched like the others unless the search is limited to the
    // glossaries the user ticked.
    const Qt::CheckState New = chbLimitSearchToCertainGlossaries->isChecked() ? Qt::Unchecked : Qt::Checked;
    try {
        FillGlossaryList([&](qint64 GlosNum) { return Checks.value(GlosNum, New); });
    } catch (const Exception &) {
        // A list that cannot be read now stays as it was until the next change.
    }
}

// Glossary numbers of all listed items, in list order, whether ticked or not.
QStringList TfrmMultiGlossarySearch::GlossaryNumbers() const
{
    QStringList R;
    for (int I = 0; I < clbGlossariesToSearch->count(); ++I)
        R << QString::number(clbGlossariesToSearch->item(I)->data(Qt::UserRole).toLongLong());
    return R;
}

// ---------------------------------------------------------------- busy state

void TfrmMultiGlossarySearch::SetControlsEnabled(bool Enabled)
{
    // The base suspends the result table's display while disabled; here the search
    // alone decides that (Make Search Faster), so its resume and suspend are balanced out.
    TDbDataSet *D = DataSet();
    if (Enabled && D)
        D->DisableControls();
    TfrmBaseGrid::SetControlsEnabled(Enabled);
    if (!Enabled && D)
        D->EnableControls();
    // Stop lives on the panel: the panel stays usable.
    PanelGridBase->setEnabled(true);
    btnSearch->setVisible(Enabled);
    btnStopSearch->setVisible(!Enabled);
    for (QWidget *W : std::initializer_list<QWidget *>{edtSearchText, chbMakeSearchFaster, chbFullWordSearch,
                                                       chbLimitSearchToCertainGlossaries, btnSelectAll, btnUnselectAll,
                                                       clbGlossariesToSearch, TheGrid, TheDBNavigator})
        W->setEnabled(Enabled);
    // The toolbar's Close and Expressions actions sit outside the panel and are switched with the
    // other controls.
    btnCloseWindow->setEnabled(Enabled);
    btnExpressions->setEnabled(Enabled);
}

void TfrmMultiGlossarySearch::UpdateSearchButtons()
{
    btnSearch->setVisible(!FSearching);
    btnStopSearch->setVisible(FSearching);
}

// ---------------------------------------------------------------- search

bool TfrmMultiGlossarySearch::GlossaryChosen(const QString &GlosName) const
{
    // Matched by the shown name, so glossaries sharing a name count as chosen when any one of them
    // is ticked.
    for (int I = 0; I < clbGlossariesToSearch->count(); ++I) {
        const QListWidgetItem *Item = clbGlossariesToSearch->item(I);
        if (Item->checkState() == Qt::Checked && Item->text() == GlosName)
            return true;
    }
    return false;
}

void TfrmMultiGlossarySearch::btnSearchClick()
{
    // Events pumped during a search can deliver Enter or a Search click again; this guard keeps
    // the search from re-entering itself.
    if (FSearching || Busy())
        return;
    // The ticks are stored before searching so that ticking the limit box later reloads them.
    if (chbLimitSearchToCertainGlossaries->isChecked())
        SaveGlossarySelection();

    TMultiGlossarySearchTable *Results = ResultTable();
    // QPointer lets the closing guard skip the result data set if it was destroyed while events
    // were pumped.
    QPointer<TDbDataSet> R = Results->DataSet;
    // Hits of the previous search are dropped, and the count restarts from zero.
    Results->MemTable->EmptyDataSet();
    FHitCount = 0;
    const QString Text = edtSearchText->text();
    const bool FullWord = chbFullWordSearch->isChecked();

    // The last steps, also after a failure: the window comes back idle with the
    // first hit current and the search text ready for the next search.
    const auto AfterRun = qScopeGuard([this, R] {
        FSearching = false;
        FSuspendWhileSearching = false;
        try {
            if (R && R->Active() && !R->IsEmpty())
                R->First();
        } catch (...) {
        }
        edtSearchText->setFocus();
        edtSearchText->selectAll();
        SetStatusText(0, QString());
        SetStatusText(1, QString());
    });
    // Set only when the glossary loop ends without an exception, including a stop by the user. By
    // then the inner block has already run ShowHeld, released the Faster hold and ended the busy
    // scope, in that order; AfterRun runs last, when the method returns.
    bool Completed = false;
    {
        auto Glos = MakeTable<TGlosTable>(Db());
        TBusyScope BusyScope(this);
        // The loops below run while this stays true; btnStopSearchClick clears it.
        FSearching = true;
        UpdateSearchButtons();
        btnStopSearch->setFocus();
        InitColumnFonts();
        FSuspendWhileSearching = chbMakeSearchFaster->isChecked();
        // With Make Search Faster, the result display is held for the whole search and released
        // when the block ends.
        std::optional<TControlsDisabled> Faster;
        if (FSuspendWhileSearching)
            Faster.emplace(R.data());
        // Hits held back from the grid are shown when the search ends, also after a failure.
        FShown.invalidate();
        FPumped.invalidate();
        const auto ShowHeld = qScopeGuard([this] { ShowHits(); });

        Glos->OpenAll();
        TDbDataSet *G = Glos->DataSet;
        const TDbField *Name = G->FieldByName(GlosNameField);
        while (FSearching && !G->Eof()) {
            const QString GlosName = Name->AsString();
            // Glossaries that are not ticked, or that have no languages, are passed over.
            if (GlossaryChosen(GlosName) && Glos->LanguageCount() > 0) {
                SetStatusText(1, QStringLiteral("Searching Glossary ") + GlosName);
                try {
                    SearchGlossary(*Glos, Text, FullWord);
                } catch (const ETooManyFieldsFullWordSearch &) {
                    // Outside full word search this failure ends the whole search. With full word
                    // search it is reported and the loop goes on to the next glossary.
                    if (!FullWord)
                        throw;
                    MessageDlg(QStringLiteral("Too Many Languages In '") + GlosName
                                   + QStringLiteral("' To Do Full Word Search Only."),
                               mtError, mbOK);
                }
            }
            G->Next();
            // Events are also looked at after each glossary, including glossaries that were
            // skipped.
            PumpEvents(FPumped);
        }
        Completed = true;
    }
    if (Completed)
        InitColumnFonts();
}

// Columns are mapped at the glossary's first hit, so a glossary without hits claims no result
// column. Example: visible fields tagged 1 and 3 name English and French, and LanguageNames is
// already ["French"]; English gets column 2 and French column 1, Languages holds the two field
// numbers, and Fields holds cMgsExp2 then cMgsExp1, matching the order AddText is called in.
void TfrmMultiGlossarySearch::SearchGlossary(const TGlosTable &Glos, const QString &Text, bool FullWord)
{
    const TDbDataSet *G = Glos.DataSet;
    const qint64 GlosNum = G->FieldByName(GlosNumField)->AsLargeInt();
    const QString GlosName = G->FieldByName(GlosNameField)->AsString();
    std::unique_ptr<TExpTable> Exp = ExpTableFactory(GlosNum);
    TMultiGlossarySearchTable *Results = ResultTable();
    TDbDataSet *R = Results->DataSet;
    // The glossary's languages (field numbers of its rows), found at its first hit.
    std::vector<int> Languages;
    bool ColumnsFound = false;
    int ExpNumFrom = -1;
    // The glossary's hits are held as they are read and listed once the search
    // statement is done: no statement is left open while events are looked at.
    int FirstHit = -1, HitsHeld = 0;
    Exp->SearchRows(-1, Text, FullWord, [&](const TDbRowView &Row) {
        if (!ColumnsFound) {
            const TDbDataSet *E = Exp->DataSet;
            ExpNumFrom = E->FieldByName(ExpNumField)->FieldNo();
            QList<int> Fields;
            for (const TDbField *F : E->FieldList()) {
                // Only visible fields tagged 1 to 12 are languages.
                if (!F->Visible || F->Tag < 1 || F->Tag > 12)
                    continue;
                // LanguageColumn throws once the result columns run out; that exception leaves
                // SearchRows and ends the search.
                const int N = LanguageColumn(Glos.GetText(LangFieldName(F->Tag)), GlosName);
                Languages.push_back(F->FieldNo());
                Fields << R->FieldByName(MgsExpFieldName(N))->FieldNo();
            }
            Results->BeginHits(GlosNum, GlosName, Fields);
            ColumnsFound = true;
        }
        // Hits are numbered consecutively from the first one held, which AppendHit(FirstHit + I)
        // below relies on.
        const int Hit = Results->HoldHit(Row.IsNull(ExpNumFrom) ? QVariant() : Row.Value(ExpNumFrom));
        if (HitsHeld++ == 0)
            FirstHit = Hit;
        // A language without a text shows one space.
        for (int From : Languages)
            Results->AddText(Row.IsNull(From) ? QStringView(u" ") : Row.Text(From));
    });

    // A stop ends this loop, and hits still held are then not listed.
    for (int I = 0; I < HitsHeld && FSearching; ++I) {
        // Between two refreshes the grid is held back: a repaint per hit would cost far
        // more than finding it.
        if (!FSuspendWhileSearching && !FHeld) {
            // FHeld records a hold taken here; ShowHits releases it. With Make Search Faster, the
            // Faster guard already holds the display, so none is taken.
            R->DisableControls();
            FHeld = true;
        }
        Results->AppendHit(FirstHit + I);
        ++FHitCount;
        // The first hit shows at once, the next ones a few times a second; Stop is
        // looked at every few hundredths of a second. The clock is read every few
        // dozen hits.
        if (!FShown.isValid() || (I % 64 == 0 && FShown.elapsed() >= RefreshInterval))
            ShowHits();
        // PumpEvents adds its own 20 ms gate on top of the every-64-hits step.
        if (!FPumped.isValid() || I % 64 == 0)
            PumpEvents(FPumped);
    }
}

// Releases a hold taken in SearchGlossary so the grid repaints all hits appended so far; the next
// append takes the hold again. It also restarts the refresh clock and puts the hit count in status
// part 0.
void TfrmMultiGlossarySearch::ShowHits()
{
    FShown.restart();
    if (FHitCount > 0)
        SetStatusText(0, QString::number(FHitCount));
    if (FHeld) {
        FHeld = false;
        if (TDbDataSet *R = ResultTable()->DataSet)
            R->EnableControls();
    }
}

void TfrmMultiGlossarySearch::btnStopSearchClick()
{
    // The search ends at the next check of FSearching: in the glossary loop or the hit-listing
    // loop, not inside a running SearchRows.
    FSearching = false;
    btnStopSearch->hide();
}

// Returns the 1-based result column for a language name, adding the name when it is new. For
// example, with ["English", "German"] taken, "French" gets column 3 and cMgsExp3 becomes visible;
// with all MgsExpCount columns taken, a new name throws.
int TfrmMultiGlossarySearch::LanguageColumn(const QString &LanguageName, const QString &GlosName)
{
    TDbDataSet *R = ResultTable()->DataSet;
    int N = int(LanguageNames.indexOf(LanguageName)) + 1;
    if (N == 0) {
        if (LanguageNames.size() >= TMultiGlossarySearchTable::MgsExpCount)
            throw Exception(TooManyLanguagesMessage(LanguageName, GlosName));
        LanguageNames << LanguageName;
        N = int(LanguageNames.size());
        // The new column shows at once, also while the display is held back.
        const bool Held = FSearching && (FSuspendWhileSearching || FHeld);
        if (Held)
            R->EnableControls();
        // The guard restores the hold even if making the column visible or retitling throws.
        const auto HoldAgain = qScopeGuard([R, Held] {
            if (Held)
                R->DisableControls();
        });
        R->FieldByName(MgsExpFieldName(N))->Visible = true;
        SetColumnTitles();
    }
    return N;
}

// Rebuilds the grid's column list from the visible fields in data set order. Existing columns keep
// their width and settings; a new one gets its field's label and a width of DisplayWidth
// characters, or 20 characters. Without a converter, 20 characters come to 20*8+4 = 164 pixels.
void TfrmMultiGlossarySearch::SetColumnTitles()
{
    TDbGridModel *Model = TheGrid->GridModel();
    const TDbDataSet *D = DataSet();
    if (!D)
        return;
    const QList<TGridColumn> Old = Model->Columns();
    QList<TGridColumn> Columns;
    for (const TDbField *F : D->FieldList()) {
        if (!F->Visible)
            continue;
        TGridColumn C;
        bool Found = false;
        for (const TGridColumn &O : Old)
            if (O.FieldName == F->FieldName()) {
                C = O;
                Found = true;
                break;
            }
        if (!Found) {
            C.FieldName = F->FieldName();
            C.Title = F->DisplayLabel();
            const int Chars = F->DisplayWidth > 0 ? F->DisplayWidth : 20;
            C.Width = Model->CharsToPixels ? Model->CharsToPixels(Chars) : Chars * 8 + 4;
        }
        Columns << C;
    }
    // The titles belong to the grid columns; the fields keep their own labels.
    for (TGridColumn &C : Columns)
        for (int I = 1; I <= LanguageNames.size(); ++I)
            if (C.FieldName == MgsExpFieldName(I))
                C.Title = LanguageNames[I - 1];
    Model->SetColumns(Columns);
}

// ---------------------------------------------------------------- glossary selection

QString TfrmMultiGlossarySearch::GlossarySelection() const
{
    // Each ticked number is wrapped in semicolons and appended after DbValue::EmptyText(), for
    // example ticks 3 and 12 append ";3;;12;". The wrapping keeps the contains test in
    // LoadGlossarySelection exact, since ";1;" never matches inside ";12;".
    QString S = DbValue::EmptyText();
    for (int I = 0; I < clbGlossariesToSearch->count(); ++I) {
        const QListWidgetItem *Item = clbGlossariesToSearch->item(I);
        if (Item->checkState() == Qt::Checked)
            S += QLatin1Char(';') + QString::number(Item->data(Qt::UserRole).toLongLong()) + QLatin1Char(';');
    }
    return S;
}

void TfrmMultiGlossarySearch::SaveGlossarySelection()
{
    Db().Config.MultiGlossarySearchGlosNums = GlossarySelection();
    MakeTable<TConfigTable>(Db())->WriteConfig();
}

void TfrmMultiGlossarySearch::LoadGlossarySelection()
{
    const QString Stored = Db().Config.MultiGlossarySearchGlosNums;
    for (int I = 0; I < clbGlossariesToSearch->count(); ++I) {
        QListWidgetItem *Item = clbGlossariesToSearch->item(I);
        const QString Pair =
            QLatin1Char(';') + QString::number(Item->data(Qt::UserRole).toLongLong()) + QLatin1Char(';');
        // Every listed glossary is set: ticked when its pair is stored, unticked otherwise,
        // including glossaries added since the selection was saved.
        Item->setCheckState(Stored.contains(Pair) ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmMultiGlossarySearch::SetAllChecked(bool Checked)
{
    for (int I = 0; I < clbGlossariesToSearch->count(); ++I)
        clbGlossariesToSearch->item(I)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmMultiGlossarySearch::btnSelectAllClick()
{
    SetAllChecked(true);
}

void TfrmMultiGlossarySearch::btnUnselectAllClick()
{
    SetAllChecked(false);
}

void TfrmMultiGlossarySearch::SetPanelHeight(int Height)
{
    PanelGridBase->setFixedHeight(Height);
    // Any height above PanelHeight counts as the tall panel that shows the list.
    const bool ListShown = Height > PanelHeight;
    for (QWidget *Below : std::initializer_list<QWidget *>{clbGlossariesToSearch, btnSelectAll, btnUnselectAll})
        Below->setVisible(ListShown);
}

void TfrmMultiGlossarySearch::chbLimitSearchToCertainGlossariesClick()
{
    if (chbLimitSearchToCertainGlossaries->isChecked()) {
        SetPanelHeight(PanelHeightWithList);
        LoadGlossarySelection();
    } else {
        SetPanelHeight(PanelHeight);
        // Unticking the limit ticks every glossary again; the stored selection stays in the config
        // for the next time the box is ticked.
        btnSelectAllClick();
    }
}

void TfrmMultiGlossarySearch::chbMakeSearchFasterClick()
{
    // The setting is written at each toggle, not only at the next search.
    WriteSpeedUpSearches(chbMakeSearchFaster->isChecked());
}

// ---------------------------------------------------------------- opening a hit

void TfrmMultiGlossarySearch::btnExpressionsClick()
{
    const TDbDataSet *R = DataSet();
    IWindowHost *Host = WindowHost();
    // It needs a current hit and a window host to open the expressions window.
    if (!R || !R->Active() || R->IsEmpty() || R->RecNo() < 0 || !Host)
        return;
    const qint64 GlosNum = R->FieldByName(GlosNumField)->AsLargeInt();
    const qint64 ExpNum = R->FieldByName(ExpNumField)->AsLargeInt();
    // The windows owned before the call let the code find a new expressions window; when
    // OpenExpressions makes no new one, Opened stays null and no expression is located.
    const QList<TfrmBase *> Before = Host->OwnedWindows();
    Host->OpenExpressions(GlosNum);
    QPointer<TfrmExpressions> Opened;
    for (TfrmBase *W : Host->OwnedWindows())
        if (!Before.contains(W))
            if (auto *E = qobject_cast<TfrmExpressions *>(W))
                Opened = E;
    // Pending events run before the locate; the QPointer and the Destroyed check cover a window
    // that closed meanwhile.
    QCoreApplication::processEvents();
    // The window falls back to another glossary when the hit's has gone.
    if (Opened && !Opened->Destroyed() && Opened->GlossaryNumber() == GlosNum)
        Opened->LocateExpression(ExpNum);
}

void TfrmMultiGlossarySearch::TheGridDblClick()
{
    btnExpressionsClick();
}

// ---------------------------------------------------------------- keys and mouse

bool TfrmMultiGlossarySearch::FormKeyDown(QKeyEvent *Key)
{
    // Escape during a search acts as Stop and is used up.
    if (Key->key() == Qt::Key_Escape && FSearching) {
        btnStopSearchClick();
        return true;
    }
    // Enter in the search box starts a search instead of reaching the base handling.
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && QApplication::focusWidget() == edtSearchText) {
        btnSearchClick();
        return true;
    }
    return TfrmBaseGrid::FormKeyDown(Key);
}

bool TfrmMultiGlossarySearch::TheGridKeyDown(QKeyEvent *Key)
{
    // The keypad modifier is dropped so that keypad Insert and Delete are caught too; returning
    // true swallows Insert and Ctrl+Delete.
    const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
    // No rows are added or deleted by hand.
    return (Key->key() == Qt::Key_Insert && Mods == Qt::NoModifier)
           || (Key->key() == Qt::Key_Delete && Mods == Qt::ControlModifier);
}

void TfrmMultiGlossarySearch::TheGridAfterMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, const QPoint &Pos)
{
    if (Button != Qt::RightButton)
        return;
    // Presses on the titles open the column menu instead.
    if (!TheGrid->viewport()->rect().contains(Pos) || !TheGrid->indexAt(Pos).isValid())
        return;
    const TDbDataSet *D = DataSet();
    const TDbField *F = TheGrid->SelectedField();
    // The popup shows only for a non-NULL cell of a current row, with the cell's text, at the
    // press position in screen coordinates.
    if (!D || !D->Active() || D->RecNo() < 0 || !F || F->IsNull())
        return;
    ShowCellPopup(CellPopup, this, F->AsString(), TheGrid->viewport()->mapToGlobal(Pos));
}
