/*
 * Supplies the toolbar icon for an action name. A few names map to the current style's standard
 * icons. The rest are painted at run time by Drawn, which hands each lambda a painter over a
 * transparent 32-pixel square with a 2-pixel ink pen and no brush, so every coordinate below is in
 * that grid. Arrow, Picture, Magnifier and Rotation are shared figures that several icons combine.
 * Names are compared in turn and the first match wins.
 */
#include "shell/ToolIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <functional>

namespace {

// One pixmap per drawn icon; QIcon scales it for other sizes.
constexpr int Size = 32;
const QColor Ink(40, 40, 40);
const QColor Accent(30, 110, 200);

QIcon Drawn(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(Size, Size);
    // A new pixmap holds undefined pixels, so it is cleared to transparent before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every lambda starts from this pen and the painter's default empty brush; changes it makes
    // last only for its own icon.
    p.setPen(QPen(Ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(p);
    return QIcon(pixmap);
}

void Arrow(QPainter& p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    // Reversed so both head strokes start at the tip and run back along the shaft, 6 pixels long
    // and 30 degrees off it; a shaft from (16,13) to (16,3) gets heads ending near (13,8.2) and
    // (19,8.2).
    const QLineF line(to, from);
    QLineF a = line;
    a.setLength(6);
    a.setAngle(line.angle() + 30);
    QLineF b = line;
    b.setLength(6);
    b.setAngle(line.angle() - 30);
    p.drawLine(a);
    p.drawLine(b);
}

void Picture(QPainter& p, const QRectF& r)
{
    // save and restore keep the brush and pen changes from reaching the caller's later strokes.
    p.save();
    p.setBrush(QColor(220, 235, 250));
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 150, 70));
    QPainterPath hill;
    // A triangle inset by one pixel: from the bottom-left corner up to a peak 40% across and 45%
    // down, then to the bottom-right corner.
    hill.moveTo(r.left() + 1, r.bottom() - 1);
    hill.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45);
    hill.lineTo(r.right() - 1, r.bottom() - 1);
    p.drawPath(hill);
    p.restore();
}

void Magnifier(QPainter& p, const QString& sign)
{
    // The lens is centred on (13,13) with radius 9; the sign strokes below are placed around that
    // centre.
    p.drawEllipse(QRectF(4, 4, 18, 18));
    p.setPen(QPen(Ink, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    p.setPen(QPen(Accent, 2));
    if (sign == "+" || sign == "-")
        p.drawLine(QPointF(9, 13), QPointF(17, 13));
    if (sign == "+")
        p.drawLine(QPointF(13, 9), QPointF(13, 17));
    if (sign == "all")
        p.drawRect(QRectF(9, 9, 8, 8));
    if (sign == "1") {
        QFont f = p.font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(4, 4, 18, 18), Qt::AlignCenter, QStringLiteral("1:1"));
    }
}

void Rotation(QPainter& p, bool clockwise)
{
    // Angles are in sixteenths of a degree, and positive spans run counter-clockwise. With
    // clockwise set, the arc starts at 3 o'clock and sweeps counter-clockwise to 6 o'clock;
    // otherwise it starts at 9 o'clock and sweeps clockwise to 6 o'clock. The head sits on the
    // starting end, pointing down, so it shows travel against the sweep.
    p.drawArc(QRectF(6, 6, 20, 20), clockwise ? 0 : 180 * 16, 270 * 16 * (clockwise ? 1 : -1));
    if (clockwise)
        Arrow(p, QPointF(26, 16), QPointF(26, 20));
    else
        Arrow(p, QPointF(6, 16), QPointF(6, 20));
}

} // namespace

QIcon ToolIcon(const QString& name)
{
    // Standard icons come from the application style and change with it.
    QStyle* style = QApplication::style();
    if (name == "acFileOpen")
        return style->standardIcon(QStyle::SP_DialogOpenButton);
    if (name == "acFileSave")
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    if (name == "acFileInfo")
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    if (name == "acFileExit")
        return style->standardIcon(QStyle::SP_DialogCloseButton);
    if (name == "acHelpContents")
        return style->standardIcon(QStyle::SP_DialogHelpButton);
    // Print and print setup share one picture: a sheet going in, the body, a sheet coming out.
    if (name == "acFilePrint" || name == "acFilePrintSetup")
        return Drawn([](QPainter& p) {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(9, 3, 14, 10));
            p.setBrush(QColor(180, 180, 180));
            p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(9, 19, 14, 10));
        });
    if (name == "acEditUndo")
        return Drawn([](QPainter& p) {
            // The span is negative, so the arc runs clockwise from 12 o'clock; the arrow along the
            // top points left.
            p.drawArc(QRectF(8, 8, 18, 16), 90 * 16, -200 * 16);
            Arrow(p, QPointF(17, 8), QPointF(7, 8));
        });
    if (name == "acEditCopy")
        return Drawn([](QPainter& p) {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4, 4, 15, 19));
            // Drawn second with a white fill, the front sheet hides the part of the first that it
            // overlaps.
            p.drawRect(QRectF(12, 10, 15, 19));
        });
    if (name == "acEditPaste")
        return Drawn([](QPainter& p) {
            p.setBrush(QColor(200, 160, 100));
            p.drawRoundedRect(QRectF(5, 5, 20, 24), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(11, 3, 8, 5));
            p.drawRect(QRectF(13, 13, 15, 16));
        });
    if (name == "acCapture")
        return Drawn([](QPainter& p) {
            p.setBrush(QColor(90, 90, 90));
            p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
            p.drawRect(QRectF(10, 5, 10, 5));
            p.setBrush(QColor(150, 200, 250));
            p.drawEllipse(QRectF(10, 12, 12, 12));
        });
    if (name == "acEditSelect" || name == "acEditSelectAll")
        return Drawn([](QPainter& p) {
            p.setPen(QPen(Ink, 2, Qt::DashLine));
            p.drawRect(QRectF(5, 7, 22, 18));
        });
    if (name == "acEditFlip")
        return Drawn([](QPainter& p) {
            // A dashed accent axis across the middle with an arrow leading away from it on each
            // side; the mirror icon below turns the same figure upright.
            p.setPen(QPen(Accent, 2, Qt::DashLine));
            p.drawLine(QPointF(3, 16), QPointF(29, 16));
            p.setPen(QPen(Ink, 2));
            Arrow(p, QPointF(16, 13), QPointF(16, 3));
            Arrow(p, QPointF(16, 19), QPointF(16, 29));
        });
    if (name == "acEditMirror")
        return Drawn([](QPainter& p) {
            p.setPen(QPen(Accent, 2, Qt::DashLine));
            p.drawLine(QPointF(16, 3), QPointF(16, 29));
            p.setPen(QPen(Ink, 2));
            Arrow(p, QPointF(13, 16), QPointF(3, 16));
            Arrow(p, QPointF(19, 16), QPointF(29, 16));
        });
    if (name == "acEditRotate90")
        return Drawn([](QPainter& p) { Rotation(p, false); });
    if (name == "acEditRotate270")
        return Drawn([](QPainter& p) { Rotation(p, true); });
    if (name == "acEditCrop")
        return Drawn([](QPainter& p) {
            p.drawPolyline(QPolygonF({QPointF(9, 3), QPointF(9, 23), QPointF(29, 23)}));
            p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(23, 9), QPointF(23, 29)}));
        });
    if (name == "acEditResize")
        return Drawn([](QPainter& p) {
            Picture(p, QRectF(3, 15, 12, 12));
            // A small picture at the bottom left, with an arrow growing from it to the top right.
            Arrow(p, QPointF(14, 16), QPointF(28, 4));
        });
    if (name == "acEditColorBalance")
        return Drawn([](QPainter& p) {
            p.setPen(Qt::NoPen);
            // Multiply darkens where the discs overlap, so each overlap shows a mix of two or
            // three colours.
            p.setCompositionMode(QPainter::CompositionMode_Multiply);
            p.setBrush(QColor(255, 80, 80));
            p.drawEllipse(QRectF(3, 3, 17, 17));
            p.setBrush(QColor(80, 220, 80));
            p.drawEllipse(QRectF(12, 3, 17, 17));
            p.setBrush(QColor(80, 120, 255));
            p.drawEllipse(QRectF(7.5, 12, 17, 17));
        });
    if (name == "acEditContrast")
        return Drawn([](QPainter& p) {
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(5, 5, 22, 22));
            p.setBrush(Ink);
            // A pie from 12 o'clock spanning 180 degrees counter-clockwise fills the left half
            // with ink over the white disc.
            p.drawPie(QRectF(5, 5, 22, 22), 90 * 16, 180 * 16);
        });
    if (name == "acShowZoomMinus")
        return Drawn([](QPainter& p) { Magnifier(p, "-"); });
    if (name == "acShowZoomPlus")
        return Drawn([](QPainter& p) { Magnifier(p, "+"); });
    if (name == "acShowZoomAll")
        return Drawn([](QPainter& p) { Magnifier(p, "all"); });
    if (name == "acShowZoom")
        return Drawn([](QPainter& p) { Magnifier(p, "1"); });
    if (name == "acShowPreview")
        return Drawn([](QPainter& p) {
            p.setBrush(QColor(235, 235, 235));
            p.drawRect(QRectF(3, 5, 26, 22));
            Picture(p, QRectF(6, 8, 9, 12));
        });
    // The camera panel's commands.
    if (name == "acConnect")
        return Drawn([](QPainter& p) {
            p.drawLine(QPointF(3, 16), QPointF(10, 16));
            p.setBrush(QColor(180, 180, 180));
            p.drawRoundedRect(QRectF(10, 10, 8, 12), 2, 2);
            p.drawLine(QPointF(18, 13), QPointF(24, 13));
            p.drawLine(QPointF(18, 19), QPointF(24, 19));
            p.setPen(QPen(Accent, 2));
            p.drawLine(QPointF(26, 8), QPointF(29, 5));
            p.drawLine(QPointF(26, 24), QPointF(29, 27));
        });
    if (name == "acLCD")
        return Drawn([](QPainter& p) {
            p.setBrush(QColor(60, 60, 60));
            p.drawRoundedRect(QRectF(3, 6, 26, 18), 2, 2);
            Picture(p, QRectF(6, 9, 20, 12));
            p.drawLine(QPointF(12, 28), QPointF(20, 28));
        });
    if (name == "acRefreshLCD")
        return Drawn([](QPainter& p) {
            p.setPen(QPen(Accent, 2, Qt::SolidLine, Qt::RoundCap));
            // Starting at 60 degrees and spanning 280, the arc leaves an 80-degree gap around 2 to
            // 3 o'clock; the arrowhead sits at the arc's 60-degree end.
            p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
            p.setPen(QPen(Accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            Arrow(p, QPointF(20, 4), QPointF(22, 8));
        });
    if (name == "acDeleteCard")
        return Drawn([](QPainter& p) {
            p.setBrush(QColor(230, 200, 90));
            p.drawPolygon(QPolygonF({QPointF(7, 3), QPointF(21, 3), QPointF(25, 7), QPointF(25, 29), QPointF(7, 29)}));
            p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(11, 12), QPointF(21, 24));
            p.drawLine(QPointF(21, 12), QPointF(11, 24));
        });
    if (name == "acSetup")
        return Drawn([](QPainter& p) {
            // Three slider tracks at x = 8, 16 and 24; each knob's top is 8 + 6 * ((2i) % 3), so
            // 8, 20 and 14 for i = 0, 1, 2, staggering the knobs.
            for (int i = 0; i < 3; ++i) {
                const double x = 8 + 8 * i;
                p.drawLine(QPointF(x, 4), QPointF(x, 28));
                p.setBrush(Accent);
                p.drawRect(QRectF(x - 3, 8 + 6 * ((i * 2) % 3), 6, 5));
            }
        });
    if (name == "acStandard")
        return Drawn([](QPainter& p) {
            p.setBrush(QColor(200, 200, 200));
            p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(10, 12, 12, 12));
        });
    if (name == "acMicroscope")
        return Drawn([](QPainter& p) {
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(QRectF(12, 3, 6, 15));
            p.drawLine(QPointF(15, 18), QPointF(15, 22));
            // From 6 o'clock the arc sweeps 150 degrees counter-clockwise, bending up on the right
            // of the tube.
            p.drawArc(QRectF(10, 6, 16, 22), -90 * 16, 150 * 16);
            p.drawLine(QPointF(5, 28), QPointF(27, 28));
            p.setPen(QPen(Accent, 2));
            p.drawLine(QPointF(9, 23), QPointF(21, 23));
        });
    if (name == "acMakro")
        return Drawn([](QPainter& p) {
            p.setBrush(QColor(240, 150, 190));
            for (int i = 0; i < 5; ++i) {
                p.save();
                // Each petal is an ellipse just above the point (16,13), turned by a further 72
                // degrees per step, so five steps close the circle.
                p.translate(16, 13);
                p.rotate(72 * i);
                p.drawEllipse(QRectF(-3, -10, 6, 9));
                p.restore();
            }
            p.setBrush(QColor(250, 210, 60));
            p.drawEllipse(QRectF(13, 10, 6, 6));
            p.setPen(QPen(QColor(70, 150, 70), 2));
            p.drawLine(QPointF(16, 20), QPointF(16, 30));
        });
    if (name == "acUser")
        return Drawn([](QPainter& p) {
            p.setBrush(QColor(200, 200, 200));
            p.drawEllipse(QRectF(10, 3, 12, 12));
            // The upper half of a circle centred at (16,28) gives the shoulders under the head.
            p.drawChord(QRectF(5, 17, 22, 22), 0, 180 * 16);
        });
    if (name == "acFullscreen" || name == "acFullscreenReturn")
        return Drawn([name](QPainter& p) {
            const bool out = name == "acFullscreen";
            // Each pair holds a corner and a point 8 pixels inward along the diagonal.
            const QPointF corners[4][2] = {{{4, 4}, {12, 12}}, {{28, 4}, {20, 12}}, {{4, 28}, {12, 20}}, {{28, 28}, {20, 20}}};
            // For acFullscreen each arrow runs from the inner point out to the corner; the return
            // icon reverses them to point inward.
            for (const auto& c : corners)
                Arrow(p, out ? c[1] : c[0], out ? c[0] : c[1]);
        });
    if (name == "acFocusAid")
        return Drawn([](QPainter& p) {
            // A focus target: brackets and a sharp cross.
            for (const QPointF& c : {QPointF(4, 4), QPointF(28, 4), QPointF(4, 28), QPointF(28, 28)}) {
                // The bracket arms point inward: a corner left of centre gets dx = +6 and one
                // right of it -6, and likewise for dy.
                const double dx = c.x() < 16 ? 6 : -6, dy = c.y() < 16 ? 6 : -6;
                p.drawLine(c, c + QPointF(dx, 0));
                p.drawLine(c, c + QPointF(0, dy));
            }
            p.setPen(QPen(Accent, 2));
            p.drawLine(QPointF(16, 10), QPointF(16, 22));
            p.drawLine(QPointF(10, 16), QPointF(22, 16));
        });
    if (name == "acExposureAid" || name == "acShowExposure")
        return Drawn([](QPainter& p) {
            // A histogram running into the right edge.
            p.setBrush(QColor(200, 200, 200));
            // The outline rises to a hump near the middle, climbs again at the right edge, then
            // closes along the bottom.
            QPainterPath path(QPointF(3, 27));
            path.cubicTo(QPointF(10, 26), QPointF(12, 8), QPointF(18, 12));
            path.cubicTo(QPointF(22, 15), QPointF(25, 20), QPointF(29, 6));
            path.lineTo(29, 27);
            path.closeSubpath();
            p.drawPath(path);
            // Filled after the curve, the magenta bar covers its right end; fillRect draws no
            // outline.
            p.fillRect(QRectF(26, 4, 4, 23), QColor(230, 0, 230));
        });
    if (name == "acStack")
        return Drawn([](QPainter& p) {
            // Slices of a focus series, the front one sharp.
            p.setBrush(QColor(215, 215, 215));
            // Each slice lies 3 pixels left of and 6 below the one before it and is painted over
            // it, so the third, at (4,16), is in front.
            for (int i = 0; i < 3; ++i)
                p.drawRect(QRectF(10 - 3 * i, 4 + 6 * i, 18, 12));
            p.setPen(QPen(Accent, 2));
            p.drawLine(QPointF(8, 22), QPointF(18, 22));
        });
    if (name == "acRecord")
        return Drawn([](QPainter& p) {
            // A specimen label with its lines and a barcode.
            p.setBrush(QColor(250, 245, 220));
            p.drawRect(QRectF(4, 6, 24, 20));
            p.drawLine(QPointF(8, 11), QPointF(24, 11));
            p.drawLine(QPointF(8, 15), QPointF(20, 15));
            for (int x : {8, 10, 13, 14, 17, 20, 22})
                p.drawLine(QPointF(x, 19), QPointF(x, 23));
        });
    // A default QIcon is null, so an unknown name gets no picture.
    return {};
}
