// The Multi Glossary Search result table: an in-memory table behind the table-object interface.

#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/TableClasses.h"

#include <QCoreApplication>
#include <QSignalSpy>

class TestMultiGlossarySearchTable : public QObject {
    Q_OBJECT

private:
    QTemporaryDir Dir;

private slots:
    void cleanup() { CloseDatabase(); }

    void newObjectIsOpenAndEmpty()
    {
        OpenDatabase(Dir.filePath(QStringLiteral("A.qvdl2")), true);
        auto T = MakeTable<TMultiGlossarySearchTable>(TheDatabase());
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
        OpenDatabase(Dir.filePath(QStringLiteral("B.qvdl2")), true);
        auto T = MakeTable<TMultiGlossarySearchTable>(TheDatabase());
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
        QVERIFY(TheDatabase().FileName.isEmpty());
        auto T = MakeTable<TMultiGlossarySearchTable>(TheDatabase());
        QCOMPARE(T->DataSet->FieldByName(QStringLiteral("cGlosName"))->Size(), 255);
    }

    void rowsStayInMemory()
    {
        OpenDatabase(Dir.filePath(QStringLiteral("C.qvdl2")), true);
        auto T = MakeTable<TMultiGlossarySearchTable>(TheDatabase());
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
};

QV_TEST_MAIN_CORE(TestMultiGlossarySearchTable)
#include "tst_multiglossarysearchtable.moc"
