#include "imaging/FocusMeasure.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

void CheckThreshold(int threshold)
{
    if (threshold < 1 || threshold > 255)
        throw Exception("Invalid edge threshold: " + std::to_string(threshold) + " (1 to 255)");
}

// The inner loops are built twice, for AVX2 and for any processor, and the
// one the processor can run is chosen when the program loads; both give the
// same numbers.
#define KAVELO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

template <int Bpp>
inline void LumaRun(const std::uint8_t* __restrict p, int count, std::uint8_t* __restrict out)
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>((29 * p[Bpp * i] + 150 * p[Bpp * i + 1] + 77 * p[Bpp * i + 2] + 128) >> 8);
}

KAVELO_VECTOR_CLONES void LumaRun4(const std::uint8_t* p, int count, std::uint8_t* out)
{
    LumaRun<4>(p, count, out);
}

KAVELO_VECTOR_CLONES void LumaRun3(const std::uint8_t* p, int count, std::uint8_t* out)
{
    LumaRun<3>(p, count, out);
}

// Squared Sobel magnitude of the middle row b, from padded luma rows.
KAVELO_VECTOR_CLONES void SobelRow(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                                   const std::uint8_t* __restrict c, int w, std::int32_t* __restrict m)
{
    for (int i = 0; i < w; ++i) {
        const int gx = (a[i + 2] - a[i]) + 2 * (b[i + 2] - b[i]) + (c[i + 2] - c[i]);
        const int gy = (c[i] + 2 * c[i + 1] + c[i + 2]) - (a[i] + 2 * a[i + 1] + a[i + 2]);
        m[i] = gx * gx + gy * gy;
    }
}

// 1 where the magnitude reaches limit, else 0.
KAVELO_VECTOR_CLONES void MarkRow(const std::int32_t* __restrict m, int w, std::int32_t limit, std::uint8_t* __restrict marks)
{
    for (int i = 0; i < w; ++i)
        marks[i] = m[i] >= limit;
}

// Luma of row y over the columns x0 - 1 .. x1 (the frame's edge repeated
// where they lie outside), so the operator needs no border cases.
void LumaRow(const TFrameView& frame, int y, int x0, int x1, std::uint8_t* out)
{
    const std::uint8_t* row = frame.Row(std::clamp(y, 0, frame.Height - 1));
    const int bpp = frame.BytesPerPixel;
    const int inner0 = std::max(x0 - 1, 0), inner1 = std::min(x1 + 1, frame.Width);
    std::uint8_t* inner = out + (inner0 - (x0 - 1));
    if (bpp == 4)
        LumaRun4(row + static_cast<std::size_t>(inner0) * 4, inner1 - inner0, inner);
    else
        LumaRun3(row + static_cast<std::size_t>(inner0) * 3, inner1 - inner0, inner);
    if (x0 == 0)
        out[0] = out[1];
    if (x1 == frame.Width)
        out[x1 - x0 + 1] = out[x1 - x0];
}

// Calls perRow(y, mag2) for each row of rect, with the squared Sobel
// magnitude of its pixels (up to 2 * 1020^2). Neighbours come from the frame
// beyond the rectangle. A row's luma is read before perRow sees the row
// above it, so perRow may write into the frame's rows already passed.
template <typename PerRow>
void SobelRows(const TFrameView& frame, TPixelRect rect, PerRow perRow)
{
    const int w = rect.Width, x0 = rect.Left, x1 = rect.Left + rect.Width;
    const std::size_t padded = static_cast<std::size_t>(w) + 2;
    std::vector<std::uint8_t> lumaRows(3 * padded);
    std::vector<std::int32_t> mag2(static_cast<std::size_t>(w));
    std::uint8_t* a = lumaRows.data();
    std::uint8_t* b = a + padded;
    std::uint8_t* c = b + padded;
    LumaRow(frame, rect.Top - 1, x0, x1, a);
    LumaRow(frame, rect.Top, x0, x1, b);
    for (int y = rect.Top; y < rect.Top + rect.Height; ++y) {
        LumaRow(frame, y + 1, x0, x1, c);
        SobelRow(a, b, c, w, mag2.data());
        perRow(y, static_cast<const std::int32_t*>(mag2.data()));
        std::uint8_t* t = a;
        a = b;
        b = c;
        c = t;
    }
}

// Sobel gives four times a sharp step's height; compare squares.
std::int32_t Limit(int threshold)
{
    return 16 * threshold * threshold;
}

} // namespace

std::size_t FocusPeakingMask(const TFrameView& frame, int threshold, std::vector<std::uint8_t>& mask)
{
    CheckFrameView(frame);
    CheckThreshold(threshold);
    const std::size_t w = static_cast<std::size_t>(frame.Width);
    mask.assign(w * static_cast<std::size_t>(frame.Height), 0);
    const std::int32_t limit = Limit(threshold);
    std::size_t marked = 0;
    SobelRows(frame, {0, 0, frame.Width, frame.Height}, [&](int y, const std::int32_t* m) {
        std::uint8_t* d = mask.data() + static_cast<std::size_t>(y) * w;
        MarkRow(m, frame.Width, limit, d);
        for (std::size_t x = 0; x < w; ++x) {
            marked += d[x];
            d[x] = static_cast<std::uint8_t>(-d[x]);
        }
    });
    return marked;
}

std::size_t TintFocusPeaking(const TFrameView& frame, int threshold, TRGBQuad colour, const TMutableFrameView& out)
{
    CheckFrameView(frame);
    CheckFrameView(out);
    CheckThreshold(threshold);
    if (out.Width != frame.Width || out.Height != frame.Height)
        throw Exception("The overlay is not the frame's size");
    const std::int32_t limit = Limit(threshold);
    const int bpp = out.BytesPerPixel;
    std::size_t marked = 0;
    std::vector<std::uint8_t> marks(static_cast<std::size_t>(frame.Width) + 8, 0);
    SobelRows(frame, {0, 0, frame.Width, frame.Height}, [&](int y, const std::int32_t* m) {
        MarkRow(m, frame.Width, limit, marks.data());
        std::uint8_t* row = out.Row(y);
        // Edges are few: skip eight unmarked pixels at a time.
        for (int x = 0; x < frame.Width; x += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, marks.data() + x, 8);
            if (!eight)
                continue;
            for (int k = x; k < std::min(x + 8, frame.Width); ++k)
                if (marks[static_cast<std::size_t>(k)]) {
                    std::uint8_t* d = row + static_cast<std::size_t>(k) * bpp;
                    d[0] = colour.Blue;
                    d[1] = colour.Green;
                    d[2] = colour.Red;
                    ++marked;
                }
        }
    });
    return marked;
}

double Sharpness(const TFrameView& frame, TPixelRect region)
{
    CheckFrameView(frame);
    const TPixelRect r = ClipRect(region, frame.Width, frame.Height);
    if (r.Empty())
        return 0;
    double total = 0;
    SobelRows(frame, r, [&](int, const std::int32_t* m) {
        std::int64_t sum = 0;
        for (int x = 0; x < r.Width; ++x)
            sum += m[x];
        total += static_cast<double>(sum);
    });
    // Squared magnitude / 16: the squared strength on the luma scale.
    return total / 16.0 / (static_cast<double>(r.Width) * r.Height);
}

double Sharpness(const TFrameView& frame)
{
    CheckFrameView(frame);
    return Sharpness(frame, CentreRect(frame.Width, frame.Height));
}
