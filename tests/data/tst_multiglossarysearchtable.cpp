// The Multi Glossary Search result table: an in-memory table behind the table-object interface.

#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"

#include <QCoreApplication>
#include <QSignalSpy>

class TestMultiGlossarySearchTable : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;

private:
    QTemporaryDir Dir;

private slots:
    void cleanup() { TestDb().Close(); }

    void newObjectIsOpenAndEmpty()
    {
        TestDb().Open(Dir.filePath(QStringLiteral("A.qvdl2")), true);
        auto T = MakeTable<TMultiGlossarySearchTable>(TestDb());
        QVERIFY(T->MemTable);
        QCOMPARE(T->DataSet, static_cast<TDbDataSet *>(T->MemTable));
        QCOMPARE(T->DataSource->DataSet(), static_cast<TDbDataSet *>(T->MemTable));
        QVERIFY(T->DataSet->Active());
        QVERIFY(T->DataSet->IsEmpty());
        QCOMPARE(T->DataSet->FieldCount(), 303);

        QStringList Visible;
        for (TDbField *F : T->DataSet->FieldList())
            if (F->Visible)
                Visible << F->FieldName();
        QCOMPARE(Visible, QStringList{QStringLiteral("cGlosName")});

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
        QCOMPARE(F->Size(), 2000);
        QCOMPARE(F->DisplayWidth, 35);

        F = D->Fields(2);
        QCOMPARE(F->FieldName(), QStringLiteral("iExpNum"));
        QCOMPARE(F->DataType(), TFieldType::ftInteger);
        QCOMPARE(F->DisplayLabel(), QStringLiteral("Expression Number"));
        QVERIFY(!F->Visible);

        for (int N = 1; N <= 300; ++N) {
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
        auto T = MakeTable<TMultiGlossarySearchTable>(TestDb());
        QCOMPARE(T->DataSet->FieldByName(QStringLiteral("cGlosName"))->Size(), 255);
    }

    void rowsStayInMemory()
    {
        TestDb().Open(Dir.filePath(QStringLiteral("C.qvdl2")), true);
        auto T = MakeTable<TMultiGlossarySearchTable>(TestDb());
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
        QCOMPARE(T->GetValue(QStringLiteral("cMgsExp1")), QVariant(QStringLiteral(" ")));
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
        for (int I = 1; I <= 2; ++I)
            T->AppendRow({QVariant(qint64(7)), QVariant(QStringLiteral("G")), QVariant(qint64(I)), QVariant(QStringLiteral("a%1").arg(I)),
                          QVariant(QStringLiteral("b%1").arg(I))});
        QCOMPARE(Inserted.count(), 2);
        QCOMPARE(D->RecordCount(), 2);
        QCOMPARE(D->RecNo(), 1);
        QCOMPARE(D->State(), dsBrowse);
        const TDbField *Changed = D->FieldByName(Field);
        QVERIFY(!D->ValueAt(0, D->FieldByName(QStringLiteral("cMgsExp300"))).isValid());
        QCOMPARE(D->ValueAt(0, D->FieldByName(QStringLiteral("cMgsExp2"))), QVariant(QStringLiteral("b1")));

        D->First();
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

        QVERIFY(D->Locate(QStringLiteral("cMgsExp1"), QStringLiteral("a2")));
        QCOMPARE(D->RecNo(), 1);
        QCOMPARE(D->Locate(QStringLiteral("cMgsExp300"), QStringLiteral("z")), Post && Field == QStringLiteral("cMgsExp300"));
        QVERIFY(!D->Locate(QStringLiteral("cMgsExp150"), QStringLiteral("z")));
    }
};

QV_TEST_MAIN_CORE(TestMultiGlossarySearchTable)
#include "tst_multiglossarysearchtable.moc"
