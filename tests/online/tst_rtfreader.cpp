// The RTF reader of the News window: text and format runs of a table of snippets, and
// hostile input that must neither crash nor hang.

#include "../common/TestEnv.h"
#include "online/RtfReader.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// Each block's alignment (when not left) and its fragments as text:flags, the flags
// being b i u s, the size when not 12 pt and the colour when set; blocks end with "¶".
QString Describe(const QTextDocument &Doc)
{
    // Worked example: "{\rtf1 A {\b bold}}" gives "[A :][bold:b]¶". Every block adds a ¶, so a
    // document ending in \par also shows the empty last block, giving "¶¶".
    QString R;
    for (QTextBlock B = Doc.begin(); B.isValid(); B = B.next()) {
        // Left or unset alignment adds no mark, so only <c>, <r> and <j> ever appear.
        const Qt::Alignment A = B.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (A == Qt::AlignHCenter)
            R += QStringLiteral("<c>");
        else if (A == Qt::AlignRight)
            R += QStringLiteral("<r>");
        else if (A == Qt::AlignJustify)
            R += QStringLiteral("<j>");
        for (auto It = B.begin(); !It.atEnd(); ++It) {
            const QTextFragment F = It.fragment();
            const QTextCharFormat C = F.charFormat();
            QString Flags;
            if (C.fontWeight() == QFont::Bold)
                Flags += QLatin1Char('b');
            if (C.fontItalic())
                Flags += QLatin1Char('i');
            if (C.fontUnderline())
                Flags += QLatin1Char('u');
            if (C.fontStrikeOut())
                Flags += QLatin1Char('s');
            // 12 pt is treated as the default and not printed, so a run set to \fs24 reads the
            // same as one with no size.
            if (C.hasProperty(QTextFormat::FontPointSize) && C.fontPointSize() != 12)
                Flags += QString::number(C.fontPointSize()) + QStringLiteral("pt");
            // The colour is printed as #rrggbb only when a brush is set, so a run after \cf0 shows
            // no colour.
            if (C.hasProperty(QTextFormat::ForegroundBrush))
                Flags += C.foreground().color().name();
            // A run with no flags prints as "[text:]".
            R += QLatin1Char('[') + F.text() + QLatin1Char(':') + Flags + QLatin1Char(']');
        }
        R += QStringLiteral("¶");
    }
    return R;
}

} // namespace

class TestRtfReader : public QObject {
    Q_OBJECT

private slots:
    void snippets_data()
    {
        QTest::addColumn<QByteArray>("Rtf");
        QTest::addColumn<QString>("Expected");
        // \par ends the first block and leaves an empty last block, hence the two ¶.
        QTest::newRow("plain paragraph") << QByteArray("{\\rtf1\\ansi Hello World\\par}") << "[Hello World:]¶¶";
        QTest::newRow("bold italic runs")
            << QByteArray("{\\rtf1 A {\\b bold} {\\i it\\b0 al}\\b  B\\b0}") << "[A :][bold:b][ :][ital:i][ B:b]¶";
        QTest::newRow("underline strike off")
            << QByteArray("{\\rtf1\\ul u\\ulnone n\\strike s\\strike0 x}") << "[u:u][n:][s:s][x:]¶";
        // \fs40 is 20 pt; "\plain " resets to defaults and its delimiter space is eaten, leaving "
        // n" with no flags.
        QTest::newRow("font size and plain") << QByteArray("{\\rtf1\\fs40 big\\plain  n}") << "[big:20pt][ n:]¶";
        // The leading ";" is entry 0 (automatic), so \cf1 is (255,0,0) = #ff0000, \cf2 is #008000,
        // and \cf0 returns to no colour at all.
        QTest::newRow("colour table")
            << QByteArray("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\\cf1 red\\cf2 green\\cf0 "
                          "auto}")
            << "[red:#ff0000][green:#008000][auto:]¶";
        // \qr written after the text still aligns the whole "right" paragraph; each \pard resets
        // the next paragraph to left.
        QTest::newRow("alignment per paragraph")
            << QByteArray("{\\rtf1\\qc centre\\par\\pard right\\qr\\par\\pard\\qj j\\par\\pard left}")
            << "<c>[centre:]¶<r>[right:]¶<j>[j:]¶[left:]¶";
        // \line stays inside the block as U+2028 instead of starting a new block; \tab becomes a
        // tab character.
        QTest::newRow("line and tab") << QByteArray("{\\rtf1 a\\line b\\tab c}") << QString::fromUtf8("[a\u2028b\tc:]¶");
        // \ansicpg chooses the code page used to turn \' hex bytes into characters; the next row
        // decodes with 1251 instead.
        QTest::newRow("code page bytes")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}") << QString::fromUtf8("[café €:]¶");
        QTest::newRow("cyrillic code page")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}") << QString::fromUtf8("[При:]¶");
        QTest::newRow("unicode with fallback")
            << QByteArray("{\\rtf1\\uc1\\u8364?\\u-4064?x\\uc2\\u1055\\'3f\\'3fy}")
            << QString::fromUtf8("[€\uf020xПy:]¶");
        QTest::newRow("unicode fallback ends with the group")
            << QByteArray("{\\rtf1{\\uc3\\u1055 a}bc}") << QString::fromUtf8("[Пbc:]¶");
        QTest::newRow("symbols")
            << QByteArray("{\\rtf1\\ldblquote q\\rdblquote\\emdash\\endash\\bullet\\lquote\\rquote a\\~b\\_c\\-d\\{\\}\\\\}")
            << QString::fromUtf8("[“q”—–•‘’a\u00a0b\u2011cd{}\\:]¶");
        // The text of the font table, stylesheet, info, header, picture and any \* destination is
        // never shown.
        QTest::newRow("skipped destinations")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}"
                          "{\\*\\generator Gen;}{\\header H}{\\pict 0123abcd}{\\*\\unknown Z}Text}")
            << "[Text:]¶";
        // Only the field's result is shown, with the underline of its nested group; the
        // instruction text is skipped.
        QTest::newRow("field result only")
            << QByteArray("{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"http://x.example\"}{\\fldrslt {\\ul here}}}.}")
            << "[see :][here:u][.:]¶";
        // \cell becomes a tab and \row ends the paragraph; the empty block after the last \row
        // adds the final ¶.
        QTest::newRow("table cells and rows")
            << QByteArray("{\\rtf1\\trowd a\\cell b\\cell\\row c\\cell d\\cell\\row}") << "[a\tb\t:]¶[c\td\t:]¶¶";
        // \bin3 takes the next three bytes "}{}" as raw data, so those braces do not count as
        // groups; the following "}" closes the \* group and "b" joins "a".
        QTest::newRow("binary data skipped") << QByteArray("{\\rtf1 a{\\*\\x\\bin3 }{}}b}") << "[ab:]¶";
        // Raw CR LF in the source is ignored, but a backslash followed by CR LF acts as \par and
        // starts "c" in a new block.
        QTest::newRow("line ends in source ignored") << QByteArray("{\\rtf1 a\r\nb\\\r\nc}") << "[ab:]¶[c:]¶";
        // Input that is not RTF is shown as plain text: its CR LF splits it into two blocks, and
        // the braces and backslash stay as written.
        QTest::newRow("not rtf is plain text")
            << QByteArray("<b>Hello</b>\r\n{\\b x}") << "[<b>Hello</b>:]¶[{\\b x}:]¶";
        // Tags inside RTF text are plain characters, not HTML.
        QTest::newRow("markup stays text") << QByteArray("{\\rtf1 <img src=\"http://x\"><a href=x>l</a>}")
                                           << "[<img src=\"http://x\"><a href=x>l</a>:]¶";
    }
    void snippets()
    {
        QFETCH(QByteArray, Rtf);
        QFETCH(QString, Expected);
        QTextDocument Doc;
        LoadRtf(Rtf, &Doc);
        QCOMPARE(Describe(Doc), Expected);
    }

    // Input built to break a reader ends quickly with whatever text it holds.
    void hostileInput_data()
    {
        QTest::addColumn<QByteArray>("Rtf");
        QTest::addColumn<QString>("Text");
        QTest::newRow("unbalanced open") << QByteArray("{\\rtf1{{{{ a") << " a";
        QTest::newRow("unbalanced close") << QByteArray("{\\rtf1 a}}}}} b}") << "a b";
        // 10000 levels of nesting must neither exhaust the stack nor lose the bold text inside.
        QTest::newRow("10000 nested groups")
            << QByteArray("{\\rtf1 ") + QByteArray(10000, '{') + "\\b deep" + QByteArray(10000, '}') + " x}"
            << "deep x";
        // Overflowing numbers in control words must not crash or hang; Text is null here, so no
        // text is compared.
        QTest::newRow("huge numbers")
            << QByteArray("{\\rtf1\\fs99999999999999999999999\\cf-99999999999999999999\\uc99999999999 \\u999999999999 a\\bin99999999999}")
            << QString();
        // A \' escape cut off after one hex digit is dropped, and the text before it is kept.
        QTest::newRow("truncated escapes") << QByteArray("{\\rtf1 a\\'4") << "a";
        // A 100000-letter control word is skipped whole, and the text after it is read as usual.
        QTest::newRow("long control word") << QByteArray("{\\rtf1 \\") + QByteArray(100000, 'x') + " y}" << "y";
    }
    void hostileInput()
    {
        QFETCH(QByteArray, Rtf);
        QFETCH(QString, Text);
        QTextDocument Doc;
        LoadRtf(Rtf, &Doc);
        // A null Text skips the comparison, so that row checks only that LoadRtf returns; an empty
        // but non-null string would still be compared.
        if (!Text.isNull())
            QCOMPARE(Doc.toPlainText(), Text);
    }

    // Whatever its shape, a document of the size the download accepts is shown cut to
    // a bounded part ending in a note, and the document changes in one step, not once
    // per piece of text.
    void boundedShow_data()
    {
        QTest::addColumn<QByteArray>("Rtf");
        QTest::addColumn<QString>("Start");
        QTest::addColumn<bool>("Cut");
        // Makes Bytes / Unit.size() copies, so the body stays within Bytes: "\\par\n" is 5 bytes,
        // and 5000000 / 5 gives the million paragraphs.
        const auto Repeated = [](const QByteArray &Unit, qsizetype Bytes) {
            return QByteArray("{\\rtf1 ") + Unit.repeated(Bytes / Unit.size()) + "}";
        };
        QTest::newRow("a million paragraphs") << Repeated("\\par\n", 5000000) << "\n\n" << true;
        QTest::newRow("one 5 MB line") << Repeated("lorem ", 5000000) << "lorem lorem " << true;
        QTest::newRow("870k one-letter groups") << Repeated("{\\b a}", 5000000) << "aaaa" << true;
        QTest::newRow("5 MB of alternating formats") << Repeated("\\b a\\b0 b", 5000000) << "abab" << true;
        QTest::newRow("64 KB of alternating formats") << Repeated("\\b a\\b0 b", 65536) << "abab" << false;
        QTest::newRow("a short document") << QByteArray("{\\rtf1 a\\par b}") << "a\nb" << false;
        // Input with no RTF header goes through the plain-text path and must be cut just the same.
        QTest::newRow("long plain text") << QByteArray("text ").repeated(1000000) << "text text " << true;
    }
    void boundedShow()
    {
        QFETCH(QByteArray, Rtf);
        QFETCH(QString, Start);
        QFETCH(bool, Cut);
        QTextDocument Doc;
        // The old text lets the test see that loading replaces the document rather than appending
        // to it.
        Doc.setPlainText(QStringLiteral("old"));
        int Changes = 0;
        // Counts each contentsChange; at most two are allowed, so the document is filled in one
        // step and not once per run of text.
        connect(&Doc, &QTextDocument::contentsChange, &Doc, [&Changes] { ++Changes; });
        LoadRtf(Rtf, &Doc);
        QVERIFY2(Changes <= 2, qPrintable(QString::number(Changes)));
        const QString Text = Doc.toPlainText();
        QVERIFY(Text.startsWith(Start));
        QVERIFY(!Text.contains(QStringLiteral("old")));
        // Characters are bounded by RtfMaxCharacters plus one separator per block plus the cut
        // note.
        QVERIFY2(Text.size() <= RtfMaxCharacters + Doc.blockCount() + RtfCutNote.size(),
                 qPrintable(QString::number(Text.size())));
        // The +1 leaves room for the block that holds the cut note.
        QVERIFY2(Doc.blockCount() <= RtfMaxParagraphs + 1, qPrintable(QString::number(Doc.blockCount())));
        int Fragments = 0;
        for (QTextBlock B = Doc.begin(); B.isValid(); B = B.next()) {
            // Every block except the last holds at most RtfMaxLineLength characters plus its
            // separator.
            QVERIFY(B.length() <= RtfMaxLineLength + 1 || B == Doc.lastBlock());
            for (auto It = B.begin(); !It.atEnd(); ++It)
                ++Fragments;
        }
        // Runs are bounded by RtfMaxRuns plus a slack of two fragments per block.
        QVERIFY2(Fragments <= RtfMaxRuns + 2 * Doc.blockCount(), qPrintable(QString::number(Fragments)));
        // The last block equals RtfCutNote exactly when the row expects a cut.
        QCOMPARE(Doc.lastBlock().text() == RtfCutNote, Cut);
    }
};

QV_TEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
