// An expression result read a page at a time: the same rows, values, positions and
// writes as a result fetched whole, across page boundaries and after the fetched
// rows are let go.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbTransaction.h"
#include "ui/grid/DBGrid.h"

#include <algorithm>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

constexpr int RowCount = 6000; // more than a page cache holds

QString Word(int I)
{
    // Texts whose sorted order is far from the order of their keys.
    return QStringLiteral("w%1").arg((I * 7919) % RowCount, 5, 10, QLatin1Char('0'));
}

// One row of a dataset as text, field by field in the order of Names.
QString RowText(const TDbDataSet &D, int Row, const QStringList &Names)
{
    QStringList Cells;
    for (const QString &N : Names) {
        const QVariant V = D.ValueAt(Row, D.FieldByName(N));
        Cells << (V.isNull() ? QStringLiteral("<null>") : V.toString());
    }
    return Cells.join(QLatin1Char('|'));
}

QStringList FieldNames(const TDbDataSet &D)
{
    QStringList Names;
    for (const TDbField *F : D.FieldList())
        Names << F->FieldName();
    return Names;
}

// The same statement with the same parameters, fetched whole (no order of keys given).
std::unique_ptr<TDbQuery> OpenWhole(const TExpTable &E)
{
    auto Q = std::make_unique<TDbQuery>(TestDb().Connection.get());
    Q->SetSQL(E.Query->SQL());
    for (int I = 0; I < E.Query->ParamCount(); ++I) {
        TDbParam &P = Q->ParamByName(E.Query->Params(I).Name);
        P.DataType = E.Query->Params(I).DataType;
        P.Value = E.Query->Params(I).Value;
    }
    Q->Open();
    return Q;
}

// The rows of the same statement fetched whole.
QStringList FullFetch(const TExpTable &E, const QStringList &Names)
{
    const auto Q = OpenWhole(E);
    if (Q->Paged())
        return {QStringLiteral("<paged>")};
    QStringList Rows;
    for (int Row = 0; Row < Q->RecordCount(); ++Row)
        Rows << RowText(*Q, Row, Names);
    return Rows;
}

// Every row, read in the order given (rows of a paged result are fetched as read).
QStringList ReadRows(const TDbDataSet &D, const QStringList &Names, bool Backwards)
{
    QStringList Rows;
    for (int Row = 0; Row < D.RecordCount(); ++Row)
        Rows << QString();
    for (int I = 0; I < D.RecordCount(); ++I) {
        const int Row = Backwards ? D.RecordCount() - 1 - I : I;
        Rows[Row] = RowText(D, Row, Names);
    }
    return Rows;
}

} // namespace

class TestPagedDataSet : public TDatabaseTest {
    Q_OBJECT
    qint64 GlosNum = 0;
    QString Table;

    std::unique_ptr<TExpTable> Opened(int Slot = 1, bool Ascending = true, const QString &Where = {})
    {
        auto E = MakeTable<TExpTable>(TestDb(), GlosNum);
        E->SelectClause = QStringLiteral("select *");
        E->FromClause = QStringLiteral("from ") + Table;
        E->WhereClause = Where;
        E->OpenSorted(Slot, Ascending);
        return E;
    }
    QString StoredText(qint64 Key)
    {
        return Scalar(QStringLiteral("select cExp1 from %1 where iExpNum = %2").arg(Table).arg(Key)).toString();
    }

private slots:
    void initTestCase()
    {
        NewDatabase(QStringLiteral("paged.qvdl2"));
        GlosNum = NewGlossary(QStringLiteral("Paged"), {QStringLiteral("English"), QStringLiteral("French")});
        Table = QStringLiteral("EXP%1").arg(GlosNum);
        auto Rules = MakeTable<TSortConfTable>(TestDb());
        TDbTransaction Batch(TestDb().Connection.get());
        QSqlQuery Q(TestDb().Connection->Database());
        QVERIFY(Q.prepare(QStringLiteral("insert into %1 (cExp1, cSort1, cExp2, cSort2) values (?, ?, ?, ?)").arg(Table)));
        for (int I = 0; I < RowCount; ++I) {
            const QString One = Word(I), Two = QStringLiteral("m%1").arg(RowCount - I);
            Q.addBindValue(One);
            Q.addBindValue(Rules->MakeSortKey(One));
            Q.addBindValue(Two);
            Q.addBindValue(Rules->MakeSortKey(Two));
            QVERIFY2(Q.exec(), qPrintable(Q.lastError().text()));
        }
        Batch.Commit();
    }
    void cleanupTestCase() { EndDatabaseTest(); }
    void cleanup() { Dialogs.VerifyDone(); }

    // The same rows in the same order with the same values, however they are read,
    // also once most fetched rows have been let go.
    void readsLikeAResultFetchedWhole_data()
    {
        QTest::addColumn<int>("Slot");
        QTest::addColumn<bool>("Ascending");
        QTest::addColumn<QString>("Where");
        QTest::newRow("first language") << 1 << true << QString();
        QTest::newRow("first language, descending") << 1 << false << QString();
        QTest::newRow("second language") << 2 << true << QString();
        QTest::newRow("chronological") << 0 << true << QString();
        QTest::newRow("a search result") << 1 << true << QStringLiteral("where cSort1 like 'W1%' or cSort2 like 'M2%'");
    }
    void readsLikeAResultFetchedWhole()
    {
        QFETCH(int, Slot);
        QFETCH(bool, Ascending);
        QFETCH(QString, Where);
        auto E = Opened(Slot, Ascending, Where);
        QVERIFY(E->Query->Paged());
        const QStringList Names = FieldNames(*E->DataSet);
        const QStringList Whole = FullFetch(*E, Names);
        QVERIFY(Whole.size() > TDbQuery::PageSize * 3);
        QCOMPARE(E->DataSet->RecordCount(), Whole.size());
        QCOMPARE(ReadRows(*E->DataSet, Names, true), Whole);
        QCOMPARE(ReadRows(*E->DataSet, Names, false), Whole);
        // Walking the cursor reads the same values field by field.
        E->DataSet->Last();
        for (int Row = E->DataSet->RecordCount() - 1; Row >= 0; Row -= 997) {
            E->DataSet->SetRecNo(Row);
            QCOMPARE(E->DataSet->FieldByName(ExpFieldName(1))->AsString(), Whole[Row].section(QLatin1Char('|'), 1, 1));
        }
    }

    // Edits, deletes and inserts of rows that were never fetched or sit at the edge
    // of a page; after each the rows are those a full read gives.
    void writesAcrossPages_data()
    {
        QTest::addColumn<QString>("Action");
        QTest::addColumn<int>("Row");
        QTest::newRow("edit a row never fetched") << QStringLiteral("edit") << 5000;
        QTest::newRow("edit the last row of a page") << QStringLiteral("edit") << TDbQuery::PageSize - 1;
        QTest::newRow("edit the first row of a page") << QStringLiteral("edit") << TDbQuery::PageSize * 7;
        QTest::newRow("delete the last row of a page") << QStringLiteral("delete") << TDbQuery::PageSize * 3 - 1;
        QTest::newRow("delete a row never fetched") << QStringLiteral("delete") << 4321;
        QTest::newRow("insert then cancel at the end") << QStringLiteral("cancel") << -1;
        QTest::newRow("append at the end") << QStringLiteral("append") << -1;
    }
    void writesAcrossPages()
    {
        QFETCH(QString, Action);
        QFETCH(int, Row);
        TestDb().Connection->StartTransaction();
        const auto Undo = qScopeGuard([] { TestDb().Connection->Rollback(); });
        auto E = Opened();
        TDbDataSet &D = *E->DataSet;
        const QStringList Names = FieldNames(D);
        const int Count = D.RecordCount();
        const QString After = Row >= 0 && Row + 1 < Count ? RowText(D, Row + 1, Names) : QString();
        if (Action == QStringLiteral("edit")) {
            D.SetRecNo(Row);
            const qint64 Key = E->DataSet->FieldByName(QStringLiteral("iExpNum"))->AsLargeInt();
            D.Edit();
            E->SetValue(ExpFieldName(1), QStringLiteral("edited"));
            // A view reading every other row meanwhile lets their values go, not the edit.
            ReadRows(D, Names, true);
            QCOMPARE(D.FieldByName(ExpFieldName(1))->AsString(), QStringLiteral("edited"));
            D.Post();
            QCOMPARE(StoredText(Key), QStringLiteral("edited"));
            E->Query->RefreshOrder();
            QCOMPARE(D.FieldByName(QStringLiteral("iExpNum"))->AsLargeInt(), Key);
            QCOMPARE(D.RecordCount(), Count);
        } else if (Action == QStringLiteral("delete")) {
            D.SetRecNo(Row);
            const qint64 Key = E->DataSet->FieldByName(QStringLiteral("iExpNum"))->AsLargeInt();
            D.Delete();
            QVERIFY(Scalar(QStringLiteral("select count(*) from %1 where iExpNum = %2").arg(Table).arg(Key)).toInt() == 0);
            QCOMPARE(D.RecordCount(), Count - 1);
            QCOMPARE(D.RecNo(), Row);
            QCOMPARE(RowText(D, Row, Names), After);
        } else if (Action == QStringLiteral("cancel")) {
            const QString Last = RowText(D, Count - 1, Names);
            D.Last();
            D.Append();
            QCOMPARE(D.RecordCount(), Count + 1);
            D.Cancel();
            QCOMPARE(D.RecordCount(), Count);
            QCOMPARE(D.RecNo(), Count - 1);
            QCOMPARE(RowText(D, Count - 1, Names), Last);
        } else {
            D.Last();
            D.Append();
            E->SetValue(ExpFieldName(1), QStringLiteral("a new row"));
            D.Post();
            const qint64 Key = E->DataSet->FieldByName(QStringLiteral("iExpNum"))->AsLargeInt();
            QCOMPARE(StoredText(Key), QStringLiteral("a new row"));
            QCOMPARE(D.RecordCount(), Count + 1);
        }
        // What the dataset shows now is what a new read of the table gives.
        E->Query->RefreshOrder();
        QCOMPARE(ReadRows(D, Names, false), FullFetch(*E, Names));
    }

    // A posted row moves to its sorted place on another page and stays current; the
    // rows between close up.
    void postMovesTheRowToAnotherPage()
    {
        TestDb().Connection->StartTransaction();
        const auto Undo = qScopeGuard([] { TestDb().Connection->Rollback(); });
        auto E = Opened();
        TDbDataSet &D = *E->DataSet;
        const QStringList Names = FieldNames(D);
        const QString Next = RowText(D, 11, Names);
        D.SetRecNo(10);
        const qint64 Key = D.FieldByName(QStringLiteral("iExpNum"))->AsLargeInt();
        D.Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("zzz last"));
        D.Post();
        E->Query->RefreshOrder();
        QCOMPARE(D.RecNo(), D.RecordCount() - 1);
        QCOMPARE(D.FieldByName(QStringLiteral("iExpNum"))->AsLargeInt(), Key);
        QCOMPARE(D.FieldByName(ExpFieldName(1))->AsString(), QStringLiteral("zzz last"));
        QCOMPARE(RowText(D, 10, Names), Next);
        QCOMPARE(ReadRows(D, Names, true), FullFetch(*E, Names));
    }

    // After each kind of post the dataset's keys are in the order a fresh read of the
    // keys gives, the posted row current where it stays; found among the other rows
    // without reading their order again.
    void postPlacesTheRowAsAFullReadDoes_data()
    {
        QTest::addColumn<int>("Slot");
        QTest::addColumn<bool>("Ascending");
        QTest::addColumn<QString>("Where");
        QTest::addColumn<QString>("Action");
        QTest::addColumn<int>("Row");
        QTest::addColumn<QString>("Text"); // "=N": the text of the row at N (a tie)
        QTest::addColumn<bool>("Stays");
        const QString Search = QStringLiteral("where cSort1 like 'W1%' or cSort2 like 'M2%'");
        QTest::newRow("edit moves down") << 1 << true << QString() << "edit" << 10 << "w04000x" << true;
        QTest::newRow("edit moves to the end") << 1 << true << QString() << "edit" << 3 << "zzz" << true;
        QTest::newRow("edit moves up") << 1 << true << QString() << "edit" << 5000 << "w00100x" << true;
        QTest::newRow("edit moves to the start") << 1 << true << QString() << "edit" << 5999 << "a" << true;
        QTest::newRow("edit stays") << 1 << true << QString() << "edit" << 2000 << "=2000" << true;
        QTest::newRow("edit of another language stays") << 1 << true << QString() << "edit2" << 2000 << "moved?" << true;
        QTest::newRow("edit ties with a row above") << 1 << true << QString() << "edit" << 4000 << "=1000" << true;
        QTest::newRow("edit ties with a row below") << 1 << true << QString() << "edit" << 1000 << "=4000" << true;
        QTest::newRow("edit to NULL sort text") << 1 << true << QString() << "null" << 3000 << "" << true;
        QTest::newRow("descending, moves down") << 1 << false << QString() << "edit" << 10 << "a" << true;
        QTest::newRow("descending, moves up") << 1 << false << QString() << "edit" << 4000 << "w05990x" << true;
        QTest::newRow("descending, ties") << 1 << false << QString() << "edit" << 100 << "=3000" << true;
        QTest::newRow("chronological, edit") << 0 << true << QString() << "edit" << 300 << "zzz" << true;
        QTest::newRow("chronological descending, insert") << 0 << false << QString() << "insert" << 300 << "new" << true;
        QTest::newRow("insert in the middle") << 1 << true << QString() << "insert" << 0 << "w03000x" << true;
        QTest::newRow("insert ties") << 1 << true << QString() << "insert" << 5000 << "=20" << true;
        QTest::newRow("delete") << 1 << true << QString() << "delete" << 2500 << "" << false;
        QTest::newRow("search, edit moves") << 1 << true << Search << "edit" << 5 << "w19999" << true;
        QTest::newRow("search, edit leaves the result") << 1 << true << Search << "leave" << 50 << "gone" << false;
        QTest::newRow("search descending, edit moves") << 2 << false << Search << "edit2" << 7 << "m2" << true;
        QTest::newRow("search, insert found") << 1 << true << Search << "insert" << 40 << "w1" << true;
        QTest::newRow("search, insert not found") << 1 << true << Search << "insert" << 40 << "x" << false;
    }
    void postPlacesTheRowAsAFullReadDoes()
    {
        QFETCH(int, Slot);
        QFETCH(bool, Ascending);
        QFETCH(QString, Where);
        QFETCH(QString, Action);
        QFETCH(int, Row);
        QFETCH(QString, Text);
        QFETCH(bool, Stays);
        TestDb().Connection->StartTransaction();
        const auto Undo = qScopeGuard([] { TestDb().Connection->Rollback(); });
        auto E = Opened(Slot, Ascending, Where);
        TDbDataSet &D = *E->DataSet;
        QVERIFY(E->Query->Paged());
        const TDbField *Num = D.FieldByName(QStringLiteral("iExpNum"));
        if (Text.startsWith(QLatin1Char('=')))
            Text = D.ValueAt(Text.mid(1).toInt(), D.FieldByName(ExpFieldName(Slot > 0 ? Slot : 1))).toString();
        const int Count = D.RecordCount();
        D.SetRecNo(Row);
        if (Action == QStringLiteral("delete")) {
            D.Delete();
        } else {
            if (Action == QStringLiteral("insert"))
                D.Insert();
            else
                D.Edit();
            E->SetValue(ExpFieldName(Action == QStringLiteral("edit2") ? 2 : 1), Text);
            if (Action == QStringLiteral("leave"))
                E->SetValue(ExpFieldName(2), Text);
            if (Action == QStringLiteral("null"))
                D.BeforePost = [Saved = D.BeforePost](TDbDataSet &DS) {
                    Saved(DS);
                    DS.FieldByName(QStringLiteral("cSort1"))->Clear();
                };
            D.Post();
        }
        const qint64 Posted = Num->AsLargeInt();
        E->Query->RefreshOrder();

        std::vector<qint64> Fresh;
        QVERIFY(E->Query->ReadKeyOrder(Fresh));
        QList<qint64> Shown;
        for (int I = 0; I < D.RecordCount(); ++I)
            Shown << D.ValueAt(I, Num).toLongLong();
        QCOMPARE(Shown, QList<qint64>(Fresh.begin(), Fresh.end()));
        const int Added = Action == QStringLiteral("insert") ? 1 : 0;
        QCOMPARE(D.RecordCount(), Count + Added - (Stays ? 0 : 1));
        if (Stays)
            QCOMPARE(Num->AsLargeInt(), Posted);
        // The rows hold the values stored.
        for (int I : {0, D.RecNo(), D.RecordCount() - 1})
            QCOMPARE(RowText(D, I, FieldNames(D)).section(QLatin1Char('|'), 1, 1),
                     StoredText(D.ValueAt(I, Num).toLongLong()));
    }

    // Bookmarks and Locate find rows whose values were never fetched, the same row a
    // result fetched whole finds.
    void locateAndBookmarksOnUnfetchedRows_data()
    {
        QTest::addColumn<QString>("Field");
        QTest::addColumn<QVariant>("Value");
        QTest::addColumn<int>("Options");
        QTest::newRow("text") << ExpFieldName(1) << QVariant(Word(4321)) << 0;
        QTest::newRow("text, other case") << ExpFieldName(1) << QVariant(Word(4321).toUpper()) << int(loCaseInsensitive);
        QTest::newRow("text, other case, not allowed") << ExpFieldName(1) << QVariant(Word(4321).toUpper()) << 0;
        QTest::newRow("partial") << ExpFieldName(2) << QVariant(QStringLiteral("m59")) << int(loPartialKey);
        QTest::newRow("partial, other case") << ExpFieldName(2) << QVariant(QStringLiteral("M59")) << int(loPartialKey | loCaseInsensitive);
        QTest::newRow("key") << QStringLiteral("iExpNum") << QVariant(qint64(5555)) << 0;
        QTest::newRow("nothing") << ExpFieldName(1) << QVariant(QStringLiteral("absent")) << 0;
    }
    void locateAndBookmarksOnUnfetchedRows()
    {
        QFETCH(QString, Field);
        QFETCH(QVariant, Value);
        QFETCH(int, Options);
        auto Paged = Opened();
        QVERIFY(Paged->Query->Paged());
        const auto Opened = OpenWhole(*Paged);
        TDbQuery &Whole = *Opened;
        QVERIFY(!Whole.Paged());
        const bool Found = Whole.Locate(Field, Value, Options);
        QCOMPARE(Paged->DataSet->Locate(Field, Value, Options), Found);
        if (!Found)
            return;
        QCOMPARE(Paged->DataSet->RecNo(), Whole.RecNo());
        const QString Shown = Paged->DataSet->FieldByName(Field)->AsString();
        QCOMPARE(Shown, Whole.FieldByName(Field)->AsString());

        // A bookmark of that row, kept over a re-read that lets every fetched row go.
        const TDbBookmark B = Paged->DataSet->GetBookmark();
        const int Row = Paged->DataSet->RecNo();
        Paged->DataSet->Refresh();
        Paged->DataSet->First();
        QVERIFY(Paged->DataSet->GotoBookmark(B));
        QCOMPARE(Paged->DataSet->RecNo(), Row);
    }

    // A bookmark is found at its row from wherever the search starts (the current
    // row, a hint before or after it, out of range), on a paged result and a whole one;
    // the bookmark of a row no longer among the rows is found nowhere.
    void bookmarkFoundFromAnyHint_data()
    {
        QTest::addColumn<bool>("Whole");
        QTest::newRow("paged") << false;
        QTest::newRow("whole") << true;
    }
    void bookmarkFoundFromAnyHint()
    {
        QFETCH(bool, Whole);
        auto Paged = Opened();
        const auto Read = OpenWhole(*Paged);
        TDbDataSet &D = Whole ? static_cast<TDbDataSet &>(*Read) : *Paged->DataSet;
        const int Last = D.RecordCount() - 1;
        QVERIFY(Last > 100);
        for (const int Row : {0, 1, Last / 2, Last - 1, Last}) {
            const TDbBookmark B = D.BookmarkOf(Row);
            for (const int Current : {0, Row, Last}) {
                D.SetRecNo(Current);
                for (const int Hint : {-1, 0, Row - 1, Row, Row + 1, Last / 3, Last, Last + 50})
                    QCOMPARE(D.RowOfBookmark(B, Hint), Row);
            }
        }
        TDbBookmark Gone = D.BookmarkOf(Last / 2);
        Gone.Key = QVariant(qint64(-7));
        Gone.RowId = 0;
        for (const int Hint : {-1, 0, Last / 2, Last})
            QCOMPARE(D.RowOfBookmark(Gone, Hint), -1);
    }

    // A row deleted elsewhere before its page was read shows blank with its key, and
    // an edit of it is refused rather than written to nothing.
    void rowGoneBeforeItsPageWasRead()
    {
        TestDb().Connection->StartTransaction();
        const auto Undo = qScopeGuard([] { TestDb().Connection->Rollback(); });
        auto E = Opened();
        TDbDataSet &D = *E->DataSet;
        const TDbField *Key = D.FieldByName(QStringLiteral("iExpNum"));
        const qint64 Gone = D.ValueAt(3000, Key).toLongLong();
        TestDb().Connection->ExecDirect(QStringLiteral("delete from %1 where iExpNum = %2").arg(Table).arg(Gone));
        QCOMPARE(D.ValueAt(3000, Key).toLongLong(), Gone);
        QVERIFY(D.ValueAt(3000, D.FieldByName(ExpFieldName(1))).isNull());
        D.SetRecNo(3000);
        D.Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, D.Post());
        D.Cancel();
        QCOMPARE(Scalar(QStringLiteral("select count(*) from %1 where iExpNum = %2").arg(Table).arg(Gone)).toInt(), 0);
    }

    // A leaf page of the expression table zeroed inside a page of rows read together:
    // every other row reads its values, only the rows on the damaged page read blank,
    // the damage is told once, and reading the rows again reads nothing more. Reading
    // one of them as the current row still fails.
    void rowsOnADamagedPageAloneAreBlank()
    {
        const QString File = Dir.filePath(QStringLiteral("damaged.qvdl2"));
        const auto Back = qScopeGuard([this] {
            TestDb().Close();
            TestDb().Open(Dir.filePath(QStringLiteral("paged.qvdl2")));
        });
        OpenNewDatabase(File);
        const int G = NewGlossary(QStringLiteral("Damaged"), {QStringLiteral("English")});
        const QString Exp = QStringLiteral("EXP%1").arg(G);
        constexpr int Count = 600;
        const auto Text = [](int I) {
            return QStringLiteral("t%1 ").arg(I, 4, 10, QLatin1Char('0')) + QString(100, QLatin1Char('x'));
        };
        {
            auto Rules = MakeTable<TSortConfTable>(TestDb());
            TDbTransaction Batch(TestDb().Connection.get());
            QSqlQuery Q(TestDb().Connection->Database());
            QVERIFY(Q.prepare(QStringLiteral("insert into %1 (cExp1, cSort1) values (?, ?)").arg(Exp)));
            for (int I = 0; I < Count; ++I) {
                Q.addBindValue(Text(I));
                Q.addBindValue(Rules->MakeSortKey(Text(I)));
                QVERIFY2(Q.exec(), qPrintable(Q.lastError().text()));
            }
            Batch.Commit();
        }
        // The table's leaves hold the rows in the order of their keys, which is their
        // sorted order: the first leaf starting past row 100 lies inside the first
        // page of rows read, readable rows after it.
        const QList<TLeafPage> Leaves = LeafPages(Exp);
        const auto Leaf =
            std::find_if(Leaves.cbegin(), Leaves.cend(), [](const TLeafPage &L) { return L.First >= 100; });
        QVERIFY(Leaf != Leaves.cend());
        const int Page = Leaf->Page, First = Leaf->First, OnPage = Leaf->Rows;
        QVERIFY(Page > RootPage(Exp));
        QVERIFY2(OnPage >= 5 && First + OnPage + 20 < TDbQuery::PageSize,
                 qPrintable(QStringLiteral("%1 %2").arg(First).arg(OnPage)));
        const int PageSize = Scalar(QStringLiteral("pragma page_size")).toInt();
        TestDb().Close();
        ZeroPage(File, Page, PageSize);
        TestDb().Open(File);

        auto E = MakeTable<TExpTable>(TestDb(), G);
        E->SelectClause = QStringLiteral("select *");
        E->FromClause = QStringLiteral("from ") + Exp;
        E->OpenSorted(1, true);
        TDbDataSet &D = *E->DataSet;
        QVERIFY(E->Query->Paged());
        QCOMPARE(D.RecordCount(), Count);
        QStringList Told;
        QObject::connect(&D, &TDbDataSet::RowUnreadable, &D, [&](const QString &Message) { Told << Message; });
        const TDbField *F = D.FieldByName(ExpFieldName(1));
        const auto Blank = [&](int Row) { return Row >= First && Row < First + OnPage; };
        // Read as a view reads them, from a row outside the damaged page on.
        for (int Row = 0; Row < Count; ++Row)
            QCOMPARE(D.ValueAt(Row, F).toString(), Blank(Row) ? QString() : Text(Row));
        QCOMPARE(Told.size(), 1);
        QVERIFY2(Told[0].contains(QStringLiteral("damaged")), qPrintable(Told[0]));
        // Painted again: nothing is read, nothing told.
        const quint64 Statements = TestDb().Connection->StatementCount();
        for (int Round = 0; Round < 3; ++Round)
            for (int Row = 0; Row < Count; ++Row)
                QCOMPARE(D.ValueAt(Row, F).toString(), Blank(Row) ? QString() : Text(Row));
        QCOMPARE(TestDb().Connection->StatementCount(), Statements);
        QCOMPARE(Told.size(), 1);
        // The current row on the damaged page cannot be read, as before.
        D.SetRecNo(First + 1);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, F->Value());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, D.ReadValueAt(First, F));
        QCOMPARE(D.ReadValueAt(First + OnPage, F).toString(), Text(First + OnPage));
        E.reset();
    }

    // Qt's model rules hold for a grid over a paged result while rows are edited,
    // moved, inserted, removed and read again.
    void gridModelOverAPagedResult()
    {
        TestDb().Connection->StartTransaction();
        const auto Undo = qScopeGuard([] { TestDb().Connection->Rollback(); });
        auto E = Opened();
        TDbDataSet &D = *E->DataSet;
        TZRXTNTDBGrid Grid;
        Grid.resize(500, 300);
        Grid.SetDataSource(E->DataSource);
        QAbstractItemModelTester Tester(Grid.GridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        Grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Grid));
        QCOMPARE(Grid.GridModel()->rowCount(), RowCount);
        D.Last();
        QCoreApplication::processEvents();
        D.SetRecNo(2000);
        D.Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("aaa first"));
        D.Post();
        E->Query->RefreshOrder();
        QCOMPARE(D.RecNo(), 0);
        QCoreApplication::processEvents();
        D.SetRecNo(4500);
        D.Delete();
        D.Append();
        E->SetValue(ExpFieldName(1), QStringLiteral("appended"));
        D.Post();
        D.Insert();
        D.Cancel();
        D.Refresh();
        QCoreApplication::processEvents();
        QCOMPARE(Grid.GridModel()->rowCount(), D.RecordCount());
        const int Column = Grid.GridModel()->columnCount() > 0 ? 0 : -1;
        QVERIFY(Column == 0);
        const QString Shown = Grid.GridModel()->index(0, 0).data().toString();
        QCOMPARE(Shown, QStringLiteral("aaa first"));
    }
};

QV_TEST_MAIN(TestPagedDataSet)
#include "tst_pageddataset.moc"
