// Spreadsheets and word-processor documents end to end through a private
// LibreOffice: glossaries exported in each of the four formats come back with
// their names, languages and every cell; a failed store is reported as the
// export's failure; and no soffice of ours outlives its use.

#include "tests/common/TestEnv.h"
#include "tests/transfer/OfficeTestSupport.h"

#include "data/ZRXInfo.h"
#include "transfer/FormExport.h"
#include "transfer/office/OfficeClasses.h"
#include "transfer/office/LibreOffice.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <cerrno>
#include <csignal>

namespace {
bool ProcessExists(qint64 Pid)
{
    return Pid > 0 && (::kill(pid_t(Pid), 0) == 0 || errno != ESRCH);
}

qint64 OfficePid()
{
    auto *Office = dynamic_cast<TLibreOffice *>(&AcquireOffice());
    return Office ? Office->Pid() : 0;
}

const QStringList Languages{QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("Ελληνικά"),
                            QStringLiteral("中文")};
const QList<QStringList> Rows{
    {QStringLiteral("house"), QStringLiteral("дом"), QStringLiteral("σπίτι"), QStringLiteral("房子")},
    {QStringLiteral("  leading"), QStringLiteral("007"), QStringLiteral("=1+1"), QStringLiteral("1/2")},
};

// Each glossary's dump lines with its rows sorted, the glossaries sorted by name.
QStringList Normalized(const QStringList &Dump)
{
    QList<QStringList> Blocks;
    for (const QString &Line : Dump) {
        if (Line.contains(QStringLiteral(": ")))
            Blocks.append({Line});
        else
            Blocks.last() << Line;
    }
    for (QStringList &B : Blocks)
        std::sort(B.begin() + 1, B.end());
    std::sort(Blocks.begin(), Blocks.end());
    QStringList Lines;
    for (const QStringList &B : Blocks)
        Lines << B;
    return Lines;
}
} // namespace

class TestOfficeRoundTrip : public QObject {
    Q_OBJECT
    QTemporaryDir Dir;
    TScriptedDialogs Dialogs;
    qint64 Pid = 0;

private:
    // A new database; one office serves the whole run, as the keep-running setting allows.
    void UseDatabase(const QString &Name)
    {
        FreshDatabase(Dir.filePath(Name));
        ConfigRec.RunningOnAMac = true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        InitSysInfo();
    }
    void cleanup()
    {
        Dialogs.VerifyDone();
        CloseDatabase();
    }
    void cleanupTestCase()
    {
        ShutdownOffice();
        QVERIFY2(!ProcessExists(Pid), "soffice still running at the end");
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("calc") << 0;
        QTest::newRow("excel") << 1;
        QTest::newRow("writer") << 2;
        QTest::newRow("word") << 3;
    }
    void roundTrip()
    {
        QFETCH(int, format);
        const QString Folder = Dir.filePath(QStringLiteral("out %1 #1 100%").arg(format));
        QVERIFY(QDir().mkpath(Folder));
        const QString Workbook = Folder + QStringLiteral("/a #1 100% ü.xls");

        UseDatabase(QStringLiteral("source.qvdl2"));
        const int Full = GlossaryWithRows(QStringLiteral("Wörter #1"), Languages, Rows);
        const int Empty = GlossaryWithRows(QStringLiteral("Leer"), {QStringLiteral("日本語")}, {});
        QStringList Expected;
        for (const QString &Line : DumpGlossaries())
            Expected << (Line.contains(QStringLiteral(": ")) ? Line : Line.split(QLatin1Char('|')).join(QStringLiteral(" |")) + ' ');
        {
            std::unique_ptr<TBaseExport> Exporter;
            switch (format) {
            case 0: Exporter = std::make_unique<TExportOOCalc>(Workbook); break;
            case 1: Exporter = std::make_unique<TExportExcel>(Workbook); break;
            case 2: Exporter = std::make_unique<TExportOOWriter>(Folder); break;
            default: Exporter = std::make_unique<TExportWord>(Folder); break;
            }
            Pid = OfficePid();
            Exporter->Export({QString::number(Full), QString::number(Empty)}, {});
            Exporter->Finish();
        }
        if (format >= 2) {
            QCOMPARE(QDir(Folder).entryList(QDir::Files, QDir::Name), (QStringList{"Leer.doc", "Wörter #1.doc"}));
            auto Doc = AcquireOffice().OpenTextDocument(Folder + QStringLiteral("/Wörter #1.doc"));
            QCOMPARE(Doc->HeaderText(), format == 2 ? QStringLiteral("\tWörter #1\tPage 1 of 1")
                                                    : QStringLiteral("Page 1 Of 1\nWörter #1"));
        } else
            QVERIFY(QFile::exists(Workbook));

        UseDatabase(QStringLiteral("target.qvdl2"));
        std::unique_ptr<TBaseImport> Importer;
        switch (format) {
        case 0: Importer = std::make_unique<TImportOOCalc>(Workbook); break;
        case 1: Importer = std::make_unique<TImportExcel>(Workbook); break;
        case 2: Importer = std::make_unique<TImportOOWriter>(Folder); break;
        default: Importer = std::make_unique<TImportWord>(Folder); break;
        }
        QStringList Names;
        Importer->ListGlossaries(Names);
        Names.sort();
        QCOMPARE(Names, (QStringList{"Leer", "Wörter #1"}));
        Importer->Import(Names, -1, {});
        Importer.reset();
        QCOMPARE(Normalized(DumpGlossaries()), Normalized(Expected));
        QCOMPARE(OfficePid(), Pid);
    }

    // A store that fails is reported as the export's failure, never as complete.
    void failedStoreThroughTheDialog()
    {
        UseDatabase(QStringLiteral("fail.qvdl2"));
        GlossaryWithRows(QStringLiteral("g"), {"en"}, {{"x"}});
        auto Dlg = MakeForm<TfrmExport>();
        Dlg->InitExporter(std::make_unique<TExportOOCalc>(UnwritableFolder(Dir) + QStringLiteral("/x.xls")));
        Dlg->lstGlossaries->selectAll();
        Dialogs.Expect(QString(), mrOk, 0, -2, mtError);
        Dlg->btnDoExport->click();
        QCOMPARE(Dialogs.Asked.size(), 1);
        QVERIFY2(Dialogs.Asked.first().startsWith(QStringLiteral("Export Failed!\r\r")), qPrintable(Dialogs.Asked.first()));
    }

    // Without the keep-running setting the office ends with the importer that started it.
    void officeEndsWithItsUse()
    {
        ConfigRec.RunningOnAMac = false;
        ShutdownOffice();
        qint64 Started = 0;
        {
            TImportOOWriter Importer(Dir.path());
            Started = OfficePid();
            QVERIFY(ProcessExists(Started));
        }
        QVERIFY(!ProcessExists(Started));
    }
};

QV_TEST_MAIN(TestOfficeRoundTrip)
#include "tst_officeroundtrip.moc"
