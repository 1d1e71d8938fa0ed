/*
 * Box-blurs a packed 24-bit or YUY2 image in two passes: each row across into a packed temporary,
 * then each byte column down into the destination. Both passes keep running sums, so the cost does
 * not grow with the radius. Across, the edges clamp or wrap as asked; down, they always clamp.
 */
#include "capture/synthetic/PatternBlur.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One run of samples step bytes apart, blurred with a running sum.
void BlurRun(const std::uint8_t* src, std::uint8_t* dst, std::ptrdiff_t step, int count, int radius, bool wrap,
             std::vector<int>& line)
{
    // A radius of zero or a single sample is copied through unchanged.
    if (radius <= 0 || count <= 1) {
        for (int i = 0; i < count; ++i)
            dst[i * step] = src[i * step];
        return;
    }
    line.resize(static_cast<std::size_t>(count));
    // The samples are copied out first, so writing dst cannot change the values still to be read.
    for (int i = 0; i < count; ++i)
        line[static_cast<std::size_t>(i)] = src[i * step];
    const auto at = [&](int i) {
        // With 8 samples, index -1 becomes 7 when wrapping and 0 when clamping.
        i = wrap ? ((i % count) + count) % count : std::clamp(i, 0, count - 1);
        return line[static_cast<std::size_t>(i)];
    };
    const int n = 2 * radius + 1;
    int sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += at(k);
    for (int i = 0; i < count; ++i) {
        // A rounded mean: radius 1 over 10, 20 and 31 gives (61+1)/3 = 20.
        dst[i * step] = static_cast<std::uint8_t>((sum + n / 2) / n);
        // Slides the window by one: the sample entering on the right is added and the one leaving
        // on the left is taken away.
        sum += at(i + radius + 1) - at(i - radius);
    }
}

} // namespace

void BlurPattern(TPatternFormat format, const std::uint8_t* src, std::ptrdiff_t srcStride, int width, int height, int radius,
                 bool wrapAcross, std::uint8_t* dst, std::ptrdiff_t dstStride)
{
    if (width < 1 || height < 1)
        return;
    // YUY2 has 2 bytes per pixel, with luma every 2 bytes and U and V every 4 bytes at offsets 1
    // and 3.
    const int bpp = format == TPatternFormat::YUY2 ? 2 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp);
    // Across into a packed copy, then down into dst.
    std::vector<std::uint8_t> across(rowBytes * static_cast<std::size_t>(height));
    std::vector<int> line;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + y * srcStride;
        std::uint8_t* d = across.data() + static_cast<std::size_t>(y) * rowBytes;
        if (format == TPatternFormat::YUY2) {
            BlurRun(s, d, 2, width, radius, wrapAcross, line);
            // Each chroma sample is shared by two pixels, so the chroma runs have half as many
            // samples and half the radius.
            BlurRun(s + 1, d + 1, 4, width / 2, radius / 2, wrapAcross, line);
            BlurRun(s + 3, d + 3, 4, width / 2, radius / 2, wrapAcross, line);
        } else {
            for (int c = 0; c < 3; ++c)
                BlurRun(s + c, d + c, 3, width, radius, wrapAcross, line);
        }
    }
    // Down: a running sum per byte column, a row at a time.
    const int n = 2 * radius + 1;
    std::vector<int> sum(rowBytes, 0);
    const auto row = [&](int y) { return across.data() + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * rowBytes; };
    // Sums rows -radius through radius, clamped, so the first output row already has a full
    // window: radius 2 sums rows 0, 0, 0, 1 and 2.
    for (int k = -radius; k <= radius; ++k) {
        const std::uint8_t* r = row(k);
        for (std::size_t i = 0; i < rowBytes; ++i)
            sum[i] += r[i];
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* d = dst + y * dstStride;
        const std::uint8_t* in = row(y + radius + 1);
        const std::uint8_t* out = row(y - radius);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            d[i] = static_cast<std::uint8_t>((sum[i] + n / 2) / n);
            // The row y+radius+1 enters and the row y-radius leaves; both are clamped, so the
            // bottom row repeats.
            sum[i] += in[i] - out[i];
        }
    }
}
