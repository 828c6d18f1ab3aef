// The order of expression rows by their sort keys: the slot's index against the
// sorted select, and the re-ordering after a post that reads only the keys.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSqlQuery>

namespace {

QList<qint64> Keys(const QString &Sql)
{
    QSqlQuery Q(TestDb().Connection->Database());
    QList<qint64> R;
    if (Q.exec(Sql))
        while (Q.next())
            R << Q.value(0).toLongLong();
    return R;
}

QList<qint64> KeyOrder(TExpTable &E)
{
    std::vector<qint64> Keys;
    if (!E.Query->ReadKeyOrder || !E.Query->ReadKeyOrder(Keys))
        return {-1};
    return QList<qint64>(Keys.begin(), Keys.end());
}

// Every row of the dataset, in its order.
QStringList Rows(TDbDataSet &D)
{
    QStringList R;
    for (int Row = 0; Row < D.RecordCount(); ++Row) {
        QStringList Cells;
        for (TDbField *F : D.FieldList())
            Cells << D.ValueAt(Row, F).toString();
        R << Cells.join(QLatin1Char('|'));
    }
    return R;
}

void Append(TExpTable &E, const QString &Text)
{
    E.DataSet->Append();
    E.SetValue(ExpFieldName(1), Text);
    E.DataSet->Post();
}

} // namespace

class TestSortKeyOrder : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;
    QTemporaryDir Dir;
    qint64 GlosNum = 0;
    QString Table;

    std::unique_ptr<TExpTable> Filled(const QStringList &Texts)
    {
        TestDb().Connection->ExecDirect(QStringLiteral("delete from ") + Table);
        auto E = MakeTable<TExpTable>(TestDb(), GlosNum);
        E->OpenAll();
        for (const QString &T : Texts)
            Append(*E, T);
        return E;
    }

private slots:
    void init()
    {
        OpenNewDatabase(Dir.filePath(QStringLiteral("o.qvdl2")));
        GlosNum = NewGlossary(QStringLiteral("Order"), {QStringLiteral("English"), QStringLiteral("French")});
        Table = TExpTable::TableNameOf(GlosNum);
    }
    void cleanup() { TestDb().Close(); }

    // Same: whether the index (collate nocase) lists the keys MakeSortKey made from
    // the texts in the order of "order by upper(...)".
    void indexOrderAgainstSortedSelect_data()
    {
        QTest::addColumn<QStringList>("Texts");
        QTest::addColumn<bool>("Same");
        QTest::newRow("letters") << QStringList{"zebra", "Apple", "banana", "apple pie", "Zed", "b"} << true;
        QTest::newRow("digits") << QStringList{"10", "2", "a1", "A2", "1", "0", "9z"} << true;
        QTest::newRow("blanks") << QStringList{"a b", "ab", " ", "a  b", "  ", "", " a"} << true;
        QTest::newRow("punctuation below the letters")
            << QStringList{"a-b", "a.b", "a,b", "a!b", "a#b", "ab", "a(b)", "a@b", "a?b"} << true;
        QTest::newRow("punctuation above the letters") << QStringList{"a{b", "a|b", "a~b", "ab", "az", "aZ"} << true;
        QTest::newRow("punctuation between the cases")
            << QStringList{"a_b", "ab", "a[b", "a^b", "a`b", "a\\b", "a]b", "az"} << false;
        QTest::newRow("apostrophes and quotes") << QStringList{"l'eau", "leau", "\"quoted\"", "l eau", "quoted"} << true;
        QTest::newRow("every default rule")
            << QStringList{"à", "â", "ä", "ç", "é", "è", "ê", "í", "î", "ñ", "ó", "ô", "ö", "ß", "ü",
                           "a", "c", "e", "i", "n", "o", "ss", "u", "st", "sr"}
            << true;
        QTest::newRow("accents without a rule") << QStringList{"Ève", "eve", "Ångström", "angstrom", "ÿ", "y", "ø", "z"} << true;
        QTest::newRow("ligatures") << QStringList{"ﬁn", "fin", "Œuvre", "oeuvre", "æther", "ÆTHER", "ĳ"} << true;
        QTest::newRow("beyond the BMP")
            << QStringList{"\U0001D538lpha", "alpha", "\U0001F600 smile", "smile", "\U00020000", "é\U0001F600"} << true;
        QTest::newRow("beyond the BMP beside U+E000 and above")
            << QStringList{"\U0001F600", "ﬁ", "＃", "\uE000", "x\U00020000", "x\uFFFD"} << false;
        QTest::newRow("equal keys") << QStringList{"e", "é", "E", "è", "ê", "f", "d"} << true;
        QTest::newRow("case without a single upper case") << QStringList{"ǆ", "ǅ", "Ǆ", "ŉ", "ı", "i", "ſ", "s"} << true;
    }
    void indexOrderAgainstSortedSelect()
    {
        QFETCH(QStringList, Texts);
        QFETCH(bool, Same);
        auto E = Filled(Texts);
        const QList<qint64> Sorted = Keys(QStringLiteral("select iExpNum from %1 order by upper(cSort1)").arg(Table));
        const QList<qint64> SortedDesc = Keys(QStringLiteral("select iExpNum from %1 order by upper(cSort1) desc").arg(Table));
        const QList<qint64> Index = Keys(QStringLiteral("select iExpNum from %1 order by cSort1 collate nocase").arg(Table));
        QCOMPARE(Sorted.size(), Texts.size());
        QCOMPARE(Index == Sorted, Same);

        // The order the dataset re-reads after a post is the sorted select's either way.
        E->OpenSorted(1, true);
        QCOMPARE(KeyOrder(*E), Sorted);
        E->OpenSorted(1, false);
        QCOMPARE(KeyOrder(*E), SortedDesc);
    }

    // Random keys over every kind of character above: the keys come in the sorted
    // select's order whichever way they are read.
    void keyOrderEqualsSortedSelect()
    {
        const QStringList Pieces{"a", "B", "é", "ß", "_", "[", "{", "-", " ", "1", "ﬁ", "\U0001F600", "\uE000", "ǅ", "'"};
        QRandomGenerator Random(14);
        QStringList Texts;
        for (int I = 0; I < 600; ++I) {
            QString T;
            const int Length = Random.bounded(1, 5);
            for (int P = 0; P < Length; ++P)
                T += Pieces[Random.bounded(int(Pieces.size()))];
            Texts << T;
        }
        for (const bool Tricky : {false, true}) {
            QStringList Chosen;
            for (const QString &T : std::as_const(Texts))
                if (Tricky || !T.contains(QRegularExpression(QStringLiteral("[_\\[\\x{E000}\\x{FB01}]"))))
                    Chosen << T;
            auto E = Filled(Chosen);
            // Keys stored in lower case by other programs order as upper case.
            TestDb().Connection->ExecDirect(
                QStringLiteral("update %1 set cSort1 = lower(cSort1) where iExpNum % 3 = 0").arg(Table));
            for (const bool Ascending : {true, false}) {
                const QString Desc = Ascending ? QString() : QStringLiteral(" desc");
                for (int Slot : {-1, 0, 1, 2}) {
                    E->OpenSorted(Slot, Ascending);
                    const QString Order = Slot == 0 ? QStringLiteral("iExpNum") : QStringLiteral("upper(cSort%1)").arg(Slot < 0 ? 1 : Slot);
                    QCOMPARE(KeyOrder(*E), Keys(QStringLiteral("select iExpNum from %1 order by %2%3").arg(Table, Order, Desc)));
                }
            }
        }
    }

    // A post moves its row to its sorted place without re-reading the other rows;
    // the rows and their order are those a full re-read gives.
    void refreshAfterPostReadsTheKeysOnly_data()
    {
        QTest::addColumn<bool>("Ascending");
        QTest::addColumn<bool>("FarKeys");
        QTest::newRow("ascending") << true << false;
        QTest::newRow("descending") << false << false;
        QTest::newRow("keys far apart") << true << true;
    }
    void refreshAfterPostReadsTheKeysOnly()
    {
        QFETCH(bool, Ascending);
        QFETCH(bool, FarKeys);
        QStringList Texts;
        for (char C = 'a'; C <= 'z'; ++C)
            Texts << QString(3, QLatin1Char(C));
        auto E = Filled(Texts);
        if (FarKeys)
            TestDb().Connection->ExecDirect(
                QStringLiteral("update %1 set iExpNum = 5000000000000 where cExp1 = 'xxx'").arg(Table));
        E->OpenSorted(1, Ascending);
        TDbDataSet &D = *E->DataSet;
        // A row read again is a new row to the dataset: its bookmark's identity changes.
        QVERIFY(D.Locate(ExpFieldName(1), QStringLiteral("kkk")));
        const quint64 Untouched = D.GetBookmark().RowId;
        QVERIFY(D.Locate(ExpFieldName(1), QStringLiteral("ccc")));
        const qint64 Moved = D.FieldByName(QStringLiteral("iExpNum"))->AsLargeInt();
        QSignalSpy Resets(&D, &TDbDataSet::DataSetReset);
        QSignalSpy Reordered(&D, &TDbDataSet::LayoutChanged);

        D.Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("nnn2"));
        D.Post();
        E->Query->RefreshOrder();

        // A new order of the same rows, announced as such: views keep their place.
        QCOMPARE(Reordered.count(), 1);
        QCOMPARE(Resets.count(), 0);
        QCOMPARE(D.FieldByName(QStringLiteral("iExpNum"))->AsLargeInt(), Moved);
        QCOMPARE(D.RecNo(), Ascending ? 13 : 12);
        const TDbBookmark Current = D.GetBookmark();
        QVERIFY(D.Locate(ExpFieldName(1), QStringLiteral("kkk")));
        QCOMPARE(D.GetBookmark().RowId, Untouched);
        QVERIFY(D.GotoBookmark(Current));

        // A full re-read gives the same rows in the same order.
        auto Fresh = MakeTable<TExpTable>(TestDb(), GlosNum);
        Fresh->OpenAll();
        Fresh->OpenSorted(1, Ascending);
        QCOMPARE(Rows(D), Rows(*Fresh->DataSet));
    }

    // Moving off an edited row goes to the row aimed at, wherever the post that the
    // move makes puts it: moved by the re-sort, or read again with rows others added.
    void movingOffAnEditedRowGoesToTheRowAimedAt_data()
    {
        QTest::addColumn<bool>("OthersWrote");
        QTest::newRow("re-sorted") << false;
        QTest::newRow("read again") << true;
    }
    void movingOffAnEditedRowGoesToTheRowAimedAt()
    {
        QFETCH(bool, OthersWrote);
        auto E = Filled({"aaa", "bbb", "ccc", "ddd", "eee"});
        TDbDataSet &D = *E->DataSet;
        const TDbDataSet::THook Saved = D.AfterPost;
        D.AfterPost = [&](TDbDataSet &DS) {
            if (Saved)
                Saved(DS);
            E->Query->RefreshOrder();
        };
        D.First();
        D.Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("zzz"));
        if (OthersWrote)
            for (const char *Text : {"aab", "aac"})
                TestDb().Connection->ExecDirect(
                    QStringLiteral("insert into %1 (cExp1, cSort1, cExp2, cSort2) Values ('%2', '%3', ' ', ' ')")
                        .arg(Table, QLatin1String(Text), QString::fromLatin1(Text).toUpper()));
        D.SetRecNo(3);
        QCOMPARE(D.State(), dsBrowse);
        QCOMPARE(E->GetText(ExpFieldName(1)), QStringLiteral("ddd"));
        QCOMPARE(Rows(D).filter(QStringLiteral("|zzz|")).size(), 1);
    }

    // A write by anything but the dataset's own posts: every row is read again.
    void refreshAfterPostSeesOtherWrites()
    {
        auto E = Filled({"apple", "cherry", "banana"});
        E->OpenSorted(1, true);
        TDbDataSet &D = *E->DataSet;
        TestDb().Connection->ExecDirect(
            QStringLiteral("update %1 set cExp1 = 'changed' where cExp1 = 'cherry'").arg(Table));
        D.First();
        D.Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("zucchini"));
        D.Post();
        E->Query->RefreshOrder();
        QCOMPARE(Rows(D).filter(QStringLiteral("|changed|")).size(), 1);
        QCOMPARE(E->GetText(ExpFieldName(1)), QStringLiteral("zucchini"));

        // Nor is a result put in another order without reading it again.
        TestDb().Connection->ExecDirect(
            QStringLiteral("update %1 set cExp2 = 'second' where cExp1 = 'banana'").arg(Table));
        E->Resort(2, true);
        QCOMPARE(Rows(D).filter(QStringLiteral("|second|")).size(), 1);
    }

    // Another order of the same rows moves the fetched rows; the result is the one
    // opening in that order gives.
    void resortMovesTheFetchedRows()
    {
        auto E = Filled({"pear", "apple", "fig", "cherry", "banana"});
        TestDb().Connection->ExecDirect(
            QStringLiteral("update %1 set cExp2 = cExp1 || ' 2', cSort2 = upper(substr(cExp1, 2)) || ' 2'").arg(Table));
        E->OpenSorted(1, true);
        TDbDataSet &D = *E->DataSet;
        QVERIFY(D.Locate(ExpFieldName(1), QStringLiteral("fig")));
        const quint64 Fig = D.GetBookmark().RowId;
        for (const auto &[Slot, Ascending] : {std::pair{2, true}, std::pair{2, false}, std::pair{0, false}, std::pair{-1, true}}) {
            E->Resort(Slot, Ascending);
            auto Fresh = MakeTable<TExpTable>(TestDb(), GlosNum);
            Fresh->OpenAll();
            Fresh->OpenSorted(Slot, Ascending);
            QCOMPARE(Rows(D), Rows(*Fresh->DataSet));
            QCOMPARE(E->Query->SQL(), Fresh->Query->SQL());
            QCOMPARE(E->GetText(ExpFieldName(1)), QStringLiteral("fig"));
            QCOMPARE(D.GetBookmark().RowId, Fig);
        }
        // The order it was put in is the one a post keeps.
        E->Resort(2, false);
        D.Edit();
        E->SetValue(ExpFieldName(2), QStringLiteral("aaa"));
        D.Post();
        E->Query->RefreshOrder();
        QCOMPARE(D.RecNo(), D.RecordCount() - 1);
    }

    // Where the keys are no longer the fetched rows', every row is read again.
    void refreshAfterPostFallsBackToFullRead()
    {
        auto E = Filled({"apple", "cherry", "banana"});
        E->Search(1, QStringLiteral("an"), false);
        TDbDataSet &D = *E->DataSet;
        QCOMPARE(D.RecordCount(), 1);
        // A row added elsewhere that the search finds.
        TestDb().Connection->ExecDirect(
            QStringLiteral("insert into %1 (cExp1, cSort1, cExp2, cSort2) Values ('orange', 'ORANGE', ' ', ' ')")
                .arg(Table));
        D.Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("bananas"));
        D.Post();
        E->Query->RefreshOrder();
        QCOMPARE(D.RecordCount(), 2);
        QCOMPARE(E->GetText(ExpFieldName(1)), QStringLiteral("bananas"));

        // The edited row no longer matches the search: it leaves the result.
        D.Edit();
        E->SetValue(ExpFieldName(1), QStringLiteral("kiwi"));
        D.Post();
        E->Query->RefreshOrder();
        QCOMPARE(D.RecordCount(), 1);
        QCOMPARE(E->GetText(ExpFieldName(1)), QStringLiteral("orange"));
    }
};

QV_TEST_MAIN(TestSortKeyOrder)
#include "tst_sortkeyorder.moc"
