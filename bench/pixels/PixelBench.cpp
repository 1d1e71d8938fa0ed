// Times the pixel operations on a 6000 x 4000 24-bit picture held in memory
// against a plain memcpy of the same bytes, libvips and ImageMagick, with the
// same number of threads for every contender, and prints medians and ratios.
//
//   bench_pixels [THREADS [RUNS [PART]]]   (defaults: every processor, 7 runs, all)
//   PART: "ops" (flips, turns, adjustments), "resample" or "all"
//   (internally "peak CONTENDER CASE" measures the memory of one resample)

#include "imaging/Bitmap.h"
#include "imaging/FlipReverseRotateLibrary.h"
#include "imaging/PixelThreads.h"
#include "imaging/imageProcess.h"
#include "imaging/resample.h"

#include <Magick++.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// main always overwrites both before any job runs; a child started by PeakExtraMb gets the
// parent's thread count on its command line and a run count of 1.
int gThreads = 2;
int gRuns = 7;

// A job returns whatever it produced; it is freed after the clock stops.
using Job = std::function<std::shared_ptr<void>()>;

// One untimed call, then gRuns timed calls. Each result lives in a shared_ptr that is destroyed at
// the end of the loop body, after t1, so freeing stays outside the timed span. The median is the
// element at size/2: with 7 runs that is index 3 of the sorted times; with an even count it is the
// upper of the two middle ones. main keeps gRuns at least 1, so times is never empty.
double MedianMs(const Job& job)
{
    job(); // warm-up: code, caches, allocator
    std::vector<double> times;
    for (int i = 0; i < gRuns; ++i) {
        const auto t0 = Clock::now();
        std::shared_ptr<void> result = job();
        const auto t1 = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Returns the number after the key and one separator character, in kB as /proc reports it; atol
// skips the padding, so "VmRSS:\t  123456 kB" gives 123456. Returns -1 if no line starts with the
// key.
long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0)
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Memory the job needs beyond what the process already holds: the job runs
// once in a fresh run of this program (forking would copy the peers' thread
// pools in a broken state), which prints peak minus resident size before.
std::string gSelf;

// Runs this program again through popen with "THREADS 1 peak CONTENDER CASE", which main routes to
// MeasureOnce, and reads the first number the child prints. The result is -1 if popen fails or the
// child prints no number. The child builds both pictures before branching, so they are already in
// its resident size and are not counted.
double PeakExtraMb(const char* contender, int caseIndex)
{
    const std::string cmd = gSelf + " " + std::to_string(gThreads) + " 1 peak " + contender + " " + std::to_string(caseIndex);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    double mb = -1;
    if (std::fscanf(p, "%lf", &mb) != 1)
        mb = -1;
    pclose(p);
    return mb;
}

void MeasureOnce(const Job& job)
{
    // Writing 5 to clear_refs resets VmHWM to the current resident size, so the peak read
    // afterwards covers only this job.
    std::ofstream("/proc/self/clear_refs") << "5"; // start the peak afresh
    const long before = StatusKb("VmRSS:");
    { job(); }
    const long peak = StatusKb("VmHWM:");
    // (peak - before) is in kB; dividing by 1024 gives the MB that PeakExtraMb's fscanf reads.
    std::printf("%.1f\n", (peak - before) / 1024.0);
}

// The picture: smooth gradients with fine detail, as a photograph has.
TBitmap MakePicture(int w, int h)
{
    // A linear congruential generator with a fixed seed makes the picture identical on every run
    // and in every child. Bits 16 to 20 give noise in -16..15, the same for all three channels of
    // a pixel. The first channel ramps with x, the second with y, the third repeats x^y every 256
    // pixels; at x = 3000 of 6000 the first is 3000*255/6000 = 127 plus noise.
    TBitmap b(w, h);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 31) - 16;
            row[x * 3] = static_cast<std::uint8_t>(std::clamp(x * 255 / w + noise, 0, 255));
            row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(y * 255 / h + noise, 0, 255));
            row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(((x ^ y) & 255) + noise, 0, 255));
        }
    }
    return b;
}

// memcpy of the picture's bytes into a new bitmap (the same allocation as our
// results get), split over the threads as our operations are.
std::shared_ptr<void> CopyBytes(const TBitmap& picture)
{
    const std::uint8_t* src = picture.Bits();
    const std::size_t n = picture.ImageSize();
    auto bitmap = std::make_shared<TBitmap>(picture.Width(), picture.Height(), TPixelFormat::pf24bit, TBitmap::NoInit);
    std::uint8_t* dst = bitmap->Bits();
    // Threads are started and joined inside the job, so their start-up is in the memcpy time just
    // as it would be for a contender.
    const int t = std::max(gThreads, 1);
    std::vector<std::thread> workers;
    // n/t rounded up to a multiple of 64 bytes. For 72,000,000 bytes over 7 threads: 10,285,714
    // becomes 10,285,760, and the last chunk, clipped by min to n, is shorter.
    const std::size_t part = (n / t + 63) & ~std::size_t(63);
    for (int i = 1; i < t; ++i) {
        const std::size_t b = std::min(n, part * i), e = std::min(n, part * (i + 1));
        workers.emplace_back([=] { std::memcpy(dst + b, src + b, e - b); });
    }
    // The calling thread copies the first chunk itself while the workers copy the rest.
    std::memcpy(dst, src, std::min(n, part));
    for (auto& w : workers)
        w.join();
    return bitmap;
}

template <typename T>
std::shared_ptr<void> Keep(T&& value)
{
    // The shared_ptr<void> still destroys the value as its real type, so MedianMs can drop any
    // kind of result after the clock stops.
    return std::make_shared<std::decay_t<T>>(std::forward<T>(value));
}

// Packed rows (no padding) of a 24-bit bitmap, as libvips and ImageMagick take them.
bool Packed(const TBitmap& b)
{
    // main exits unless both pictures pass, since libvips and ImageMagick are handed Bits() as
    // rows of exactly Width*3 bytes.
    return b.BytesPerLine() == static_cast<std::size_t>(b.Width()) * 3;
}

std::shared_ptr<void> VipsResize(const TBitmap& src, int dw, int dh)
{
    // libvips wraps the bitmap's bytes rather than copying them, so src must outlive the pipeline,
    // which it does within this call.
    VipsImage* in = vips_image_new_from_memory(src.Bits(), src.ImageSize(), src.Width(), src.Height(), 3, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    // Separate horizontal and vertical scales because a case's target need not keep the source's
    // aspect.
    const double hs = static_cast<double>(dw) / src.Width(), vs = static_cast<double>(dh) / src.Height();
    if (vips_resize(in, &out, hs, "vscale", vs, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) {
        std::fprintf(stderr, "vips_resize: %s\n", vips_error_buffer());
        std::exit(1);
    }
    std::size_t len = 0;
    // Writing to memory is what makes the pipeline compute. The size check exits rather than
    // timing a result of other dimensions.
    void* bytes = vips_image_write_to_memory(out, &len);
    if (!bytes || out->Xsize != dw || out->Ysize != dh) {
        std::fprintf(stderr, "vips gave %dx%d\n", out->Xsize, out->Ysize);
        std::exit(1);
    }
    g_object_unref(out);
    g_object_unref(in);
    // The buffer libvips returns is released with g_free after the clock stops.
    return std::shared_ptr<void>(bytes, g_free);
}

std::shared_ptr<void> MagickResize(const TBitmap& src, int dw, int dh)
{
    Magick::Image image(src.Width(), src.Height(), "BGR", Magick::CharPixel, src.Bits());
    image.filterType(Magick::LanczosFilter);
    Magick::Geometry g(dw, dh);
    // Ignores the aspect ratio so the output is exactly dw x dh, as the other contenders produce.
    g.aspect(true);
    image.resize(g);
    auto out = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(dw) * dh * 3);
    // Reads the pixels back as packed BGR bytes, so all three contenders end with comparable
    // output in memory.
    image.write(0, 0, dw, dh, "BGR", Magick::CharPixel, out->data());
    return out;
}

std::shared_ptr<void> OurResize(const TBitmap& src, int dw, int dh)
{
    TBitmap dst(dw, dh, TPixelFormat::pf24bit, TBitmap::NoInit);
    // Resample takes a non-const source.
    Resample(const_cast<TBitmap&>(src), dst, Lanczos3Filter, 3.0f);
    return Keep(std::move(dst));
}

void Row(const char* op, double ms, const char* base, double baseMs, double target)
{
    // ratio = ms / baseMs, met when it is at most target; a 30 ms flip against a 25 ms memcpy
    // gives 1.20, met under 1.5.
    const double ratio = ms / baseMs;
    std::printf("%-26s %9.1f   %-12s %9.1f   %6.2f   <= %-4.1f %s\n", op, ms, base, baseMs, ratio, target,
                ratio <= target ? "met" : "MISSED");
}

void RunOps(const TBitmap& picture, const char* title)
{
    const int W = picture.Width(), H = picture.Height();
    std::printf("\n%s\n", title);
    std::printf("%-26s %9s   %-12s %9s   %6s   %s\n", "operation", "ms", "against", "ms", "ratio", "target");
    // The memcpy baseline is measured once and shared by every row.
    const double copy = MedianMs([&] { return CopyBytes(picture); });
    Row("flip", MedianMs([&] { return Keep(FlipReverse(true, false, picture)); }), "memcpy", copy, 1.5);
    Row("mirror", MedianMs([&] { return Keep(FlipReverse(false, true, picture)); }), "memcpy", copy, 1.5);
    Row("rotate left", MedianMs([&] { return Keep(Rotate90(90, picture)); }), "memcpy", copy, 3.0);
    Row("rotate right", MedianMs([&] { return Keep(Rotate90(270, picture)); }), "memcpy", copy, 3.0);
    Row("AdjustColors", MedianMs([&] {
            TBitmap dst(W, H, TPixelFormat::pf24bit, TBitmap::NoInit);
            AdjustColors(dst, picture, 10, -20, 30, 15);
            return Keep(std::move(dst));
        }), "memcpy", copy, 2.0);
    Row("AdjustContrast", MedianMs([&] {
            TBitmap dst;
            AdjustContrast(dst, const_cast<TBitmap&>(picture), 80, true, true, true);
            return Keep(std::move(dst));
        }), "memcpy", copy, 2.0);
}

void RunResample(const TBitmap& picture, const TBitmap& half)
{
    struct Case {
        const char* name;
        const TBitmap* src;
        int dw, dh;
    };
    // A case's index in this array is what the peak child decodes in main (0 and 1 from picture, 2
    // from half), so the order must match main's mapping.
    const Case cases[] = {
        {"Lanczos3 -> 3000 x 2000", &picture, 3000, 2000},
        {"Lanczos3 -> 1500 x 1000", &picture, 1500, 1000},
        {"Lanczos3 3000x2000 -> 6000x4000", &half, 6000, 4000},
    };
    std::printf("\n%-32s %9s %9s %11s %9s %9s\n", "resample (bytes in, bytes out)", "ours ms", "vips ms", "magick ms", "/vips",
                "/magick");
    struct Peak {
        double ours, vips, magick;
    };
    std::vector<Peak> peaks;
    for (const Case& c : cases) {
        const double ours = MedianMs([&] { return OurResize(*c.src, c.dw, c.dh); });
        const double vips = MedianMs([&] { return VipsResize(*c.src, c.dw, c.dh); });
        const double magick = MedianMs([&] { return MagickResize(*c.src, c.dw, c.dh); });
        // Both targets must hold: at most 1.5 times libvips and at most 0.2 times ImageMagick.
        const bool ok = ours <= 1.5 * vips && ours <= 0.2 * magick;
        std::printf("%-32s %9.1f %9.1f %11.1f %9.2f %9.3f  %s\n", c.name, ours, vips, magick, ours / vips, ours / magick,
                    ok ? "met" : "MISSED");
        const int index = static_cast<int>(&c - cases);
        // Three child runs per case, one per contender, after all its timings.
        peaks.push_back({PeakExtraMb("ours", index), PeakExtraMb("vips", index), PeakExtraMb("magick", index)});
    }
    std::printf("(targets: <= 1.5 x libvips and <= 0.2 x ImageMagick)\n");
    std::printf("\n%-32s %9s %9s %11s\n", "peak memory beyond the source, MB", "ours", "vips", "magick");
    for (std::size_t i = 0; i < peaks.size(); ++i)
        std::printf("%-32s %9.1f %9.1f %11.1f\n", cases[i].name, peaks[i].ours, peaks[i].vips, peaks[i].magick);
}

} // namespace

int main(int argc, char** argv)
{
    // hardware_concurrency may report 0, so max keeps at least one thread.
    gThreads = argc > 1 ? std::max(1, std::atoi(argv[1])) : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    gRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string part = argc > 3 ? argv[3] : "all";
    gSelf = argv[0];

    // The same count goes to our pixel threads, libvips and ImageMagick.
    SetPixelThreadCount(gThreads);
    if (VIPS_INIT(argv[0]) != 0)
        return 1;
    vips_concurrency_set(gThreads);
    // With the operation cache off, libvips cannot reuse an earlier resize of the same input.
    vips_cache_set_max(0); // every run does the work again
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(gThreads);

    const int W = 6000, H = 4000;
    const TBitmap picture = MakePicture(W, H);
    // The upscale case's source comes from our own resampler; the copy p exists because Resample
    // takes a non-const source.
    TBitmap half(3000, 2000);
    {
        TBitmap p = picture;
        Resample(p, half, Lanczos3Filter, 3.0f);
    }
    if (!Packed(picture) || !Packed(half)) {
        std::fprintf(stderr, "rows are padded\n");
        return 1;
    }
    // Child mode for PeakExtraMb: one measurement printed, then exit. A contender name other than
    // ours or vips falls to ImageMagick.
    if (part == "peak" && argc > 5) {
        const std::string who = argv[4];
        const int index = std::atoi(argv[5]);
        const TBitmap* src = index == 2 ? &half : &picture;
        const int dw = index == 0 ? 3000 : index == 1 ? 1500 : 6000;
        const int dh = index == 0 ? 2000 : index == 1 ? 1000 : 4000;
        if (who == "ours")
            MeasureOnce([&] { return OurResize(*src, dw, dh); });
        else if (who == "vips")
            MeasureOnce([&] { return VipsResize(*src, dw, dh); });
        else
            MeasureOnce([&] { return MagickResize(*src, dw, dh); });
        return 0;
    }
    std::printf("Picture %d x %d, 24-bit (%.1f MB); %d thread(s) for every contender; median of %d runs.\n", W, H,
                picture.ImageSize() / 1048576.0, gThreads, gRuns);

    if (part == "all" || part == "ops")
        RunOps(picture, "Fresh memory: every result (memcpy's too) is a newly allocated bitmap, as in the program");
    if (part == "all" || part == "resample")
        RunResample(picture, half);
    vips_shutdown();
    return 0;
}
