// The bridge's setting functions end to end: a setting a camera lacks fails
// as unsupported and leaves the connection, and GetPropSupport reads what a
// camera offers. On libgphoto2's directory camera (no settings at all) and
// on the PTP/IP test camera (generic PTP, every setting but the switches).

#include "PtpIpCameraProcess.h"
#include "TempDir.h"

#include "camera/TarnApi.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using ::testing::HasSubstr;

namespace {

// The bridge library, loaded as the program loads it.
struct TBridge {
#define KAVELO_FN(name) decltype(&::name) name = nullptr;
    KAVELO_FN(InitControl) KAVELO_FN(GetPropCameraCount) KAVELO_FN(Connect) KAVELO_FN(DisConnect)
    KAVELO_FN(GetPropPicCount) KAVELO_FN(GetPropSupport) KAVELO_FN(SetLcdMode) KAVELO_FN(SetPropFlash)
    KAVELO_FN(GetPropOpticalZoom) KAVELO_FN(SetPropWhiteBalance) KAVELO_FN(SetPropFocusPosition)
    KAVELO_FN(SetExposureProp) KAVELO_FN(TarnLastError)
#undef KAVELO_FN

    TBridge()
    {
        void* h = dlopen(KAVELO_BRIDGE, RTLD_NOW | RTLD_LOCAL);
        if (!h)
            throw std::runtime_error(dlerror());
#define KAVELO_FN(name) name = reinterpret_cast<decltype(name)>(dlsym(h, #name));
        KAVELO_FN(InitControl) KAVELO_FN(GetPropCameraCount) KAVELO_FN(Connect) KAVELO_FN(DisConnect)
        KAVELO_FN(GetPropPicCount) KAVELO_FN(GetPropSupport) KAVELO_FN(SetLcdMode) KAVELO_FN(SetPropFlash)
        KAVELO_FN(GetPropOpticalZoom) KAVELO_FN(SetPropWhiteBalance) KAVELO_FN(SetPropFocusPosition)
        KAVELO_FN(SetExposureProp) KAVELO_FN(TarnLastError)
#undef KAVELO_FN
    }

    // The kind of the last call's failure (0: none) and its reason.
    int Kind(std::string* reason = nullptr) const
    {
        char text[512] = {};
        const int kind = TarnLastError(text, sizeof text);
        if (reason)
            *reason = text;
        return kind;
    }

    // With KAVELO_GPHOTO2_PORT naming the camera.
    void ConnectToTheCamera()
    {
        ASSERT_EQ(InitControl(), 0);
        ASSERT_EQ(GetPropCameraCount(), 1);
        ASSERT_EQ(Connect(0), 0);
        ASSERT_EQ(Kind(), 0);
    }
};

TBridge& Bridge()
{
    static TBridge bridge;
    return bridge;
}

} // namespace

TEST(GpBridgeSettings, ASettingTheCameraLacksIsUnsupportedAndTheConnectionStays)
{
    TempDir card;
    std::filesystem::create_directories(card.Path() / "DCIM" / "100TEST");
    WriteWholeFile(card.File("DCIM/100TEST/IMG_0001.JPG"), "\xFF\xD8\xFF\xE0 picture \xFF\xD9");
    const ScopedEnvVar port("KAVELO_GPHOTO2_PORT", ("disk:" + card.Path().string()).c_str());
    TBridge& b = Bridge();
    b.ConnectToTheCamera();

    EXPECT_EQ(b.GetPropSupport(0), 0);
    EXPECT_EQ(b.Kind(), 0);
    std::string reason;
    b.SetPropFlash(0, 2);
    EXPECT_EQ(b.Kind(&reason), TARN_UNSUPPORTED);
    EXPECT_THAT(reason, HasSubstr("flash mode"));
    b.GetPropOpticalZoom(0);
    EXPECT_EQ(b.Kind(&reason), TARN_UNSUPPORTED);
    EXPECT_THAT(reason, HasSubstr("zoom"));
    const TExposureProp manual{1, 56, 10, 8000, 0};
    b.SetExposureProp(0, &manual);
    EXPECT_EQ(b.Kind(), TARN_UNSUPPORTED);
    // Nothing to switch or choose: the camera exposes automatically and shows what it shows.
    b.SetLcdMode(0, 2);
    EXPECT_EQ(b.Kind(), 0);
    const TExposureProp automatic{2, 0, 10, 0, 0};
    b.SetExposureProp(0, &automatic);
    EXPECT_EQ(b.Kind(), 0);

    EXPECT_EQ(b.GetPropPicCount(0), 1);
    EXPECT_EQ(b.Kind(), 0);
    b.DisConnect(0);
}

TEST(GpBridgeSettings, SupportIsReadFromTheCamerasSettingsAndSubstitutesAreNoted)
{
    TPtpIpCameraProcess camera("");
    const ScopedEnvVar port("KAVELO_GPHOTO2_PORT", camera.PortPath().c_str());
    TBridge& b = Bridge();
    b.ConnectToTheCamera();

    // Generic PTP: neither a viewfinder switch nor a capture target. The
    // driver offers live view to every PTP/IP camera; this body refuses it
    // when asked (PtpIpLiveViewBridgeTest).
    EXPECT_EQ(b.GetPropSupport(0), (TARN_HAS_ALL & ~(TARN_HAS_LCD | TARN_HAS_CAPTURETARGET)) | TARN_HAS_LIVEVIEW);
    EXPECT_EQ(b.Kind(), 0);
    // No cloudy preset: daylight, and the reason says so while the call succeeds.
    std::string note;
    b.SetPropWhiteBalance(0, 255);
    EXPECT_EQ(b.Kind(&note), 0);
    EXPECT_THAT(note, HasSubstr("\"Daylight\""));
    // The near end of the focus slider is a distance the camera offers.
    b.SetPropFocusPosition(0, 1);
    EXPECT_EQ(b.Kind(), 0);
    b.SetPropFocusPosition(0, 240);
    EXPECT_EQ(b.Kind(), 0);
    b.DisConnect(0);
}
