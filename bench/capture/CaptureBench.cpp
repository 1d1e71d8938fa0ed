// Live video figures: YUY2 720 x 576 at 30 frames a second from the synthetic
// source, through the capture control to its renderer (offscreen), for ten
// seconds; the frame conversion alone against memcpy of the same bytes; and
// the V4L2 source on the fake kernel: a USB webcam's MJPEG 1920 x 1080 at
// 30 fps (padded frames, every tenth cut short) and YUYV 720 x 576 at 25 fps,
// each in the mode the program chooses by itself.
//
//   bench_capture [SECONDS]
#include "capture/CapDeviceCatalogue.h"
#include "capture/FocusAidView.h"
#include "capture/FocusAidWorker.h"
#include "capture/VCap.h"
#include "capture/graph/FrameConvert.h"
#include "capture/graph/FrameSlot.h"
#include "capture/graph/Uuids.h"
#include "capture/graph/MediaType.h"

#ifdef KAVELO_BENCH_FAKE_V4L2
#include "FakeV4L2.h"
#include "FakeV4L2Personalities.h"
#endif

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Measures the capture control's live preview. ConversionAgainstMemcpy times the YUY2-to-RGB32
// conversion against memcpy of the source and destination sizes, using per-thread CPU time.
// LiveVideo runs the control on the synthetic source named by KAVELO_SYNTHETIC_VIDEO for a timed
// Qt event loop and reports the frame slot's counters, optionally with the focus and exposure aids
// on. FakeV4L2Video does the same on a fake V4L2 device, subtracting counters taken after a
// warm-up second, and then counts the conversions made while the video is hidden. main stops at
// the first run that fails, and the V4L2 runs are compiled only with KAVELO_BENCH_FAKE_V4L2.
constexpr int kWidth = 720, kHeight = 576;

// CPU time of all threads in the process, so conversion or painting done on other threads is
// counted.
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// CPU time of the calling thread only, in microseconds; MedianMicroseconds runs fn on this thread.
double ThreadCpuMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Median CPU time per frame of fn over several buffers (more than the caches
// hold, as frames from a device are). CPU time, so that other work on the
// machine does not count.
template <typename F>
double MedianMicroseconds(F fn)
{
    // Nine rounds of 200 calls each; the middle of the sorted per-frame averages (index 4) is
    // returned, so up to four outlying rounds on either side do not move it.
    constexpr int kRounds = 9, kFrames = 200;
    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r) {
        const double t0 = ThreadCpuMicroseconds();
        for (int i = 0; i < kFrames; ++i)
            fn(i);
        rounds.push_back((ThreadCpuMicroseconds() - t0) / kFrames);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[kRounds / 2];
}

void ConversionAgainstMemcpy()
{
    constexpr int kBuffers = 8;
    // YUY2 uses 2 bytes per pixel and RGB32 uses 4, so 720 x 576 gives 829,440 source bytes and
    // 1,658,880 destination bytes.
    const std::size_t srcBytes = static_cast<std::size_t>(kWidth) * kHeight * 2, dstBytes = srcBytes * 2;
    std::vector<std::vector<std::uint8_t>> src(kBuffers, std::vector<std::uint8_t>(srcBytes));
    std::vector<std::vector<std::uint8_t>> dst(kBuffers, std::vector<std::uint8_t>(dstBytes));
    // A fixed seed fills the buffers with the same pseudo-random bytes on every run, so the
    // figures are comparable and the input is not uniform.
    unsigned seed = 1;
    for (auto& b : src)
        for (auto& v : b)
            v = static_cast<std::uint8_t>(seed = seed * 1103515245 + 12345);

    // i % kBuffers cycles through 8 buffer pairs, so consecutive frames touch different memory;
    // the strides are 2 and 4 bytes per pixel times the width.
    const double convert = MedianMicroseconds([&](int i) {
        ConvertYUY2ToRGB32(src[i % kBuffers].data(), kWidth * 2, dst[i % kBuffers].data(), kWidth * 4, kWidth, kHeight);
    });
    const double copySrc = MedianMicroseconds([&](int i) { std::memcpy(dst[i % kBuffers].data(), src[i % kBuffers].data(), srcBytes); });
    // Copies from the next destination buffer, so this memcpy moves a full RGB-sized frame.
    const double copyDst = MedianMicroseconds([&](int i) {
        std::memcpy(dst[i % kBuffers].data(), dst[(i + 1) % kBuffers].data(), dstBytes);
    });
    std::printf("frame conversion, YUY2 %dx%d to 32-bit RGB (CPU time, median of 9 x 200 frames)\n", kWidth, kHeight);
    std::printf("  conversion                         %8.1f us\n", convert);
    std::printf("  memcpy of the YUY2 frame (%zu B)  %8.1f us   conversion = %.2f x   (target: at most 2 x)\n", srcBytes, copySrc,
                convert / copySrc);
    std::printf("  memcpy of the RGB frame (%zu B)   %8.1f us   conversion = %.2f x\n", dstBytes, copyDst, convert / copyDst);
}

// The control shown at width x height (the frame's own size, or scaled).
// aids: the focus and exposure aids on, measured beside the video.
int LiveVideo(int seconds, int width, int height, bool aids = false)
{
    TVideoCapture control;
    // Both aids follow the flag; the aids report at the end is printed only when the control has a
    // worker.
    control.FocusAid().SetFocus(aids);
    control.FocusAid().SetExposure(aids);
    control.WantAudio = false;
    control.WantCapture = false;
    control.WantBitmaps = false;
    // These two calls request 30 fps, the rate that the interval in the lag target assumes.
    control.UseFrameRate = true;
    control.SetFrameRate(30);
    control.SetColor(Qt::black);
    control.resize(width, height);
    control.show();
    TVideoCapture::SetErrorHandler([](const std::string& text) { std::fprintf(stderr, "capture: %s\n", text.c_str()); });
    // Each failure returns 1, which main reports as the live video not having started.
    if (!control.Initialize())
        return 1;
    // Preview stays off while the device and mode are chosen and is turned on just before
    // StartPreview, so the preview starts with the final mode.
    control.WantPreview = false;
    control.SelectDevicesByIndex(0, -1, true);
    int mode = -1;
    // Picks the YUY2 720 x 576 mode; if several match, the last one wins, and if none matches,
    // mode stays -1 and the run fails.
    for (int i = 0; i < control.VideoModeCount(); ++i) {
        const TVCapMode m = control.VideoModeAt(i);
        if (m.SubType == MEDIASUBTYPE_YUY2 && m.Width == kWidth && m.Height == kHeight)
            mode = i;
    }
    if (mode < 0 || !control.SetVideoMode(mode))
        return 1;
    control.WantPreview = true;
    if (!control.StartPreview())
        return 1;

    const std::shared_ptr<TFrameSlot> frames = control.PreviewFrames();
    const double cpu0 = ProcessCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    // There is no warm-up here: the counters are read once and cover everything since the preview
    // started.
    const TFrameStats s = frames->Stats();
    const double cpu = ProcessCpuSeconds() - cpu0;
    control.StopPreview();

    // One frame interval at 30 fps, 33.3 ms, printed as the bound for the lag.
    const double interval = 1000.0 / 30;
    // Conversion and whole-process CPU are averaged per delivered frame, and painting per shown
    // frame. For example, 450 ms of conversion over 300 frames gives 1.500 ms.
    const double perFrame = s.Delivered ? 1.0 / static_cast<double>(s.Delivered) : 0;
    const double convertMs = static_cast<double>(s.ConvertCpuNs) / 1e6 * perFrame;
    const double paintMs = s.Shown ? static_cast<double>(s.PaintCpuNs) / 1e6 / static_cast<double>(s.Shown) : 0;
    std::printf("\nlive video, synthetic YUY2 %dx%d at 30 fps through the control to its renderer at %dx%d, %d s (offscreen)%s\n",
                kWidth, kHeight, width, height, seconds, aids ? ", focus and exposure aids on" : "");
    std::printf("  frames delivered %llu, shown %llu, dropped %llu   (target: every frame shown while the GUI is idle)\n",
                static_cast<unsigned long long>(s.Delivered), static_cast<unsigned long long>(s.Shown),
                static_cast<unsigned long long>(s.Dropped));
    std::printf("  CPU per frame: conversion %.3f ms, painting %.3f ms, together %.3f ms   (target: at most 2 ms)\n", convertMs, paintMs,
                convertMs + paintMs);
    std::printf("  CPU per frame, whole process (pattern, conversion, painting, event loop): %.3f ms\n", cpu * 1000 * perFrame);
    std::printf("  age of the frame on screen: mean %.2f ms, longest %.2f ms\n",
                s.Shown ? static_cast<double>(s.SumAgeNs) / 1e6 / static_cast<double>(s.Shown) : 0, static_cast<double>(s.MaxAgeNs) / 1e6);
    std::printf("  longest wait of a newer frame behind the one painted: %.2f ms   (target: at most one interval, %.1f ms)\n",
                static_cast<double>(s.MaxLagNs) / 1e6, interval);
    if (const TFocusAidWorker* worker = control.FocusAid().Worker()) {
        const TFocusAidWorkerStats w = worker->Stats();
        std::printf("  aids: frames handed in %llu, measured %llu, skipped %llu; worker CPU per measurement %.3f ms"
                    " (painting above includes drawing them)\n",
                    static_cast<unsigned long long>(w.Submitted), static_cast<unsigned long long>(w.Measured),
                    static_cast<unsigned long long>(w.Skipped),
                    w.Measured ? static_cast<double>(w.CpuNs) / 1e6 / static_cast<double>(w.Measured) : 0);
    }
    return 0;
}

#ifdef KAVELO_BENCH_FAKE_V4L2
// The control on a fake V4L2 device whose frames come at its frame rate.
// The figures of the frame slot: delivered, shown, dropped, the CPU of the
// conversion (MJPEG decoding included) and of painting, and the frame's age.
int FakeV4L2Video(const char* title, int seconds, const std::function<void(TFakeV4L2&)>& addDevice)
{
    // The fake exists only for this function's scope; devices are cleared so that enumeration
    // rebuilds the list with this node.
    TScopedFakeV4L2 fake;
    addDevice(*fake);
    // Per the function's comment, AutoFrames makes the node send frames at its frame rate without
    // being driven.
    fake->Node("/dev/video0").AutoFrames = true;
    ClearAllDevices();
    int status = 1;
    {
        // This inner scope destroys the control before the final ClearAllDevices.
        TVideoCapture control;
        control.WantAudio = false;
        control.WantCapture = false;
        control.WantBitmaps = false;
        control.SetColor(Qt::black);
        TVideoCapture::SetErrorHandler([](const std::string& text) { std::fprintf(stderr, "capture: %s\n", text.c_str()); });
        if (!control.Initialize())
            return 1;
        control.WantPreview = false;
        control.SelectDevicesByIndex(0, -1, true);
        // LiveVideoModeIndex gives the mode the program chooses on its own; -1 fails this run.
        const int mode = LiveVideoModeIndex(control);
        if (mode < 0 || !control.SetVideoMode(mode))
            return 1;
        const TVCapMode m = control.VideoModeAt(mode);
        // The window takes the mode's size, so frames are painted at their own size.
        control.resize(m.Width, m.Height);
        control.show();
        control.WantPreview = true;
        if (!control.StartPreview())
            return 1;
        const std::shared_ptr<TFrameSlot> frames = control.PreviewFrames();
        // The first second fills the fake's cache of made frames; it is not counted.
        QEventLoop warm;
        QTimer::singleShot(1000, &warm, &QEventLoop::quit);
        warm.exec();
        const TFrameStats s0 = frames->Stats();
        const double cpu0 = ProcessCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const TFrameStats s1 = frames->Stats();
        const double cpu = ProcessCpuSeconds() - cpu0;
        control.StopPreview();

        // Each figure is the difference from the post-warm-up snapshot; MaxAgeNs comes from the
        // later snapshot alone.
        const auto delivered = s1.Delivered - s0.Delivered, shown = s1.Shown - s0.Shown, dropped = s1.Dropped - s0.Dropped;
        const double convertMs = delivered ? static_cast<double>(s1.ConvertCpuNs - s0.ConvertCpuNs) / 1e6 / static_cast<double>(delivered) : 0;
        const double paintMs = shown ? static_cast<double>(s1.PaintCpuNs - s0.PaintCpuNs) / 1e6 / static_cast<double>(shown) : 0;
        std::printf("\n%s: %s %dx%d at %.0f fps (the mode chosen), %d s (offscreen)\n", title, SubtypeName(m.SubType).c_str(), m.Width,
                    m.Height, m.MaxFps, seconds);
        std::printf("  frames delivered %llu, shown %llu, dropped %llu   (target: every frame shown while the GUI is idle)\n",
                    static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(shown),
                    static_cast<unsigned long long>(dropped));
        std::printf("  CPU per frame: decoding/conversion %.3f ms, painting %.3f ms, together %.3f ms   (target for MJPEG 1080p: at most 8 ms)\n",
                    convertMs, paintMs, convertMs + paintMs);
        std::printf("  CPU per frame, whole process (fake device, conversion, painting, event loop): %.3f ms\n",
                    delivered ? cpu * 1000 / static_cast<double>(delivered) : 0);
        std::printf("  age of the frame on screen: mean %.2f ms, longest %.2f ms\n",
                    shown ? static_cast<double>(s1.SumAgeNs - s0.SumAgeNs) / 1e6 / static_cast<double>(shown) : 0,
                    static_cast<double>(s1.MaxAgeNs) / 1e6);

        // Hidden, the video costs no conversion.
        control.StartPreview();
        // Preview is restarted and the window hidden; the frames delivered during the next second
        // count as conversions made while hidden.
        control.hide();
        const TFrameStats h0 = frames->Stats();
        // Sequence advances with each frame the fake device sends, so its difference over the same
        // second gives the number of frames sent.
        const std::uint32_t sent0 = fake->Node("/dev/video0").Sequence;
        QEventLoop hidden;
        QTimer::singleShot(1000, &hidden, &QEventLoop::quit);
        hidden.exec();
        std::printf("  frames converted in 1 s while the video is hidden: %llu of %u the device sent   (target: none)\n",
                    static_cast<unsigned long long>(frames->Stats().Delivered - h0.Delivered),
                    fake->Node("/dev/video0").Sequence - sent0);
        control.StopPreview();
        status = 0;
    }
    // This is reached only on the success path, after the control has been destroyed.
    ClearAllDevices();
    return status;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // With no argument the run lasts 10 s; a non-numeric argument, or one that is zero or below,
    // becomes 1 s.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // This overwrites any existing setting, and any KAVELO_SYNTHETIC_VIDEO_FAIL already in the
    // environment is removed before the runs.
    setenv("KAVELO_SYNTHETIC_VIDEO", "pattern", 1);
    unsetenv("KAVELO_SYNTHETIC_VIDEO_FAIL");
    QApplication app(argc, argv);
    ConversionAgainstMemcpy();
    // Each later run happens only if every run before it returned 0.
    int status = LiveVideo(seconds, kWidth, kHeight);
    // The panel sizes the control to its area: the same, painted scaled.
    if (status == 0)
        status = LiveVideo(seconds, 960, 768);
    if (status == 0)
        status = LiveVideo(seconds, 960, 768, true);
    ClearAllDevices();
#ifdef KAVELO_BENCH_FAKE_V4L2
    // Unset before the V4L2 runs, so they do not use the synthetic source.
    unsetenv("KAVELO_SYNTHETIC_VIDEO");
    if (status == 0)
        status = FakeV4L2Video("V4L2 webcam (uvc-webcam personality)", seconds,
                               [](TFakeV4L2& fake) { AddUvcWebcam(fake, "/dev/video0"); });
    if (status == 0)
        status = FakeV4L2Video("V4L2 capture card, YUYV", seconds, [](TFakeV4L2& fake) {
            // Format 0 is narrowed to one size and one rate, and the node's current size and rate
            // are set to match it.
            TFakeV4L2::TNode& node = fake.AddNode("/dev/video0", "Capture card");
            node.Formats[0].Sizes = {{720, 576}};
            node.Formats[0].Fps = {25};
            node.Width = 720;
            node.Height = 576;
            node.Fps = 25;
            node.Bars = true;
        });
#endif
    if (status != 0)
        std::fprintf(stderr, "bench_capture: the live video did not start\n");
    return status;
}
