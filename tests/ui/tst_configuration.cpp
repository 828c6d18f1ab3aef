// The Configuration dialog on a real database: its controls and captions, filling
// from the database's configuration record, OK writing CONFIG and the user settings, Cancel and Escape
// writing nothing, the checks of the entered values, and a failed write.

#include "tests/common/TestData.h"
#include "tests/common/DatabaseHost.h"
#include "tests/common/MainWindowFixture.h"

#include "data/ConfigTable.h"
#include "data/Func.h"
#include "data/Global.h"
#include "data/Settings.h"
#include "data/db/DbDataSet.h"
#include "ui/windows/FormConfiguration.h"
#include "ui/shell/FormMain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

QString ConfigValue(const QString &Key)
{
    TDbQuery Q(TestDb().Connection.get());
    Q.SetSQL(QStringLiteral("select cConfigValue from CONFIG where cConfigName = :K"));
    Q.ParamByName(QStringLiteral("K")).DataType = TFieldType::ftWideString;
    Q.ParamByName(QStringLiteral("K")).Value = Key;
    Q.Open();
    return Q.IsEmpty() ? QStringLiteral("<none>") : Q.Fields(0)->AsString();
}

// Counts every CONFIG row. The tests expect 0 while nothing has been saved, and 7 after a
// successful OK: one row for each database-level value the dialog writes.
int ConfigRows()
{
    return Scalar(QStringLiteral("select count(*) from CONFIG")).toInt();
}

// The stored text of a user setting, "<none>" when absent.
QString RawSetting(const QString &Name)
{
    QSettings S(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE"));
    return S.contains(Name) ? S.value(Name).toString() : QStringLiteral("<none>");
}

// The user settings the dialog writes, in a fixed order. That order is the order of
// RawUserSettings, which is compared line by line against the literal list in
// okWritesTheRecordConfigAndUserSettings.
QStringList UserSettingNames()
{
    return {RegName::UseLegacyFind,
            RegName::CheckForUpdatesFrequency,
            RegName::DatabaseBackupsToKeep,
            RegName::OfficePackage,
            RegName::RunningOnAMac,
            RegName::DisableMinimizeOnMac,
            RegName::CursorOnExpressionsOpen,
            RegName::CheckForNewsFrequency,
            RegName::DatabaseVersionForNewDatabases,
            RegName::DoExpressionCount,
            RegName::EnableQuickEditing};
}

QStringList RawUserSettings()
{
    QStringList R;
    for (const QString &N : UserSettingNames())
        R << N + QLatin1Char('=') + RawSetting(N);
    return R;
}

// Compares two configuration records field by field over exactly the fields named here. A field of
// TConfigRec that is not named is not compared, so a new field needs a line here before the tests
// can see changes to it.
bool SameRecord(const TConfigRec &A, const TConfigRec &B)
{
    return A.UnlimitedFieldWidth == B.UnlimitedFieldWidth && A.DefaultGridFontSize == B.DefaultGridFontSize
           && A.DefaultExpressionColumnWidth == B.DefaultExpressionColumnWidth
           && A.DefaultExpressionRowHeight == B.DefaultExpressionRowHeight && A.UseLegacyFind == B.UseLegacyFind
           && A.CheckForDuplicateExpressions == B.CheckForDuplicateExpressions
           && A.MultiGlossarySearchGlosNums == B.MultiGlossarySearchGlosNums
           && A.CheckForUpdatesFrequency == B.CheckForUpdatesFrequency
           && A.DatabaseBackupsToKeep == B.DatabaseBackupsToKeep && A.OfficePackage == B.OfficePackage
           && A.RunningOnAMac == B.RunningOnAMac && A.DisableMinimizeOnMac == B.DisableMinimizeOnMac
           && A.ChooseFontStylesByLanguage == B.ChooseFontStylesByLanguage
           && A.CursorOnExpressionsOpen == B.CursorOnExpressionsOpen
           && A.CheckForNewsFrequency == B.CheckForNewsFrequency
           && A.DatabaseVersionForNewDatabases == B.DatabaseVersionForNewDatabases
           && A.DoExpressionCountInGlossaryIndex == B.DoExpressionCountInGlossaryIndex
           && A.EnableQuickEditingInGrids == B.EnableQuickEditingInGrids;
}

// The texts of a combo box's items in list order, so the choices and their order can be compared
// in one step.
QStringList Items(const QComboBox *C)
{
    QStringList R;
    for (int I = 0; I < C->count(); ++I)
        R << C->itemText(I);
    return R;
}

// Returns the configuration form inside a modal widget, or null when the widget is null or holds
// no such form. WhenModal callbacks use the null result to ignore any other modal window they are
// handed.
TfrmConfiguration *ConfigurationIn(QWidget *Modal)
{
    return Modal ? Modal->findChild<TfrmConfiguration *>() : nullptr;
}

} // namespace

// Each test starts from cleared user settings and a fresh database (see init). TearDown runs after
// every test.
class TestConfiguration : public TMainWindowFixture<> {
    Q_OBJECT

    void OpenMain()
    {
        // Shows the main window and opens the test database in it. The QCOMPARE confirms the open
        // took effect before the test goes on to rely on TestDb().
        ShowMainWindow(QSize(900, 600));
        Main->OpenDatabase(DbFile, false);
        QCOMPARE(TestDb().FileName, DbFile);
    }
    // A dialog shown on its own (not modal), active, so that focus can be checked.
    TFormPtr<TfrmConfiguration> ShownDialog()
    {
        // The dialog is shown without a modal loop, so the test keeps control after clicking OK
        // and can inspect the page, focus and selection the dialog leaves.
        auto Dlg = MakeForm<TfrmConfiguration>();
        Dlg->show();
        QApplication::setActiveWindow(Dlg.get());
        // Only warns here: if the window never becomes active, the later focus checks fail with a
        // clearer message than a failure at this point would give.
        if (!QTest::qWaitForWindowActive(Dlg.get()))
            qWarning("dialog not active");
        return Dlg;
    }
    static void Choose(QComboBox *C, const QString &Text)
    {
        // findText returns -1 for a text that is not in the list, and index -1 leaves the combo
        // box with no current item. A misspelt choice therefore shows up as a refused or empty
        // value, not as a silent default.
        C->setCurrentIndex(C->findText(Text, Qt::MatchExactly));
    }

private slots:
    void init()
    {
        QSettings(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE")).clear();
        StartTest(QStringLiteral("Settings.qvdl2"));
        UseDatabaseHost();
    }

    // Pairs with init: every test ends with TearDown, even after a failing check.
    void cleanup() { TearDown(); }

    // Builds the dialog without showing it and checks its static makeup: caption, name, help
    // context, tabs in order, buttons, the choices of each list and the page each control sits on.
    void controlsAndCaptions()
    {
        auto Dlg = MakeForm<TfrmConfiguration>();
        QCOMPARE(Dlg->Caption(), QStringLiteral("Configuration"));
        QCOMPARE(Dlg->Name(), QStringLiteral("frmConfiguration"));
        QCOMPARE(Dlg->HelpContext(), 60);
        QVERIFY(Dlg->ToolBarBase->isHidden());
        QCOMPARE(Dlg->PageControl1->count(), 3);
        QCOMPARE(Dlg->PageControl1->currentIndex(), 0);
        QCOMPARE(Dlg->PageControl1->tabText(0), QStringLiteral("Database Configs"));
        QCOMPARE(Dlg->PageControl1->tabText(1), QStringLiteral("User Configs 1"));
        QCOMPARE(Dlg->PageControl1->tabText(2), QStringLiteral("User Configs 2"));
        QCOMPARE(Dlg->PageControl1->widget(0), Dlg->tabDatabaseConfigs);
        QCOMPARE(Dlg->PageControl1->widget(1), Dlg->tabUserConfigs1);
        QCOMPARE(Dlg->PageControl1->widget(2), Dlg->TabSheet2);
        QCOMPARE(Dlg->btnOk->text(), QStringLiteral("&Ok"));
        QCOMPARE(Dlg->btnOk->toolTip(), QStringLiteral("Saves Your Configuration Changes"));
        QCOMPARE(Dlg->btnCancel->text(), QStringLiteral("&Cancel"));
        QCOMPARE(Dlg->btnCancel->toolTip(), QStringLiteral("Cancels Your Configuration Changes"));

        // Shared item list for the many two-choice questions; "No" must come first, since the
        // stored flag is shown through these texts.
        const QStringList NoYes = {QStringLiteral("No"), QStringLiteral("Yes")};
        const struct {
            QComboBox *Combo;
            QWidget *Page;
            QStringList Items;
        } Lists[] = {
            {Dlg->cmbDefaultExpressionRowHeight, Dlg->tabDatabaseConfigs, {"1", "2", "3", "4"}},
            {Dlg->cmbCheckForDuplicateExpressions, Dlg->tabDatabaseConfigs, NoYes},
            {Dlg->cmbChooseFontStylesByLanguage, Dlg->tabDatabaseConfigs, NoYes},
            {Dlg->cmbUnlimitedFieldWidth, Dlg->tabDatabaseConfigs, NoYes},
            {Dlg->cmbLegacyFind, Dlg->tabUserConfigs1, NoYes},
            {Dlg->cmbCheckForUpdatesFrequency, Dlg->tabUserConfigs1, {"0", "30", "60", "90", "180", "360"}},
            {Dlg->cmbOfficePackage, Dlg->tabUserConfigs1, {"None", "Microsoft Office", "Open Office"}},
            {Dlg->cmbRunningOnAMac, Dlg->tabUserConfigs1, NoYes},
            {Dlg->cmbMacDisableMinimize, Dlg->tabUserConfigs1, NoYes},
            {Dlg->cmbHasCursorOnExpressionsOpen, Dlg->TabSheet2, {"The Expressions Grid", "The Search Text Field"}},
            {Dlg->cmbCheckForNewsFrequency, Dlg->TabSheet2, {"0", "7", "14", "21", "28"}},
            {Dlg->cmbDbVersionForNewDbs, Dlg->TabSheet2, {"1", "2"}},
            {Dlg->cmbDoExpCountInGlosIndex, Dlg->TabSheet2, NoYes},
            {Dlg->cmbGridQuickEditing, Dlg->TabSheet2, NoYes},
        };
        // Each list must be read-only, hold exactly the given items in that order, and lie
        // somewhere inside its page. The object name in the message tells which list failed.
        for (const auto &L : Lists) {
            QVERIFY2(!L.Combo->isEditable(), qPrintable(L.Combo->objectName()));
            QCOMPARE(Items(L.Combo), L.Items);
            QVERIFY2(L.Page->isAncestorOf(L.Combo), qPrintable(L.Combo->objectName()));
        }
        QVERIFY(Dlg->tabDatabaseConfigs->isAncestorOf(Dlg->edtDefaultGridFontSize));
        QVERIFY(Dlg->tabDatabaseConfigs->isAncestorOf(Dlg->edtDefaultExpressionColWidth));
        // The backups edit is on page 1, which is why checksTheEnteredValues expects tab 1 to be
        // shown after a refused backups value.
        QVERIFY(Dlg->tabUserConfigs1->isAncestorOf(Dlg->edtNumDbBackupsToKeep));

        // Collects the text of every label anywhere in the dialog. The loop below checks that each
        // text is present, not which page it is on.
        QStringList Texts;
        for (const QLabel *L : Dlg->findChildren<QLabel *>())
            Texts << L->text();
        // Each listed text must match one label's whole text exactly, so a one-character change in
        // a note fails here and names that note.
        for (const char *Text :
             {"Default Grid Font Size", "Default Expression Column Width", "Default Expression Row Height",
              "Check For Duplicate Expressions When Saving?",
              "NOTE: If Yes, then duplicate records will not be saved if already existing.  Setting this to Yes will "
              "cause Quovadrel to slow when saving.  This slow down will only be noticed when importing.",
              "Choose Font Styles By Language?", "Allow Unlimited Field Width In Expressions?",
              "NOTE: If Yes, you will have the option when creating a new glossary to have unlimited field width.  "
              "Using unlimited field width on a glossary will take up more storage space and also yield slower search "
              "times.",
              "Use Legacy Find Method In Glossary Index And Expressions?",
              "NOTE: If Yes, then the Ctrl+F Find in Glossary Index and Expressions will be the same as in the "
              "previous version of Quovadrel.  It will find the closest match on the Glossary Name in the Glossary "
              "Index.  It will find the closest match on the sorted lanuage in Expressions.  If No, then the Ctrl+F "
              "Find will search through the whole grid for an exact match.  You will also have the option to F3 Find "
              "Again to find the next match.",
              "NOTE 2: If Yes, then finding in unicode languages will be unreliable.",
              "Check For Updates Frequency (in days)", "NOTE:  0 means do not check - not recommended.",
              "Number Of Database Backups To Keep (backups occur upon program exit)",
              "NOTE:  0 means do not backup - not recommended.", "Office Package",
              "Running Quovadrel On A Mac Via Crossover?", "Disable Minimize?",
              "When Opening Expressions, Which Should Have The Cursor Initially?",
              "Check For News Frequency (in days)", "Database Version For New Databases",
              "NOTE: The version 2 databases have much higher field width capability than version 1:  version 1 "
              "databases can only have field widths up to 255 characters (unless unlimited field widths are turned "
              "on).  Version 1 databases have extension .qvdl while version 2 databases have extension .qvdl2.",
              "Do Expression Count In Glossary Index?", "Enable Quick Editing In The Grids?"})
            QVERIFY2(Texts.contains(QString::fromUtf8(Text)), Text);
        // These two labels are checked by name because other tests hide them or switch them off,
        // and those tests need the right widgets.
        QCOMPARE(Dlg->lblUnlimitedFieldWidth->text(), QStringLiteral("Allow Unlimited Field Width In Expressions?"));
        QCOMPARE(Dlg->lblMacDisableMinimize->text(), QStringLiteral("Disable Minimize?"));
    }

    // Three records. "all on" uses the last item of each list: office 2 shows the third item. "all
    // off" uses the first items. The third row uses values no list contains (row height 7, 45
    // days, 3 days, office 5), so each list must end with no current item, shown as empty text.
    void fillsTheControlsFromTheRecord_data()
    {
        QTest::addColumn<bool>("Flags");
        QTest::addColumn<int>("RowHeight");
        QTest::addColumn<int>("UpdatesDays");
        QTest::addColumn<int>("NewsDays");
        QTest::addColumn<int>("Office");
        QTest::addColumn<QString>("RowHeightText");
        QTest::addColumn<QString>("UpdatesText");
        QTest::addColumn<QString>("NewsText");
        QTest::addColumn<QString>("OfficeText");
        QTest::newRow("all on") << true << 4 << 360 << 28 << 2 << "4" << "360" << "28" << "Open Office";
        QTest::newRow("all off") << false << 1 << 0 << 0 << 0 << "1" << "0" << "0" << "None";
        QTest::newRow("values no list has") << false << 7 << 45 << 3 << 5 << "" << "" << "" << "";
    }
    void fillsTheControlsFromTheRecord()
    {
        QFETCH(bool, Flags);
        QFETCH(int, RowHeight);
        QFETCH(int, UpdatesDays);
        QFETCH(int, NewsDays);
        QFETCH(int, Office);
        QFETCH(QString, RowHeightText);
        QFETCH(QString, UpdatesText);
        QFETCH(QString, NewsText);
        QFETCH(QString, OfficeText);
        // Starts from a default record; the three edit values are the same in every row, so only
        // the lists and flags vary.
        TConfigRec R;
        R.DefaultGridFontSize = 14;
        R.DefaultExpressionColumnWidth = 33;
        R.DatabaseBackupsToKeep = 6;
        R.DefaultExpressionRowHeight = RowHeight;
        R.CheckForUpdatesFrequency = UpdatesDays;
        R.CheckForNewsFrequency = NewsDays;
        R.OfficePackage = Office;
        // One chained assignment sets all eight yes/no flags to the row's value, so each flag's
        // list below must show "Yes" or "No" together.
        R.UnlimitedFieldWidth = R.CheckForDuplicateExpressions = R.ChooseFontStylesByLanguage = R.UseLegacyFind =
            R.RunningOnAMac = R.DisableMinimizeOnMac = R.DoExpressionCountInGlossaryIndex = R.EnableQuickEditingInGrids =
                Flags;
        R.CursorOnExpressionsOpen = Flags ? 1 : 0;
        R.DatabaseVersionForNewDatabases = Flags ? 1 : 0;
        // Stored into the open database's record before the form is made, because the form fills
        // its controls when it is built.
        TestDb().Config = R;

        auto Dlg = MakeForm<TfrmConfiguration>();
        QCOMPARE(Dlg->edtDefaultGridFontSize->text(), QStringLiteral("14"));
        QCOMPARE(Dlg->edtDefaultExpressionColWidth->text(), QStringLiteral("33"));
        QCOMPARE(Dlg->edtNumDbBackupsToKeep->text(), QStringLiteral("6"));
        QCOMPARE(Dlg->cmbDefaultExpressionRowHeight->currentText(), RowHeightText);
        QCOMPARE(Dlg->cmbCheckForUpdatesFrequency->currentText(), UpdatesText);
        QCOMPARE(Dlg->cmbCheckForNewsFrequency->currentText(), NewsText);
        QCOMPARE(Dlg->cmbOfficePackage->currentText(), OfficeText);
        const QString YesNo = Flags ? QStringLiteral("Yes") : QStringLiteral("No");
        for (QComboBox *C : {Dlg->cmbCheckForDuplicateExpressions, Dlg->cmbChooseFontStylesByLanguage,
                             Dlg->cmbUnlimitedFieldWidth, Dlg->cmbLegacyFind, Dlg->cmbRunningOnAMac,
                             Dlg->cmbMacDisableMinimize, Dlg->cmbDoExpCountInGlosIndex, Dlg->cmbGridQuickEditing})
            QVERIFY2(C->currentText() == YesNo, qPrintable(C->objectName()));
        // The cursor list is checked by index, since its items are sentences rather than values.
        QCOMPARE(Dlg->cmbHasCursorOnExpressionsOpen->currentIndex(), Flags ? 1 : 0);
        QCOMPARE(Dlg->cmbDbVersionForNewDbs->currentText(), Flags ? QStringLiteral("2") : QStringLiteral("1"));
        // The list keeps showing the stored value while it is switched off.
        QCOMPARE(Dlg->cmbMacDisableMinimize->isEnabled(), Flags);
        // The label follows its list, switched on only when the Mac flag is set.
        QCOMPARE(Dlg->lblMacDisableMinimize->isEnabled(), Flags);
        // A version-2 database has no unlimited-width question.
        QVERIFY(Dlg->cmbUnlimitedFieldWidth->isHidden());
        QVERIFY(Dlg->lblUnlimitedFieldWidth->isHidden());
        QVERIFY(Dlg->lblUnlimitedFieldWidth2->isHidden());
    }

    // Builds the dialog while the database reports a version-1 dialect and checks that the
    // unlimited-width list and both its labels are then shown.
    void unlimitedWidthShownForVersion1()
    {
        // A version-1 database open, as its driver sets the dialect.
        const TSchemaDialect Saved = TestDb().Dialect;
        TestDb().Dialect = TSchemaDialect::Of(false);
        auto Dlg = MakeForm<TfrmConfiguration>();
        // The dialect is restored right after construction, so only the form's setup sees the
        // version-1 dialect and teardown sees the real one.
        TestDb().Dialect = Saved;
        QVERIFY(!Dlg->cmbUnlimitedFieldWidth->isHidden());
        QVERIFY(!Dlg->lblUnlimitedFieldWidth->isHidden());
        QVERIFY(!Dlg->lblUnlimitedFieldWidth2->isHidden());
    }

    // Shown at its own size, every tab shows each label whole: a wrapped note is as
    // tall as its lines, and nothing lies below the bottom of its tab.
    void everyLabelIsShownWhole_data()
    {
        // One row per database version, since the unlimited-width question is shown only for a
        // version-1 file and changes what the first page must fit.
        QTest::addColumn<QString>("Database");
        QTest::newRow("version 2") << QStringLiteral("Terms.qvdl2");
        QTest::newRow("version 1") << QStringLiteral("Old.qvdl");
    }
    void everyLabelIsShownWhole()
    {
        QFETCH(QString, Database);
        const QString Saved = TestDb().FileName;
        // FileName names the row's file only while the form is built, then it is restored, so the
        // rest of the test and TearDown use the real database.
        TestDb().FileName = Dir->filePath(Database);
        auto Dlg = MakeForm<TfrmConfiguration>();
        TestDb().FileName = Saved;
        QStringList Clipped;
        // Measurement runs inside the modal loop, once the dialog is shown at its own size; laying
        // out an unshown dialog would give sizes that mean nothing.
        WhenModal([&](QWidget *M) {
            for (int Tab = 0; Tab < Dlg->PageControl1->count(); ++Tab) {
                QWidget *Page = Dlg->PageControl1->widget(Tab);
                // Switching pages and then processing events lets the newly shown page lay out
                // before its children are measured.
                Dlg->PageControl1->setCurrentIndex(Tab);
                QCoreApplication::processEvents();
                // Only direct children of each page are checked. Hidden ones are skipped, for
                // example the unlimited-width question on a version-2 database.
                for (QWidget *W : Page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                    if (W->isHidden())
                        continue;
                    const auto *L = qobject_cast<QLabel *>(W);
                    // A word-wrapped label needs the height of its text at its actual width. For
                    // example, a note that wraps to three lines must be three lines tall, and one
                    // laid out two lines tall is listed. Any other widget needs its size hint's
                    // height.
                    const int Needed = L && L->wordWrap() ? L->heightForWidth(L->width()) : W->sizeHint().height();
                    // The widget's bottom edge in page coordinates; a value above the page height
                    // means part of it lies outside the visible tab.
                    const int Bottom = W->mapTo(Page, QPoint(0, W->height())).y();
                    if (W->height() < Needed || Bottom > Page->height())
                        Clipped << QStringLiteral("%1: %2 of %3 high, bottom %4 of %5")
                                       .arg(W->objectName())
                                       .arg(W->height())
                                       .arg(Needed)
                                       .arg(Bottom)
                                       .arg(Page->height());
                }
            }
            M->close();
        });
        Dlg->ShowModal();
        // Compared as one joined string, so a failure prints every clipped widget with its heights
        // instead of just a count.
        QCOMPARE(Clipped.join(QLatin1Char('\n')), QString());
    }

    void okWritesTheRecordConfigAndUserSettings()
    {
        WriteOfficePackage(1);
        OpenMain();
        QCOMPARE(TestDb().Config.OfficePackage, 1);
        QVERIFY(Main->btnImportExcel->isVisible());
        // No CONFIG rows exist yet, so every row counted after OK was written by this save.
        QCOMPARE(ConfigRows(), 0);
        const bool UnlimitedBefore = TestDb().Config.UnlimitedFieldWidth;
        TestDb().Config.MultiGlossarySearchGlosNums = QStringLiteral(";3;;7;");

        bool Seen = false;
        bool Registered = false;
        WhenModal([&](QWidget *M) {
            TfrmConfiguration *Dlg = ConfigurationIn(M);
            if (!Dlg)
                return;
            Seen = true;
            Registered = Main->frmConfiguration == Dlg;
            // Blanks around the number are accepted (see the "blanks around" row of wholeNumbers),
            // so this must store 16.
            Dlg->edtDefaultGridFontSize->setText(QStringLiteral(" 16 "));
            Dlg->edtDefaultExpressionColWidth->setText(QStringLiteral("42"));
            Choose(Dlg->cmbDefaultExpressionRowHeight, QStringLiteral("3"));
            Choose(Dlg->cmbCheckForDuplicateExpressions, QStringLiteral("Yes"));
            Choose(Dlg->cmbChooseFontStylesByLanguage, QStringLiteral("Yes"));
            Choose(Dlg->cmbLegacyFind, QStringLiteral("Yes"));
            Choose(Dlg->cmbCheckForUpdatesFrequency, QStringLiteral("90"));
            Dlg->edtNumDbBackupsToKeep->setText(QStringLiteral("10"));
            Choose(Dlg->cmbOfficePackage, QStringLiteral("None"));
            Choose(Dlg->cmbRunningOnAMac, QStringLiteral("Yes"));
            Choose(Dlg->cmbMacDisableMinimize, QStringLiteral("Yes"));
            Choose(Dlg->cmbHasCursorOnExpressionsOpen, QStringLiteral("The Search Text Field"));
            Choose(Dlg->cmbCheckForNewsFrequency, QStringLiteral("21"));
            Choose(Dlg->cmbDbVersionForNewDbs, QStringLiteral("1"));
            Choose(Dlg->cmbDoExpCountInGlosIndex, QStringLiteral("No"));
            Choose(Dlg->cmbGridQuickEditing, QStringLiteral("Yes"));
            // Enter clicks the default button.
            QTest::keyClick(Dlg->edtNumDbBackupsToKeep, Qt::Key_Return);
        });
        // Runs the whole dialog modally; the WhenModal callback fills it and presses Enter, so
        // this returns after the save.
        Main->miUtilitiesConfigurationClick();
        QVERIFY(Seen);
        QVERIFY(Registered);
        QVERIFY(!Main->frmConfiguration);

        QCOMPARE(TestDb().Config.DefaultGridFontSize, 16);
        QCOMPARE(TestDb().Config.DefaultExpressionColumnWidth, 42);
        QCOMPARE(TestDb().Config.DefaultExpressionRowHeight, 3);
        QVERIFY(TestDb().Config.CheckForDuplicateExpressions);
        QVERIFY(TestDb().Config.ChooseFontStylesByLanguage);
        // Unchanged, because the unlimited-width list is hidden on this version-2 database and its
        // stored value passes through.
        QCOMPARE(TestDb().Config.UnlimitedFieldWidth, UnlimitedBefore);
        QVERIFY(TestDb().Config.UseLegacyFind);
        QCOMPARE(TestDb().Config.CheckForUpdatesFrequency, 90);
        QCOMPARE(TestDb().Config.DatabaseBackupsToKeep, 10);
        QCOMPARE(TestDb().Config.OfficePackage, 0);
        QVERIFY(TestDb().Config.RunningOnAMac);
        QVERIFY(TestDb().Config.DisableMinimizeOnMac);
        QCOMPARE(TestDb().Config.CursorOnExpressionsOpen, 1);
        QCOMPARE(TestDb().Config.CheckForNewsFrequency, 21);
        QCOMPARE(TestDb().Config.DatabaseVersionForNewDatabases, 0);
        QVERIFY(!TestDb().Config.DoExpressionCountInGlossaryIndex);
        QVERIFY(TestDb().Config.EnableQuickEditingInGrids);

        // Seven rows: the six database-level values checked below plus the multi-glossary list.
        // The user-level values go to the settings store instead.
        QCOMPARE(ConfigRows(), 7);
        QCOMPARE(ConfigValue(QStringLiteral("Default Grid Font Size")), QStringLiteral("16"));
        QCOMPARE(ConfigValue(QStringLiteral("Default Expression Column Width")), QStringLiteral("42"));
        QCOMPARE(ConfigValue(QStringLiteral("Default Expression Row Height")), QStringLiteral("3"));
        // Yes/no values are stored in CONFIG as upper-case "YES" or "NO".
        QCOMPARE(ConfigValue(QStringLiteral("Check For Duplicate Expressions")), QStringLiteral("YES"));
        QCOMPARE(ConfigValue(QStringLiteral("Choose Font Styles By Language")), QStringLiteral("YES"));
        QCOMPARE(ConfigValue(QStringLiteral("Unlimited Field Width")),
                 UnlimitedBefore ? QStringLiteral("YES") : QStringLiteral("NO"));
        // The multi-glossary list is kept in the memo column, not the value column that
        // ConfigValue reads.
        QCOMPARE(Scalar(QStringLiteral("select cConfigMemo from CONFIG where cConfigName = 'Multi Glossary Search Glos Nums'"))
                     .toString(),
                 QStringLiteral(";3;;7;"));

        // Every user setting is written with the dialog's choices: booleans as "true"/"false",
        // numbers as digits, and list choices by their stored number.
        QCOMPARE(RawUserSettings(),
                 (QStringList{"Use Legacy Find=true", "Check For Updates Frequency=90", "Database Backups To Keep=10",
                              "Office Package=0", "Running On A Mac=true", "Disable Minimizie On Mac=true",
                              "Has The Curson Upon Expressions Opening=1", "Check For News Frequency=21",
                              "Database Version For New Databases=0", "Do Expression Count In Glossary Index=false",
                              "Enable Quick Editing In Grids=true"}));

        // The main window applies its own commands again.
        QVERIFY(!Main->btnImportExcel->isVisible());
        // The font styles menu item is expected visible after Yes was chosen for font styles.
        QVERIFY(Main->miFileDefineFontStyles->isVisible());

        // What was written reads back the same.
        const TConfigRec Written = TestDb().Config;
        // The in-memory record is reset to defaults and then read back from CONFIG, so the
        // comparison proves that what was written round-trips to the same record.
        TestDb().Config = TConfigRec();
        MakeTable<TConfigTable>(TestDb())->ReadConfig();
        QVERIFY(SameRecord(TestDb().Config, Written));
    }

    // The same test runs twice, once closing through the Cancel button and once with the Escape
    // key.
    void cancelAndEscapeWriteNothing_data()
    {
        QTest::addColumn<bool>("Escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelAndEscapeWriteNothing()
    {
        QFETCH(bool, Escape);
        OpenMain();
        // Snapshots of the record and of the raw settings, to show that neither changes.
        const TConfigRec Before = TestDb().Config;
        const QStringList SettingsBefore = RawUserSettings();
        bool Seen = false;
        WhenModal([&](QWidget *M) {
            TfrmConfiguration *Dlg = ConfigurationIn(M);
            if (!Dlg)
                return;
            Seen = true;
            // Changes three values that OK would write, so a write on Cancel or Escape would show
            // up in the record, the row count or the settings.
            Dlg->edtDefaultGridFontSize->setText(QStringLiteral("18"));
            Choose(Dlg->cmbOfficePackage, QStringLiteral("Open Office"));
            Choose(Dlg->cmbCheckForDuplicateExpressions, QStringLiteral("Yes"));
            if (Escape)
                QTest::keyClick(Dlg->edtDefaultGridFontSize, Qt::Key_Escape);
            else
                Dlg->btnCancel->click();
        });
        Main->miUtilitiesConfigurationClick();
        QVERIFY(Seen);
        // The main window's pointer to the dialog is cleared on cancel too, not only after OK.
        QVERIFY(!Main->frmConfiguration);
        QVERIFY(SameRecord(TestDb().Config, Before));
        // Still no rows: cancelling writes nothing to CONFIG.
        QCOMPARE(ConfigRows(), 0);
        QCOMPARE(RawUserSettings(), SettingsBefore);
    }

    // Each row enters one text into one edit. An empty Message means the value must be accepted.
    // Tab is the page holding that edit, which must be shown after a refusal.
    void checksTheEnteredValues_data()
    {
        QTest::addColumn<QString>("Edit");
        QTest::addColumn<QString>("Text");
        QTest::addColumn<QString>("Message");
        QTest::addColumn<int>("Tab");
        const QString Font = QStringLiteral("Default Grid Font Size Must Be A Whole Number Between 7 and 20");
        const QString Width = QStringLiteral("Default Expression Column Width Must Be A Whole Number Between 5 and 50");
        const QString Backups =
            QStringLiteral("Number Of Database Backups To Keep Must Be A Whole Number Between 0 and 10");
        // Font size is allowed from 7 to 20: 6 and 21 fall just outside, and an empty text,
        // trailing letters and a fraction are refused.
        QTest::newRow("font 6") << "edtDefaultGridFontSize" << "6" << Font << 0;
        QTest::newRow("font 21") << "edtDefaultGridFontSize" << "21" << Font << 0;
        QTest::newRow("font empty") << "edtDefaultGridFontSize" << "" << Font << 0;
        QTest::newRow("font 12a") << "edtDefaultGridFontSize" << "12a" << Font << 0;
        QTest::newRow("font 12.5") << "edtDefaultGridFontSize" << "12.5" << Font << 0;
        QTest::newRow("font 7") << "edtDefaultGridFontSize" << "7" << "" << 0;
        QTest::newRow("font 20") << "edtDefaultGridFontSize" << "20" << "" << 0;
        // Column width is allowed from 5 to 50; both bounds are accepted and one past each is
        // refused.
        QTest::newRow("width 4") << "edtDefaultExpressionColWidth" << "4" << Width << 0;
        QTest::newRow("width 51") << "edtDefaultExpressionColWidth" << "51" << Width << 0;
        QTest::newRow("width x") << "edtDefaultExpressionColWidth" << "x" << Width << 0;
        QTest::newRow("width 5") << "edtDefaultExpressionColWidth" << "5" << "" << 0;
        QTest::newRow("width 50") << "edtDefaultExpressionColWidth" << "50" << "" << 0;
        // Backups are allowed from 0 to 10, so -1 and 11 are refused while 0 and 10 pass; the
        // backups edit sits on page 1.
        QTest::newRow("backups -1") << "edtNumDbBackupsToKeep" << "-1" << Backups << 1;
        QTest::newRow("backups 11") << "edtNumDbBackupsToKeep" << "11" << Backups << 1;
        QTest::newRow("backups empty") << "edtNumDbBackupsToKeep" << "" << Backups << 1;
        QTest::newRow("backups 0") << "edtNumDbBackupsToKeep" << "0" << "" << 1;
        QTest::newRow("backups 10") << "edtNumDbBackupsToKeep" << "10" << "" << 1;
    }
    void checksTheEnteredValues()
    {
        QFETCH(QString, Edit);
        QFETCH(QString, Text);
        QFETCH(QString, Message);
        QFETCH(int, Tab);
        // A known backups value (4) is stored and read, so the snapshot taken next starts from
        // that number.
        WriteDatabaseBackupsToKeep(4);
        MakeTable<TConfigTable>(TestDb())->ReadConfig();
        const TConfigRec Before = TestDb().Config;
        const QStringList SettingsBefore = RawUserSettings();
        auto Dlg = ShownDialog();
        // The page shown is another one than the edit's, so the check has to turn it.
        Dlg->PageControl1->setCurrentIndex(2);
        auto *E = Dlg->findChild<QLineEdit *>(Edit);
        QVERIFY(E);
        E->setText(Text);
        // An error box with exactly this text and an OK answer is registered only for rows where
        // the value must be refused. VerifyDone then fails if the expected box did not appear, or
        // appeared when it should not.
        if (!Message.isEmpty())
            Dialogs->Expect(Message, mrOk, mbOK, -2, mtError);
        Dlg->btnOk->click();
        Dialogs->VerifyDone();
        if (Message.isEmpty()) {
            // An accepted value saves the full set of seven rows.
            QCOMPARE(ConfigRows(), 7);
            int Value = 0;
            // The same parser with a wide range gives the expected stored number; for example, "0"
            // gives 0 and "50" gives 50.
            QVERIFY(WholeNumberInRange(Text, -100, 100, Value));
            const int Stored = Edit == QLatin1String("edtDefaultGridFontSize") ? TestDb().Config.DefaultGridFontSize
                               : Edit == QLatin1String("edtDefaultExpressionColWidth")
                                   ? TestDb().Config.DefaultExpressionColumnWidth
                                   : TestDb().Config.DatabaseBackupsToKeep;
            QCOMPARE(Stored, Value);
            return;
        }
        // After a refusal the dialog turns to the edit's page, focuses the edit and selects its
        // whole text; with an empty text the selection is empty as well.
        QCOMPARE(Dlg->PageControl1->currentIndex(), Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(E));
        QCOMPARE(E->selectedText(), Text);
        // A refused value writes nothing: record, rows and settings all match their snapshots.
        QVERIFY(SameRecord(TestDb().Config, Before));
        QCOMPARE(ConfigRows(), 0);
        QCOMPARE(RawUserSettings(), SettingsBefore);
    }

    void listWithoutAChoiceIsRefusedUntilChosen()
    {
        // 7 is not in the row-height list, which runs 1 to 4, so that list opens with no current
        // item. 7 is in the news list, so only row height is refused.
        TestDb().Config.DefaultExpressionRowHeight = 7;
        TestDb().Config.CheckForNewsFrequency = 7;
        auto Dlg = ShownDialog();
        QCOMPARE(Dlg->cmbDefaultExpressionRowHeight->currentIndex(), -1);
        Dialogs->Expect(QStringLiteral("Default Expression Row Height Must Be Chosen From Its List"), mrOk, mbOK, -2,
                        mtError);
        // Page 2 is shown before OK, so turning to page 0 proves the check moves to the page
        // holding the list.
        Dlg->PageControl1->setCurrentIndex(2);
        Dlg->btnOk->click();
        Dialogs->VerifyDone();
        QCOMPARE(Dlg->PageControl1->currentIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Dlg->cmbDefaultExpressionRowHeight));
        QCOMPARE(ConfigRows(), 0);
        // The stored row height stays 7 until a valid choice is made.
        QCOMPARE(TestDb().Config.DefaultExpressionRowHeight, 7);

        // After a valid choice is made, the same OK saves both the record and the CONFIG row.
        Choose(Dlg->cmbDefaultExpressionRowHeight, QStringLiteral("2"));
        Dlg->btnOk->click();
        QCOMPARE(TestDb().Config.DefaultExpressionRowHeight, 2);
        QCOMPARE(ConfigValue(QStringLiteral("Default Expression Row Height")), QStringLiteral("2"));
    }

    void macListSwitchesDisableMinimize()
    {
        // A stored disable-minimize of Yes without the Mac flag: the list starts switched off but
        // still shows Yes.
        TestDb().Config.RunningOnAMac = false;
        TestDb().Config.DisableMinimizeOnMac = true;
        auto Dlg = ShownDialog();
        Dlg->PageControl1->setCurrentIndex(1);
        QVERIFY(!Dlg->cmbMacDisableMinimize->isEnabled());
        QVERIFY(!Dlg->lblMacDisableMinimize->isEnabled());
        QCOMPARE(Dlg->cmbMacDisableMinimize->currentText(), QStringLiteral("Yes"));

        // The user's choice, by keyboard on the closed list.
        Dlg->cmbRunningOnAMac->setFocus();
        // Down on the closed list moves from "No" to "Yes", which switches the disable-minimize
        // list and its label on and keeps its Yes.
        QTest::keyClick(Dlg->cmbRunningOnAMac, Qt::Key_Down);
        QCOMPARE(Dlg->cmbRunningOnAMac->currentText(), QStringLiteral("Yes"));
        QVERIFY(Dlg->cmbMacDisableMinimize->isEnabled());
        QVERIFY(Dlg->lblMacDisableMinimize->isEnabled());
        QCOMPARE(Dlg->cmbMacDisableMinimize->currentText(), QStringLiteral("Yes"));

        // Up moves back to "No": the dependent list is switched off and now reset to "No", unlike
        // at opening.
        QTest::keyClick(Dlg->cmbRunningOnAMac, Qt::Key_Up);
        QCOMPARE(Dlg->cmbRunningOnAMac->currentText(), QStringLiteral("No"));
        QVERIFY(!Dlg->cmbMacDisableMinimize->isEnabled());
        QVERIFY(!Dlg->lblMacDisableMinimize->isEnabled());
        QCOMPARE(Dlg->cmbMacDisableMinimize->currentText(), QStringLiteral("No"));

        // OK stores both flags as false, and the setting is written as the text "false".
        Dlg->btnOk->click();
        QVERIFY(!TestDb().Config.RunningOnAMac);
        QVERIFY(!TestDb().Config.DisableMinimizeOnMac);
        QCOMPARE(RawSetting(RegName::DisableMinimizeOnMac), QStringLiteral("false"));
    }

    void failedWriteKeepsTheDialogOpenAndChangesNothing()
    {
        // Settings written before the main window opens, so the dialog starts from office 2 and
        // news 14 and any change to them would show.
        WriteOfficePackage(2);
        WriteCheckForNewsFrequency(14);
        OpenMain();
        // This trigger makes every insert into CONFIG abort with the message "Config Locked".
        // Because the test database starts with no CONFIG rows, the save is made to fail.
        TestDb().Connection->ExecDirect(QStringLiteral(
            "create trigger LockConfig before insert on CONFIG begin select raise(abort, 'Config Locked'); end"));
        const TConfigRec Before = TestDb().Config;
        const QStringList SettingsBefore = RawUserSettings();
        QCOMPARE(RawSetting(RegName::OfficePackage), QStringLiteral("2"));

        bool StillOpen = false;
        bool Seen = false;
        WhenModal([&](QWidget *M) {
            TfrmConfiguration *Dlg = ConfigurationIn(M);
            if (!Dlg)
                return;
            Seen = true;
            Choose(Dlg->cmbOfficePackage, QStringLiteral("None"));
            Choose(Dlg->cmbCheckForNewsFrequency, QStringLiteral("28"));
            Dlg->edtDefaultGridFontSize->setText(QStringLiteral("9"));
            // OK inside the modal loop: the failed write raises the expected error box, and the
            // dialog must stay modal and visible.
            Dlg->btnOk->click();
            StillOpen = Dlg->IsModal() && M->isVisible();
            // Cancel then ends the modal loop, so miUtilitiesConfigurationClick returns.
            Dlg->btnCancel->click();
        });
        // The error box is registered without fixed text; its text is checked through Asked
        // afterwards, which must name the trigger's message.
        Dialogs->Expect(QString(), mrOk, mbOK, -2, mtError);
        Main->miUtilitiesConfigurationClick();
        QVERIFY(Seen);
        QVERIFY(StillOpen);
        QCOMPARE(Dialogs->Asked.size(), 1);
        QVERIFY2(Dialogs->Asked.first().contains(QStringLiteral("Config Locked")), qPrintable(Dialogs->Asked.first()));
        QVERIFY(SameRecord(TestDb().Config, Before));
        QCOMPARE(ConfigRows(), 0);
        // After the failed database write, the user settings keep their old values: office is
        // still 2 and news still 14, not the None and 28 chosen in the dialog.
        QCOMPARE(RawUserSettings().filter(QStringLiteral("Office Package=")),
                 SettingsBefore.filter(QStringLiteral("Office Package=")));
        QCOMPARE(RawSetting(RegName::OfficePackage), QStringLiteral("2"));
        QCOMPARE(RawSetting(RegName::CheckForNewsFrequency), QStringLiteral("14"));
        // No transaction is left open by the failed save.
        QVERIFY(!TestDb().Connection->InTransaction());
    }

    // Parsing cases for the range 7 to 20. A leading plus sign and surrounding blanks are
    // accepted. A fraction, an inner blank, trailing letters and a number too large for int are
    // refused.
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<bool>("Accepted");
        QTest::addColumn<int>("Value");
        QTest::newRow("plain") << "12" << true << 12;
        QTest::newRow("blanks around") << "  12 " << true << 12;
        QTest::newRow("plus sign") << "+8" << true << 8;
        QTest::newRow("low bound") << "7" << true << 7;
        QTest::newRow("high bound") << "20" << true << 20;
        QTest::newRow("below") << "6" << false << 0;
        QTest::newRow("above") << "21" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("letters after") << "12a" << false << 0;
        QTest::newRow("fraction") << "12.0" << false << 0;
        QTest::newRow("inner blank") << "1 2" << false << 0;
        QTest::newRow("huge") << "99999999999" << false << 0;
    }
    // V is compared only when the text is accepted; the value left behind after a refusal is not
    // part of the check.
    void wholeNumbers()
    {
        QFETCH(QString, Text);
        QFETCH(bool, Accepted);
        QFETCH(int, Value);
        int V = 0;
        QCOMPARE(WholeNumberInRange(Text, 7, 20, V), Accepted);
        if (Accepted)
            QCOMPARE(V, Value);
    }
};

QV_TEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
