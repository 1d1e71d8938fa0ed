// The device controls on the synthetic devices and on a fake V4L2 card: card
// kinds, crossbar routing, TV standards, picture-control sliders and the
// capture format.
#include "CaptureTestHost.h"
#include "FakeV4L2.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/DeviceControls.h"
#include "capture/graph/Uuids.h"
#include "capture/synthetic/SyntheticDevices.h"
#include "capture/synthetic/SyntheticSource.h"
#include "capture/v4l2/V4L2Formats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<std::string> Labels(const std::vector<TTVStandardItem>& items)
{
    // Gathers only the labels, so ElementsAre can check both the order and the padded text of a
    // standard list.
    std::vector<std::string> labels;
    for (const auto& i : items)
        labels.push_back(i.Label);
    return labels;
}

BITMAPINFOHEADER Header(const TMediaType& mt)
{
    BITMAPINFOHEADER h;
    // Fails the calling test if mt carries no bitmap header; h is then returned as it stands.
    EXPECT_TRUE(VideoBitmapHeader(mt, h));
    return h;
}

class DeviceControls : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The control is released before the device lists and synthetic devices are cleared, so no
        // control outlives the devices it was built on.
        control.reset();
        ClearAllDevices();
        ResetSyntheticDevices();
    }
    // A control previewing the first device.
    TTestCapture& Open(const char* synthetic = nullptr)
    {
        // The variable is held in devices_ rather than a local, so it stays set until the fixture
        // is destroyed, after the control has enumerated and bound its devices.
        if (synthetic)
            devices_.emplace("KAVELO_SYNTHETIC_VIDEO", synthetic);
        control = std::make_unique<TTestCapture>();
        EXPECT_TRUE(control->Initialize());
        control->SelectDevicesByIndex(0, -1, true);
        EXPECT_TRUE(control->Previewing());
        return *control;
    }
    // A fake TV card: composite, S-Video and a tuner input, PAL-BG and NTSC-M, all four picture controls.
    TFakeV4L2::TNode& AddTVCard(const std::string& name = "TV card")
    {
        // The path is fixed, so each test can add only one such card to the fake.
        TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", name);
        node.Inputs = {{"Composite1", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL},
                       {"S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL},
                       {"Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_ALL}};
        // PAL_BG is one V4L2 entry, but the card lists it as two standards: StandardsOnTheFakeCard
        // expects "PAL-B" and "PAL-G".
        node.Standards = {V4L2_STD_PAL_BG, V4L2_STD_NTSC_M};
        node.Std = V4L2_STD_PAL_BG;
        for (std::uint32_t id : {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION, V4L2_CID_HUE})
            node.Controls[id] = {};
        return node;
    }

    TScopedFakeV4L2 fake;
    std::unique_ptr<TTestCapture> control;
    std::optional<TScopedEnv> devices_;
};

TEST(CaptureCardKind, FirstFragmentInTableOrderAnyLetterCase)
{
    const std::pair<const char*, int> cases[] = {
        {"GrandTec Video Capture", 1}, {"Live! Pro Video", 1},        {"USB 2.0 Capture", 2}, {"usb 2.0 video grabber", 2},
        {"WinFast TV2000", 3},        {"ATI Rage Theater", 4},       {"USB 2.0 ATI stick", 2}, {"Grand USB 2.0", 1},
        {"Kavelo Test Pattern", 0},   {"USB2.0 Camera", 0},          {"", 0},
    };
    // The match ignores letter case, and the table's order decides, not where a fragment sits in
    // the name. "USB 2.0 ATI stick" gives 2 rather than 4, and "Grand USB 2.0" gives 1. "USB2.0
    // Camera" matches nothing, so the space counts.
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(CaptureCardKind(name), kind) << name;
}

TEST_F(DeviceControls, RoutingOnTheFakeCard)
{
    TFakeV4L2::TNode& node = AddTVCard();
    TTestCapture& c = Open();
    // The fake starts on input 0, the composite one.
    EXPECT_EQ(RoutedInputType(c), PhysConn_Video_Composite);
    EXPECT_TRUE(RouteCrossbarInput(c, PhysConn_Video_SVideo));
    // S-Video is the second of the card's inputs, so routing it sets the node's input to 1.
    EXPECT_EQ(node.Input, 1);
    EXPECT_EQ(RoutedInputType(c), PhysConn_Video_SVideo);
    EXPECT_TRUE(RouteCrossbarInput(c, PhysConn_Video_Tuner));
    EXPECT_EQ(RoutedInputType(c), PhysConn_Video_Tuner);
    EXPECT_FALSE(RouteCrossbarInput(c, PhysConn_Video_VideoDecoder)) << "no input is a decoder";
    // The failed request leaves the tuner, input 2, selected.
    EXPECT_EQ(node.Input, 2);
    EXPECT_THAT(c.Messages, IsEmpty());
}

TEST_F(DeviceControls, TwoCompositeInputsAreRoutedInTurnAndTheSecondStays)
{
    TFakeV4L2::TNode& node = AddTVCard();
    node.Inputs = {{"Composite 1", V4L2_INPUT_TYPE_CAMERA, 0}, {"S-Video", V4L2_INPUT_TYPE_CAMERA, 0}, {"Composite 2", V4L2_INPUT_TYPE_CAMERA, 0}};
    node.Input = 1;
    TTestCapture& c = Open();
    // Open may already have selected an input, so only the selections made by the routing call
    // below are recorded.
    node.InputsSelected.clear();
    EXPECT_TRUE(RouteCrossbarInput(c, PhysConn_Video_Composite));
    // Each composite input is selected in turn, and the last one, input 2, is the one left
    // selected.
    EXPECT_THAT(node.InputsSelected, ElementsAre(0, 2));
    EXPECT_EQ(node.Input, 2);
}

// A crossbar of the test's own: outputs and inputs by connector type.
class TTableCrossbar final : public IAMCrossbar {
public:
    // Connector types, indexed by pin number.
    std::vector<long> Outputs, Inputs;
    // Every Route call in order, as (output, input) pairs.
    std::vector<std::pair<long, long>> Routes;
    bool RouteAnswersFalse = false;
    HRESULT get_PinCounts(long& outputs, long& inputs) override
    {
        outputs = static_cast<long>(Outputs.size());
        inputs = static_cast<long>(Inputs.size());
        return S_OK;
    }
    HRESULT CanRoute(long, long) override { return S_OK; }
    HRESULT Route(long output, long input) override
    {
        Routes.emplace_back(output, input);
        return RouteAnswersFalse ? S_FALSE : S_OK;
    }
    HRESULT get_IsRoutedTo(long output, long& input) override
    {
        // Searches from the newest route, so a later Route to the same output replaces an earlier
        // one; an output never routed gives E_FAIL.
        for (auto it = Routes.rbegin(); it != Routes.rend(); ++it)
            if (it->first == output) {
                input = it->second;
                return S_OK;
            }
        return E_FAIL;
    }
    HRESULT get_CrossbarPinInfo(bool isInput, long index, long& related, long& type) override
    {
        // No pin is reported as related to another.
        related = -1;
        const auto& pins = isInput ? Inputs : Outputs;
        if (index < 0 || index >= static_cast<long>(pins.size()))
            return E_INVALIDARG;
        type = pins[static_cast<std::size_t>(index)];
        return S_OK;
    }
};

TEST(Crossbar, DecoderOutputIsTheLastOfItsTypeElseOutputZero)
{
    TTableCrossbar withDecoders;
    // Output 1 is a type other than a decoder; the route must go to output 2, the last decoder
    // output, with input 1, the S-Video pin.
    withDecoders.Outputs = {PhysConn_Video_VideoDecoder, 13, PhysConn_Video_VideoDecoder};
    withDecoders.Inputs = {PhysConn_Video_Composite, PhysConn_Video_SVideo};
    EXPECT_TRUE(RouteCrossbarInput(withDecoders, PhysConn_Video_SVideo));
    EXPECT_THAT(withDecoders.Routes, ElementsAre(std::make_pair(2L, 1L)));
    EXPECT_EQ(RoutedInputType(withDecoders), PhysConn_Video_SVideo);

    TTableCrossbar noDecoder;
    // With no decoder output at all, output 0 is used.
    noDecoder.Outputs = {13, 13};
    noDecoder.Inputs = {PhysConn_Video_Composite};
    EXPECT_TRUE(RouteCrossbarInput(noDecoder, PhysConn_Video_Composite));
    EXPECT_THAT(noDecoder.Routes, ElementsAre(std::make_pair(0L, 0L)));

    TTableCrossbar refusing;
    refusing.Outputs = {PhysConn_Video_VideoDecoder};
    refusing.Inputs = {PhysConn_Video_Composite};
    refusing.RouteAnswersFalse = true;
    // Route answers S_FALSE here. The call is still recorded, but the routing is reported as
    // failed.
    EXPECT_FALSE(RouteCrossbarInput(refusing, PhysConn_Video_Composite)) << "only S_OK counts";
    TTableCrossbar unrouted;
    unrouted.Outputs = {PhysConn_Video_VideoDecoder};
    // The crossbar has no inputs and no route, so get_IsRoutedTo fails and the routed type reads
    // as -1.
    EXPECT_EQ(RoutedInputType(unrouted), -1);
}

TEST_F(DeviceControls, StandardsOnTheFakeCard)
{
    TFakeV4L2::TNode& node = AddTVCard();
    TTestCapture& c = Open();
    // The labels are padded to eight characters, and NTSC-M is listed ahead of the two PAL entries
    // that come from the card's PAL_BG.
    EXPECT_THAT(Labels(ListTVStandards(c)), ElementsAre("NTSC-M  ", "PAL-B   ", "PAL-G   "));
    EXPECT_EQ(ListTVStandards(c)[1].Value, AnalogVideo_PAL_B);
    // The card's current PAL_BG reads back as PAL-B, the first of the two standards it covers.
    EXPECT_EQ(GetTVStandard(c), AnalogVideo_PAL_B);
    EXPECT_TRUE(SetTVStandard(c, AnalogVideo_NTSC_M));
    EXPECT_EQ(node.Std, V4L2_STD_NTSC_M);
    EXPECT_EQ(GetTVStandard(c), AnalogVideo_NTSC_M);
    // The failed request leaves the card's standard untouched.
    EXPECT_FALSE(SetTVStandard(c, AnalogVideo_SECAM_L)) << "a standard the card lacks";
    EXPECT_EQ(node.Std, V4L2_STD_NTSC_M);
}

// Each standard of the list is exactly its V4L2 standards, both ways.
TEST_F(DeviceControls, EveryStandardMapsOntoItsV4L2Bits)
{
    // Each row matches the same row of TVFormats. Row 0 is not checked by the loop, and several
    // rows map to more than one V4L2 bit.
    const std::uint64_t v4l2[20] = {0,
                                    V4L2_STD_NTSC_M,
                                    V4L2_STD_NTSC_M_JP,
                                    V4L2_STD_NTSC_443,
                                    V4L2_STD_PAL_B | V4L2_STD_PAL_B1,
                                    V4L2_STD_PAL_D | V4L2_STD_PAL_D1 | V4L2_STD_PAL_K,
                                    V4L2_STD_PAL_G,
                                    V4L2_STD_PAL_H,
                                    V4L2_STD_PAL_I,
                                    V4L2_STD_PAL_M,
                                    V4L2_STD_PAL_N | V4L2_STD_PAL_Nc,
                                    V4L2_STD_PAL_60,
                                    V4L2_STD_SECAM_B,
                                    V4L2_STD_SECAM_D,
                                    V4L2_STD_SECAM_G,
                                    V4L2_STD_SECAM_H,
                                    V4L2_STD_SECAM_K,
                                    V4L2_STD_SECAM_K1,
                                    V4L2_STD_SECAM_L,
                                    V4L2_STD_SECAM_LC};
    for (int row = 1; row < 20; ++row) {
        SCOPED_TRACE(TVFormats[row].Label);
        EXPECT_EQ(V4L2StandardsOf(TVFormats[row].Value), v4l2[row]);
        EXPECT_EQ(AnalogStandardsOf(v4l2[row]), TVFormats[row].Value);
    }
    TFakeV4L2::TNode& node = AddTVCard();
    // Each of these is only one bit of a multi-bit row or a lone row. A card offering just PAL_Nc
    // still lists "PAL-N", whose row covers PAL_N and PAL_Nc.
    node.Standards = {V4L2_STD_SECAM_LC, V4L2_STD_PAL_Nc, V4L2_STD_NTSC_443};
    node.Std = V4L2_STD_NTSC_443;
    TTestCapture& c = Open();
    EXPECT_THAT(Labels(ListTVStandards(c)), ElementsAre("NTSC-433", "PAL-N   ", "SECAM-L1"));
    EXPECT_TRUE(SetTVStandard(c, AnalogVideo_SECAM_L1));
    // Setting SECAM-L1 writes that row's single bit, SECAM_LC.
    EXPECT_EQ(node.Std, V4L2_STD_SECAM_LC);
    EXPECT_EQ(GetTVStandard(c), AnalogVideo_SECAM_L1);
}

TEST_F(DeviceControls, ACameraWithoutDecoderAnswersPalDAndAnEmptyList)
{
    fake->AddNode("/dev/video0", "Webcam");
    TTestCapture& c = Open();
    // With no decoder, the standard reads as kNoTVStandard, which the next line pins to PAL-D.
    EXPECT_EQ(GetTVStandard(c), kNoTVStandard);
    EXPECT_EQ(kNoTVStandard, AnalogVideo_PAL_D);
    EXPECT_THAT(ListTVStandards(c), IsEmpty());
    EXPECT_FALSE(SetTVStandard(c, AnalogVideo_PAL_B));
    EXPECT_FALSE(RouteCrossbarInput(c, PhysConn_Video_Composite));
    EXPECT_EQ(RoutedInputType(c), -1);
    // On this plain node the brightness slider is left Untouched. A TV card lacking a control
    // gives Disable instead, as in ProcAmpSliderIsMirrored.
    EXPECT_EQ(ProcAmpSliderSetup(c, VideoProcAmp_Brightness, false).Action, TProcAmpSlider::Untouched);

    // This control is never initialised and has no devices, so each call below must cope with
    // there being no graph at all.
    TTestCapture idle;
    EXPECT_THAT(ListTVStandards(idle), IsEmpty()) << "no builder yet";
    EXPECT_EQ(GetTVStandard(idle), kNoTVStandard);
    EXPECT_FALSE(CurrentStreamFormat(idle));
    EXPECT_FALSE(SetCaptureFormat(idle, kColorSpaceRGB24, 352, 288, true));
}

TEST_F(DeviceControls, ThePatternShowsItsInputAndStandard)
{
    TTestCapture& c = Open("pattern");
    auto source = std::dynamic_pointer_cast<TSyntheticVideoSource>(c.VideoCaptureFilter());
    ASSERT_TRUE(source);
    EXPECT_THAT(Labels(ListTVStandards(c)), ElementsAre("NTSC-M  ", "PAL-B   ", "PAL-D   ", "PAL-I   ", "SECAM-B "));
    EXPECT_TRUE(SetTVStandard(c, AnalogVideo_NTSC_M));
    EXPECT_TRUE(RouteCrossbarInput(c, PhysConn_Video_SVideo));
    // The caption reflects both changes: the device name, the chosen standard's padded label, the
    // input in capitals and the frame size.
    EXPECT_EQ(source->Look().Caption, "Kavelo Test Pattern  NTSC-M  S-VIDEO  720X576");
    EXPECT_EQ(GetTVStandard(c), AnalogVideo_NTSC_M);
    EXPECT_EQ(RoutedInputType(c), PhysConn_Video_SVideo);
}

TEST_F(DeviceControls, TheUsb2StickOffersStandardAndInputOnlyOnItsPage)
{
    TTestCapture& c = Open("usb2");
    // The stick's name matches card kind 2, yet none of the calls below finds a crossbar or a
    // standard on it.
    EXPECT_EQ(CaptureCardKind(c.VideoDeviceName()), 2);
    EXPECT_EQ(RoutedInputType(c), -1);
    EXPECT_FALSE(RouteCrossbarInput(c, PhysConn_Video_Composite));
    EXPECT_EQ(GetTVStandard(c), kNoTVStandard);
    EXPECT_THAT(ListTVStandards(c), IsEmpty());
    // Hue is offered on this device, so its slider is Set.
    EXPECT_EQ(ProcAmpSliderSetup(c, VideoProcAmp_Hue, false).Action, TProcAmpSlider::Set);
}

TEST_F(DeviceControls, ProcAmpSliderIsMirrored)
{
    TFakeV4L2::TNode& node = AddTVCard();
    // Brightness ranges from 0 to 255 with step 1, default 128 and current value 200. Saturation
    // ranges from -50 to 50 with step 5, default 0 and current value 10.
    node.Controls[V4L2_CID_BRIGHTNESS] = {0, 255, 1, 128, 200};
    node.Controls[V4L2_CID_SATURATION] = {-50, 50, 5, 0, 10};
    node.Controls.erase(V4L2_CID_HUE);
    TTestCapture& c = Open();

    const TProcAmpSlider byDefault = ProcAmpSliderSetup(c, VideoProcAmp_Brightness, true);
    EXPECT_EQ(byDefault.Action, TProcAmpSlider::Set);
    // The slider is reversed: position = Maximum + Minimum - value. For the default 128 that is
    // 255 + 0 - 128 = 127.
    EXPECT_EQ(byDefault.Position, 127);
    EXPECT_EQ(byDefault.Maximum + byDefault.Minimum - byDefault.Position, 128) << "reads back as the default";
    EXPECT_EQ(byDefault.TickFrequency, 12);
    EXPECT_EQ(byDefault.PageSize, 1);
    // From the current value: 255 + 0 - 200 = 55.
    EXPECT_EQ(ProcAmpSliderSetup(c, VideoProcAmp_Brightness, false).Position, 55) << "current value 200";

    // The mirror also holds across zero: 50 + (-50) - 10 = -10. The page size follows the
    // control's step, which is 5 here and 1 for brightness.
    const TProcAmpSlider signedRange = ProcAmpSliderSetup(c, VideoProcAmp_Saturation, false);
    EXPECT_EQ(std::make_tuple(signedRange.Minimum, signedRange.Maximum, signedRange.PageSize, signedRange.TickFrequency, signedRange.Position),
              std::make_tuple(-50, 50, 5, 5, -10));
    // Hue was erased from the card above, so its slider is disabled.
    EXPECT_EQ(ProcAmpSliderSetup(c, VideoProcAmp_Hue, false).Action, TProcAmpSlider::Disable) << "a control the card lacks";
}

TEST_F(DeviceControls, CurrentStreamFormatIsTheDevicesFormat)
{
    TTestCapture& c = Open("pattern");
    const auto mt = CurrentStreamFormat(c);
    ASSERT_TRUE(mt);
    EXPECT_EQ(mt->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(Header(*mt).biWidth, 720);
    EXPECT_EQ(Header(*mt).biHeight, 576);
}

TEST_F(DeviceControls, RGB24OnAYUY2CardIsRefusedAndThePreviewRestarted)
{
    TTestCapture& c = Open("pattern");
    // The pattern delivers YUY2, so RGB24 is refused while the preview keeps running at its old
    // 720-pixel width.
    EXPECT_FALSE(SetCaptureFormat(c, kColorSpaceRGB24, 352, 288, true));
    EXPECT_TRUE(c.Previewing());
    EXPECT_EQ(Header(*CurrentStreamFormat(c)).biWidth, 720);

    // The same on a V4L2 card: the driver is never asked to take 24-bit YUY2.
    c.TearDownGraph();
    control.reset();
    ClearAllDevices();
    TFakeV4L2::TNode& node = AddTVCard();
    TTestCapture& v = Open();
    const int calls = node.SetFormatCalls;
    EXPECT_FALSE(SetCaptureFormat(v, kColorSpaceRGB24, 320, 240, true));
    // The refusal happens before the driver is touched: the fake counts no further set-format
    // calls.
    EXPECT_EQ(node.SetFormatCalls, calls);
    EXPECT_TRUE(v.Previewing());
}

TEST_F(DeviceControls, RGB24CardTakesTheSmallFormatWithTheGraphDownMeanwhile)
{
    TFakeV4L2::TNode& node = AddTVCard();
    TFakeV4L2::TFormat rgb;
    rgb.PixelFormat = V4L2_PIX_FMT_BGR24;
    rgb.Sizes = {{640, 480}, {352, 288}};
    node.Formats = {rgb};
    node.PixelFormat = V4L2_PIX_FMT_BGR24;
    TTestCapture& c = Open();
    // With the last argument false, the connected graph is not taken down, so the format cannot
    // change.
    EXPECT_FALSE(SetCaptureFormat(c, kColorSpaceRGB24, 352, 288, false)) << "connected, so the format stays";
    EXPECT_TRUE(SetCaptureFormat(c, kColorSpaceRGB24, 352, 288, true));
    // With true, the graph comes down, the driver takes 352x288, and the preview is then started
    // again.
    EXPECT_EQ(std::make_pair(node.Width, node.Height), std::make_pair(352, 288));
    EXPECT_TRUE(c.Previewing());
    // Both colour-space numbers outside the known set are refused, and the running preview is left
    // alone.
    EXPECT_FALSE(SetCaptureFormat(c, 11, 352, 288, true)) << "no such colour space";
    EXPECT_FALSE(SetCaptureFormat(c, -1, 352, 288, true));
    EXPECT_TRUE(c.Previewing());
}

TEST(BuildFormat, VideoInfoFieldsAndTheValuesKept)
{
    TMediaType mt = MakeVideoType(MEDIASUBTYPE_YUY2, 720, 576, 16, 400000);
    VIDEOINFOHEADER before;
    // The block is filled with odd values that BuildFormat must either clear or keep.
    mt.ReadFormat(before);
    before.rcSource = {1, 2, 3, 4};
    before.dwBitErrorRate = 9;
    before.bmiHeader.biXPelsPerMeter = 5;
    before.bmiHeader.biClrUsed = 7;
    mt.WriteFormat(before);

    // A compression of 0 keeps the card's code, as the assertion below states. A rate of 0 keeps
    // the existing frame interval.
    ASSERT_TRUE(BuildFormat(mt, 352, 288, 24, 0, 0));
    VIDEOINFOHEADER v;
    ASSERT_TRUE(mt.ReadFormat(v));
    // 88 bytes is the size of a VIDEOINFOHEADER block.
    EXPECT_EQ(mt.Format.size(), 88u);
    EXPECT_EQ(v.AvgTimePerFrame, 400000) << "the rate is kept";
    // Bit rate = width x frames per second x height x bits. 400000 units of 100 ns give 25 frames
    // a second, so the bit rate is 352 x 25 x 288 x 24.
    EXPECT_EQ(v.dwBitRate, 352u * 25 * 288 * 24);
    EXPECT_EQ(v.dwBitErrorRate, 0u);
    EXPECT_EQ(v.bmiHeader.biWidth, 352);
    EXPECT_EQ(v.bmiHeader.biHeight, 288);
    EXPECT_EQ(v.bmiHeader.biBitCount, 24);
    EXPECT_EQ(v.bmiHeader.biCompression, MakeFourCC('Y', 'U', 'Y', '2')) << "compression 0 keeps the card's code";
    // biSizeImage = 352 x 288 x 24 / 8. biSize and biPlanes are set to 40 and 1, while the
    // pixels-per-metre and colours-used fields are cleared.
    EXPECT_EQ(v.bmiHeader.biSizeImage, 352u * 288 * 3);
    EXPECT_EQ(v.bmiHeader.biSize, 40u);
    EXPECT_EQ(v.bmiHeader.biPlanes, 1);
    EXPECT_EQ(v.bmiHeader.biXPelsPerMeter, 0);
    EXPECT_EQ(v.bmiHeader.biClrUsed, 0u);
    EXPECT_EQ(v.rcSource.Right, 3) << "the rectangles stay";
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_YUY2);

    // Zero width, height and bits keep the values set above. A rate of 29.97 gives 10,000,000 /
    // 29.97 = 333667 after rounding.
    ASSERT_TRUE(BuildFormat(mt, 0, 0, 0, MakeFourCC('I', '4', '2', '0'), 29.97));
    ASSERT_TRUE(mt.ReadFormat(v));
    EXPECT_EQ(v.AvgTimePerFrame, 333667);
    EXPECT_EQ(v.bmiHeader.biWidth, 352);
    EXPECT_EQ(v.bmiHeader.biCompression, MakeFourCC('I', '4', '2', '0'));
}

TEST(BuildFormat, ShortBlocksGrowAndVideoInfo2GetsItsFlags)
{
    TMediaType shortBlock = MakeVideoType(MEDIASUBTYPE_RGB24, 64, 48, 24, 0);
    // A 60-byte block is shorter than a VIDEOINFOHEADER; BuildFormat grows it to the full 88
    // bytes.
    shortBlock.Format.resize(60);
    ASSERT_TRUE(BuildFormat(shortBlock, 32, 24, 0, 0, 25));
    EXPECT_EQ(shortBlock.Format.size(), 88u);
    VIDEOINFOHEADER v;
    ASSERT_TRUE(shortBlock.ReadFormat(v));
    EXPECT_EQ(v.bmiHeader.biBitCount, 0) << "the missing header reads as zeros";
    EXPECT_EQ(v.bmiHeader.biWidth, 32);
    // A rate of 25 gives 10,000,000 / 25 = 400000.
    EXPECT_EQ(v.AvgTimePerFrame, 400000);

    TMediaType noRate = MakeVideoType(MEDIASUBTYPE_RGB24, 64, 48, 24, 0);
    ASSERT_TRUE(BuildFormat(noRate, 0, 0, 0, 0, 0));
    ASSERT_TRUE(noRate.ReadFormat(v));
    EXPECT_EQ(v.AvgTimePerFrame, 0) << "no rate to keep, nothing divided by zero";
    EXPECT_EQ(v.dwBitRate, 0u);

    // The last argument makes a VIDEOINFOHEADER2 block of 112 bytes. Its extra fields are set as
    // checked below, with the bit count 16 kept.
    TMediaType two = MakeVideoType(MEDIASUBTYPE_YUY2, 720, 576, 16, 400000, true);
    ASSERT_TRUE(BuildFormat(two, 640, 480, 0, 0, 0));
    EXPECT_EQ(two.Format.size(), 112u);
    VIDEOINFOHEADER2 h;
    ASSERT_TRUE(two.ReadFormat(h));
    EXPECT_EQ(h.dwInterlaceFlags, 0xA1u);
    EXPECT_EQ(h.dwCopyProtectFlags, 0u);
    EXPECT_EQ(std::make_pair(h.dwPictAspectRatioX, h.dwPictAspectRatioY), std::make_pair(4u, 3u));
    EXPECT_EQ(h.dwControlFlags, 0u);
    EXPECT_EQ(h.dwReserved2, 0u);
    EXPECT_EQ(h.bmiHeader.biWidth, 640);
    EXPECT_EQ(h.bmiHeader.biBitCount, 16);
    // 640 x 480 x 16 / 8 bytes.
    EXPECT_EQ(h.bmiHeader.biSizeImage, 640u * 480 * 2);

    TMediaType audio = MakePcmType(44100, 16, 2);
    const TMediaType audioBefore = audio;
    // A PCM audio type is refused and must come back byte for byte unchanged.
    EXPECT_FALSE(BuildFormat(audio, 352, 288, 24, 0, 0));
    EXPECT_EQ(audio, audioBefore);
}

// A stream configuration that keeps what it is given, except the fields it
// is told to change on the way.
class TEchoConfig final : public IAMStreamConfig {
public:
    // What GetFormat hands back: the last format accepted, after Adjust has run on it.
    TMediaType Current;
    HRESULT SetResult = S_OK;
    std::function<void(TMediaType&)> Adjust;
    HRESULT GetFormat(TMediaType& mt) override
    {
        mt = Current;
        return S_OK;
    }
    HRESULT SetFormat(const TMediaType& mt) override
    {
        // A scripted failure returns before anything is stored, so Current keeps its previous
        // value.
        if (FAILED(SetResult))
            return SetResult;
        Current = mt;
        // Adjust stands in for a driver that quietly changes what it was asked to take.
        if (Adjust)
            Adjust(Current);
        return S_OK;
    }
    HRESULT GetNumberOfCapabilities(int& count, int& size) override
    {
        count = size = 0;
        return S_OK;
    }
    // No capabilities are reported, so only SetFormat and GetFormat take part.
    HRESULT GetStreamCaps(int, TMediaType&, VIDEO_STREAM_CONFIG_CAPS*, AUDIO_STREAM_CONFIG_CAPS*) override { return S_FALSE; }
};

TEST(ApplyFormat, WhatIsComparedOnTheWayBack)
{
    TEchoConfig config;
    const TMediaType vih = MakeVideoType(MEDIASUBTYPE_RGB24, 352, 288, 24, 400000);
    EXPECT_TRUE(ApplyFormat(config, vih));
    // Changing only the frame interval still counts as taken for a VIDEOINFOHEADER block.
    config.Adjust = [](TMediaType& mt) { SetVideoFrameInterval(mt, 333333); };
    EXPECT_TRUE(ApplyFormat(config, vih)) << "VideoInfo compares the size only";
    // A different frame size is caught, so ApplyFormat fails.
    config.Adjust = [](TMediaType& mt) { mt = MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 24, 400000); };
    EXPECT_FALSE(ApplyFormat(config, vih));

    const TMediaType vih2 = MakeVideoType(MEDIASUBTYPE_YUY2, 352, 288, 16, 400000, true);
    config.Adjust = nullptr;
    EXPECT_TRUE(ApplyFormat(config, vih2));
    config.Adjust = [](TMediaType& mt) { SetVideoFrameInterval(mt, 333333); };
    EXPECT_FALSE(ApplyFormat(config, vih2)) << "VideoInfo2 compares the rate too";
    config.Adjust = [](TMediaType& mt) { mt = MakeVideoType(MEDIASUBTYPE_YUY2, 352, 288, 16, 400000); };
    // The driver answers with a VIDEOINFOHEADER block when asked for a VIDEOINFOHEADER2 one.
    EXPECT_FALSE(ApplyFormat(config, vih2)) << "another format type";

    config.Adjust = nullptr;
    config.SetResult = VFW_E_INVALIDMEDIATYPE;
    // SetFormat fails outright here, and ApplyFormat reports false.
    EXPECT_FALSE(ApplyFormat(config, vih));
    config.SetResult = S_OK;
    EXPECT_TRUE(ApplyFormat(config, MakePcmType(8000, 8, 1))) << "other types count as taken";
}

} // namespace
