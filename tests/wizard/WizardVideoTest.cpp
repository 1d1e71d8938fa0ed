// The wizard's live video on the synthetic devices: what it stores is what
// the camera panel's logic applies when the program starts next.
#include "wizard/WizardVideo.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/VCap.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "config/LiveImagePage.h"
#include "config/uOptionsObject.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class WizardVideoTest : public ::testing::Test {
protected:
    // The variable is set with overwrite enabled before any capture code runs, and the error
    // handler collects messages that both tests expect to stay empty.
    WizardVideoTest()
    {
        setenv("KAVELO_SYNTHETIC_VIDEO", "pattern,usb2", 1);
        TVideoCapture::SetErrorHandler([this](const std::string& text) { messages.push_back(text); });
    }
    // Cleanup runs in reverse of setup: the handler that captures this goes first, then devices
    // and synthetic state are reset, and last the variable is unset so later tests do not see the
    // synthetic devices.
    ~WizardVideoTest() override
    {
        TVideoCapture::SetErrorHandler(nullptr);
        ClearAllDevices();
        ResetSyntheticDevices();
        unsetenv("KAVELO_SYNTHETIC_VIDEO");
    }
    // Writes a minimal config.xml whose CapSource names the device, so the wizard's video starts
    // on that device, as the tests check through VideoDeviceName.
    void Configure(const std::string& device)
    {
        WriteWholeFile(home.File("config.xml"), "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n"
                                                "    <General CapSource='" + device + "' VideoFormat='32'/>\r\n"
                                                "  </Kavelo>\r\n</XML>");
    }
    // The list is filled and refreshed first so TVFormats holds the device's standards, then the
    // entry whose Value equals standard is picked; if none matches, TVFormatIndex keeps whatever
    // Refresh left.
    static void Choose(TLiveImagePage& page, int standard, int input)
    {
        page.FillDevices();
        page.Refresh();
        for (std::size_t i = 0; i < page.TVFormats.size(); ++i) {
            if (page.TVFormats[i].Value == standard)
                page.TVFormatIndex = static_cast<int>(i);
        }
        page.TVFormatChosen();
        page.InputIndex = input;
        page.InputChosen();
    }

    TempDir home;
    ScopedHome scoped{home.Folder()};
    std::vector<std::string> messages;
};

TEST_F(WizardVideoTest, TheNextStartShowsTheCardWithTheChosenStandardAndInput)
{
    Configure("Kavelo Test Pattern");
    TOptions written;
    written.NoSave = true;
    {
        ASSERT_TRUE(TWizardVideo::DevicePresent());
        TWizardVideo video;
        ASSERT_TRUE(video.Start());
        EXPECT_EQ(video.Controls().VideoDeviceName(), "Kavelo Test Pattern");
        TLiveImagePage page(video.Controls());
        // 0x100 is 256, which is the TVFormat value the XML must hold and the value GetTVStandard
        // returns on the next start.
        Choose(page, 0x100, TLiveImagePage::SVideo); // PAL-I
        video.Store(written);
        // The block closes so the video is stopped and gone before config.xml is read.
        video.Stop();
    }
    EXPECT_EQ(written.CapSource, "Kavelo Test Pattern");
    EXPECT_EQ(written.VideoFormat, 0x100);
    const std::string xml = ReadWholeFile(home.File("config.xml"));
    // The live settings land under VCap-prefixed names in the file, apart from the CapSource that
    // Store puts in the options; S-Video shows up as CompositeInput 3.
    EXPECT_NE(xml.find("VCapSource='Kavelo Test Pattern'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("TVFormat='256'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("CompositeInput='3'"), std::string::npos) << xml;
    // The control's settings are the camera panel's own, as the panel stores them.
    EXPECT_NE(xml.find("<Config WantBitmaps='0' WantDVAudio='0' WantAudio='0' WantAudioPreview='0' DoPreallocFile='0' "
                       "PreallocFileSize='1' TempCaptureFileName='captemp.avi' CaptureFileName='capture.avi' "),
              std::string::npos)
        << xml;

    // Another run, from the device's own defaults, started by the camera
    // panel's logic (which the wizard's video uses too).
    ClearAllDevices();
    // With devices and synthetic state reset, only what config.xml stored can bring back standard
    // 256 and input 3.
    ResetSyntheticDevices();
    TWizardVideo program;
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(program.Controls().VideoDeviceName(), "Kavelo Test Pattern");
    EXPECT_EQ(program.Controls().GetTVStandard(), 0x100);
    EXPECT_EQ(program.Controls().RoutedInputType(), 3);
    // messages.front() is evaluated only when the expectation fails, that is, only when messages
    // is not empty.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(WizardVideoTest, TheStickKeepsItsPageButtons)
{
    Configure("USB 2.0 Capture");
    TOptions written;
    written.NoSave = true;
    // Set to the configured 32 beforehand, so the check after Store shows that Store left
    // VideoFormat untouched.
    written.VideoFormat = 32;
    {
        TWizardVideo video;
        ASSERT_TRUE(video.Start());
        EXPECT_EQ(video.Controls().VideoDeviceName(), "USB 2.0 Capture");
        TLiveImagePage page(video.Controls());
        page.FillDevices();
        page.Refresh();
        // Chosen by position rather than through Choose, since the stick's standards carry no
        // value to match.
        page.TVFormatIndex = 1; // NTSC
        page.TVFormatChosen();
        page.InputIndex = TLiveImagePage::SVideo;
        page.InputChosen();
        video.Store(written);
        video.Stop();
    }
    EXPECT_EQ(written.CapSource, "USB 2.0 Capture");
    EXPECT_EQ(written.VideoFormat, 32) << "the stick has no standard value";

    ClearAllDevices();
    ResetSyntheticDevices();
    TWizardVideo program;
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(program.Controls().VideoDeviceName(), "USB 2.0 Capture");
    // After the restart the choices come back as pressed page buttons, not as a standard value.
    EXPECT_TRUE(program.Controls().ReadPageButton("NTSC"));
    EXPECT_TRUE(program.Controls().ReadPageButton("S-Video"));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

} // namespace
