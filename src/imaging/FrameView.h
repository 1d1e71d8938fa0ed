#pragma once

#include "common/Exception.h"

#include <cstddef>
#include <cstdint>

// Rows of blue, green, red pixels (3 bytes, or 4 with a spare byte as the
// video surface gets them), stride bytes apart, addressed from the top.
struct TFrameView {
    const std::uint8_t* Data = nullptr;
    int Width = 0;
    int Height = 0;
    std::ptrdiff_t Stride = 0;
    int BytesPerPixel = 4;

    const std::uint8_t* Row(int y) const { return Data + static_cast<std::ptrdiff_t>(y) * Stride; }
};

// The same, writable: where an overlay or a copy goes.
struct TMutableFrameView {
    std::uint8_t* Data = nullptr;
    int Width = 0;
    int Height = 0;
    std::ptrdiff_t Stride = 0;
    int BytesPerPixel = 4;

    std::uint8_t* Row(int y) const { return Data + static_cast<std::ptrdiff_t>(y) * Stride; }
    TFrameView View() const { return {Data, Width, Height, Stride, BytesPerPixel}; }
};

struct TPixelRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Empty() const { return Width <= 0 || Height <= 0; }
    bool operator==(const TPixelRect&) const = default;
};

class TBitmap;

// A picture of 24 or 32 bits seen as a frame, so the measures also serve the
// main window's picture. Raises EBitmapError for other pixel formats.
TFrameView FrameViewOf(const TBitmap& picture);

// Raises Exception when the view has no pixels, a pixel size other than 3
// or 4, rows shorter than their pixels, or more bytes than a picture may have.
void CheckFrameView(const TFrameView& frame);
void CheckFrameView(const TMutableFrameView& frame);

// The part of rect inside a frame of width x height; empty when none is.
// Raises Exception for a negative size.
TPixelRect ClipRect(TPixelRect rect, int width, int height);

// The middle third of the frame each way, where focus is judged by default.
TPixelRect CentreRect(int width, int height);

// BT.601 luma of a blue, green, red pixel, in integers.
inline std::uint8_t Luma(const std::uint8_t* bgr)
{
    return static_cast<std::uint8_t>((29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2] + 128) >> 8);
}
