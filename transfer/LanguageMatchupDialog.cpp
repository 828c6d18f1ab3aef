// The program's answer to the import engine's matchup question: the Language
// Matchup dialog, kept hidden between questions.

#include "transfer/FormImport.h"

#include "data/Dialogs.h"
#include "ui/base/FormBase.h"
#include "ui/windows/FormLanguageMatchup.h"

namespace {
// Adapts one TfrmLanguageMatchup form to ILanguageMatchup; the form is made once and reused for
// every Ask, so the slot answers always come from its latest showing.
class TLanguageMatchupDialog : public ILanguageMatchup {
public:
    TLanguageMatchupDialog() : FDialog(MakeForm<TfrmLanguageMatchup>()) {}

    bool Ask(TGlosTable &Target, const TLangOrExpArray &SourceLanguages) override
    {
        FDialog->TargetGlosTable = &Target;
        FDialog->SourceLanguages = SourceLanguages;
        const int Result = FDialog->ShowModal();
        // The target pointer is dropped once the form closes, while the slot answers stay
        // readable.
        FDialog->TargetGlosTable = nullptr;
        // Only an OK close counts as accepted; any other result means the matchup was refused.
        return Result == mrOk;
    }
    bool NewLanguage(int TargetSlot) const override { return FDialog->NewLanguage(TargetSlot); }
    QString NewLanguageName(int TargetSlot) const override { return FDialog->NewLanguageName(TargetSlot); }
    int SourceSlot(int TargetSlot) const override { return FDialog->SourceSlot(TargetSlot); }

private:
    TFormPtr<TfrmLanguageMatchup> FDialog;
};
} // namespace

std::unique_ptr<ILanguageMatchup> MakeLanguageMatchupDialog()
{
    return std::make_unique<TLanguageMatchupDialog>();
}
