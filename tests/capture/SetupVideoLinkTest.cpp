// The setup dialog's live image page on the real capture layer: the
// synthetic test pattern with crossbar and decoder, and the "USB 2.0" stick
// driven through its property page's buttons.
#include "CaptureTestHost.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/SetupVideoLink.h"
#include "capture/VCap.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "config/LiveImagePage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SetupVideoLink : public ::testing::Test {
protected:
    SetupVideoLink()
    {
        TVideoCapture::SetErrorHandler([this](const std::string& text) { messages.push_back(text); });
        control.resize(320, 240);
        control.WantAudio = false;
        control.WantCapture = false;
        control.WantBitmaps = false;
        EXPECT_TRUE(control.Initialize());
        control.SelectDevicesByIndex(0, -1, true);
    }
    ~SetupVideoLink() override
    {
        TVideoCapture::SetErrorHandler(nullptr);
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
    ASSERT_EQ(page.Devices, std::vector<std::string>({"Kavelo Test Pattern", "USB 2.0 Capture"}));
    page.Refresh();
    EXPECT_EQ(page.DeviceIndex, 0);
    ASSERT_FALSE(page.TVFormats.empty());
    ASSERT_GE(page.TVFormatIndex, 0);
    EXPECT_EQ(page.TVFormats[static_cast<std::size_t>(page.TVFormatIndex)].Value, link.GetTVStandard());
    EXPECT_TRUE(page.InputEnabled);

    // NTSC-M and S-Video reach the device at once.
    for (std::size_t i = 0; i < page.TVFormats.size(); ++i) {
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
    EXPECT_TRUE(link.ReadPageButton("NTSC"));
    EXPECT_TRUE(link.ReadPageButton("S-Video"));
    page.Refresh();
    EXPECT_EQ(page.TVFormatIndex, 1);
    EXPECT_EQ(page.InputIndex, TLiveImagePage::SVideo);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

} // namespace
