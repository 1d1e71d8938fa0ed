// The mode a device starts in when nothing is stored for it.
#include "capture/graph/ModeChoice.h"
#include "capture/graph/Uuids.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

namespace {

const TGuid Nv12 = FourCCGuid(V4L2_PIX_FMT_NV12);
const TGuid Grey = FourCCGuid(V4L2_PIX_FMT_GREY);

struct TChoiceCase {
    const char* Name;
    std::vector<TModeCandidate> Modes;
    int Expected;
};

} // namespace

TEST(ModeChoice, TheLargestLiveModeWinsThenOurOwnUncompressedFormats)
{
    const TGuid& yuy2 = MEDIASUBTYPE_YUY2;
    const TGuid& mjpg = MEDIASUBTYPE_MJPG;
    const TChoiceCase cases[] = {
        // A USB 2 webcam: YUYV is slow at its largest sizes, MJPEG is not.
        {"webcam", {{yuy2, 1920, 1080, 5}, {yuy2, 1280, 720, 10}, {yuy2, 640, 480, 30}, {mjpg, 1920, 1080, 30}, {mjpg, 640, 480, 30}}, 3},
        {"uncompressed first among equals", {{mjpg, 1280, 720, 30}, {Nv12, 1280, 720, 30}, {yuy2, 1280, 720, 30}}, 2},
        {"converted uncompressed before MJPEG", {{mjpg, 1280, 720, 30}, {Nv12, 1280, 720, 30}}, 1},
        {"25 fps is live, 29.97 too", {{yuy2, 1280, 720, 24}, {yuy2, 720, 576, 25}, {yuy2, 640, 480, 29.97}}, 1},
        // Analogue cards give no rate: their standard's rate is live.
        {"no rate given", {{yuy2, 320, 240, 0}, {yuy2, 720, 576, 0}, {yuy2, 640, 480, 0}}, 1},
        {"widest of equal area", {{Grey, 960, 1280, 30}, {Grey, 1280, 960, 30}}, 1},
        {"nothing live: the fastest", {{Grey, 2592, 1944, 5}, {Grey, 1280, 960, 15}, {Grey, 640, 480, 15}}, 1},
        {"the first of equals", {{yuy2, 640, 480, 30}, {yuy2, 640, 480, 30}}, 0},
        {"sizeless modes never", {{yuy2, 0, 0, 30}, {yuy2, 320, 240, 30}}, 1},
        {"empty", {}, -1},
    };
    for (const TChoiceCase& c : cases)
        EXPECT_EQ(ChooseLiveMode(c.Modes), c.Expected) << c.Name;
}
