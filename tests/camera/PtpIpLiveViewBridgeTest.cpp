// The libgphoto2 bridge's live view on the PTP/IP test camera's bodies:
// frames are whole JPEGs of the body's live view size, a capture in the
// middle gives the picture and live view goes on after it, and a camera that
// is absent, has no live view or vanishes fails with the reason.

#include "JpegFrame.h"
#include "PtpIpCameraProcess.h"

#include "camera/TarnDLL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds the bridge library path from KAVELO_BIN_DIR, falling back to the current directory when
// the variable is unset or empty; for example, KAVELO_BIN_DIR=/b gives /b/libTarnDLL.so.
std::string BridgePath()
{
    const char* bin = std::getenv("KAVELO_BIN_DIR");
    return std::string(bin && *bin ? bin : ".") + "/libTarnDLL.so";
}

// One test parameter: the camera settings that select a body, and the live view size that each of
// its frames must decode to.
struct TLiveBody {
    const char* Name;
    const char* Settings;
    int Width, Height;
};

const TLiveBody kLiveBodies[] = {
    {"Nikon", "personality=nikon", 960, 640},
    {"Eos", "personality=eos", 960, 640},
    {"NikonFullHd", "personality=nikon;lvsize=1920x1080", 1920, 1080},
    {"EosFullHd", "personality=eos;lvsize=1920x1080", 1920, 1080},
};

// gtest prints parameters through PrintTo, so failing instances show the body's name rather than
// the struct's bytes.
void PrintTo(const TLiveBody& b, std::ostream* os)
{
    *os << b.Name;
}

class LiveViewBridge : public ::testing::Test {
protected:
    // Starts a fresh camera process with rate=0 and lvfps=30 ahead of the body's settings. The
    // port goes into the environment before the bridge is loaded. The bridge connects only once it
    // counts a camera; a failed ASSERT returns from Open alone, not from the test.
    void Open(const std::string& settings)
    {
        camera = std::make_unique<TPtpIpCameraProcess>("rate=0;lvfps=30;" + settings);
        setenv("KAVELO_GPHOTO2_PORT", camera->PortPath().c_str(), 1);
        bridge = std::make_unique<TTarnDLL>(BridgePath());
        ASSERT_GT(bridge->GetPropCameraCount(), 0);
        bridge->Connect();
    }
    // Releases the bridge while the camera process still exists, because the camera member is
    // destroyed only with the fixture after this.
    void TearDown() override
    {
        bridge.reset();
        unsetenv("KAVELO_GPHOTO2_PORT");
    }

    // Fetches and decodes one frame; when bytes is given, the raw JPEG is copied out as well, so
    // callers can compare frames byte for byte.
    TJpegFrame Frame(std::vector<std::uint8_t>* bytes = nullptr)
    {
        std::vector<std::uint8_t> frame;
        bridge->GetLiveViewFrame(frame);
        if (bytes)
            *bytes = frame;
        return DecodeJpegFrame(frame);
    }

    std::unique_ptr<TPtpIpCameraProcess> camera;
    std::unique_ptr<TTarnDLL> bridge;
};

class LiveViewBridgeBodies : public LiveViewBridge, public ::testing::WithParamInterface<TLiveBody> {};

TEST_P(LiveViewBridgeBodies, FramesAroundACapture)
{
    const TLiveBody& body = GetParam();
    Open(body.Settings);
    ASSERT_TRUE(bridge->HasLiveView());
    bridge->StartLiveView();
    std::vector<std::uint8_t> first, last;
    for (int i = 0; i < 3; ++i) {
        // Frame 0 goes to first, and frames 1 and 2 each overwrite last, so the check below
        // compares frame 0 with frame 2.
        const TJpegFrame f = Frame(i == 0 ? &first : &last);
        EXPECT_TRUE(f.Valid) << "frame " << i << ": " << f.Error;
        EXPECT_EQ(f.Width, body.Width);
        EXPECT_EQ(f.Height, body.Height);
    }
    EXPECT_NE(first, last) << "the live view does not move";

    // Into the camera's memory, as the panel takes pictures it keeps off the card.
    TCaptureProp record{};
    // Reads the whole capture record first, so that writing it back changes only CaptureMode.
    bridge->GetCaptureProp(record);
    record.CaptureMode = 2;
    bridge->SetCaptureProp(record);
    bridge->Capture(0);
    bridge->SetPropCurrentPicture(1);
    bridge->Download(-1);
    const TJpegFrame picture = DecodeJpegFrame(bridge->PictureStream.Bytes());
    EXPECT_TRUE(picture.Valid) << picture.Error;
    // Compares pixel counts: a 960x640 frame is 614400 pixels, so the download must be larger than
    // that to count as the picture.
    EXPECT_GT(picture.Width * picture.Height, body.Width * body.Height) << "the picture, not a frame";
    bridge->ReleaseCapture();

    for (int i = 0; i < 3; ++i) {
        const TJpegFrame f = Frame();
        EXPECT_TRUE(f.Valid) << "frame " << i << " after the capture: " << f.Error;
        EXPECT_EQ(f.Width, body.Width);
    }
    bridge->StopLiveView();
    // After StopLiveView a frame request throws ECameraRefused, and StartLiveView afterwards must
    // bring frames back.
    EXPECT_THROW(Frame(), ECameraRefused) << "no frames once live view is stopped";
    bridge->StartLiveView();
    EXPECT_TRUE(Frame().Valid) << "live view starts again";
    bridge->DisConnect();
    // With the picture taken into memory and downloaded, neither the card nor the memory holds a
    // file.
    EXPECT_EQ(camera->Contents(), "card= memory=0");
}

// The name lambda gives instances names such as
// Bodies/LiveViewBridgeBodies.FramesAroundACapture/NikonFullHd.
INSTANTIATE_TEST_SUITE_P(Bodies, LiveViewBridgeBodies, ::testing::ValuesIn(kLiveBodies),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LiveViewBridge, FramesNeedLiveViewStarted)
{
    Open("personality=nikon");
    // Before StartLiveView, a frame request is refused.
    EXPECT_THROW(Frame(), ECameraRefused);
    bridge->StartLiveView();
    bridge->StartLiveView(); // already on: nothing changes
    EXPECT_TRUE(Frame().Valid);
}

// The live image switch is the body's viewfinder switch: turned off during
// live view, the next frame starts it again.
TEST_P(LiveViewBridgeBodies, LiveImageSwitchOffDoesNotStopTheFrames)
{
    Open(GetParam().Settings);
    bridge->StartLiveView();
    ASSERT_TRUE(Frame().Valid);
    bridge->SetLcdMode(1);
    const TJpegFrame f = Frame();
    EXPECT_TRUE(f.Valid) << f.Error;
    EXPECT_EQ(f.Width, GetParam().Width);
}

TEST_F(LiveViewBridge, AbsentCameraSaysSo)
{
    // Repeats Open without Connect, so the bridge has counted the camera but holds no connection.
    camera = std::make_unique<TPtpIpCameraProcess>("personality=nikon");
    setenv("KAVELO_GPHOTO2_PORT", camera->PortPath().c_str(), 1);
    bridge = std::make_unique<TTarnDLL>(BridgePath());
    ASSERT_GT(bridge->GetPropCameraCount(), 0);
    // Found but never connected.
    try {
        bridge->StartLiveView();
        FAIL() << "live view without a connection";
    } catch (const ECameraError& e) {
        // Only a substring of the reason is matched, not the whole message.
        EXPECT_NE(e.Reason().find("not connected"), std::string::npos) << e.Reason();
    }
}

TEST_F(LiveViewBridge, GenericBodyHasNoLiveViewAndSaysWhy)
{
    Open("personality=generic");
    try {
        bridge->StartLiveView();
        FAIL() << "a generic PTP camera has no live view";
    } catch (const ECameraUnsupported& e) {
        EXPECT_NE(e.Reason().find("live view"), std::string::npos) << e.Reason();
    }
    // The connection stays.
    EXPECT_GE(bridge->GetPropPicCount(), 0);
}

TEST_F(LiveViewBridge, VanishedCameraEndsLiveViewWithTheReason)
{
    Open("personality=eos");
    bridge->StartLiveView();
    ASSERT_TRUE(Frame().Valid);
    // After Vanish, the first and the second frame request must both throw an error that ends the
    // connection; only the first is checked for a non-empty reason.
    camera->Vanish();
    try {
        Frame();
        FAIL() << "a frame from a camera that is gone";
    } catch (const ECameraError& e) {
        EXPECT_TRUE(e.EndsConnection()) << e.Reason();
        EXPECT_FALSE(e.Reason().empty());
    }
    try {
        Frame();
        FAIL() << "a frame after the connection ended";
    } catch (const ECameraError& e) {
        EXPECT_TRUE(e.EndsConnection()) << e.Reason();
    }
}

} // namespace
