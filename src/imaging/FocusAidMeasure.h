#pragma once

#include "imaging/Bitmap.h"
#include "imaging/ExposureMeasure.h"
#include "imaging/FocusMeasure.h"
#include "imaging/FrameView.h"
#include "imaging/Loupe.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the focus and exposure aids measure on a shown frame.
struct TFocusAidSettings {
    bool Focus = false;    // peaking, sharpness figure, loupe
    bool Exposure = false; // histogram, clipped highlights
    int Threshold = kPeakingDefault;
    TRGBQuad PeakingColour{0, 0, 255, 0};   // red
    TRGBQuad ClippedColour = kClippedWarningColour;
    TPixelRect Region;     // in frame pixels; empty: the centre third
    int LoupeFactor = 2;   // 0: no loupe, 2 or 4
    int LoupeSide = 160;   // the loupe picture's side in screen pixels
};

struct TFocusAidResult {
    int Width = 0; // of the frame measured
    int Height = 0;
    std::uint64_t Sequence = 0; // the frame's
    std::uint64_t Revision = 0; // of the settings it was measured with
    bool Focus = false;
    bool Exposure = false;
    // The tint over the frame: premultiplied ARGB per pixel, 0 where the
    // frame shows through; empty when nothing is tinted.
    std::vector<std::uint32_t> Overlay;
    std::size_t PeakingCount = 0;
    std::size_t ClippedCount = 0;
    TPixelRect Region; // the region judged, clipped to the frame
    double Sharpness = 0;
    TPixelRect LoupeSource; // frame pixels the loupe enlarges
    TFrameImage Loupe;
    TFrameHistogram Histogram;
};

// The region judged: the settings' region clipped to the frame, or the
// centre third when it is empty or lies outside.
TPixelRect FocusRegion(TPixelRect region, int width, int height);

// The frame square the loupe enlarges: side / factor pixels centred on the
// region's centre, moved (not cut) to lie in the frame, smaller only when
// the frame is.
TPixelRect LoupeSource(TPixelRect region, int width, int height, int factor, int side);

// Measures the frame for what the settings switch on; raises Exception for
// a bad frame or settings.
void MeasureFocusAid(const TFrameView& frame, const TFocusAidSettings& settings, TFocusAidResult& result);

// Premultiplied ARGB of a colour at the tint's opacity.
std::uint32_t OverlayPixel(TRGBQuad colour);
