/*
 * Paints the aids over the video in one pass between save and restore. The frame-sized tint is
 * stretched over the whole surface, then the focus region's outline is drawn. The meter, loupe and
 * histogram are then drawn in the rectangles FocusAidLayout gives, each only when the newest
 * result carries that kind of measurement.
 */
#include "capture/FocusAidPainter.h"

#include "capture/FocusAidLayout.h"
#include "capture/RegionDrag.h"
#include "imaging/HistogramPainter.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

QRect ToQRect(const TPixelRect& r)
{
    return {r.Left, r.Top, r.Width, r.Height};
}

// A translucent black background keeps white text readable over any picture.
const QColor kPanel(0, 0, 0, 160);

void PaintRegion(QPainter& painter, QSize surface, const TFocusAidResult* result, const TFocusAid& aid, TPixelRect dragging)
{
    // Without a result there is no frame size to map the region onto the surface.
    if (!result)
        return;
    // While dragging, the dragged rectangle is shown. Otherwise the region comes from the settings
    // through FocusRegion.
    const TPixelRect frameRect =
        dragging.Empty() ? FocusRegion(aid.Settings().Region, result->Width, result->Height) : dragging;
    const TPixelRect r = FrameToSurface(frameRect, surface.width(), surface.height(), result->Width, result->Height);
    if (r.Empty())
        return;
    painter.setBrush(Qt::NoBrush);
    // A wide dark stroke under a thin dashed one keeps the outline visible on both light and dark
    // video. It is yellow while dragging.
    painter.setPen(QPen(QColor(0, 0, 0, 180), 3));
    painter.drawRect(ToQRect(r));
    painter.setPen(QPen(dragging.Empty() ? QColor(255, 255, 255) : QColor(255, 220, 0), 1, Qt::DashLine));
    painter.drawRect(ToQRect(r));
}

void PaintMeter(QPainter& painter, const QRect& box, const TFocusAidResult& result, const TBestSharpness& best)
{
    painter.fillRect(box, kPanel);
    // The top half of the box holds the figures and the bottom half holds the bar.
    const QRect text = box.adjusted(6, 2, -6, -box.height() / 2);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // The font is at least 9 pixels even in a short box.
    font.setPixelSize(std::max(9, text.height() - 1));
    painter.setFont(font);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::number(result.Sharpness, 'f', 0));
    if (best.HasValue())
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("▲ %1").arg(best.Best(), 0, 'f', 0));
    const QRect bar = box.adjusted(6, box.height() / 2 + 2, -6, -4);
    painter.fillRect(bar, QColor(60, 60, 60));
    const double fill = MeterFill(result.Sharpness, best.Best());
    painter.fillRect(QRect(bar.left(), bar.top(), static_cast<int>(bar.width() * fill), bar.height()), QColor(90, 200, 90));
    // The mark stays at the fixed fraction. For example, a 220-wide box gives a 208-wide bar with
    // the mark 166 pixels in.
    const int mark = bar.left() + static_cast<int>(bar.width() * kBestMarkAt);
    painter.fillRect(QRect(mark - 1, bar.top() - 2, 3, bar.height() + 4), QColor(255, 220, 0));
}

void PaintLoupe(QPainter& painter, const QRect& box, const TFocusAidResult& result)
{
    const TFrameImage& loupe = result.Loupe;
    // Only 4-byte pixels can be wrapped as RGB32.
    if (loupe.Width == 0 || loupe.BytesPerPixel != 4)
        return;
    // The QImage wraps the result's pixels without copying, so it is used only while result is
    // alive.
    const QImage image(loupe.Pixels.data(), loupe.Width, loupe.Height, static_cast<qsizetype>(loupe.Width) * 4,
                       QImage::Format_RGB32);
    // Pixel for pixel: a smaller box shows the middle of the enlargement.
    const QRect source((loupe.Width - box.width()) / 2, (loupe.Height - box.height()) / 2, box.width(), box.height());
    painter.fillRect(box, Qt::black);
    painter.drawImage(box.topLeft(), image, source.intersected(image.rect()));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
}

} // namespace

void PaintFocusAid(QPainter& painter, QSize surface, const TFocusAid& aid, TPixelRect dragging, bool tint)
{
    const TFocusAidResult* result = aid.Result();
    const TFocusAidSettings& s = aid.Settings();
    painter.save();
    // The tint is drawn only when asked for and when the result has an overlay, which is
    // frame-sized with 4 bytes per pixel.
    if (tint && result && !result->Overlay.empty()) {
        const QImage tint(reinterpret_cast<const uchar*>(result->Overlay.data()), result->Width, result->Height,
                          static_cast<qsizetype>(result->Width) * 4, QImage::Format_ARGB32_Premultiplied);
        // Nearest pixels: a smoothed tint would blur the edges it marks.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(QPoint(0, 0), surface), tint);
    }
    if (s.Focus)
        PaintRegion(painter, surface, result, aid, dragging);
    const TFocusAidLayout layout =
        FocusAidLayout(surface.width(), surface.height(), s.Focus, s.Exposure, s.LoupeFactor ? s.LoupeSide : 0);
    // The meter and loupe need a focus measurement, and the histogram needs an exposure one. The
    // histogram also flags clipping when any pixels were clipped.
    if (result && result->Focus && !layout.Meter.Empty())
        PaintMeter(painter, ToQRect(layout.Meter), *result, aid.Best());
    if (result && result->Focus && !layout.Loupe.Empty())
        PaintLoupe(painter, ToQRect(layout.Loupe), *result);
    if (result && result->Exposure && !layout.Histogram.Empty())
        PaintHistogram(painter, ToQRect(layout.Histogram), result->Histogram, result->ClippedCount > 0);
    painter.restore();
}
