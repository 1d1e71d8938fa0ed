// The libgphoto2 bridge next to the gphoto2 program on each body of the
// PTP/IP test camera: both download the same bytes, and a RAW + JPEG capture
// gives the JPEG and leaves nothing in the camera.

#include "Gphoto2Runner.h"
#include "PtpIpCameraProcess.h"

#include "camera/TarnDLL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string BridgePath()
{
    const char* bin = std::getenv("KAVELO_BIN_DIR");
    return std::string(bin && *bin ? bin : ".") + "/libTarnDLL.so";
}

std::vector<std::uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A capture held in the camera's memory (capture mode 2), downloaded.
void CaptureIntoMemory(TTarnDLL& bridge)
{
    TCaptureProp record{};
    bridge.GetCaptureProp(record);
    record.CaptureMode = 2;
    bridge.SetCaptureProp(record);
    bridge.Capture(0);
    bridge.SetPropCurrentPicture(1);
    bridge.Download(-1);
}

struct TBody {
    const char* Name;
    const char* Settings;
    std::vector<std::string> ToTheCard; // gphoto2 settings that put a capture on the card
};

const TBody kBodies[] = {
    {"Generic", "personality=generic;stored=3", {"imagesize=640x480"}},
    {"GenericCardDatedAfterTheClock", "personality=generic;stored=3;skew=3600", {"imagesize=640x480"}},
    {"Nikon", "personality=nikon;stored=3", {"imagesize=2992x2000", "capturetarget=Memory card"}},
    {"Eos", "personality=eos;stored=3", {"imageformat=Tiny JPEG", "capturetarget=Memory card"}},
};

class PtpIpBridge : public ::testing::TestWithParam<TBody> {
protected:
    void SetUp() override
    {
        if (!TGphoto2::Installed())
            GTEST_SKIP() << "gphoto2 is not installed (package gphoto2)";
        camera = std::make_unique<TPtpIpCameraProcess>(std::string("rate=0;") + GetParam().Settings);
        gphoto2 = std::make_unique<TGphoto2>(camera->PortPath());
        setenv("KAVELO_GPHOTO2_PORT", camera->PortPath().c_str(), 1);
    }
    void TearDown() override { unsetenv("KAVELO_GPHOTO2_PORT"); }

    std::unique_ptr<TPtpIpCameraProcess> camera;
    std::unique_ptr<TGphoto2> gphoto2;
};

} // namespace

TEST_P(PtpIpBridge, GetAllFilesAndTheBridgeDownloadTheSameBytes)
{
    // The user's pictures and one capture onto the card, as gphoto2 takes it.
    std::vector<std::string> args;
    for (const std::string& s : GetParam().ToTheCard)
        args.insert(args.end(), {"--set-config", s});
    args.insert(args.end(), {"--capture-image-and-download", "--keep"});
    const TGphoto2::TRun capture = gphoto2->Run(args);
    ASSERT_EQ(capture.Status, 0) << capture.Output;
    gphoto2->ClearDownloads();
    const TGphoto2::TRun all = gphoto2->Run({"--get-all-files"});
    ASSERT_EQ(all.Status, 0) << all.Output;
    const std::vector<std::string> names = gphoto2->Downloaded();
    ASSERT_EQ(names.size(), 4u) << all.Output;

    TTarnDLL bridge(BridgePath());
    ASSERT_GT(bridge.GetPropCameraCount(), 0);
    bridge.Connect();
    const std::int32_t count = bridge.GetPropPicCount();
    ASSERT_EQ(count, 4);
    std::vector<std::string> seen;
    for (std::int32_t i = 1; i <= count; ++i) {
        bridge.Download(i);
        const std::string name = bridge.PictureFileName;
        SCOPED_TRACE(name);
        seen.push_back(name);
        ASSERT_NE(std::find(names.begin(), names.end(), name), names.end()) << "gphoto2 has no " << name;
        EXPECT_TRUE(bridge.PictureStream.Bytes() == gphoto2->Read(name)) << "other bytes than gphoto2's";
    }
    bridge.DisConnect();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, names);
}

INSTANTIATE_TEST_SUITE_P(Bodies, PtpIpBridge, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.Name); });

// The body set to RAW + JPEG on the camera: libgphoto2 returns the raw file
// and leaves the JPEG to the event queue. The bridge hands over the JPEG the
// camera made and, released, leaves nothing in the camera's memory nor on its
// card.
TEST(PtpIpBridgeEos, ARawAndJpegCaptureGivesTheJpegAndLeavesNothingBehind)
{
    if (!TGphoto2::Installed())
        GTEST_SKIP() << "gphoto2 is not installed (package gphoto2)";
    TempDir made;
    TPtpIpCameraProcess camera("rate=0;personality=eos;stored=2;record=" + made.Path().string());
    TGphoto2 gphoto2(camera.PortPath());
    const TGphoto2::TRun set = gphoto2.Run({"--set-config", "imageformat=RAW + Large Fine JPEG"});
    ASSERT_EQ(set.Status, 0) << set.Output;
    const std::string before = camera.Contents();
    setenv("KAVELO_GPHOTO2_PORT", camera.PortPath().c_str(), 1);
    {
        TTarnDLL bridge(BridgePath());
        ASSERT_GT(bridge.GetPropCameraCount(), 0);
        bridge.Connect();
        CaptureIntoMemory(bridge);
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(made.Path()))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        ASSERT_EQ(files.size(), 2u) << "the raw file and the JPEG";
        EXPECT_EQ(files[1].extension(), ".JPG");
        EXPECT_TRUE(bridge.PictureStream.Bytes() == FileBytes(files[1])) << "not the JPEG the camera made";
        bridge.ReleaseCapture();
        EXPECT_EQ(camera.Contents(), before);
        bridge.DisConnect();
    }
    unsetenv("KAVELO_GPHOTO2_PORT");
    EXPECT_EQ(camera.Contents(), before) << "nothing left in the camera's memory, nothing added to the card";
    EXPECT_NE(before.find("memory=0"), std::string::npos);
}

// libgphoto2 keeps the capture target in the user's ~/.gphoto, where every
// other program's captures follow it: a capture held in the camera's memory
// must not leave it changed once the camera is let go.
TEST(PtpIpBridgeNikon, TheCaptureTargetTheUserHadComesBackAtDisconnection)
{
    if (!TGphoto2::Installed())
        GTEST_SKIP() << "gphoto2 is not installed (package gphoto2)";
    TPtpIpCameraProcess camera("rate=0;personality=nikon;stored=2");
    TGphoto2 gphoto2(camera.PortPath());
    const TGphoto2::TRun set = gphoto2.Run({"--set-config", "capturetarget=Memory card"});
    ASSERT_EQ(set.Status, 0) << set.Output;
    ASSERT_EQ(gphoto2.Config("capturetarget").Current, "Memory card");

    // The bridge in the same user's home as gphoto2.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", gphoto2.Home().c_str(), 1);
    setenv("KAVELO_GPHOTO2_PORT", camera.PortPath().c_str(), 1);
    {
        TTarnDLL bridge(BridgePath());
        ASSERT_GT(bridge.GetPropCameraCount(), 0);
        bridge.Connect();
        CaptureIntoMemory(bridge);
        EXPECT_FALSE(bridge.PictureStream.Bytes().empty());
        bridge.ReleaseCapture();
        bridge.DisConnect();
    }
    unsetenv("KAVELO_GPHOTO2_PORT");
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(gphoto2.Config("capturetarget").Current, "Memory card");
}
