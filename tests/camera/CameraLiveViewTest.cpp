// The panel's live video from the camera itself: with no capture device the
// connected camera's live view is the video (the simulator, and the PTP/IP
// test camera's Nikon body through the libgphoto2 bridge); a capture in the
// middle gives the picture, no frame is asked for meanwhile, and the frames
// come again; a camera that vanishes is told of once and its device goes.

#include "CaptureTestHost.h"
#include "HotplugIo.h"
#include "PanelFixture.h"
#include "PtpIpCameraProcess.h"

#include "camera/CameraLiveView.h"
#include "camera/LiveVideoAdapter.h"
#include "camera/PanelLayout.h"
#include "capture/CapDeviceCatalogue.h"
#include "capture/liveview/FrameProvider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The bridge library's path: KAVELO_BIN_DIR when it is set and non-empty, else the current folder.
std::string BridgePath()
{
    const char* bin = std::getenv("KAVELO_BIN_DIR");
    return std::string(bin && *bin ? bin : ".") + "/libTarnDLL.so";
}

// One live-view camera for the parameterised tests; Width and Height are the frame size the
// surface must show.
struct TLiveCamera {
    const char* Name;
    bool Bridge;          // the PTP/IP test camera through libgphoto2, else the simulator
    const char* Settings; // the camera's
    int Width, Height;
};

// Bridge entries run a separate PTP/IP camera process; the others configure the simulator
// directly.
const TLiveCamera kCameras[] = {
    {"Simulator", false, "lvfps=30", 960, 640},
    {"SimulatorFullHd", false, "lvfps=30;lvsize=1920x1080", 1920, 1080},
    {"NikonBridge", true, "personality=nikon;lvfps=30", 960, 640},
    {"EosBridge", true, "personality=eos;lvfps=30", 960, 640},
};

// gtest prints parameters with PrintTo, so failure output names the camera instead of dumping its
// bytes.
void PrintTo(const TLiveCamera& c, std::ostream* os)
{
    *os << c.Name;
}

class CameraLiveVideo : public ::testing::Test {
protected:
    // The session goes first, then the control and camera process; the environment variables and
    // the device list are cleared so the next test starts without devices.
    void TearDown() override
    {
        session.reset();
        control.reset();
        camera.reset();
        unsetenv("KAVELO_GPHOTO2_PORT");
        unsetenv("KAVELO_SYNTHETIC_VIDEO");
        ClearAllDevices();
    }

    // The panel with its live video on the camera, shown: it connects and starts the video.
    void Show(const TLiveCamera& c, bool hasLiveView = true)
    {
        std::string library = TSimControl::LibraryPath();
        if (c.Bridge) {
            camera = std::make_unique<TPtpIpCameraProcess>(std::string("rate=0;") + c.Settings);
            // Exporting the port lets the bridge library find the test camera process.
            setenv("KAVELO_GPHOTO2_PORT", camera->PortPath().c_str(), 1);
            library = BridgePath();
        } else {
            sim.Configure(c.Settings);
        }
        options = std::make_unique<TOptions>();
        options->NoSave = true;
        options->Profile = 0;
        options->CameraType = 3;
        // configure lets a test change the options before the session is built.
        if (configure)
            configure(*options);
        control = std::make_unique<TTestCapture>();
        adapter = std::make_unique<TLiveVideoAdapter>(*control);
        session = std::make_unique<TCameraSession>(host, *options, adapter.get(), library, false);
        host.Session = session.get();
        // Device changes from the capture control reach the session's live image; this is the path
        // by which the live view enters and leaves the device list.
        control->OnDevicesChanged = [this] { session->LiveImage.DevicesChanged(); };
        session->FormCreate();
        for (int n = 0; n < 4; ++n)
            session->Profile(n).Resolution = 3;
        session->FormShow();
        ASSERT_TRUE(session->Connected()) << (host.Messages.empty() ? "" : host.Messages.back().Text);
        // hasLiveView is false for a body without live view, which must leave the session with no
        // live view object.
        ASSERT_EQ(session->LiveView() != nullptr, hasLiveView);
    }

    // The simulator names the camera type it is; libgphoto2 the model it drives a PTP/IP camera as.
    std::string LiveViewName() { return (camera ? std::string("PTP/IP Camera") : "Pelion " + CameraModelName(3)) + " (live view)"; }

    bool Listed(const std::string& name)
    {
        return std::any_of(VideoDevices.Items.begin(), VideoDevices.Items.end(),
                           [&](const TCapDeviceInfo& d) { return d.DisplayName == name; });
    }

    std::uint64_t FramesTaken()
    {
        const auto s = control->Surface();
        // Zero until a surface exists.
        return s ? s->FramesTaken : 0;
    }

    // The live view is the video, its frames at the camera's size on the surface.
    void ExpectLiveViewShown(const TLiveCamera& c)
    {
        // Three frames show that the video actually flows, not only that the live view was chosen.
        ASSERT_TRUE(control->PumpUntil([&] { return control->VideoDeviceName() == LiveViewName() && FramesTaken() >= 3; }))
            << control->VideoDeviceName();
        const auto s = control->Surface();
        ASSERT_TRUE(s && s->Last);
        EXPECT_EQ(s->Last->Width, c.Width);
        EXPECT_EQ(s->Last->Height, c.Height);
    }

    std::function<void(TOptions&)> configure;
    TSimControl sim;
    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    TRecordingHost host;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TPtpIpCameraProcess> camera;
    std::unique_ptr<TTestCapture> control;
    std::unique_ptr<TLiveVideoAdapter> adapter;
    std::unique_ptr<TCameraSession> session;
};

class CameraLiveVideoOn : public CameraLiveVideo, public ::testing::WithParamInterface<TLiveCamera> {};

TEST_P(CameraLiveVideoOn, WithNoCaptureDeviceTheCamerasLiveViewIsTheVideo)
{
    Show(GetParam());
    ExpectLiveViewShown(GetParam());
    EXPECT_THAT(control->Messages, IsEmpty());
    EXPECT_THAT(host.Messages, IsEmpty());
}

TEST_P(CameraLiveVideoOn, ACaptureInTheMiddleGivesThePictureAndTheFramesComeAgain)
{
    Show(GetParam());
    ExpectLiveViewShown(GetParam());

    session->acCaptureExecute();
    ASSERT_EQ(host.HandOffs.size(), 1u) << (host.Messages.empty() ? "" : host.Messages.back().Text);
    EXPECT_GT(host.HandOffs[0].Width, 0);
    // Counted after the capture; five more frames show that the live view resumed.
    const std::uint64_t after = FramesTaken();
    ASSERT_TRUE(control->WaitForFrames(after + 5));
    EXPECT_THAT(control->Messages, IsEmpty());
    EXPECT_THAT(host.Messages, IsEmpty());
    EXPECT_TRUE(session->Connected());
}

TEST_P(CameraLiveVideoOn, TheCameraVanishingIsToldOnceAndItsDeviceGoes)
{
    Show(GetParam());
    ExpectLiveViewShown(GetParam());

    // The bridge camera process is ended, or the simulator is told there are no cameras.
    if (GetParam().Bridge)
        camera.reset();
    else
        sim.Configure("cameras=0");
    // The panel's polling notices.
    ASSERT_TRUE(control->PumpUntil([&] {
        // Each tick runs the connection polling that notices the camera is gone.
        session->TimerTick();
        return !session->Connected();
    }));
    ASSERT_TRUE(control->PumpUntil([&] { return control->DeviceLost() && !Listed(LiveViewName()); }));
    EXPECT_FALSE(session->LiveView());
    ASSERT_EQ(host.Messages.size(), 1u);
    // The single message comes from the session and starts with Disconnected; the empty control
    // messages show the video side added none.
    EXPECT_EQ(host.Messages[0].Text.rfind(Disconnected, 0), 0u) << host.Messages[0].Text;
    EXPECT_THAT(control->Messages, IsEmpty()) << "no second message from the video";
    EXPECT_TRUE(session->acConnect.Enabled());
    EXPECT_FALSE(session->acCapture.Enabled());
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraLiveVideoOn, ::testing::ValuesIn(kCameras),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CameraLiveVideo, NoFrameIsAskedForWhileTheCaptureRuns)
{
    Show(kCameras[0]);
    ExpectLiveViewShown(kCameras[0]);
    const std::size_t from = sim.Calls().size();
    session->acCaptureExecute();
    ASSERT_EQ(host.HandOffs.size(), 1u);
    std::vector<std::string> calls = sim.Calls();
    // Drops the calls made before this capture; min guards against a shorter call list.
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())));
    const auto isCapture = [](const std::string& c) { return c.rfind("Capture(", 0) == 0; };
    const auto isDownload = [](const std::string& c) { return c.rfind("GetPicture(", 0) == 0; };
    const auto first = std::find_if(calls.begin(), calls.end(), isCapture);
    const auto last = std::find_if(calls.rbegin(), calls.rend(), isDownload);
    ASSERT_NE(first, calls.end());
    ASSERT_NE(last, calls.rend());
    // last.base() points one past the final GetPicture, so the range runs from the first Capture
    // through the download and must hold no frame request.
    EXPECT_EQ(std::count_if(first, last.base(), [](const std::string& c) { return c.rfind("GetLiveViewFrame(", 0) == 0; }), 0);
}

TEST_F(CameraLiveVideo, BesideTheTestPatternTheLiveViewReplacesTheStandIn)
{
    // The synthetic test pattern is listed as a video device alongside the live view.
    setenv("KAVELO_SYNTHETIC_VIDEO", "pattern", 1);
    Show(kCameras[0]);
    ExpectLiveViewShown(kCameras[0]);
    // The pattern stays listed while the live view is the chosen video.
    EXPECT_TRUE(Listed("Kavelo Test Pattern"));
    EXPECT_THAT(control->Messages, IsEmpty());
}

TEST_F(CameraLiveVideo, AConfiguredDeviceThatIsPresentIsKept)
{
    setenv("KAVELO_SYNTHETIC_VIDEO", "pattern", 1);
    // A stored choice of the test pattern, which is present.
    configure = [](TOptions& o) { o.CapSource = "Kavelo Test Pattern"; };
    Show(kCameras[0]);
    // The live view is listed once the device change is handled; the video stays.
    ASSERT_TRUE(control->PumpUntil([&] { return Listed(LiveViewName()) && FramesTaken() >= 3; }));
    // One more pump after the device change, so a late switch away from the pattern would show.
    control->Pump();
    EXPECT_EQ(control->VideoDeviceName(), "Kavelo Test Pattern");
    EXPECT_EQ(options->CapSource, "Kavelo Test Pattern");
}

TEST_F(CameraLiveVideo, ACameraWithoutLiveViewAddsNoDeviceAndConnectsAsBefore)
{
    Show(TLiveCamera{"NoLiveView", false, "lacks=liveview", 0, 0}, false);
    control->Pump();
    // No device and no frame provider are registered for a body without live view.
    EXPECT_THAT(VideoDevices.Items, IsEmpty());
    EXPECT_TRUE(FrameProviders().empty());
    EXPECT_THAT(host.Messages, IsEmpty());
}

} // namespace

// The natural choice: a camera's live view only where no capture device is present.
TEST(NaturalVideoDevice, TheLiveViewOnlyWhereNoCaptureDeviceIsPresent)
{
    // Grabber plugs a hotplug video device, Pattern adds the synthetic one, and LiveView registers
    // a frame provider.
    struct TCase {
        const char* Name;
        bool Grabber, Pattern, LiveView;
        const char* Natural;
    };
    const TCase cases[] = {
        {"live view alone", false, false, true, "Cam (live view)"},
        {"beside the test pattern", false, true, true, "Cam (live view)"},
        {"beside a capture device", true, false, true, ""},
        {"no live view", false, true, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScopedHotplugIo io;
        if (c.Grabber)
            io->Plug("/dev/video0", "Grabber", "usb-1");
        if (c.Pattern)
            setenv("KAVELO_SYNTHETIC_VIDEO", "pattern", 1);
        std::shared_ptr<IFrameProvider> provider;
        if (c.LiveView) {
            // A minimal provider: only its name and identity matter for the choice, and it gives
            // no frames.
            struct TStill final : IFrameProvider {
                std::string Name() const override { return "Cam (live view)"; }
                std::string Identity() const override { return "camera:Cam"; }
                void FrameSize(int& w, int& h) const override { w = 64, h = 48; }
                bool Start(std::string&) override { return true; }
                TResult NextFrame(std::vector<std::uint8_t>&) override { return TResult::Gone; }
                void Stop() override {}
                void Interrupt() override {}
            };
            provider = std::make_shared<TStill>();
            RegisterFrameProvider(provider);
        }
        TTestCapture control;
        TLiveVideoAdapter adapter(control);
        adapter.Initialize();
        EXPECT_EQ(adapter.NaturalVideoDevice(), c.Natural);
        // The provider, environment variable and devices are removed after each case so nothing
        // leaks into the next one.
        if (provider)
            RemoveFrameProvider(provider.get());
        unsetenv("KAVELO_SYNTHETIC_VIDEO");
        ClearAllDevices();
    }
}

TEST(ChooseCaptureDevice, TheStoredDeviceThenTheNaturalOneThenTheUsualRules)
{
    const std::vector<std::string> names = {"Kavelo Test Pattern", "Cam (live view)"};
    // A stored device that is listed wins; a stored one that is gone or empty falls back to the
    // natural one; a natural device that is not listed gives an empty name.
    EXPECT_EQ(ChooseCaptureDevice(names, "Kavelo Test Pattern", "Cam (live view)"), "Kavelo Test Pattern");
    EXPECT_EQ(ChooseCaptureDevice(names, "Gone", "Cam (live view)"), "Cam (live view)");
    EXPECT_EQ(ChooseCaptureDevice(names, "", "Cam (live view)"), "Cam (live view)");
    EXPECT_EQ(ChooseCaptureDevice(names, "", "Not listed"), "");
    // With no natural device and the stored one gone, the usual rules apply, and here they pick
    // the only listed device.
    EXPECT_EQ(ChooseCaptureDevice({"USB 2.0 Capture"}, "Gone", ""), "USB 2.0 Capture");
}
