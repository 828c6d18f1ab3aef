// General routines: splitting, file-name cleaning, padding and cutting, version
// numbers, file sizes and opening a file through the desktop.

#include "tests/common/TestEnv.h"

#include "data/ZRXFunc.h"
#include "data/db/Exceptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

// The test functions run in Qt Test style: each _data slot feeds rows to its same-named test, and
// each test must see the same result from the narrow and the wide variant where both exist.
class TestZRXFunc : public QObject {
    Q_OBJECT

private slots:
    // Only the first character of the delimiter is used, so ";," splits only at ';'. A trailing
    // delimiter adds no final empty piece, a leading one adds an empty first piece, and text of
    // blanks alone gives no pieces. Blanks inside pieces are kept.
    void split_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<QString>("Delimiter");
        QTest::addColumn<QStringList>("Pieces");
        QTest::newRow("three") << "en/fr/de" << "/" << QStringList{"en", "fr", "de"};
        QTest::newRow("trailing delimiter") << "en/fr/" << "/" << QStringList{"en", "fr"};
        QTest::newRow("empty piece") << "a//b" << "/" << QStringList{"a", "", "b"};
        QTest::newRow("blanks") << "   " << "/" << QStringList{};
        QTest::newRow("empty") << "" << "/" << QStringList{};
        QTest::newRow("leading delimiter") << "/a" << "/" << QStringList{"", "a"};
        QTest::newRow("only a delimiter") << "/" << "/" << QStringList{""};
        QTest::newRow("no delimiter") << "word" << "." << QStringList{"word"};
        QTest::newRow("blanks kept") << " a . b " << "." << QStringList{" a ", " b "};
        QTest::newRow("version") << "2.1.1.54" << "." << QStringList{"2", "1", "1", "54"};
        QTest::newRow("first character only") << "a;b,c" << ";," << QStringList{"a", "b,c"};
    }
    void split()
    {
        QFETCH(QString, Text);
        QFETCH(QString, Delimiter);
        QFETCH(QStringList, Pieces);
        // The list starts with an old entry so that passing true is shown to clear it before
        // splitting.
        QStringList L{QStringLiteral("old")};
        Split(Text, L, Delimiter, true);
        QCOMPARE(L, Pieces);
        QStringList W;
        SplitWide(Text, W, Delimiter, true);
        QCOMPARE(W, Pieces);
    }

    void splitWideTabs_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<QStringList>("Pieces");
        QTest::newRow("empty cell") << "A\t\tB" << QStringList{"A", "", "B"};
        QTest::newRow("unicode") << QString::fromUtf8("Ünï\t日本語\t") << QStringList{QString::fromUtf8("Ünï"), QString::fromUtf8("日本語")};
        QTest::newRow("only a tab") << "\t" << QStringList{""};
        // The piece before the tab is kept, but the blank-only piece after the last tab is
        // dropped.
        QTest::newRow("tab and blanks") << " \t " << QStringList{" "};
    }
    void splitWideTabs()
    {
        QFETCH(QString, Text);
        QFETCH(QStringList, Pieces);
        QStringList L;
        SplitWide(Text, L, QStringLiteral("\t"), true);
        QCOMPARE(L, Pieces);
    }

    // With false the existing entry stays and the pieces are appended. Blank-only text appends
    // nothing.
    void splitAppendsWithoutClear()
    {
        QStringList L{QStringLiteral("x")};
        Split(QStringLiteral("a/b"), L, QStringLiteral("/"), false);
        QCOMPARE(L, (QStringList{"x", "a", "b"}));
        SplitWide(QStringLiteral("   "), L, QStringLiteral("/"), false);
        QCOMPARE(L, (QStringList{"x", "a", "b"}));
    }

    void safeFileName_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Safe");
        QTest::newRow("example") << "Legal: A/B?" << "Legal  A B ";
        QTest::newRow("every forbidden") << "/\\:*?\"<>|" << "         ";
        QTest::newRow("unchanged") << QString::fromUtf8("Glossário 1 (v2).txt") << QString::fromUtf8("Glossário 1 (v2).txt");
        QTest::newRow("all occurrences") << "a//b::c" << "a  b  c";
        QTest::newRow("empty") << "" << "";
    }
    void safeFileName()
    {
        QFETCH(QString, Name);
        QFETCH(QString, Safe);
        QCOMPARE(SafeFileName(Name), Safe);
        QCOMPARE(SafeFileName(Name).size(), Name.size());
    }

    // The pad character is put in front until the length is reached. Strings already that long, or
    // a length of zero or less, come back unchanged.
    void padLeftW_data()
    {
        QTest::addColumn<QString>("S");
        QTest::addColumn<int>("Len");
        QTest::addColumn<QString>("Pad");
        QTest::addColumn<QString>("Result");
        QTest::newRow("one digit") << "7" << 2 << "0" << "07";
        QTest::newRow("longer") << "123" << 2 << "0" << "123";
        QTest::newRow("equal") << "12" << 2 << "0" << "12";
        QTest::newRow("empty") << "" << 3 << "*" << "***";
        QTest::newRow("zero length") << "ab" << 0 << "0" << "ab";
        QTest::newRow("negative length") << "ab" << -1 << "0" << "ab";
        QTest::newRow("wide pad") << "x" << 3 << QString::fromUtf8("é") << QString::fromUtf8("ééx");
    }
    void padLeftW()
    {
        QFETCH(QString, S);
        QFETCH(int, Len);
        QFETCH(QString, Pad);
        QFETCH(QString, Result);
        // Pad.at(0) needs a non-empty Pad column, and every row supplies exactly one character.
        QCOMPARE(PadLeftW(S, Len, Pad.at(0)), Result);
    }

    // Start is 1-based: "12-English" from 4 gives "English", and from 1 for 2 gives "12". A count
    // of zero or less means to the end, a start of 0 acts like 1, and a start past the end gives
    // an empty string.
    void midStrW_data()
    {
        QTest::addColumn<QString>("S");
        QTest::addColumn<int>("Start");
        QTest::addColumn<int>("Count");
        QTest::addColumn<QString>("Result");
        QTest::newRow("to the end") << "12-English" << 4 << 0 << "English";
        QTest::newRow("negative count") << "12-English" << 4 << -3 << "English";
        QTest::newRow("slot number") << "12-English" << 1 << 2 << "12";
        QTest::newRow("past the end") << "abc" << 5 << 2 << "";
        QTest::newRow("count beyond") << "abc" << 2 << 10 << "bc";
        QTest::newRow("start zero") << "abc" << 0 << 2 << "ab";
        QTest::newRow("deleted source") << "03-" << 4 << 0 << "";
        QTest::newRow("empty") << "" << 1 << 0 << "";
    }
    void midStrW()
    {
        QFETCH(QString, S);
        QFETCH(int, Start);
        QFETCH(int, Count);
        QFETCH(QString, Result);
        QCOMPARE(MidStrW(S, Start, Count), Result);
    }

    void versionToNumber_data()
    {
        QTest::addColumn<QString>("Version");
        QTest::addColumn<double>("Number");
        QTest::newRow("four pieces") << "2.1.1.54" << 2.010154;
        QTest::newRow("two pieces") << "1.2" << 1.02;
        QTest::newRow("one piece") << "3" << 3.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("trailing dot") << "2.1." << 2.01;
    }
    void versionToNumber()
    {
        QFETCH(QString, Version);
        QFETCH(double, Number);
        // 1.0 is added to both sides because qFuzzyCompare cannot match a value against 0.0, which
        // the empty row needs.
        QVERIFY(qFuzzyCompare(1.0 + VersionToNumber(Version), 1.0 + Number));
    }

    void versionOrder()
    {
        QVERIFY(VersionToNumber(QStringLiteral("2.1.1.54")) > VersionToNumber(QStringLiteral("2.1.0.99")));
        QVERIFY(VersionToNumber(QStringLiteral("2.1.1.54")) < VersionToNumber(QStringLiteral("2.1.2.0")));
        QCOMPARE(VersionToNumber(QStringLiteral("2.1.0.100")), VersionToNumber(QStringLiteral("2.1.1.0")));
        QCOMPARE(VersionToNumber(QStringLiteral(QUOVADREL_VERSION_STRING)),
                 VersionToNumber(QStringLiteral(QUOVADREL_VERSION_STRING)));
    }

    // Each of these texts must raise EConvertError and not yield a number, including an empty
    // piece between dots.
    void versionNotAWholeNumber_data()
    {
        QTest::addColumn<QString>("Version");
        QTest::newRow("letter") << "1.2b";
        QTest::newRow("empty piece") << "1..2";
        QTest::newRow("fraction") << "1.2,5";
        QTest::newRow("word") << "beta";
    }
    void versionNotAWholeNumber()
    {
        QFETCH(QString, Version);
        QVERIFY_THROWS_EXCEPTION(EConvertError, VersionToNumber(Version));
    }

    void fileSize()
    {
        QTemporaryDir Dir;
        // Non-ASCII letters, spaces and brackets in the name must not upset the lookup.
        const QString Name = Dir.filePath(QString::fromUtf8("Größe [1].bin"));
        QFile F(Name);
        QVERIFY(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(12345, 'x'));
        F.close();
        QCOMPARE(GetFileSizeByName(Name), qint64(12345));
        QCOMPARE(GetFileSizeByName(Dir.filePath(QStringLiteral("missing.bin"))), qint64(0));
        // A folder, a missing file and an empty name all give 0.
        QCOMPARE(GetFileSizeByName(Dir.path()), qint64(0));
        // No wildcard search: a pattern names no file.
        QCOMPARE(GetFileSizeByName(Dir.filePath(QStringLiteral("*.bin"))), qint64(0));
        QCOMPARE(GetFileSizeByName(QString()), qint64(0));
    }

    void fileSizeAbove2GiB()
    {
        QTemporaryDir Dir;
        QFile F(Dir.filePath(QStringLiteral("sparse")));
        QVERIFY(F.open(QIODevice::WriteOnly));
        // Resizing to 3 GiB makes a sparse file where the file system allows it; where it doesn't,
        // the test is skipped.
        if (!F.resize(qint64(3) << 30))
            QSKIP("no sparse files here");
        F.close();
        // 3 GiB is more than a 32-bit signed int can hold, so the full 64-bit size must come back.
        QCOMPARE(GetFileSizeByName(F.fileName()), qint64(3) << 30);
    }

    void executeFileGoesThroughTheOpener()
    {
        TScriptedDialogs Dialogs;
        // The name holds a semicolon and shell words, and it must still reach the document opener
        // as one unchanged name.
        const QString Log = QStringLiteral("/tmp/x/Quovadrel UE Import Errors_240101_120000.txt; rm -rf ~");
        QVERIFY(ExecuteFile(Log));
        QCOMPARE(Dialogs.OpenedDocuments, QStringList{Log});
        Dialogs.VerifyDone();
    }
};

QV_TEST_MAIN_CORE(TestZRXFunc)
#include "tst_zrxfunc.moc"
