#pragma once

#include "imaging/Bitmap.h"
#include "imaging/FrameView.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// How many pixels of the frame have each value, in luma and in each colour.
struct TFrameHistogram {
    std::array<std::uint32_t, 256> Luma{};
    std::array<std::uint32_t, 256> Red{};
    std::array<std::uint32_t, 256> Green{};
    std::array<std::uint32_t, 256> Blue{};
};
// With step > 1 (up to 16) only every step-th pixel of every step-th row is
// counted, which a live display cannot tell from the whole frame at a
// fraction of the work.
TFrameHistogram FrameHistogram(const TFrameView& frame, int step = 1);
constexpr int kLiveHistogramStep = 2;

// Where clipped highlights are shown: magenta stands out from stains and
// from focus peaking alike.
constexpr TRGBQuad kClippedWarningColour{255, 0, 255, 0};

// A pixel counts as clipped when any of its colours reaches threshold (1..255).
constexpr int kClippedDefault = 250;

// Marks (255) the clipped pixels and clears the others; mask gets width x
// height bytes, row after row. Returns how many are marked.
std::size_t ClippedMask(const TFrameView& frame, std::vector<std::uint8_t>& mask, int threshold = kClippedDefault);

// Paints the clipped pixels in colour into out, a frame of the same size
// (it may be the frame itself). Returns how many are painted.
std::size_t TintClipped(const TFrameView& frame, TRGBQuad colour, const TMutableFrameView& out, int threshold = kClippedDefault);
