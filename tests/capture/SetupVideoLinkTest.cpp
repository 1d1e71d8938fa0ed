// The setup dialog's live image page on the real capture layer: the
// synthetic test pattern with crossbar and decoder, and the "USB 2.0" stick
// driven through its property page's buttons.
#include "CaptureTestHost.h"
#include "FakeV4L2Personalities.h"
#include "HotplugIo.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/SetupVideoLink.h"
#include "capture/VCap.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "config/LiveImagePage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Members are built in declaration order, so the environment variable is set before control
// exists. Link and page each take the member declared just before them.
class SetupVideoLink : public ::testing::Test {
protected:
    SetupVideoLink()
    {
        // Error texts are collected so that each test can expect none. The lambda reaches messages
        // through this, which is why the destructor unsets the handler before messages goes away.
        TVideoCapture::SetErrorHandler([this](const std::string& text) { messages.push_back(text); });
        control.resize(320, 240);
        // Only the preview is wanted here: audio, capture and bitmaps are switched off before
        // Initialize.
        control.WantAudio = false;
        control.WantCapture = false;
        control.WantBitmaps = false;
        EXPECT_TRUE(control.Initialize());
        // Index 0 is the first video device listed, the test pattern.
        control.SelectDevicesByIndex(0, -1, true);
    }
    ~SetupVideoLink() override
    {
        TVideoCapture::SetErrorHandler(nullptr);
        // Devices and synthetic state are reset so that the next test starts from nothing.
        ClearAllDevices();
        ResetSyntheticDevices();
    }

    TScopedEnv env{"KAVELO_SYNTHETIC_VIDEO", "pattern,usb2"};
    std::vector<std::string> messages;
    TVideoCapture control;
    TSetupVideoLink link{control};
    TLiveImagePage page{link};
};

TEST_F(SetupVideoLink, PageActsOnTheCardInUseAndSwitchesToTheStick)
{
    page.FillDevices();
    // The two devices come from the two kinds named in the variable, in the same order.
    ASSERT_EQ(page.Devices, std::vector<std::string>({"Kavelo Test Pattern", "USB 2.0 Capture"}));
    page.Refresh();
    EXPECT_EQ(page.DeviceIndex, 0);
    ASSERT_FALSE(page.TVFormats.empty());
    ASSERT_GE(page.TVFormatIndex, 0);
    // Refresh points TVFormatIndex at the entry whose value is the link's current standard.
    EXPECT_EQ(page.TVFormats[static_cast<std::size_t>(page.TVFormatIndex)].Value, link.GetTVStandard());
    EXPECT_TRUE(page.InputEnabled);

    // NTSC-M and S-Video reach the device at once.
    for (std::size_t i = 0; i < page.TVFormats.size(); ++i) {
        // If no entry has that value, the index stays where Refresh left it and the check below
        // fails.
        if (page.TVFormats[i].Value == 0x1)
            page.TVFormatIndex = static_cast<int>(i);
    }
    page.TVFormatChosen();
    EXPECT_EQ(link.GetTVStandard(), 0x1);
    page.InputIndex = TLiveImagePage::SVideo;
    page.InputChosen();
    EXPECT_EQ(link.RoutedInputType(), 3);

    // The stick: another device, its defaults, and its page's buttons.
    page.DeviceIndex = 1;
    // DeviceChosen switches the capture to device 1 and fills the page again from the stick's
    // defaults.
    page.DeviceChosen();
    EXPECT_EQ(control.VideoDeviceName(), "USB 2.0 Capture");
    ASSERT_EQ(page.TVFormats.size(), 2u);
    EXPECT_EQ(page.TVFormatIndex, 0) << "the defaults press PAL";
    EXPECT_EQ(page.InputIndex, TLiveImagePage::Composite);
    EXPECT_TRUE(page.InputEnabled);
    page.TVFormatIndex = 1;
    page.TVFormatChosen();
    page.InputIndex = TLiveImagePage::SVideo;
    page.InputChosen();
    // ReadPageButton reads the stick's page buttons back by their labels, so both choices went
    // through the buttons.
    EXPECT_TRUE(link.ReadPageButton("NTSC"));
    EXPECT_TRUE(link.ReadPageButton("S-Video"));
    // Refresh reads the state back from the device, so the indexes show what the buttons now hold.
    page.Refresh();
    EXPECT_EQ(page.TVFormatIndex, 1);
    EXPECT_EQ(page.InputIndex, TLiveImagePage::SVideo);
    // The streamed front() is evaluated only when the expectation fails, so it never reads an
    // empty vector.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The same page on V4L2 devices as their drivers set them up: what the
// device can do decides the analogue choices, not what it calls itself.
TEST(SetupVideoLinkV4L2, AnalogueChoicesFollowWhatTheDeviceCanDo)
{
    using TAddNode = std::function<TFakeV4L2::TNode&(TFakeV4L2&, const std::string&)>;
    // Builds a node under any card name. An analogue node gets two camera-type inputs open to
    // every standard, and PAL and NTSC-M with PAL current. The other kind gets a single input
    // without standards and no standard ioctls.
    const auto stickNamed = [](const char* card, bool analogue) -> TAddNode {
        return [card, analogue](TFakeV4L2& fake, const std::string& path) -> TFakeV4L2::TNode& {
            TFakeV4L2::TNode& node = fake.AddNode(path, card);
            if (analogue) {
                node.Inputs = {{"Composite", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL}, {"S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL}};
                node.Standards = {V4L2_STD_PAL, V4L2_STD_NTSC_M};
                node.Std = V4L2_STD_PAL;
            } else {
                node.Inputs = {{"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0}};
                node.StdIoctls = false;
            }
            return node;
        };
    };
    // pageButtons is what HasPageButtons must say. Every listed standard must appear among the
    // page's labels, and when none are listed the labels must be empty.
    struct Case {
        const char* what;
        TAddNode add;
        bool pageButtons;
        std::vector<std::string> standards; // among those listed; none: an empty list
        bool inputEnabled;
    };
    // The two nodes named "USB 2.0 Capture" differ only in being analogue, and only the analogue
    // one gets buttons, so the name alone decides nothing. The stk1160 labels are compared as they
    // stand, trailing spaces included.
    const Case cases[] = {
        {"uvc-webcam, named \"USB 2.0 Camera\"", AddUvcWebcam, false, {}, false},
        {"a webcam named \"USB 2.0 Capture\"", stickNamed("USB 2.0 Capture", false), false, {}, false},
        {"stk1160", AddStk1160, false, {"NTSC-M  ", "PAL-B   ", "SECAM-L "}, true},
        {"a stick named \"USB 2.0 Capture\"", stickNamed("USB 2.0 Capture", true), true, {"PAL", "NTSC"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScopedHotplugIo io;
        // Each case sees only the fake node, because the synthetic devices are switched off for
        // its duration.
        TScopedEnv noSynthetic{"KAVELO_SYNTHETIC_VIDEO", nullptr};
        c.add(io->Fake(), "/dev/video0");
        std::vector<std::string> messages;
        TVideoCapture::SetErrorHandler([&](const std::string& text) { messages.push_back(text); });
        {
            TVideoCapture control;
            control.WantAudio = false;
            control.WantCapture = false;
            control.WantBitmaps = false;
            ASSERT_TRUE(control.Initialize());
            control.SelectDevicesByIndex(0, -1, true);
            TSetupVideoLink link{control};
            TLiveImagePage page{link};
            page.FillDevices();
            page.Refresh();
            EXPECT_EQ(page.DeviceIndex, 0);
            EXPECT_EQ(link.HasPageButtons(), c.pageButtons);
            std::vector<std::string> labels;
            for (const TTVStandardChoice& item : page.TVFormats)
                labels.push_back(item.Label);
            if (c.standards.empty())
                EXPECT_THAT(labels, ::testing::IsEmpty());
            else
                EXPECT_THAT(labels, ::testing::IsSupersetOf(c.standards));
            EXPECT_EQ(page.InputEnabled, c.inputEnabled);
            // With the input disabled there is no input to show, so the index is -1.
            EXPECT_EQ(page.InputIndex, c.inputEnabled ? TLiveImagePage::Composite : -1);
            EXPECT_TRUE(messages.empty()) << messages.front();
        }
        TVideoCapture::SetErrorHandler(nullptr);
        ClearAllDevices();
    }
}

// On a stick, the page's choices reach the driver while it previews.
TEST(SetupVideoLinkV4L2, TheStick1160TakesTheChosenStandardAndInput)
{
    TScopedHotplugIo io;
    TScopedEnv noSynthetic{"KAVELO_SYNTHETIC_VIDEO", nullptr};
    TFakeV4L2::TNode& node = AddStk1160(io->Fake(), "/dev/video0");
    std::vector<std::string> messages;
    TVideoCapture::SetErrorHandler([&](const std::string& text) { messages.push_back(text); });
    {
        TVideoCapture control;
        control.WantAudio = false;
        control.WantCapture = false;
        control.WantBitmaps = false;
        ASSERT_TRUE(control.Initialize());
        control.SelectDevicesByIndex(0, -1, true);
        // The stream is already running, so the choices below are made while previewing.
        ASSERT_TRUE(control.Previewing());
        TSetupVideoLink link{control};
        TLiveImagePage page{link};
        page.FillDevices();
        page.Refresh();
        for (std::size_t i = 0; i < page.TVFormats.size(); ++i)
            if (page.TVFormats[i].Value == 0x10) // PAL-B
                page.TVFormatIndex = static_cast<int>(i);
        page.TVFormatChosen();
        page.InputIndex = TLiveImagePage::SVideo;
        page.InputChosen();
        // Only the PAL-B bit is checked, so other bits the node keeps alongside it do not fail the
        // test.
        EXPECT_NE(node.Std & V4L2_STD_PAL_B, 0u);
        EXPECT_EQ(node.Input, 4) << "S-Video is the stick's fifth input";
        // Setting the standard and the input did not stop the preview.
        EXPECT_TRUE(control.Previewing());
        page.Refresh();
        // After Refresh, the page reads its choices back from the device.
        EXPECT_EQ(page.TVFormats[static_cast<std::size_t>(page.TVFormatIndex)].Value, 0x10);
        EXPECT_EQ(page.InputIndex, TLiveImagePage::SVideo);
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
    TVideoCapture::SetErrorHandler(nullptr);
    ClearAllDevices();
}

} // namespace
