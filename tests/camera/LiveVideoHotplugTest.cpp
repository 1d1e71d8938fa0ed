// The panel's live image when its capture device is unplugged and plugged
// back in (under another node), or plugged in only after the start: the
// live video comes back by itself with the stored standard, input, format
// and picture controls, and nothing stored of the device is lost meanwhile.

#include "CaptureTestHost.h"
#include "HotplugIo.h"
#include "PanelFixture.h"

#include "camera/LiveImage.h"
#include "camera/LiveVideoAdapter.h"
#include "capture/CapDeviceCatalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr const char* Bus = "usb-0000:00:14.0-4";
constexpr int NtscM = 1;
constexpr int SVideo = 3;

// An analogue capture stick: two inputs, PAL and NTSC, picture controls,
// two YUYV sizes. Plugged in fresh it is at PAL, composite, brightness 128.
TFakeV4L2::TNode& PlugGrabber(THotplugIo& io, const std::string& path)
{
    TFakeV4L2::TNode& node = io.Plug(path, "Grabber", Bus);
    node.Inputs = {{"Composite", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL}, {"S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL}};
    node.Standards = {V4L2_STD_PAL, V4L2_STD_NTSC_M};
    node.Std = V4L2_STD_PAL;
    node.Controls[V4L2_CID_BRIGHTNESS] = TFakeV4L2::TControl(0, 255, 1, 128, 128);
    node.Controls[V4L2_CID_CONTRAST] = TFakeV4L2::TControl(0, 255, 1, 128, 128);
    return node;
}

class LiveVideoHotplug : public ::testing::Test {
protected:
    void TearDown() override { ClearAllDevices(); }

    // The panel's live image on a control, following its device changes as
    // the panel does.
    struct TPanelVideo {
        explicit TPanelVideo(LiveVideoHotplug& test)
        {
            control.WantPreview = true;
            live = std::make_unique<TLiveImage>(test.host, test.options, &adapter);
            control.OnDevicesChanged = [this] { live->DevicesChanged(); };
        }
        TTestCapture control;
        TLiveVideoAdapter adapter{control};
        std::unique_ptr<TLiveImage> live;
    };

    // The operator's choices: NTSC on S-Video, brighter, the small size.
    void ChooseSettings(TPanelVideo& p)
    {
        TCaptureConfig config;
        p.adapter.ReadConfig(config);
        config.Set(CaptureConfigKey::VCapModeWidth, 320);
        config.Set(CaptureConfigKey::VCapModeHeight, 240);
        p.adapter.ApplyConfig(config);
        p.live->SetTVFormat(NtscM);
        ASSERT_TRUE(p.adapter.RouteCrossbarInput(SVideo));
        p.live->tbBrightness.SetPosition(55); // device value 200
        p.live->ReadBackVideoDevice();
        ASSERT_EQ(options.LiveImage->TVFormat, NtscM);
        ASSERT_EQ(options.LiveImage->Input, SVideo);
        ASSERT_EQ(options.LiveImage->Brightness, 200);
        ASSERT_EQ(options.LiveImage->Width, 320);
    }

    // What a fresh device shows once the stored settings reached it. The
    // format is the one it ran with when it went; one found at start gets
    // what the stored settings give at start.
    void ExpectStoredSettings(TPanelVideo& p, bool formatItRanWith = true)
    {
        EXPECT_TRUE(p.control.Previewing());
        EXPECT_EQ(p.adapter.GetTVStandard(), NtscM);
        EXPECT_EQ(p.adapter.RoutedInputType(), SVideo);
        int brightness = 0;
        ASSERT_TRUE(p.adapter.ProcAmpGet(papBrightness, brightness));
        EXPECT_EQ(brightness, 200);
        EXPECT_EQ(p.live->tbBrightness.Position(), 55);
        EXPECT_EQ(options.CapSource, "Grabber");
        ASSERT_TRUE(p.adapter.CurrentStreamFormat().has_value());
        if (formatItRanWith) {
            EXPECT_EQ(p.adapter.CurrentStreamFormat()->Width, 320);
            EXPECT_EQ(p.adapter.CurrentStreamFormat()->Height, 240);
        }
    }

    TScopedHotplugIo io;
    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    TRecordingHost host;
    TOptions options;
};

TEST_F(LiveVideoHotplug, UnpluggedAndPluggedBackUnderANewNodeTheVideoComesBackAsItWas)
{
    options.NoSave = true;
    PlugGrabber(*io, "/dev/video0");
    TPanelVideo p(*this);
    p.live->InitializeVideo();
    p.live->StartLiveVideo();
    ChooseSettings(p);
    ASSERT_THAT(p.control.Messages, IsEmpty());

    io->Unplug("/dev/video0");
    ASSERT_TRUE(p.control.PumpUntil([&] { return !p.control.Messages.empty() && VideoDevices.Items.empty(); }));
    EXPECT_THAT(p.control.Messages, ElementsAre(DeviceDisconnectedText));
    EXPECT_EQ(io->OpenDescriptors("/dev/video0"), 0);
    EXPECT_TRUE(p.live->DeviceLost());
    EXPECT_FALSE(p.live->NoVideo());

    // Meanwhile nothing stored of the device is lost: not by reading it
    // back, not by storing the settings, not by switching to full screen.
    p.live->ReadBackVideoDevice();
    p.live->acFullscreenExecute();
    p.live->SaveLiveImageSettings(TOptions::ConfigXmlPath());
    EXPECT_EQ(options.CapSource, "Grabber");
    EXPECT_EQ(options.LiveImage->TVFormat, NtscM);
    const std::string stored = ReadWholeFile(TOptions::ConfigXmlPath());
    EXPECT_THAT(stored, HasSubstr("VCapSource='Grabber'"));
    EXPECT_THAT(stored, HasSubstr("VCapModeWidth='320' VCapModeHeight='240'"));
    EXPECT_THAT(p.control.Messages, ElementsAre(DeviceDisconnectedText));

    // Back on the same port under a new node, as the kernel numbers it: fresh, at its defaults.
    PlugGrabber(*io, "/dev/video2");
    ASSERT_TRUE(p.control.PumpUntil([&] { return p.control.Previewing(); }));
    ExpectStoredSettings(p);
    EXPECT_FALSE(p.live->DeviceLost());
    // The stream starts off the GUI thread.
    EXPECT_TRUE(WaitFor([&] { return io->Fake().Streaming("/dev/video2"); }));
    EXPECT_THAT(p.control.Messages, ElementsAre(DeviceDisconnectedText)) << "no error box on the way back";
    EXPECT_THAT(host.Messages, IsEmpty());
    EXPECT_GT(host.LayoutChanges, 0);
}

TEST_F(LiveVideoHotplug, ADeviceConfiguredButAbsentAtStartStartsWhenPluggedIn)
{
    {
        PlugGrabber(*io, "/dev/video0");
        TPanelVideo first(*this);
        first.live->InitializeVideo();
        first.live->StartLiveVideo();
        ChooseSettings(first);
        first.live->SaveLiveImageSettings(TOptions::ConfigXmlPath());
        io->Unplug("/dev/video0");
    }
    ClearAllDevices();

    TPanelVideo p(*this);
    p.live->InitializeVideo();
    ASSERT_TRUE(p.live->NoVideo());
    PlugGrabber(*io, "/dev/video3");
    ASSERT_TRUE(p.control.PumpUntil([&] { return p.control.Previewing(); }));
    EXPECT_FALSE(p.live->NoVideo());
    ExpectStoredSettings(p, false);
    EXPECT_THAT(p.control.Messages, IsEmpty());
}

// Without a device monitor (no udev daemon) nothing happens by itself, and
// looking again does what an announcement would have done.
TEST_F(LiveVideoHotplug, WithoutAMonitorTheVideoComesBackWhenTheDevicesAreLookedAtAgain)
{
    options.NoSave = true;
    io->MonitorAvailable = false;
    PlugGrabber(*io, "/dev/video0");
    TPanelVideo p(*this);
    p.live->InitializeVideo();
    p.live->StartLiveVideo();
    ChooseSettings(p);
    io->Unplug("/dev/video0");
    ASSERT_TRUE(p.control.PumpUntil([&] { return p.live->DeviceLost(); }));
    PlugGrabber(*io, "/dev/video1");
    p.control.Pump();
    EXPECT_TRUE(p.live->DeviceLost());
    p.control.RescanDevices();
    ASSERT_TRUE(p.control.PumpUntil([&] { return p.control.Previewing(); }));
    ExpectStoredSettings(p);
    EXPECT_THAT(p.control.Messages, ElementsAre(DeviceDisconnectedText));
}

} // namespace
