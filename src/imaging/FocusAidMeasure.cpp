/*
 * Measures a shown frame for the focus and exposure aids and merges their marks into one
 * premultiplied ARGB tint. MeasureFocusAid resets the result, then fills region, sharpness,
 * peaking mask and loupe when Focus is on, and histogram and clipped mask when Exposure is on. The
 * two masks are combined into Overlay, with clipped pixels winning over peaking.
 */
#include "imaging/FocusAidMeasure.h"

#include <algorithm>
#include <string>

namespace {

// Opaque enough to see at a glance, thin edges stay readable beneath.
constexpr std::uint32_t kTintAlpha = 208;

std::uint32_t Premultiply(std::uint8_t value)
{
    // Rounded scaling by kTintAlpha/255. A full channel gives (255*208+127)/255 = 208, so no
    // channel exceeds alpha, as premultiplication needs.
    return (value * kTintAlpha + 127) / 255;
}

} // namespace

std::uint32_t OverlayPixel(TRGBQuad colour)
{
    // With TRGBQuad stored blue, green, red, kClippedWarningColour gives 0xD0D000D0.
    return kTintAlpha << 24 | Premultiply(colour.Red) << 16 | Premultiply(colour.Green) << 8 | Premultiply(colour.Blue);
}

TPixelRect FocusRegion(TPixelRect region, int width, int height)
{
    const TPixelRect clipped = region.Empty() ? TPixelRect{} : ClipRect(region, width, height);
    return clipped.Empty() ? CentreRect(width, height) : clipped;
}

TPixelRect LoupeSource(TPixelRect region, int width, int height, int factor, int side)
{
    if (factor < 1 || side < 1)
        return {};
    const TPixelRect r = FocusRegion(region, width, height);
    // For side 160 and factor 2 the square is 80 pixels, at least 1 and never larger than the
    // frame.
    const int w = std::min(std::max(1, side / factor), width), h = std::min(std::max(1, side / factor), height);
    const int cx = r.Left + r.Width / 2, cy = r.Top + r.Height / 2;
    // Clamping moves the square rather than cutting it. With width 100, w 80 and centre x 10, Left
    // goes from -30 to 0.
    return {std::clamp(cx - w / 2, 0, width - w), std::clamp(cy - h / 2, 0, height - h), w, h};
}

void MeasureFocusAid(const TFrameView& frame, const TFocusAidSettings& settings, TFocusAidResult& result)
{
    CheckFrameView(frame);
    if (settings.LoupeFactor != 0 && settings.LoupeFactor != 2 && settings.LoupeFactor != 4)
        throw Exception("Invalid loupe magnification: " + std::to_string(settings.LoupeFactor) + " (0, 2 or 4)");
    result.Width = frame.Width;
    result.Height = frame.Height;
    result.Focus = settings.Focus;
    result.Exposure = settings.Exposure;
    result.PeakingCount = result.ClippedCount = 0;
    result.Sharpness = 0;
    result.Region = result.LoupeSource = {};
    result.Loupe = {};
    result.Histogram = {};
    // The masks are kept from frame to frame: the worker measures frames of one size in a row.
    thread_local std::vector<std::uint8_t> peaking, clipped;
    if (settings.Focus) {
        result.Region = FocusRegion(settings.Region, frame.Width, frame.Height);
        result.Sharpness = Sharpness(frame, result.Region);
        result.PeakingCount = FocusPeakingMask(frame, settings.Threshold, peaking);
        if (settings.LoupeFactor) {
            // Passes the unclipped settings region, since LoupeSource applies FocusRegion itself.
            result.LoupeSource =
                LoupeSource(settings.Region, frame.Width, frame.Height, settings.LoupeFactor, settings.LoupeSide);
            result.Loupe = Loupe(frame, result.LoupeSource, settings.LoupeFactor);
        }
    }
    if (settings.Exposure) {
        result.Histogram = FrameHistogram(frame, kLiveHistogramStep);
        result.ClippedCount = ClippedMask(frame, clipped);
    }
    if (!result.PeakingCount && !result.ClippedCount) {
        result.Overlay.clear();
        return;
    }
    // One pass over the tint; clipped highlights go over peaking, since a
    // burnt-out edge is no focus cue.
    const std::size_t pixels = static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height);
    result.Overlay.resize(pixels);
    std::uint32_t* out = result.Overlay.data();
    const std::uint32_t p = OverlayPixel(settings.PeakingColour), c = OverlayPixel(settings.ClippedColour);
    // A zero count also covers an aid switched off, whose thread_local mask may still hold an
    // earlier frame's marks, so such a mask is never read.
    const std::uint8_t* pm = result.PeakingCount ? peaking.data() : nullptr;
    const std::uint8_t* cm = result.ClippedCount ? clipped.data() : nullptr;
    if (pm && cm) {
        for (std::size_t i = 0; i < pixels; ++i)
            out[i] = cm[i] ? c : pm[i] ? p : 0u;
    } else {
        const std::uint8_t* m = pm ? pm : cm;
        const std::uint32_t colour = pm ? p : c;
        for (std::size_t i = 0; i < pixels; ++i)
            out[i] = m[i] ? colour : 0u;
    }
}
