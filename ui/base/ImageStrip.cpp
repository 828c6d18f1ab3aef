/*
 * Paints the tool-bar pictures with QPainter, along with the program icon and the splash picture.
 * StripIcon draws the picture for an index once, into a 24 by 24 transparent image, through Draw.
 * Draw picks a shape by switch and builds it from the small helpers: page, lines, badge, arrow,
 * magnifier, grid, cylinder and window. The resulting icon is cached with its normal, active and
 * disabled pixmaps. DrawProgramPicture paints on a 64 by 64 design grid scaled to any side, so
 * ProgramIcon and SplashPicture share one drawing at several sizes.
 */
#include "ui/base/ImageStrip.h"
#include "ui/base/GridFonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <cmath>
#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOption>

namespace {

// The palette shared by the pictures: Ink for outlines and text, Paper for sheet fills, and Accent
// and Warm for arrows and bars.
const QColor Ink(40, 52, 72);
const QColor Paper(250, 250, 246);
const QColor Accent(33, 105, 178);
const QColor Warm(214, 120, 36);

// Draws a sheet with its top-right corner cut off by Fold pixels, then the two inner edges of the
// folded flap. The pen is left as Ink.
void Page(QPainter &P, const QRectF &R, const QColor &Fill = Paper)
{
    QPainterPath Path;
    const qreal Fold = 5;
    Path.moveTo(R.left(), R.top());
    Path.lineTo(R.right() - Fold, R.top());
    Path.lineTo(R.right(), R.top() + Fold);
    Path.lineTo(R.right(), R.bottom());
    Path.lineTo(R.left(), R.bottom());
    Path.closeSubpath();
    P.setPen(QPen(Ink, 1.2));
    P.setBrush(Fill);
    P.drawPath(Path);
    P.drawLine(QPointF(R.right() - Fold, R.top()), QPointF(R.right() - Fold, R.top() + Fold));
    P.drawLine(QPointF(R.right() - Fold, R.top() + Fold), QPointF(R.right(), R.top() + Fold));
}

// Draws Count horizontal lines of width W, 3.5 pixels apart, starting at Y; for example, Count 4
// from Y 8 gives lines at 8, 11.5, 15 and 18.5.
void Lines(QPainter &P, qreal X, qreal Y, qreal W, int Count, const QColor &C = Ink)
{
    P.setPen(QPen(C, 1.4));
    for (int I = 0; I < Count; ++I)
        P.drawLine(QPointF(X, Y + I * 3.5), QPointF(X + W, Y + I * 3.5));
}

void Badge(QPainter &P, const QRectF &R, const QColor &Fill, const QString &Letter)
{
    P.setPen(Qt::NoPen);
    P.setBrush(Fill);
    P.drawRoundedRect(R, 3, 3);
    QFont F = P.font();
    F.setBold(true);
    // The letter takes three quarters of the badge height; for example, an 11 pixel badge gives
    // int(8.25), which is 8 pixel text.
    F.setPixelSize(int(R.height() * 0.75));
    P.setFont(F);
    P.setPen(Qt::white);
    P.drawText(R, Qt::AlignCenter, Letter);
}

void Arrow(QPainter &P, QPointF From, QPointF To, const QColor &C, qreal Width = 2.2)
{
    P.setPen(QPen(C, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawLine(From, To);
    const QPointF D = To - From;
    // A zero-length arrow gets only the shaft call, because its direction cannot be normalised.
    const qreal Len = std::hypot(D.x(), D.y());
    if (Len <= 0)
        return;
    // U is the unit direction and N its normal. The head is a triangle whose tip pokes 1 pixel
    // past To and whose base lies Head pixels back, spreading 0.8 times Head to each side.
    const QPointF U = D / Len;
    const QPointF N(-U.y(), U.x());
    const qreal Head = 4.5;
    P.setBrush(C);
    P.drawPolygon(QPolygonF({To + U * 1.0, To - U * Head + N * Head * 0.8, To - U * Head - N * Head * 0.8}));
}

void Magnifier(QPainter &P, QPointF Centre, qreal Radius)
{
    P.setPen(QPen(Ink, 2.2));
    P.setBrush(QColor(200, 225, 250));
    P.drawEllipse(Centre, Radius, Radius);
    P.setPen(QPen(Ink, 3.2, Qt::SolidLine, Qt::RoundCap));
    // The handle starts at 0.72 of the radius on both axes, just outside the rim at 45 degrees
    // (0.72 times the square root of 2 is about 1.02), and runs 5 pixels down and to the right.
    const QPointF Start = Centre + QPointF(Radius * 0.72, Radius * 0.72);
    P.drawLine(Start, Start + QPointF(5, 5));
}

void Grid(QPainter &P, const QRectF &R, int Rows, int Cols)
{
    P.setPen(QPen(Ink, 1.2));
    P.setBrush(Paper);
    P.drawRect(R);
    P.setBrush(QColor(205, 220, 240));
    // The first of the Rows equal bands is refilled with a tint, and the inner lines then divide
    // the rectangle into Rows by Cols cells.
    P.drawRect(QRectF(R.left(), R.top(), R.width(), R.height() / Rows));
    for (int I = 1; I < Rows; ++I)
        P.drawLine(QPointF(R.left(), R.top() + I * R.height() / Rows), QPointF(R.right(), R.top() + I * R.height() / Rows));
    for (int I = 1; I < Cols; ++I)
        P.drawLine(QPointF(R.left() + I * R.width() / Cols, R.top()), QPointF(R.left() + I * R.width() / Cols, R.bottom()));
}

void Cylinder(QPainter &P, const QRectF &R, const QColor &Fill)
{
    // E is the height of the top and bottom ellipses. The body path runs down the left side, along
    // the lower half of the ellipse and back up the right side, and the lighter top ellipse is
    // drawn over it.
    const qreal E = 4;
    P.setPen(QPen(Ink, 1.2));
    P.setBrush(Fill);
    QPainterPath Body;
    Body.moveTo(R.left(), R.top() + E / 2);
    Body.lineTo(R.left(), R.bottom() - E / 2);
    Body.arcTo(QRectF(R.left(), R.bottom() - E, R.width(), E), 180, 180);
    Body.lineTo(R.right(), R.top() + E / 2);
    Body.closeSubpath();
    P.drawPath(Body);
    P.setBrush(Fill.lighter(125));
    P.drawEllipse(QRectF(R.left(), R.top(), R.width(), E));
}

void Window(QPainter &P, const QRectF &R)
{
    P.setPen(QPen(Ink, 1.2));
    P.setBrush(Paper);
    P.drawRect(R);
    P.setBrush(Accent);
    // Draws a 3.5 pixel Accent bar across the top edge.
    P.drawRect(QRectF(R.left(), R.top(), R.width(), 3.5));
}

// Coordinates are in the 24 by 24 image that StripIcon provides, and half-pixel offsets such as
// 2.5 centre the 1.2 pixel outlines on pixel centres. An index with no case of its own gets a
// plain circle.
void Draw(QPainter &P, int Index)
{
    switch (Index) {
    case siExit:
        P.setPen(QPen(Ink, 1.4));
        P.setBrush(QColor(150, 110, 70));
        P.drawRect(QRectF(4, 3, 11, 18));
        Arrow(P, QPointF(10, 12), QPointF(21, 12), QColor(200, 40, 40));
        break;
    case siGlossaryIndex:
        Grid(P, QRectF(2.5, 3.5, 19, 17), 4, 2);
        break;
    case siExpressions:
        Grid(P, QRectF(2.5, 3.5, 19, 17), 5, 3);
        break;
    case siMultiGlossarySearch:
        Grid(P, QRectF(1.5, 1.5, 14, 13), 3, 2);
        Grid(P, QRectF(5.5, 5.5, 14, 13), 3, 2);
        Magnifier(P, QPointF(14, 14), 4.5);
        break;
    case siSortConf:
        P.setFont(QFont(P.font().family(), 7, QFont::Bold));
        P.setPen(Ink);
        P.drawText(QRectF(1, 1, 12, 11), Qt::AlignCenter, QStringLiteral("A"));
        P.drawText(QRectF(1, 12, 12, 11), Qt::AlignCenter, QStringLiteral("Z"));
        Arrow(P, QPointF(17, 3), QPointF(17, 21), Accent);
        break;
    case siResortGlossaries:
        for (int I = 0; I < 3; ++I) {
            P.setPen(QPen(Ink, 1.2));
            P.setBrush(QColor(205, 220, 240));
            P.drawRect(QRectF(1.5, 2.5 + I * 7, 10, 5));
        }
        // The pen is still the Ink outline from the last rectangle, so the letters are drawn in
        // Ink.
        P.setFont(QFont(P.font().family(), 6, QFont::Bold));
        P.drawText(QRectF(13, 1, 10, 9), Qt::AlignCenter, QStringLiteral("A"));
        P.drawText(QRectF(13, 14, 10, 9), Qt::AlignCenter, QStringLiteral("Z"));
        Arrow(P, QPointF(18, 9), QPointF(18, 16), QColor(40, 140, 70), 1.8);
        break;
    case siOpenDatabase:
        Cylinder(P, QRectF(3.5, 4.5, 12, 15), QColor(120, 160, 210));
        Arrow(P, QPointF(22, 8), QPointF(14, 8), Warm, 2);
        break;
    case siNewDatabase:
        Cylinder(P, QRectF(3.5, 5.5, 12, 15), QColor(120, 160, 210));
        P.setPen(QPen(QColor(230, 170, 20), 2.2, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(19, 2), QPointF(19, 10));
        P.drawLine(QPointF(15, 6), QPointF(23, 6));
        break;
    case siImport:
        Page(P, QRectF(9.5, 2.5, 12, 19));
        Arrow(P, QPointF(1, 12), QPointF(14, 12), QColor(40, 150, 60));
        break;
    case siConfiguration: {
        P.setPen(QPen(Ink, 1.2));
        P.setBrush(QColor(160, 170, 185));
        QPolygonF Gear;
        // Sixteen points at 22.5 degree steps, alternating between radius 10 and radius 7.5, give
        // an outline with eight points around (12, 12).
        for (int I = 0; I < 16; ++I) {
            const qreal A = I * M_PI / 8;
            const qreal R = (I % 2 == 0) ? 10 : 7.5;
            Gear << QPointF(12 + R * std::cos(A), 12 + R * std::sin(A));
        }
        P.drawPolygon(Gear);
        P.setBrush(Paper);
        // A Paper disc of radius 3.2 makes the hole in the middle.
        P.drawEllipse(QPointF(12, 12), 3.2, 3.2);
        break;
    }
    case siPreviousVersion:
        Page(P, QRectF(3.5, 2.5, 14, 19), QColor(240, 228, 200));
        Lines(P, 6, 8, 8, 4);
        Arrow(P, QPointF(23, 18), QPointF(14, 18), QColor(40, 150, 60), 2);
        break;
    case siCloseWindow:
        Window(P, QRectF(2.5, 3.5, 19, 17));
        P.setPen(QPen(QColor(200, 40, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(8, 10), QPointF(16, 18));
        P.drawLine(QPointF(16, 10), QPointF(8, 18));
        break;
    case siCascade:
        Window(P, QRectF(1.5, 1.5, 13, 11));
        Window(P, QRectF(5.5, 6.5, 13, 11));
        Window(P, QRectF(9.5, 11.5, 13, 11));
        break;
    case siTileVertically:
        Window(P, QRectF(1.5, 2.5, 10, 19));
        Window(P, QRectF(12.5, 2.5, 10, 19));
        break;
    case siTileHorizontally:
        Window(P, QRectF(1.5, 1.5, 21, 10));
        Window(P, QRectF(1.5, 12.5, 21, 10));
        break;
    // Each pair of arrows meets near the centre (12, 12): the arrows point outward for the
    // increase pictures and inward for the decrease pictures.
    case siIncreaseColumnWidth:
        Arrow(P, QPointF(12, 12), QPointF(2, 12), Accent);
        Arrow(P, QPointF(12, 12), QPointF(22, 12), Accent);
        break;
    case siDecreaseColumnWidth:
        Arrow(P, QPointF(1, 12), QPointF(10, 12), Accent);
        Arrow(P, QPointF(23, 12), QPointF(14, 12), Accent);
        break;
    case siIncreaseRowHeight:
        Arrow(P, QPointF(12, 12), QPointF(12, 2), Accent);
        Arrow(P, QPointF(12, 12), QPointF(12, 22), Accent);
        break;
    case siDecreaseRowHeight:
        Arrow(P, QPointF(12, 1), QPointF(12, 10), Accent);
        Arrow(P, QPointF(12, 23), QPointF(12, 14), Accent);
        break;
    case siFind:
        Magnifier(P, QPointF(10, 10), 6);
        break;
    case siFindAgain:
        Magnifier(P, QPointF(9, 9), 5.5);
        Arrow(P, QPointF(13, 21), QPointF(23, 21), Warm, 2);
        break;
    case siExport:
        Page(P, QRectF(2.5, 2.5, 12, 19));
        Arrow(P, QPointF(10, 12), QPointF(23, 12), Warm);
        break;
    case siWord:
        Page(P, QRectF(7.5, 2.5, 14, 19));
        Lines(P, 10, 8, 9, 4);
        Badge(P, QRectF(1, 7, 11, 11), QColor(40, 90, 170), QStringLiteral("W"));
        break;
    case siExcel:
        Grid(P, QRectF(7.5, 2.5, 14, 19), 5, 2);
        Badge(P, QRectF(1, 7, 11, 11), QColor(30, 120, 60), QStringLiteral("X"));
        break;
    case siText:
        Page(P, QRectF(5.5, 2.5, 14, 19));
        Lines(P, 8, 8, 9, 4);
        break;
    case siSaveAs:
        P.setPen(QPen(Ink, 1.2));
        P.setBrush(QColor(60, 90, 150));
        P.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        P.setBrush(Paper);
        P.drawRect(QRectF(7.5, 3.5, 9, 6));
        P.setBrush(QColor(200, 210, 225));
        P.drawRect(QRectF(6.5, 13.5, 11, 7));
        break;
    case siFontStyles: {
        QFont F(P.font().family());
        F.setPixelSize(15);
        F.setBold(true);
        P.setFont(F);
        P.setPen(Ink);
        P.drawText(QRectF(0, 0, 14, 20), Qt::AlignCenter, QStringLiteral("A"));
        F.setItalic(true);
        F.setBold(false);
        P.setFont(F);
        P.setPen(QColor(190, 40, 40));
        P.drawText(QRectF(10, 4, 14, 20), Qt::AlignCenter, QStringLiteral("a"));
        break;
    }
    case siPrint:
        Page(P, QRectF(6.5, 1.5, 11, 9));
        P.setPen(QPen(Ink, 1.2));
        P.setBrush(QColor(150, 160, 175));
        P.drawRoundedRect(QRectF(1.5, 9.5, 21, 9), 2, 2);
        Page(P, QRectF(6.5, 15.5, 11, 7));
        Lines(P, 8.5, 18, 7, 2);
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(60, 180, 80));
        P.drawEllipse(QRectF(18, 11.5, 2.5, 2.5));
        break;
    case siRefresh: {
        P.setPen(QPen(QColor(40, 140, 70), 2.4, Qt::SolidLine, Qt::RoundCap));
        P.setBrush(Qt::NoBrush);
        const QRectF Ring(4, 4, 16, 16);
        // drawArc angles are in sixteenths of a degree. The two 140 degree arcs start at 30 and
        // 210 degrees, which leaves 40 degree gaps on the left and right where the two arrowhead
        // triangles sit.
        P.drawArc(Ring, 30 * 16, 140 * 16);
        P.drawArc(Ring, 210 * 16, 140 * 16);
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(40, 140, 70));
        P.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(9, 10), QPointF(3.5, 14)}));
        P.drawPolygon(QPolygonF({QPointF(21, 16), QPointF(15, 14), QPointF(20.5, 10)}));
        break;
    }
    case siCopy:
        Page(P, QRectF(2.5, 2.5, 12, 15));
        Lines(P, 4.5, 8, 7, 3);
        Page(P, QRectF(9.5, 6.5, 12, 15));
        Lines(P, 11.5, 12, 7, 3);
        break;
    case siCut:
        P.setPen(QPen(Ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(7, 2), QPointF(15.5, 15));
        P.drawLine(QPointF(17, 2), QPointF(8.5, 15));
        P.setPen(QPen(QColor(190, 40, 40), 2));
        P.setBrush(Qt::NoBrush);
        P.drawEllipse(QRectF(3, 14.5, 7, 7));
        P.drawEllipse(QRectF(14, 14.5, 7, 7));
        break;
    case siPaste:
        P.setPen(QPen(Ink, 1.2));
        P.setBrush(QColor(170, 120, 70));
        P.drawRoundedRect(QRectF(2.5, 3.5, 15, 19), 2, 2);
        P.setBrush(QColor(200, 205, 215));
        P.drawRoundedRect(QRectF(6.5, 1.5, 7, 4), 1, 1);
        Page(P, QRectF(10.5, 8.5, 11, 14));
        Lines(P, 12.5, 13, 6, 3);
        break;
    default:
        P.setPen(QPen(Ink, 1.2));
        P.setBrush(Paper);
        P.drawEllipse(QRectF(5, 5, 14, 14));
        break;
    }
}

QPixmap DrawProgramPicture(int Side)
{
    QPixmap Pix(Side, Side);
    // Starts transparent so that whatever lies beneath shows through the rounded corners of the
    // tile.
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    // Everything below is laid out on a 64 by 64 grid; for example, Side 16 scales by 0.25, so the
    // 60 unit tile becomes 15 pixels.
    P.scale(Side / 64.0, Side / 64.0);
    QLinearGradient G(0, 0, 64, 64);
    G.setColorAt(0, QColor(52, 120, 196));
    G.setColorAt(1, QColor(24, 64, 128));
    P.setPen(Qt::NoPen);
    P.setBrush(G);
    P.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    P.setBrush(QColor(255, 255, 255, 235));
    // Draws two overlapping rounded cards, each with its two letters drawn centred in the same
    // rectangle.
    P.drawRoundedRect(QRectF(11, 14, 30, 22), 4, 4);
    P.setBrush(QColor(255, 196, 72));
    P.drawRoundedRect(QRectF(24, 28, 30, 22), 4, 4);
    QFont F;
    F.setBold(true);
    F.setPixelSize(15);
    P.setFont(F);
    P.setPen(QColor(24, 64, 128));
    P.drawText(QRectF(11, 14, 30, 22), Qt::AlignCenter, QStringLiteral("Aa"));
    P.setPen(QColor(90, 50, 0));
    P.drawText(QRectF(24, 28, 30, 22), Qt::AlignCenter, QStringLiteral("Ωω"));
    return Pix;
}

} // namespace

namespace {

// A disabled picture: grey by the mean of its components, then faded towards the
// window colour the way the style draws every disabled icon.
QPixmap DisabledPicture(const QImage &Image)
{
    QStyleOption Option;
    Option.palette = QApplication::palette();
    return QApplication::style()->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(GreyImage(Image)), &Option);
}

} // namespace

QIcon StripIcon(int Index)
{
    // Each index is drawn once and kept for the life of the process, so later calls return the
    // cached icon.
    static QHash<int, QIcon> Cache;
    const auto It = Cache.constFind(Index);
    if (It != Cache.constEnd())
        return *It;
    QImage Image(24, 24, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    {
        QPainter P(&Image);
        P.setRenderHint(QPainter::Antialiasing);
        Draw(P, Index);
    }
    QIcon Icon;
    // The same drawing serves the normal and active states; only the disabled state gets its own
    // grey picture.
    Icon.addPixmap(QPixmap::fromImage(Image), QIcon::Normal);
    Icon.addPixmap(QPixmap::fromImage(Image), QIcon::Active);
    Icon.addPixmap(DisabledPicture(Image), QIcon::Disabled);
    Cache.insert(Index, Icon);
    return Icon;
}

QIcon ProgramIcon()
{
    static QIcon Icon;
    // Built on the first call: six pixmaps from 16 to 128 pixels let QIcon pick the closest size.
    if (Icon.isNull()) {
        for (int Side : {16, 24, 32, 48, 64, 128})
            Icon.addPixmap(DrawProgramPicture(Side));
    }
    return Icon;
}

QPixmap SplashPicture(const QSize &Size)
{
    // No transparent fill is needed here, because the gradient covers the whole rectangle.
    QPixmap Pix(Size);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    QLinearGradient G(0, 0, Size.width(), Size.height());
    G.setColorAt(0, QColor(24, 64, 128));
    G.setColorAt(1, QColor(52, 120, 196));
    P.fillRect(Pix.rect(), G);
    // The 128 pixel program picture is centred vertically at x 28, leaving the text area to start
    // at x 176.
    P.drawPixmap(28, (Size.height() - 128) / 2, DrawProgramPicture(128));
    QFont Title;
    Title.setPixelSize(40);
    Title.setBold(true);
    P.setFont(Title);
    P.setPen(Qt::white);
    // The text area ends 14 pixels before the right edge. Cutting 40 pixels off the bottom for the
    // title, or off the top for the subtitle, centres them 20 pixels above and 20 pixels below the
    // middle.
    const QRect TextArea(176, 0, Size.width() - 190, Size.height());
    P.drawText(TextArea.adjusted(0, 0, 0, -40), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quovadrel UE"));
    QFont Sub;
    Sub.setPixelSize(15);
    P.setFont(Sub);
    P.setPen(QColor(220, 232, 248));
    // The subtitle contains a newline, so its two lines are centred together about that point.
    P.drawText(TextArea.adjusted(0, 40, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Multilingual Glossaries\nVersion ") + QStringLiteral(QUOVADREL_VERSION_STRING));
    return Pix;
}
