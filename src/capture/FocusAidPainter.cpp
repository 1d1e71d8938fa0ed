#include "capture/FocusAidPainter.h"

#include "capture/FocusAidLayout.h"
#include "capture/RegionDrag.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QRect ToQRect(const TPixelRect& r)
{
    return {r.Left, r.Top, r.Width, r.Height};
}

const QColor kPanel(0, 0, 0, 160);

void PaintRegion(QPainter& painter, QSize surface, const TFocusAidResult* result, const TFocusAid& aid, TPixelRect dragging)
{
    if (!result)
        return;
    const TPixelRect frameRect =
        dragging.Empty() ? FocusRegion(aid.Settings().Region, result->Width, result->Height) : dragging;
    const TPixelRect r = FrameToSurface(frameRect, surface.width(), surface.height(), result->Width, result->Height);
    if (r.Empty())
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 180), 3));
    painter.drawRect(ToQRect(r));
    painter.setPen(QPen(dragging.Empty() ? QColor(255, 255, 255) : QColor(255, 220, 0), 1, Qt::DashLine));
    painter.drawRect(ToQRect(r));
}

void PaintMeter(QPainter& painter, const QRect& box, const TFocusAidResult& result, const TBestSharpness& best)
{
    painter.fillRect(box, kPanel);
    const QRect text = box.adjusted(6, 2, -6, -box.height() / 2);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(std::max(9, text.height() - 1));
    painter.setFont(font);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::number(result.Sharpness, 'f', 0));
    if (best.HasValue())
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("▲ %1").arg(best.Best(), 0, 'f', 0));
    const QRect bar = box.adjusted(6, box.height() / 2 + 2, -6, -4);
    painter.fillRect(bar, QColor(60, 60, 60));
    const double fill = MeterFill(result.Sharpness, best.Best());
    painter.fillRect(QRect(bar.left(), bar.top(), static_cast<int>(bar.width() * fill), bar.height()), QColor(90, 200, 90));
    const int mark = bar.left() + static_cast<int>(bar.width() * kBestMarkAt);
    painter.fillRect(QRect(mark - 1, bar.top() - 2, 3, bar.height() + 4), QColor(255, 220, 0));
}

void PaintLoupe(QPainter& painter, const QRect& box, const TFocusAidResult& result)
{
    const TFrameImage& loupe = result.Loupe;
    if (loupe.Width == 0 || loupe.BytesPerPixel != 4)
        return;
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

void PaintHistogram(QPainter& painter, const QRect& box, const TFocusAidResult& result)
{
    painter.fillRect(box, kPanel);
    const auto& bins = result.Histogram.Luma;
    // The tallest bin below the ends sets the scale: a black border or a
    // burnt-out area would flatten the rest.
    std::uint32_t top = 1;
    for (int v = 1; v < 255; ++v)
        top = std::max(top, bins[v]);
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    const int columns = box.width();
    for (int c = 0; c < columns; ++c) {
        const int v0 = c * 256 / columns, v1 = std::max(v0 + 1, (c + 1) * 256 / columns);
        std::uint32_t n = 0;
        for (int v = v0; v < v1; ++v)
            n = std::max(n, bins[v]);
        const double h = std::min(1.0, static_cast<double>(n) / top) * (box.height() - 2);
        path.lineTo(box.left() + c, box.bottom() - h);
    }
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 230, 230, 220));
    painter.drawPath(path);
    if (result.ClippedCount) {
        // The warning colour down the right edge: some of the picture is burnt out.
        painter.fillRect(QRect(box.right() - 2, box.top(), 3, box.height()), QColor(255, 0, 255));
    }
}

} // namespace

void PaintFocusAid(QPainter& painter, QSize surface, const TFocusAid& aid, TPixelRect dragging)
{
    const TFocusAidResult* result = aid.Result();
    const TFocusAidSettings& s = aid.Settings();
    painter.save();
    if (result && !result->Overlay.empty()) {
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
    if (result && result->Focus && !layout.Meter.Empty())
        PaintMeter(painter, ToQRect(layout.Meter), *result, aid.Best());
    if (result && result->Focus && !layout.Loupe.Empty())
        PaintLoupe(painter, ToQRect(layout.Loupe), *result);
    if (result && result->Exposure && !layout.Histogram.Empty())
        PaintHistogram(painter, ToQRect(layout.Histogram), *result);
    painter.restore();
}
