#pragma once

#include "imaging/Bitmap.h"
#include "imaging/ExposureMeasure.h"
#include "imaging/FrameView.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The exposure aid of a still picture: its histogram and where it is clipped.
struct TPictureExposure {
    int Width = 0;
    int Height = 0;
    TFrameHistogram Histogram; // every pixel counted
    std::vector<std::uint8_t> Clipped; // 255 where clipped, Width x Height, row after row
    std::size_t ClippedCount = 0;
    bool Empty() const { return Width == 0; }
};

// Measures the picture over the pixel threads. Raises Exception for a bad view.
TPictureExposure MeasurePictureExposure(const TFrameView& picture, int threshold = kClippedDefault);

// The warning tint of part of the picture shown at shownWidth x shownHeight
// (part in shown pixels): premultiplied ARGB, 0 where nothing is clipped,
// part.Width x part.Height. A shown pixel is tinted when any picture pixel
// under it is clipped, so a small burnt-out spot stays visible when the
// picture is shown smaller. Raises Exception for a part outside the shown
// picture.
std::vector<std::uint32_t> ClippedOverlayPart(const TPictureExposure& exposure, int shownWidth, int shownHeight,
                                              TPixelRect part, std::uint32_t colour);
