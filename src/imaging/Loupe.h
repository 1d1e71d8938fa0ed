#pragma once

#include "imaging/FrameView.h"

#include <cstdint>
#include <vector>

// A frame that owns its pixels, rows packed.
struct TFrameImage {
    int Width = 0;
    int Height = 0;
    int BytesPerPixel = 4;
    std::vector<std::uint8_t> Pixels;
    TFrameView View() const
    {
        return {Pixels.data(), Width, Height, static_cast<std::ptrdiff_t>(Width) * BytesPerPixel, BytesPerPixel};
    }
};

// The region of the frame (clipped to it) enlarged factor (2 or 4) times,
// each pixel repeated, in the frame's pixel size. Nothing of the region in
// the frame gives an empty image.
TFrameImage Loupe(const TFrameView& frame, TPixelRect region, int factor);
