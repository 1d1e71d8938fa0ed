/*
 * Pure geometry for the picture view: where and how large a picture is shown in its box, the zoom
 * figure, the thumbnail size, and how a selection maps back to picture pixels. Every rounding goes
 * through RoundEven, so halves land on the even neighbour and values beyond the int range saturate
 * at its limits instead of overflowing.
 */
#include "app/ViewLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

int RoundEven(double value)
{
    // The default floating-point environment rounds to nearest, ties to even.
    const double r = std::nearbyint(value);
    // A NaN also fails this comparison and yields INT_MIN; for ordinary values, 2.5 gives 2 and
    // 3.5 gives 4.
    if (!(r >= INT_MIN))
        return INT_MIN;
    if (r > INT_MAX)
        return INT_MAX;
    return static_cast<int>(r);
}

TViewLayout ComputeViewLayout(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight, bool fitToWindow,
                              double zoom)
{
    TViewLayout v;
    v.ZoomFactor = zoom;
    if (fitToWindow) {
        // Only a picture strictly smaller than the box in both directions keeps its own size; one
        // that equals the box in either direction is scaled like a larger one.
        if (pictureHeight < boxHeight && pictureWidth < boxWidth) {
            v.Width = pictureWidth;
            v.Height = pictureHeight;
            v.ZoomFactor = 1.0;
        } else if (pictureHeight != 0 && pictureWidth != 0) {
            const double boxAspect = boxHeight > 0 ? double(boxWidth) / boxHeight : 0.0;
            const double pictureAspect = double(pictureWidth) / pictureHeight;
            // Example: a box of 800 by 600 (aspect 1.33) and a picture of 4000 by 2000 (aspect 2).
            // The picture is relatively wider, so Width is 800, Height is 400, ZoomFactor is 0.2
            // and Top is later 100.
            if (boxAspect >= pictureAspect) {
                v.Height = boxHeight;
                v.Width = RoundEven(boxHeight * pictureAspect);
            } else {
                v.Width = boxWidth;
                v.Height = RoundEven(boxWidth / pictureAspect);
            }
            v.ZoomFactor = double(v.Width) / pictureWidth;
        }
        // An empty picture in a box of no size: nothing to show, zoom kept.
    } else {
        // Positions stay far from integer overflow however far a long strip
        // is zoomed: the zoom stops where its longer side reaches the limit.
        const int longer = std::max(pictureWidth, pictureHeight);
        // Example: a 100000 by 10 strip at zoom 5000 is capped at 2684.35456, so its width is
        // exactly MaxViewExtent and its height is 26844.
        if (longer > 0 && zoom > double(MaxViewExtent) / longer)
            v.ZoomFactor = zoom = double(MaxViewExtent) / longer;
        v.Width = RoundEven(pictureWidth * zoom);
        v.Height = RoundEven(pictureHeight * zoom);
    }
    // The clamp also turns the negative sizes from a negative zoom into 0.
    v.Width = std::clamp(v.Width, 0, MaxViewExtent);
    v.Height = std::clamp(v.Height, 0, MaxViewExtent);
    // Centring divides with truncation, so an odd gap of 201 puts 100 above and 101 below.
    v.Top = v.Height < boxHeight ? (boxHeight - v.Height) / 2 : 0;
    v.Left = v.Width < boxWidth ? (boxWidth - v.Width) / 2 : 0;
    return v;
}

int ZoomPercent(int imageWidth, int pictureWidth)
{
    if (pictureWidth == 0)
        return 0;
    // Example: 800 shown pixels of a 4000-pixel picture give 20.
    return RoundEven(double(imageWidth) / pictureWidth * 100.0);
}

TSize ThumbnailSize(int pictureWidth, int pictureHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return {};
    // A picture up to 4/3 as tall as it is wide gets width 90, and a taller one gets height 120.
    // So 4000 by 3000 gives 90 by 68 (67.5 rounds to even), and the max keeps a thin strip at
    // least one pixel deep.
    if (double(pictureHeight) / pictureWidth <= 4.0 / 3.0)
        return {90, std::max(1, RoundEven(double(pictureHeight) * 90 / pictureWidth))};
    return {std::max(1, RoundEven(double(pictureWidth) * 120 / pictureHeight)), 120};
}

TIntRect NormalizeRect(const TIntRect& rect)
{
    return {std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom), std::max(rect.Left, rect.Right),
            std::max(rect.Top, rect.Bottom)};
}

TIntRect MapSelectionToPicture(const TIntRect& selection, int pictureWidth, int pictureHeight, int imageWidth,
                               int imageHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return {};
    const TIntRect n = NormalizeRect(selection);
    const double xs = double(pictureWidth) / imageWidth;
    const double ys = double(pictureHeight) / imageHeight;
    // Example: a view 800 wide of a 4000-pixel picture scales by 5, so view x 10..20 becomes
    // 50..100. A selection wholly outside the picture clamps to one edge and comes out empty
    // below.
    TIntRect r{RoundEven(n.Left * xs), RoundEven(n.Top * ys), RoundEven(n.Right * xs), RoundEven(n.Bottom * ys)};
    r.Left = std::clamp(r.Left, 0, pictureWidth);
    r.Right = std::clamp(r.Right, 0, pictureWidth);
    r.Top = std::clamp(r.Top, 0, pictureHeight);
    r.Bottom = std::clamp(r.Bottom, 0, pictureHeight);
    if (r.Width() <= 0 || r.Height() <= 0)
        return {};
    return r;
}
