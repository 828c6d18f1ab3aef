// The Multi Glossary Search result table: an in-memory table behind the table-object interface.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"
#include "data/db/DbValue.h"

#include <QCoreApplication>
#include <QSignalSpy>

// Qt test slots that exercise TMultiGlossarySearchTable, an in-memory table holding multi-glossary
// search hits. They check its fixed layout of 303 fields, its name size under a version-1 or
// version-2 database, and rows added by Append/Post or AppendRow. They also cover hits held
// through BeginHits, HoldHit and AddText, turned into rows by AppendHit and read back with
// ValueAt, Edit, Post and Locate. Each slot that needs a database opens its own file in the
// temporary directory before MakeTable builds the table. cleanup closes the database after every
// slot, so a slot that opens nothing sees no file name.
class TestMultiGlossarySearchTable : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;

private:
    // Holds the database files; each slot uses its own file name, so no slot reads another's data.
    QTemporaryDir Dir;

private slots:
    // Runs after every slot; nameSizeOfVersion1 relies on this close to find no database open.
    void cleanup() { TestDb().Close(); }

    void newObjectIsOpenAndEmpty()
    {
        // The database is opened before the table is made because field sizes follow the open
        // database, as nameSizeOfVersion1 shows.
        TestDb().Open(Dir.filePath(QStringLiteral("A.qvdl2")), true);
        auto T = MakeTable<TMultiGlossarySearchTable>(TestDb());
        QVERIFY(T->MemTable);
        // The memory table is itself the dataset, and the data source points at that same object.
        QCOMPARE(T->DataSet, static_cast<TDbDataSet *>(T->MemTable));
        QCOMPARE(T->DataSource->DataSet(), static_cast<TDbDataSet *>(T->MemTable));
        QVERIFY(T->DataSet->Active());
        QVERIFY(T->DataSet->IsEmpty());
        // 303 is iGlosNum, cGlosName and iExpNum plus the 300 fields cMgsExp1 to cMgsExp300.
        QCOMPARE(T->DataSet->FieldCount(), 303);

        QStringList Visible;
        for (TDbField *F : T->DataSet->FieldList())
            if (F->Visible)
                Visible << F->FieldName();
        QCOMPARE(Visible, QStringList{QStringLiteral("cGlosName")});

        // OpenAll on the in-memory table succeeds and keeps it active and empty.
        QVERIFY(T->OpenAll());
        QVERIFY(T->DataSet->Active());
        QVERIFY(T->DataSet->IsEmpty());
    }

    void fieldDefinitions()
    {
        TestDb().Open(Dir.filePath(QStringLiteral("B.qvdl2")), true);
        auto T = MakeTable<TMultiGlossarySearchTable>(TestDb());
        const TDbDataSet *D = T->DataSet;

        const TDbField *F = D->Fields(0);
        QCOMPARE(F->FieldName(), QStringLiteral("iGlosNum"));
        QCOMPARE(F->DataType(), TFieldType::ftInteger);
        QCOMPARE(F->DisplayLabel(), QStringLiteral("Glossary Number"));

        F = D->Fields(1);
        QCOMPARE(F->FieldName(), QStringLiteral("cGlosName"));
        QCOMPARE(F->DataType(), TFieldType::ftWideString);
        QCOMPARE(F->DisplayLabel(), QStringLiteral("Glossary Name"));
        // 2000 is the size under the version-2 database opened above; without it the size is 255.
        QCOMPARE(F->Size(), 2000);
        QCOMPARE(F->DisplayWidth, 35);

        F = D->Fields(2);
        QCOMPARE(F->FieldName(), QStringLiteral("iExpNum"));
        QCOMPARE(F->DataType(), TFieldType::ftInteger);
        QCOMPARE(F->DisplayLabel(), QStringLiteral("Expression Number"));
        QVERIFY(!F->Visible);

        for (int N = 1; N <= 300; ++N) {
            // Expression field N sits at index N + 2, so cMgsExp1 is index 3 and cMgsExp300 is
            // index 302, the last.
            F = D->Fields(N + 2);
            QCOMPARE(F->FieldName(), QStringLiteral("cMgsExp") + QString::number(N));
            QCOMPARE(F->DataType(), TFieldType::ftWideString);
            QCOMPARE(F->DisplayLabel(), F->FieldName());
            QCOMPARE(F->Size(), 1000);
            QCOMPARE(F->DisplayWidth, 20);
            QVERIFY(!F->Visible);
        }
    }

    void nameSizeOfVersion1()
    {
        // With no version-2 database open the version-1 sizes apply.
        QVERIFY(TestDb().FileName.isEmpty());
        // No database is opened here, unlike the other slots.
        auto T = MakeTable<TMultiGlossarySearchTable>(TestDb());
        QCOMPARE(T->DataSet->FieldByName(QStringLiteral("cGlosName"))->Size(), 255);
    }

    void rowsStayInMemory()
    {
        TestDb().Open(Dir.filePath(QStringLiteral("C.qvdl2")), true);
        auto T = MakeTable<TMultiGlossarySearchTable>(TestDb());
        // Counts RowInserted signals; one is expected per posted append.
        QSignalSpy Inserted(T->DataSource, &TDbDataSource::RowInserted);
        TDbDataSet *D = T->DataSet;
        for (int I = 1; I <= 3; ++I) {
            D->Append();
            T->SetValue(QStringLiteral("iGlosNum"), 7);
            T->SetValue(QStringLiteral("cGlosName"), QStringLiteral("Glossário"));
            T->SetValue(QStringLiteral("iExpNum"), I);
            T->SetValue(QStringLiteral("cMgsExp300"), QStringLiteral("x%1").arg(I));
            D->Post();
        }
        QCOMPARE(D->RecordCount(), 3);
        QCOMPARE(Inserted.count(), 3);
        D->Last();
        QCOMPARE(T->GetText(QStringLiteral("cMgsExp300")), QStringLiteral("x3"));
        // cMgsExp1 was never set on this row, yet after Append/Post it reads as a single space,
        // not null.
        QCOMPARE(T->GetValue(QStringLiteral("cMgsExp1")), QVariant(QStringLiteral(" ")));
        // OpenAll keeps the rows already posted.
        QVERIFY(T->OpenAll());
        QCOMPARE(D->RecordCount(), 3);
        T->MemTable->EmptyDataSet();
        QVERIFY(D->IsEmpty());
    }

    // A row appended with values up to its last one reads NULL after it, and can still
    // be edited, cancelled and located anywhere.
    void compactRows_data()
    {
        QTest::addColumn<QString>("Field");
        QTest::addColumn<QString>("Text");
        QTest::addColumn<bool>("Post");
        QTest::newRow("past the held values, posted") << QStringLiteral("cMgsExp300") << QStringLiteral("z") << true;
        QTest::newRow("past the held values, cancelled") << QStringLiteral("cMgsExp300") << QStringLiteral("z") << false;
        QTest::newRow("a held value, posted") << QStringLiteral("cMgsExp2") << QStringLiteral("y") << true;
    }
    void compactRows()
    {
        QFETCH(QString, Field);
        QFETCH(QString, Text);
        QFETCH(bool, Post);
        TestDb().Open(Dir.filePath(QStringLiteral("D.qvdl2")), true);
        auto T = MakeTable<TMultiGlossarySearchTable>(TestDb());
        TDbDataSet *D = T->DataSet;
        QSignalSpy Inserted(T->DataSource, &TDbDataSource::RowInserted);
        // AppendRow takes values in field order: these five fill iGlosNum, cGlosName, iExpNum,
        // cMgsExp1 and cMgsExp2, and the other 298 fields stay unset.
        for (int I = 1; I <= 2; ++I)
            T->AppendRow({QVariant(qint64(7)), QVariant(QStringLiteral("G")), QVariant(qint64(I)), QVariant(QStringLiteral("a%1").arg(I)),
                          QVariant(QStringLiteral("b%1").arg(I))});
        QCOMPARE(Inserted.count(), 2);
        QCOMPARE(D->RecordCount(), 2);
        // RecNo counts from zero, so 1 of 2 rows means the cursor rests on the row appended last.
        QCOMPARE(D->RecNo(), 1);
        QCOMPARE(D->State(), dsBrowse);
        const TDbField *Changed = D->FieldByName(Field);
        // Unlike Append/Post, a field AppendRow did not fill reads as an invalid QVariant.
        QVERIFY(!D->ValueAt(0, D->FieldByName(QStringLiteral("cMgsExp300"))).isValid());
        QCOMPARE(D->ValueAt(0, D->FieldByName(QStringLiteral("cMgsExp2"))), QVariant(QStringLiteral("b1")));

        D->First();
        // Kept so that the cancelled case can be compared with the value before the edit.
        const QVariant Before = Changed->Value();
        D->Edit();
        T->SetValue(Field, Text);
        QCOMPARE(Changed->Value(), QVariant(Text));
        if (Post)
            D->Post();
        else
            D->Cancel();
        QCOMPARE(D->State(), dsBrowse);
        QCOMPARE(D->ValueAt(0, Changed), Post ? QVariant(Text) : Before);
        // The other values of the row and the next row are as they were.
        QCOMPARE(D->ValueAt(0, D->FieldByName(QStringLiteral("cMgsExp1"))), QVariant(QStringLiteral("a1")));
        QCOMPARE(D->ValueAt(1, D->FieldByName(QStringLiteral("iExpNum"))).toInt(), 2);
        QVERIFY(!D->ValueAt(1, D->FieldByName(QStringLiteral("cMgsExp300"))).isValid());

        // Locate moves the cursor to the match; "a2" is in the second row, RecNo 1.
        QVERIFY(D->Locate(QStringLiteral("cMgsExp1"), QStringLiteral("a2")));
        QCOMPARE(D->RecNo(), 1);
        // "z" can be found in cMgsExp300 only in the case that wrote it there and posted it.
        QCOMPARE(D->Locate(QStringLiteral("cMgsExp300"), QStringLiteral("z")), Post && Field == QStringLiteral("cMgsExp300"));
        // No row ever got a value in cMgsExp150.
        QVERIFY(!D->Locate(QStringLiteral("cMgsExp150"), QStringLiteral("z")));
    }

    // Held hits read back as the rows AppendRow would have appended: every text of
    // every length around the size of a block of texts and beyond, after short ones,
    // with rows of values between them, all read again after the rows read first have
    // been let go; an edited hit keeps its edit, Locate finds a hit never read.
    void heldHits()
    {
        TestDb().Open(Dir.filePath(QStringLiteral("E.qvdl2")), true);
        auto T = MakeTable<TMultiGlossarySearchTable>(TestDb());
        TDbDataSet *D = T->DataSet;
        QSignalSpy Inserted(T->DataSource, &TDbDataSource::RowInserted);
        // Maps a field name to its field number, the index used in each expected row.
        auto No = [&](const char *Name) { return D->FieldByName(QString::fromLatin1(Name))->FieldNo(); };
        // Order in which a hit's texts fill fields: the first text goes to cMgsExp3, the second to
        // cMgsExp1.
        QList<int> Fields{No("cMgsExp3"), No("cMgsExp1")};

        // Row by row: the values expected, by field number.
        QList<QList<QVariant>> Expected;
        // Starts a hit with HoldHit and feeds it its texts with AddText. It records the row the
        // hit should read back as, leaving unfilled fields as invalid QVariants, and returns the
        // handle AppendHit takes.
        auto Hold = [&](qint64 GlosNum, const QString &Name, const QVariant &ExpNum, const QStringList &Texts) {
            const int Hit = T->HoldHit(ExpNum);
            for (const QString &Text : Texts)
                T->AddText(Text);
            QList<QVariant> Values(D->FieldCount());
            Values[No("iGlosNum")] = QVariant(GlosNum);
            Values[No("cGlosName")] = QVariant(Name);
            Values[No("iExpNum")] = ExpNum;
            for (int I = 0; I < Texts.size(); ++I)
                Values[Fields[I]] = QVariant(Texts[I]);
            Expected << Values;
            return Hit;
        };
        QList<int> Hits;
        // Glossary number, name and text-field order given here apply to the hits held after this
        // call.
        T->BeginHits(7, QStringLiteral("Glossário"), Fields);
        int N = 0;
        // Each call fills the text with the next letter, cycling a to z. For a nonzero length, the
        // first character is one outside Latin-1.
        auto Text = [&](int Length) {
            QString S(Length, QChar(u'a' + N % 26));
            if (Length > 0)
                S[0] = QChar(0x65E5);
            ++N;
            return S;
        };
        // Long lengths run from 32700 to 32800 in steps of 3, giving 34 values. Each is paired
        // with short lengths 0, 1, 2 and 5, and each pair holds two hits, so 272 hits in all.
        for (int Long = 32700; Long <= 32800; Long += 3)
            for (int Short : {0, 1, 2, 5})
                Hits << Hold(7, QStringLiteral("Glossário"), QVariant(qint64(N)), {Text(Long), Text(Short)})
                     << Hold(7, QStringLiteral("Glossário"), QVariant(qint64(N + 1)), {Text(Short), Text(Short + 1)});
        // One hit with a null expression number, a 100000-character text and an empty second text.
        Hits << Hold(7, QStringLiteral("Glossário"), QVariant(), {Text(100000), QStringLiteral("")});
        Fields = {No("cMgsExp2")};
        // A second batch for glossary 8 with a null name, filling only cMgsExp2.
        T->BeginHits(8, QString(), Fields);
        for (int I = 0; I < 6000; ++I)
            Hits << Hold(8, QString(""), QVariant(qint64(I) << 33), {Text(I % 40)});
        // An expression number that is not a number is still held and read back as given.
        Hits << Hold(8, QString(""), QVariant(QStringLiteral("not a number")), {Text(3)});

        // Listed in turn, with a row of values after the first few hits.
        for (int I = 0; I < Hits.size(); ++I) {
            // AppendHit turns a held hit into a row and leaves the cursor on it, the last row.
            T->AppendHit(Hits[I]);
            QCOMPARE(D->RecNo(), D->RecordCount() - 1);
            // After the fourth hit an ordinary row goes in; inserting it at I + 1 = 4 in Expected
            // keeps the rows aligned, and Locate later finds it at RecNo 4.
            if (I == 3) {
                const QList<QVariant> Values{QVariant(qint64(9)), QVariant(QStringLiteral("G")), QVariant(qint64(1)),
                                             QVariant(QStringLiteral("x"))};
                T->AppendRow(Values);
                QList<QVariant> Full(D->FieldCount());
                for (int V = 0; V < Values.size(); ++V)
                    Full[V] = Values[V];
                Expected.insert(I + 1, Full);
            }
        }
        // Every hit and the one ordinary row raise one RowInserted each.
        QCOMPARE(Inserted.count(), Expected.size());
        QCOMPARE(D->RecordCount(), Expected.size());
        QCOMPARE(D->State(), dsBrowse);

        // Checks every field of a row against its expected value: null must match null, other
        // values must be equal, and non-null text fields must read back as QString.
        auto Verify = [&](int Row) {
            for (const TDbField *F : D->FieldList()) {
                const QVariant V = D->ValueAt(Row, F), Wanted = Expected[Row][F->FieldNo()];
                QVERIFY2(DbValue::IsNull(V) == DbValue::IsNull(Wanted) && (DbValue::IsNull(V) || V == Wanted),
                         qPrintable(QStringLiteral("row %1, %2").arg(Row).arg(F->FieldName())));
                if (!DbValue::IsNull(V) && F->IsText())
                    QCOMPARE(V.typeId(), QMetaType::QString);
            }
        };
        for (int Row = 0; Row < D->RecordCount(); ++Row)
            Verify(Row);
        // The first rows were let go while the last ones were read: read again.
        for (int Row = 0; Row < 300; ++Row)
            Verify(Row);

        // An edited hit keeps its values once the rows about it are let go.
        D->First();
        D->Edit();
        T->SetValue(QStringLiteral("cMgsExp3"), QStringLiteral("edited"));
        D->Post();
        Expected[0][No("cMgsExp3")] = QVariant(QStringLiteral("edited"));
        // Reads from the last row back, so the edited first row is read after all the others.
        for (int Row = D->RecordCount() - 1; Row >= 0; --Row)
            Verify(Row);
        QCOMPARE(D->ValueAt(0, D->FieldByName(QStringLiteral("cMgsExp3"))), QVariant(QStringLiteral("edited")));

        const int Last = D->RecordCount() - 1;
        QVERIFY(D->Locate(QStringLiteral("iExpNum"), QVariant(qint64(5999) << 33)));
        // 5999 << 33 belongs to the next-to-last row, since the hit with the non-numeric number
        // was appended last.
        QCOMPARE(D->RecNo(), Last - 1);
        QVERIFY(D->Locate(QStringLiteral("cMgsExp1"), QStringLiteral("x")));
        QCOMPARE(D->RecNo(), 4);
        QVERIFY(!D->Locate(QStringLiteral("cMgsExp3"), QStringLiteral("nowhere")));

        // Emptied, the table takes new hits.
        T->MemTable->EmptyDataSet();
        QVERIFY(D->IsEmpty());
        Expected.clear();
        Fields = {No("cMgsExp300")};
        // After EmptyDataSet, a new BeginHits batch is taken and read back like the first.
        T->BeginHits(3, QStringLiteral("Next"), Fields);
        T->AppendHit(Hold(3, QStringLiteral("Next"), QVariant(qint64(1)), {QStringLiteral("again")}));
        QCOMPARE(D->RecordCount(), 1);
        Verify(0);
    }
};

QV_TEST_MAIN_CORE(TestMultiGlossarySearchTable)
#include "tst_multiglossarysearchtable.moc"
