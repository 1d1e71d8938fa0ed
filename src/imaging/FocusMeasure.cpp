#include "imaging/FocusMeasure.h"

#include <algorithm>
#include <string>

namespace {

void CheckThreshold(int threshold)
{
    if (threshold < 1 || threshold > 255)
        throw Exception("Invalid edge threshold: " + std::to_string(threshold) + " (1 to 255)");
}

// Luma of row y over the columns x0 - 1 .. x1 (the frame's edge repeated
// where they lie outside), so the operator needs no border cases.
void LumaRow(const TFrameView& frame, int y, int x0, int x1, std::uint8_t* out)
{
    const std::uint8_t* row = frame.Row(std::clamp(y, 0, frame.Height - 1));
    const int bpp = frame.BytesPerPixel;
    for (int x = x0 - 1; x <= x1; ++x)
        *out++ = Luma(row + std::clamp(x, 0, frame.Width - 1) * bpp);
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
        std::int32_t* m = mag2.data();
        for (int i = 0; i < w; ++i) {
            const int gx = (a[i + 2] - a[i]) + 2 * (b[i + 2] - b[i]) + (c[i + 2] - c[i]);
            const int gy = (c[i] + 2 * c[i + 1] + c[i + 2]) - (a[i] + 2 * a[i + 1] + a[i + 2]);
            m[i] = gx * gx + gy * gy;
        }
        perRow(y, static_cast<const std::int32_t*>(m));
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
        std::size_t n = 0;
        for (std::size_t x = 0; x < w; ++x) {
            const bool edge = m[x] >= limit;
            d[x] = edge ? 255 : 0;
            n += edge;
        }
        marked += n;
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
    SobelRows(frame, {0, 0, frame.Width, frame.Height}, [&](int y, const std::int32_t* m) {
        std::uint8_t* d = out.Row(y);
        for (int x = 0; x < frame.Width; ++x, d += bpp)
            if (m[x] >= limit) {
                d[0] = colour.Blue;
                d[1] = colour.Green;
                d[2] = colour.Red;
                ++marked;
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
