// The earlier product's dBase tables: the reader on hand-built files (fields,
// deleted records, memos, code pages, damaged files) and the previous-version
// import end to end into a new version-2 database, with its launcher.

#include "tests/common/DatabaseHost.h"
#include "tests/common/TestData.h"
#include "tests/common/TestEnv.h"

#include "data/Func.h"
#include "data/Global.h"
#include "data/Settings.h"
#include "data/db/DbConnection.h"
#include "transfer/dbase/DbfReader.h"
#include "transfer/FormImport.h"
#include "transfer/dbase/ImportPreviousVersion.h"
#include "transfer/TransferLaunchers.h"
#include "ui/shell/FormMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <functional>

namespace {

// One column of a hand-built table: Name is copied into the header only up to its first 10 bytes,
// and Length is both the byte width in every record and the single byte written at descriptor
// offset 16, so widths above 255 cannot be expressed.
struct TFieldDef {
    QByteArray Name;
    char Type;
    int Length;
};

// One record: Values are matched to fields by position, and any field past the end of Values is
// written as blanks. Deleted writes '*' instead of ' ' as the record's flag byte.
struct TRecordDef {
    QList<QByteArray> Values;
    bool Deleted = false;
};

// Writes V little-endian into two existing bytes; for example V = 289 gives B[Pos] = 33 and B[Pos
// + 1] = 1. It never grows B, so Pos + 1 must already lie inside it.
void PutU16(QByteArray &B, qsizetype Pos, int V)
{
    B[Pos] = char(V & 0xFF);
    B[Pos + 1] = char((V >> 8) & 0xFF);
}

// Little-endian 32-bit write over four existing bytes, lowest byte first; like PutU16 it does not
// grow B.
void PutU32(QByteArray &B, qsizetype Pos, quint32 V)
{
    for (int I = 0; I < 4; ++I)
        B[Pos + I] = char((V >> (8 * I)) & 0xFF);
}

// A dBase III table; memo values (type M) go to a .dbt file beside it.
QByteArray DbfBytes(const QList<TFieldDef> &Fields, const QList<TRecordDef> &Records, quint8 LanguageDriver = 0x57,
                    QByteArray *Memo = nullptr)
{
    // A 32-byte main header, one 32-byte descriptor per field and one terminator byte; one field
    // gives 65, two give 97.
    const int HeaderLength = 32 + 32 * int(Fields.size()) + 1;
    // The first byte of every record is its deletion flag, so fields of widths 10 and 5 give a
    // record length of 16.
    int RecordLength = 1;
    bool HasMemo = false;
    for (const TFieldDef &F : Fields) {
        RecordLength += F.Length;
        HasMemo = HasMemo || F.Type == 'M';
    }
    QByteArray B(HeaderLength, '\0');
    // The version byte carries the memo flag whenever any field is of type M; tests overwrite it
    // to make a table that is not dBase or one with dBase IV memo blocks.
    B[0] = char(HasMemo ? 0x83 : 0x03);
    // Last-update date bytes (year, month, day), fixed so the output never depends on the clock.
    B[1] = char(99);
    B[2] = char(1);
    B[3] = char(1);
    PutU32(B, 4, quint32(Records.size()));
    PutU16(B, 8, HeaderLength);
    PutU16(B, 10, RecordLength);
    // The reader derives its code page from this byte: the reader test passes 0xC9 and expects
    // 1251.
    B[29] = char(LanguageDriver);
    for (qsizetype I = 0; I < Fields.size(); ++I) {
        const qsizetype P = 32 + 32 * I;
        // Descriptor layout: name in bytes 0 to 10, left zero-filled so it stays terminated, type
        // at 11 and width at 16.
        for (qsizetype K = 0; K < Fields[I].Name.size() && K < 10; ++K)
            B[P + K] = Fields[I].Name[K];
        B[P + 11] = Fields[I].Type;
        B[P + 16] = char(Fields[I].Length);
    }
    // 0x0D closes the field descriptors; the reader's "header length" check is exercised by
    // cutting the file inside this region.
    B[HeaderLength - 1] = '\x0D';
    if (Memo) {
        *Memo = QByteArray(512, '\0');
    }
    // Each record is the flag byte followed by every field in declaration order, padded or cut to
    // exactly its width, so the record length computed above always matches.
    for (const TRecordDef &R : Records) {
        B += R.Deleted ? '*' : ' ';
        for (qsizetype I = 0; I < Fields.size(); ++I) {
            QByteArray V = R.Values.value(I);
            const TFieldDef &F = Fields[I];
            if (F.Type == 'M') {
                // A blank memo field means "no memo"; the damaged-reference tests expect an empty
                // value for it.
                if (V.isEmpty()) {
                    V = QByteArray(F.Length, ' ');
                } else {
                    // The next free block is the current size in 512-byte blocks; after the header
                    // alone this is 1.
                    const qsizetype Block = Memo->size() / 512;
                    // Each memo ends with two 0x1A bytes and is zero-padded to a whole block. "x"
                    // becomes 3 bytes plus 509 zeros; a 10000-byte text becomes 10002 bytes, 10002
                    // % 512 = 274, so 238 zeros pad it to 10240. The outer % 512 adds nothing when
                    // the size is already a multiple of 512.
                    QByteArray Text = V + "\x1A\x1A";
                    Text.append(QByteArray((512 - Text.size() % 512) % 512, '\0'));
                    *Memo += Text;
                    // The field stores the block number right-justified in spaces, as dBase
                    // numeric text does.
                    V = QByteArray::number(Block).rightJustified(F.Length, ' ');
                }
            } else if (F.Type == 'N') {
                // Numbers are right-justified and cut to the field width; all other non-memo types
                // are left-justified.
                V = V.rightJustified(F.Length, ' ', true);
            } else {
                V = V.leftJustified(F.Length, ' ', true);
            }
            B += V;
        }
    }
    // The memo header starts with the next free block number; one memo "x" leaves 1024 bytes, so 2
    // is written.
    if (Memo)
        PutU32(*Memo, 0, quint32(Memo->size() / 512));
    // 0x1A marks the end of the records, so cutting the last 6 bytes of a table removes this
    // marker and 5 bytes of its final record.
    B += '\x1A';
    return B;
}

// Plain tables only: the default language driver byte and no memo file, so the fields passed must
// not be of type M.
void WriteDbf(const QString &File, const QList<TFieldDef> &Fields, const QList<TRecordDef> &Records)
{
    WriteFile(File, DbfBytes(Fields, Records));
}

// Glossary table layout: name, number, 12 language slots, 12 font-code slots and a logical field,
// 27 fields in all; GlosRecord fills values in this same order.
QList<TFieldDef> GlosFields()
{
    QList<TFieldDef> F{{"GLOSNAME", 'C', 30}, {"GLOSNUM", 'N', 6}};
    for (int N = 1; N <= 12; ++N)
        F << TFieldDef{"LANGUAGE" + QByteArray::number(N), 'C', 20};
    for (int N = 1; N <= 12; ++N)
        F << TFieldDef{"FONTCODE" + QByteArray::number(N), 'C', 8};
    F << TFieldDef{"MEMOEXP", 'L', 1};
    return F;
}

// A glossary record: languages and font codes by slot (1-based, "" for none).
TRecordDef GlosRecord(const QByteArray &Name, const QByteArray &Num, const QMap<int, QByteArray> &Langs,
                      const QMap<int, QByteArray> &Fonts, bool Deleted = false)
{
    // Absent slots in Langs or Fonts give empty byte arrays, which DbfBytes writes as blanks.
    TRecordDef R;
    R.Values << Name << Num;
    for (int N = 1; N <= 12; ++N)
        R.Values << Langs.value(N);
    for (int N = 1; N <= 12; ++N)
        R.Values << Fonts.value(N);
    // The final logical field is always false.
    R.Values << "F";
    R.Deleted = Deleted;
    return R;
}

// Expression table layout: 12 character columns of width 40, one per language slot.
QList<TFieldDef> ExpFields()
{
    QList<TFieldDef> F;
    for (int N = 1; N <= 12; ++N)
        F << TFieldDef{"EXP" + QByteArray::number(N), 'C', 40};
    return F;
}

TRecordDef ExpRecord(const QMap<int, QByteArray> &Values, bool Deleted = false)
{
    TRecordDef R;
    for (int N = 1; N <= 12; ++N)
        R.Values << Values.value(N);
    R.Deleted = Deleted;
    return R;
}

// Cyrillic "Привет" in cp1251.
const QByteArray PrivetCp1251("\xcf\xf0\xe8\xe2\xe5\xf2");

// The earlier product's folder: "Zeta" (7) with Russian in slot 1, slot 2 blank,
// English in slot 3; "alpha" (3) with French; "Gone" (99) deleted, without a file.
void WritePreviousVersion(const QString &Folder)
{
    // "Gone" has no EXP99 file, so the import only succeeds if deleted glossaries are skipped.
    // Zeta's "lost" value sits under its blank language slot 2, and the tests expect it dropped as
    // NULL.
    WriteDbf(Folder + QStringLiteral("/GLOS.dbf"), GlosFields(),
             {GlosRecord("Zeta", "7", {{1, "Russian"}, {3, "English"}}, {{1, "RU"}, {3, "EN"}}),
              GlosRecord("Gone", "99", {{1, "X"}}, {}, true),
              GlosRecord("alpha", "3", {{1, "French"}}, {{1, "FR"}})});
    // The second record is deleted and must not be imported, leaving two live rows in EXP7. The
    // lower-case "exp3.dbf" below is found only if file lookup ignores case.
    WriteDbf(Folder + QStringLiteral("/EXP7.DBF"), ExpFields(),
             {ExpRecord({{1, PrivetCp1251}, {2, "lost"}, {3, "hello"}}), ExpRecord({{1, "deleted"}}, true),
              ExpRecord({{1, "\xc4\xe0"}, {3, "yes"}})});
    WriteDbf(Folder + QStringLiteral("/exp3.dbf"), ExpFields(), {ExpRecord({{1, "caf\xe9"}})});
    // Font code to character set: EN maps to 0 and RU to 204; alpha's FR is absent on purpose so
    // that its lookup falls back to the default character set.
    WriteDbf(Folder + QStringLiteral("/FONTS.dbf"), {{"FONTCODE", 'C', 8}, {"FONTCHSET", 'N', 4}},
             {{{"EN", "0"}}, {{"RU", "204"}}});
}

void SetPreviousVersionSettings(const QVariant &ChooseFonts, const QVariant &DefaultCharSet)
{
    // Clearing first removes values from earlier tests; an invalid QVariant leaves its key absent,
    // the "no settings" case.
    QSettings S(QSettings::SystemScope, QStringLiteral("Marnavell"));
    S.clear();
    if (ChooseFonts.isValid())
        S.setValue(QStringLiteral("Choose Fonts?"), ChooseFonts);
    if (DefaultCharSet.isValid())
        S.setValue(QStringLiteral("Default Font Character Set"), DefaultCharSet);
    S.sync();
}

void SetPreviousVersionPath(const QString &Path)
{
    // The registered install folder that the launcher reads; a null path removes the key so later
    // tests see no install.
    QSettings S(QSettings::SystemScope, QStringLiteral("Microsoft"), QStringLiteral("Windows"));
    if (Path.isNull())
        S.remove(QStringLiteral("CurrentVersion/App Paths/Kelt5Rov.exe/Path"));
    else
        S.setValue(QStringLiteral("CurrentVersion/App Paths/Kelt5Rov.exe/Path"), Path);
    S.sync();
}

// Rows of EXP<n> as "a|b|c" over slots 1..3, trailing blanks removed, in insertion order.
QStringList Rows(int GlosNum, const QString &Prefix = QStringLiteral("cExp"))
{
    // coalesce turns NULL into "<NULL>", so a row with only slot 1 reads as "un|<NULL>|<NULL>";
    // the order by iExpNum keeps rows in insertion order.
    QStringList Cols;
    for (int N = 1; N <= 3; ++N)
        Cols << QStringLiteral("coalesce(rtrim(") + Prefix + QString::number(N) + QStringLiteral("), '<NULL>')");
    return SqlColumn(QStringLiteral("select ") + Cols.join(QStringLiteral(" || '|' || ")) + QStringLiteral(" from EXP")
                  + QString::number(GlosNum) + QStringLiteral(" order by iExpNum"));
}

} // namespace

class TestPreviousVersion : public QObject {
    Q_OBJECT

    // The test's database session.
    TTestSession Test;
    // Scripted answers for message and file dialogs; cleanup checks that every expected dialog was
    // actually shown.
    TScriptedDialogs Dialogs;

    // Creates the folder and any missing parents inside the temporary directory and returns its
    // path.
    QString NewFolder(QTemporaryDir &Dir, const QString &Name)
    {
        const QString F = Dir.filePath(Name);
        QDir().mkpath(F);
        return F;
    }

    // Every import test writes into a fresh database file inside the same temporary directory.
    void NewDatabase(QTemporaryDir &Dir) { OpenNewDatabase(Dir.filePath(QStringLiteral("target.qvdl2"))); }

private slots:
    void init() { UseDatabaseHost(); }
    void cleanup()
    {
        // Closes the database and wipes the settings and registered path, so each test starts from
        // no previous-version install.
        TestDb().Close();
        SetPreviousVersionSettings(QVariant(), QVariant());
        SetPreviousVersionPath(QString());
        Dialogs.VerifyDone();
    }

    void readerFieldsAndDeletedRecords()
    {
        QTemporaryDir Dir;
        const QString File = Dir.filePath(QStringLiteral("t.dbf"));
        QByteArray Memo;
        WriteFile(File, DbfBytes({{"NAME", 'C', 10}, {"NUM", 'N', 5}, {"OK", 'L', 1}, {"DAY", 'D', 8}, {"NOTE", 'M', 10}},
                                {{{"first", "12", "T", "20261212", "a long memo"}},
                                 {{"gone", "1", "F", "", ""}, true},
                                 {{PrivetCp1251, "-3", "F", "19991231", ""}}},
                                0xC9, &Memo));
        WriteFile(Dir.filePath(QStringLiteral("T.DBT")), Memo);

        TDbfReader R(File);
        QCOMPARE(R.Fields().size(), 5);
        QCOMPARE(R.Fields()[1].Name, QStringLiteral("NUM"));
        QCOMPARE(R.Fields()[1].Type, 'N');
        // Offset 11 is the flag byte plus NAME's width of 10.
        QCOMPARE(R.Fields()[1].Offset, 11);
        // Field lookup ignores case, and an unknown name gives -1 rather than throwing.
        QCOMPARE(R.FieldIndex(QStringLiteral("note")), 4);
        QCOMPARE(R.FieldIndex(QStringLiteral("missing")), -1);
        QCOMPARE(R.RecordCount(), 3);
        // The language driver byte 0xC9 written above selects code page 1251.
        QCOMPARE(R.CodePage(), 1251);

        QStringList Seen;
        // Walking with First and Next skips the deleted second record, so only two entries are
        // seen. The empty NOTE of the third record reads as an empty string.
        for (R.First(); !R.Eof(); R.Next())
            Seen << R.AsString(QStringLiteral("NAME"), R.CodePage()) + QLatin1Char('/')
                        + QString::number(R.AsInteger(QStringLiteral("NUM"))) + QLatin1Char('/')
                        + (R.AsBoolean(QStringLiteral("OK")) ? QLatin1Char('T') : QLatin1Char('F')) + QLatin1Char('/')
                        + QString::fromLatin1(R.FieldBytes(QStringLiteral("DAY"))) + QLatin1Char('/')
                        + R.AsString(QStringLiteral("NOTE"));
        QCOMPARE(Seen, (QStringList{QStringLiteral("first/12/T/20261212/a long memo"),
                                    QStringLiteral("Привет/-3/F/19991231/")}));

        // SetRecNo is zero-based and does not skip deletions, so index 1 reaches the deleted
        // record and its data can still be read.
        R.SetRecNo(1);
        QVERIFY(R.Deleted());
        QCOMPARE(R.FieldBytes(QStringLiteral("NAME")), QByteArray("gone"));
        // Index 3 equals RecordCount, so the reader is at end of file and any field read throws.
        R.SetRecNo(3);
        QVERIFY(R.Eof());
        QVERIFY_THROWS_EXCEPTION(Exception, R.FieldBytes(QStringLiteral("NAME")));
        R.First();
        QVERIFY_THROWS_EXCEPTION(Exception, R.FieldBytes(QStringLiteral("NOPE")));
    }

    void dbase4MemoBlocks()
    {
        QTemporaryDir Dir;
        QByteArray Unused;
        QByteArray Table = DbfBytes({{"NOTE", 'M', 10}}, {{{"x"}}, {{"y"}}}, 0x57, &Unused);
        // 0x8B marks a dBase IV memo file, whose block size comes from the memo header and whose
        // blocks carry their own length.
        Table[0] = char(0x8B);
        WriteFile(Dir.filePath(QStringLiteral("m.dbf")), Table);
        QByteArray Memo(64, '\0');
        // Block size 64 at header offset 20, so block 1, which the first record refers to, starts
        // at byte 64.
        PutU16(Memo, 20, 64);
        // The block marker is followed by a 4-byte length at offset 68 that counts the 8 header
        // bytes plus the 5 text bytes.
        Memo += QByteArray("\xFF\xFF\x08\x00", 4);
        Memo += QByteArray(4, '\0');
        PutU32(Memo, 68, 8 + 5);
        Memo += "hello";
        WriteFile(Dir.filePath(QStringLiteral("m.dbt")), Memo);

        TDbfReader R(Dir.filePath(QStringLiteral("m.dbf")));
        QCOMPARE(R.FieldBytes(QStringLiteral("NOTE")), QByteArray("hello"));
        // The second record refers to block 2 at byte 128, past the 77-byte memo file, so reading
        // it throws.
        R.Next();
        QVERIFY_THROWS_EXCEPTION(Exception, R.FieldBytes(QStringLiteral("NOTE")));

        // A stored length of 508 runs past the end of the file; Open reloads the reader so the
        // rewritten memo file is read.
        PutU32(Memo, 68, 8 + 500);
        WriteFile(Dir.filePath(QStringLiteral("m.dbt")), Memo);
        R.Open(Dir.filePath(QStringLiteral("m.dbf")));
        QVERIFY_THROWS_EXCEPTION(Exception, R.FieldBytes(QStringLiteral("NOTE")));
    }

    // The block number of a memo field is checked before it is turned into an
    // offset: numbers whose offset overflows used to wrap into the memo header,
    // before the buffer, or far outside it.
    void damagedMemoReferences_data()
    {
        // A null memo column means the reference must be rejected as damaged; a non-null one gives
        // the bytes expected back.
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<QByteArray>("memo");
        QTest::newRow("first block") << QByteArray("1") << QByteArray("x");
        QTest::newRow("no memo") << QByteArray("") << QByteArray();
        // The memo file holds only the header and block 1, so block 3 lies past its end.
        QTest::newRow("past the end") << QByteArray("3") << QByteArray();
        // With 512-byte blocks, 2^55 times 512 is 2^64, which wraps to offset 0 if unchecked.
        QTest::newRow("wraps to the header") << QByteArray("36028797018963968") << QByteArray();
        QTest::newRow("wraps just before the buffer") << QByteArray("36028797018963967") << QByteArray();
        QTest::newRow("wraps far below the buffer") << QByteArray("18014398509481985") << QByteArray();
        QTest::newRow("largest 64-bit number") << QByteArray("9223372036854775807") << QByteArray();
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << QByteArray();
        QTest::newRow("negative") << QByteArray("-1") << QByteArray();
        QTest::newRow("not a number") << QByteArray("1x") << QByteArray();
    }

    void damagedMemoReferences()
    {
        QFETCH(QByteArray, reference);
        QFETCH(QByteArray, memo);
        QTemporaryDir Dir;
        QByteArray Memo;
        QByteArray Table = DbfBytes({{"NOTE", 'M', 20}}, {{{"x"}}}, 0x57, &Memo);
        // 32 header bytes, one 32-byte descriptor, the terminator and the record's flag byte place
        // NOTE at byte 66.
        const qsizetype FieldStart = 32 + 32 + 1 + 1;
        // Replaces the block number DbfBytes wrote with the row's reference, right-justified in
        // the 20-byte field.
        Table.replace(FieldStart, 20, reference.rightJustified(20, ' '));
        WriteFile(Dir.filePath(QStringLiteral("m.dbf")), Table);
        WriteFile(Dir.filePath(QStringLiteral("m.dbt")), Memo);

        TDbfReader R(Dir.filePath(QStringLiteral("m.dbf")));
        // The valid cases, a real block and a blank reference, are compared directly; every other
        // row must throw.
        if (!memo.isNull() || reference.isEmpty()) {
            QCOMPARE(R.FieldBytes(QStringLiteral("NOTE")), memo);
            return;
        }
        try {
            const QByteArray Read = R.FieldBytes(QStringLiteral("NOTE"));
            QFAIL(qPrintable(QStringLiteral("read %1 bytes").arg(Read.size())));
        } catch (const Exception &E) {
            // The message must name the table file, not only the memo file.
            QVERIFY2(E.Message().startsWith(QStringLiteral("Damaged memo ")), qPrintable(E.Message()));
            QVERIFY2(E.Message().contains(QStringLiteral("'m.dbf'")), qPrintable(E.Message()));
        }
    }

    void decodeCodePage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("text");
        QTest::newRow("cp1252") << QByteArray("caf\xe9 \x80") << 1252 << QStringLiteral("café €");
        // Bytes undefined in cp1252 pass through as the same code point rather than becoming '?'.
        QTest::newRow("cp1252 undefined byte") << QByteArray("a\x81z") << 1252 << QStringLiteral("a\u0081z");
        QTest::newRow("cp1251") << PrivetCp1251 << 1251 << QStringLiteral("Привет");
        QTest::newRow("cp1251 bytes as cp1252") << PrivetCp1251 << 1252 << QStringLiteral("Ïðèâåò");
        QTest::newRow("cp1253") << QByteArray("\xe1\xe2") << 1253 << QStringLiteral("αβ");
        QTest::newRow("cp874") << QByteArray("\xa1") << 874 << QStringLiteral("ก");
        QTest::newRow("cp932") << QByteArray("\x93\xfa\x96\x7b") << 932 << QStringLiteral("日本");
        // A lead byte cut off at the end of the data decodes as '?', while the complete characters
        // before it are kept.
        QTest::newRow("cp932 cut lead byte") << QByteArray("a\x93") << 932 << QStringLiteral("a?");
        QTest::newRow("cp936") << QByteArray("\xd6\xd0") << 936 << QStringLiteral("中");
        QTest::newRow("cp950") << QByteArray("\xa4\xa4") << 950 << QStringLiteral("中");
        // Empty input gives a null string.
        QTest::newRow("empty") << QByteArray() << 1251 << QString();
    }

    void decodeCodePage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(QString, text);
        QCOMPARE(DecodeCodePage(bytes, codePage), text);
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        // Header 65 bytes, two 11-byte records and the end marker: 88 bytes that open cleanly.
        const QByteArray Good = DbfBytes({{"NAME", 'C', 10}}, {{{"one"}}, {{"two"}}});
        QTest::newRow("empty") << QByteArray() << QStringLiteral("too short");
        // Ten bytes cannot hold the 32-byte main header.
        QTest::newRow("ten bytes") << Good.left(10) << QStringLiteral("too short");
        QByteArray Version = Good;
        Version[0] = 'P';
        QTest::newRow("not dBase") << Version << QStringLiteral("not a dBase table");
        // The header claims 65 bytes but only 40 remain.
        QTest::newRow("header cut") << Good.left(40) << QStringLiteral("header length");
        QTest::newRow("records cut") << Good.left(Good.size() - 6) << QStringLiteral("truncated");
        QByteArray Count = Good;
        PutU32(Count, 4, 0xFFFFFFFFu);
        // A record count near 2^32 cannot fit in the bytes present, and must be reported as
        // truncation.
        QTest::newRow("huge count") << Count << QStringLiteral("truncated");
        QByteArray Wide = Good;
        // Byte 48 is the first descriptor's width; 200 exceeds the record length of 11.
        Wide[32 + 16] = char(200);
        QTest::newRow("field beyond record") << Wide << QStringLiteral("record length");
        // A memo field with no .dbt file beside the table.
        QByteArray NoMemo = DbfBytes({{"NOTE", 'M', 10}}, {});
        QTest::newRow("memo file missing") << NoMemo << QStringLiteral("memo file");
    }

    void damagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        QTemporaryDir Dir;
        const QString File = Dir.filePath(QStringLiteral("bad.dbf"));
        WriteFile(File, bytes);
        TDbfReader R;
        try {
            R.Open(File);
            QFAIL("no error");
        } catch (const Exception &E) {
            QVERIFY2(E.Message().startsWith(QStringLiteral("Cannot read dBase table 'bad.dbf': ")), qPrintable(E.Message()));
            QVERIFY2(E.Message().contains(why), qPrintable(E.Message()));
        }
        // After a failed Open the reader stays closed and at end of file.
        QVERIFY(!R.IsOpen());
        QVERIFY(R.Eof());
    }

    void findFileStaysInFolder()
    {
        QTemporaryDir Dir;
        const QString Inner = NewFolder(Dir, QStringLiteral("inner"));
        WriteFile(Dir.filePath(QStringLiteral("GLOS.dbf")), "x");
        WriteFile(Inner + QStringLiteral("/Exp12.Dbf"), "x");
        // Names match regardless of case, but only inside the given folder: ".." paths and the
        // parent's GLOS.dbf are not found.
        QCOMPARE(FindFileInFolder(Inner, QStringLiteral("EXP12.DBF")), Inner + QStringLiteral("/Exp12.Dbf"));
        QCOMPARE(FindFileInFolder(Inner, QStringLiteral("../GLOS.dbf")), QString());
        QCOMPARE(FindFileInFolder(Inner, QStringLiteral("..")), QString());
        QCOMPARE(FindFileInFolder(Inner, QStringLiteral("GLOS.dbf")), QString());
    }

    void charSetToCodePage_data()
    {
        QTest::addColumn<int>("charSet");
        QTest::addColumn<int>("codePage");
        // Character sets not listed in the lookup, such as 0, 1 and 129, all give 1252.
        const QList<QPair<int, int>> Table{{128, 932},  {134, 936},  {136, 950},  {161, 1253}, {162, 1254},
                                           {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
                                           {238, 1250}, {0, 1252},   {1, 1252},   {129, 1252}};
        for (const auto &P : Table)
            QTest::addRow("%d", P.first) << P.first << P.second;
    }

    void charSetToCodePage()
    {
        QFETCH(int, charSet);
        QFETCH(int, codePage);
        QCOMPARE(TImportPrevVer::CodePageOfCharSet(charSet), codePage);
    }

    void importEndToEnd_data()
    {
        QTest::addColumn<QVariant>("chooseFonts");
        QTest::addColumn<QVariant>("defaultCharSet");
        QTest::addColumn<QStringList>("zeta");
        QTest::addColumn<QString>("alpha");
        QTest::addColumn<QString>("firstKey");
        // Per-language fonts give Zeta's Russian slot cp1251 through RU, while alpha's FR is
        // missing from FONTS and uses default set 0, cp1252.
        QTest::newRow("fonts chosen per language")
            << QVariant(1) << QVariant(0) << QStringList{"Привет|<NULL>|hello", "Да|<NULL>|yes"} << "café"
            << "ПРИВЕТ|<NULL>|HELLO";
        // Without per-language fonts every table is read with the default set 204, cp1251, so
        // alpha's cp1252 byte comes out as a Cyrillic letter.
        QTest::newRow("default character set") << QVariant(0) << QVariant(204)
                                               << QStringList{"Привет|<NULL>|hello", "Да|<NULL>|yes"} << "cafй"
                                               << "ПРИВЕТ|<NULL>|HELLO";
        // With no settings every table is read as cp1252, so Zeta's Russian bytes come out as
        // Latin letters.
        QTest::newRow("no settings") << QVariant() << QVariant()
                                     << QStringList{"Ïðèâåò|<NULL>|hello", "Äà|<NULL>|yes"} << "café"
                                     << "ÏÐEAÅÒ|<NULL>|HELLO";
    }

    void importEndToEnd()
    {
        QFETCH(QVariant, chooseFonts);
        QFETCH(QVariant, defaultCharSet);
        QFETCH(QStringList, zeta);
        QFETCH(QString, alpha);
        QFETCH(QString, firstKey);
        QTemporaryDir Dir;
        const QString Folder = NewFolder(Dir, QStringLiteral("Marnavell"));
        WritePreviousVersion(Folder);
        SetPreviousVersionSettings(chooseFonts, defaultCharSet);
        NewDatabase(Dir);

        TImportPrevVer Importer(TestDb(), Folder + QLatin1Char('/'));
        // The list is replaced, not appended to, and the deleted "Gone" is left out; alpha comes
        // before Zeta, so the order is not plain byte order.
        QStringList Names{QStringLiteral("leftover")};
        Importer.ListGlossaries(Names);
        QCOMPARE(Names, (QStringList{"alpha", "Zeta"}));

        QStringList Progress;
        // Row 0 reports the start of each glossary, so Progress shows the order in which
        // glossaries were imported.
        Importer.Import(Names, -1, [&](const QString &Name, int Row) {
            if (Row == 0)
                Progress << Name;
        });
        QCOMPARE(Progress, Names);
        // Two live rows from EXP7 plus one from exp3; the deleted EXP7 record is not counted.
        QCOMPARE(Importer.RowsImported, 3);
        QVERIFY(Importer.ErrorLog.isEmpty());

        const int Zeta = GlosNumOf(QStringLiteral("Zeta"));
        QVERIFY(Zeta > 0);
        // The blank language slot 2 stays empty between Russian and English.
        QCOMPARE(SqlColumn(QStringLiteral("select rtrim(cLang1) || '|' || rtrim(cLang2) || '|' || rtrim(cLang3) "
                                       "from GLOS where iGlosNum = %1")
                            .arg(Zeta)),
                 QStringList{"Russian||English"});
        QCOMPARE(Rows(Zeta), zeta);
        // Sort keys follow the default sort rules of a new database.
        QCOMPARE(Rows(Zeta, QStringLiteral("cSort")).value(0), firstKey);
        QCOMPARE(SqlColumn(QStringLiteral("select rtrim(cExp1) from EXP%1").arg(GlosNumOf(QStringLiteral("alpha")))),
                 QStringList{alpha});
        // The deleted glossary never reaches the new database.
        QCOMPARE(GlosNumOf(QStringLiteral("Gone")), -1);
    }

    void fontCodeNotInFontsTableUsesDefault()
    {
        QTemporaryDir Dir;
        const QString Folder = NewFolder(Dir, QStringLiteral("pv"));
        WritePreviousVersion(Folder);
        SetPreviousVersionSettings(1, 204);
        TImportPrevVer Importer(TestDb(), Folder);
        // Settings are read on each call, so changing them after construction changes the result.
        QCOMPARE(Importer.CodePageOfFont("RU"), 1251);
        // Trailing blanks in the font code are ignored: "EN  " finds EN, character set 0, code
        // page 1252.
        QCOMPARE(Importer.CodePageOfFont("EN  "), 1252);
        // FR is not in FONTS, so the default set 204 gives 1251.
        QCOMPARE(Importer.CodePageOfFont("FR"), 1251);
        SetPreviousVersionSettings(0, 162);
        // With per-language fonts off, the default set 162 applies even to RU, giving 1254.
        QCOMPARE(Importer.CodePageOfFont("RU"), 1254);
        SetPreviousVersionSettings(QStringLiteral("not a number"), QStringLiteral("nor this"));
        // Values that are not numbers give 1252.
        QCOMPARE(Importer.CodePageOfFont("RU"), 1252);


        // Fonts chosen per language without "FONTS.dbf" is an error of the run.
        QFile::remove(Folder + QStringLiteral("/FONTS.dbf"));
        SetPreviousVersionSettings(1, 0);
        QVERIFY_THROWS_EXCEPTION(Exception, Importer.CodePageOfFont("RU"));
    }

    void longMemoImportsWhole_data()
    {
        QTest::addColumn<int>("length");
        // Lengths on both sides of 10000 and one far beyond it; the whole memo must arrive at
        // every length.
        QTest::newRow("10000") << 10000;
        QTest::newRow("10001") << 10001;
        QTest::newRow("60000") << 60000;
    }

    void longMemoImportsWhole()
    {
        QFETCH(int, length);
        QTemporaryDir Dir;
        const QString Folder = NewFolder(Dir, QStringLiteral("pv"));
        WriteDbf(Folder + QStringLiteral("/GLOS.dbf"), GlosFields(),
                 {GlosRecord("Long", "5", {{1, "Russian"}, {2, "English"}}, {})});
        QByteArray Memo;
        // The text ends in 'z' so that a cut memo would show, and its first six bytes are replaced
        // by Cyrillic, keeping its length unchanged.
        QByteArray Text = QByteArray(length - 1, 'a') + 'z';
        Text.replace(0, PrivetCp1251.size(), PrivetCp1251);
        WriteFile(Folder + QStringLiteral("/EXP5.DBF"),
                 DbfBytes({{"EXP1", 'M', 10}, {"EXP2", 'M', 10}}, {{{Text, "short"}}}, 0x57, &Memo));
        WriteFile(Folder + QStringLiteral("/EXP5.DBT"), Memo);
        // Default set 204 without per-language fonts decodes the memo as cp1251.
        SetPreviousVersionSettings(0, 204);
        NewDatabase(Dir);

        TImportPrevVer Importer(TestDb(), Folder);
        Importer.Import({QStringLiteral("Long")}, -1, nullptr);
        QCOMPARE(Importer.RowsImported, 1);
        // The stored value keeps every character and ends with one space, as the short memo's
        // "short " does too.
        const QString Expected = QStringLiteral("Привет") + QString(length - PrivetCp1251.size() - 1, QLatin1Char('a'))
                                 + QStringLiteral("z ");
        const int GlosNum = GlosNumOf(QStringLiteral("Long"));
        QCOMPARE(SqlColumn(QStringLiteral("select cExp1 from EXP%1").arg(GlosNum)), QStringList{Expected});
        QCOMPARE(SqlColumn(QStringLiteral("select cExp2 from EXP%1").arg(GlosNum)), QStringList{QStringLiteral("short ")});
        QVERIFY(Importer.ErrorLog.isEmpty());
    }

    void glossaryOrderFollowsSortColumn()
    {
        QTemporaryDir Dir;
        const QString Folder = NewFolder(Dir, QStringLiteral("pv"));
        WriteDbf(Folder + QStringLiteral("/GLOS.dbf"), {{"GLOSNAME", 'C', 10}, {"GLOSNUM", 'N', 4}, {"GLOSSORT", 'C', 10}},
                 {{{"First", "1", "ZZ"}}, {{"Second", "2", "AA"}}, {{"Third", "3", "MM"}}});
        TImportPrevVer Importer(TestDb(), Folder);
        QStringList Names;
        Importer.ListGlossaries(Names);
        QCOMPARE(Names, (QStringList{"Second", "Third", "First"}));
    }

    void missingGlosTable()
    {
        QTemporaryDir Dir;
        const QString Folder = NewFolder(Dir, QStringLiteral("empty"));
        try {
            TImportPrevVer Importer(TestDb(), Folder);
            QFAIL("no error");
        } catch (const Exception &E) {
            // The message begins with the file name and two carriage returns, followed by further
            // detail.
            QVERIFY2(E.Message().startsWith(QStringLiteral("Problem Opening 'GLOS.dbf' For Previous Version Import.\r\r")),
                     qPrintable(E.Message()));
        }
        // 100 bytes are far short of the 897-byte header 27 fields need, so construction throws as
        // well.
        WriteFile(Folder + QStringLiteral("/GLOS.dbf"), DbfBytes(GlosFields(), {}).left(100));
        QVERIFY_THROWS_EXCEPTION(Exception, TImportPrevVer{TestDb(), Folder});
    }

    void missingExpressionFileStopsTheRun_data()
    {
        QTest::addColumn<QString>("selected");
        // EXP7 belongs to Zeta, yet the run stops with its error even when only alpha is chosen.
        QTest::newRow("selected") << QStringLiteral("Zeta");
        QTest::newRow("not selected") << QStringLiteral("alpha");
    }

    void missingExpressionFileStopsTheRun()
    {
        QFETCH(QString, selected);
        QTemporaryDir Dir;
        const QString Folder = NewFolder(Dir, QStringLiteral("pv"));
        WritePreviousVersion(Folder);
        QFile::remove(Folder + QStringLiteral("/EXP7.DBF"));
        NewDatabase(Dir);
        TImportPrevVer Importer(TestDb(), Folder);
        try {
            Importer.Import({selected}, -1, nullptr);
            QFAIL("no error");
        } catch (const Exception &E) {
            QVERIFY2(E.Message().startsWith(QStringLiteral("Problem Opening Expression Table 'EXP7.DBF'.  Try Recovery "
                                                           "Operations In Previous Version.\r\r")),
                     qPrintable(E.Message()));
        }
        // With Zeta chosen nothing is imported; with alpha chosen, alpha was imported before the
        // error and stays.
        QCOMPARE(GlosNumOf(QStringLiteral("Zeta")), -1);
        QCOMPARE(GlosNumOf(QStringLiteral("alpha")) > 0, selected == QLatin1String("alpha"));
    }

    // A glossary of a blank name is refused with the file and record of that name; the
    // glossary before it stays imported.
    void blankGlossaryNameNamesFileAndRecord()
    {
        QTemporaryDir Dir;
        const QString Folder = NewFolder(Dir, QStringLiteral("pv"));
        QList<TFieldDef> Fields = GlosFields();
        // GLOSSORT puts the blank-named record, sorted "B", after alpha, sorted "A", although it
        // comes first in the file.
        Fields << TFieldDef{"GLOSSORT", 'C', 10};
        TRecordDef Blank = GlosRecord("   ", "5", {{1, "French"}}, {});
        Blank.Values << "B";
        TRecordDef Alpha = GlosRecord("alpha", "3", {{1, "French"}}, {});
        Alpha.Values << "A";
        WriteDbf(Folder + QStringLiteral("/GLOS.dbf"), Fields, {Blank, Alpha});
        WriteDbf(Folder + QStringLiteral("/EXP3.DBF"), ExpFields(), {ExpRecord({{1, "un"}})});
        WriteDbf(Folder + QStringLiteral("/EXP5.DBF"), ExpFields(), {ExpRecord({{1, "deux"}})});
        NewDatabase(Dir);

        TImportPrevVer Importer(TestDb(), Folder);
        QStringList Names;
        Importer.ListGlossaries(Names);
        // The blank name is listed as an empty string after alpha.
        QCOMPARE(Names, (QStringList{"alpha", ""}));
        // Records are counted from 1 in the message: the blank glossary is the file's first
        // record.
        QCOMPARE(ErrorOf([&] { Importer.Import(Names, -1, nullptr); }),
                 QStringLiteral("Glossary Name Cannot Be Blank!\r\rFile '") + Folder
                     + QStringLiteral("/GLOS.dbf', Record 1"));
        QCOMPARE(Rows(GlosNumOf(QStringLiteral("alpha"))), QStringList{"un|<NULL>|<NULL>"});
        // The blank glossary added no GLOS row, leaving alpha alone.
        QCOMPARE(SqlColumn(QStringLiteral("select count(*) from GLOS")), QStringList{"1"});
    }

    void glossaryNumberIsChecked()
    {
        QTemporaryDir Dir;
        const QString Folder = NewFolder(Dir, QStringLiteral("pv"));
        WriteDbf(Folder + QStringLiteral("/GLOS.dbf"), GlosFields(),
                 {GlosRecord("Bad", "../x", {{1, "L"}}, {})});
        // A table named "x.DBF" one level up exists, yet the import reports EXP../x.DBF as not
        // opened.
        WriteDbf(Dir.filePath(QStringLiteral("x.DBF")), ExpFields(), {});
        NewDatabase(Dir);
        TImportPrevVer Importer(TestDb(), Folder);
        try {
            Importer.Import({QStringLiteral("Bad")}, -1, nullptr);
            QFAIL("no error");
        } catch (const Exception &E) {
            QVERIFY2(E.Message().startsWith(QStringLiteral("Problem Opening Expression Table 'EXP../x.DBF'.")),
                     qPrintable(E.Message()));
        }
    }

    void launcherUsesRegisteredFolder()
    {
        QTemporaryDir Dir;
        const QString Folder = NewFolder(Dir, QStringLiteral("installed"));
        WritePreviousVersion(Folder);
        SetPreviousVersionSettings(1, 0);
        NewDatabase(Dir);
        // Surrounding spaces in the registered path are ignored when the launcher finds the
        // folder.
        SetPreviousVersionPath(QStringLiteral("  ") + Folder + QStringLiteral(" "));

        Dialogs.Expect(QStringLiteral("Import Complete."), mrOk, mbOK, -2, mtInformation);
        bool Shown = false;
        // Any modal window that is not the import form is closed. The form must list both live
        // glossaries before the import button is clicked.
        WhenModal([&](QWidget *M) {
            auto *Dlg = M->findChild<TfrmImport *>();
            if (!Dlg) {
                M->close();
                return;
            }
            Shown = Dlg->lstGlossaries->count() == 2;
            Dlg->btnDoImport->click();
        });
        ImportPreviousVersion(TestDb());
        QVERIFY(Shown);
        // The import form is gone once the import completes.
        QVERIFY(WidgetsLeft<TfrmImport>().isEmpty());
        QCOMPARE(Rows(GlosNumOf(QStringLiteral("Zeta"))).value(0), QStringLiteral("Привет|<NULL>|hello"));
    }

    void launcherAsksForGlosFile()
    {
        QTemporaryDir Dir;
        const QString Folder = NewFolder(Dir, QStringLiteral("copied"));
        WritePreviousVersion(Folder);
        NewDatabase(Dir);
        // The registered folder does not exist, so the launcher asks for GLOS.dbf instead.
        SetPreviousVersionPath(Dir.filePath(QStringLiteral("uninstalled")));
        WriteLastImportExportPath(QStringLiteral("/kept"));

        InstallTransferCommands();
        QVERIFY(TransferCommands.ImportPreviousVersion);

        // Cancelled file dialog: nothing happens.
        ImportPreviousVersion(TestDb());
        QVERIFY(WidgetsLeft<TfrmImport>().isEmpty());
        QCOMPARE(GlosNumOf(QStringLiteral("Zeta")), -1);

        Dialogs.ExpectFileName(Folder + QStringLiteral("/GLOS.dbf"));
        Dialogs.Expect(QStringLiteral("Import Complete."), mrOk, mbOK, -2, mtInformation);
        WhenModal([](QWidget *M) { M->findChild<TfrmImport *>()->btnDoImport->click(); });
        ImportPreviousVersion(TestDb());
        QVERIFY(GlosNumOf(QStringLiteral("Zeta")) > 0);
        // Choosing GLOS.dbf here leaves the stored last import/export path unchanged.
        QCOMPARE(ReadLastImportExportPath(), QStringLiteral("/kept"));
    }
};

QV_TEST_MAIN(TestPreviousVersion)
#include "tst_previousversion.moc"
