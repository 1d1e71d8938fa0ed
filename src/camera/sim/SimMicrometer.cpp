/*
 * Rasterises the stage micrometer. Each line is an axis-aligned box whose exact pixel coverage
 * goes into an ink map, keeping the largest value where lines overlap. The map is then turned
 * linearly into grey between the field and ink levels. MicrometerTickX and MicrometerBaseY expose
 * the same positions the drawing uses.
 */
#include "camera/sim/SimMicrometer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTicks = 100;
constexpr double kDivisionMicrons = 10.0;
constexpr std::uint8_t kField = 236, kInk = 28;

// The part of pixel [p, p+1) that [from, to) covers.
double Coverage(double p, double from, double to)
{
    // For pixel 3 and a line from 3.4 to 5, min(4, 5) - max(3, 3.4) = 0.6; a span that misses the
    // pixel goes negative and clamps to 0.
    return std::clamp(std::min(p + 1.0, to) - std::max(p, from), 0.0, 1.0);
}

double TickHeight(int tick, int height)
{
    if (tick % 10 == 0)
        return height * 0.16;
    if (tick % 5 == 0)
        return height * 0.11;
    return height * 0.07;
}

} // namespace

double MicrometerTickX(int tick, int width, double micronsPerPixel)
{
    const double scalePixels = kTicks * kDivisionMicrons / micronsPerPixel;
    // The 1000 µm scale is centred: at width 1600 and 1 µm per pixel it spans 1000 pixels from x =
    // 300, so tick 37 lies at 670.
    return (width - scalePixels) / 2.0 + tick * kDivisionMicrons / micronsPerPixel;
}

double MicrometerBaseY(int height)
{
    return height * 0.6;
}

std::vector<std::uint8_t> RenderMicrometer(int width, int height, double micronsPerPixel)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, kField);
    if (width <= 0 || height <= 0 || !(micronsPerPixel > 0))
        return rgb;
    // 1/micronsPerPixel pixels is 1 µm, so lines are 2 µm wide.
    const double half = std::max(1.0 / micronsPerPixel, 0.6); // half a line, in pixels
    // Ink per pixel, 0..1: the largest coverage of any line.
    std::vector<double> ink(static_cast<std::size_t>(width) * height, 0.0);
    auto paint = [&](double x0, double x1, double y0, double y1) {
        const int px0 = std::max(0, int(std::floor(x0))), px1 = std::min(width, int(std::ceil(x1)));
        const int py0 = std::max(0, int(std::floor(y0))), py1 = std::min(height, int(std::ceil(y1)));
        for (int y = py0; y < py1; ++y) {
            const double cy = Coverage(y, y0, y1);
            for (int x = px0; x < px1; ++x) {
                double& v = ink[static_cast<std::size_t>(y) * width + x];
                // Takes the maximum rather than the sum, so a pixel where a tick meets the base
                // line is not darkened twice.
                v = std::max(v, cy * Coverage(x, x0, x1));
            }
        }
    };
    const double base = MicrometerBaseY(height);
    const double first = MicrometerTickX(0, width, micronsPerPixel);
    const double last = MicrometerTickX(kTicks, width, micronsPerPixel);
    paint(first - half, last + half, base - half, base + half);
    for (int i = 0; i <= kTicks; ++i) {
        const double x = MicrometerTickX(i, width, micronsPerPixel);
        paint(x - half, x + half, base - TickHeight(i, height), base);
    }
    for (std::size_t i = 0; i < ink.size(); ++i) {
        // Linear in ink: 0 gives 236, 1 gives 28, and half coverage gives 132.
        const auto v = static_cast<std::uint8_t>(std::lround(kField + (kInk - kField) * ink[i]));
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = v;
    }
    return rgb;
}
