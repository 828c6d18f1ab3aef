#pragma once
// TfrmLanguageMatchup: the modal dialog that matches the twelve languages of a
// source (copied expressions, a pasted glossary, an imported glossary) to the
// twelve language slots of a target glossary.
//
// Calling protocol:
//   auto Dlg = MakeForm<TfrmLanguageMatchup>();
//   Dlg->TargetGlosTable = Glos;              // positioned on the target glossary's row
//   Dlg->SourceLanguages[n] = ...;            // n = 1..12
//   if (Dlg->ShowModal() != mrOk) ...         // the user gave up
//   for (int n = 1; n <= 12; ++n) {
//       if (Dlg->NewLanguage(n)) ...          // target slot n gets NewLanguageName(n)
//       if (int Source = Dlg->SourceSlot(n)) ... // target slot n takes source slot Source
//   }
//
// Matchup holds the twelve result lines, line n-1 for target slot n: the From entry
// ("NN-" + source name), "=", the To entry ("NN-" + target name or "** New Language **").
// A source name may itself contain "=", so read the parts through MatchupFrom and
// MatchupTo (or the helpers built on them), never by splitting a line.

#include "ui/base/FormBase.h"
#include "data/LangOrExpArray.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class TGlosTable;

// The To entry's name for a target slot without a language.
inline const QString NewLanguageText = QStringLiteral("** New Language **");

class TfrmLanguageMatchup : public TfrmBase {
    Q_OBJECT
public:
    TfrmLanguageMatchup();

    QLabel *lblFromLanguages = nullptr;
    QLabel *lblToLanguages = nullptr;
    QListWidget *lbFromLanguages = nullptr;
    QListWidget *lbToLanguages = nullptr;
    QAction *btnMoveLanguageUp = nullptr;
    QAction *btnMoveLanguageDown = nullptr;
    QAction *btnDeleteLanguage = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // Set by the caller before each showing.
    TLangOrExpArray SourceLanguages;
    TGlosTable *TargetGlosTable = nullptr; // not owned
    // The result of the last OK: twelve lines, line n-1 for target slot n.
    QStringList Matchup;

    // Entries as shown: "NN-" + name, NN the slot with two digits.
    static QString FromEntry(int Slot, const QString &SourceName);
    // "NN-" + the target's name, or "NN-** New Language **" for NULL or blank.
    static QString ToEntry(int Slot, const QVariant &TargetName);

    // Parts of the result line of target slot 1..12 ("" before the first OK).
    QString MatchupFrom(int TargetSlot) const;
    QString MatchupTo(int TargetSlot) const;
    // The target slot is new: its language becomes NewLanguageName (possibly blank).
    bool NewLanguage(int TargetSlot) const;
    QString NewLanguageName(int TargetSlot) const;
    // The source slot whose values go into the target slot; 0 when none.
    int SourceSlot(int TargetSlot) const;

    // Fills both lists afresh from SourceLanguages and TargetGlosTable's current row.
    void FillLists();

    void lbFromLanguagesClick();
    void lbToLanguagesClick();
    void btnMoveLanguageUpClick();
    void btnMoveLanguageDownClick();
    void btnDeleteLanguageClick();
    void btnOkClick();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;

private:
    void SwapFromLines(int Row, int Other);
    void FollowFromSelection();

    QStringList FMatchupFrom;
    QStringList FMatchupTo;
    bool FSyncing = false;
};
