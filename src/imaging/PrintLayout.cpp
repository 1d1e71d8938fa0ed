/*
 * Computes where a picture lands on a printed page using 64-bit dot arithmetic, then saturates the
 * result to int. The rectangle is the custom print size; or the picture's own pixels at one dot
 * each, when they fit and fitting is off; or the picture scaled to fill the space inside the
 * margins below the annotation band.
 */
#include "imaging/PrintLayout.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using Dots = std::int64_t;

int Saturate(Dots v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Nearest integer, halves to even (the default floating-point rounding mode).
Dots RoundEven(double v)
{
    // Infinite and NaN inputs give 0.
    if (!std::isfinite(v))
        return 0;
    const double r = std::nearbyint(v);
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
    if (r >= 9.0e18)
        return std::numeric_limits<Dots>::max();
    if (r <= -9.0e18)
        return std::numeric_limits<Dots>::min();
    return static_cast<Dots>(r);
}

} // namespace

int DotsPerMillimetre(int dotsPerInch)
{
    return Saturate(RoundEven(dotsPerInch / 25.4));
}

TPrintRect PictureRect(const TPrintLayout& l)
{
    const Dots dx = l.DotsPerMmX;
    const Dots dy = l.DotsPerMmY;
    const Dots left = Dots(l.MarginLeft) * dx;
    // The picture starts below both the top margin and the annotation band.
    const Dots top = Dots(l.MarginTop) * dy + l.Band;
    Dots right = left;
    Dots bottom = top;

    if (l.CustomSize) {
        right = left + Dots(l.PrintWidth) * dx;
        bottom = top + Dots(l.PrintHeight) * dy;
    } else {
        const Dots availWidth = l.PageWidth - (Dots(l.MarginLeft) + l.MarginRight) * dx;
        const Dots marginHeight = l.PageHeight - (Dots(l.MarginTop) + l.MarginBottom) * dy;
        const Dots availHeight = marginHeight - l.Band;
        if (!l.FitToPage && l.PictureWidth <= availWidth && l.PictureHeight <= availHeight) {
            right = left + l.PictureWidth;
            bottom = top + l.PictureHeight;
        } else if (l.PictureWidth > 0 && l.PictureHeight > 0 && marginHeight != 0) {
            // The area ratio leaves the band out, so a picture whose ratio lies
            // between the two area ratios may reach into the bottom margin.
            const double pictureRatio = double(l.PictureWidth) / double(l.PictureHeight);
            const double areaRatio = double(availWidth) / double(marginHeight);
            // Example: an area of 2000 × 3000 dots (ratio 0.67) and a 4000 × 3000 picture (ratio
            // 1.33): the width fills at 2000 and the height becomes 1500.
            if (pictureRatio > areaRatio) {
                right = left + availWidth;
                bottom = top + RoundEven(double(availWidth) / pictureRatio);
            } else {
                right = left + RoundEven(double(availHeight) * pictureRatio);
                bottom = top + availHeight;
            }
        }
    }
    return {Saturate(left), Saturate(top), Saturate(right), Saturate(bottom)};
}
