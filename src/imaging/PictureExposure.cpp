/*
 * Measures a still picture's histogram and clipped-pixel mask in 64-row bands on the pixel
 * threads, and turns that mask into a tint for any shown scale. Each band builds its own histogram
 * and mask, copies the mask into its own rows of the shared Clipped buffer without locking, and
 * adds its counts under a mutex. ClippedOverlayPart then maps each shown pixel back to the picture
 * rows and columns it covers, and tints it if any of them is clipped.
 */
#include "imaging/PictureExposure.h"

#include "imaging/PixelThreads.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kRowGrain = 64;

// The picture rows [begin, end) that shown row or column i covers; at least one.
void Footprint(int i, int shown, int size, int& begin, int& end)
{
    // The 64-bit product keeps i × size from overflowing. Example, shown 3 of size 10: i = 0, 1, 2
    // give [0,3), [3,6), [6,10); shown 4 of size 2 gives [0,1) twice, then [1,2).
    begin = static_cast<int>(static_cast<long long>(i) * size / shown);
    end = std::max(begin + 1, static_cast<int>(static_cast<long long>(i + 1) * size / shown));
}

} // namespace

TPictureExposure MeasurePictureExposure(const TFrameView& picture, int threshold)
{
    CheckFrameView(picture);
    TPictureExposure e;
    const std::size_t w = static_cast<std::size_t>(picture.Width);
    e.Clipped.resize(w * static_cast<std::size_t>(picture.Height));
    std::mutex lock;
    ParallelFor(
        picture.Height, kRowGrain, static_cast<std::size_t>(picture.Stride) * static_cast<std::size_t>(picture.Height),
        [&](int begin, int end) {
            const TFrameView band{picture.Row(begin), picture.Width, end - begin, picture.Stride, picture.BytesPerPixel};
            const TFrameHistogram h = FrameHistogram(band, 1);
            std::vector<std::uint8_t> mask;
            const std::size_t n = ClippedMask(band, mask, threshold);
            // Bands cover disjoint rows, so this copy needs no lock; only the sums below are
            // shared.
            std::memcpy(e.Clipped.data() + static_cast<std::size_t>(begin) * w, mask.data(), mask.size());
            std::lock_guard<std::mutex> guard(lock);
            e.ClippedCount += n;
            for (int v = 0; v < 256; ++v) {
                e.Histogram.Luma[v] += h.Luma[v];
                e.Histogram.Red[v] += h.Red[v];
                e.Histogram.Green[v] += h.Green[v];
                e.Histogram.Blue[v] += h.Blue[v];
            }
        },
        [](int) {});
    e.Width = picture.Width;
    e.Height = picture.Height;
    return e;
}

std::vector<std::uint32_t> ClippedOverlayPart(const TPictureExposure& exposure, int shownWidth, int shownHeight,
                                              TPixelRect part, std::uint32_t colour)
{
    if (exposure.Empty() || shownWidth < 1 || shownHeight < 1)
        throw Exception("There is no picture to show clipped highlights of");
    // Written as subtractions so that Left + Width cannot overflow.
    if (part.Empty() || part.Left < 0 || part.Top < 0 || part.Width > shownWidth - part.Left
        || part.Height > shownHeight - part.Top)
        throw Exception("The part lies outside the shown picture");
    std::vector<std::uint32_t> out(static_cast<std::size_t>(part.Width) * static_cast<std::size_t>(part.Height), 0);
    // When nothing is clipped, the all-zero tint is returned without scanning.
    if (!exposure.ClippedCount)
        return out;
    const std::size_t w = static_cast<std::size_t>(exposure.Width);
    // The columns each shown column covers, worked out once.
    std::vector<int> x0(static_cast<std::size_t>(part.Width)), x1(static_cast<std::size_t>(part.Width));
    // The column ranges are the same for every shown row.
    for (int i = 0; i < part.Width; ++i)
        Footprint(part.Left + i, shownWidth, exposure.Width, x0[i], x1[i]);
    for (int j = 0; j < part.Height; ++j) {
        int y0, y1;
        Footprint(part.Top + j, shownHeight, exposure.Height, y0, y1);
        std::uint32_t* d = out.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(part.Width);
        for (int i = 0; i < part.Width; ++i) {
            bool hit = false;
            // Stops at the first clipped picture pixel found under this shown pixel.
            for (int y = y0; y < y1 && !hit; ++y) {
                const std::uint8_t* row = exposure.Clipped.data() + static_cast<std::size_t>(y) * w;
                hit = std::find(row + x0[i], row + x1[i], 255) != row + x1[i];
            }
            if (hit)
                d[i] = colour;
        }
    }
    return out;
}
