#pragma once
// TfrmConfiguration: the modal dialog over every setting of the database's configuration record, the open
// database's (CONFIG) and the user's. The controls hold a copy; OK checks them,
// copies them into the database's configuration record and writes the whole record; Cancel changes nothing.

#include "ui/base/FormBase.h"

#include "data/ConfigRec.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QVBoxLayout;

// Text that is a whole number (blanks around it allowed) from Low to High.
bool WholeNumberInRange(const QString &Text, int Low, int High, int &Value);

class TfrmConfiguration : public TfrmBase {
    Q_OBJECT
public:
    TfrmConfiguration();

    QTabWidget *PageControl1 = nullptr;
    QWidget *tabDatabaseConfigs = nullptr;
    QWidget *tabUserConfigs1 = nullptr;
    QWidget *TabSheet2 = nullptr;

    QLineEdit *edtDefaultGridFontSize = nullptr;
    QLineEdit *edtDefaultExpressionColWidth = nullptr;
    QComboBox *cmbDefaultExpressionRowHeight = nullptr;
    QComboBox *cmbCheckForDuplicateExpressions = nullptr;
    QComboBox *cmbChooseFontStylesByLanguage = nullptr;
    QComboBox *cmbUnlimitedFieldWidth = nullptr;
    QLabel *lblUnlimitedFieldWidth = nullptr;
    QLabel *lblUnlimitedFieldWidth2 = nullptr;

    QComboBox *cmbLegacyFind = nullptr;
    QComboBox *cmbCheckForUpdatesFrequency = nullptr;
    QLineEdit *edtNumDbBackupsToKeep = nullptr;
    QComboBox *cmbOfficePackage = nullptr;
    QComboBox *cmbRunningOnAMac = nullptr;
    QComboBox *cmbMacDisableMinimize = nullptr;
    QLabel *lblMacDisableMinimize = nullptr;

    QComboBox *cmbHasCursorOnExpressionsOpen = nullptr;
    QComboBox *cmbCheckForNewsFrequency = nullptr;
    QComboBox *cmbDbVersionForNewDbs = nullptr;
    QComboBox *cmbDoExpCountInGlosIndex = nullptr;
    QComboBox *cmbGridQuickEditing = nullptr;

    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnOkClick();
    void btnCancelClick();
    void cmbRunningOnAMacChange();
    // Throws the message of the first value that cannot be stored, after showing its
    // tab and putting the focus on its control.
    void ValidateInput();
    // The record with every control's value over Base.
    TConfigRec RecordFromControls(const TConfigRec &Base) const;

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *Key) override;

private:
    QWidget *AddPage(QWidget *&Page, const char *Name, const QString &Caption, QVBoxLayout *&Layout);
    QLabel *AddLabel(QWidget *Page, QVBoxLayout *Layout, const char *Name, const QString &Caption, bool Note);
    QComboBox *AddCombo(QWidget *Page, QVBoxLayout *Layout, const char *Name, const QStringList &Items);
    QLineEdit *AddEdit(QWidget *Page, QVBoxLayout *Layout, const char *Name);
    void FillControls();
    [[noreturn]] void Refuse(QWidget *Page, QWidget *Control, const QString &Message);
};
