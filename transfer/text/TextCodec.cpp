/*
 * Converts between the bytes of exchange files and QString in two ways: strict UTF-8 through
 * QStringDecoder, and the ANSI code page through a 256-entry table that iconv fills once, on first
 * use. DecodeTextLine tries UTF-8 first and falls back to the table. StringToAnsi maps each UTF-16
 * unit back through a reverse hash and writes "?" for anything the page lacks.
 */
#include "transfer/text/TextCodec.h"

#include <QHash>
#include <QStringDecoder>

#include <array>
#include <iconv.h>

namespace {

// A single-byte code page as a table, built once through iconv.
class TSingleByteCodePage {
public:
    explicit TSingleByteCodePage(const char *Name)
    {
        // Every byte first maps to the code point of the same value, so the table is still
        // complete when iconv_open fails.
        for (int B = 0; B < 256; ++B)
            FToUnicode[size_t(B)] = char16_t(B);
        iconv_t Cd = iconv_open("UTF-16LE", Name);
        if (Cd != iconv_t(-1)) {
            for (int B = 0; B < 256; ++B) {
                char In = char(B);
                char Out[4] = {};
                char *InP = &In;
                char *OutP = Out;
                size_t InLeft = 1, OutLeft = sizeof Out;
                // Bytes the code page leaves undefined map to the code point of the same value.
                if (iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) != size_t(-1) && OutLeft == 2)
                    FToUnicode[size_t(B)] = char16_t(uchar(Out[0]) | (uchar(Out[1]) << 8));
                // Resets the conversion state so a byte that failed leaves nothing behind for the
                // next one.
                iconv(Cd, nullptr, nullptr, nullptr, nullptr);
            }
            iconv_close(Cd);
        }
        // Runs downward so that, where two bytes share a character, the lowest byte is inserted
        // last and wins.
        for (int B = 255; B >= 0; --B)
            FFromUnicode.insert(FToUnicode[size_t(B)], char(B));
    }

    QString Decode(const QByteArray &Bytes) const
    {
        // One QChar per byte, so the text is exactly as long as the input.
        QString R(Bytes.size(), Qt::Uninitialized);
        for (qsizetype I = 0; I < Bytes.size(); ++I)
            R[I] = QChar(FToUnicode[uchar(Bytes[I])]);
        return R;
    }

    QByteArray Encode(const QString &Text) const
    {
        QByteArray R;
        R.reserve(Text.size());
        for (qsizetype I = 0; I < Text.size(); ++I) {
            const QChar C = Text[I];
            // A surrogate pair is one character outside the BMP, which no single-byte page holds,
            // so it becomes a single "?" rather than two.
            if (C.isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate()) {
                R += '?';
                ++I;
                continue;
            }
            const auto It = FFromUnicode.constFind(C.unicode());
            // Lone surrogates and characters missing from the page also become "?".
            R += It == FFromUnicode.constEnd() ? '?' : It.value();
        }
        return R;
    }

private:
    std::array<char16_t, 256> FToUnicode{};
    QHash<char16_t, char> FFromUnicode;
};

const TSingleByteCodePage &Ansi()
{
    // A function-local static, so the table is built on the first conversion.
    static const TSingleByteCodePage CodePage("CP1252");
    return CodePage;
}

} // namespace

bool DecodeUtf8Strict(const QByteArray &Bytes, QString &Text)
{
    // An empty array counts as not UTF-8, so DecodeTextLine passes it to the ANSI path, which also
    // returns empty text.
    if (Bytes.isEmpty())
        return false;
    QStringDecoder Decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    Text = Decoder.decode(Bytes);
    // Invalid sequences set hasError. A decoded text that comes out empty is also treated as not
    // UTF-8.
    return !Decoder.hasError() && !Text.isEmpty();
}

QString DecodeTextLine(const QByteArray &Bytes)
{
    QString Text;
    if (DecodeUtf8Strict(Bytes, Text))
        return Text;
    return AnsiToString(Bytes);
}

QString AnsiToString(const QByteArray &Bytes)
{
    return Ansi().Decode(Bytes);
}

QByteArray StringToAnsi(const QString &Text)
{
    return Ansi().Encode(Text);
}
