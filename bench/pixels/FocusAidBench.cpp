// CPU time per live frame of the focus and exposure aid: peaking painted
// over the frame, the sharpness of the centre and the histogram, on one
// thread, for 720 x 576 and 1920 x 1080 frames of 32 bits as the video
// surface gets them (the test pattern with a little noise, sharp, so the
// peaking has edges to paint). Each part alone, the histogram of every
// pixel and of the live display's sample, and the three together as the
// live video runs them. Then the test pattern's painting per frame, sharp
// and out of focus, at 720 x 576. Then the whole of what the aids' worker
// does per frame (the together figure plus the tint composed for drawing,
// the clipped highlights and the loupe), and the main window's exposure aid
// on a 12-megapixel picture: measuring it over the pixel threads and tinting
// the part shown when it is fitted into a 1000 x 750 view.
//
//   bench_focus_aid [ROUNDS]   (default 9; the median is printed)
#include "capture/synthetic/PatternPainter.h"
#include "imaging/ExposureMeasure.h"
#include "imaging/FocusAidMeasure.h"
#include "imaging/FocusMeasure.h"
#include "imaging/PictureExposure.h"
#include "imaging/PixelThreads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

namespace {

double ThreadCpuMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

struct TFrames {
    int Width, Height;
    std::vector<std::vector<std::uint8_t>> Buffers; // more than the caches hold, as a device's are
    std::vector<std::uint8_t> Overlay;

    TFrameView View(std::size_t i) const { return {Buffers[i].data(), Width, Height, static_cast<std::ptrdiff_t>(Width) * 4, 4}; }
    TMutableFrameView Out() { return {Overlay.data(), Width, Height, static_cast<std::ptrdiff_t>(Width) * 4, 4}; }
};

TFrames MakeFrames(int width, int height)
{
    TFrames f{width, height, {}, {}};
    TPatternPainter painter;
    TPatternLook look;
    look.Caption = "FOCUS AID";
    std::mt19937 rng(7);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int k = 0; k < 8; ++k) {
        painter.Paint(TPatternFormat::RGB24, width, height, look, static_cast<std::uint64_t>(k), k * 5, rgb.data(), width * 3);
        std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(width) * height * 4, 0);
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
            for (int c = 0; c < 3; ++c)
                bgrx[4 * i + c] = static_cast<std::uint8_t>(std::clamp(rgb[3 * i + c] + static_cast<int>(rng() % 7) - 3, 0, 255));
        f.Buffers.push_back(std::move(bgrx));
    }
    f.Overlay = f.Buffers[0];
    return f;
}

double MedianPerFrame(TFrames& f, int rounds, const std::function<void(const TFrameView&)>& work)
{
    constexpr int kFrames = 48;
    std::vector<double> times;
    work(f.View(0)); // warm-up
    for (int r = 0; r < rounds; ++r) {
        const double t0 = ThreadCpuMicroseconds();
        for (int i = 0; i < kFrames; ++i)
            work(f.View(static_cast<std::size_t>(i) % f.Buffers.size()));
        times.push_back((ThreadCpuMicroseconds() - t0) / kFrames);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2] / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    volatile double sink = 0;
    std::printf("%-12s %10s %10s %10s %10s %10s %8s\n", "frame", "peaking", "sharpness", "hist.all", "hist.live", "together", "target");
    for (auto [w, h, target] : {std::tuple{720, 576, 1.5}, std::tuple{1920, 1080, 6.0}}) {
        TFrames f = MakeFrames(w, h);
        const TRGBQuad red{0, 0, 255, 0};
        const double peaking = MedianPerFrame(f, rounds, [&](const TFrameView& v) { sink = sink + static_cast<double>(TintFocusPeaking(v, kPeakingDefault, red, f.Out())); });
        const double sharp = MedianPerFrame(f, rounds, [&](const TFrameView& v) { sink = sink + Sharpness(v); });
        const double histogram = MedianPerFrame(f, rounds, [&](const TFrameView& v) { sink = sink + FrameHistogram(v).Luma[128]; });
        const double live = MedianPerFrame(f, rounds, [&](const TFrameView& v) { sink = sink + FrameHistogram(v, kLiveHistogramStep).Luma[128]; });
        const double together = MedianPerFrame(f, rounds, [&](const TFrameView& v) {
            sink = sink + static_cast<double>(TintFocusPeaking(v, kPeakingDefault, red, f.Out())) + Sharpness(v)
                + FrameHistogram(v, kLiveHistogramStep).Luma[128];
        });
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d", w, h);
        std::printf("%-12s %8.3fms %8.3fms %8.3fms %8.3fms %8.3fms %6.1fms\n", name, peaking, sharp, histogram, live, together, target);
    }

    std::printf("\n%-12s %10s %10s %10s\n", "frame", "worker", "focus", "exposure");
    for (auto [w, h] : {std::pair{720, 576}, std::pair{1920, 1080}}) {
        TFrames f = MakeFrames(w, h);
        TFocusAidResult result;
        TFocusAidSettings both, focus, exposure;
        both.Focus = both.Exposure = focus.Focus = exposure.Exposure = true;
        auto measure = [&](const TFocusAidSettings& s) {
            return MedianPerFrame(f, rounds, [&](const TFrameView& v) {
                MeasureFocusAid(v, s, result);
                sink = sink + result.Sharpness;
            });
        };
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d", w, h);
        std::printf("%-12s %8.3fms %8.3fms %8.3fms\n", name, measure(both), measure(focus), measure(exposure));
    }

    {
        TFrames picture = MakeFrames(4000, 3000);
        const TFrameView v = picture.View(0);
        for (int threads : {1, 0}) {
            SetPixelThreadCount(threads);
            std::vector<double> times;
            for (int r = 0; r < rounds; ++r) {
                const auto t0 = std::chrono::steady_clock::now();
                const TPictureExposure e = MeasurePictureExposure(v);
                times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                sink = sink + static_cast<double>(e.ClippedCount);
            }
            std::sort(times.begin(), times.end());
            std::printf("\npicture 4000x3000, exposure measured on %d pixel thread(s): %.2f ms (wall)", PixelThreadCount(),
                        times[times.size() / 2]);
        }
        SetPixelThreadCount(0);
        // Some of it clipped, so the tint has work to do.
        TPictureExposure e = MeasurePictureExposure(v);
        for (std::size_t i = 0; i < e.Clipped.size(); i += 97)
            e.Clipped[i] = 255, ++e.ClippedCount;
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            const double t0 = ThreadCpuMicroseconds();
            const auto tint = ClippedOverlayPart(e, 1000, 750, {0, 0, 1000, 750}, OverlayPixel(kClippedWarningColour));
            times.push_back((ThreadCpuMicroseconds() - t0) / 1000.0);
            sink = sink + tint[0];
        }
        std::sort(times.begin(), times.end());
        std::printf("\npicture 4000x3000 fitted to 1000x750: clipped tint of the whole view %.2f ms (CPU)\n\n", times[times.size() / 2]);
    }

    // The pattern moves every frame; the blurred scene is kept, the box is blurred afresh.
    std::vector<std::uint8_t> yuy2(720 * 576 * 2);
    for (int focus : {0, 3, 10}) {
        TPatternPainter painter;
        TPatternLook look;
        look.Focus = focus;
        std::int64_t phase = 0;
        std::vector<double> times;
        painter.Paint(TPatternFormat::YUY2, 720, 576, look, 0, phase, yuy2.data(), 1440);
        for (int r = 0; r < rounds; ++r) {
            const double t0 = ThreadCpuMicroseconds();
            for (int i = 0; i < 50; ++i, ++phase)
                painter.Paint(TPatternFormat::YUY2, 720, 576, look, static_cast<std::uint64_t>(phase), phase, yuy2.data(), 1440);
            times.push_back((ThreadCpuMicroseconds() - t0) / 50 / 1000.0);
        }
        std::sort(times.begin(), times.end());
        std::printf("pattern 720x576 YUY2, focus %2d: %.3fms a frame\n", focus, times[times.size() / 2]);
    }
    return 0;
}
