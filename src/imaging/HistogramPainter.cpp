/*
 * Draws the luma histogram as one filled outline over a translucent black panel, with an optional
 * warning strip. Each pixel column takes the tallest of the bins it covers, so narrow peaks
 * survive a box narrower than 256 pixels.
 */
#include "imaging/HistogramPainter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void PaintHistogram(QPainter& painter, const QRect& box, const TFrameHistogram& histogram, bool clipped)
{
    painter.save();
    painter.fillRect(box, QColor(0, 0, 0, 160));
    const auto& bins = histogram.Luma;
    // The tallest bin short of the ends sets the scale: a black border or a
    // burnt-out area would flatten the rest.
    std::uint32_t top = 1;
    // Only bins 1 to 254 set the scale; starting at 1 keeps an empty histogram from dividing by
    // zero.
    for (int v = 1; v < 255; ++v)
        top = std::max(top, bins[v]);
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    const int columns = box.width();
    for (int c = 0; c < columns; ++c) {
        // Column c covers the values from c*256/columns up to where the next column starts, at
        // least one value; with 512 columns neighbouring columns share a value.
        const int v0 = c * 256 / columns, v1 = std::max(v0 + 1, (c + 1) * 256 / columns);
        std::uint32_t n = 0;
        for (int v = v0; v < v1; ++v)
            n = std::max(n, bins[v]);
        // Two pixels of panel stay free at the top; end bins taller than the scale are clamped to
        // full height.
        const double h = std::min(1.0, static_cast<double>(n) / top) * (box.height() - 2);
        path.lineTo(box.left() + c, box.bottom() - h);
    }
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 230, 230, 220));
    painter.drawPath(path);
    if (clipped)
        painter.fillRect(QRect(box.right() - 2, box.top(), 3, box.height()),
                         QColor(kClippedWarningColour.Red, kClippedWarningColour.Green, kClippedWarningColour.Blue));
    painter.restore();
}
