#pragma once
// TExpressionSearchPanel: the search controls above an Expressions window's grid.
// The user types a text, may restrict it to whole words and to one language, and
// Search narrows the rows to the matches until Stop. The panel keeps the state
// (searching or not), its height and message, and the language list; the window
// behind it replaces the rows.

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TAnchorPanel;
class TEnterEscapeFilter;
class TGlosTable;

// The window's side of a search and of Stop, called in this order: BeforeReopen,
// OpenSearchResult or OpenAllRows, AfterReopen.
class TExpressionSearchHost {
public:
    // The rows are about to be replaced by a search's (Searching) or by all (Stop).
    virtual void BeforeReopen(bool Searching) = 0;
    // Language is a slot, or -1 for every language; the text goes as typed.
    virtual void OpenSearchResult(int Language, const QString &Text, bool FullWord) = 0;
    virtual void OpenAllRows() = 0;
    virtual void AfterReopen() = 0;

protected:
    ~TExpressionSearchHost() = default;
};

// The panel's controls, under the names the Expressions window gives them.
struct TExpressionSearchControls {
    QLabel *lblSearchText = nullptr;
    QLineEdit *edtSearchText = nullptr;
    QCheckBox *chbFullWordSearch = nullptr;
    QLabel *lblSearchLanguage = nullptr;
    QComboBox *cmbSearchLanguage = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnStopSearch = nullptr;
    QLabel *lblSearchMessage = nullptr;
};

class TExpressionSearchPanel : public QObject, public TExpressionSearchControls {
public:
    // Builds the controls on Panel, whose height it sets (Width: its designed width).
    TExpressionSearchPanel(TAnchorPanel *Panel, int Width, TExpressionSearchHost &Host);
    ~TExpressionSearchPanel() override;

    // The language slot of each cmbSearchLanguage entry (-1 for "All"), as decimal text.
    QStringList SearchLanguageNumbers;

    bool IsSearching() const { return FSearching; }
    // Not searching, the option controls hidden, no language list.
    void Reset();
    // "All" and the used languages of glossary row G (none without one); "All" chosen.
    void BuildSearchLanguages(const TGlosTable *G);
    // Leaves the searching state without reopening the rows.
    void LeaveSearchState();

    void UpdateSearchPanel();
    void edtSearchTextChange();
    void btnSearchClick();
    void btnStopSearchClick();

private:
    TAnchorPanel *FPanel;
    TExpressionSearchHost &FHost;
    // The search text's keys: Enter runs the search, Esc does not reach the edit.
    QPointer<TEnterEscapeFilter> FEditKeys;
    bool FSearching = false;
};
