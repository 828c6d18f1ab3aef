// Spreadsheets and word-processor documents end to end through a private
// LibreOffice: glossaries exported in each of the four formats come back with
// their names, languages and every cell; a failed store is reported as the
// export's failure; and no soffice of ours outlives its use.

#include "tests/common/DatabaseHost.h"
#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"
#include "tests/transfer/OfficeTestSupport.h"

#include "data/ZRXInfo.h"
#include "transfer/FormExport.h"
#include "transfer/office/OfficeClasses.h"
#include "transfer/office/LibreOffice.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cerrno>
#include <csignal>

namespace {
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

    // The test's database session.
    TTestSession Test;
    QTemporaryDir Dir;
    TScriptedDialogs Dialogs;
    qint64 Pid = 0;

private:
    // A new database; one office serves the whole run, as the keep-running setting allows.
    void UseDatabase(const QString &Name)
    {
        FreshDatabase(Dir.filePath(Name));
        TestDb().Config.RunningOnAMac = true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        InitSysInfo();
        // A first start with a new profile on a loaded machine can take longer than a
        // minute; the start-up limit is not what these tests are about.
        TLibreOffice::StartLimitMs = 300000;
    }
    void init() { UseDatabaseHost(); }
    void cleanup()
    {
        Dialogs.VerifyDone();
        Dialogs.Asked.clear();
        Dialogs.OpenedDocuments.clear();
        TestDb().Close();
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
            case 0:
                Exporter = std::make_unique<TExportOOCalc>(TestDb(), Workbook);
                break;
            case 1:
                Exporter = std::make_unique<TExportExcel>(TestDb(), Workbook);
                break;
            case 2:
                Exporter = std::make_unique<TExportOOWriter>(TestDb(), Folder);
                break;
            default:
                Exporter = std::make_unique<TExportWord>(TestDb(), Folder);
                break;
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
        case 0:
            Importer = std::make_unique<TImportOOCalc>(TestDb(), Workbook);
            break;
        case 1:
            Importer = std::make_unique<TImportExcel>(TestDb(), Workbook);
            break;
        case 2:
            Importer = std::make_unique<TImportOOWriter>(TestDb(), Folder);
            break;
        default:
            Importer = std::make_unique<TImportWord>(TestDb(), Folder);
            break;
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

    // What an .xls workbook cannot hold is never lost without a word: a glossary with
    // more rows than a sheet holds is left out whole and an overlong expression is
    // cut, each named in the end message (no "Export Complete.") and in the export's
    // error log; a glossary at the limit and the others are written whole.
    void xlsLimits()
    {
        UseDatabase(QStringLiteral("limits.qvdl2"));
        const auto ManyRows = [](const QString &Name, int Count) {
            const int GlosNum = GlossaryWithRows(Name, {QStringLiteral("en")}, {});
            QSqlDatabase Db = TestDb().Connection->Database();
            QVERIFY(Db.transaction());
            QSqlQuery Insert(Db);
            QVERIFY(Insert.prepare(QStringLiteral("insert into EXP%1 (cExp1, cSort1) values (?, ?)").arg(GlosNum)));
            for (int R = 1; R <= Count; ++R) {
                Insert.addBindValue(QString::number(R));
                Insert.addBindValue(QString::number(R));
                QVERIFY(Insert.exec());
            }
            QVERIFY(Db.commit());
        };
        ManyRows(QStringLiteral("Too Many"), 65536);
        ManyRows(QStringLiteral("Full"), 65535);
        // The cut falls inside a surrogate pair, which goes whole.
        const QString Long = QString(32766, QLatin1Char('x')) + QStringLiteral("\U0001F600") + QString(7000, QLatin1Char('y'));
        GlossaryWithRows(QStringLiteral("Wide"), {QStringLiteral("en"), QStringLiteral("de")},
                         {{QStringLiteral("short"), Long}, {QString(32767, QLatin1Char('z')), QStringLiteral("b")}});

        const QString Workbook = Dir.filePath(QStringLiteral("limits.xls"));
        {
            auto Dlg = MakeForm<TfrmExport>();
            Dlg->InitExporter(std::make_unique<TExportExcel>(TestDb(), Workbook));
            Dlg->lstGlossaries->selectAll();
            Dialogs.Expect(QString(), mrOk, 0, -2, mtWarning);
            Dlg->btnDoExport->click();
        }
        QCOMPARE(Dialogs.Asked.size(), 1);
        const QString Message = Dialogs.Asked.first();
        const QString Refused =
            QStringLiteral("Glossary 'Too Many' Not Exported: An Excel 97 Sheet Holds At Most 65,535 Rows Of Expressions.");
        const QString Cut = QStringLiteral("Glossary 'Wide', Row 1, Language 'de': Expression Of 39768 Characters Cut To "
                                           "32,767, The Most An Excel 97 Cell Holds.");
        QVERIFY2(Message.contains(Refused) && Message.contains(Cut), qPrintable(Message));
        QCOMPARE(Dialogs.OpenedDocuments.size(), 1);
        const QString Log = Dialogs.OpenedDocuments.first();
        QVERIFY2(QFileInfo(Log).fileName().startsWith(QStringLiteral("Quovadrel UE Export Errors_")), qPrintable(Log));
        QVERIFY2(Message.contains(Log), qPrintable(Message));
        QFile LogFile(Log);
        QVERIFY(LogFile.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(LogFile.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
                 (QStringList{Refused, Cut}));

        UseDatabase(QStringLiteral("limits-back.qvdl2"));
        TImportExcel Importer(TestDb(), Workbook);
        QStringList Names;
        Importer.ListGlossaries(Names);
        Names.sort();
        QCOMPARE(Names, (QStringList{"Full", "Wide"}));
        Importer.Import(Names, -1, {});
        const QStringList Back = DumpGlossaries();
        const qsizetype Wide = Back.indexOf(QStringLiteral("Wide: en|de"));
        QCOMPARE(Back.size(), 1 + 65535 + 3);
        QCOMPARE(Back.mid(Wide + 1, 2), (QStringList{QStringLiteral("short |") + QString(32766, QLatin1Char('x')) + ' ',
                                                  QString(32767, QLatin1Char('z')) + QStringLiteral(" |b ")}));
    }

    // Sheet names are cleaned of what the office refuses before the " - k" rule, so
    // that such a glossary no longer ends the workbook: apostrophes at either end go,
    // a name left empty takes a name the office would give.
    void sheetNamesTheOfficeRefuses_data()
    {
        QTest::addColumn<bool>("excel");
        QTest::newRow("calc") << false;
        QTest::newRow("excel") << true;
    }
    void sheetNamesTheOfficeRefuses()
    {
        QFETCH(bool, excel);
        UseDatabase(QStringLiteral("names.qvdl2"));
        QStringList Numbers;
        for (const char *Name : {"'Lead", "Lead", "Trail'", "''", "a:b?[c]*/\\d", "'Inner's'"})
            Numbers << QString::number(GlossaryWithRows(QString::fromUtf8(Name), {QStringLiteral("en")}, {{QStringLiteral("x")}}));
        const QString Workbook = Dir.filePath(QStringLiteral("names %1.xls").arg(excel));
        {
            std::unique_ptr<TBaseExport> Exporter;
            if (excel)
                Exporter = std::make_unique<TExportExcel>(TestDb(), Workbook);
            else
                Exporter = std::make_unique<TExportOOCalc>(TestDb(), Workbook);
            Exporter->Export(Numbers, {});
            Exporter->Finish();
        }
        TImportOOCalc Importer(TestDb(), Workbook);
        QStringList Names;
        Importer.ListGlossaries(Names);
        Names.sort();
        const QStringList Given = Names.filter(QRegularExpression(QStringLiteral("^Sheet\\d+$")));
        QCOMPARE(Given.size(), 1);
        Names.removeOne(Given.first());
        QCOMPARE(Names, (QStringList{"Inner's", "Lead", "Lead - 1", "Trail", "a b  c    d"}));
    }

    // Document names are chosen without regard to letter case, so glossaries whose
    // names differ only in case all come back from the folder.
    void documentNamesDifferingInCase()
    {
        UseDatabase(QStringLiteral("case.qvdl2"));
        QStringList Numbers;
        for (const QString &Name : {QStringLiteral("abc"), QStringLiteral("ABC"), QStringLiteral("Abc")})
            Numbers << QString::number(GlossaryWithRows(Name, {QStringLiteral("en")}, {{Name}}));
        const QString Folder = Dir.filePath(QStringLiteral("case"));
        QVERIFY(QDir().mkpath(Folder));
        {
            TExportOOWriter Exporter(TestDb(), Folder);
            Exporter.Export(Numbers, {});
            Exporter.Finish();
        }
        QCOMPARE(QDir(Folder).entryList(QDir::Files, QDir::Name), (QStringList{"ABC - 1.doc", "Abc - 2.doc", "abc.doc"}));
        UseDatabase(QStringLiteral("case-back.qvdl2"));
        TImportOOWriter Importer(TestDb(), Folder);
        QStringList Names;
        Importer.ListGlossaries(Names);
        Importer.Import(Names, -1, {});
        QCOMPARE(Normalized(DumpGlossaries()),
                 (QStringList{"ABC - 1: en", "ABC ", "Abc - 2: en", "Abc ", "abc: en", "abc "}));

        // A folder that holds such a pair already (made elsewhere) gives both back.
        QVERIFY(QFile::rename(Folder + QStringLiteral("/ABC - 1.doc"), Folder + QStringLiteral("/ABC.doc")));
        QVERIFY(QFile::remove(Folder + QStringLiteral("/Abc - 2.doc")));
        UseDatabase(QStringLiteral("case-pair.qvdl2"));
        TImportOOWriter Pair(TestDb(), Folder);
        Names.clear();
        Pair.ListGlossaries(Names);
        Names.sort();
        QCOMPARE(Names, (QStringList{"ABC", "abc"}));
        Pair.Import(Names, -1, {});
        QCOMPARE(Normalized(DumpGlossaries()), (QStringList{"ABC: en", "ABC ", "abc: en", "abc "}));
    }

    // A cell's text is the text the office shows: a row of formula errors is a row
    // like any other and does not end the sheet.
    void formulaErrorsAreTheirText()
    {
        const QString Flat = Dir.filePath(QStringLiteral("errors.fods"));
        QFile File(Flat);
        QVERIFY(File.open(QIODevice::WriteOnly));
        const auto Cell = [](const char *Text) {
            return QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p></table:table-cell>")
                .arg(QString::fromUtf8(Text));
        };
        const auto Formula = [](const char *Text) {
            return QStringLiteral("<table:table-cell table:formula=\"of:%1\"/>").arg(QString::fromUtf8(Text));
        };
        const auto Row = [](const QString &Cells) { return QStringLiteral("<table:table-row>") + Cells + QStringLiteral("</table:table-row>"); };
        File.write((QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                   "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                   "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                                   "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                                   "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
                                   "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
                                   "<office:body><office:spreadsheet><table:table table:name=\"Errors\">")
                    + Row(Cell("en") + Cell("de")) + Row(Cell("a") + Cell("b")) + Row(Formula("=NA()") + Formula("=1/0"))
                    + Row(Cell("c") + Formula("=2+2"))
                    + QStringLiteral("</table:table></office:spreadsheet></office:body></office:document>"))
                       .toUtf8());
        File.close();
        const QString Workbook = Dir.filePath(QStringLiteral("errors.xls"));
        AcquireOffice().OpenSpreadsheet(Flat)->Store(Workbook, QStringLiteral("MS Excel 97"));

        UseDatabase(QStringLiteral("errors.qvdl2"));
        TImportExcel Importer(TestDb(), Workbook);
        Importer.Import({QStringLiteral("Errors")}, -1, {});
        QCOMPARE(DumpGlossaries(), (QStringList{"Errors: en|de", "a |b ", "#N/A |#DIV/0! ", "c |4 "}));
    }

    // A store that fails is reported as the export's failure, never as complete.
    void failedStoreThroughTheDialog()
    {
        UseDatabase(QStringLiteral("fail.qvdl2"));
        GlossaryWithRows(QStringLiteral("g"), {"en"}, {{"x"}});
        auto Dlg = MakeForm<TfrmExport>();
        Dlg->InitExporter(
            std::make_unique<TExportOOCalc>(TestDb(), UnwritableFolder(Dir) + QStringLiteral("/x.xls")));
        Dlg->lstGlossaries->selectAll();
        Dialogs.Expect(QString(), mrOk, 0, -2, mtError);
        Dlg->btnDoExport->click();
        QCOMPARE(Dialogs.Asked.size(), 1);
        QVERIFY2(Dialogs.Asked.first().startsWith(QStringLiteral("Export Failed!\r\r")), qPrintable(Dialogs.Asked.first()));
    }

    // Without the keep-running setting the office ends with the importer that started it.
    void officeEndsWithItsUse()
    {
        TestDb().Config.RunningOnAMac = false;
        ShutdownOffice();
        qint64 Started = 0;
        {
            TImportOOWriter Importer(TestDb(), Dir.path());
            Started = OfficePid();
            QVERIFY(ProcessExists(Started));
        }
        QVERIFY(!ProcessExists(Started));
    }
};

QV_TEST_MAIN(TestOfficeRoundTrip)
#include "tst_officeroundtrip.moc"
