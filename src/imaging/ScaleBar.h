#pragma once

#include "imaging/Bitmap.h"

#include <string>

// Which corner of the picture the scale bar sits in.
enum class TScaleBarCorner : int { BottomRight = 0, BottomLeft = 1, TopRight = 2, TopLeft = 3 };

// The bar's colour; Auto is black on a light background, white on a dark one.
enum class TScaleBarColour : int { Auto = 0, White = 1, Black = 2 };

struct TScaleBarRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
};

// Where the scale bar and its label go, in picture pixels.
struct TScaleBarLayout {
    double LengthMicrons = 0; // what the bar stands for
    int BarPixels = 0;        // its length in picture pixels
    std::string Label;        // "500 µm", "1 mm"
    TScaleBarRect Bar;        // the bar itself
    TScaleBarRect Text;       // the label is centred in this box, above the bar
    TScaleBarRect Box;        // bar and label together
    int FontPixels = 0;       // label height

    bool Empty() const { return BarPixels <= 0; }
};

// The length from the 1-2-5 series (… 10, 20, 50, 100 µm …) nearest to a
// fifth of the picture's width; 0 when the pixel size is unknown.
double ScaleBarLength(double micronsPerPixel, int pictureWidth);

// The scale bar for a picture of width x height at micrometres per pixel, in
// a corner. Empty when the pixel size is unknown or the picture too small
// to hold a bar.
TScaleBarLayout LayoutScaleBar(int width, int height, double micronsPerPixel, TScaleBarCorner corner);

// Whether the bar is drawn black: always for Black, never for White, and for
// Auto when the picture under the bar's box is light on average.
bool ScaleBarIsBlack(TScaleBarColour colour, const TBitmap& picture, const TScaleBarRect& box);
