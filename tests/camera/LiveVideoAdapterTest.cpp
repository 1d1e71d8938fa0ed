// The panel's live image on the real capture control with the synthetic
// devices: what the panel's logic asks of the adapter reaches the control.

#include "CaptureTestHost.h"
#include "FakeV4L2.h"
#include "FakeV4L2Personalities.h"
#include "WrappedV4L2.h"
#include "PanelFixture.h"

#include "camera/LiveImage.h"
#include "camera/LiveVideoAdapter.h"
#include "capture/CapDeviceCatalogue.h"
#include "capture/GraphConfig.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "capture/v4l2/V4L2Source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

TEST(CaptureConfigText, ItemsKeepTheirOrderAndEveryValue)
{
    const std::string text = "WantAudio=0,\"CaptureFileName=my capture.avi\",\"VCapSource=A \"\"B\"\"\",Odd=x=y,Bare";
    const TCaptureConfig config = CaptureConfigOfText(text);
    using Item = std::pair<std::string, std::string>;
    EXPECT_THAT(config.Items, ElementsAre(Item{"WantAudio", "0"}, Item{"CaptureFileName", "my capture.avi"},
                                          Item{"VCapSource", "A \"B\""}, Item{"Odd", "x=y"}, Item{"Bare", ""}));
    EXPECT_EQ(CaptureConfigOfText(TextOfCaptureConfig(config)).Items, config.Items);

    // What the control saves comes back as it was.
    TGraphConfig graph;
    graph.VCapSource = "USB 2.0 Capture, second";
    graph.VCapMode.Width = 720;
    graph.WantAudio = true;
    TGraphConfig back;
    back.LoadFromText(TextOfCaptureConfig(CaptureConfigOfText(graph.SaveToText())));
    EXPECT_EQ(back.SaveToText(), graph.SaveToText());
}

class LiveVideoAdapterTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ClearAllDevices();
        ResetSyntheticDevices();
    }
    std::unique_ptr<TLiveImage> MakeLiveImage(TVideoCaptureCore& control)
    {
        adapter = std::make_unique<TLiveVideoAdapter>(control);
        return std::make_unique<TLiveImage>(host, options, adapter.get());
    }

    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    TRecordingHost host;
    TOptions options;
    std::unique_ptr<TLiveVideoAdapter> adapter;
};

TEST_F(LiveVideoAdapterTest, WithoutDevicesThereIsNoVideo)
{
    TScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", nullptr);
    TTestCapture control;
    auto live = MakeLiveImage(control);
    live->InitializeVideo();
    EXPECT_TRUE(live->NoVideo());
    EXPECT_TRUE(adapter->VideoDeviceNames().empty());
    EXPECT_FALSE(adapter->CurrentStreamFormat().has_value());
}

// The first start chooses the only device and its widest YUY2 mode and
// previews it; the settings stored at close bring the same device back.
TEST_F(LiveVideoAdapterTest, TheFirstStartChoosesTheDeviceAndTheStoredSettingsBringItBack)
{
    options.NoSave = true;
    TScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", "pattern");
    {
        TTestCapture control;
        control.WantPreview = true;
        auto live = MakeLiveImage(control);
        live->InitializeVideo();
        ASSERT_FALSE(live->NoVideo());
        EXPECT_THAT(adapter->VideoDeviceNames(), ElementsAre("Kavelo Test Pattern"));
        live->StartLiveVideo();
        EXPECT_TRUE(control.Messages.empty()) << control.Messages.front();
        EXPECT_EQ(options.CapSource, "Kavelo Test Pattern");
        EXPECT_EQ(adapter->VideoDeviceName(), "Kavelo Test Pattern");
        EXPECT_TRUE(control.Previewing());
        ASSERT_TRUE(adapter->CurrentStreamFormat().has_value());
        EXPECT_EQ(adapter->CurrentStreamFormat()->Width, 720);
        EXPECT_EQ(adapter->CurrentStreamFormat()->Height, 576);
        EXPECT_EQ(options.LiveImage->Width, 720);
        EXPECT_EQ(options.LiveImage->Height, 576);
        // 5:4 in a wider area, without border zoom: it fills the height, centred.
        ASSERT_EQ(options.LiveImage->BorderZoom, 0);
        EXPECT_EQ(live->VideoLayout(600, 300), (TVideoRect{112, 0, 375, 300}));

        // The pattern's decoder takes the stored standard (PAL-D); its crossbar
        // routes the composite input; its picture controls start at their defaults.
        EXPECT_EQ(options.VideoFormat, 32);
        EXPECT_EQ(options.LiveImage->TVFormat, 32);
        EXPECT_EQ(options.LiveImage->Input, 2);
        EXPECT_TRUE(live->tbBrightness.Enabled());
        int brightness = 0;
        ASSERT_TRUE(adapter->ProcAmpGet(papBrightness, brightness));
        EXPECT_EQ(options.LiveImage->Brightness, brightness);
        const TSliderControl& slider = live->tbBrightness;
        EXPECT_EQ(MirroredSliderValue(slider.Min(), slider.Max(), slider.Position()), brightness);
        // What the operator changes reaches the device.
        live->tbContrast.SetPosition(live->tbContrast.Min());
        int contrast = 0;
        ASSERT_TRUE(adapter->ProcAmpGet(papContrast, contrast));
        EXPECT_EQ(contrast, live->tbContrast.Max());
        EXPECT_EQ(options.LiveImage->Contrast, contrast);
        // Stored as NTSC-M on S-Video, to come back below.
        options.LiveImage->TVFormat = 1;
        options.LiveImage->Input = 3;

        int yuy2 = 0;
        for (int i = 0; i < adapter->VideoModeCount(); ++i)
            yuy2 += adapter->VideoModeAt(i).SubType == Yuy2SubType;
        EXPECT_EQ(yuy2, 3);
        live->SaveLiveImageSettings(TOptions::ConfigXmlPath());
    }
    const std::string text = ReadWholeFile(home.File("config.xml"));
    EXPECT_THAT(text, HasSubstr("VCapSource='Kavelo Test Pattern'"));
    EXPECT_THAT(text, HasSubstr("<LiveImage Width='720' Height='576'"));

    options.CapSource.clear();
    TTestCapture control;
    auto live = MakeLiveImage(control);
    live->InitializeVideo();
    live->StartLiveVideo();
    EXPECT_TRUE(control.Previewing());
    EXPECT_EQ(options.CapSource, "Kavelo Test Pattern");
    EXPECT_EQ(adapter->GetTVStandard(), 1);
    EXPECT_EQ(adapter->RoutedInputType(), 3);
    EXPECT_EQ(options.LiveImage->TVFormat, 1);
    EXPECT_EQ(options.LiveImage->Input, 3);
}

} // namespace

namespace {

// The sticks' page is a matter of what the device has, not of its name: the
// uvcvideo webcam calling itself "USB 2.0 Camera" has no standards and no
// socket to choose, nothing is clicked for it; the stk1160 stick gets its
// standard and input as any card; the synthetic stick with the page its buttons.
TEST_F(LiveVideoAdapterTest, OnlyADeviceWithTheSticksPageIsSetThroughItsButtons)
{
    options.NoSave = true;
    TScopedFakeV4L2 fake;
    TFakeV4L2::TNode& webcam = AddUvcWebcam(*fake, "/dev/video0");
    TFakeV4L2::TNode& stick = AddStk1160(*fake, "/dev/video1");
    TScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", "usb2");
    struct Case {
        const char* name;
        int tvFormat, input;
        int kind;
        std::vector<std::string> clicked;
    };
    const Case cases[] = {
        {"USB 2.0 Camera", 0, 2, 0, {}},
        {"stk1160", 0x10, 3, 0, {}},
        {"USB 2.0 Capture", 0, 2, 2, {"PAL", "Composite Video"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestCapture control;
        auto live = MakeLiveImage(control);
        std::vector<std::string> clicked;
        adapter->OnClickPageButton = [&clicked](const std::string& caption) {
            clicked.push_back(caption);
            return true;
        };
        live->InitializeVideo();
        ASSERT_THAT(adapter->VideoDeviceNames(), ElementsAre("USB 2.0 Camera", "stk1160", "USB 2.0 Capture"));
        control.SelectDevicesByIndex(static_cast<int>(&c - cases), -1, true);
        ASSERT_EQ(adapter->VideoDeviceName(), c.name);
        EXPECT_EQ(adapter->CaptureCardKind(c.name), c.kind);
        options.LiveImage->TVFormat = c.tvFormat;
        options.LiveImage->Input = c.input;
        live->ApplyTVFormatAndInput();
        EXPECT_EQ(clicked, c.clicked);
        // Asked of another device, the name decides.
        EXPECT_EQ(adapter->CaptureCardKind("USB 2.0 Grabber"), 2);
        adapter.reset();
    }
    EXPECT_THAT(webcam.InputsSelected, ::testing::IsEmpty()) << "a camera's own input is no composite socket";
    EXPECT_NE(stick.Std & V4L2_STD_PAL_B, 0u);
    EXPECT_EQ(stick.Input, 4) << "S-Video";
}

} // namespace

namespace {

// The picture sliders dragged faster than the device takes values: the
// device gets the last value of the burst, and the panel stores it.
TEST_F(LiveVideoAdapterTest, ASliderBurstReachesTheDeviceAsItsLastValue)
{
    options.NoSave = true;
    TScopedWrappedV4L2 io;
    TFakeV4L2::TNode& node = io->Fake().AddNode("/dev/video0", "Webcam");
    node.Controls[V4L2_CID_BRIGHTNESS] = {0, 255, 1, 128, 128};
    TScopedEnv devices("KAVELO_SYNTHETIC_VIDEO", nullptr);
    TTestCapture control;
    auto live = MakeLiveImage(control);
    live->InitializeVideo();
    control.SelectDevicesByIndex(0, -1, true);
    live->LoadVideoAdjustments(false);
    ASSERT_TRUE(live->tbBrightness.Enabled());
    const auto source = std::dynamic_pointer_cast<TV4L2Source>(control.VideoCaptureFilter());
    source->FlushControls(); // the sliders' first places went to the device
    const std::size_t before = io->ControlWrites().size();

    io->HoldControlWrites();
    live->tbBrightness.SetPosition(200); // device value 55
    ASSERT_TRUE(io->WaitForHeldWrite());
    for (int position = 199; position >= 150; --position)
        live->tbBrightness.SetPosition(position);
    EXPECT_EQ(options.LiveImage->Brightness, 105);
    int shown = 0;
    ASSERT_TRUE(adapter->ProcAmpGet(papBrightness, shown));
    EXPECT_EQ(shown, 105) << "the value asked for, before the device has it";
    io->ReleaseControlWrites();
    source->FlushControls();
    using W = std::pair<std::uint32_t, std::int32_t>;
    const auto writes = io->ControlWrites();
    EXPECT_THAT(std::vector<W>(writes.begin() + static_cast<std::ptrdiff_t>(before), writes.end()),
                ElementsAre(W{V4L2_CID_BRIGHTNESS, 55}, W{V4L2_CID_BRIGHTNESS, 105}));
    EXPECT_EQ(node.Controls[V4L2_CID_BRIGHTNESS].Value, 105);
    adapter.reset();
}

} // namespace
