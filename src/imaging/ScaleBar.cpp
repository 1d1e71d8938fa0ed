/*
 * Computes a scale bar from a picture's pixel size. ScaleBarLength picks a round length in
 * micrometres, and LayoutScaleBar calls it and turns the result into pixel rectangles in one
 * corner, sized from the picture's shorter side. ScaleBarIsBlack then reads the brightness under
 * the layout's Box to choose the bar's colour.
 */
#include "imaging/ScaleBar.h"

#include "imaging/PixelSize.h"

#include <algorithm>
#include <cmath>

double ScaleBarLength(double micronsPerPixel, int pictureWidth)
{
    // The negated test also rejects NaN, which fails every comparison; isfinite catches infinity.
    if (!(micronsPerPixel > 0) || !std::isfinite(micronsPerPixel) || pictureWidth <= 0)
        return 0;
    const double target = micronsPerPixel * pictureWidth / 5.0;
    const double decade = std::pow(10.0, std::floor(std::log10(target)));
    double best = decade;
    // Nearest on a log scale, so 1-2-5 steps are judged by ratio, not difference.
    for (double step : {1.0, 2.0, 5.0, 10.0}) {
        const double candidate = step * decade;
        // Example: at 0.5 µm per pixel and 680 pixels the target is 68, so the decade is 10 and
        // the candidates are 10, 20, 50 and 100; the log ratios are about 1.92, 1.22, 0.31 and
        // 0.39, so 50 wins. On a tie the strict test keeps the smaller length.
        if (std::fabs(std::log(candidate / target)) < std::fabs(std::log(best / target)))
            best = candidate;
    }
    return best;
}

TScaleBarLayout LayoutScaleBar(int width, int height, double micronsPerPixel, TScaleBarCorner corner)
{
    TScaleBarLayout layout;
    const double length = ScaleBarLength(micronsPerPixel, width);
    if (length <= 0 || height <= 0)
        return layout;
    // Every size follows the shorter side, with a floor for tiny pictures. Example: 1000 x 800
    // gives margin 24, bar height 8, font 32, text height 42 and gap 8.
    const int shorter = std::min(width, height);
    const int margin = std::max(2, int(std::lround(shorter * 0.03)));
    const int barHeight = std::max(2, int(std::lround(shorter / 100.0)));
    const int fontPixels = std::max(8, int(std::lround(shorter / 25.0)));
    const int textHeight = int(std::lround(fontPixels * 1.3));
    const int gap = std::max(1, fontPixels / 4);
    const int barPixels = int(std::lround(length / micronsPerPixel));
    const int boxHeight = textHeight + gap + barHeight;
    // An empty layout is returned instead of a clipped bar when the bar, or the label plus bar,
    // would not fit inside a margin on each side.
    if (barPixels < 1 || barPixels + 2 * margin > width || boxHeight + 2 * margin > height)
        return layout;

    const bool right = corner == TScaleBarCorner::BottomRight || corner == TScaleBarCorner::TopRight;
    const bool bottom = corner == TScaleBarCorner::BottomRight || corner == TScaleBarCorner::BottomLeft;
    // Text, Bar and Box share this left edge and the bar's width, so the label box is only as wide
    // as the bar.
    const int left = right ? width - margin - barPixels : margin;
    const int top = bottom ? height - margin - boxHeight : margin;

    layout.LengthMicrons = length;
    layout.BarPixels = barPixels;
    layout.Label = FormatLength(length);
    layout.FontPixels = fontPixels;
    layout.Text = {left, top, barPixels, textHeight};
    layout.Bar = {left, top + textHeight + gap, barPixels, barHeight};
    layout.Box = {left, top, barPixels, boxHeight};
    return layout;
}

bool ScaleBarIsBlack(TScaleBarColour colour, const TBitmap& picture, const TScaleBarRect& box)
{
    if (colour != TScaleBarColour::Auto)
        return colour == TScaleBarColour::Black;
    // The box is clamped to the picture, so only existing pixels are sampled; a box wholly outside
    // gives white.
    const int x0 = std::clamp(box.Left, 0, picture.Width()), x1 = std::clamp(box.Right(), 0, picture.Width());
    const int y0 = std::clamp(box.Top, 0, picture.Height()), y1 = std::clamp(box.Bottom(), 0, picture.Height());
    if (x0 >= x1 || y0 >= y1)
        return false;
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const TRGBQuad p = picture.Pixel(x, y);
            sum += 0.114 * p.Blue + 0.587 * p.Green + 0.299 * p.Red;
        }
    // Average luma (Rec. 601 weights) at or above the midpoint 128 counts as light, so the bar is
    // drawn black.
    return sum / (double(x1 - x0) * double(y1 - y0)) >= 128.0;
}
