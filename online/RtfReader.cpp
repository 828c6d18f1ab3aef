/*
 * Renders RTF, or plain text, into a QTextDocument with bold, italic, underline, strike, size,
 * colour and alignment. LoadRtf picks Run or RunPlain from the leading "{\rtf". TRtfReader scans
 * the bytes and keeps a stack of states, one per group. It collects text into runs that share one
 * look, and Flush writes each run through the cursor. Flush counts characters shown, block length,
 * paragraphs and runs against the RtfMax limits. When a limit is reached FCut stops the reading,
 * and LoadRtf adds a note.
 */
#include "RtfReader.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <iconv.h>

#include <algorithm>
#include <cctype>

namespace {

// Groups nested deeper than this are not pushed. FOverflow counts them, so their closing braces
// pop nothing, and format changes inside them stay in the state of the deepest pushed group.
constexpr int MaxDepth = 100;
// Half-points as RTF's \fs counts them: 24 is 12 pt.
constexpr int DefaultHalfPoints = 24;

// dText shows text, dSkip drops it, and dColorTable reads colour entries.
enum TDestination { dText, dSkip, dColorTable };

struct TState {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    int HalfPoints = DefaultHalfPoints;
    int Color = 0;
    Qt::Alignment Align = Qt::AlignLeft;
    TDestination Destination = dText;
    int Uc = 1;
};

// Bytes in a Windows code page, decoded through iconv (cp1252 when the code page is unknown).
QString DecodeCodePage(const QByteArray &Bytes, int CodePage)
{
    if (Bytes.isEmpty())
        return QString();
    const QByteArray Name = CodePage == 65001 ? QByteArray("UTF-8") : "CP" + QByteArray::number(CodePage);
    iconv_t Cd = iconv_open("UTF-16LE", Name.constData());
    if (Cd == iconv_t(-1))
        Cd = iconv_open("UTF-16LE", "CP1252");
    if (Cd == iconv_t(-1))
        return QString::fromLatin1(Bytes);
    QString Result;
    QByteArray In = Bytes;
    char *InP = In.data();
    size_t InLeft = size_t(In.size());
    QByteArray Out(In.size() * 4 + 8, '\0');
    while (InLeft > 0) {
        char *OutP = Out.data();
        size_t OutLeft = size_t(Out.size());
        const size_t R = iconv(Cd, &InP, &InLeft, &OutP, &OutLeft);
        // Whatever was converted before a stop is kept, even when iconv returns an error.
        Result += QString::fromUtf16(reinterpret_cast<const char16_t *>(Out.constData()),
                                     (Out.size() - qsizetype(OutLeft)) / 2);
        if (R == size_t(-1)) {
            // A byte the code page cannot convert shows as "?".
            Result += QLatin1Char('?');
            // The bad byte is stepped over, and the reset below clears any shift state the byte
            // left behind, so the loop always moves forward.
            ++InP;
            --InLeft;
            iconv(Cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(Cd);
    return Result;
}

class TRtfReader {
public:
    // Only references are kept: Data and Cursor must outlive the reader.
    TRtfReader(const QByteArray &Data, QTextCursor &Cursor) : FData(Data), FCursor(Cursor) {}

    // True when the document was longer than what is shown.
    bool Cut() const { return FCut; }

    // Text that is not RTF, shown as it is, cut like a document.
    void RunPlain()
    {
        // The input is read to 4 bytes per allowed character, enough to fill the character limit
        // with UTF-8 text. Each line becomes one run in the default format, with a trailing CR
        // dropped. Because the loop runs while From <= size, a text ending in "\n" gets an empty
        // last paragraph. For example, "a\r\nb\n" gives "a", "b" and an empty paragraph.
        const QString Text = QString::fromUtf8(FData.left(4 * RtfMaxCharacters));
        qsizetype From = 0;
        while (From <= Text.size() && !FCut) {
            qsizetype End = Text.indexOf(QLatin1Char('\n'), From);
            if (End < 0)
                End = Text.size();
            FRunFormat = CharFormat();
            FRunAlign = Qt::AlignLeft;
            FRun = Text.mid(From, End - From);
            if (FRun.endsWith(QLatin1Char('\r')))
                FRun.chop(1);
            Flush();
            From = End + 1;
            if (From <= Text.size())
                NewParagraph();
        }
        // A cut is also reported when bytes beyond the read part were dropped, even if no limit
        // was reached.
        if (FData.size() > 4 * RtfMaxCharacters)
            FCut = true;
    }

    // A bare CR or LF is not text in RTF; paragraphs come only from \par and its kin. The final
    // Flush writes the last run and any pending code-page bytes.
    void Run()
    {
        while (FPos < FData.size() && !FCut) {
            const char C = FData.at(FPos++);
            if (C == '{')
                OpenGroup();
            else if (C == '}')
                CloseGroup();
            else if (C == '\\')
                ControlWord();
            else if (C == '\r' || C == '\n')
                continue;
            else
                TextByte(C);
        }
        Flush();
    }

private:
    void OpenGroup()
    {
        FSkip = 0;
        // Pending code-page bytes are decoded before the state can change, so they keep the format
        // they were written in.
        FlushBytes();
        if (FStack.size() >= MaxDepth) {
            ++FOverflow;
            return;
        }
        FStack.append(FState);
        // Marks the group's first token, so a "\*" right here makes the group an ignorable
        // destination.
        FGroupStart = true;
    }

    void CloseGroup()
    {
        FSkip = 0;
        FlushBytes();
        if (FOverflow > 0) {
            --FOverflow;
            return;
        }
        // A closing brace with no group open is ignored.
        if (FStack.isEmpty())
            return;
        // The last colour table entry is kept even when no ";" ended it.
        if (FState.Destination == dColorTable && FColorComponents)
            EndColor();
        FState = FStack.takeLast();
        FGroupStart = false;
    }

    // One character of text, after the skipping that follows \uN.
    bool Skipping()
    {
        // Each call consumes one skipped character, so each byte, escape or symbol counts as one
        // fallback character.
        if (FSkip > 0) {
            --FSkip;
            return true;
        }
        return false;
    }

    void TextByte(char C)
    {
        FGroupStart = false;
        if (Skipping())
            return;
        if (FState.Destination == dColorTable) {
            // Each ";" ends one colour entry. An entry with no components becomes an invalid
            // colour, and CharFormat leaves such a colour unset.
            if (C == ';')
                EndColor();
            return;
        }
        if (FState.Destination != dText)
            return;
        // Bytes of 0x80 and above are collected and decoded together, so multi-byte code-page
        // sequences stay whole. ASCII first flushes them to keep the order.
        if (uchar(C) >= 0x80) {
            FBytes += C;
            return;
        }
        FlushBytes();
        AddText(QString(QLatin1Char(C)));
    }

    void FlushBytes()
    {
        if (FBytes.isEmpty())
            return;
        const QByteArray B = FBytes;
        FBytes.clear();
        AddText(DecodeCodePage(B, FCodePage));
    }

    void AddText(const QString &Text)
    {
        if (FState.Destination != dText)
            return;
        // Past so many runs, further changes of format are not shown: the text goes on
        // in the run it is in.
        if (!FRun.isEmpty() && FRuns < RtfMaxRuns && !SameLook(FState, FRunState))
            Flush();
        // A run takes its format and alignment from the state when its first text arrives.
        if (FRun.isEmpty()) {
            FRunState = FState;
            FRunFormat = CharFormat();
            FRunAlign = FState.Align;
        }
        FRun += Text;
        // Long text goes into the document as it comes, so that a cut ends the reading.
        if (FRun.size() >= RtfMaxLineLength)
            Flush();
    }

    // Destination and Uc do not change how text looks, so they do not split runs.
    static bool SameLook(const TState &A, const TState &B)
    {
        return A.Bold == B.Bold && A.Italic == B.Italic && A.Underline == B.Underline && A.Strike == B.Strike &&
               A.HalfPoints == B.HalfPoints && A.Color == B.Color && A.Align == B.Align;
    }

    // Writes the run in pieces, each limited by the rest of the run, the room left in the block
    // and the room left in the whole document. For example, if the block has room for 4 characters
    // and the run holds 10, 4 go in, a new block is started, and the other 6 follow.
    void Flush()
    {
        FlushBytes();
        if (FRun.isEmpty())
            return;
        if (!FCut)
            ApplyAlignment(FRunAlign);
        qsizetype From = 0;
        while (From < FRun.size() && !FCut) {
            // A paragraph this long goes on in a block of its own.
            if (FBlockLength >= RtfMaxLineLength) {
                StartBlock();
                continue;
            }
            qsizetype Take = std::min({FRun.size() - From, RtfMaxLineLength - FBlockLength, RtfMaxCharacters - FShown});
            // Block room was renewed above, so Take reaches zero only when the document's
            // character limit is used up.
            if (Take <= 0) {
                FCut = true;
                break;
            }
            // A piece never ends inside a surrogate pair. It gives back the high half, or, when
            // the piece is a single unit, takes the pair whole, which is one unit past the limit.
            if (From + Take < FRun.size() && FRun.at(From + Take - 1).isHighSurrogate())
                Take = Take > 1 ? Take - 1 : Take + 1;
            FCursor.insertText(FRun.mid(From, Take), FRunFormat);
            From += Take;
            FShown += Take;
            FBlockLength += Take;
        }
        // Every flush counts, including those forced by length, toward the run limit in AddText.
        ++FRuns;
        FRun.clear();
    }

    // FParagraphs counts every block started, both paragraph ends and long-line splits. At the
    // limit the reading is cut without inserting a block. A new block copies the current block's
    // format, so it keeps the alignment.
    void StartBlock()
    {
        if (++FParagraphs >= RtfMaxParagraphs) {
            FCut = true;
            return;
        }
        FCursor.insertBlock(FCursor.blockFormat(), CharFormat());
        FBlockLength = 0;
    }

    void ApplyAlignment(Qt::Alignment Align)
    {
        if (FCursor.blockFormat().alignment() == Align)
            return;
        QTextBlockFormat B = FCursor.blockFormat();
        B.setAlignment(Align);
        FCursor.setBlockFormat(B);
    }

    // The run is flushed into the old block first. The alignment is then applied from the state,
    // so even an empty paragraph gets its \qc or \qr before the next block starts.
    void NewParagraph()
    {
        Flush();
        if (FCut)
            return;
        ApplyAlignment(FState.Align);
        StartBlock();
    }

    // Reads FState, which equals the run's state whenever this is called. Colour index 0, an index
    // past the table, or an invalid entry leaves the default colour. For example, \fs28 gives 14
    // pt.
    QTextCharFormat CharFormat() const
    {
        QTextCharFormat F;
        F.setFontWeight(FState.Bold ? QFont::Bold : QFont::Normal);
        F.setFontItalic(FState.Italic);
        F.setFontUnderline(FState.Underline);
        F.setFontStrikeOut(FState.Strike);
        F.setFontPointSize(FState.HalfPoints / 2.0);
        if (FState.Color > 0 && FState.Color < FColors.size() && FColors.at(FState.Color).isValid())
            F.setForeground(FColors.at(FState.Color));
        return F;
    }

    void EndColor()
    {
        FColors.append(FColorComponents ? QColor(FRed, FGreen, FBlue) : QColor());
        FRed = FGreen = FBlue = 0;
        FColorComponents = false;
    }

    // A backslash followed by a non-letter is a control symbol. Only the first 32 letters of a
    // word are kept, and any further letters are skipped. For example, "\fs28 Hi" gives the word
    // "fs" with parameter 28; the single delimiting space is consumed, and "Hi" stays text.
    void ControlWord()
    {
        if (FPos >= FData.size())
            return;
        const char C = FData.at(FPos);
        if (!std::isalpha(uchar(C))) {
            ++FPos;
            ControlSymbol(C);
            return;
        }
        const qsizetype Start = FPos;
        while (FPos < FData.size() && std::isalpha(uchar(FData.at(FPos))) && FPos - Start < 32)
            ++FPos;
        while (FPos < FData.size() && std::isalpha(uchar(FData.at(FPos))))
            ++FPos;
        const QByteArray Word = FData.mid(Start, std::min<qsizetype>(FPos - Start, 32));
        bool HasParam = false;
        bool Negative = false;
        qint64 Param = 0;
        // A "-" counts as a sign only when a digit follows it.
        if (FPos < FData.size() && FData.at(FPos) == '-' && FPos + 1 < FData.size() &&
            std::isdigit(uchar(FData.at(FPos + 1)))) {
            Negative = true;
            ++FPos;
        }
        while (FPos < FData.size() && std::isdigit(uchar(FData.at(FPos)))) {
            HasParam = true;
            // Accumulation stops growing at 2^40, so a long digit string cannot overflow. The
            // clamp below then fits the value into int.
            Param = std::min<qint64>(Param * 10 + (FData.at(FPos) - '0'), qint64(1) << 40);
            ++FPos;
        }
        if (Negative)
            Param = -Param;
        if (FPos < FData.size() && FData.at(FPos) == ' ')
            ++FPos;
        FGroupStart = false;
        DoWord(Word, HasParam, int(std::clamp<qint64>(Param, -(qint64(1) << 31), (qint64(1) << 31) - 1)));
    }

    void ControlSymbol(char C)
    {
        // The flag is read before being cleared, so "\*" counts only directly after "{".
        const bool First = FGroupStart;
        FGroupStart = false;
        switch (C) {
        // "\'e9" adds the byte 0xE9 to the pending bytes. When the two hex digits are malformed,
        // the hex characters are stepped over. Because Skipping() is tested first, a malformed
        // escape still uses up one fallback character but adds nothing.
        case '\'': {
            const QByteArray Hex = FData.mid(FPos, 2);
            bool Ok = Hex.size() == 2 && std::isxdigit(uchar(Hex.at(0))) && std::isxdigit(uchar(Hex.at(1)));
            const int Value = Ok ? Hex.toInt(&Ok, 16) : 0;
            if (Ok)
                FPos += 2;
            else
                while (FPos < FData.size() && std::isxdigit(uchar(FData.at(FPos))))
                    ++FPos;
            if (Skipping() || !Ok)
                return;
            if (FState.Destination == dText)
                FBytes += char(Value);
            return;
        }
        case '*':
            if (First)
                FState.Destination = dSkip;
            return;
        // An escaped backslash or brace is literal text.
        case '\\':
        case '{':
        case '}':
            TextByte(C);
            return;
        case '~':
            Symbol(QChar(0x00A0));
            return;
        case '_':
            Symbol(QChar(0x2011));
            return;
        // An optional hyphen is dropped but counts as one fallback character, as every other
        // unknown symbol does below.
        case '-':
            Skipping();
            return;
        // A backslash before a line end acts as \par.
        case '\r':
        case '\n':
            if (!Skipping() && FState.Destination == dText)
                NewParagraph();
            return;
        case '\t':
            Symbol(QLatin1Char('\t'));
            return;
        default:
            Skipping();
            return;
        }
    }

    void Symbol(QChar Ch)
    {
        if (Skipping())
            return;
        FlushBytes();
        AddText(QString(Ch));
    }

    void DoWord(const QByteArray &W, bool HasParam, int P)
    {
        static const QHash<QByteArray, QChar> Symbols{
            {"emdash", QChar(0x2014)},    {"endash", QChar(0x2013)},    {"bullet", QChar(0x2022)},
            {"lquote", QChar(0x2018)},    {"rquote", QChar(0x2019)},    {"ldblquote", QChar(0x201C)},
            {"rdblquote", QChar(0x201D)}, {"emspace", QChar(0x2003)},   {"enspace", QChar(0x2002)},
            {"qmspace", QChar(0x2005)},   {"tab", QLatin1Char('\t')},   {"cell", QLatin1Char('\t')},
            {"line", QChar(QChar::LineSeparator)}, {"zwj", QChar(0x200D)}, {"zwnj", QChar(0x200C)},
        };
        static const QList<QByteArray> Skipped{
            "fonttbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer", "footerl",
            "footerr", "footerf", "fldinst", "object", "themedata", "colorschememapping", "latentstyles",
            "datastore", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "filetbl", "revtbl", "footnote",
            "bkmkstart", "bkmkend", "nonshppict", "shp", "pntext", "pntxta", "pntxtb", "generator", "xe", "tc",
        };
        // A toggle word without a parameter, or with a nonzero one, turns the format on: \b sets
        // bold and \b0 clears it.
        const bool On = !HasParam || P != 0;
        if (W == "bin") {
            FlushBytes();
            // \bin skips P bytes of binary data, with a negative count taken as zero and the skip
            // stopped at the end of the data.
            FPos = std::min<qsizetype>(FData.size(), FPos + std::max(0, P));
            return;
        }
        if (W == "u") {
            if (Skipping())
                return;
            FlushBytes();
            const char16_t U = char16_t(P < 0 ? P + 65536 : P);
            AddText(QString(QChar(U)));
            FSkip = FState.Uc;
            return;
        }
        if (Symbols.contains(W)) {
            Symbol(Symbols.value(W));
            return;
        }
        // While skipping, any other control word uses up one fallback character and has no effect.
        if (Skipping())
            return;
        if (W == "par" || W == "row" || W == "sect" || W == "page") {
            if (FState.Destination == dText)
                NewParagraph();
        } else if (W == "pard") {
            // \pard resets only the alignment.
            FState.Align = Qt::AlignLeft;
        } else if (W == "plain") {
            FState.Bold = FState.Italic = FState.Underline = FState.Strike = false;
            FState.HalfPoints = DefaultHalfPoints;
            FState.Color = 0;
        } else if (W == "b") {
            FState.Bold = On;
        } else if (W == "i") {
            FState.Italic = On;
        } else if (W == "ul" || W == "uld" || W == "uldb" || W == "ulw" || W == "ulwave" || W == "uldash" ||
                   W == "ulth") {
            FState.Underline = On;
        } else if (W == "ulnone") {
            FState.Underline = false;
        } else if (W == "strike" || W == "striked") {
            FState.Strike = On;
        } else if (W == "fs") {
            FState.HalfPoints = HasParam ? std::clamp(P, 2, 400) : DefaultHalfPoints;
        } else if (W == "cf") {
            FState.Color = std::max(0, P);
        } else if (W == "ql") {
            FState.Align = Qt::AlignLeft;
        } else if (W == "qr") {
            FState.Align = Qt::AlignRight;
        } else if (W == "qc") {
            FState.Align = Qt::AlignHCenter;
        } else if (W == "qj") {
            FState.Align = Qt::AlignJustify;
        } else if (W == "uc") {
            FState.Uc = std::clamp(P, 0, 10);
        } else if (W == "ansicpg") {
            // Bytes read before the change are decoded with the old code page.
            FlushBytes();
            FCodePage = P;
        } else if (W == "colortbl") {
            FState.Destination = dColorTable;
        } else if (W == "red" || W == "green" || W == "blue") {
            if (FState.Destination == dColorTable) {
                (W == "red" ? FRed : W == "green" ? FGreen : FBlue) = std::clamp(P, 0, 255);
                FColorComponents = true;
            }
        } else if (Skipped.contains(W)) {
            // The destination stays dSkip until the group closes and the saved state returns.
            FState.Destination = dSkip;
        }
    }

    const QByteArray &FData;
    qsizetype FPos = 0;
    QTextCursor &FCursor;
    TState FState;
    QList<TState> FStack;
    // The number of open groups beyond MaxDepth that were not pushed.
    int FOverflow = 0;
    bool FGroupStart = false;
    int FSkip = 0;
    int FCodePage = 1252;
    // Code-page bytes not yet decoded.
    QByteArray FBytes;
    QString FRun;
    QTextCharFormat FRunFormat;
    TState FRunState;
    Qt::Alignment FRunAlign = Qt::AlignLeft;
    QList<QColor> FColors;
    int FRed = 0, FGreen = 0, FBlue = 0;
    bool FColorComponents = false;
    // Characters inserted in all, and in the current block, counted against RtfMaxCharacters and
    // RtfMaxLineLength.
    qsizetype FShown = 0;
    qsizetype FBlockLength = 0;
    int FParagraphs = 0;
    int FRuns = 0;
    bool FCut = false;
};

// Ends what is shown of a document that was cut with a paragraph of its own.
void AddCutNote(QTextCursor &Cursor)
{
    QTextBlockFormat Block;
    Cursor.insertBlock(Block, QTextCharFormat());
    QTextCharFormat Note;
    Note.setFontItalic(true);
    Cursor.insertText(RtfCutNote, Note);
}

} // namespace

void LoadRtf(const QByteArray &Data, QTextDocument *Doc)
{
    // One edit block: the document and its views take the whole in one change. A cursor
    // outside one lays its block out again after every insertion, which costs time
    // quadratic in the length of a paragraph. Nothing of the load is kept for undo.
    const bool Undo = Doc->isUndoRedoEnabled();
    Doc->setUndoRedoEnabled(false);
    Doc->clear();
    QTextCursor Cursor(Doc);
    Cursor.beginEditBlock();
    // Leading whitespace is skipped, so "\n {\rtf1" is still read as RTF.
    qsizetype Start = 0;
    while (Start < Data.size() && std::isspace(uchar(Data.at(Start))))
        ++Start;
    TRtfReader Reader(Data, Cursor);
    if (Data.mid(Start, 5).startsWith("{\\rtf"))
        Reader.Run();
    else
        Reader.RunPlain();
    if (Reader.Cut())
        AddCutNote(Cursor);
    Cursor.endEditBlock();
    // The undo setting the document had before is restored.
    Doc->setUndoRedoEnabled(Undo);
}
