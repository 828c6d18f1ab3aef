#pragma once
// TfrmFontStyles: the modal grid window over the font styles (the default style and
// A to Z). Each row is drawn in its own style; the column menu of a row changes that
// row's stored attributes. In select mode it shows OK and Cancel and the caller reads
// the chosen row's code.

#include "ui/grid/FormBaseGrid.h"

#include "data/FontStylesTable.h"

class QPushButton;

class TfrmFontStyles : public TfrmBaseGrid {
    Q_OBJECT
public:
    TfrmFontStyles();

    QWidget *PanelBottom = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QAction *miColResetSizeToDefault = nullptr;
    // Set when the ordinary mouse-down ran for the current press.
    bool OrdinaryMouseDown = false;

    TFontStylesTable *FontStylesTable() const { return static_cast<TFontStylesTable *>(Table.get()); }

    // Select mode: OK and Cancel shown, panel and tool bar hidden, whole rows selected,
    // caption "Select A Font Style" (+ " For Language - " + Language when it is not blank).
    void SetSelectMode(const QString &Language);
    bool SelectMode() const { return FSelectMode; }
    // cCode of the current row.
    QString SelectedCode() const;

    void CreateTableObject() override;
    void SetColumnFontAtt(TFontAttKind Kind, const QVariant &Value, bool Relative) override;
    // The attributes stored in row Row (the field name is not used).
    void GetColumnFontAtt(int Row, const QString &FieldName, TColFontAtt &Att) const override;

    void miColResetSizeToDefaultClick();
    void btnOkClick();
    void btnCancelClick();

protected:
    void FormCreate() override;
    void FormShow() override;
    void TheGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &GlobalPos) override;
    void TheGridAfterMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &Pos) override;
    void TheGridDblClick() override;

private:
    // Colour, size (-1 as the default grid font size) and flags of a stored record.
    TColFontAtt AttOfRecord(const TFontAttrRec &Rec) const;
    bool FSelectMode = false;
};
