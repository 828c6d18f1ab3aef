/*
 * Finds the Language Matchup dialog and clicks its list lines, toolbar buttons and OK or Cancel
 * with real mouse events.
 */
#include "LanguageMatchupDriver.h"

#include "tests/common/TestEnv.h"

#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

TfrmLanguageMatchup *MatchupIn(QWidget *Host)
{
    if (auto *D = qobject_cast<TfrmLanguageMatchup *>(Host))
        return D;
    return Host ? Host->findChild<TfrmLanguageMatchup *>() : nullptr;
}

void ClickLine(QListWidget *List, int Row)
{
    // The click goes to the viewport, at the centre of the item's rectangle, which is already in
    // viewport coordinates.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, List->visualItemRect(List->item(Row)).center());
}

void ClickTool(TfrmLanguageMatchup *Dlg, QAction *A)
{
    // A null button means the action has no widget on the toolbar; QVERIFY then ends the call.
    auto *B = qobject_cast<QToolButton *>(Dlg->ToolBarBase->widgetForAction(A));
    QVERIFY(B);
    QTest::mouseClick(B, Qt::LeftButton);
}

void AnswerMatchup(std::function<void(TfrmLanguageMatchup *)> Drive, bool Ok)
{
    WhenModal([Drive, Ok](QWidget *Host) {
        TfrmLanguageMatchup *Dlg = MatchupIn(Host);
        QVERIFY(Dlg);
        if (Drive)
            Drive(Dlg);
        QTest::mouseClick(Ok ? Dlg->btnOk : Dlg->btnCancel, Qt::LeftButton);
    });
}
