/*
 * Shows the font-style rows in a grid, drawing each row in its own stored attributes and editing
 * them through that row's column menu. GetColumnFontAtt reads a row's cFontAttr record for
 * drawing. SetColumnFontAtt reads the current row's record, changes one attribute and writes it
 * back. A size equal to the default grid size is stored as -1, and AttOfRecord turns -1 back into
 * the current default. The OK and Cancel panel is built hidden and only SetSelectMode shows it;
 * after that, a double-click or OK ends the modal run and the caller reads SelectedCode.
 */
#include "ui/windows/FormFontStyles.h"
#include "ui/base/Guard.h"

#include "data/Global.h"
#include "data/db/DbValue.h"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

TfrmFontStyles::TfrmFontStyles() : TfrmBaseGrid(QStringLiteral("frmFontStyles"))
{
    SetCaption(QStringLiteral("Font Styles"));

    PanelBottom = new QWidget(Client());
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(56);
    auto *Buttons = new QHBoxLayout(PanelBottom);
    Buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), PanelBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Use The Selected Font Style"));
    btnOk->setFixedSize(93, 37);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), PanelBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Close Without Choosing A Font Style"));
    btnCancel->setFixedSize(93, 37);
    Buttons->addWidget(btnOk);
    Buttons->addSpacing(16);
    Buttons->addWidget(btnCancel);
    Buttons->addStretch(1);
    static_cast<QVBoxLayout *>(Client()->layout())->addWidget(PanelBottom);
    ConnectGuarded(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);

    menuGridPopup->addSeparator();
    miColResetSizeToDefault = AddMenuItem(menuGridPopup, QStringLiteral("Reset Size To Default"), -1, this,
                                          [this] { miColResetSizeToDefaultClick(); });

    const QSize NavSize = TheDBNavigator->sizeHint();
    // The navigator is centred vertically in a 27-pixel band of the panel; for example, a hint
    // height of 21 places it at y 3.
    PanelGridBase->Place(TheDBNavigator, QRect(400, (27 - NavSize.height()) / 2, NavSize.width(), NavSize.height()),
                         TAnchorPanel::akLeft);
    resize(652, 363 + 90);
}

void TfrmFontStyles::CreateTableObject()
{
    Table = MakeTable<TFontStylesTable>(Db());
    // A new table object starts with no press marked as ordinary.
    OrdinaryMouseDown = false;
}

void TfrmFontStyles::FormCreate()
{
    TfrmBaseGrid::FormCreate();
    PanelBottom->hide();
    // Rows can be neither added nor deleted from the navigator.
    TheDBNavigator->SetButtonVisible(TDBNavigator::nbInsert, false);
    TheDBNavigator->SetButtonVisible(TDBNavigator::nbDelete, false);
    SetBaseRowHeight(RowHeightForFontSize(20));
    MenuBar()->addMenu(miGrid);
}

void TfrmFontStyles::FormShow()
{
    TheGrid->setFocus();
    // The grid selected its current cell before it was switched to whole rows.
    if (FSelectMode && TheGrid->currentIndex().isValid())
        TheGrid->selectionModel()->select(TheGrid->currentIndex(),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TfrmFontStyles::SetSelectMode(const QString &Language)
{
    FSelectMode = true;
    PanelBottom->show();
    PanelGridBase->hide();
    ToolBarBase->hide();
    TheGrid->SetRowSelect(true);
    QString Title = QStringLiteral("Select A Font Style");
    if (!TrimBlanks(Language).isEmpty())
        Title += QStringLiteral(" For Language - ") + Language;
    SetCaption(Title);
}

QString TfrmFontStyles::SelectedCode() const
{
    const TDbDataSet *D = DataSet();
    // The code is empty when there is no dataset or no current row.
    if (!D || D->RecNo() < 0)
        return QString();
    return D->FieldByName(QStringLiteral("cCode"))->AsString();
}

TColFontAtt TfrmFontStyles::AttOfRecord(const TFontAttrRec &Rec) const
{
    TColFontAtt Att;
    Att.Color = Rec.Color;
    // In the record, -1 stands for the default grid font size, which is read anew on each call, so
    // such a style follows that setting.
    Att.Size = Rec.Size == -1 ? Db().Config.DefaultGridFontSize : Rec.Size;
    Att.Italic = Rec.Italic;
    Att.Bold = Rec.Bold;
    Att.Underline = Rec.Underline;
    Att.StrikeOut = Rec.StrikeOut;
    return Att;
}

void TfrmFontStyles::GetColumnFontAtt(int Row, const QString &, TColFontAtt &Att) const
{
    TFontAttrRec Rec;
    const TDbDataSet *D = DataSet();
    const TDbField *F = D ? D->FindField(QStringLiteral("cFontAttr")) : nullptr;
    // Rows outside the fetched range, or a missing field, leave Rec as it was constructed; a
    // byte-array value is taken as is, and any other non-null value is taken as its UTF-8 text.
    if (F && Row >= 0 && Row < D->RecordCount()) {
        const QVariant V = D->ValueAt(Row, F);
        if (V.typeId() == QMetaType::QByteArray)
            Rec.AssignBytes(V.toByteArray());
        else if (!DbValue::IsNull(V))
            Rec.AssignBytes(V.toString().toUtf8());
    }
    // Only the six stored attributes are copied; any other member of Att keeps the caller's value.
    const TColFontAtt Stored = AttOfRecord(Rec);
    Att.Color = Stored.Color;
    Att.Size = Stored.Size;
    Att.Italic = Stored.Italic;
    Att.Bold = Stored.Bold;
    Att.Underline = Stored.Underline;
    Att.StrikeOut = Stored.StrikeOut;
}

void TfrmFontStyles::SetColumnFontAtt(TFontAttKind Kind, const QVariant &Value, bool Relative)
{
    TFontAttrRec Rec;
    FontStylesTable()->ReadFontAttr(Rec);
    const int Default = Db().Config.DefaultGridFontSize;
    switch (Kind) {
    case fakSize:
        // A relative change adds Value to the current size: a stored -1 with default 10 and Value
        // +2 gives 12. A non-relative change ignores Value and returns to the default. Either way
        // the result passes through ClampFontSize.
        Rec.Size = ClampFontSize(Relative ? (Rec.Size == -1 ? Default : Rec.Size) + Value.toInt() : Default);
        break;
    case fakColor:
        Rec.Color = qint32(Value.toLongLong());
        break;
    case fakBold:
        Rec.Bold = Value.toBool() ? 1 : 0;
        break;
    case fakItalic:
        Rec.Italic = Value.toBool() ? 1 : 0;
        break;
    case fakUnderline:
        Rec.Underline = Value.toBool() ? 1 : 0;
        break;
    case fakStrikeOut:
        Rec.StrikeOut = Value.toBool() ? 1 : 0;
        break;
    }
    // Such a style follows later changes of the default grid font size.
    if (Rec.Size == Default)
        Rec.Size = -1;
    // The change goes into the current row's record; for example, 12 shrunk by 2 with default 10
    // is stored as -1. Repainting the viewport redraws the row in its new style.
    FontStylesTable()->WriteFontAttr(Rec);
    TheGrid->viewport()->update();
}

void TfrmFontStyles::miColResetSizeToDefaultClick()
{
    SetColumnFontAtt(fakSize, Db().Config.DefaultGridFontSize, false);
}

void TfrmFontStyles::TheGridMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &)
{
    // The base handler is not called; this handler only marks that the ordinary mouse-down ran for
    // this press.
    OrdinaryMouseDown = true;
}

void TfrmFontStyles::TheGridAfterMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, const QPoint &Pos)
{
    // A press for which TheGridMouseDown did not run counts as a press on a data cell; the flag is
    // reset here so the next press starts clear.
    const bool OnDataCell = !OrdinaryMouseDown;
    OrdinaryMouseDown = false;
    if (!OnDataCell || Button != Qt::RightButton)
        return;
    TFontAttrRec Rec;
    FontStylesTable()->ReadFontAttr(Rec);
    // The menu shows the current row's attributes, so its checks match the row being restyled.
    ShowColumnMenuState(AttOfRecord(Rec));
    PopupColumnMenu(TheGrid->viewport()->mapToGlobal(Pos));
}

void TfrmFontStyles::TheGridDblClick()
{
    // A double-click ends the dialog only in select mode.
    if (FSelectMode)
        btnOk->click();
}

void TfrmFontStyles::btnOkClick()
{
    // Any pending cell edit is committed before the result is set.
    TheGrid->CommitEditor();
    SetModalResult(mrOk);
}

void TfrmFontStyles::btnCancelClick()
{
    SetModalResult(mrCancel);
}
