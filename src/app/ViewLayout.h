#pragma once

// Geometry of the picture view; no widgets, so it can be checked alone.

// Nearest integer, halves to the even neighbour.
int RoundEven(double value);

struct TViewLayout {
    int Left = 0;   // position of the shown picture in the box
    int Top = 0;
    int Width = 0;  // size of the shown picture
    int Height = 0;
    double ZoomFactor = 1.0;
};

// The largest width or height the shown picture gets.
constexpr int MaxViewExtent = 1 << 28;

// Lays a picture out in a box of the given outer size. In fit mode a picture
// smaller than the box keeps its own size, a larger one is shrunk to fit;
// otherwise it is scaled by zoom. Smaller images are centred.
TViewLayout ComputeViewLayout(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight, bool fitToWindow,
                              double zoom);

// The view zoom in percent as shown to the user.
int ZoomPercent(int imageWidth, int pictureWidth);

// Size of the preview thumbnail within 90 by 120.
struct TSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TSize&) const = default;
};
TSize ThumbnailSize(int pictureWidth, int pictureHeight);

struct TIntRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool Empty() const { return Left == Right || Top == Bottom; }
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TIntRect&) const = default;
};

TIntRect NormalizeRect(const TIntRect& rect);

// Maps a selection in view coordinates to picture pixels, limited to the
// picture; empty when the result has no width or height.
TIntRect MapSelectionToPicture(const TIntRect& selection, int pictureWidth, int pictureHeight, int imageWidth,
                               int imageHeight);
