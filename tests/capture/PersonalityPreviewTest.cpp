// Every fake driver personality through the real graph, as the program runs
// it: the mode it chooses by itself, frames converted and shown, not black.
#include "CaptureTestHost.h"
#include "FakeV4L2.h"
#include "FakeV4L2Personalities.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/graph/Uuids.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::IsEmpty;

namespace {

struct TPreviewCase {
    const char* Personality;
    std::uint32_t DeviceFormat; // what the device is set to
    TGuid Subtype;              // what the program calls it
    int Width, Height;
};

void PrintTo(const TPreviewCase& c, std::ostream* os)
{
    *os << c.Personality;
}

// The mean of blue, green and red over a 32-bit frame.
double MeanBrightness(const TVideoFrame& frame)
{
    double sum = 0;
    for (int y = 0; y < frame.Height; ++y) {
        const std::uint8_t* row = frame.Row(y);
        for (int x = 0; x < frame.Width * 4; x += 4)
            sum += row[x] + row[x + 1] + row[x + 2];
    }
    return sum / (3.0 * frame.Width * frame.Height);
}

class PersonalityPreview : public ::testing::TestWithParam<TPreviewCase> {
protected:
    void TearDown() override { ClearAllDevices(); }
    TScopedFakeV4L2 fake;
};

TEST_P(PersonalityPreview, ShowsFramesAtTheModeTheProgramChose)
{
    const TPreviewCase& want = GetParam();
    // "plain": the fake's own node, as the other capture tests have it.
    TFakeV4L2::TNode* node = std::string(want.Personality) == "plain" ? &fake->AddNode("/dev/video0", "Cam")
                                                                      : AddPersonality(*fake, want.Personality, "/dev/video0");
    ASSERT_TRUE(node);
    TTestCapture c;
    ASSERT_TRUE(c.Initialize());
    c.SelectDevicesByIndex(0, -1, true);
    ASSERT_THAT(c.Messages, IsEmpty());

    const int chosen = LiveVideoModeIndex(c);
    ASSERT_GE(chosen, 0);
    const TVCapMode mode = c.VideoModeAt(chosen);
    EXPECT_EQ(SubtypeName(mode.SubType), SubtypeName(want.Subtype));
    EXPECT_EQ(std::make_pair(mode.Width, mode.Height), std::make_pair(want.Width, want.Height));
    if (!VideoModesMatch(c.CurrentVideoMode(), mode)) {
        ASSERT_TRUE(c.SetVideoMode(chosen));
    }
    ASSERT_TRUE(c.StartPreview());
    ASSERT_THAT(c.Messages, IsEmpty());
    EXPECT_EQ(node->PixelFormat, want.DeviceFormat) << "the device's own FourCC";
    ASSERT_TRUE(WaitFor([&] { return fake->Streaming("/dev/video0"); }));

    // Ten frames: a webcam's tenth is cut short and shown all the same.
    fake->MakeFramesReady("/dev/video0", 10);
    ASSERT_TRUE(c.PumpUntil([&] { return c.PreviewFrames()->Stats().Delivered == 10; }))
        << c.PreviewFrames()->Stats().Delivered << " frames of 10 delivered";
    ASSERT_TRUE(c.WaitForFrames(1));
    const std::shared_ptr<const TVideoFrame> frame = c.Surface()->Last;
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::make_pair(frame->Width, frame->Height), std::make_pair(want.Width, want.Height));
    // The fake frames' mean luma is 40 at least; black would be about 0.
    EXPECT_GT(MeanBrightness(*frame), 20.0);
    EXPECT_THAT(c.Messages, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Personalities, PersonalityPreview,
    ::testing::Values(
        // MJPEG keeps 30 fps at 1920 x 1080 where YUYV gives 5.
        TPreviewCase{"uvc-webcam", V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG, 1920, 1080},
        TPreviewCase{"jpeg-fourcc", V4L2_PIX_FMT_JPEG, MEDIASUBTYPE_MJPG, 1920, 1080},
        // No size enumeration: the sizes TRY_FMT answers, the standard's.
        TPreviewCase{"stk1160", V4L2_PIX_FMT_UYVY, MEDIASUBTYPE_UYVY, 720, 480},
        // GREY reaches 30 fps at 1280 x 960, Y16 only 15.
        TPreviewCase{"mono-camera", V4L2_PIX_FMT_GREY, FourCCGuid(V4L2_PIX_FMT_GREY), 1280, 960},
        TPreviewCase{"nv12-only", V4L2_PIX_FMT_NV12, FourCCGuid(V4L2_PIX_FMT_NV12), 1280, 720},
        // The multi-planar API only; YUYV of our own converter before NV12.
        TPreviewCase{"multiplanar", V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2, 1280, 720},
        TPreviewCase{"plain", V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2, 640, 480}),
    [](const auto& info) {
        std::string name = info.param.Personality;
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

} // namespace
