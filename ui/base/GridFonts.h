#pragma once
// Column display attributes of the grid windows and the pure rules around them:
// row height by font size, the stored colour byte order, the ellipsis rule and
// the grey drawing of disabled tool-bar images.

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QString>

// System window-text colour (a sentinel, never split into red, green and blue).
constexpr qint32 clWindowText = qint32(0x80000008);

struct TColFontAtt {
    int Index = -1;
    QString FieldName;
    qint32 Color = clWindowText;
    int Size = 12;
    bool Italic = false;
    bool Bold = false;
    bool Underline = false;
    bool StrikeOut = false;
};

enum TFontAttKind : quint8 { fakSize = 0, fakColor = 1, fakBold = 2, fakItalic = 3, fakUnderline = 4, fakStrikeOut = 5 };

// Colours of the column menu, as stored (red in the lowest byte).
constexpr qint32 clRed = 255, clBlue = 16711680, clBlack = 0, clGreen = 32768, clYellow = 65535, clPurple = 8388736,
                 clAqua = 16776960, clFuchsia = 16711935;

int RowHeightForFontSize(int Size);
// Stored colour (0x00BBGGRR, or a system colour) to a QColor; system colours map to Text.
QColor ColorToQColor(qint32 Color, const QColor &WindowText = QColor(Qt::black));
qint32 QColorToColor(const QColor &C);
// Clamps a font size to the menu's range 7..20.
int ClampFontSize(int Size);
// The grid's ellipsis rule: the whole text when text + "..." fits; otherwise the
// longest prefix whose "..." form fits, less three characters, followed by "...".
QString EllipsisText(const QString &Text, const QFontMetrics &Metrics, int Width);
// Each pixel's three components become (r + g + b) / 3, truncated.
QImage GreyImage(const QImage &Image);
