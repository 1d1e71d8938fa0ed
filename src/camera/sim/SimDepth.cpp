#include "camera/sim/SimDepth.h"

#include <algorithm>
#include <cmath>

// Box blurs from running sums: the cost does not grow with the radius, so
// a full-size picture far out of focus costs no more than a sharp one.

namespace {

// Beyond this distance outside the depth of field the blur stops growing.
constexpr double kFullBlurDistance = 0.3;

// Columns processed together in the pass down, so the sums stay in cache.
constexpr int kColumnBlock = 64;

} // namespace

double SceneDepth(int x, int width)
{
    return (x + 0.5) / std::max(1, width);
}

double FocusDepthOf(int position)
{
    return (std::clamp(position, 1, 240) - 1) / 239.0;
}

int DepthBlurRadius(double depth, double focusDepth, int height)
{
    const double beyond = std::fabs(depth - focusDepth) - kDepthOfField;
    if (beyond <= 0)
        return 0;
    const double cap = std::max(1.0, height / 50.0);
    return static_cast<int>(std::lround(cap * std::min(1.0, beyond / kFullBlurDistance)));
}

void BlurByDepth(std::vector<std::uint8_t>& rgb, int width, int height, double focusDepth)
{
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<std::size_t>(width) * height * 3)
        return;
    std::vector<int> radius(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        radius[x] = DepthBlurRadius(SceneDepth(x, width), focusDepth, height);
    if (std::all_of(radius.begin(), radius.end(), [](int r) { return r == 0; }))
        return;

    // Across: each pixel the mean of its row within the radius, clipped at the edges.
    std::vector<std::uint32_t> sums((static_cast<std::size_t>(width) + 1) * 3);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (int i = 0; i < width * 3; ++i)
            sums[i + 3] = sums[i] + row[i];
        for (int x = 0; x < width; ++x) {
            if (radius[x] == 0)
                continue;
            const int lo = std::max(0, x - radius[x]), hi = std::min(width, x + radius[x] + 1);
            const std::uint32_t n = static_cast<std::uint32_t>(hi - lo);
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = static_cast<std::uint8_t>((sums[hi * 3 + c] - sums[lo * 3 + c] + n / 2) / n);
        }
    }

    // Down: the same within each column, a block of columns at a time.
    std::vector<std::uint32_t> down((static_cast<std::size_t>(height) + 1) * kColumnBlock * 3);
    for (int x0 = 0; x0 < width; x0 += kColumnBlock) {
        const int cols = std::min(kColumnBlock, width - x0);
        const std::size_t stride = static_cast<std::size_t>(cols) * 3;
        std::fill(down.begin(), down.begin() + static_cast<std::ptrdiff_t>(stride), 0u);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* src = rgb.data() + (static_cast<std::size_t>(y) * width + x0) * 3;
            const std::uint32_t* above = &down[static_cast<std::size_t>(y) * stride];
            std::uint32_t* here = &down[static_cast<std::size_t>(y + 1) * stride];
            for (std::size_t i = 0; i < stride; ++i)
                here[i] = above[i] + src[i];
        }
        for (int y = 0; y < height; ++y) {
            std::uint8_t* dst = rgb.data() + (static_cast<std::size_t>(y) * width + x0) * 3;
            for (int k = 0; k < cols; ++k) {
                const int r = radius[x0 + k];
                if (r == 0)
                    continue;
                const int lo = std::max(0, y - r), hi = std::min(height, y + r + 1);
                const std::uint32_t n = static_cast<std::uint32_t>(hi - lo);
                for (int c = 0; c < 3; ++c) {
                    const std::size_t i = static_cast<std::size_t>(k) * 3 + c;
                    dst[i] = static_cast<std::uint8_t>((down[hi * stride + i] - down[lo * stride + i] + n / 2) / n);
                }
            }
        }
    }
}
