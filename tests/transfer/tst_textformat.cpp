// The text exchange format end to end on real version-2 files: line and field
// rules, encodings, the import and export runs, the error log, and the dialogs
// with their launchers.

#include "tests/common/DatabaseHost.h"
#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/Settings.h"
#include "data/TableClasses.h"
#include "data/ZRXInfo.h"
#include "data/db/DbConnection.h"
#include "transfer/engine/ExportClasses.h"
#include "transfer/text/TextExport.h"
#include "transfer/FormExport.h"
#include "transfer/FormImport.h"
#include "transfer/engine/ImportClasses.h"
#include "transfer/text/TextImport.h"
#include "transfer/text/TextCodec.h"
#include "transfer/TransferLaunchers.h"
#include "ui/grid/FormBaseGrid.h"
#include "ui/windows/FormLanguageMatchup.h"
#include "ui/shell/FormMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <functional>
#include <sys/stat.h>

namespace {

// Reads cLang1 to cLang12 of the glossary, one query per slot, and drops trailing entries that are
// a single blank. Inner blanks stay, so languages in slots 1 and 3 give {"A", " ", "C"}. A missing
// glossary gives twelve empty strings: value(0) of an empty result is "", which is not " ", so
// nothing is trimmed.
QStringList Languages(int GlosNum)
{
    QStringList R;
    for (int N = 1; N <= 12; ++N)
        R << SqlColumn(QStringLiteral("select cLang%1 from GLOS where iGlosNum = %2").arg(N).arg(GlosNum)).value(0);
    while (!R.isEmpty() && R.last() == QLatin1String(" "))
        R.removeLast();
    return R;
}

// Rows of EXP<n> as "a|b|c" over the given slots, in the order of insertion.
QStringList Rows(int GlosNum, const QList<int> &Slots)
{
    // Each slot becomes coalesce(cExpN, '<NULL>'), so a NULL cell reads "<NULL>" and an empty
    // string reads "". For slots {1, 3} the select is "coalesce(cExp1, '<NULL>') || '|' ||
    // coalesce(cExp3, '<NULL>')".
    QStringList Cols;
    for (int S : Slots)
        Cols << QStringLiteral("coalesce(cExp%1, '<NULL>')").arg(S);
    return SqlColumn(QStringLiteral("select %1 from EXP%2 order by iExpNum")
                      .arg(Cols.join(QStringLiteral(" || '|' || ")))
                      .arg(GlosNum));
}

// Adds one row through the expression table object rather than plain SQL, so whatever that object
// does on Post happens here as it does for the importer. Only the slots given in Values are set.
void AddRow(int GlosNum, const QMap<int, QString> &Values)
{
    auto E = MakeTable<TExpTable>(TestDb(), GlosNum);
    E->OpenAll();
    E->DataSet->Append();
    for (auto It = Values.begin(); It != Values.end(); ++It)
        E->SetValue(ExpFieldName(It.key()), It.value());
    E->DataSet->Post();
}

// Builds UTF-8 file contents from QString literals; the tests mix these with raw byte strings to
// get files with mixed encodings.
QByteArray Utf8(const QString &S)
{
    return S.toUtf8();
}

// Returns the first descendant of type T under the modal widget, or nullptr when there is none.
// Hooks that click a button without a check rely on the dialog being there.
template <class T>
T *FindForm(QWidget *Modal)
{
    return Modal->findChild<T *>();
}

// Exposes how many rows the importer's expression table object holds.
class TInspectedImport : public TImportTextFile {
public:
    using TImportTextFile::TImportTextFile;
    // Gives -1 when the importer holds no expression table object, otherwise that object's record
    // count. manyRows uses it to show that posted rows are not kept in memory.
    int HeldRows() const { return ExpTable ? ExpTable->DataSet->RecordCount() : -1; }
};

// Takes every source slot into the same target slot.
class TSameSlots : public ILanguageMatchup {
public:
    // Stands in for the Language Matchup dialog. It never shows anything: Ask always agrees, no
    // slot asks for a new language, and target slot N takes source slot N up to FSlots, and 0
    // above that.
    explicit TSameSlots(int Slots) : FSlots(Slots) {}
    bool Ask(TGlosTable &, const TLangOrExpArray &) override { return true; }
    bool NewLanguage(int) const override { return false; }
    QString NewLanguageName(int) const override { return {}; }
    // With FSlots 2: target 1 gives 1, target 2 gives 2, target 3 gives 0.
    int SourceSlot(int TargetSlot) const override { return TargetSlot <= FSlots ? TargetSlot : 0; }

private:
    int FSlots;
};

} // namespace

// Each test runs on a new database made in init, and cleanup checks that no transaction was left
// open. Dir, Dialogs and SysInfo are used by every test to place files, to script message boxes
// and file pickers, and to find the temporary folder.
class TestTextFormat : public TDatabaseTest {
    Q_OBJECT

    // Imports the selected names of File as new glossaries (or into Target, asking
    // the Language Matchup dialog as the Import dialog does).
    std::unique_ptr<TImportTextFile> Import(const QString &File, const QStringList &Names, int Target = -1,
                                            const TImportProgressEvent &Progress = {})
    {
        // Without a Target no matchup object is attached, so new glossaries are made. With one,
        // the real dialog is attached and the test must answer it through WhenModal.
        auto Importer = std::make_unique<TImportTextFile>(TestDb(), File);
        if (Target != -1)
            Importer->Matchup = MakeLanguageMatchupDialog();
        // Exceptions from Import reach the test unchanged. The importer is returned so tests can
        // read RowsImported and ErrorLogFileName afterwards.
        Importer->Import(Names, Target, Progress);
        return Importer;
    }

    QString LastLogText()
    {
        // Gives a fixed text when no document was opened, so a comparison fails with a readable
        // value instead of an index error.
        if (Dialogs.OpenedDocuments.isEmpty())
            return QStringLiteral("<no log>");
        const QByteArray Bytes = ReadFile(Dialogs.OpenedDocuments.last());
        return QString::fromUtf8(Bytes);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        // Must run before TempFolder is checked; blocksAndErrorLog expects error logs under that
        // folder.
        InitSysInfo();
        QVERIFY(!SysInfo.TempFolder.isEmpty());
        // Called once, before any test reaches the import and export launchers.
        InstallTransferCommands();
    }

    void init()
    {
        UseDatabaseHost();
        // Each test must see only the documents it opened itself, because error-log tests count
        // and read them.
        Dialogs.OpenedDocuments.clear();
        // A new, empty database for each test. Glossary numbers start afresh, which the tests that
        // read Rows(1, ...) depend on.
        NewDatabase(QStringLiteral("a.qvdl2"));
    }

    void cleanup()
    {
        // The transaction state is read before EndDatabaseTest. The check comes after it, because
        // a failing QVERIFY returns at once and would otherwise skip the teardown.
        const bool InTransaction = TestDb().Connection && TestDb().Connection->InTransaction();
        EndDatabaseTest();
        QVERIFY(!InTransaction);
    }

    void splitFields_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        // The rules here: one trailing tab adds no field, but a line that is only "\t" gives one
        // empty field. An empty or all-blank line gives no fields. Blanks inside fields are kept
        // as they are.
        QTest::newRow("two") << "a\tb" << QStringList{"a", "b"};
        QTest::newRow("trailing tab adds nothing") << "a\tb\t" << QStringList{"a", "b"};
        QTest::newRow("empty cells kept") << "a\t\tc" << QStringList{"a", "", "c"};
        QTest::newRow("leading empty cell") << "\tb" << QStringList{"", "b"};
        QTest::newRow("empty line") << "" << QStringList{};
        QTest::newRow("blank line") << "   " << QStringList{};
        QTest::newRow("only a tab") << "\t" << QStringList{""};
        QTest::newRow("spaces kept") << " a \t b " << QStringList{" a ", " b "};
    }
    void splitFields()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        // SplitFields is static, so it is tested without a file.
        QCOMPARE(TImportTextFile::SplitFields(line), fields);
    }

    void joinFields_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("line");
        // An empty first field is written as one blank, so no line starts with a tab. Later empty
        // fields stay empty, and a single empty field becomes " ".
        QTest::newRow("plain") << QStringList{"a", "b"} << "a\tb";
        QTest::newRow("empty first field") << QStringList{"", "b"} << " \tb";
        QTest::newRow("empty later field") << QStringList{"a", "", "c"} << "a\t\tc";
        QTest::newRow("single empty") << QStringList{""} << " ";
    }
    void joinFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, line);
        QCOMPARE(TExportTextFile::JoinFields(fields), line);
    }

    void codec_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Each line is tried as UTF-8 first and falls back to cp1252 when it is not valid.
        // "caf\xc3" ends in a cut-off sequence, so it decodes byte by byte and 0xC3 becomes "Ã".
        // 0x81, which cp1252 leaves undefined, maps to U+0081.
        QTest::newRow("ascii") << QByteArray("Haus") << "Haus";
        QTest::newRow("utf8") << Utf8(QStringLiteral("Straße €")) << QStringLiteral("Straße €");
        QTest::newRow("cp1252") << QByteArray("Stra\xdf" "e \x80 \xe9t\xe9") << QStringLiteral("Straße € été");
        QTest::newRow("truncated utf8 falls back") << QByteArray("caf\xc3") << QStringLiteral("cafÃ");
        QTest::newRow("undefined cp1252 byte") << QByteArray("x\x81") << QStringLiteral("x\u0081");
        // DecodeTextLine keeps a leading mark as U+FEFF. Dropping it at the start of the file is
        // up to the reader, as byteOrderMark shows.
        QTest::newRow("bom kept") << QByteArray("\xef\xbb\xbfNew") << QStringLiteral("\ufeffNew");
    }
    void codec()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeTextLine(bytes), text);
    }

    void ansiOutput()
    {
        // Every character outside cp1252 becomes one '?'. That includes the emoji, which is two
        // UTF-16 units but still gives a single '?', so "Ω 日 😀" gives "? ? ?".
        QCOMPARE(StringToAnsi(QStringLiteral("été € Ω 日 😀 x")), QByteArray("\xe9t\xe9 \x80 ? ? ? x"));
        // Characters that cp1252 has outside Latin-1, such as Œ, the dash and the curly quotes,
        // round-trip both ways.
        QCOMPARE(AnsiToString(StringToAnsi(QStringLiteral("Œuvre – “ok”"))), QStringLiteral("Œuvre – “ok”"));
    }

    void roundTrip()
    {
        // The languages sit in slots 2, 5 and 7. The export writes them as three columns next to
        // each other, and the import puts them back into slots 1 to 3.
        const int G1 = NewGlossaryInSlots(QStringLiteral("Wörterbuch"),
                                   {{2, QStringLiteral("Deutsch")}, {5, QStringLiteral("Ελληνικά")}, {7, QStringLiteral("日本語")}});
        AddRow(G1, {{2, QStringLiteral("Haus")}, {5, QStringLiteral("σπίτι")}, {7, QStringLiteral("家")}});
        AddRow(G1, {{2, QStringLiteral("Apfel")}, {5, QStringLiteral("μήλο")}, {7, QStringLiteral("りんご")}});
        AddRow(G1, {{2, QStringLiteral("Zug")}, {5, QStringLiteral("τρένο ")}, {7, QStringLiteral("電車")}});
        // With the first cell of the "Zug" row NULL, that row's line begins with the single blank
        // that JoinFields writes for an empty first field.
        QSqlQuery(TestDb().Connection->Database())
            .exec(QStringLiteral("update EXP%1 set cExp2 = NULL where cExp2 = 'Zug'").arg(G1));
        const int G2 = NewGlossaryInSlots(QStringLiteral("Русский"), {{1, QStringLiteral("Русский")}, {3, QStringLiteral("العربية")}});
        // The tab inside a cell is written as it is, so on reading back it splits the cell into
        // two fields.
        AddRow(G2, {{1, QStringLiteral("да\tнет")}, {3, QStringLiteral("نعم")}});
        // A glossary with no languages at all. It is counted by the export but writes no block, as
        // Expected shows.
        NewGlossaryInSlots(QStringLiteral("Empty"), {});

        const QString File = Dir.filePath(QStringLiteral("round.txt"));
        {
            TExportTextFile Exporter(TestDb(), File, false);
            // G2 + 1 is the third glossary made in this new database.
            Exporter.Export({QString::number(G1), QString::number(G2), QString::number(G2 + 1)}, {});
            QCOMPARE(Exporter.GlossaryCounter, 3);
            // Only Finish puts the output at File. unfinishedExportKeepsOldFile shows that without
            // it the old contents remain.
            Exporter.Finish();
        }
        const QString Expected = QStringLiteral("New GLOSSARY\r\nWörterbuch\r\nDeutsch\tΕλληνικά\t日本語\r\n"
                                                "Apfel\tμήλο\tりんご\r\nHaus\tσπίτι\t家\r\n \tτρένο \t電車\r\n"
                                                "New GLOSSARY\r\nРусский\r\nРусский\tالعربية\r\nда\tнет\tنعم\r\n");
        QCOMPARE(QString::fromUtf8(ReadFile(File)), Expected);
        // Comparing the bytes also shows that the export writes UTF-8 with no byte-order mark in
        // front.
        QCOMPARE(ReadFile(File), Expected.toUtf8());

        NewDatabase(QStringLiteral("b.qvdl2"));
        // Names are matched ignoring letter case: "wörterbuch" selects "Wörterbuch".
        auto Importer = Import(File, {QStringLiteral("wörterbuch"), QStringLiteral("Русский")});
        QVERIFY(Dialogs.OpenedDocuments.isEmpty());
        QCOMPARE(Importer->RowsImported, 4);
        const int N1 = GlosNumOf(QStringLiteral("Wörterbuch"));
        QVERIFY(N1 > 0);
        QCOMPARE(Languages(N1), (QStringList{"Deutsch", "Ελληνικά", "日本語"}));
        // A new glossary's cells are stored with one blank added. The blank written for the NULL
        // cell therefore comes back as two blanks, not as NULL, and "τρένο " gains a second blank.
        QCOMPARE(Rows(N1, {1, 2, 3}), (QStringList{"Apfel |μήλο |りんご ", "Haus |σπίτι |家 ", "  |τρένο  |電車 "}));
        const int N2 = GlosNumOf(QStringLiteral("Русский"));
        QCOMPARE(Languages(N2), (QStringList{"Русский", "العربية"}));
        QCOMPARE(Rows(N2, {1, 2}), QStringList{"да |нет "});
    }

    // The rows are written in the order the table object opens them, ties of sort
    // keys included, and each cell as the table object reads it.
    void exportFollowsTheTableObject()
    {
        const int G = NewGlossaryInSlots(QStringLiteral("Ties"), {{1, QStringLiteral("English")}, {3, QStringLiteral("Deutsch")}});
        // Case, accent and exact ties ("a" twice) make the order depend on the table object's sort
        // keys.
        for (const QString &W : QStringList{"b", "à", "A", "a", "á", "ä", "B", "c", "a"})
            AddRow(G, {{1, W}, {3, W + QStringLiteral("x")}});
        QSqlQuery Q(TestDb().Connection->Database());
        // SQLite keeps 42 and 2.5 as numbers in a text column. The export writes them in the form
        // the field's AsString gives, for example "42".
        QVERIFY(Q.exec(QStringLiteral("update EXP%1 set cExp3 = 42 where cExp1 = 'c'").arg(G)));
        QVERIFY(Q.exec(QStringLiteral("update EXP%1 set cExp3 = 2.5 where cExp1 = 'b'").arg(G)));
        QVERIFY(Q.exec(QStringLiteral("update EXP%1 set cExp3 = NULL where cExp1 = 'B'").arg(G)));
        QVERIFY(Q.exec(QStringLiteral("update EXP%1 set cExp1 = '' where cExp1 = 'á'").arg(G)));

        // Expected is built by walking the same table object with the same NULL-to-blank rule. The
        // test thus pins that the export follows the object's order and string forms, not any
        // fixed order.
        QString Expected = QStringLiteral("New GLOSSARY\r\nTies\r\nEnglish\tDeutsch\r\n");
        auto E = MakeTable<TExpTable>(TestDb(), G);
        E->OpenAll();
        for (E->DataSet->First(); !E->DataSet->Eof(); E->DataSet->Next()) {
            QStringList Cells;
            for (int N : {1, 3}) {
                const TDbField *F = E->DataSet->FieldByName(ExpFieldName(N));
                Cells << (F->IsNull() ? QStringLiteral(" ") : F->AsString());
            }
            Expected += TExportTextFile::JoinFields(Cells) + QStringLiteral("\r\n");
        }
        QVERIFY(Expected.contains(QStringLiteral("c\t42\r\n")));
        QVERIFY(Expected.contains(QStringLiteral("B\t \r\n")));
        QVERIFY(Expected.contains(QStringLiteral("\n \táx\r\n")));

        const QString File = Dir.filePath(QStringLiteral("ties.txt"));
        {
            TExportTextFile Exporter(TestDb(), File, false);
            Exporter.Export({QString::number(G)}, {});
            Exporter.Finish();
        }
        QCOMPARE(QString::fromUtf8(ReadFile(File)), Expected);

        // A cell holding bytes is not text: the export fails as reading it as text does.
        QVERIFY(Q.exec(QStringLiteral("update EXP%1 set cExp1 = x'41' where cExp1 = 'c'").arg(G)));
        // A second exporter to its own file, because this export is expected to throw partway.
        TExportTextFile Exporter(TestDb(), Dir.filePath(QStringLiteral("bytes.txt")), false);
        QVERIFY_THROWS_EXCEPTION(EVariantTypeCastError, Exporter.Export({QString::number(G)}, {}));
    }

    void previousVersionExport()
    {
        const int G = NewGlossaryInSlots(QStringLiteral("Café"), {{1, QStringLiteral("Français")}, {2, QStringLiteral("Ελληνικά")}});
        AddRow(G, {{1, QStringLiteral("été")}, {2, QStringLiteral("καλοκαίρι")}});
        const QString File = Dir.filePath(QStringLiteral("ansi.txt"));
        TExportTextFile Exporter(TestDb(), File, false);
        // Writes cp1252 bytes instead of UTF-8. The eight Greek letters of "Ελληνικά" give eight
        // '?' and the nine of "καλοκαίρι" give nine.
        Exporter.PreviousVersionFormat = true;
        Exporter.Export({QString::number(G)}, {});
        Exporter.Finish();
        QCOMPARE(ReadFile(File), QByteArray("New GLOSSARY\r\nCaf\xe9\r\nFran\xe7" "ais\t????????\r\n\xe9t\xe9\t?????????\r\n"));

        // The ANSI file reads back with its accented letters.
        NewDatabase(QStringLiteral("b.qvdl2"));
        // "Caf\xe9" is not valid UTF-8, so the line falls back to cp1252 and reads as "Café".
        Import(File, {QStringLiteral("Café")});
        const int N = GlosNumOf(QStringLiteral("Café"));
        // The '?' written for each lost letter is read back as a plain question mark.
        QCOMPARE(Languages(N), (QStringList{"Français", "????????"}));
        QCOMPARE(Rows(N, {1}), QStringList{"été "});
    }

    void mixedEncodingsAndLineRules()
    {
        const QString File = Dir.filePath(QStringLiteral("mixed.txt"));
        // The file mixes several rules. It opens with a UTF-8 mark, has cp1252 lines (0xE4), a
        // UTF-8 line ended by a bare LF, a lone CR inside "a\rb", an empty line, a Ctrl-Z inside a
        // line, and a last line with no line end.
        WriteFile(File, QByteArray("\xef\xbb\xbfNew GLOSSARY\r\nHidden\r\nL1\r\nh\r\n"
                                  "New GLOSSARY\r\nG\xe4ste\r\n"
                                  "Deutsch\tEnglish\r\n"
                                  "K\xe4se\tcheese\r\n")
                           + Utf8(QStringLiteral("Grüße\tgreetings\n"))
                           + QByteArray("a\rb\tc\r\n"
                                        "\r\n"
                                        "x\x1ay\tlost\r\n"
                                        "last\tno line end"));
        TImportTextFile Probe(TestDb(), File);
        QStringList Names;
        // Names come in file order. The mark at the start does not hide the first "New GLOSSARY"
        // marker.
        Probe.ListGlossaries(Names);
        QCOMPARE(Names, (QStringList{QStringLiteral("Hidden"), QStringLiteral("Gäste")}));

        auto Importer = Import(File, {QStringLiteral("Gäste")});
        const int N = GlosNumOf(QStringLiteral("Gäste"));
        QCOMPARE(Languages(N), (QStringList{"Deutsch", "English"}));
        // The lone CR is dropped ("ab"). The empty line is still a row, with a blank in each cell.
        // The Ctrl-Z cuts its own line ("x"), yet the line after it is still imported.
        QCOMPARE(Rows(N, {1, 2}),
                 (QStringList{"Käse |cheese ", "Grüße |greetings ", "ab |c ", " | ", "x | ", "last |no line end "}));
        // "Hidden" was listed but not selected.
        QCOMPARE(GlosNumOf(QStringLiteral("Hidden")), -1);
    }

    // A UTF-8 byte-order mark at the very start of the file belongs to no line: the first
    // glossary is listed and imported, and a row of it that equals a selected name is a
    // row, not the start of a glossary. A mark anywhere else stays text.
    void byteOrderMark_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("imported"); // name: rows of slot 1, joined by "|"
        // The EF BB BF bytes of a UTF-8 mark.
        const QByteArray Mark("\xef\xbb\xbf");
        // "Second" is a row inside the selected glossary First, so it stays a row even though
        // Second is also selected.
        QTest::newRow("mark before the first marker")
            << Mark
                   + "New GLOSSARY\r\nFirst\r\nEN\tDE\r\nSecond\r\none\teins\r\n"
                     "New GLOSSARY\r\nSecond\r\nEN\r\ntwo\r\n"
            << QStringList{"First", "Second"} << QStringList{"First", "Second"}
            << QStringList{"First: Second |one ", "Second: two "};
        // The mark is dropped even though the rest of the file is cp1252.
        QTest::newRow("mark in ANSI file") << Mark + "New GLOSSARY\r\nCaf\xe9\r\nEN\r\n\xe9t\xe9\r\n"
                                           << QStringList{"Café"} << QStringList{"Café"} << QStringList{"Café: été "};
        // Here the mark stays on the marker line, so that line is not a marker. It and "Kept"
        // become rows of First, and "Kept" is never listed.
        QTest::newRow("mark before a later marker is text")
            << "New GLOSSARY\r\nFirst\r\nEN\r\none\r\n" + Mark + "New GLOSSARY\r\nKept\r\n"
            << QStringList{"First"} << QStringList{"First"} << QStringList{"First: one |\ufeffNew GLOSSARY |Kept "};
        QTest::newRow("only a mark") << Mark << QStringList{} << QStringList{} << QStringList{};
    }
    void byteOrderMark()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, imported);
        const QString File = Dir.filePath(QStringLiteral("bom.txt"));
        WriteFile(File, bytes);
        {
            TImportTextFile Probe(TestDb(), File);
            QStringList Names;
            Probe.ListGlossaries(Names);
            QCOMPARE(Names, listed);
        }
        // A new database, so GLOS holds only what this import made.
        NewDatabase(QStringLiteral("bom.qvdl2"));
        if (!selected.isEmpty())
            Import(File, selected);
        QStringList Got;
        // Lists each glossary with its slot-1 rows, sorted by name, in the "name: rows" form of
        // the imported column.
        for (const QString &Name : SqlColumn(QStringLiteral("select cGlosName from GLOS order by cGlosName")))
            Got << Name + QStringLiteral(": ") + Rows(GlosNumOf(Name), {1}).join(QLatin1Char('|'));
        QCOMPARE(Got, imported);
    }

    // Cells beginning with U+FEFF or U+FFFE are imported as they stand in the file
    // (the import ends every cell with a blank, as it does for any text).
    void marksAtTheStartOfCellsAreImported()
    {
        const QString Mark = QString(QChar(0xFEFF)), Reversed = QString(QChar(0xFFFE));
        const QString File = Dir.filePath(QStringLiteral("marks.txt"));
        // The file is UTF-8. The first cell starts with U+FFFE and the second with U+FEFF.
        WriteFile(File, Utf8(QStringLiteral("New GLOSSARY\r\nMarks\r\nEnglish\tGerman\r\n") + Reversed + QStringLiteral("abc\t")
                            + Mark + QStringLiteral("def\r\n")));
        Import(File, {QStringLiteral("Marks")});
        const int N = GlosNumOf(QStringLiteral("Marks"));
        // hex() shows the stored bytes: "FFFE", then "abc", then the added blank 0020, at two
        // bytes per character here.
        QCOMPARE(SqlColumn(QStringLiteral("select hex(cExp1) || ' ' || hex(cExp2) from EXP%1").arg(N)),
                 QStringList({QStringLiteral("FFFE0061006200630020 FEFF0064006500660020")}));
    }

    // A glossary whose table cannot be made leaves nothing of itself; the glossaries
    // imported before it stay whole.
    void failedGlossaryLeavesNothingBehind()
    {
        const QString File = Dir.filePath(QStringLiteral("three.txt"));
        WriteFile(File, "New GLOSSARY\r\nFirst\r\nA\tB\r\n1\t2\r\n3\t4\r\n"
                       "New GLOSSARY\r\nSecond\r\nA\tB\r\n5\t6\r\n"
                       "New GLOSSARY\r\nThird\r\nA\r\n7\r\n");
        // The name EXP2_2 is taken in advance. Making the table objects of the second glossary
        // therefore fails with a database error after First is done.
        QSqlQuery(TestDb().Connection->Database()).exec(QStringLiteral("create index EXP2_2 on SORTCONF (cToString)"));
        // The error leaves Import at once, so Third is never read.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Import(File, {"First", "Second", "Third"}));
        QCOMPARE(SqlColumn(QStringLiteral("select group_concat(cGlosName) from GLOS")), QStringList{"First"});
        // First is glossary 1 in this new database, and its two rows remain.
        QCOMPARE(Rows(1, {1, 2}), (QStringList{"1 |2 ", "3 |4 "}));
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from sqlite_master where name like 'EXP2%'")), QStringList{"1"});
    }

    // Each new glossary is written to disk once, together with its rows.
    void glossaryAndRowsCommitTogether()
    {
        const QString File = Dir.filePath(QStringLiteral("small.txt"));
        WriteFile(File, "New GLOSSARY\r\nFirst\r\nA\tB\r\n1\t2\r\n3\t4\r\n"
                       "New GLOSSARY\r\nSecond\r\nA\r\n5\r\n"
                       "New GLOSSARY\r\nThird\r\nB\r\n");
        // Counts the commits made during the import.
        TCommitCounter Commits;
        auto Importer = Import(File, {"First", "Second", "Third"});
        // One commit for each glossary. Third, which has a languages line and no rows, still gets
        // its own commit.
        QCOMPARE(Commits.Count, 3);
        // 2 rows of First plus 1 of Second plus 0 of Third.
        QCOMPARE(Importer->RowsImported, 3);
        QCOMPARE(SqlColumn(QStringLiteral("select group_concat(cGlosName) from GLOS")), QStringList{"First,Second,Third"});
    }

    void ctrlZEndsFile()
    {
        const QString File = Dir.filePath(QStringLiteral("ctrlz.txt"));
        // Here the Ctrl-Z starts a line. Everything after it, including H's marker, is outside the
        // file for both listing and import.
        WriteFile(File, "New GLOSSARY\r\nG\r\nA\tB\r\n1\t2\r\n\x1aNew GLOSSARY\r\nH\r\nA\r\n");
        TImportTextFile Probe(TestDb(), File);
        QStringList Names;
        Probe.ListGlossaries(Names);
        QCOMPARE(Names, QStringList{"G"});
        Import(File, {QStringLiteral("G"), QStringLiteral("H")});
        QCOMPARE(Rows(GlosNumOf(QStringLiteral("G")), {1, 2}), QStringList{"1 |2 "});
        QCOMPARE(GlosNumOf(QStringLiteral("H")), -1);
    }

    void blocksAndErrorLog()
    {
        const QString File = Dir.filePath(QStringLiteral("blocks.txt"));
        // A row of 14 fields, w1 to w14, two more than the twelve slots.
        QByteArray Wide = "w1";
        for (int K = 2; K <= 14; ++K)
            Wide += "\tw" + QByteArray::number(K);
        // First has an empty middle language and the row "\t2\t" with a leading empty cell. In the
        // unselected "Skipped" glossary, a row reads "First".
        WriteFile(File, "New GLOSSARY\r\nFirst\r\nA\t\tC\r\n1\t\t3\r\n\t2\t\r\n" + Wide + "\r\n"
                       "New GLOSSARY\r\nSkipped\r\nX\r\nFirst\r\n"
                       "New GLOSSARY\r\nNo Rows\r\nOnly\r\n"
                       "New GLOSSARY\r\nLast\r\nL\r\nv\r\n");
        TImportTextFile Probe(TestDb(), File);
        QStringList Names;
        Probe.ListGlossaries(Names);
        QCOMPARE(Names, (QStringList{"First", "Skipped", "No Rows", "Last"}));

        // Selection ignores case, as with "FIRST" and "no rows" here.
        auto Importer = Import(File, {QStringLiteral("FIRST"), QStringLiteral("no rows")});
        // A row of an unselected glossary equal to a selected name starts that glossary again.
        const QStringList FirstNums = SqlColumn(QStringLiteral("select iGlosNum from GLOS where cGlosName like 'First%' order by iGlosNum"));
        // The row "First" inside Skipped starts a second First, stored as "First - 1" because the
        // name is taken. The line after it, "New GLOSSARY", becomes its languages line.
        QCOMPARE(FirstNums.size(), 2);
        const int F = FirstNums[0].toInt();
        // The empty language of the languages line is stored as a blank.
        QCOMPARE(Languages(F), (QStringList{"A", " ", "C"}));
        // The short row gives blanks in slots 1 and 3. The wide row keeps only its first fields,
        // so slot 3 holds w3.
        QCOMPARE(Rows(F, {1, 3}), (QStringList{"1 |3 ", " | ", "w1 |w3 "}));
        QCOMPARE(SqlColumn(QStringLiteral("select cGlosName from GLOS where iGlosNum = %1").arg(FirstNums[1])),
                 QStringList{"First - 1"});
        QCOMPARE(Languages(FirstNums[1].toInt()), QStringList{"New GLOSSARY"});
        const int NoRows = GlosNumOf(QStringLiteral("No Rows"));
        QCOMPARE(Languages(NoRows), QStringList{"Only"});
        QCOMPARE(Rows(NoRows, {1}), QStringList{});
        QCOMPARE(GlosNumOf(QStringLiteral("Last")), -1);
        QCOMPARE(GlosNumOf(QStringLiteral("Skipped")), -1);

        // Exactly one log is opened, only after the run, and its name is the one the importer
        // reports.
        QCOMPARE(Dialogs.OpenedDocuments.size(), 1);
        const QString Log = Dialogs.OpenedDocuments.first();
        QCOMPARE(Importer->ErrorLogFileName, Log);
        QVERIFY(Log.startsWith(SysInfo.TempFolder + QStringLiteral("Quovadrel UE Import Errors_")));
        QVERIFY(Log.endsWith(QStringLiteral(".txt")));
        // The name ends in a timestamp of the same length as "yymmdd_hhmmss".
        QCOMPARE(QFileInfo(Log).fileName().size(), QStringLiteral("Quovadrel UE Import Errors_yymmdd_hhmmss.txt").size());
        struct stat St {};
        QCOMPARE(::stat(QFile::encodeName(Log).constData(), &St), 0);
        // The log is readable and writable by its owner only.
        QCOMPARE(int(St.st_mode & 0777), 0600);
        // One warning block has four lines: the warning with the field count, the glossary, the
        // full line, and an empty line.
        QCOMPARE(ReadFile(Log), QByteArray("Warning - Too Many Fields (14) - Only The First 12 Were Imported\r\n"
                                          "  Glossary = First\r\n  Line = ")
                                   + Wide + "\r\n\r\n");
        // The log is in the shared temporary folder, so the test removes it.
        QFile::remove(Log);
    }

    void failedRunKeepsItsLogLines()
    {
        const QString File = Dir.filePath(QStringLiteral("failing.txt"));
        WriteFile(File, "New GLOSSARY\r\nA\r\nL\r\n1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\r\n"
                       "New GLOSSARY\r\n \r\nM\r\nm\r\n");
        TImportTextFile Importer(TestDb(), File);
        const QStringList Names{QStringLiteral("A"), QStringLiteral(" ")};
        // ErrorOf returns the message of the exception thrown by the call.
        QCOMPARE(ErrorOf([&] { Importer.Import(Names, -1, {}); }),
                 QStringLiteral("Glossary Name Cannot Be Blank!\r\rText File '") + File + QStringLiteral("', Line 6"));
        // A run that ends in an error opens no log, yet its lines stay in ErrorLog: the four lines
        // of the warning.
        QVERIFY(Dialogs.OpenedDocuments.isEmpty());
        QCOMPARE(Importer.ErrorLog.size(), 4);

        // A second run on the same importer adds its own warning to the kept lines. The log then
        // has two warnings, eight line ends, and ErrorLog is emptied once the log is written.
        Importer.Import({QStringLiteral("A")}, -1, {});
        QCOMPARE(Dialogs.OpenedDocuments.size(), 1);
        const QString Text = LastLogText();
        QCOMPARE(Text.count(QStringLiteral("Warning - Too Many Fields (13)")), 2);
        QCOMPARE(Text.count(QStringLiteral("\r\n")), 8);
        QVERIFY(Importer.ErrorLog.isEmpty());
        // The first run kept A, so the second import of A is stored as "A - 1".
        QVERIFY(GlosNumOf(QStringLiteral("A - 1")) > 0);
        QFile::remove(Dialogs.OpenedDocuments.first());
    }

    // A blank glossary name is refused with the file and the line of that name; the
    // glossaries before it stay imported and no glossary table box is shown.
    void blankGlossaryNameNamesFileAndLine_data()
    {
        QTest::addColumn<QByteArray>("Text");
        QTest::addColumn<QStringList>("Names");
        QTest::addColumn<int>("Line");
        // The rows of the first glossary afterwards; none when it is not there.
        QTest::addColumn<QStringList>("FirstRows");
        const QByteArray TwoGlossaries = "New GLOSSARY\r\nFirst\r\nL\r\n1\r\n2\r\nNew GLOSSARY\r\n  \r\nM\r\nm\r\n";
        QTest::newRow("after an imported glossary")
            << TwoGlossaries << QStringList{"First", "  "} << 7 << QStringList{"1 ", "2 "};
        // The error is raised even though the blank-named glossary is the only one selected and
        // First is skipped.
        QTest::newRow("after a skipped glossary") << TwoGlossaries << QStringList{"  "} << 7 << QStringList{};
        QTest::newRow("line feeds only") << QByteArray("New GLOSSARY\nFirst\nL\n1\nNew GLOSSARY\n\t\nM\n")
                                         << QStringList{"First", "\t"} << 6 << QStringList{"1 "};
        // With every listed name selected, the empty name is selected too: it must only
        // take the glossary whose name line is empty, not stand for one before line 2.
        QTest::newRow("empty name after an imported glossary, all selected")
            << QByteArray("New GLOSSARY\r\nAvant OK\r\nL\r\n1\r\n2\r\nNew GLOSSARY\r\n\r\nM\r\nm\r\n"
                          "New GLOSSARY\r\nApr\xc3\xa8s\r\nN\r\nn\r\n")
            << QStringList{"Avant OK", "", QStringLiteral("Apr\u00e8s")} << 7 << QStringList{"1 ", "2 "};
        QTest::newRow("empty name of the first glossary")
            << QByteArray("New GLOSSARY\r\n\r\nL\r\nv\r\n") << QStringList{""} << 2 << QStringList{};
    }
    void blankGlossaryNameNamesFileAndLine()
    {
        QFETCH(QByteArray, Text);
        QFETCH(QStringList, Names);
        QFETCH(int, Line);
        QFETCH(QStringList, FirstRows);
        const QString File = Dir.filePath(QStringLiteral("blank-name.txt"));
        WriteFile(File, Text);
        // Glossaries that already exist, so only the change made by this run is measured.
        const int Before = SqlColumn(QStringLiteral("select count(*) from GLOS")).value(0).toInt();
        TImportTextFile Importer(TestDb(), File);
        QStringList Listed;
        Importer.ListGlossaries(Listed);
        // Each selected name, blank ones included, must appear in the listing, so the error comes
        // from the import and not from a bad selection.
        for (const QString &Name : std::as_const(Names))
            QVERIFY(Listed.contains(Name));
        QCOMPARE(ErrorOf([&] { Importer.Import(Names, -1, {}); }),
                 QStringLiteral("Glossary Name Cannot Be Blank!\r\rText File '%1', Line %2").arg(File).arg(Line));
        // The first glossary is the one named on line 2.
        const int First = GlosNumOf(QString::fromUtf8(Text.split('\n').value(1)).remove(QLatin1Char('\r')));
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from GLOS")).value(0).toInt(),
                 Before + (FirstRows.isEmpty() ? 0 : 1));
        if (!FirstRows.isEmpty())
            QCOMPARE(Rows(First, {1}), FirstRows);
        else
            QCOMPARE(First, -1);
    }

    void noMatchWritesNothing()
    {
        const QString File = Dir.filePath(QStringLiteral("nomatch.txt"));
        // A name that is not in the file selects nothing.
        WriteFile(File, "New GLOSSARY\r\nG\r\nA\r\n1\r\n");
        const int Before = SqlColumn(QStringLiteral("select count(*) from GLOS")).value(0).toInt();
        auto Importer = Import(File, {QStringLiteral("Other")});
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from GLOS")).value(0).toInt(), Before);
        QVERIFY(Dialogs.OpenedDocuments.isEmpty());
        // With no match, nothing is written, no log file is named and none is opened.
        QVERIFY(Importer->ErrorLogFileName.isEmpty());
    }

    void duplicatesSkipped_data()
    {
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("rows");
        // Into an existing glossary values are stored as read, so a repeated row is a duplicate.
        QTest::newRow("existing, check on") << true << 1 << QStringList{"a|b", "a|c"};
        QTest::newRow("existing, check off") << false << 1 << QStringList{"a|b", "a|c", "a|b"};
        // A new glossary's values gain a trailing space, which the trimmed stored values never equal.
        QTest::newRow("new, check on") << true << -1 << QStringList{"a |b ", "a |c ", "a |b "};
    }
    void duplicatesSkipped()
    {
        QFETCH(bool, check);
        QFETCH(int, target);
        QFETCH(QStringList, rows);
        const QString File = Dir.filePath(QStringLiteral("dups.txt"));
        // D has "a\tb" twice with "a\tc" between. E follows and is not selected.
        WriteFile(File, "New GLOSSARY\r\nD\r\nX\tY\r\na\tb\r\na\tc\r\na\tb\r\nNew GLOSSARY\r\nE\r\nZ\r\nz\r\n");
        // The setting is read by the import, so each row of data runs with its own value.
        TestDb().Config.CheckForDuplicateExpressions = check;
        int Into = -1;
        if (target > 0) {
            Into = NewGlossaryInSlots(QStringLiteral("Into"), {{1, QStringLiteral("X")}, {2, QStringLiteral("Y")}});
            // Accepts the dialog's default mapping. Its slots X and Y match the file's languages.
            WhenModal([](QWidget *M) { FindForm<TfrmLanguageMatchup>(M)->btnOk->click(); });
        }
        auto Importer = Import(File, {QStringLiteral("D")}, Into);
        QCOMPARE(Rows(Into > 0 ? Into : GlosNumOf(QStringLiteral("D")), {1, 2}), rows);
        QCOMPARE(Importer->RowsImported, rows.size());
        QVERIFY(Dialogs.OpenedDocuments.isEmpty());
        // The second glossary is not selected and the run goes on past the skipped row.
        QCOMPARE(GlosNumOf(QStringLiteral("E")), -1);
    }

    // A glossary of several commits' worth of rows, with the duplicate check on: every
    // row is written with its sort keys (into an existing glossary but the repeated
    // ones), and the importer holds neither the target's earlier rows nor those it
    // has posted.
    void manyRows_data()
    {
        QTest::addColumn<bool>("intoExisting");
        QTest::newRow("new glossary") << false;
        QTest::newRow("existing glossary") << true;
    }

    void manyRows()
    {
        QFETCH(bool, intoExisting);
        TestDb().Config.CheckForDuplicateExpressions = true;
        // 4100 rows, several commits' worth as the test's own comment puts it.
        const int Count = 4100;
        int Target = -1;
        QStringList Expected;
        if (intoExisting) {
            Target = NewGlossaryInSlots(QStringLiteral("Many"), {{1, QStringLiteral("English")}, {2, QStringLiteral("Français")}});
            for (int I = 0; I < 3; ++I) {
                AddRow(Target, {{1, QStringLiteral("old %1").arg(I)}, {2, QStringLiteral("vieux %1").arg(I)}});
                Expected << QStringLiteral("old %1|vieux %1").arg(I);
            }
        }
        // Rows of a new glossary gain a trailing blank, rows into an existing one do not. Only
        // into an existing glossary, then, do the four repeats match row 0 and get skipped: 4100 -
        // 4 = 4096.
        const QString Space = intoExisting ? QString() : QStringLiteral(" ");
        QByteArray Bytes = Utf8(QStringLiteral("New GLOSSARY\r\nMany\r\nEnglish\tFrançais\r\n"));
        for (int I = 0; I < Count; ++I) {
            // Rows 999, 1999, ... repeat row 0.
            const int N = I % 1000 == 999 ? 0 : I;
            Bytes += Utf8(QStringLiteral("word %1\tmot élevé %1\r\n").arg(N));
            if (N == I || !intoExisting)
                Expected << QStringLiteral("word %1%2|mot élevé %1%2").arg(N).arg(Space);
        }
        const QString File = Dir.filePath(QStringLiteral("many.txt"));
        WriteFile(File, Bytes);

        TInspectedImport Importer(TestDb(), File);
        // Maps slots 1 and 2 straight across without a dialog. With Target -1 no existing glossary
        // is matched.
        Importer.Matchup = std::make_unique<TSameSlots>(2);
        int LastRow = -1;
        // The last progress call gets the row count of the file, 4100, even when repeats are
        // skipped.
        Importer.Import({QStringLiteral("Many")}, Target, [&](const QString &, int Row) { LastRow = Row; });
        QCOMPARE(LastRow, Count);
        QCOMPARE(Importer.RowsImported, intoExisting ? Count - 4 : Count);
        // The importer holds fewer than 2000 rows at the end, so neither the target's old rows nor
        // the posted ones are kept.
        QVERIFY2(Importer.HeldRows() < 2000, qPrintable(QString::number(Importer.HeldRows())));

        const int GlosNum = GlosNumOf(QStringLiteral("Many"));
        QVERIFY(!intoExisting || GlosNum == Target);
        QCOMPARE(Rows(GlosNum, {1, 2}), Expected);
        // The sort key of slot 2 is remade from each stored value, trailing blank included. For
        // example, it is made from "mot élevé 5 " for a new glossary, and this must equal cSort2
        // row by row.
        auto Sort = MakeTable<TSortConfTable>(TestDb());
        QStringList Keys;
        for (const QString &Row : std::as_const(Expected))
            Keys << Sort->MakeSortKey(Row.section(QLatin1Char('|'), 1));
        QCOMPARE(SqlColumn(QStringLiteral("select cSort2 from EXP%1 order by iExpNum").arg(GlosNum)), Keys);
    }

    void cancelInTheMiddle()
    {
        const QString File = Dir.filePath(QStringLiteral("cancel.txt"));
        // C has five rows, and Later follows it.
        WriteFile(File, "New GLOSSARY\r\nC\r\nX\r\n1\r\n2\r\n3\r\n4\r\n5\r\nNew GLOSSARY\r\nLater\r\nY\r\ny\r\n");
        TImportTextFile Importer(TestDb(), File);
        QList<int> Seen;
        // The callback first gets 0, then the count of rows written. Setting Aborted at 3 keeps
        // those three rows and stops before the fourth and before Later.
        Importer.Import({QStringLiteral("C"), QStringLiteral("Later")}, -1, [&](const QString &, int Row) {
            Seen << Row;
            if (Row == 3)
                Importer.Aborted = true;
        });
        QVERIFY(Importer.Aborted);
        QCOMPARE(Seen, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(Rows(GlosNumOf(QStringLiteral("C")), {1}), (QStringList{"1 ", "2 ", "3 "}));
        QCOMPARE(GlosNumOf(QStringLiteral("Later")), -1);
        QCOMPARE(Importer.RowsImported, 3);
    }

    void intoExistingGlossary()
    {
        const int Target = NewGlossaryInSlots(QStringLiteral("Target"), {{1, QStringLiteral("English")}, {2, QStringLiteral("Deutsch")}});
        AddRow(Target, {{1, QStringLiteral("old")}, {2, QStringLiteral("alt")}});
        const QString File = Dir.filePath(QStringLiteral("existing.txt"));
        // The source has a third language that the target lacks, and a row with empty first and
        // last cells.
        WriteFile(File, Utf8(QStringLiteral("New GLOSSARY\r\nSource\r\nEnglish\tDeutsch\tPolski\r\ncat\tKatze\tkot\r\n\tHund\t\r\n")));

        bool Shown = false;
        WhenModal([&](QWidget *M) {
            auto *Dlg = FindForm<TfrmLanguageMatchup>(M);
            QVERIFY(Dlg);
            Shown = true;
            // The third source language is shown as "03-Polski" and by default goes to a new
            // language in slot 3.
            QCOMPARE(Dlg->lbFromLanguages->item(2)->text(), QStringLiteral("03-Polski"));
            QCOMPARE(Dlg->lbToLanguages->item(2)->text(), QStringLiteral("03-** New Language **"));
            Dlg->btnOk->click();
        });
        auto Importer = Import(File, {QStringLiteral("Source")}, Target);
        QVERIFY(Shown);
        QCOMPARE(Languages(Target), (QStringList{"English", "Deutsch", "Polski"}));
        // The old row has NULL in the new slot. Imported cells are stored as read, without an
        // added blank, and empty cells as "", not NULL.
        QCOMPARE(Rows(Target, {1, 2, 3}), (QStringList{"old|alt|<NULL>", "cat|Katze|kot", "|Hund|"}));
        // Into an existing glossary, no glossary named after the source is made.
        QCOMPARE(GlosNumOf(QStringLiteral("Source")), -1);

        // Cancelling the matchup ends the run before any row.
        WhenModal([](QWidget *M) {
            auto *Dlg = FindForm<TfrmLanguageMatchup>(M);
            QVERIFY(Dlg);
            Dlg->btnCancel->click();
        });
        try {
            // The same importer runs again. The cancelled matchup throws before any row, so the
            // target keeps its three rows.
            Importer->Import({QStringLiteral("Source")}, Target, {});
            QFAIL("no exception");
        } catch (const Exception &E) {
            QCOMPARE(E.Message(), QStringLiteral("Import Aborted"));
        }
        QCOMPARE(Rows(Target, {1}).size(), 3);

        try {
            // A glossary number that does not exist is refused by name.
            Importer->Import({QStringLiteral("Source")}, Target + 100, {});
            QFAIL("no exception");
        } catch (const Exception &E) {
            QCOMPARE(E.Message(), QStringLiteral("Import To Glossary Not Found"));
        }
    }

    void openFailures()
    {
        const QString Missing = Dir.filePath(QStringLiteral("missing.txt"));
        try {
            // The importer opens the file in its constructor, so a missing file throws there. The
            // details follow the two CRs.
            TImportTextFile Importer(TestDb(), Missing);
            QFAIL("no exception");
        } catch (const Exception &E) {
            QVERIFY(E.Message().startsWith(QStringLiteral("Problem Opening Text File '") + Missing + QStringLiteral("'.\r\r")));
        }
        const QString NoFolder = Dir.filePath(QStringLiteral("no/such/folder/x.txt"));
        try {
            // The exporter creates its output in its constructor, so a missing folder fails at
            // once.
            TExportTextFile Exporter(TestDb(), NoFolder, false);
            QFAIL("no exception");
        } catch (const Exception &E) {
            QVERIFY(E.Message().startsWith(QStringLiteral("Problem Creating Text File '") + NoFolder + QStringLiteral("'.\r\r")));
        }
    }

    // A UTF-16 file, which the format does not read, is refused when it is chosen
    // instead of showing an empty glossary list.
    void utf16FileRefused_data()
    {
        QTest::addColumn<QByteArray>("Bytes");
        const QString Text = QStringLiteral("New GLOSSARY\r\nÜber\r\nDeutsch\r\nja\r\n");
        // Builds UTF-16 by hand with each mark and two bytes per character. Every character here
        // is a single UTF-16 unit.
        QByteArray Le("\xFF\xFE", 2), Be("\xFE\xFF", 2);
        for (const QChar C : Text) {
            Le.append(char(C.unicode() & 0xff)).append(char(C.unicode() >> 8));
            Be.append(char(C.unicode() >> 8)).append(char(C.unicode() & 0xff));
        }
        QTest::newRow("little-endian") << Le;
        QTest::newRow("big-endian") << Be;
    }
    void utf16FileRefused()
    {
        QFETCH(QByteArray, Bytes);
        const QString File = Dir.filePath(QStringLiteral("utf16.txt"));
        WriteFile(File, Bytes);
        // The file picker gives back this file.
        Dialogs.ExpectFileName(File);
        bool DialogShown = false;
        // Records and closes any Import dialog, so the test can show that none appears.
        WhenModal([&](QWidget *M) {
            DialogShown = true;
            if (auto *Dlg = FindForm<TfrmImport>(M))
                Dlg->CloseWindow();
        });
        // The launcher refuses the file while opening it, before the dialog.
        const QString Error = ErrorOf([] { ImportFromTextFile(TestDb()); });
        // Removes the unused modal hook so it cannot fire in a later test.
        DropModalTimers();
        QVERIFY(!DialogShown);
        QCOMPARE(Error, QStringLiteral("Problem Opening Text File '") + File
                            + QStringLiteral("'.\r\rThe file is in UTF-16 (Unicode) encoding, which the text format "
                                             "does not read: it reads UTF-8 and ANSI text. Save the file as UTF-8 "
                                             "text in your editor, then import it again."));
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from GLOS")), QStringList{"0"});
    }

    void unfinishedExportKeepsOldFile()
    {
        const int G = NewGlossaryInSlots(QStringLiteral("G"), {{1, QStringLiteral("L")}});
        AddRow(G, {{1, QStringLiteral("v")}});
        const QString File = Dir.filePath(QStringLiteral("keep.txt"));
        WriteFile(File, "old contents\r\n");
        {
            // The exporter is destroyed without Finish, so the existing file is left untouched.
            TExportTextFile Exporter(TestDb(), File, false);
            Exporter.Export({QString::number(G)}, {});
        }
        QCOMPARE(ReadFile(File), QByteArray("old contents\r\n"));

        // A commit that fails leaves the old file and says so.
        const QString Sub = Dir.filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(Sub));
        const QString SubFile = Sub + QStringLiteral("/x.txt");
        TExportTextFile Exporter(TestDb(), SubFile, false);
        Exporter.Export({QString::number(G)}, {});
        QVERIFY(QDir(Sub).removeRecursively());
        try {
            Exporter.Finish();
            QFAIL("no exception");
        } catch (const Exception &E) {
            QVERIFY(E.Message().startsWith(QStringLiteral("Problem Saving Text File '") + SubFile + QStringLiteral("'.\r\r")));
        }
    }

    void exportCancelled()
    {
        const int G1 = NewGlossaryInSlots(QStringLiteral("A"), {{1, QStringLiteral("L")}});
        for (int K = 1; K <= 5; ++K)
            AddRow(G1, {{1, QStringLiteral("v%1").arg(K)}});
        const int G2 = NewGlossaryInSlots(QStringLiteral("B"), {{1, QStringLiteral("M")}});
        AddRow(G2, {{1, QStringLiteral("w")}});
        const QString File = Dir.filePath(QStringLiteral("cancelled.txt"));
        TExportTextFile Exporter(TestDb(), File, false);
        // The row number is the callback's third argument. Aborting at row 2 stops glossary A
        // after v2 and skips B.
        Exporter.Export({QString::number(G1), QString::number(G2)}, [&](const QString &, int, int Row) {
            if (Row == 2)
                Exporter.Aborted = true;
        });
        // Finish still saves what was written before the abort.
        Exporter.Finish();
        QCOMPARE(ReadFile(File), QByteArray("New GLOSSARY\r\nA\r\nL\r\nv1\r\nv2\r\n"));
    }

    // The launcher's question about an existing file, then the dialog's export.
    void exportLauncher_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("result");
        const QByteArray New = "New GLOSSARY\r\nNeu\r\nL\r\nv\r\n";
        // Yes replaces the file, No appends after the old block, and Cancel leaves it as it was.
        QTest::newRow("yes overwrites") << int(mrYes) << New;
        QTest::newRow("no appends") << int(mrNo) << QByteArray("New GLOSSARY\r\nOld\r\nK\r\nk\r\n") + New;
        QTest::newRow("cancel stops") << int(mrCancel) << QByteArray("New GLOSSARY\r\nOld\r\nK\r\nk\r\n");
    }
    void exportLauncher()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, result);
        const int G = NewGlossaryInSlots(QStringLiteral("Neu"), {{1, QStringLiteral("L")}});
        AddRow(G, {{1, QStringLiteral("v")}});
        const QString Folder = Dir.filePath(QStringLiteral("launch"));
        QVERIFY(QDir().mkpath(Folder));
        const QString File = Folder + QStringLiteral("/terms.txt");
        WriteFile(File, "New GLOSSARY\r\nOld\r\nK\r\nk\r\n");

        Dialogs.ExpectFileName(Folder + QStringLiteral("/terms.csv"));
        Dialogs.Expect(QStringLiteral("File Already Exists.  Overwrite (Yes) Or Append (No)?"), answer,
                       mbYes | mbNo | mbCancel, -2, mtInformation);
        bool Shown = false;
        if (answer != mrCancel) {
            // The completion message and the dialog are expected only when the question is not
            // cancelled.
            Dialogs.Expect(QStringLiteral("Export Complete."), mrOk, mbOK, -2, mtInformation);
            WhenModal([&](QWidget *M) {
                auto *Dlg = FindForm<TfrmExport>(M);
                QVERIFY(Dlg);
                Shown = true;
                QCOMPARE(LiveWidgets<TfrmExport>(), QList<TfrmExport *>{Dlg});
                QVERIFY(Dlg->chbExportPreviousVersionTextFormat->isVisibleTo(Dlg));
                // One glossary is selected when the dialog opens.
                QCOMPARE(Dlg->lstGlossaries->selectedItems().size(), 1);
                Dlg->btnDoExport->click();
            });
        }
        ExportToTextFile(TestDb());
        QCOMPARE(Shown, answer != mrCancel);
        QVERIFY(WidgetsLeft<TfrmExport>().isEmpty());
        QCOMPARE(ReadFile(File), result);
        // The folder is stored in every case, Cancel included.
        QCOMPARE(ReadLastImportExportPath(), Folder);
        QVERIFY(!QFile::exists(Folder + QStringLiteral("/terms.csv")));
    }

    void importLauncher()
    {
        const QString File = Dir.filePath(QStringLiteral("launch-import.txt"));
        WriteFile(File, Utf8(QStringLiteral("New GLOSSARY\r\nÜber\r\nDeutsch\r\nja\r\nNew GLOSSARY\r\nZwei\r\nX\r\nx\r\n")));
        TestDb().Config.CheckForDuplicateExpressions = true;
        Dialogs.ExpectFileName(File);
        Dialogs.Expect(QStringLiteral("Import Complete."), mrOk, mbOK, -2, mtInformation);
        bool Shown = false;
        WhenModal([&](QWidget *M) {
            auto *Dlg = FindForm<TfrmImport>(M);
            QVERIFY(Dlg);
            Shown = true;
            QCOMPARE(LiveWidgets<TfrmImport>(), QList<TfrmImport *>{Dlg});
            QCOMPARE(Dlg->lstGlossaries->count(), 2);
            QCOMPARE(Dlg->lstGlossaries->selectedItems().size(), 2);
            QVERIFY(Dlg->chbDisableCheckForDups->isVisibleTo(Dlg));
            QVERIFY(Dlg->chbDisableCheckForDups->isChecked());
            // With both glossaries selected, the option to import into an existing glossary is
            // hidden.
            QVERIFY(!Dlg->chbImportIntoExistingGlossary->isVisibleTo(Dlg));
            // Only one entry selected: the option appears once the list has seen a key.
            Dlg->lstGlossaries->item(1)->setSelected(false);
            // setSelected alone does not update the option; a key event on the list does. After
            // it, exactly one selected entry shows the option.
            QTest::keyRelease(Dlg->lstGlossaries, Qt::Key_Shift);
            QVERIFY(Dlg->chbImportIntoExistingGlossary->isVisibleTo(Dlg));
            Dlg->lstGlossaries->item(1)->setSelected(true);
            QTest::keyRelease(Dlg->lstGlossaries, Qt::Key_Shift);
            QVERIFY(!Dlg->chbImportIntoExistingGlossary->isVisibleTo(Dlg));
            Dlg->btnDoImport->click();
        });
        ImportFromTextFile(TestDb());
        QVERIFY(Shown);
        QVERIFY(WidgetsLeft<TfrmImport>().isEmpty());
        QVERIFY(TestDb().Config.CheckForDuplicateExpressions);
        QCOMPARE(Rows(GlosNumOf(QStringLiteral("Über")), {1}), QStringList{"ja "});
        QCOMPARE(Rows(GlosNumOf(QStringLiteral("Zwei")), {1}), QStringList{"x "});
        // The stored folder is the file's folder as an absolute path.
        QCOMPARE(ReadLastImportExportPath(), QDir(Dir.path()).absolutePath());
    }

    // A settings store that cannot be written does not stop an import: the folder is
    // not remembered, which is said once, and the import runs.
    void importWithAnUnwritableSettingsStore()
    {
        const QString File = Dir.filePath(QStringLiteral("unwritable-store.txt"));
        WriteFile(File, "New GLOSSARY\r\nStored Anyway\r\nK\r\nk\r\n");
        // The file that backs the settings store on this platform.
        const QString Store = QSettings(QStringLiteral("Quovadrel UE"), QStringLiteral("Quovadrel UE")).fileName();
        // Moves any existing store aside and puts a folder at its path, so writing settings fails.
        // The guard undoes both.
        const QString Saved = QFile::exists(Store) ? Store + QStringLiteral(".saved") : QString();
        if (!Saved.isEmpty())
            QVERIFY(QFile::rename(Store, Saved));
        QVERIFY(QDir().mkpath(Store));
        const auto Restore = qScopeGuard([&] {
            QDir(Store).removeRecursively();
            if (!Saved.isEmpty())
                QFile::rename(Saved, Store);
        });
        Dialogs.ExpectFileName(File);
        // The write failure is reported once, as a warning, and the import goes on to complete.
        Dialogs.Expect(QStringLiteral("Unable To Write Setting 'Last Import Export Path'.\rAccess Denied."), mrOk, mbOK,
                       -2, mtWarning);
        Dialogs.Expect(QStringLiteral("Import Complete."), mrOk, mbOK, -2, mtInformation);
        WhenModal([](QWidget *M) {
            auto *Dlg = FindForm<TfrmImport>(M);
            QVERIFY(Dlg);
            Dlg->btnDoImport->click();
        });
        ImportFromTextFile(TestDb());
        // All expected file names and messages were used.
        Dialogs.VerifyDone();
        QCOMPARE(Rows(GlosNumOf(QStringLiteral("Stored Anyway")), {1}), QStringList{"k "});
    }

    void dialogsCancelInTheMiddle()
    {
        // Big has 3000 rows, enough that the run is still going when Cancel is clicked. After must
        // not be reached.
        QByteArray Text = "New GLOSSARY\r\nBig\r\nL\r\n";
        for (int K = 1; K <= 3000; ++K)
            Text += "row " + QByteArray::number(K) + "\r\n";
        Text += "New GLOSSARY\r\nAfter\r\nM\r\nm\r\n";
        const QString File = Dir.filePath(QStringLiteral("big.txt"));
        WriteFile(File, Text);

        // Clicks the dialog's Cancel button once the run shows it and has reached its
        // first row, which is then still moved (a loaded machine can show the button
        // while the run is still before the first row).
        const auto StopWhenRunning = [](QPushButton *Stop, const std::function<bool()> &AtFirstRow) {
            // The timer belongs to the button, so it goes away with the dialog. It polls every
            // millisecond until it clicks.
            auto *Timer = new QTimer(Stop);
            QObject::connect(Timer, &QTimer::timeout, Stop, [Stop, Timer, AtFirstRow] {
                if (Stop->isVisibleTo(Stop->window()) && Stop->isEnabled() && AtFirstRow()) {
                    Timer->stop();
                    Stop->click();
                }
            });
            Timer->start(1);
        };

        Dialogs.Expect(QStringLiteral("Import Aborted By User."), mrOk, mbOK, -2, mtInformation);
        {
            auto Dlg = MakeForm<TfrmImport>();
            Dlg->InitTextFile(File);
            Dlg->LoadGlossaryList();
            WhenModal([&](QWidget *) {
                // The first status panel is read as a number and must be at least 1, which the
                // test's own comment calls the first row.
                StopWhenRunning(Dlg->btnStopImport, [&] { return Dlg->StatusText(0).toInt() >= 1; });
                Dlg->btnDoImport->click();
            });
            // An aborted run still ends the dialog with mrOk, after the "Aborted By User" message.
            QCOMPARE(Dlg->ShowModal(), int(mrOk));
            QVERIFY(Dlg->Importer->Aborted);
        }
        const int Imported = Rows(GlosNumOf(QStringLiteral("Big")), {1}).size();
        // Some rows were imported, but not all 3000.
        QVERIFY2(Imported > 0 && Imported < 3000, qPrintable(QString::number(Imported)));
        QCOMPARE(GlosNumOf(QStringLiteral("After")), -1);

        {
            const int Big = GlosNumOf(QStringLiteral("Big"));
            // Adds 3000 more rows to Big in one transaction, setting only cExp1 and cSort1, so the
            // export also lasts long enough to be cancelled.
            TestDb().Connection->StartTransaction();
            QSqlQuery Q(TestDb().Connection->Database());
            Q.prepare(QStringLiteral("insert into EXP%1 (cExp1, cSort1) Values (:V, :S)").arg(Big));
            for (int K = 1; K <= 3000; ++K) {
                Q.bindValue(QStringLiteral(":V"), QStringLiteral("more %1").arg(K));
                Q.bindValue(QStringLiteral(":S"), QStringLiteral("MORE %1").arg(K));
                QVERIFY(Q.exec());
            }
            TestDb().Connection->Commit();
        }
        const QString Out = Dir.filePath(QStringLiteral("big-out.txt"));
        Dialogs.Expect(QStringLiteral("Export Aborted By User."), mrOk, mbOK, -2, mtInformation);
        {
            auto Dlg = MakeForm<TfrmExport>();
            Dlg->InitTextFile(Out, false);
            WhenModal([&](QWidget *) {
                StopWhenRunning(Dlg->btnStopExport, [&] { return Dlg->StatusText(0).toInt() >= 1; });
                Dlg->btnDoExport->click();
            });
            QCOMPARE(Dlg->ShowModal(), int(mrOk));
            QVERIFY(Dlg->Exporter->Aborted);
        }
        const QList<QByteArray> Lines = ReadFile(Out).split('\n');
        QVERIFY(Lines.startsWith(QByteArray("New GLOSSARY\r")));
        // A full export of Big would be the marker, the name, the language, Imported plus 3000
        // rows, and the empty piece after the last LF: 3004 + Imported pieces. Fewer shows the
        // stop.
        QVERIFY2(Lines.size() > 4 && Lines.size() < 3004 + Imported, qPrintable(QString::number(Lines.size())));
        QVERIFY(!ReadFile(Out).contains("After"));
    }

    // The main window's commands reach the launchers; an import refreshes the Glossary Index.
    void mainWindowCommands()
    {
        const QString Db = Dir.filePath(QStringLiteral("main.qvdl2"));
        // The database is made and closed here, so the main window opens it itself.
        QFile::remove(Db);
        TestDb().Create(Db);
        TestDb().Close();
        // A folder no picker returns, so any change to it shows.
        WriteLastImportExportPath(QStringLiteral("/nowhere"));
        auto Main = MakeForm<TfrmMain>(Test.Session);
        Main->RunStartUpOnShow = false;
        Main->OpenDatabase(Db, false);
        auto *Index = dynamic_cast<TfrmBaseGrid *>(Main->frmGlossaryIndex.data());
        QVERIFY(Index);
        QCOMPARE(Index->DataSet()->RecordCount(), 0);

        // A cancelled picker stores no folder and opens no dialog.
        Main->miUtilitiesImportFromTextFile->trigger();
        Main->miUtilitiesExportToTextFile->trigger();
        QCOMPARE(ReadLastImportExportPath(), QStringLiteral("/nowhere"));

        const QString File = Dir.filePath(QStringLiteral("main-import.txt"));
        WriteFile(File, "New GLOSSARY\r\nFrom Main\r\nL\r\nv\r\n");
        Dialogs.ExpectFileName(File);
        Dialogs.Expect(QStringLiteral("Import Complete."), mrOk, mbOK, -2, mtInformation);
        WhenModal([](QWidget *M) { FindForm<TfrmImport>(M)->btnDoImport->click(); });
        Main->miUtilitiesImportFromTextFile->trigger();
        // After the import, the Glossary Index shows the new glossary without reopening.
        QCOMPARE(Index->DataSet()->RecordCount(), 1);

        const QString Out = Dir.filePath(QStringLiteral("main-export"));
        // The picker returns a name with no extension, and the export adds ".txt".
        Dialogs.ExpectFileName(Out);
        Dialogs.Expect(QStringLiteral("Export Complete."), mrOk, mbOK, -2, mtInformation);
        WhenModal([](QWidget *M) { FindForm<TfrmExport>(M)->btnDoExport->click(); });
        Main->miUtilitiesExportToTextFile->trigger();
        // The exported cell is "v " because the import stored it with an added blank.
        QCOMPARE(ReadFile(Out + QStringLiteral(".txt")), QByteArray("New GLOSSARY\r\nFrom Main\r\nL\r\nv \r\n"));

        // Closes the windows, deletes the main window and runs pending deferred deletes, so they
        // are all gone before the database is closed.
        for (TfrmBase *W : Main->OwnedWindows())
            W->CloseWindow();
        Main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestDb().Close();
    }

    // Both dialogs list glossaries as the platform's sorted lists do (letter case
    // ignored, the user's locale), and the export file follows the list.
    void glossaryListsSortLikeThePlatform_data()
    {
        QTest::addColumn<QString>("Locale");
        QTest::addColumn<QStringList>("Sorted");
        // In these locales the accented letters sort with their base letters, ignoring case.
        QTest::newRow("C") << "C" << QStringList{"ábaco", "Äpfel", "apple", "banana", "Zebra"};
        QTest::newRow("English") << "en_US" << QStringList{"ábaco", "Äpfel", "apple", "banana", "Zebra"};
        QTest::newRow("German") << "de_DE" << QStringList{"ábaco", "Äpfel", "apple", "banana", "Zebra"};
        // Swedish sorts Ä as its own letter after Z.
        QTest::newRow("Swedish") << "sv_SE" << QStringList{"ábaco", "apple", "banana", "Zebra", "Äpfel"};
    }

    void glossaryListsSortLikeThePlatform()
    {
        QFETCH(QString, Locale);
        QFETCH(QStringList, Sorted);
        const QStringList Names{"Zebra", "apple", "Äpfel", "banana", "ábaco"};
        // Saves the default locale; the guard sets it back even when a check fails.
        const QLocale Saved;
        QLocale::setDefault(QLocale(Locale));
        auto Restore = qScopeGuard([&] { QLocale::setDefault(Saved); });
        const auto ListTexts = [](QListWidget *List) {
            QStringList R;
            for (int I = 0; I < List->count(); ++I)
                R << List->item(I)->text();
            return R;
        };

        QByteArray Text;
        for (const QString &Name : Names) {
            // Each name becomes a glossary with one row. The import file lists them in this same
            // unsorted order.
            AddRow(NewGlossaryInSlots(Name, {{1, QStringLiteral("L")}}), {{1, Name.toLower()}});
            Text += "New GLOSSARY\r\n" + Utf8(Name) + "\r\nL\r\nv\r\n";
        }
        const QString Out = Dir.filePath(QStringLiteral("sorted-out.txt"));
        {
            auto Dlg = MakeForm<TfrmExport>();
            Dlg->InitTextFile(Out, false);
            QCOMPARE(ListTexts(Dlg->lstGlossaries), Sorted);
            Dialogs.Expect(QStringLiteral("Export Complete."), mrOk, mbOK, -2, mtInformation);
            // Calls the handler directly, so no modal loop is needed.
            Dlg->btnDoExportClick();
        }
        QStringList Exported;
        const QList<QByteArray> Lines = ReadFile(Out).split('\n');
        // Takes the line after each marker line. chopped(1) removes the CR left by splitting on
        // LF.
        for (qsizetype I = 0; I + 1 < Lines.size(); ++I)
            if (Lines.at(I) == "New GLOSSARY\r")
                Exported << QString::fromUtf8(Lines.at(I + 1).chopped(1));
        QCOMPARE(Exported, Sorted);

        const QString In = Dir.filePath(QStringLiteral("unsorted-in.txt"));
        WriteFile(In, Text);
        auto Dlg = MakeForm<TfrmImport>();
        Dlg->InitTextFile(In);
        Dlg->LoadGlossaryList();
        // The import list is sorted the same way, whatever the file order.
        QCOMPARE(ListTexts(Dlg->lstGlossaries), Sorted);
    }

    void importDialogFailureAndNoSelection()
    {
        const QString File = Dir.filePath(QStringLiteral("fail.txt"));
        WriteFile(File, "New GLOSSARY\r\n \r\nL\r\nv\r\n");
        auto Dlg = MakeForm<TfrmImport>();
        Dlg->InitTextFile(File);
        Dlg->LoadGlossaryList();
        QCOMPARE(Dlg->lstGlossaries->count(), 1);
        // With nothing selected, the import is refused before the file is read.
        Dlg->lstGlossaries->clearSelection();
        try {
            Dlg->btnDoImportClick();
            QFAIL("no exception");
        } catch (const Exception &E) {
            QCOMPARE(E.Message(), QStringLiteral("Please select glossaries to import"));
        }
        // A blank glossary name is refused behind "Import Failed!", with its file and line.
        Dlg->lstGlossaries->selectAll();
        try {
            // The blank-name error comes behind "Import Failed!", with the file and the line.
            Dlg->btnDoImportClick();
            QFAIL("no exception");
        } catch (const Exception &E) {
            QCOMPARE(E.Message(), QStringLiteral("Import Failed!\r\rGlossary Name Cannot Be Blank!\r\rText File '")
                                      + File + QStringLiteral("', Line 2"));
        }
        // After the failure the dialog is idle again: not busy, the button enabled, and the second
        // status panel empty.
        QVERIFY(!Dlg->Busy());
        QVERIFY(Dlg->btnDoImport->isEnabled());
        QCOMPARE(Dlg->StatusText(1), QString());
    }

    void exportDialogFailure()
    {
        auto Dlg = MakeForm<TfrmExport>();
        try {
            // The list is emptied explicitly, so the check does not depend on what the new
            // database holds.
            Dlg->lstGlossaries->clearSelection();
            Dlg->btnDoExportClick();
            QFAIL("no exception");
        } catch (const Exception &E) {
            QCOMPARE(E.Message(), QStringLiteral("Please select glossaries to export"));
        }
    }
};

QV_TEST_MAIN(TestTextFormat)
#include "tst_textformat.moc"
