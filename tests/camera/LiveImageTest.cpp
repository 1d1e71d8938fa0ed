// The live image: device choice and configuration, stored settings, TV
// standard and input, the mirrored picture sliders, border zoom and full screen.

#include "PanelFixture.h"

#include "camera/LiveImage.h"

#include <gmock/gmock.h>

#include <iostream>
#include <sstream>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Each test gets its own home folder, a fake capture device with three names, three modes and a
// brightness range, and a live image over them. The members are built before the constructor body,
// so HOME already points at the temporary folder when TOptions is created there.
class LiveImageTest : public ::testing::Test {
protected:
    LiveImageTest()
    {
        options = std::make_unique<TOptions>();
        options->NoSave = true;
        // The first start picks "USB 2.0 Grabber" of these three.
        video.Devices = {"Plain", "ATI Theater", "USB 2.0 Grabber"};
        video.Current.clear();
        // The device's starting configuration; items the live image does not set, such as
        // WantCapture, come back unchanged in what it applies.
        video.Config.Items = {{"WantCapture", "0"}, {"VCapSource", ""}, {"VCapModeMediaSubType", Yuy2SubType},
                              {"VCapModeWidth", "320"}, {"VCapModeHeight", "240"}, {"VCapModeBits", "16"}};
        // 720 x 576 is the widest, which the first start applies.
        video.Modes = {{Yuy2SubType, 320, 240, 16}, {Yuy2SubType, 720, 576, 16}, {Yuy2SubType, 640, 480, 16}};
        // The fourth value is the device's default: the first start sets brightness to 128 through
        // ProcAmpSet. The current value 200 shows on the mirrored slider as 255 + 0 - 200 = 55.
        video.Ranges[papBrightness] = {0, 255, 1, 128};
        video.Values[papBrightness] = 200;
        // The fake is declared before live, so it is destroyed after the live image that points at
        // it.
        live = std::make_unique<TLiveImage>(host, *options, &video);
    }

    std::string ConfigPath() const { return TOptions::ConfigXmlPath(); }

    // The stored capture device branch of config.xml.
    std::string CaptureDeviceBranch() const
    {
        const std::string text = ReadWholeFile(ConfigPath());
        const std::size_t from = text.find("<CaptureDevice");
        const std::size_t to = text.find("</CaptureDevice>");
        // The branch runs from its opening tag up to, not including, the closing tag; it is empty
        // if either tag is missing.
        return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
    }

    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    TRecordingHost host;
    TFakeVideo video;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TLiveImage> live;
};

} // namespace

TEST_F(LiveImageTest, TheFirstStartChoosesTheDeviceAndItsLargestLiveMode)
{
    // The stored standard, set twice: before and after the configuration is rebuilt.
    options->VideoFormat = 32;
    live->InitializeVideo();
    live->StartLiveVideo();
    EXPECT_EQ(options->CapSource, "USB 2.0 Grabber");
    // One configuration chooses the device, the second its mode.
    ASSERT_EQ(video.Applied.size(), 2u);
    const TCaptureConfig& first = video.Applied[0];
    EXPECT_EQ(first.Value("VCapSource"), "USB 2.0 Grabber");
    EXPECT_EQ(first.Value("WantPreview"), "1");
    EXPECT_EQ(first.Value("PixelFormat"), "0");
    EXPECT_EQ(first.Value("DVResolution"), "0");
    EXPECT_EQ(first.Value("WantCapture"), "0"); // the rest passes through
    const TCaptureConfig& second = video.Applied[1];
    EXPECT_EQ(second.Value("VCapModeWidth"), "720");
    EXPECT_EQ(second.Value("VCapModeHeight"), "576");
    EXPECT_EQ(second.Value("VCapModeMediaSubType"), Yuy2SubType);
    // The standard goes in around the rebuild, then the card's defaults.
    EXPECT_THAT(video.Calls, ElementsAre("ApplyConfig(USB 2.0 Grabber)", "RouteCrossbarInput(12)", "SetTVStandard(32)",
                                         "ApplyConfig(USB 2.0 Grabber)", "SetTVStandard(32)", "ResetInputDefaults()",
                                         "ProcAmpSet(0, 128)"));
    // "Default values": the device's default shown mirrored, the supported
    // control only; the others are disabled.
    EXPECT_EQ(live->tbBrightness.Position(), 127);
    EXPECT_TRUE(live->tbBrightness.Enabled());
    EXPECT_FALSE(live->tbContrast.Enabled());
    EXPECT_EQ(options->LiveImage->Brightness, 128);
    EXPECT_EQ(options->LiveImage->BorderZoom, 0);
    // Read back from the device.
    EXPECT_EQ(options->LiveImage->Width, 640);
    EXPECT_EQ(options->LiveImage->Height, 480);
    EXPECT_EQ(options->LiveImage->TVFormat, 32);
    EXPECT_EQ(options->LiveImage->Input, 2);
    EXPECT_EQ(options->VideoFormat, 32);
}

TEST_F(LiveImageTest, TheSlidersShowTheDeviceValueMirrored)
{
    live->InitializeVideo();
    live->LoadVideoAdjustments(false);
    EXPECT_EQ(live->tbBrightness.Min(), 0);
    EXPECT_EQ(live->tbBrightness.Max(), 255);
    EXPECT_EQ(live->tbBrightness.Frequency(), 12);
    EXPECT_EQ(live->tbBrightness.Position(), 55); // 255 + 0 - 200
    EXPECT_EQ(video.Values[papBrightness], 200);

    // The operator moves the slider up: the device value rises.
    live->tbBrightness.SetPosition(5);
    EXPECT_EQ(video.Values[papBrightness], 250);
    EXPECT_EQ(options->LiveImage->Brightness, 250);

    // Back to the device default 128, shown as 127.
    live->btnDefaultClick();
    EXPECT_EQ(live->tbBrightness.Position(), 127);
    EXPECT_EQ(video.Values[papBrightness], 128);

    // A device without the amplifier leaves the sliders alone.
    video.ProcAmp = false;
    video.Calls.clear();
    live->tbBrightness.SetPosition(0);
    EXPECT_TRUE(video.Calls.empty());
}

TEST_F(LiveImageTest, StoredSettingsComeBackWithTheirInputAndConfiguration)
{
    live->InitializeVideo();
    live->StartLiveVideo();
    // Set after the start, so the saved values differ from those read back from the device.
    options->LiveImage->TVFormat = 2;
    options->LiveImage->Input = 3;
    live->tbBorderZoom.SetPosition(25);
    // The double quotes stay as they are inside the single-quoted attribute.
    video.Config.Set("AComp", "Some \"quoted\" name");
    live->SaveLiveImageSettings(ConfigPath());

    const std::string branch = CaptureDeviceBranch();
    EXPECT_THAT(branch, HasSubstr("<Config WantCapture='0' VCapSource='USB 2.0 Grabber' VCapModeMediaSubType='" +
                                  std::string(Yuy2SubType) + "' VCapModeWidth='320'"));
    EXPECT_THAT(branch, HasSubstr("AComp='Some \"quoted\" name'"));
    EXPECT_THAT(branch, HasSubstr("<LiveImage Width='640' Height='480' TVFormat='2' CompositeInput='3' "
                                  "Brightness='128' Contrast='10' Saturation='10' Hue='10' BorderZoom='25'/>"));

    // Another run: the settings and configuration load while the device is there.
    TOptions again;
    again.NoSave = true;
    TFakeVideo device;
    device.Devices = {"USB 2.0 Grabber"};
    TRecordingHost otherHost;
    TLiveImage reloaded(otherHost, again, &device);
    reloaded.InitializeVideo();
    // Loading succeeds because the stored VCapSource is among the device names.
    ASSERT_TRUE(reloaded.LoadLiveImageSettings(ConfigPath()));
    EXPECT_EQ(again.LiveImage->Input, 3);
    EXPECT_EQ(again.LiveImage->TVFormat, 2);
    EXPECT_EQ(again.LiveImage->BorderZoom, 25);
    EXPECT_EQ(reloaded.tbBorderZoom.Position(), 25);
    ASSERT_EQ(device.Applied.size(), 1u);
    const TCaptureConfig& applied = device.Applied[0];
    EXPECT_EQ(applied.Value("VCapSource"), "USB 2.0 Grabber");
    EXPECT_EQ(applied.Value("WantCapture"), "0");
    EXPECT_EQ(applied.Value("AComp"), "Some \"quoted\" name");
    // The 320 x 240 saved in the configuration is applied as 352 x 288.
    EXPECT_EQ(applied.Value("VCapModeWidth"), "352");
    EXPECT_EQ(applied.Value("VCapModeHeight"), "288");
    EXPECT_THAT(device.Calls, Contains("SetTVStandard(2)"));
    EXPECT_THAT(device.Calls, Contains("RouteCrossbarInput(3)"));

    // Without that device nothing is applied.
    TFakeVideo otherDevice;
    otherDevice.Devices = {"Something else"};
    // The same file loaded where the stored device is missing returns false and applies nothing.
    TLiveImage elsewhere(otherHost, again, &otherDevice);
    elsewhere.InitializeVideo();
    EXPECT_FALSE(elsewhere.LoadLiveImageSettings(ConfigPath()));
    EXPECT_TRUE(otherDevice.Applied.empty());
}

// The stored mode (always 352 x 288) on a device without it: another mode is
// chosen, applied and logged, instead of the device staying as it was.
TEST_F(LiveImageTest, AStoredModeTheDeviceLacksIsReplacedByAChosenOne)
{
    live->InitializeVideo();
    live->StartLiveVideo();
    // The file saved here holds the fixture's first-start configuration.
    live->SaveLiveImageSettings(ConfigPath());

    const std::string mjpg = "4D4A504700001000800000AA00389B71";
    TOptions again;
    again.NoSave = true;
    TFakeVideo device;
    device.Devices = {"USB 2.0 Grabber"};
    // Neither mode is 352 x 288. Of the two 1920 x 1080 modes, the one whose fifth value is 30,
    // not 5, is the one chosen.
    device.Modes = {{Yuy2SubType, 1920, 1080, 16, 5}, {Yuy2SubType, 640, 480, 16, 30}, {mjpg, 1920, 1080, 24, 30}};
    TRecordingHost otherHost;
    TLiveImage reloaded(otherHost, again, &device);
    reloaded.InitializeVideo();
    std::ostringstream log;
    // std::clog is redirected only around the load and restored before any ASSERT, so a failing
    // assertion cannot leave it writing into a destroyed stream.
    std::streambuf* const before = std::clog.rdbuf(log.rdbuf());
    const bool loaded = reloaded.LoadLiveImageSettings(ConfigPath());
    std::clog.rdbuf(before);
    ASSERT_TRUE(loaded);
    // First the stored configuration, then the replacement mode.
    ASSERT_EQ(device.Applied.size(), 2u);
    EXPECT_EQ(device.Applied[0].Value("VCapModeWidth"), "352");
    const TCaptureConfig& chosen = device.Applied[1];
    EXPECT_EQ(chosen.Value("VCapModeMediaSubType"), mjpg);
    EXPECT_EQ(chosen.Value("VCapModeWidth"), "1920");
    EXPECT_EQ(chosen.Value("VCapModeHeight"), "1080");
    EXPECT_EQ(chosen.Value("VCapModeBits"), "24");
    EXPECT_EQ(chosen.Value("VCapSource"), "USB 2.0 Grabber");
    EXPECT_THAT(log.str(), HasSubstr("USB 2.0 Grabber has no video mode 352x288"));
    EXPECT_THAT(log.str(), HasSubstr("using 1920x1080"));

    // With the stored mode there, nothing more is applied and nothing logged.
    TFakeVideo same;
    same.Devices = {"USB 2.0 Grabber"};
    // The stored 352 x 288 is offered, so the stored configuration is the only one applied.
    same.Modes = {{Yuy2SubType, 352, 288, 16, 30}, {Yuy2SubType, 640, 480, 16, 30}};
    TLiveImage again2(otherHost, again, &same);
    again2.InitializeVideo();
    ASSERT_TRUE(again2.LoadLiveImageSettings(ConfigPath()));
    EXPECT_EQ(same.Applied.size(), 1u);
}

TEST_F(LiveImageTest, AnOlderFileWithOnlyInputStillGivesTheInput)
{
    // An older file: the input is in an Input attribute, not CompositeInput, and the lines end in
    // CRLF.
    WriteWholeFile(ConfigPath(), "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <CaptureDevice>\r\n"
                                 "    <Config VCapSource='Plain'>\r\n      <LiveImage Input='3'/>\r\n    </Config>\r\n"
                                 "  </CaptureDevice>\r\n</XML>");
    live->InitializeVideo();
    ASSERT_TRUE(live->LoadLiveImageSettings(ConfigPath()));
    EXPECT_EQ(options->LiveImage->Input, 3);
    // Width, TVFormat and Hue are absent from the file and take these values.
    EXPECT_EQ(options->LiveImage->Width, 352); // defaults for what is missing
    EXPECT_EQ(options->LiveImage->TVFormat, 16);
    EXPECT_EQ(options->LiveImage->Hue, -1);
}

TEST_F(LiveImageTest, TheCardWithPageButtonsIsSetAndReadThroughThem)
{
    // Kind 2 sets the standard and input by clicking page buttons instead of SetTVStandard and
    // RouteCrossbarInput.
    video.CardKind = 2;
    live->InitializeVideo();
    options->LiveImage->TVFormat = 0;
    options->LiveImage->Input = 2;
    live->ApplyTVFormatAndInput();
    options->LiveImage->TVFormat = 1;
    options->LiveImage->Input = 3;
    live->ApplyTVFormatAndInput();
    // TVFormat 0 clicks PAL and 1 NTSC; Input 2 clicks Composite Video and 3 S-Video.
    EXPECT_THAT(video.Calls, ElementsAre("ClickPageButton(PAL)", "ClickPageButton(Composite Video)",
                                         "ClickPageButton(NTSC)", "ClickPageButton(S-Video)"));

    // PAL not pressed reads back as TVFormat 1; Composite Video pressed reads back as Input 2.
    video.PageButtons = {{"PAL", false}, {"Composite Video", true}};
    live->ReadBackVideoDevice();
    EXPECT_EQ(options->LiveImage->TVFormat, 1);
    EXPECT_EQ(options->LiveImage->Input, 2);
}

TEST_F(LiveImageTest, OnlyAStandardTheDeviceTakesIsKept)
{
    live->InitializeVideo();
    options->VideoFormat = 32;
    video.AcceptStandard = false;
    // The device refuses, so the stored standard stays 32.
    live->SetTVFormat(1);
    EXPECT_EQ(options->VideoFormat, 32);
    video.AcceptStandard = true;
    video.TVStandard = 4; // chosen in the advanced settings dialog
    // Closing the dialog reads the standard back from the device, which now takes it.
    live->GraphConfigClosed();
    EXPECT_EQ(options->VideoFormat, 4);
}

TEST_F(LiveImageTest, TheBorderZoomIsClampedStoredAndLaysTheVideoOutAgain)
{
    live->InitializeVideo();
    // -1 is clamped to the slider's minimum, 0, both on the slider and in the options.
    options->LiveImage->BorderZoom = -1;
    live->LoadVideoAdjustments(false);
    EXPECT_EQ(live->tbBorderZoom.Position(), 0);
    EXPECT_EQ(options->LiveImage->BorderZoom, 0);
    // One layout change is expected per zoom move.
    const int layouts = host.LayoutChanges;
    live->tbBorderZoom.SetPosition(30);
    EXPECT_EQ(options->LiveImage->BorderZoom, 30);
    EXPECT_EQ(host.LayoutChanges, layouts + 1);
    const std::optional<TVideoRect> r = live->VideoLayout(600, 400);
    ASSERT_TRUE(r.has_value());
    // The picture is larger than the 600 x 400 area and centred, so the borders are cut: (600 -
    // 608) / 2 = -4 and (400 - 456) / 2 = -28.
    EXPECT_EQ(*r, (TVideoRect{-4, -28, 608, 456}));
}

TEST_F(LiveImageTest, FullScreenRebuildsTheVideoWithItsConfigurationAndSwitchesBack)
{
    live->InitializeVideo();
    // Entering full screen rebuilds the video once, with the current configuration passed through.
    live->acFullscreenExecute();
    EXPECT_TRUE(live->FullScreen());
    EXPECT_EQ(live->acFullscreen.ImageIndex(), 12);
    EXPECT_EQ(live->acFullscreen.Hint(), "Return from fullscreen");
    ASSERT_EQ(video.Applied.size(), 1u);
    EXPECT_EQ(video.Applied[0].Value("WantCapture"), "0");
    live->acFullscreenExecute();
    EXPECT_FALSE(live->FullScreen());
    EXPECT_EQ(live->acFullscreen.ImageIndex(), 11);
    EXPECT_EQ(live->acFullscreen.Hint(), "Show live image in fullscreen");
    // The host saw the full-screen window switched on, then off.
    EXPECT_THAT(host.FullScreenWindows, ElementsAre(true, false));
}

// The panel while there is no capture device.
TEST_F(PanelTest, WithoutVideoTheStoredLiveImageSettingsAreLeftAlone)
{
    // A stored branch for a device that is not there; the fake reports that video does not start.
    const std::string stored = "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <CaptureDevice>\r\n"
                               "    <Config VCapSource='Capture card' VCapModeWidth='720'>\r\n"
                               "      <LiveImage Width='720' Height='576' TVFormat='16' CompositeInput='3' "
                               "Brightness='5' Contrast='6' Saturation='7' Hue='8' BorderZoom='9'/>\r\n"
                               "    </Config>\r\n  </CaptureDevice>\r\n</XML>";
    WriteWholeFile(home.File("config.xml"), stored);
    video = std::make_unique<TFakeVideo>();
    video->InitializeResult = false;
    StartConnected("type=3", [](TOptions& o) { o.CameraType = 3; });
    EXPECT_TRUE(session->LiveImage.NoVideo());
    EXPECT_FALSE(session->LiveImage.acFullscreen.Enabled());
    // With no video, the full-screen action changes nothing.
    session->acFullscreenExecute();
    EXPECT_FALSE(session->LiveImage.FullScreen());
    EXPECT_FALSE(session->LiveImage.VideoLayout(600, 400).has_value());

    session->FormClose();
    session->FormDestroy();
    const std::string text = ReadWholeFile(home.File("config.xml"));
    // The branch is cut the same way as in CaptureDeviceBranch and must survive the close and
    // destroy word for word.
    const std::string branch = stored.substr(stored.find("<CaptureDevice"),
                                             stored.find("</CaptureDevice>") - stored.find("<CaptureDevice"));
    EXPECT_THAT(text, HasSubstr(branch));
    EXPECT_TRUE(video->Applied.empty());
}

TEST_F(PanelTest, WithVideoThePanelStartsItAndStoresItsSettingsAtClose)
{
    video = std::make_unique<TFakeVideo>();
    // A 0 to 100 range whose current value and default are both 50.
    video->Ranges[papBrightness] = {0, 100, 1, 50};
    video->Values[papBrightness] = 50;
    StartConnected("type=3", [](TOptions& o) { o.CameraType = 3; });
    EXPECT_FALSE(session->LiveImage.NoVideo());
    EXPECT_TRUE(session->LiveImage.acFullscreen.Enabled());
    EXPECT_FALSE(session->LiveImage.acFullscreen.Visible()); // reached by double click only
    EXPECT_EQ(options->CapSource, "Synthetic video");
    // The start applies two configurations, as in the live image tests above.
    EXPECT_EQ(video->Applied.size(), 2u);
    EXPECT_GT(host.LayoutChanges, 0);

    // Switching full screen shows the window anew; that showing is no start.
    const std::size_t logLines = session->LogLines().size();
    // The hook shows the form in the middle of the switch. An unchanged log line count shows that
    // showing was not taken as a start; the third configuration comes from the full-screen
    // rebuild.
    host.DuringFullScreenSwitch = [&] { session->FormShow(); };
    session->acFullscreenExecute();
    EXPECT_EQ(session->LogLines().size(), logLines);
    EXPECT_EQ(video->Applied.size(), 3u);

    session->FormClose();
    EXPECT_THAT(ReadWholeFile(home.File("config.xml")),
                HasSubstr("<LiveImage Width='640' Height='480' TVFormat='32' CompositeInput='2' Brightness='50'"));
}

// A termination signal: the profiles and the live image settings reach the
// file at once, and the camera is not touched.
TEST_F(PanelTest, StoringTheSettingsNowLeavesTheCameraConnected)
{
    video = std::make_unique<TFakeVideo>();
    StartConnected("type=3", [](TOptions& o) { o.CameraType = 3; });
    session->Profile(3).Focus = 77;
    session->LiveImage.tbBorderZoom.SetPosition(23);
    // The camera's calls are counted so the test can show that storing adds none.
    const std::size_t calls = sim.Calls().size();

    session->StoreSettings();
    const std::string text = ReadWholeFile(home.File("config.xml"));
    EXPECT_THAT(text, HasSubstr("BorderZoom='23'"));
    EXPECT_THAT(text, HasSubstr("Focus='77'"));
    EXPECT_TRUE(session->Connected());
    EXPECT_EQ(sim.Calls().size(), calls);
}
