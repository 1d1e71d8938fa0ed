// The device catalogue over V4L2 nodes (a fake kernel) and synthetic devices.
#include "CaptureTestHost.h"
#include "FakeV4L2.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/synthetic/SyntheticDevices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class Catalogue : public ::testing::Test {
protected:
    // The device lists are cleared after each test, so the next test enumerates from an empty
    // catalogue instead of reusing the entries left behind.
    void TearDown() override { ClearAllDevices(); }
    TScopedFakeV4L2 fake;
};

TEST_F(Catalogue, CaptureNodesOnlyWithUniqueNamesThenSyntheticDevices)
{
    // Of these eight nodes, only video0, video3, video6 and video7 are expected in the list. The
    // metadata node, the output-only node, the blank-named node and the read/write-only node
    // without streaming are all left out.
    fake->AddNode("/dev/video0", "Cam A");
    fake->AddNode("/dev/video1", "Cam A metadata").Caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    fake->AddNode("/dev/video2", "Encoder out").Caps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    fake->AddNode("/dev/video3", "Cam A");
    fake->AddNode("/dev/video4", " \t ");
    fake->AddNode("/dev/video5", "Read-only cam").Caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE;
    fake->AddNode("/dev/video6", "Cam A");
    fake->AddNode("/dev/video7", " Cam B ");
    // From this list the two patterns and usb2 become video devices after the V4L2 ones, audio
    // becomes the one audio device, and bogus adds nothing; the blank after the first comma does
    // not matter.
    TScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", "pattern, usb2,pattern,audio,bogus");

    RefreshAllDevices();
    std::vector<std::string> friendly;
    // Items keeps each device's friendly name exactly as reported, so the three "Cam A" repeats
    // stay identical here.
    for (const TCapDeviceInfo& e : VideoDevices.Items)
        friendly.push_back(e.FriendlyName);
    EXPECT_THAT(friendly, ElementsAre("Cam A", "Cam A", "Cam A", " Cam B ", "Kavelo Test Pattern", "USB 2.0 Capture", "Kavelo Test Pattern"));
    // The numbering counts each name on its own. The third "Cam A" becomes "(3)", while the second
    // pattern becomes "(2)", even though other devices sit between them.
    EXPECT_THAT(VideoDeviceNames(false), ElementsAre("Cam A", "Cam A (2)", "Cam A (3)", " Cam B ", "Kavelo Test Pattern",
                                                     "USB 2.0 Capture", "Kavelo Test Pattern (2)"));
    ASSERT_EQ(AudioDevices.Items.size(), 1u);
    EXPECT_EQ(AudioDevices.Items[0].DisplayName, "Kavelo Test Tone");
    EXPECT_THAT(VideoCompressors.Items, IsEmpty());
    EXPECT_THAT(AudioCompressors.Items, IsEmpty());
}

TEST_F(Catalogue, NamesAreListedFromTheListUnlessEmptyOrRescanned)
{
    TScopedEnv first("KAVELO_SYNTHETIC_VIDEO", "pattern");
    EXPECT_THAT(VideoDeviceNames(false), ElementsAre("Kavelo Test Pattern")) << "an empty list is enumerated first";
    TScopedEnv second("KAVELO_SYNTHETIC_VIDEO", "usb2,dv");
    EXPECT_THAT(VideoDeviceNames(false), ElementsAre("Kavelo Test Pattern")) << "a filled list is not";
    EXPECT_THAT(VideoDeviceNames(true), ElementsAre("USB 2.0 Capture", "Kavelo DV Camcorder"));
}

TEST_F(Catalogue, MonikerLookups)
{
    TScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", "pattern,usb2");
    RefreshDevices(VideoDevices);
    const auto usb = MonikerOfName(VideoDevices, "USB 2.0 Capture");
    ASSERT_TRUE(usb);
    // The index is the moniker's position in Items: the pattern comes first at 0 and the USB stick
    // second at 1.
    EXPECT_EQ(IndexOfMoniker(VideoDevices, usb), 1);
    EXPECT_EQ(NameOfMoniker(VideoDevices, usb), "USB 2.0 Capture");
    EXPECT_FALSE(MonikerOfName(VideoDevices, "usb 2.0 capture")) << "letter case counts";
    EXPECT_FALSE(MonikerOfName(VideoDevices, ""));
    EXPECT_EQ(IndexOfMoniker(VideoDevices, nullptr), -1);

    // A refresh makes new monikers: the old one is found no more, its name is.
    RefreshDevices(VideoDevices);
    EXPECT_EQ(IndexOfMoniker(VideoDevices, usb), -1);
    EXPECT_EQ(NameOfMoniker(VideoDevices, usb), "");
    EXPECT_NE(MonikerOfName(VideoDevices, "USB 2.0 Capture"), nullptr);
}

TEST(SyntheticDevices, TheListOfTheVariable)
{
    struct TCase {
        const char* Value;
        std::vector<std::string> Names;
    };
    const TCase cases[] = {
        {nullptr, {}},
        {"", {}},
        {"0", {}},
        {"1", {"pattern"}},
        {"pattern,usb2,pattern", {"pattern", "usb2", "pattern"}},
        {" dv , audio,", {"dv", "audio"}},
        {"camera,1", {"pattern"}},
    };
    // A null Value stands for the variable being unset, as the trace message labels it. Blanks
    // around entries and the empty entry after a trailing comma are dropped, while repeats are
    // kept.
    for (const TCase& c : cases) {
        TScopedEnv env("KAVELO_SYNTHETIC_VIDEO", c.Value);
        EXPECT_EQ(SyntheticDeviceNames(), c.Names) << (c.Value ? c.Value : "(unset)");
    }
}

} // namespace
