// The camera's live view as the video: the PTP/IP test camera's Nikon body
// through the libgphoto2 bridge, at 960 x 640 and 1920 x 1080, served at a
// set rate, through the capture control to its renderer (offscreen) for some
// seconds: frames a second shown against the rate served, CPU per frame, and
// the age of the frame on screen. Beside it, the gphoto2 program's
// --capture-movie on the same camera (frames a second in its movie).
//
//   bench_liveview [SECONDS]
#include "PtpIpCameraProcess.h"

#include "camera/CameraLiveView.h"
#include "camera/TarnDLL.h"
#include "capture/CapDeviceCatalogue.h"
#include "capture/VCap.h"
#include "capture/graph/FrameSlot.h"
#include "capture/liveview/FrameProvider.h"
#include "capture/liveview/LiveViewSource.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Measures live view from a PTP/IP test camera process through the capture control, and compares
// it with the gphoto2 tool's movie capture. For each case, main runs OurLiveView and then
// Gphoto2Movie, and each starts a camera process of its own with the case's size and rate.
// OurLiveView passes the camera's port to the bridge library through KAVELO_GPHOTO2_PORT, probes
// live view, and registers the view as a frame provider that the control selects by name. It reads
// the frame-slot and live-view counters after a warm-up second and again after a timed Qt event
// loop, and reports only the differences. ProcessCpuSeconds counts the CPU time of every thread in
// the process.
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// An unset or empty KAVELO_BIN_DIR falls back to the build-time default directory from which the
// bridge library is loaded.
std::string BinDir()
{
    const char* bin = std::getenv("KAVELO_BIN_DIR");
    return bin && *bin ? bin : KAVELO_DEFAULT_BIN_DIR;
}

// One measured case: the live-view frame size and the rate the test camera serves, both put into
// the camera's configuration string.
struct TCase {
    int Width, Height, Fps;
};

// Our live view: frames shown in the window for the given seconds.
int OurLiveView(const TCase& c, int seconds)
{
    // For example, the case {960, 640, 30} configures lvfps=30 and lvsize=960x640.
    TPtpIpCameraProcess camera("rate=0;personality=nikon;lvfps=" + std::to_string(c.Fps) + ";lvsize=" + std::to_string(c.Width) +
                               "x" + std::to_string(c.Height));
    // The last argument 1 overwrites any earlier value, so each case's bridge reaches the camera
    // process created just above; the variable is unset again at the end.
    setenv("KAVELO_GPHOTO2_PORT", camera.PortPath().c_str(), 1);
    TTarnDLL tarn(BinDir() + "/libTarnDLL.so");
    // If the bridge sees no camera, this case ends with status 1 before connecting.
    if (tarn.GetPropCameraCount() <= 0)
        return 1;
    tarn.Connect();
    int w = 0, h = 0;
    std::string reason;
    // Probe fills w and h with the size the camera actually delivers, and these sizes, not the
    // case's, are used for the window and the report.
    if (!TCameraLiveView::Probe(tarn, w, h, reason)) {
        std::fprintf(stderr, "no live view: %s\n", reason.c_str());
        return 1;
    }
    auto view = std::make_shared<TCameraLiveView>(tarn, "Nikon", w, h);
    // Registering makes the view a video device, which the selection below looks up by the view's
    // name.
    RegisterFrameProvider(view);
    int status = 1;
    {
        // The control lives in this inner scope, so it is destroyed before the provider is removed
        // and the bridge disconnected.
        TVideoCapture control;
        control.WantAudio = false;
        control.WantCapture = false;
        control.WantBitmaps = false;
        control.SetColor(Qt::black);
        TVideoCapture::SetErrorHandler([](const std::string& text) { std::fprintf(stderr, "capture: %s\n", text.c_str()); });
        control.resize(w, h);
        control.show();
        // If initialization or either lookup fails, status stays 1, but the cleanup after the
        // scope still runs.
        if (control.Initialize()) {
            control.SelectDevices(MonikerOfName(VideoDevices, view->Name()), nullptr, true);
            const std::shared_ptr<TFrameSlot> frames = control.PreviewFrames();
            // The capture filter is cast to the live-view source to read its pulled and skipped
            // counters; a null result skips the measurement.
            const auto source = std::dynamic_pointer_cast<TLiveViewSource>(control.VideoCaptureFilter());
            if (frames && source) {
                // The first second starts live view on the body; it is not counted.
                QEventLoop warm;
                QTimer::singleShot(1000, &warm, &QEventLoop::quit);
                warm.exec();
                // The counters are cumulative, so these post-warm-up snapshots are subtracted from
                // the later ones. MaxAgeNs is taken from the later snapshot alone, so it can
                // include the warm-up.
                const TFrameStats s0 = frames->Stats();
                const TLiveViewStats l0 = source->Stats();
                const double cpu0 = ProcessCpuSeconds();
                const auto t0 = std::chrono::steady_clock::now();
                QEventLoop loop;
                QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
                loop.exec();
                // Rates are divided by the measured wall time rather than by seconds, because the
                // loop may quit late.
                const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                const TFrameStats s1 = frames->Stats();
                const TLiveViewStats l1 = source->Stats();
                const double cpu = ProcessCpuSeconds() - cpu0;
                control.StopPreview();

                const auto shown = s1.Shown - s0.Shown, delivered = s1.Delivered - s0.Delivered;
                const auto pulled = l1.Pulled - l0.Pulled, skipped = l1.Skipped - l0.Skipped;
                // Decoding CPU is averaged per delivered frame and painting per shown frame, and a
                // zero count prints 0. For example, 300 ms of conversion over 150 frames gives
                // 2.000 ms.
                const double decodeMs = delivered ? static_cast<double>(s1.ConvertCpuNs - s0.ConvertCpuNs) / 1e6 / static_cast<double>(delivered) : 0;
                const double paintMs = shown ? static_cast<double>(s1.PaintCpuNs - s0.PaintCpuNs) / 1e6 / static_cast<double>(shown) : 0;
                std::printf("\nlive view %dx%d served at %d fps, %d s (offscreen)\n", w, h, c.Fps, seconds);
                std::printf("  frames from the camera %.1f/s, shown %.1f/s   (target: every frame the camera gives is shown)\n",
                            static_cast<double>(pulled) / wall, static_cast<double>(shown) / wall);
                std::printf("  frames skipped undecoded %llu, dropped after decoding %llu\n", static_cast<unsigned long long>(skipped),
                            static_cast<unsigned long long>(s1.Dropped - s0.Dropped));
                // The whole-process figure divides all CPU used in the measured span, from every
                // thread, by the number of frames shown.
                std::printf("  CPU per frame: decoding %.3f ms, painting %.3f ms; whole process (libgphoto2, decoding, painting) %.3f ms\n",
                            decodeMs, paintMs, shown ? cpu * 1000 / static_cast<double>(shown) : 0);
                std::printf("  age of the frame on screen (from its arrival): mean %.2f ms, longest %.2f ms\n",
                            shown ? static_cast<double>(s1.SumAgeNs - s0.SumAgeNs) / 1e6 / static_cast<double>(shown) : 0,
                            static_cast<double>(s1.MaxAgeNs) / 1e6);
                status = 0;
            }
        }
    }
    RemoveFrameProvider(view.get());
    view->Detach();
    ClearAllDevices();
    tarn.DisConnect();
    unsetenv("KAVELO_GPHOTO2_PORT");
    return status;
}

// gphoto2 --capture-movie on the same camera: frames in its movie a second.
void Gphoto2Movie(const TCase& c, int seconds)
{
    // If the tool is absent, a note is printed and only this comparison is skipped; the exit
    // status is unaffected.
    if (std::system("command -v gphoto2 >/dev/null 2>&1") != 0) {
        std::printf("  gphoto2 --capture-movie: the gphoto2 program is not installed\n");
        return;
    }
    TPtpIpCameraProcess camera("rate=0;personality=nikon;lvfps=" + std::to_string(c.Fps) + ";lvsize=" + std::to_string(c.Width) +
                               "x" + std::to_string(c.Height));
    // mkdtemp replaces the XXXXXX in place, which is why folder is a writable array; if it fails,
    // the comparison is skipped without a message.
    char folder[] = "/tmp/kavelo-bench-XXXXXX";
    if (!mkdtemp(folder))
        return;
    // HOME is also pointed at the folder, so anything the tool writes under HOME lands there and
    // is removed with it.
    const std::string dir = folder;
    // The port is our own test camera's; nothing here comes from outside.
    const std::string command = "cd '" + dir + "' && HOME='" + dir + "' gphoto2 --port '" + camera.PortPath() +
                                "' --capture-movie=" + std::to_string(seconds) + "s >/dev/null 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    // The exit code is only printed; the frame count still runs after a failure.
    const int rc = std::system(command.c_str());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // If movie.mjpg is missing, the vector stays empty and zero frames are counted.
    std::ifstream in(dir + "/movie.mjpg", std::ios::binary);
    const std::vector<unsigned char> movie{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t frames = 0;
    // Counts JPEG start-of-image markers (FF D8) that are followed by the FF of the next marker,
    // one for each frame; the condition i + 2 < size keeps the three-byte read in bounds.
    for (std::size_t i = 0; i + 2 < movie.size(); ++i)
        if (movie[i] == 0xFF && movie[i + 1] == 0xD8 && movie[i + 2] == 0xFF)
            ++frames;
    // The rate is divided by the requested seconds, because wall time also covers the tool's
    // start-up and connection.
    std::printf("  gphoto2 --capture-movie=%ds: %zu frames, %.1f/s over the movie (whole run %.1f s, exit %d)\n", seconds, frames,
                static_cast<double>(frames) / seconds, wall, rc);
    std::filesystem::remove_all(dir);
}

} // namespace

int main(int argc, char** argv)
{
    // With no argument the run lasts 10 s; a non-numeric argument, or one that is zero or below,
    // becomes 1 s.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // The last argument 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    unsetenv("KAVELO_SYNTHETIC_VIDEO");
    if (!std::getenv("KAVELO_BIN_DIR"))
        setenv("KAVELO_BIN_DIR", KAVELO_DEFAULT_BIN_DIR, 1);
    QApplication app(argc, argv);
    int status = 0;
    for (const TCase c : {TCase{960, 640, 30}, TCase{1920, 1080, 30}, TCase{960, 640, 60}}) {
        // Statuses are OR-ed together, so a failing case makes the exit code 1 while the later
        // cases still run.
        status |= OurLiveView(c, seconds);
        Gphoto2Movie(c, seconds);
    }
    return status;
}
