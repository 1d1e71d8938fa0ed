#include "imaging/ExposureMeasure.h"

#include <string>

namespace {

void CheckThreshold(int threshold)
{
    if (threshold < 1 || threshold > 255)
        throw Exception("Invalid highlight threshold: " + std::to_string(threshold) + " (1 to 255)");
}

bool Clipped(const std::uint8_t* p, int threshold)
{
    return p[0] >= threshold || p[1] >= threshold || p[2] >= threshold;
}

} // namespace

TFrameHistogram FrameHistogram(const TFrameView& frame)
{
    CheckFrameView(frame);
    TFrameHistogram h;
    const int bpp = frame.BytesPerPixel;
    for (int y = 0; y < frame.Height; ++y) {
        const std::uint8_t* p = frame.Row(y);
        for (int x = 0; x < frame.Width; ++x, p += bpp) {
            ++h.Blue[p[0]];
            ++h.Green[p[1]];
            ++h.Red[p[2]];
            ++h.Luma[Luma(p)];
        }
    }
    return h;
}

std::size_t ClippedMask(const TFrameView& frame, std::vector<std::uint8_t>& mask, int threshold)
{
    CheckFrameView(frame);
    CheckThreshold(threshold);
    const std::size_t w = static_cast<std::size_t>(frame.Width);
    mask.assign(w * static_cast<std::size_t>(frame.Height), 0);
    std::size_t marked = 0;
    for (int y = 0; y < frame.Height; ++y) {
        const std::uint8_t* p = frame.Row(y);
        std::uint8_t* d = mask.data() + static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x, p += frame.BytesPerPixel)
            if (Clipped(p, threshold)) {
                d[x] = 255;
                ++marked;
            }
    }
    return marked;
}

std::size_t TintClipped(const TFrameView& frame, TRGBQuad colour, const TMutableFrameView& out, int threshold)
{
    CheckFrameView(frame);
    CheckFrameView(out);
    CheckThreshold(threshold);
    if (out.Width != frame.Width || out.Height != frame.Height)
        throw Exception("The overlay is not the frame's size");
    std::size_t marked = 0;
    for (int y = 0; y < frame.Height; ++y) {
        const std::uint8_t* p = frame.Row(y);
        std::uint8_t* d = out.Row(y);
        for (int x = 0; x < frame.Width; ++x, p += frame.BytesPerPixel, d += out.BytesPerPixel)
            if (Clipped(p, threshold)) {
                d[0] = colour.Blue;
                d[1] = colour.Green;
                d[2] = colour.Red;
                ++marked;
            }
    }
    return marked;
}
