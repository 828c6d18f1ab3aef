/*
 * Shows the configuration dialog: three tab pages of captions, edits and lists, built in the
 * constructor and filled from Db().Config in FormCreate. Ok validates the controls. On the first
 * bad value it switches to that value's page, focuses the control and throws an Exception.
 * Otherwise it builds a new record over the current one, places it in Db().Config and writes it
 * through a config table. If the write fails, the old record and the per-user settings are put
 * back and the error is rethrown. Cancel and Esc close with mrCancel without changing anything.
 */
#include "ui/windows/FormConfiguration.h"
#include "ui/base/Guard.h"

#include "data/ConfigTable.h"
#include "data/Global.h"
#include "data/Settings.h"
#include "data/db/Exceptions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// In every Yes/No list, index 0 is No and index 1 is Yes; SelectBool and the Yes lambda in
// RecordFromControls both rely on this order.
const QStringList NoYes = {QStringLiteral("No"), QStringLiteral("Yes")};

// The per-user values of a record, as WriteConfig stores them.
void WriteUserSettings(const TConfigRec &R)
{
    // Called only from the failure path of btnOkClick, with the old record, to undo the per-user
    // values.
    WriteUseLegacyFind(R.UseLegacyFind);
    WriteCheckForUpdatesFrequency(R.CheckForUpdatesFrequency);
    WriteDatabaseBackupsToKeep(R.DatabaseBackupsToKeep);
    WriteOfficePackage(R.OfficePackage);
    WriteRunningOnAMac(R.RunningOnAMac);
    WriteDisableMinimizeOnMac(R.DisableMinimizeOnMac);
    WriteCursorOnExpressionsOpen(R.CursorOnExpressionsOpen);
    WriteCheckForNewsFrequency(R.CheckForNewsFrequency);
    WriteDatabaseVersionForNewDatabases(R.DatabaseVersionForNewDatabases);
    WriteDoExpressionCount(R.DoExpressionCountInGlossaryIndex);
    WriteEnableQuickEditing(R.EnableQuickEditingInGrids);
}

void SelectNumber(QComboBox *Combo, int Value)
{
    // Matches an entry whose text is exactly the decimal value. A value that is not in the list,
    // such as 45 for the updates frequency, gives index -1, which leaves the list without a
    // choice; ValidateInput later refuses that.
    Combo->setCurrentIndex(Combo->findText(QString::number(Value), Qt::MatchExactly));
}

void SelectPosition(QComboBox *Combo, int Position)
{
    // A stored position outside the list leaves it without a choice. For example, OfficePackage 3
    // with three entries gives -1 rather than an out-of-range index.
    Combo->setCurrentIndex(Position >= 0 && Position < Combo->count() ? Position : -1);
}

void SelectBool(QComboBox *Combo, bool Value)
{
    // Never leaves the list without a choice, so ValidateInput has nothing to check for Yes/No
    // lists.
    Combo->setCurrentIndex(Value ? 1 : 0);
}

} // namespace

// Parses the trimmed text as base-10. Value is set only on success, so a caller's variable is
// untouched on failure. " 12 " with 7..20 gives 12; "21", "12.5" and "" all return false.
bool WholeNumberInRange(const QString &Text, int Low, int High, int &Value)
{
    bool Ok = false;
    const int N = Text.trimmed().toInt(&Ok, 10);
    if (!Ok || N < Low || N > High)
        return false;
    Value = N;
    return true;
}

TfrmConfiguration::TfrmConfiguration() : TfrmBase(QStringLiteral("frmConfiguration"))
{
    SetCaption(QStringLiteral("Configuration"));
    // The base form's toolbar is not used by this dialog.
    ToolBarBase->hide();

    auto *Outer = new QVBoxLayout(Client());
    Outer->setContentsMargins(8, 8, 8, 8);
    PageControl1 = new QTabWidget(Client());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Outer->addWidget(PageControl1, 1);

    // AddPage replaces L with the new page's layout, so the AddLabel, AddEdit and AddCombo calls
    // that follow it land on that page.
    QVBoxLayout *L = nullptr;

    AddPage(tabDatabaseConfigs, "tabDatabaseConfigs", QStringLiteral("Database Configs"), L);
    AddLabel(tabDatabaseConfigs, L, "lblDefaultGridFontSize", QStringLiteral("Default Grid Font Size"), false);
    edtDefaultGridFontSize = AddEdit(tabDatabaseConfigs, L, "edtDefaultGridFontSize");
    AddLabel(tabDatabaseConfigs, L, "lblDefaultExpressionColWidth", QStringLiteral("Default Expression Column Width"),
             false);
    edtDefaultExpressionColWidth = AddEdit(tabDatabaseConfigs, L, "edtDefaultExpressionColWidth");
    AddLabel(tabDatabaseConfigs, L, "lblDefaultExpressionRowHeight", QStringLiteral("Default Expression Row Height"),
             false);
    // Row heights are matched by their text, so the stored value must be 1 to 4 to be selected.
    cmbDefaultExpressionRowHeight =
        AddCombo(tabDatabaseConfigs, L, "cmbDefaultExpressionRowHeight",
                 {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    AddLabel(tabDatabaseConfigs, L, "lblCheckForDuplicateExpressions",
             QStringLiteral("Check For Duplicate Expressions When Saving?"), false);
    cmbCheckForDuplicateExpressions = AddCombo(tabDatabaseConfigs, L, "cmbCheckForDuplicateExpressions", NoYes);
    AddLabel(tabDatabaseConfigs, L, "lblCheckForDuplicateExpressions2",
             QStringLiteral("NOTE: If Yes, then duplicate records will not be saved if already existing.  Setting this "
                            "to Yes will cause Quovadrel to slow when saving.  This slow down will only be noticed when "
                            "importing."),
             true);
    AddLabel(tabDatabaseConfigs, L, "lblChooseFontStylesByLanguage", QStringLiteral("Choose Font Styles By Language?"),
             false);
    cmbChooseFontStylesByLanguage = AddCombo(tabDatabaseConfigs, L, "cmbChooseFontStylesByLanguage", NoYes);
    lblUnlimitedFieldWidth = AddLabel(tabDatabaseConfigs, L, "lblUnlimitedFieldWidth",
                                      QStringLiteral("Allow Unlimited Field Width In Expressions?"), false);
    cmbUnlimitedFieldWidth = AddCombo(tabDatabaseConfigs, L, "cmbUnlimitedFieldWidth", NoYes);
    lblUnlimitedFieldWidth2 = AddLabel(
        tabDatabaseConfigs, L, "lblUnlimitedFieldWidth2",
        QStringLiteral("NOTE: If Yes, you will have the option when creating a new glossary to have unlimited field "
                       "width.  Using unlimited field width on a glossary will take up more storage space and also "
                       "yield slower search times."),
        true);
    // The stretch keeps the controls packed at the top of the page.
    L->addStretch(1);

    AddPage(tabUserConfigs1, "tabUserConfigs1", QStringLiteral("User Configs 1"), L);
    AddLabel(tabUserConfigs1, L, "lblLegacyFind",
             QStringLiteral("Use Legacy Find Method In Glossary Index And Expressions?"), false);
    cmbLegacyFind = AddCombo(tabUserConfigs1, L, "cmbLegacyFind", NoYes);
    AddLabel(tabUserConfigs1, L, "lblLegacyFind2",
             QStringLiteral("NOTE: If Yes, then the Ctrl+F Find in Glossary Index and Expressions will be the same as "
                            "in the previous version of Quovadrel.  It will find the closest match on the Glossary "
                            "Name in the Glossary Index.  It will find the closest match on the sorted lanuage in "
                            "Expressions.  If No, then the Ctrl+F Find will search through the whole grid for an exact "
                            "match.  You will also have the option to F3 Find Again to find the next match."),
             true);
    AddLabel(tabUserConfigs1, L, "lblLegacyFind3",
             QStringLiteral("NOTE 2: If Yes, then finding in unicode languages will be unreliable."), true);
    AddLabel(tabUserConfigs1, L, "lblCheckForUpdatesFrequency", QStringLiteral("Check For Updates Frequency (in days)"),
             false);
    cmbCheckForUpdatesFrequency =
        AddCombo(tabUserConfigs1, L, "cmbCheckForUpdatesFrequency",
                 {QStringLiteral("0"), QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("90"),
                  QStringLiteral("180"), QStringLiteral("360")});
    AddLabel(tabUserConfigs1, L, "lblCheckForUpdatesFrequency2",
             QStringLiteral("NOTE:  0 means do not check - not recommended."), true);
    AddLabel(tabUserConfigs1, L, "lblNumDbBackupsToKeep",
             QStringLiteral("Number Of Database Backups To Keep (backups occur upon program exit)"), false);
    edtNumDbBackupsToKeep = AddEdit(tabUserConfigs1, L, "edtNumDbBackupsToKeep");
    AddLabel(tabUserConfigs1, L, "lblNumDbBackupsToKeep2", QStringLiteral("NOTE:  0 means do not backup - not recommended."),
             true);
    AddLabel(tabUserConfigs1, L, "lblOfficePackage", QStringLiteral("Office Package"), false);
    cmbOfficePackage =
        AddCombo(tabUserConfigs1, L, "cmbOfficePackage",
                 {QStringLiteral("None"), QStringLiteral("Microsoft Office"), QStringLiteral("Open Office")});
    AddLabel(tabUserConfigs1, L, "lblRunningOnAMac", QStringLiteral("Running Quovadrel On A Mac Via Crossover?"), false);
    cmbRunningOnAMac = AddCombo(tabUserConfigs1, L, "cmbRunningOnAMac", NoYes);
    lblMacDisableMinimize = AddLabel(tabUserConfigs1, L, "lblMacDisableMinimize", QStringLiteral("Disable Minimize?"), false);
    cmbMacDisableMinimize = AddCombo(tabUserConfigs1, L, "cmbMacDisableMinimize", NoYes);
    L->addStretch(1);

    AddPage(TabSheet2, "TabSheet2", QStringLiteral("User Configs 2"), L);
    AddLabel(TabSheet2, L, "lblHasCursorOnExpressionsOpen",
             QStringLiteral("When Opening Expressions, Which Should Have The Cursor Initially?"), false);
    cmbHasCursorOnExpressionsOpen =
        AddCombo(TabSheet2, L, "cmbHasCursorOnExpressionsOpen",
                 {QStringLiteral("The Expressions Grid"), QStringLiteral("The Search Text Field")});
    AddLabel(TabSheet2, L, "lblCheckForNewsFrequency", QStringLiteral("Check For News Frequency (in days)"), false);
    cmbCheckForNewsFrequency = AddCombo(TabSheet2, L, "cmbCheckForNewsFrequency",
                                        {QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("14"),
                                         QStringLiteral("21"), QStringLiteral("28")});
    AddLabel(TabSheet2, L, "lblDbVersionForNewDbs", QStringLiteral("Database Version For New Databases"), false);
    // This list is selected by position, not by text, so a stored version of 0 shows "1" and a
    // stored version of 1 shows "2".
    cmbDbVersionForNewDbs = AddCombo(TabSheet2, L, "cmbDbVersionForNewDbs", {QStringLiteral("1"), QStringLiteral("2")});
    AddLabel(TabSheet2, L, "lblDbVersionForNewDbs2",
             QStringLiteral("NOTE: The version 2 databases have much higher field width capability than version 1:  "
                            "version 1 databases can only have field widths up to 255 characters (unless unlimited "
                            "field widths are turned on).  Version 1 databases have extension .qvdl while version 2 "
                            "databases have extension .qvdl2."),
             true);
    AddLabel(TabSheet2, L, "lblDoExpCountInGlosIndex", QStringLiteral("Do Expression Count In Glossary Index?"), false);
    cmbDoExpCountInGlosIndex = AddCombo(TabSheet2, L, "cmbDoExpCountInGlosIndex", NoYes);
    AddLabel(TabSheet2, L, "lblGridQuickEditing", QStringLiteral("Enable Quick Editing In The Grids?"), false);
    cmbGridQuickEditing = AddCombo(TabSheet2, L, "cmbGridQuickEditing", NoYes);
    L->addStretch(1);

    auto *Buttons = new QHBoxLayout();
    Buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), Client());
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Saves Your Configuration Changes"));
    btnOk->setFixedSize(93, 37);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Client());
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancels Your Configuration Changes"));
    btnCancel->setFixedSize(93, 37);
    Buttons->addWidget(btnOk);
    Buttons->addSpacing(16);
    Buttons->addWidget(btnCancel);
    Buttons->addStretch(1);
    Outer->addLayout(Buttons);
    ConnectGuarded(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // Ok is the default button and Cancel the cancel button; Esc is also handled in FormKeyDown.
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);

    // Only a choice made by the user, never the filling of the list, runs the handler.
    ConnectGuarded(cmbRunningOnAMac, &QComboBox::activated, this, [this] { cmbRunningOnAMacChange(); });

    // Only the starting size; FormShow later adds whatever height the notes still need.
    resize(620, 600);
}

// Creates the tab page and its layout with 4-pixel spacing. Both are handed back through the
// reference parameters.
QWidget *TfrmConfiguration::AddPage(QWidget *&Page, const char *Name, const QString &Caption, QVBoxLayout *&Layout)
{
    Page = new QWidget(PageControl1);
    Page->setObjectName(QLatin1String(Name));
    Layout = new QVBoxLayout(Page);
    Layout->setSpacing(4);
    PageControl1->addTab(Page, Caption);
    return Page;
}

QLabel *TfrmConfiguration::AddLabel(QWidget *Page, QVBoxLayout *Layout, const char *Name, const QString &Caption,
                                    bool Note)
{
    auto *Label = new QLabel(Caption, Page);
    Label->setObjectName(QLatin1String(Name));
    Label->setTextFormat(Qt::PlainText);
    Label->setWordWrap(Note);
    // A 6-pixel gap comes before each caption except the first on a page. Notes get no gap, so a
    // note stays close to the control it explains.
    if (!Layout->isEmpty() && !Note)
        Layout->addSpacing(6);
    Layout->addWidget(Label);
    return Label;
}

QComboBox *TfrmConfiguration::AddCombo(QWidget *Page, QVBoxLayout *Layout, const char *Name, const QStringList &Items)
{
    auto *Combo = new QComboBox(Page);
    Combo->setObjectName(QLatin1String(Name));
    Combo->setEditable(false);
    Combo->addItems(Items);
    // Each list is as wide as its longest entry and is left-aligned, so it does not stretch across
    // the page.
    Combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Layout->addWidget(Combo, 0, Qt::AlignLeft);
    return Combo;
}

QLineEdit *TfrmConfiguration::AddEdit(QWidget *Page, QVBoxLayout *Layout, const char *Name)
{
    auto *Edit = new QLineEdit(Page);
    Edit->setObjectName(QLatin1String(Name));
    Edit->setFixedWidth(80);
    Layout->addWidget(Edit, 0, Qt::AlignLeft);
    return Edit;
}

void TfrmConfiguration::FormCreate()
{
    TfrmBase::FormCreate();
    // Key preview lets FormKeyDown see Esc before the focused control does.
    SetKeyPreview(true);
    PageControl1->setCurrentIndex(0);
    FillControls();
}

void TfrmConfiguration::FillControls()
{
    // All values come from the in-memory Db().Config record, not from the table.
    const TConfigRec &R = Db().Config;
    edtDefaultGridFontSize->setText(QString::number(R.DefaultGridFontSize));
    edtDefaultExpressionColWidth->setText(QString::number(R.DefaultExpressionColumnWidth));
    edtNumDbBackupsToKeep->setText(QString::number(R.DatabaseBackupsToKeep));

    SelectNumber(cmbDefaultExpressionRowHeight, R.DefaultExpressionRowHeight);
    SelectNumber(cmbCheckForUpdatesFrequency, R.CheckForUpdatesFrequency);
    SelectNumber(cmbCheckForNewsFrequency, R.CheckForNewsFrequency);

    SelectBool(cmbCheckForDuplicateExpressions, R.CheckForDuplicateExpressions);
    SelectBool(cmbChooseFontStylesByLanguage, R.ChooseFontStylesByLanguage);
    SelectBool(cmbUnlimitedFieldWidth, R.UnlimitedFieldWidth);
    SelectBool(cmbLegacyFind, R.UseLegacyFind);
    SelectBool(cmbRunningOnAMac, R.RunningOnAMac);
    SelectBool(cmbMacDisableMinimize, R.DisableMinimizeOnMac);
    SelectBool(cmbDoExpCountInGlosIndex, R.DoExpressionCountInGlossaryIndex);
    SelectBool(cmbGridQuickEditing, R.EnableQuickEditingInGrids);

    SelectPosition(cmbOfficePackage, R.OfficePackage);
    SelectPosition(cmbHasCursorOnExpressionsOpen, R.CursorOnExpressionsOpen);
    SelectPosition(cmbDbVersionForNewDbs, R.DatabaseVersionForNewDatabases);

    // The Disable Minimize choice can be changed only while Running On A Mac is Yes. A stored Yes
    // stays shown even when disabled.
    cmbMacDisableMinimize->setEnabled(R.RunningOnAMac);
    lblMacDisableMinimize->setEnabled(R.RunningOnAMac);

    // For an SQLite database the three unlimited-field-width controls are hidden.
    // RecordFromControls still reads the hidden list, so its loaded value is written back
    // unchanged.
    const bool Version2 = Db().IsSQLite();
    for (QWidget *W : {static_cast<QWidget *>(cmbUnlimitedFieldWidth), static_cast<QWidget *>(lblUnlimitedFieldWidth),
                       static_cast<QWidget *>(lblUnlimitedFieldWidth2)})
        W->setVisible(!Version2);
}

void TfrmConfiguration::FormShow()
{
    // A non-modal dialog keeps its size.
    if (!IsModal())
        return;
    // A wrapped note does not raise its page's minimum height: the dialog grows until
    // the tallest page has room for every line of its notes at the page's width.
    const int Width = PageControl1->currentWidget()->width();
    // Missing is the largest shortfall over all pages, and it never goes below 0. For example, if
    // the current page is 400 high and one page needs 460 at that width, the dialog grows by 60.
    int Missing = 0;
    for (int I = 0; I < PageControl1->count(); ++I) {
        const QWidget *Page = PageControl1->widget(I);
        Missing = std::max(Missing, Page->layout()->totalHeightForWidth(Width) - PageControl1->currentWidget()->height());
    }
    QWidget *Host = HostWindow();
    // A fixed frame: the dialog is not resized by the user.
    Host->setFixedSize(Host->width(), Host->height() + Missing);
}

bool TfrmConfiguration::FormKeyDown(QKeyEvent *Key)
{
    // Only a plain Esc is consumed, by clicking Cancel. Any other key returns false and goes on to
    // the control.
    if (Key->key() == Qt::Key_Escape && Key->modifiers() == Qt::NoModifier) {
        btnCancel->click();
        return true;
    }
    return false;
}

void TfrmConfiguration::cmbRunningOnAMacChange()
{
    // Index 1 is Yes.
    const bool Mac = cmbRunningOnAMac->currentIndex() == 1;
    cmbMacDisableMinimize->setEnabled(Mac);
    lblMacDisableMinimize->setEnabled(Mac);
    // Choosing No also resets Disable Minimize to No.
    if (!Mac)
        cmbMacDisableMinimize->setCurrentIndex(0);
}

// Never returns: after showing the user where the problem is, it throws, so the caller's remaining
// checks and the saving are skipped.
void TfrmConfiguration::Refuse(QWidget *Page, QWidget *Control, const QString &Message)
{
    PageControl1->setCurrentWidget(Page);
    Control->setFocus();
    if (auto *Edit = qobject_cast<QLineEdit *>(Control))
        Edit->selectAll();
    throw Exception(Message);
}

void TfrmConfiguration::ValidateInput()
{
    int N = 0;
    // The checks run in order, and only the first failing one is reported. N is only needed
    // because WholeNumberInRange requires an output variable.
    if (!WholeNumberInRange(edtDefaultGridFontSize->text(), 7, 20, N))
        Refuse(tabDatabaseConfigs, edtDefaultGridFontSize,
               QStringLiteral("Default Grid Font Size Must Be A Whole Number Between 7 and 20"));
    if (!WholeNumberInRange(edtDefaultExpressionColWidth->text(), 5, 50, N))
        Refuse(tabDatabaseConfigs, edtDefaultExpressionColWidth,
               QStringLiteral("Default Expression Column Width Must Be A Whole Number Between 5 and 50"));
    if (!WholeNumberInRange(edtNumDbBackupsToKeep->text(), MinDatabaseBackupsToKeep, MaxDatabaseBackupsToKeep, N))
        Refuse(tabUserConfigs1, edtNumDbBackupsToKeep,
               QStringLiteral("Number Of Database Backups To Keep Must Be A Whole Number Between 0 and 10"));

    // A list left without a choice (a stored value that none of its entries has).
    const struct {
        QWidget *Page;
        QComboBox *Combo;
        const char *Name;
    } Lists[] = {
        {tabDatabaseConfigs, cmbDefaultExpressionRowHeight, "Default Expression Row Height"},
        {tabUserConfigs1, cmbCheckForUpdatesFrequency, "Check For Updates Frequency"},
        {tabUserConfigs1, cmbOfficePackage, "Office Package"},
        {TabSheet2, cmbHasCursorOnExpressionsOpen, "Cursor On Opening Expressions"},
        {TabSheet2, cmbCheckForNewsFrequency, "Check For News Frequency"},
        {TabSheet2, cmbDbVersionForNewDbs, "Database Version For New Databases"},
    };
    // Only the number and position lists can be without a choice; the Yes/No lists always have
    // one.
    for (const auto &L : Lists)
        if (L.Combo->currentIndex() < 0)
            Refuse(L.Page, L.Combo,
                   QLatin1String(L.Name) + QStringLiteral(" Must Be Chosen From Its List"));
}

TConfigRec TfrmConfiguration::RecordFromControls(const TConfigRec &Base) const
{
    // Starting from Base keeps every field this form does not show.
    TConfigRec R = Base;
    int N = 0;
    // An edit replaces its field only when the text is a whole number in range; otherwise the old
    // value stays. After ValidateInput every edit passes.
    if (WholeNumberInRange(edtDefaultGridFontSize->text(), 7, 20, N))
        R.DefaultGridFontSize = N;
    if (WholeNumberInRange(edtDefaultExpressionColWidth->text(), 5, 50, N))
        R.DefaultExpressionColumnWidth = N;
    if (WholeNumberInRange(edtNumDbBackupsToKeep->text(), MinDatabaseBackupsToKeep, MaxDatabaseBackupsToKeep, N))
        R.DatabaseBackupsToKeep = N;
    // Takes the entry's text as the number. For example, "90" in the updates list gives 90. With
    // no choice, or text that does not parse, the old value is kept.
    const auto Number = [](const QComboBox *Combo, int Old) {
        bool Ok = false;
        const int V = Combo->currentText().toInt(&Ok);
        return Combo->currentIndex() >= 0 && Ok ? V : Old;
    };
    // Stores the entry's index, 0-based, as the value; with no choice the old value is kept.
    const auto Position = [](const QComboBox *Combo, int Old) {
        return Combo->currentIndex() >= 0 ? Combo->currentIndex() : Old;
    };
    // No choice (-1) counts as No.
    const auto Yes = [](const QComboBox *Combo) { return Combo->currentIndex() == 1; };

    R.DefaultExpressionRowHeight = Number(cmbDefaultExpressionRowHeight, R.DefaultExpressionRowHeight);
    R.CheckForUpdatesFrequency = Number(cmbCheckForUpdatesFrequency, R.CheckForUpdatesFrequency);
    R.CheckForNewsFrequency = Number(cmbCheckForNewsFrequency, R.CheckForNewsFrequency);

    R.UnlimitedFieldWidth = Yes(cmbUnlimitedFieldWidth);
    R.CheckForDuplicateExpressions = Yes(cmbCheckForDuplicateExpressions);
    R.ChooseFontStylesByLanguage = Yes(cmbChooseFontStylesByLanguage);
    R.UseLegacyFind = Yes(cmbLegacyFind);
    R.RunningOnAMac = Yes(cmbRunningOnAMac);
    R.DisableMinimizeOnMac = Yes(cmbMacDisableMinimize);
    R.DoExpressionCountInGlossaryIndex = Yes(cmbDoExpCountInGlosIndex);
    R.EnableQuickEditingInGrids = Yes(cmbGridQuickEditing);

    R.OfficePackage = Position(cmbOfficePackage, R.OfficePackage);
    R.CursorOnExpressionsOpen = Position(cmbHasCursorOnExpressionsOpen, R.CursorOnExpressionsOpen);
    R.DatabaseVersionForNewDatabases = Position(cmbDbVersionForNewDbs, R.DatabaseVersionForNewDatabases);
    return R;
}

void TfrmConfiguration::btnOkClick()
{
    // Throws before anything is changed when an input is refused.
    ValidateInput();
    const TConfigRec Saved = Db().Config;
    // The new record is placed in Db().Config before the table is written, and Saved keeps the old
    // one for the failure path.
    Db().Config = RecordFromControls(Saved);
    try {
        auto Config = MakeTable<TConfigTable>(Db());
        Config->WriteConfig();
    } catch (...) {
        // CONFIG is written in one transaction, after the user's values: put those back too.
        Db().Config = Saved;
        // An error while restoring is swallowed so that the rethrow below passes on the original
        // write error.
        try {
            WriteUserSettings(Saved);
        } catch (...) {
        }
        throw;
    }
    // The dialog closes with mrOk only after the write has succeeded.
    SetModalResult(mrOk);
}

void TfrmConfiguration::btnCancelClick()
{
    // Nothing is written, and the control values are discarded.
    SetModalResult(mrCancel);
}
