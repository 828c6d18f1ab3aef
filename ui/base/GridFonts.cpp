/*
 * Pure helpers for the grid display: row height from font size, conversion of packed colours in
 * both directions, font size clamping, text ellipsis by binary search, and grey conversion of
 * images.
 */
#include "ui/base/GridFonts.h"

int RowHeightForFontSize(int Size)
{
    static const int Heights[] = {15, 17, 18, 20, 22, 23, 25, 27, 28, 29, 32, 33, 34, 37};
    // Sizes 7 to 20 index the table from 0, so size 7 gives 15 and size 20 gives 37; any other
    // size gets 24.
    if (Size >= 7 && Size <= 20)
        return Heights[Size - 7];
    return 24;
}

QColor ColorToQColor(qint32 Color, const QColor &WindowText)
{
    const quint32 C = quint32(Color);
    // Any set bit in the high byte marks a system colour, which has no red, green and blue parts,
    // so WindowText is used in its place.
    if (C & 0xFF000000u)
        return WindowText;
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

qint32 QColorToColor(const QColor &C)
{
    return qint32(quint32(C.red()) | (quint32(C.green()) << 8) | (quint32(C.blue()) << 16));
}

int ClampFontSize(int Size)
{
    return Size < 7 ? 7 : (Size > 20 ? 20 : Size);
}

QString EllipsisText(const QString &Text, const QFontMetrics &Metrics, int Width)
{
    const QString Dots = QStringLiteral("...");
    auto Fits = [&](qsizetype K) { return Metrics.horizontalAdvance(Text.left(K) + Dots) <= Width; };
    if (Fits(Text.size()))
        return Text;
    // The first prefix length k whose "..." form is too wide; widths grow with k.
    qsizetype Lo = 1, Hi = Text.size();
    // Finds the first K whose Text.left(K) + "..." is too wide. Lo never passes Text.size(),
    // because Fits(Text.size()) has already failed.
    while (Lo < Hi) {
        const qsizetype Mid = (Lo + Hi) / 2;
        if (Fits(Mid))
            Lo = Mid + 1;
        else
            Hi = Mid;
    }
    const qsizetype K = Lo;
    // The first too-wide K less one is the longest prefix that fits, and three more characters are
    // dropped; a K of 3 or less leaves only the dots.
    return K <= 3 ? Dots : Text.left(K - 3) + Dots;
}

QImage GreyImage(const QImage &Image)
{
    QImage R = Image.convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < R.height(); ++Y) {
        auto *Line = reinterpret_cast<QRgb *>(R.scanLine(Y));
        for (int X = 0; X < R.width(); ++X) {
            const QRgb P = Line[X];
            const int G = (qRed(P) + qGreen(P) + qBlue(P)) / 3;
            Line[X] = qRgba(G, G, G, qAlpha(P));
        }
    }
    return R;
}
