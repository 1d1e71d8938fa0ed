/*
 * Measures exposure on frame views. It builds per-channel and luma histograms over a sampled grid,
 * and it marks pixels whose first three bytes reach a highlight threshold, either as a byte mask
 * or by painting a colour into an overlay of the same size. Frames are walked through Row(y) and
 * BytesPerPixel, so padded rows and wider pixels both work.
 */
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
    // One byte at or above the threshold is enough; with 255, only pixels holding a byte of 255
    // count.
    return p[0] >= threshold || p[1] >= threshold || p[2] >= threshold;
}

// Two sets of bins, for even and odd pixels: neighbours often share a
// value, and counting them in one bin would wait on each other.
// count pixels, step bytes apart.
void CountRow(const std::uint8_t* p, int count, std::ptrdiff_t step, std::uint32_t (&bins)[2][4][256])
{
    // bins is indexed [set][channel][value], with channels blue, green, red and luma, and pixels
    // alternate between sets 0 and 1.
    int x = 0;
    for (; x + 1 < count; x += 2, p += 2 * step) {
        const std::uint8_t* q = p + step;
        ++bins[0][0][p[0]];
        ++bins[1][0][q[0]];
        ++bins[0][1][p[1]];
        ++bins[1][1][q[1]];
        ++bins[0][2][p[2]];
        ++bins[1][2][q[2]];
        ++bins[0][3][Luma(p)];
        ++bins[1][3][Luma(q)];
    }
    // An odd count leaves one last pixel, which goes into set 0.
    if (x < count) {
        ++bins[0][0][p[0]];
        ++bins[0][1][p[1]];
        ++bins[0][2][p[2]];
        ++bins[0][3][Luma(p)];
    }
}

} // namespace

TFrameHistogram FrameHistogram(const TFrameView& frame, int step)
{
    CheckFrameView(frame);
    if (step < 1 || step > 16)
        throw Exception("Invalid histogram sampling step: " + std::to_string(step) + " (1 to 16)");
    // Counts fit: a frame has fewer than 2^30 bytes.
    std::uint32_t bins[2][4][256] = {};
    // Samples every step-th column and row: width 10 with step 3 gives count 4, which covers
    // columns 0, 3, 6 and 9.
    const int count = (frame.Width + step - 1) / step;
    for (int y = 0; y < frame.Height; y += step)
        CountRow(frame.Row(y), count, static_cast<std::ptrdiff_t>(step) * frame.BytesPerPixel, bins);
    TFrameHistogram h;
    // Adding the two sets back together gives the same totals as a single set of bins.
    for (int v = 0; v < 256; ++v) {
        h.Blue[v] = bins[0][0][v] + bins[1][0][v];
        h.Green[v] = bins[0][1][v] + bins[1][1][v];
        h.Red[v] = bins[0][2][v] + bins[1][2][v];
        h.Luma[v] = bins[0][3][v] + bins[1][3][v];
    }
    return h;
}

std::size_t ClippedMask(const TFrameView& frame, std::vector<std::uint8_t>& mask, int threshold)
{
    CheckFrameView(frame);
    CheckThreshold(threshold);
    const std::size_t w = static_cast<std::size_t>(frame.Width);
    // The mask has one byte per pixel and no row padding, with 255 where clipped and 0 elsewhere;
    // its old contents are replaced whole.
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
        // out is written only at clipped pixels, and only its first three bytes; all other pixels
        // keep what they held.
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
