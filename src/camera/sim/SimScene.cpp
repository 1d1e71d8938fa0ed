#include "camera/sim/SimScene.h"

#include "camera/sim/SimDepth.h"
#include "camera/sim/SimMicrometer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

// Everything is drawn from distance fields, so blur is a wider edge rather
// than a convolution: a 4 MP frame renders in a fraction of a second.

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TColor {
    double R, G, B;
};

struct TCell {
    double X, Y, Radius, Stretch, Angle;
    double NucleusX, NucleusY; // offset of the nucleus, in cell radii
    double Cos() const { return std::cos(Angle); }
    double Sin() const { return std::sin(Angle); }
};

// A fixed slide: the same specimen in every shot, so settings are what changes.
const std::array<TCell, 9> kCells = {{
    {-0.52, -0.28, 0.075, 1.15, 0.4, 0.20, -0.10},
    {-0.38, 0.24, 0.060, 1.05, 1.2, -0.15, 0.18},
    {-0.16, 0.33, 0.068, 1.25, 2.0, 0.10, 0.12},
    {0.28, 0.27, 0.080, 1.10, 0.9, -0.22, -0.05},
    {0.50, -0.05, 0.058, 1.30, 2.6, 0.05, 0.20},
    {0.41, -0.33, 0.066, 1.08, 0.2, 0.18, 0.10},
    {-0.05, -0.36, 0.052, 1.20, 1.7, -0.10, -0.18},
    {0.62, 0.30, 0.049, 1.15, 0.7, 0.12, 0.00},
    {-0.66, 0.08, 0.057, 1.22, 2.3, -0.05, 0.15},
}};

constexpr double kDiatomX = 0.0, kDiatomY = 0.0;
constexpr double kDiatomA = 0.30, kDiatomB = 0.095;
constexpr double kDiatomAngle = 0.42;
constexpr double kStriaPeriod = 0.0105;

const TColor kBackground = {0.94, 0.92, 0.87};
const TColor kCytoplasm = {0.86, 0.56, 0.74};
const TColor kMembrane = {0.62, 0.30, 0.55};
const TColor kNucleus = {0.36, 0.20, 0.52};
const TColor kValve = {0.80, 0.69, 0.40};
const TColor kRim = {0.42, 0.33, 0.16};

// Coverage of a shape at signed distance sd (negative inside), edge width w.
inline double Edge(double sd, double w)
{
    double t = 0.5 - sd / w;
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Coverage of a line of half-width h at distance d; a blurred thin line fades.
inline double Line(double d, double h, double w)
{
    return Edge(std::fabs(d) - h, w) * std::min(1.0, 2.5 * h / w);
}

// Approximate signed distance to an ellipse with semi-axes a, b.
inline double EllipseDistance(double x, double y, double a, double b)
{
    const double k0 = std::sqrt((x * x) / (a * a) + (y * y) / (b * b));
    const double k1 = std::sqrt((x * x) / (a * a * a * a) + (y * y) / (b * b * b * b));
    if (k1 < 1e-12)
        return -std::min(a, b);
    return k0 * (k0 - 1.0) / k1;
}

inline void Blend(TColor& c, const TColor& over, double alpha)
{
    c.R += (over.R - c.R) * alpha;
    c.G += (over.G - c.G) * alpha;
    c.B += (over.B - c.B) * alpha;
}

inline std::uint32_t Hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

constexpr int kLutSize = 1024;

// The noise of each row starts afresh, so rows can be drawn in any order.
inline std::uint32_t NoiseState(std::uint32_t seed, int y)
{
    return Hash(seed * 0x9e3779b9U + static_cast<std::uint32_t>(y));
}

inline int Noisy(int value, std::uint32_t& state, double noise)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Sum of two uniforms: a cheap bell-shaped variate of deviation ~0.41.
    const double n = ((state & 0xffff) + (state >> 16)) / 65535.0 - 1.0;
    return std::clamp(static_cast<int>(std::lround(value + n * noise * 2.45)), 0, 255);
}

// The sensor's noise comes after the optics: the tilted slide is drawn
// sharp and clean, blurred by depth, and only then made noisy.
std::vector<std::uint8_t> RenderTilted(const TSceneLook& look, int width, int height)
{
    TSceneLook sharp = look;
    sharp.Depth = false;
    sharp.Noise = 0;
    sharp.Defocus = 0;
    std::vector<std::uint8_t> rgb = RenderSpecimen(sharp, width, height);
    BlurByDepth(rgb, width, height, look.FocusDepth);
    const double noise = look.Noise * 255.0;
    if (noise > 0)
        for (int y = 0; y < height; ++y) {
            std::uint32_t state = NoiseState(look.Seed, y);
            std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * width * 3;
            for (int i = 0; i < width * 3; ++i)
                row[i] = static_cast<std::uint8_t>(Noisy(row[i], state, noise));
        }
    return rgb;
}

} // namespace

std::vector<std::uint8_t> RenderSpecimen(const TSceneLook& look, int width, int height)
{
    if (look.Micrometer && width > 0)
        return RenderMicrometer(width, height, look.MicrometerField / width);
    if (look.Depth && width > 0 && height > 0)
        return RenderTilted(look, width, height);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    if (width <= 0 || height <= 0)
        return rgb;

    const double m = std::max(1.0, look.Magnification);
    const double pixel = 1.0 / height;          // screen units per pixel
    const double w = 1.5 * pixel + 2.0 * std::max(0.0, look.Defocus); // edge width on screen
    const double ws = w / m;                     // the same in slide units
    const double striaPeriodOnScreen = kStriaPeriod * m;
    const double striaContrast = std::exp(-2.0 * (w / striaPeriodOnScreen) * (w / striaPeriodOnScreen));
    const double cosA = std::cos(kDiatomAngle), sinA = std::sin(kDiatomAngle);

    // Exposure, white balance and display gamma in one table per channel.
    std::array<std::array<std::uint8_t, kLutSize>, 3> lut;
    const double exposure = std::pow(2.0, look.ExposureEv);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kLutSize; ++i) {
            const double linear = std::pow(i / double(kLutSize - 1), 2.2) * exposure * look.Gain[c];
            const double shown = std::pow(std::min(1.0, linear), 1.0 / 2.2);
            lut[c][i] = static_cast<std::uint8_t>(std::lround(255.0 * shown));
        }
    const double noise = look.Noise * 255.0;

    std::array<double, kCells.size()> cellCos, cellSin;
    for (std::size_t i = 0; i < kCells.size(); ++i) {
        cellCos[i] = kCells[i].Cos();
        cellSin[i] = kCells[i].Sin();
    }
    const double halfWidth = 0.5 * width * pixel;
    auto renderRows = [&](int firstRow, int endRow) {
    std::vector<std::size_t> rowCells;
    rowCells.reserve(kCells.size());
    for (int y = firstRow; y < endRow; ++y) {
        const double v = (y + 0.5) * pixel - 0.5;
        const double sv = v / m + kDiatomY;
        rowCells.clear();
        for (std::size_t i = 0; i < kCells.size(); ++i)
            if (std::fabs(sv - kCells[i].Y) < kCells[i].Radius * kCells[i].Stretch + 2 * ws)
                rowCells.push_back(i);
        const bool rowHasDiatom = std::fabs(sv - kDiatomY) < kDiatomA + 2 * ws;
        std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        std::uint32_t state = NoiseState(look.Seed, y);

        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) * pixel - halfWidth;
            const double su = u / m + kDiatomX;
            TColor c = kBackground;

            for (const std::size_t i : rowCells) {
                const TCell* cell = &kCells[i];
                const double dx = su - cell->X, dy = sv - cell->Y;
                const double reach = cell->Radius * cell->Stretch + 2 * ws;
                if (std::fabs(dx) > reach)
                    continue;
                const double ca = cellCos[i], sa = cellSin[i];
                const double lx = dx * ca + dy * sa, ly = -dx * sa + dy * ca;
                const double sd = EllipseDistance(lx, ly, cell->Radius * cell->Stretch, cell->Radius);
                if (sd > 2 * ws)
                    continue;
                Blend(c, kCytoplasm, 0.75 * Edge(sd * m, w));
                Blend(c, kMembrane, 0.6 * Line(sd * m, 0.0018 * m, w));
                const double nx = lx - cell->NucleusX * cell->Radius, ny = ly - cell->NucleusY * cell->Radius;
                const double nd = std::sqrt(nx * nx + ny * ny) - 0.42 * cell->Radius;
                Blend(c, kNucleus, 0.85 * Edge(nd * m, w));
            }

            if (rowHasDiatom && std::fabs(su - kDiatomX) < kDiatomA + 2 * ws) {
                const double dx = su - kDiatomX, dy = sv - kDiatomY;
                const double lx = dx * cosA + dy * sinA, ly = -dx * sinA + dy * cosA;
                const double sd = EllipseDistance(lx, ly, kDiatomA, kDiatomB);
                if (sd < 2 * ws) {
                    const double inside = Edge(sd * m, w);
                    TColor valve = kValve;
                    // Transverse striae, interrupted along the raphe; fine
                    // detail is the first thing defocus washes out.
                    const double stria = 0.5 + 0.5 * std::cos(2 * kPi * lx / kStriaPeriod);
                    const double awayFromRaphe = Edge((0.012 - std::fabs(ly)) * m, w);
                    const double dark = 0.35 * stria * striaContrast * awayFromRaphe;
                    valve.R *= 1 - dark;
                    valve.G *= 1 - dark;
                    valve.B *= 1 - dark * 0.8;
                    Blend(c, valve, 0.8 * inside);
                    const double nodule = Edge((0.022 - std::fabs(lx)) * m, w);
                    Blend(c, kRim, 0.75 * inside * (1 - nodule) * Line(ly * m, 0.0022 * m, w));
                    Blend(c, kRim, 0.55 * inside * Edge((std::sqrt(lx * lx + 4 * ly * ly) - 0.018) * m, w));
                    Blend(c, kRim, 0.8 * Line(sd * m, 0.0035 * m, w));
                }
            }

            // Bright-field illumination falls off towards the corners.
            const double r2 = u * u + v * v;
            const double light = 1.0 - 0.22 * r2;
            const double channels[3] = {c.R * light, c.G * light, c.B * light};
            for (int ch = 0; ch < 3; ++ch) {
                int value = lut[ch][std::clamp(static_cast<int>(channels[ch] * (kLutSize - 1) + 0.5), 0, kLutSize - 1)];
                if (noise > 0)
                    value = Noisy(value, state, noise);
                out[x * 3 + ch] = static_cast<std::uint8_t>(value);
            }
        }
    }
    };

    // Rows are independent (the noise is seeded per row), so split them.
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    if (threads == 1 || height < 64) {
        renderRows(0, height);
        return rgb;
    }
    std::vector<std::thread> workers;
    const int band = (height + threads - 1) / threads;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(renderRows, std::min(height, t * band), std::min(height, (t + 1) * band));
    renderRows(0, std::min(height, band));
    for (auto& worker : workers)
        worker.join();
    return rgb;
}
