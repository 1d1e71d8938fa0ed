/*
 * Places the readouts in a fixed order: meter, then histogram, then loupe. Each is kept clear of
 * those placed before it, and any that does not fit is left empty. MeterFill turns a sharpness
 * figure into a bar fraction relative to the best value.
 */
#include "capture/FocusAidLayout.h"

#include <algorithm>

namespace {

bool Fits(const TPixelRect& r, int width, int height)
{
    // A rectangle fits when it lies wholly inside the surface.
    return r.Left >= 0 && r.Top >= 0 && r.Left + r.Width <= width && r.Top + r.Height <= height;
}

bool Overlap(const TPixelRect& a, const TPixelRect& b)
{
    // An empty rectangle never overlaps anything.
    return !a.Empty() && !b.Empty() && a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
           b.Top < a.Top + a.Height;
}

} // namespace

TFocusAidLayout FocusAidLayout(int width, int height, bool focus, bool exposure, int loupeSide)
{
    TFocusAidLayout l;
    const int m = kAidMargin;
    if (focus) {
        // The meter shrinks with a narrow surface, but is dropped below half its full width. For
        // example, width 200 gives 184 and keeps it, while width 120 gives 104, under 110, and
        // drops it.
        const int w = std::min(kMeterWidth, width - 2 * m);
        l.Meter = {m, height - m - kMeterHeight, w, kMeterHeight};
        if (w < kMeterWidth / 2 || !Fits(l.Meter, width, height))
            l.Meter = {};
    }
    if (exposure) {
        l.Histogram = {width - m - kHistogramWidth, height - m - kHistogramHeight, kHistogramWidth, kHistogramHeight};
        // When the two collide, the histogram moves to the left edge, just above the meter.
        if (Overlap(l.Histogram, l.Meter))
            l.Histogram.Top = l.Meter.Top - m - kHistogramHeight, l.Histogram.Left = m;
        if (!Fits(l.Histogram, width, height) || Overlap(l.Histogram, l.Meter))
            l.Histogram = {};
    }
    if (focus && loupeSide > 0) {
        // Never more than half the surface either way: the video stays in view.
        int side = std::min({loupeSide, width / 2 - m, height / 2 - m});
        // The lowest free line is the top of whichever bottom readout sits higher, or the full
        // height when there is none.
        const int bottomFree = std::min(l.Meter.Empty() ? height : l.Meter.Top, l.Histogram.Empty() ? height : l.Histogram.Top);
        // For example, on a 640 x 480 surface the meter top is 480 - 8 - 30 = 442, so the side is
        // at most 426, and the half-surface limit cuts it to 232.
        side = std::min(side, bottomFree - 2 * m);
        if (side >= kLoupeMinSide)
            l.Loupe = {width - m - side, m, side, side};
    }
    return l;
}

double MeterFill(double value, double best)
{
    // Written as !(x > 0) so that zero, negative and NaN inputs all give an empty bar.
    if (!(best > 0) || !(value > 0))
        return 0;
    // A value equal to the best fills kBestMarkAt of the bar. For example, value 50 with best 100
    // gives 0.4, and anything over 1.25 times the best is capped at 1.
    return std::clamp(kBestMarkAt * value / best, 0.0, 1.0);
}
