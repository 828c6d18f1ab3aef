// The language columns of the Expressions window: the order a drag stores, the
// layout kept across a sort, hiding and showing by key and by the column menu,
// and the column fonts from the glossary row or from the font styles.

#include "ExpressionsWindowFixture.h"

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"
#include "ui/windows/ExpressionColumns.h"
#include "ui/windows/FormExpressions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

// Qt Test cases that drive a real Expressions window through its fixture. Each case builds a
// glossary with named language slots and adds expression rows. It then opens the window and acts
// through the header, shortcut keys or the column menu. Finally it checks the grid, the window's
// fields and the GLOS and FONTSTYLES rows in the database. Qt Test runs init before every test
// function and cleanup after it, so each case starts again from StartExpressionsTest. Each
// data-driven case pairs a _data function with the test of the same name.
class TestExpressionColumns : public TExpressionsWindowFixture {
    Q_OBJECT

private slots:
    void init() { StartExpressionsTest(); }
    void cleanup() { TearDown(); }

    // ---------------------------------------------------------------- columns

    void columnDragStoresTheOrder_data()
    {
        QTest::addColumn<int>("From");
        QTest::addColumn<int>("To");
        QTest::addColumn<QString>("Stored");
        QTest::addColumn<int>("SortLanguage");
        QTest::addColumn<QStringList>("FirstColumn");
        // Moving section 2 to 0 gives the language order 3, 1, 2, stored as "3/1/2". Sorting by
        // language 3 orders the rows by c, a, b, so the first column reads a, b, c.
        QTest::newRow("third to first") << 2 << 0 << "3/1/2" << 3 << QStringList{"a", "b", "c"};
        // Moving section 0 to 1 puts language 2 first ("2/1/3"). The sort stays on language 1, so
        // rows x, y, z show m, n, o in the first column.
        QTest::newRow("first to second") << 0 << 1 << "2/1/3" << 1 << QStringList{"m", "n", "o"};
    }
    void columnDragStoresTheOrder()
    {
        QFETCH(int, From);
        QFETCH(int, To);
        QFETCH(QString, Stored);
        QFETCH(int, SortLanguage);
        QFETCH(QStringList, FirstColumn);
        const int G = NewGlossaryWithGaps(QStringLiteral("Three"),
                                          {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        // Row values are chosen so that each column sorts to a different row order, which lets the
        // first column's contents show both the moved language and the sort.
        AddExpressionRows(G, {{"x", "m", "c"}, {"y", "n", "a"}, {"z", "o", "b"}}, TRowSlots::Used);
        // Written behind the window: the order post must not bring the old name back.
        TfrmExpressions *W = Open(G);
        Exec(QStringLiteral("update GLOS set cGlosName = 'Renamed' where iGlosNum = ?"), {G});

        // A real drag of the title: the header's move, then the window's handling.
        QHeaderView *H = W->TheGrid->horizontalHeader();
        H->moveSection(From, To);
        // QTRY_COMPARE polls until cLangOrder holds the expected order or the timeout passes,
        // because the write follows the header move rather than happening inside it.
        QTRY_COMPARE(Scalar(QStringLiteral("select cLangOrder from GLOS where iGlosNum = %1").arg(G)).toString(), Stored);
        QCOMPARE(Scalar(QStringLiteral("select cGlosName from GLOS where iGlosNum = %1").arg(G)).toString(),
                 QStringLiteral("Renamed"));
        // After the drag each header section sits at its own logical position, so the window must
        // rebuild its columns in the stored order instead of keeping the header's visual move.
        for (int I = 0; I < H->count(); ++I)
            QCOMPARE(H->visualIndex(I), I);
        QCOMPARE(W->SortLanguage, SortLanguage);
        // The field behind column 0 tells which language ended up first; reading its values row by
        // row shows the row order too.
        const TDbField *First = W->TheGrid->GridModel()->FieldOfColumn(0);
        QVERIFY(First);
        QStringList Shown;
        for (int Row = 0; Row < W->DataSet()->RecordCount(); ++Row)
            Shown << W->DataSet()->ValueAt(Row, First).toString();
        QCOMPARE(Shown, FirstColumn);

        const QStringList Order = Titles(W);
        // A second window reads the order back from the database, so matching titles prove the
        // drag was stored and not only shown.
        TfrmExpressions *Again = Open(G);
        QCOMPARE(Titles(Again), Order);
        // The reopened window sorts by the first language of the stored order, e.g. 3 for "3/1/2",
        // even where the dragging window kept sorting by 1.
        QCOMPARE(Again->SortLanguage, Stored.section(QLatin1Char('/'), 0, 0).toInt());
    }

    void sortingKeepsTheCurrentExpressionAndTheLayout()
    {
        const int G = NewGlossaryWithGaps(
            QStringLiteral("Food"), {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German")});
        const QList<int> Nums = AddExpressionRows(
            G, {{"apple", "pomme", "Apfel"}, {"cherry", "cerise", "Kirsche"}, {"bread", "pain", "Brot"}},
            TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        QCOMPARE(Column(W, 1), (QStringList{"apple", "bread", "cherry"}));
        // Nums[1] is cherry, which moves to a different row under each sort, so keeping it current
        // is a real check.
        SelectRowOf(W, Nums[1]);
        W->Columns->HideVisibleColumn(3);
        W->TheGrid->horizontalHeader()->resizeSection(0, 150);

        // From the column menu of the French column.
        RightClickTitle(W->TheGrid, 1);
        // PopupColumn holds the language number of the right-clicked column, 1-based, so grid
        // column 1 gives 2.
        QCOMPARE(W->PopupColumn, 2);
        W->miColSortDescending->trigger();
        QCOMPARE(W->SortLanguage, 2);
        // Descending by French gives pomme, pain, cerise, the rows for apple, bread, cherry.
        QCOMPARE(Column(W, 2), (QStringList{"pomme", "pain", "cerise"}));
        QCOMPARE(CurrentExpNum(W), Nums[1]);
        // The menu's sort clears PopupColumn once done, and the hidden German column and the
        // 150-pixel width survive the re-sort.
        QCOMPARE(W->PopupColumn, 0);
        QCOMPARE(VisibleTitles(W), (QStringList{"English", "French"}));
        QCOMPARE(W->TheGrid->columnWidth(0), 150);
        // ColumnLayout is filled only while the sort runs and is empty again afterwards.
        QVERIFY(W->Columns->ColumnLayout.isEmpty());

        W->SortChronologically(false);
        QCOMPARE(W->SortLanguage, 0);
        // With false, the rows come in the reverse of the order they were added: bread, cherry,
        // apple. SortLanguage 0 marks this sort, which is not by language.
        QCOMPARE(Column(W, 1), (QStringList{"bread", "cherry", "apple"}));
        QCOMPARE(CurrentExpNum(W), Nums[1]);
        W->SortByColumn(true, 0);
        QCOMPARE(W->SortLanguage, 1);
        QCOMPARE(Column(W, 1), (QStringList{"apple", "bread", "cherry"}));
        QCOMPARE(CurrentExpNum(W), Nums[1]);
        QCOMPARE(VisibleTitles(W), (QStringList{"English", "French"}));

        // No right-clicked column: the menu's sort does nothing.
        W->PopupColumn = 0;
        // PopupColumn 0 means no column was right-clicked, so this trigger must leave SortLanguage
        // at 1.
        W->miColSortDescending->trigger();
        QCOMPARE(W->SortLanguage, 1);
    }

    void hidingAndShowingColumns_data()
    {
        QTest::addColumn<QStringList>("Keys"); // "c1" = Ctrl+1, "cs1" = Ctrl+Shift+1, "ca" = Ctrl+A
        QTest::addColumn<QStringList>("Visible");
        QTest::newRow("Ctrl+1") << QStringList{"c1"} << QStringList{"B", "C"};
        QTest::newRow("Ctrl+3") << QStringList{"c3"} << QStringList{"A", "B"};
        // Ctrl+N counts visible columns: once A is hidden, B is visible column 1, so a second
        // Ctrl+1 hides B.
        QTest::newRow("Ctrl+1 twice") << QStringList{"c1", "c1"} << QStringList{"C"};
        QTest::newRow("last one stays") << QStringList{"c1", "c1", "c1"} << QStringList{"C"};
        // After A is hidden, B and C are shown, and Ctrl+2 hides C, the second of those.
        QTest::newRow("Ctrl+2 with two shown") << QStringList{"c1", "c2"} << QStringList{"B"};
        // With three columns shown, Ctrl+4 has no column to hide.
        QTest::newRow("Ctrl+4 out of range") << QStringList{"c4"} << QStringList{"A", "B", "C"};
        QTest::newRow("Ctrl+9 is no hide key") << QStringList{"c9"} << QStringList{"A", "B", "C"};
        QTest::newRow("Ctrl+Shift+1") << QStringList{"cs1"} << QStringList{"A", "B", "C"};
        // A and B are hidden first, so Ctrl+A has something to show again.
        QTest::newRow("Ctrl+A") << QStringList{"c1", "c1", "ca"} << QStringList{"A", "B", "C"};
    }
    void hidingAndShowingColumns()
    {
        QFETCH(QStringList, Keys);
        QFETCH(QStringList, Visible);
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Abc"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        AddExpressionRows(G, {{"1", "2", "3"}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        for (const QString &K : std::as_const(Keys)) {
            // Focus goes back to the grid before every press, so each shortcut reaches the grid.
            W->TheGrid->setFocus();
            if (K == QLatin1String("ca"))
                PressKey(Qt::Key_A, Qt::ControlModifier);
            else if (K.startsWith(QLatin1String("cs")))
                PressKey(Qt::Key_0 + K.mid(2).toInt(), Qt::ControlModifier | Qt::ShiftModifier);
            else
                PressKey(Qt::Key_0 + K.mid(1).toInt(), Qt::ControlModifier);
        }
        QCOMPARE(VisibleTitles(W), Visible);
        // Hidden columns are not stored anywhere.
        QVERIFY(DbValue::IsNull(Scalar(QStringLiteral("select cLangOrder from GLOS where iGlosNum = %1").arg(G))));
    }

    // The layout is matched by field name; a column with no saved entry is hidden.
    void restoreLayoutByFieldName()
    {
        const int G =
            NewGlossaryWithGaps(QStringLiteral("Abc"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        AddExpressionRows(G, {{"1", "2", "3"}}, TRowSlots::Used);
        TfrmExpressions *W = Open(G);
        TExpressionColumns *C = W->Columns.get();
        W->TheGrid->horizontalHeader()->resizeSection(2, 111);
        C->HideVisibleColumn(1);
        // SaveColumnLayout keeps one entry per column, hidden A included, which gives size 3.
        C->SaveColumnLayout();
        QCOMPARE(C->ColumnLayout.size(), 3);
        C->ColumnLayout.removeAt(1);
        // Dropping the second entry and moving the third to the front leaves C's entry at a
        // different position. Only a match by name can still find it.
        C->ColumnLayout.move(1, 0);
        C->RestoreColumnLayout();
        QVERIFY(C->ColumnLayout.isEmpty());
        QCOMPARE(VisibleTitles(W), QStringList{"C"});
        // The 111-pixel width follows C's entry to column 2 even though that entry now sits first.
        QCOMPARE(W->TheGrid->columnWidth(2), 111);
        QCOMPARE(C->LastVisibleColumn(), 2);
        QCOMPARE(C->NextVisibleColumn(0), 2);
        // From the last visible column, NextVisibleColumn returns that same column rather than
        // running past the end.
        QCOMPARE(C->NextVisibleColumn(2), 2);
        // One column shown: neither hide takes it away.
        C->HideVisibleColumn(1);
        // Both HideVisibleColumn and HideColumn refuse to hide the only visible column.
        C->HideColumn(2);
        QCOMPARE(VisibleTitles(W), QStringList{"C"});
        C->ShowAllColumns();
        QCOMPARE(VisibleTitles(W), (QStringList{"A", "B", "C"}));
    }

    void hideFromTheColumnMenu()
    {
        const int G = NewGlossaryWithGaps(QStringLiteral("Ab"), {QStringLiteral("A"), QStringLiteral("B")});
        TfrmExpressions *W = Open(G);
        RightClickTitle(W->TheGrid, 1);
        // A right-click on a language title shows the Hide item and the Sort submenu.
        QVERIFY(W->miColHide->isVisible());
        QVERIFY(W->miColSort->menuAction()->isVisible());
        W->miColHide->trigger();
        QCOMPARE(VisibleTitles(W), QStringList{"A"});
        RightClickTitle(W->TheGrid, 0);
        // A is now the only visible column, so Hide leaves it shown.
        W->miColHide->trigger();
        QCOMPARE(VisibleTitles(W), QStringList{"A"});
        W->miColShowAll->trigger();
        QCOMPARE(VisibleTitles(W), (QStringList{"A", "B"}));
    }

    // ---------------------------------------------------------------- fonts

    void columnFontsStoredInTheGlossaryRow()
    {
        // With styles by language switched off, fonts come from the cFontAttr bytes of the
        // glossary row.
        TestDb().Config.ChooseFontStylesByLanguage = false;
        TestDb().Config.DefaultGridFontSize = 12;
        TestDb().Config.DefaultExpressionRowHeight = 2;
        QStringList Twelve;
        for (int N = 1; N <= 12; ++N)
            Twelve << QStringLiteral("L%1").arg(N);
        // Twelve slots reach the last index of TFontAttrArray, so a setting on slot 12 is read as
        // well.
        const int G = NewGlossaryWithGaps(QStringLiteral("Twelve"), Twelve);
        // Slot 12 stored bold, size 14, red.
        TFontAttrArray Attrs;
        Attrs[12].Size = 14;
        Attrs[12].Bold = 1;
        Attrs[12].Color = clRed;
        // cLangOrder is cleared so that the default order applies, and grid column 1 is language
        // 2.
        Exec(QStringLiteral("update GLOS set cFontAttr = ?, cLangOrder = NULL where iGlosNum = ?"), {Attrs.ToBytes(), G});

        TfrmExpressions *W = Open(G);
        TColFontAtt Att;
        W->GetColumnFontAtt(0, ExpFieldName(12), Att);
        QCOMPARE(Att.Size, 14);
        QVERIFY(Att.Bold);
        QCOMPARE(Att.Color, clRed);
        W->GetColumnFontAtt(0, ExpFieldName(1), Att);
        QCOMPARE(Att.Size, 12);
        QCOMPARE(Att.Color, clBlack);
        QCOMPARE(W->BaseRowHeight, 27);
        // RowHeight is BaseRowHeight times DefaultExpressionRowHeight: 2 × 27 = 54.
        QCOMPARE(W->RowHeight, 54);
        QCOMPARE(W->TheGrid->DefaultRowHeight(), 54);

        // Written behind the window: the font write must leave it as it is.
        Exec(QStringLiteral("update GLOS set cLang3 = 'Changed' where iGlosNum = ?"), {G});

        RightClickTitle(W->TheGrid, 1);
        QCOMPARE(W->PopupColumn, 2);
        QVERIFY(W->miColBold->isVisible());
        QVERIFY(W->miColResetSizeToDefault->isVisible());
        // One step up from the default 12 stores size 14 in slot 2, and slot 12 stays as written.
        W->miColSizeIncrease->trigger();
        TFontAttrArray Stored;
        Stored.AssignBytes(StoredFontAttrs(G));
        QCOMPARE(Stored[2].Size, 14);
        QCOMPARE(Stored[12], Attrs[12]);
        QCOMPARE(Stored[1].Size, -1);
        // The cLang3 change made behind the window survives, so the font write touches only
        // cFontAttr.
        QCOMPARE(Scalar(QStringLiteral("select cLang3 from GLOS where iGlosNum = %1").arg(G)).toString(),
                 QStringLiteral("Changed"));
        QVERIFY(DbValue::IsNull(Scalar(QStringLiteral("select cLangOrder from GLOS where iGlosNum = %1").arg(G))));

        // Each menu action gets its own right-click, which sets PopupColumn before the action
        // runs.
        RightClickTitle(W->TheGrid, 1);
        W->miColBold->trigger();
        RightClickTitle(W->TheGrid, 1);
        W->miColColorBlue->trigger();
        Stored.AssignBytes(StoredFontAttrs(G));
        QCOMPARE(Stored[2].Bold, quint8(1));
        QCOMPARE(Stored[2].Color, clBlue);

        RightClickTitle(W->TheGrid, 1);
        W->miColResetSizeToDefault->trigger();
        Stored.AssignBytes(StoredFontAttrs(G));
        // Resetting the size stores -1 again but keeps the bold flag set earlier.
        QCOMPARE(Stored[2].Size, -1);
        QCOMPARE(Stored[2].Bold, quint8(1));

        // A new window draws the column as stored.
        TfrmExpressions *Again = Open(G);
        Again->GetColumnFontAtt(0, ExpFieldName(2), Att);
        // The stored size -1 is drawn at the default 12, with the stored bold and blue kept.
        QCOMPARE(Att.Size, 12);
        QVERIFY(Att.Bold);
        QCOMPARE(Att.Color, clBlue);
    }

    void columnFontsFromFontStyles()
    {
        // With styles by language switched on, each language's font comes from the FONTSTYLES row
        // named by its cFontCode column.
        TestDb().Config.ChooseFontStylesByLanguage = true;
        TestDb().Config.DefaultGridFontSize = 12;
        TestDb().Config.DefaultExpressionRowHeight = 1;
        const int G = NewGlossaryWithGaps(
            QStringLiteral("Styled"), {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German")});
        TFontAttrRec B;
        B.Size = 16;
        B.Italic = 1;
        B.Color = clRed;
        TFontAttrRec C;
        C.Size = -1;
        C.Underline = 1;
        // Style codes are padded with a trailing space, as in 'B ' and 'C ', and must match the
        // stored codes exactly.
        Exec(QStringLiteral("update FONTSTYLES set cFontAttr = ? where cCode = 'B '"), {B.ToBytes()});
        Exec(QStringLiteral("update FONTSTYLES set cFontAttr = ? where cCode = 'C '"), {C.ToBytes()});
        Exec(QStringLiteral("update GLOS set cFontCode2 = 'B ', cFontCode3 = 'C ' where iGlosNum = ?"), {G});
        const QByteArray Before = StoredFontAttrs(G);

        TfrmExpressions *W = Open(G);
        // Only languages 2 and 3 have a style code, so only two entries are built.
        QCOMPARE(W->ColFontAtts.size(), 2);
        TColFontAtt Att;
        W->GetColumnFontAtt(0, ExpFieldName(2), Att);
        QCOMPARE(Att.Size, 16);
        QVERIFY(Att.Italic);
        QCOMPARE(Att.Color, clRed);
        W->GetColumnFontAtt(0, ExpFieldName(3), Att);
        // The style's size -1 falls back to the 12-point default, while its underline is still
        // applied.
        QCOMPARE(Att.Size, 12);
        QVERIFY(Att.Underline);
        W->GetColumnFontAtt(0, ExpFieldName(1), Att);
        // Language 1 has no style, shown by Index -1, and it is drawn in the system text colour.
        QCOMPARE(Att.Index, -1);
        QCOMPARE(Att.Color, clWindowText);
        // The row height follows the 16-point style of language 2 rather than the 12-point
        // default.
        QCOMPARE(W->RowHeight, RowHeightForFontSize(16));

        // Grid column 2 is language 3, whose font comes from a style, so the menu hides every font
        // item.
        RightClickTitle(W->TheGrid, 2);
        for (QAction *A : {W->miColColor->menuAction(), W->miColFontSize, W->miColResetSizeToDefault, W->miColSizeIncrease,
                           W->miColSizeDecrease, W->miColItalics, W->miColBold, W->miColUnderLine, W->miColStrikeOut})
            QVERIFY2(!A->isVisible(), qPrintable(A->text()));
        for (QAction *A : {W->miColSort->menuAction(), W->miColHide, W->miColShowAll})
            QVERIFY(A->isVisible());
        // Nothing is stored while fonts come from the styles.
        W->SetColumnFontAtt(fakBold, true, true);
        QCOMPARE(StoredFontAttrs(G), Before);
    }

};

QV_TEST_MAIN(TestExpressionColumns)
#include "tst_expressioncolumns.moc"
