// The simulator's live view: whole JPEG frames of its specimen at the set
// size that move and follow the zoom, going on around a capture, and the
// failures a program must handle (no live view on the body, not started, a
// buffer too small, the camera unplugged).

#include "JpegFrame.h"
#include "SimControl.h"
#include "TempDir.h"

#include "camera/TarnDLL.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class SimulatorLiveView : public ::testing::Test {
protected:
    void SetUpCamera(const std::string& settings)
    {
        sim.Configure("lvfps=60;" + settings);
        tarn = std::make_unique<TTarnDLL>(TSimControl::LibraryPath());
        tarn->Connect();
    }

    std::vector<std::uint8_t> Frame()
    {
        std::vector<std::uint8_t> frame;
        tarn->GetLiveViewFrame(frame);
        return frame;
    }

    TempDir dir;
    ScopedHome home{dir.Folder()};
    TSimControl sim;
    std::unique_ptr<TTarnDLL> tarn;
};

struct TSizeCase {
    const char* Name;
    const char* Settings;
    int Width, Height;
};

class SimulatorLiveViewSize : public SimulatorLiveView, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(SimulatorLiveViewSize, FramesAreMovingJpegsAroundACapture)
{
    SetUpCamera(GetParam().Settings);
    ASSERT_TRUE(tarn->HasLiveView());
    tarn->StartLiveView();
    const std::vector<std::uint8_t> first = Frame();
    std::vector<std::uint8_t> last;
    for (int i = 0; i < 2; ++i)
        last = Frame();
    for (const std::vector<std::uint8_t>* f : {&first, static_cast<const std::vector<std::uint8_t>*>(&last)}) {
        const TJpegFrame d = DecodeJpegFrame(*f);
        EXPECT_TRUE(d.Valid) << d.Error;
        EXPECT_EQ(d.Width, GetParam().Width);
        EXPECT_EQ(d.Height, GetParam().Height);
    }
    EXPECT_NE(first, last) << "the picture does not move";

    tarn->SetPropResolution(5); // SQ2: small and quick
    tarn->Capture(0);
    tarn->Download(-1);
    EXPECT_TRUE(DecodeJpegFrame(tarn->PictureStream.Bytes()).Valid) << "the picture taken in live view";
    const TJpegFrame after = DecodeJpegFrame(Frame());
    EXPECT_TRUE(after.Valid) << "live view goes on after the capture: " << after.Error;
    EXPECT_EQ(after.Width, GetParam().Width);
    tarn->StopLiveView();
    EXPECT_THROW(Frame(), ECameraRefused);
}

void PrintTo(const TSizeCase& c, std::ostream* os)
{
    *os << c.Name;
}

const TSizeCase kSizes[] = {
    {"Default", "", 960, 640},
    {"FullHd", "lvsize=1920x1080", 1920, 1080},
};

INSTANTIATE_TEST_SUITE_P(Sizes, SimulatorLiveViewSize, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SimulatorLiveView, FollowsTheZoom)
{
    SetUpCamera("type=0");
    tarn->StartLiveView();
    const std::vector<std::uint8_t> wide = Frame();
    tarn->SetPropOpticalZoom(213);
    const std::vector<std::uint8_t> near = Frame();
    // The particle moves by a few pixels; the specimen at three times the
    // size changes the whole picture.
    EXPECT_GT(std::max(wide.size(), near.size()) - std::min(wide.size(), near.size()), wide.size() / 20)
        << "the zoom left the live view as it was";
}

TEST_F(SimulatorLiveView, BodyWithoutLiveViewSaysSo)
{
    SetUpCamera("lacks=liveview");
    EXPECT_FALSE(tarn->HasLiveView());
    EXPECT_THROW(tarn->StartLiveView(), ECameraUnsupported);
}

TEST_F(SimulatorLiveView, FramesNeedLiveViewAndRoomInTheBuffer)
{
    SetUpCamera("");
    EXPECT_THROW(Frame(), ECameraRefused) << "not started";
    tarn->StartLiveView();
    // The C call itself: a buffer too small refuses the frame and names its size.
    void* h = dlopen(TSimControl::LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h);
    const auto get = reinterpret_cast<decltype(&::GetLiveViewFrame)>(dlsym(h, "GetLiveViewFrame"));
    ASSERT_TRUE(get);
    std::vector<std::uint8_t> small(100);
    EXPECT_EQ(get(0, small.data(), static_cast<int32_t>(small.size())), 0);
    EXPECT_NE(sim.LastError().find("bytes, the buffer 100"), std::string::npos) << sim.LastError();
    EXPECT_EQ(get(0, nullptr, 1000), 0);
    EXPECT_NE(sim.LastError().find("needs a buffer"), std::string::npos) << sim.LastError();
    dlclose(h);
    EXPECT_TRUE(DecodeJpegFrame(Frame()).Valid) << "live view goes on";
}

TEST_F(SimulatorLiveView, UnpluggedCameraFailsWithTheReason)
{
    SetUpCamera("vanish_after=6");
    tarn->StartLiveView();
    EXPECT_TRUE(DecodeJpegFrame(Frame()).Valid);
    try {
        for (int i = 0; i < 10; ++i)
            Frame();
        FAIL() << "frames from an unplugged camera";
    } catch (const ECameraError& e) {
        EXPECT_TRUE(e.EndsConnection());
        EXPECT_NE(e.Reason().find("does not respond"), std::string::npos) << e.Reason();
    }
}

} // namespace
