/*
 * Implements the Search And Sort Configurations grid window: its table object, reloading the rules
 * when the window closes, and Resort All Glossaries. The resort posts any open edit, turns the
 * duplicate check off, asks for confirmation, disables every window and reloads the rules. It then
 * walks the glossaries, and for each one updates the stored sort key of its name and edits and
 * posts every expression again. A cancelable progress window tracks glossaries on its first bar
 * and expressions on its second. The two guard classes undo their changes on any exit, including
 * exceptions.
 */
#include "ui/windows/FormSortConf.h"
#include "data/GlosColumns.h"
#include "ui/base/FormProgress.h"
#include "ui/base/Guard.h"
#include "ui/base/ImageStrip.h"
#include "ui/base/WindowHost.h"

#include "data/ExpTable.h"
#include "data/GlosTable.h"
#include "data/Global.h"
#include "data/db/DbTransaction.h"
#include "data/db/DbValue.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

namespace {

const QString ResortQuestion =
    QStringLiteral("This May Take Several Minutes.  Are You Sure You Want To Resort All Of The Glossaries?");

// "Check For Duplicate Expressions" is off in memory for the scope's lifetime.
class TDuplicateCheckOff {
public:
    // Keeps the setting as found and clears it; the destructor puts it back on every exit, whether
    // by the early return at the question or by a throw. Copying is deleted so the restore happens
    // only once.
    explicit TDuplicateCheckOff(TDatabase &Db) : FDb(Db), FSaved(Db.Config.CheckForDuplicateExpressions)
    {
        FDb.Config.CheckForDuplicateExpressions = false;
    }
    ~TDuplicateCheckOff() { FDb.Config.CheckForDuplicateExpressions = FSaved; }
    TDuplicateCheckOff(const TDuplicateCheckOff &) = delete;
    TDuplicateCheckOff &operator=(const TDuplicateCheckOff &) = delete;

private:
    TDatabase &FDb;
    bool FSaved;
};

// The window host and every window it hosts are disabled for the scope's lifetime
// (a host that is gone by then is left alone).
class TAllWindowsDisabled {
public:
    // The host is looked up again in the destructor, because it may be gone by the time the scope
    // ends.
    TAllWindowsDisabled()
    {
        if (IWindowHost *Host = WindowHost())
            Host->SetAllWindowsEnabled(false);
    }
    ~TAllWindowsDisabled()
    {
        if (IWindowHost *Host = WindowHost())
            Host->SetAllWindowsEnabled(true);
    }
    TAllWindowsDisabled(const TAllWindowsDisabled &) = delete;
    TAllWindowsDisabled &operator=(const TAllWindowsDisabled &) = delete;
};

} // namespace

TfrmSortConf *SortConfWindow()
{
    // Gives nullptr when there is no host, or when the host's form is not a TfrmSortConf, since
    // qobject_cast returns null on a type mismatch.
    return WindowHost() ? qobject_cast<TfrmSortConf *>(WindowHost()->SortConfForm()) : nullptr;
}

TfrmSortConf::TfrmSortConf() : TfrmBaseGrid(QStringLiteral("frmSortConf"))
{
    SetCaption(QStringLiteral("Search And Sort Configurations"));
    setWindowIcon(StripIcon(siSortConf));

    btnResortGlossaries = AddToolButton(siResortGlossaries, QStringLiteral("Resort All Glossaries With This Configuration"));
    btnResortGlossaries->setObjectName(QStringLiteral("btnResortGlossaries"));
    ConnectGuarded(btnResortGlossaries, &QAction::triggered, this, [this] { miGridResortAllGlossariesClick(); });

    miGridResortAllGlossaries = AddMenuItem(miGrid, QStringLiteral("&Resort All Glossaries"), siResortGlossaries, this,
                                            [this] { miGridResortAllGlossariesClick(); });
    miGridResortAllGlossaries->setObjectName(QStringLiteral("miGridResortAllGlossaries"));

    const QSize NavSize = TheDBNavigator->sizeHint();
    PanelGridBase->Place(TheDBNavigator, QRect(100, (27 - NavSize.height()) / 2, NavSize.width(), NavSize.height()),
                         TAnchorPanel::akLeft);
    resize(347, 390);
    SetFixedBorder();
}

void TfrmSortConf::CreateTableObject()
{
    Table = MakeTable<TSortConfTable>(Db());
}

void TfrmSortConf::ReloadSortRules()
{
    // With no connected database nothing is loaded, so closing the window or resorting does not
    // fail on a closed database.
    if (!Db().Connection || !Db().Connection->Connected())
        return;
    // A throwaway table object that only loads the rules; it is freed at the end of the scope.
    auto Rules = MakeTable<TSortConfTable>(Db());
    Rules->LoadSortConf();
}

void TfrmSortConf::FormDestroy()
{
    // The base FormDestroy runs whether the reload succeeds or throws, and an exception is passed
    // on after it.
    try {
        if (!(WindowHost() && WindowHost()->ApplicationEnding()))
            ReloadSortRules();
    } catch (...) {
        TfrmBaseGrid::FormDestroy();
        throw;
    }
    TfrmBaseGrid::FormDestroy();
}

void TfrmSortConf::miGridResortAllGlossariesClick()
{
    // The rules are read from the database, so an edit still open in the grid goes in first.
    TheGrid->CommitEditor();
    if (TDbDataSet *D = DataSet(); D && (D->State() == dsEdit || D->State() == dsInsert))
        D->Post();

    // The guard, progress form and glossary table are made before the question, so answering No
    // still restores the duplicate check.
    TDuplicateCheckOff DuplicateCheckOff(Db());
    auto Progress = MakeForm<TfrmProgress>();
    Progress->SetCaption(QStringLiteral("Resorting All Of The Glossaries"));
    auto Glos = MakeTable<TGlosTable>(Db());

    if (MessageDlgDef(ResortQuestion, mtConfirmation, mbYes | mbNo, mrYes) != mrYes)
        return;

    // This window is busy too, so that nothing can close it (or the program) mid-run.
    TBusyScope Busy(this);
    TAllWindowsDisabled WindowsOff;
    // The rules are reloaded after the grid edit was posted above, so the keys follow the rules as
    // saved.
    ReloadSortRules();
    Glos->OpenAll();

    TDbDataSet *G = Glos->DataSet;
    Progress->SetPosition(0);
    // One step per glossary; the expressions of each glossary are counted on the second bar.
    Progress->SetMax(G->RecordCount());
    Progress->SetStep(1);
    Progress->SetShowSecondBar(true);
    Progress->SetCancelable(true);
    Progress->show();

    G->First();
    // Cancel is checked between glossaries, and the current glossary also stops at its own check.
    while (!G->Eof() && !Progress->Cancelled()) {
        ResortGlossary(*Glos, *Progress);
        G->Next();
        Progress->StepIt();
    }
}

void TfrmSortConf::ResortGlossary(TGlosTable &Glos, TfrmProgress &Progress)
{
    // Works on whichever glossary row is current in Glos.
    const TDbField *NumField = Glos.DataSet->FieldByName(GlosNumField);
    const qint64 GlosNum = NumField->AsLargeInt();
    auto Exp = MakeTable<TExpTable>(Db(), GlosNum);
    Exp->OpenAll();
    TDbDataSet *D = Exp->DataSet;

    // Version 1 stays without: the Access engine caps the locks of one transaction.
    TDbTransaction Transaction(Db().SQLiteConnection());

    const TDbField *NameField = Glos.DataSet->FieldByName(GlosNameField);
    // The update runs only when the new key differs from the stored one, so an unchanged name
    // costs no statement.
    const QString Key = MakeTable<TSortConfTable>(Db())->MakeSortKey(NameField->AsString());
    if (!DbValue::SameValue(Glos.DataSet->FieldByName(GlosSortField)->Value(), QVariant(Key))) {
        TDbQuery Update(Db().Connection.get());
        Update.SetSQL(QStringLiteral("update GLOS set cGlosSort = :Key where iGlosNum = :Num"));
        TDbParam &KeyParam = Update.ParamByName(QStringLiteral("Key"));
        KeyParam.DataType = TFieldType::ftWideString;
        KeyParam.Value = DbValue::Text(Key);
        TDbParam &NumParam = Update.ParamByName(QStringLiteral("Num"));
        NumParam.DataType = TFieldType::ftInteger;
        NumParam.Value = GlosNum;
        Update.ExecSQL();
    }

    Progress.SetPosition2(0);
    Progress.SetMax2(D->RecordCount());
    // One step for every tenth record: with 25 expressions StepIt2 runs twice, leaving the bar at
    // 20 of 25.
    Progress.SetStep2(10);
    int Counter = 0;
    D->First();
    while (!D->Eof() && !Progress.Cancelled()) {
        D->Edit();
        D->Post();
        D->Next();
        if (++Counter % 10 == 0)
            Progress.StepIt2();
    }
    // Also reached after Cancel, so the rows posted before the stop are committed.
    Transaction.Commit();
}
