// The V4L2 source against a fake kernel: what it offers, format changes,
// streaming, and a device that goes away.
#include "CaptureTestHost.h"
#include "FakeV4L2.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/graph/CaptureGraphBuilder.h"
#include "capture/graph/FilterGraph.h"
#include "capture/graph/FrameConvert.h"
#include "capture/graph/Uuids.h"
#include "capture/v4l2/V4L2Formats.h"
#include "capture/v4l2/V4L2Source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <chrono>
#include <functional>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// EXPECT lets a failed open return null for the caller to assert on. The cast gives null for any
// filter that is no TV4L2Source.
std::shared_ptr<TV4L2Source> OpenSource(const std::string& path)
{
    std::shared_ptr<IBaseFilter> filter;
    EXPECT_EQ(TV4L2Source::Open(path, filter), S_OK);
    return std::dynamic_pointer_cast<TV4L2Source>(filter);
}

// Describes each capability as its subtype, size and frame interval range. Intervals are in 100-ns
// units, so 30 fps is 333333 and 15 fps is 666666.
std::vector<std::string> CapabilityTexts(TV4L2Source& source)
{
    std::vector<std::string> texts;
    for (int i = 0; i < source.DeviceCapabilityCount(); ++i) {
        TMediaType mt;
        VIDEO_STREAM_CONFIG_CAPS caps;
        // Only the media type and caps are filled; the last argument is left null.
        source.DeviceCapability(i, mt, &caps, nullptr);
        BITMAPINFOHEADER bih;
        VideoBitmapHeader(mt, bih);
        texts.push_back(SubtypeName(mt.subtype) + " " + std::to_string(bih.biWidth) + "x" + std::to_string(bih.biHeight) + " "
                        + std::to_string(caps.MinFrameInterval) + ".." + std::to_string(caps.MaxFrameInterval));
    }
    return texts;
}

// Each test gets a fresh fake kernel and ends by clearing the catalogue.
class V4L2 : public ::testing::Test {
protected:
    void TearDown() override { ClearAllDevices(); }
    TScopedFakeV4L2 fake;
};

TEST_F(V4L2, CapabilitiesFromDiscreteAndStepwiseSizes)
{
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "Cam");
    // Two discrete sizes and two rates give each size the range 333333..666666.
    node.Formats[0].Sizes = {{640, 480}, {320, 240}};
    node.Formats[0].Fps = {30, 15};
    TFakeV4L2::TFormat mjpeg;
    mjpeg.PixelFormat = V4L2_PIX_FMT_MJPEG;
    mjpeg.Stepwise = true;
    // Widths run from 160 to 1280 in steps of 16, and heights from 120 to 960 in steps of 8. The
    // expected list holds common sizes that fit, such as 176x144 and 720x576, rather than every
    // step.
    mjpeg.Steps = {160, 1280, 16, 120, 960, 8};
    mjpeg.Fps = {30};
    node.Formats.push_back(mjpeg);
    TFakeV4L2::TFormat nv12;
    nv12.PixelFormat = V4L2_PIX_FMT_NV12;
    // With no rates given, NV12 shows the range 333333..400000, which is 30 to 25 fps.
    nv12.Sizes = {{1920, 1080}};
    node.Formats.push_back(nv12);

    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->DefaultName(), "Cam");
    EXPECT_THAT(CapabilityTexts(*source),
                ElementsAre("YUY2 640x480 333333..666666", "YUY2 320x240 333333..666666", "MJPG 160x120 333333..333333",
                            "MJPG 176x144 333333..333333", "MJPG 320x240 333333..333333", "MJPG 352x288 333333..333333",
                            "MJPG 640x480 333333..333333", "MJPG 720x480 333333..333333", "MJPG 720x576 333333..333333",
                            "MJPG 800x600 333333..333333", "MJPG 1024x768 333333..333333", "MJPG 1280x720 333333..333333",
                            "MJPG 1280x960 333333..333333", "NV12 1920x1080 333333..400000"));
    std::vector<std::int64_t> intervals;
    ASSERT_EQ(source->DeviceFrameIntervals(0, intervals), S_OK);
    // These are the intervals of capability 0, the 640x480 YUY2 one, shortest first.
    EXPECT_THAT(intervals, ElementsAre(333333, 666666));
}

TEST_F(V4L2, FormatMappingBothWays)
{
    EXPECT_EQ(SubtypeOfPixelFormat(V4L2_PIX_FMT_YUYV), MEDIASUBTYPE_YUY2);
    // BGR24 is stored blue first, as the platform RGB24 subtype is.
    EXPECT_EQ(SubtypeOfPixelFormat(V4L2_PIX_FMT_BGR24), MEDIASUBTYPE_RGB24);
    EXPECT_EQ(SubtypeOfPixelFormat(V4L2_PIX_FMT_RGB24), FourCCGuid(V4L2_PIX_FMT_RGB24)) << "red first is no platform RGB";
    // RGB32 maps to XBGR32 and MJPG to MJPEG. RGB8 has no pixel format, which shows as 0.
    EXPECT_EQ(PixelFormatOfSubtype(MEDIASUBTYPE_RGB32), static_cast<std::uint32_t>(V4L2_PIX_FMT_XBGR32));
    EXPECT_EQ(PixelFormatOfSubtype(MEDIASUBTYPE_MJPG), static_cast<std::uint32_t>(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(PixelFormatOfSubtype(MEDIASUBTYPE_RGB8), 0u);
    // The analogue value 0x10 becomes both V4L2 PAL-B variants. The V4L2 pair comes back as the
    // two analogue values 0x1 and 0x80000.
    EXPECT_EQ(V4L2StandardsOf(0x10), V4L2_STD_PAL_B | V4L2_STD_PAL_B1);
    EXPECT_EQ(AnalogStandardsOf(V4L2_STD_NTSC_M | V4L2_STD_SECAM_LC), 0x1 | 0x80000);
}

TEST_F(V4L2, FormatChangesOnlyToWhatTheDeviceHas)
{
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "Cam");
    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);
    TMediaType mt;
    // A fresh node runs 640x480 at 333333, which is 30 fps.
    ASSERT_EQ(source->DeviceGetFormat(mt), S_OK);
    BITMAPINFOHEADER bih;
    ASSERT_TRUE(VideoBitmapHeader(mt, bih));
    EXPECT_EQ(std::make_tuple(bih.biWidth, bih.biHeight), std::make_tuple(640, 480));
    EXPECT_EQ(VideoFrameInterval(mt), 333333);

    // FrameIntervalOfRate(25) reaches the node as 25 fps through one set-format call.
    EXPECT_EQ(source->SetFormatChecked(MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, 16, FrameIntervalOfRate(25))), S_OK);
    EXPECT_EQ(std::make_tuple(node.Width, node.Height, node.Fps), std::make_tuple(320, 240, 25));
    EXPECT_EQ(node.SetFormatCalls, 1);

    // The device would adjust 800 x 600 to a size of its own: the request fails and changes nothing.
    EXPECT_EQ(source->SetFormatChecked(MakeVideoType(MEDIASUBTYPE_YUY2, 800, 600, 16, 0)), VFW_E_INVALIDMEDIATYPE);
    // UYVY is no format of this node and is refused the same way, with no set-format call.
    EXPECT_EQ(source->SetFormatChecked(MakeVideoType(MEDIASUBTYPE_UYVY, 320, 240, 16, 0)), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(node.SetFormatCalls, 1);
    // Without TRY_FMT the device is set and then found wanting.
    node.HasTryFmt = false;
    EXPECT_EQ(source->SetFormatChecked(MakeVideoType(MEDIASUBTYPE_YUY2, 800, 600, 16, 0)), VFW_E_INVALIDMEDIATYPE);
    // RGB8 has no pixel format and is refused too.
    EXPECT_EQ(source->SetFormatChecked(MakeVideoType(MEDIASUBTYPE_RGB8, 320, 240, 8, 0)), VFW_E_INVALIDMEDIATYPE);
}

TEST_F(V4L2, InputsStandardsAndControls)
{
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "TV card");
    // The camera-type inputs appear as composite and S-Video pins, and the tuner-type input as a
    // tuner pin. The single output is the decoder.
    node.Inputs = {{"Composite1", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_PAL}, {"S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_PAL},
                   {"Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_PAL}};
    node.Standards = {V4L2_STD_PAL_BG, V4L2_STD_NTSC_M};
    node.Std = V4L2_STD_PAL_BG;
    node.Controls[V4L2_CID_BRIGHTNESS] = {0, 255, 1, 128, 100};
    node.Controls[V4L2_CID_SATURATION] = {-50, 50, 5, 0, 0};
    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);

    const std::shared_ptr<IAMCrossbar> crossbar = source->Crossbar();
    ASSERT_TRUE(crossbar);
    long outputs = 0, inputs = 0, related = 0, type = 0;
    crossbar->get_PinCounts(outputs, inputs);
    EXPECT_EQ(std::make_pair(outputs, inputs), std::make_pair(1L, 3L));
    std::vector<long> types;
    for (long i = 0; i < inputs; ++i) {
        crossbar->get_CrossbarPinInfo(true, i, related, type);
        types.push_back(type);
    }
    EXPECT_THAT(types, ElementsAre(PhysConn_Video_Composite, PhysConn_Video_SVideo, PhysConn_Video_Tuner));
    crossbar->get_CrossbarPinInfo(false, 0, related, type);
    EXPECT_EQ(type, PhysConn_Video_VideoDecoder);
    // Routing output 0 to input 1 selects input 1 on the node, and the crossbar reads it back as
    // routed.
    EXPECT_EQ(crossbar->Route(0, 1), S_OK);
    EXPECT_EQ(node.Input, 1);
    long routed = -1;
    crossbar->get_IsRoutedTo(0, routed);
    EXPECT_EQ(routed, 1);

    long available = 0, standard = 0;
    source->get_AvailableTVFormats(available);
    // PAL_BG on the node yields both the PAL-B and PAL-G bits; the mask ignores any other bits
    // offered.
    EXPECT_EQ(available & (AnalogVideo_PAL_B | AnalogVideo_PAL_G | AnalogVideo_NTSC_M), AnalogVideo_PAL_B | AnalogVideo_PAL_G | AnalogVideo_NTSC_M);
    EXPECT_EQ(source->get_TVFormat(standard), S_OK);
    // The current PAL_BG is reported as PAL-B alone.
    EXPECT_EQ(standard, AnalogVideo_PAL_B);
    EXPECT_EQ(source->put_TVFormat(AnalogVideo_NTSC_M), S_OK);
    EXPECT_EQ(node.Std, V4L2_STD_NTSC_M);
    // SECAM-L is not among the node's standards.
    EXPECT_EQ(source->put_TVFormat(AnalogVideo_SECAM_L), E_INVALIDARG);

    long min, max, step, def, flags, value;
    // The range comes from the V4L2 saturation control as it stands, step 5 included.
    ASSERT_EQ(source->GetRange(VideoProcAmp_Saturation, min, max, step, def, flags), S_OK);
    EXPECT_EQ(std::make_tuple(min, max, step, def), std::make_tuple(-50L, 50L, 5L, 0L));
    EXPECT_EQ(source->GetRange(VideoProcAmp_Hue, min, max, step, def, flags), E_INVALIDARG) << "a control the card lacks";
    EXPECT_EQ(source->Set(VideoProcAmp_Brightness, 200, 0), S_OK);
    source->FlushControls(); // values reach the device on a thread of their own
    EXPECT_EQ(node.Controls[V4L2_CID_BRIGHTNESS].Value, 200);
    ASSERT_EQ(source->Get(VideoProcAmp_Brightness, value, flags), S_OK);
    EXPECT_EQ(value, 200);
    // 300 is above the brightness maximum of 255.
    EXPECT_EQ(source->Set(VideoProcAmp_Brightness, 300, 0), HResultFromErrno(ERANGE));
}

TEST_F(V4L2, EveryControlForTheGenericPage)
{
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "Webcam");
    // Fills the control with minimum, maximum, step 1, and the default as both default and value,
    // then sets type and name. It returns a reference wrapper, so a caller may set more fields
    // through get() or bind it to a reference.
    auto control = [&](std::uint32_t id, std::uint32_t type, const char* name, std::int32_t min, std::int32_t max, std::int32_t def) {
        TFakeV4L2::TControl& c = node.Controls[id];
        c = TFakeV4L2::TControl(min, max, 1, def, def);
        c.Type = type;
        c.Name = name;
        return std::ref(c);
    };
    // A class heading is a control of type CTRL_CLASS and is listed as ClassHeading.
    control(V4L2_CTRL_CLASS_USER | 1, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0);
    control(V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 0);
    control(V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1);
    TFakeV4L2::TControl& power = control(V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1);
    power.Menu = {{0, "Disabled"}, {2, "60 Hz"}}; // the driver lacks item 1
    control(V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, "White Balance Temperature", 2800, 6500, 4600).get().Flags =
        V4L2_CTRL_FLAG_INACTIVE;
    control(V4L2_CID_SHARPNESS, V4L2_CTRL_TYPE_INTEGER, "Sharpness", 0, 7, 3).get().Flags = V4L2_CTRL_FLAG_DISABLED;
    control(V4L2_CID_CAMERA_CLASS | 1, V4L2_CTRL_TYPE_CTRL_CLASS, "Camera Controls", 0, 0, 0);
    control(V4L2_CID_PAN_RESET, V4L2_CTRL_TYPE_BUTTON, "Pan, Reset", 0, 0, 0);
    control(V4L2_CID_PAN_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER64, "Pan, Absolute", 0, 100, 0);
    TFakeV4L2::TControl& zoom = control(V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER_MENU, "Zoom, Absolute", 0, 1, 0);
    zoom.IntegerMenu = {{0, 100}, {1, 200}};
    control(V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3, 2047, 250).get().Flags =
        V4L2_CTRL_FLAG_READ_ONLY;
    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);
    ASSERT_TRUE(Query<IDeviceControls>(std::shared_ptr<IBaseFilter>(source)));

    std::vector<TDeviceControl> controls;
    ASSERT_EQ(source->GetControls(controls), S_OK);
    std::vector<std::string> names;
    for (const TDeviceControl& c : controls)
        names.push_back(c.Name);
    EXPECT_THAT(names, ElementsAre("User Controls", "Brightness", "White Balance, Automatic", "Power Line Frequency",
                                   "White Balance Temperature", "Camera Controls", "Exposure Time, Absolute", "Pan, Reset", "Zoom, Absolute"))
        << "disabled and 64-bit controls are left out";
    // Index 0 is the user class heading. Sharpness, which is disabled, and Pan Absolute, which is
    // 64-bit, are missing, so indexes 6 to 8 are exposure, pan reset and zoom.
    EXPECT_EQ(controls[0].Type, TDeviceControlType::ClassHeading);
    EXPECT_EQ(controls[1].Class, static_cast<std::uint32_t>(V4L2_CTRL_CLASS_USER));
    EXPECT_EQ(std::make_tuple(controls[1].Minimum, controls[1].Maximum, controls[1].Default), std::make_tuple(-64, 64, 0));
    EXPECT_EQ(controls[2].Type, TDeviceControlType::Boolean);
    EXPECT_EQ(controls[3].Type, TDeviceControlType::Menu);
    // Menu items keep the driver's indexes, so the missing item 1 leaves a gap.
    EXPECT_THAT(controls[3].MenuItems, ElementsAre(std::make_pair(0, "Disabled"), std::make_pair(2, "60 Hz")));
    EXPECT_TRUE(controls[4].Inactive);
    EXPECT_EQ(controls[6].Class, static_cast<std::uint32_t>(V4L2_CTRL_CLASS_CAMERA));
    EXPECT_TRUE(controls[6].ReadOnly);
    EXPECT_EQ(controls[7].Type, TDeviceControlType::Button);
    EXPECT_EQ(controls[8].Type, TDeviceControlType::IntegerMenu);
    // Integer menu items carry their values as text.
    EXPECT_THAT(controls[8].MenuItems, ElementsAre(std::make_pair(0, "100"), std::make_pair(1, "200")));

    EXPECT_EQ(source->SetControlValue(V4L2_CID_POWER_LINE_FREQUENCY, 2), S_OK);
    source->FlushControls();
    std::int64_t value = 0;
    ASSERT_EQ(source->GetControlValue(V4L2_CID_POWER_LINE_FREQUENCY, value), S_OK);
    EXPECT_EQ(value, 2);
    // 65 is one past the maximum of 64 and is refused as out of range. 1 << 40 does not fit the
    // control's 32-bit value and is refused as an invalid argument instead.
    EXPECT_EQ(source->SetControlValue(V4L2_CID_BRIGHTNESS, 65), HResultFromErrno(ERANGE));
    EXPECT_EQ(source->SetControlValue(V4L2_CID_BRIGHTNESS, std::int64_t(1) << 40), E_INVALIDARG);
    std::vector<TGuid> pages;
    ASSERT_EQ(source->GetPages(pages), S_OK);
    // Without the stick's features, only the generic page is offered.
    EXPECT_THAT(pages, ElementsAre(CLSID_DeviceControlsPage));
}

TEST_F(V4L2, AUsb2StickKeepsStandardAndInputForItsOwnPage)
{
    // This name, with analogue inputs and standards, makes a stick. Its standard and input are
    // kept for its own page, so no crossbar or decoder is offered.
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "USB 2.0 Video Capture Controller");
    node.Inputs = {{"Composite", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL}, {"S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL}};
    node.Standards = {V4L2_STD_PAL, V4L2_STD_NTSC};
    node.Std = V4L2_STD_PAL;
    node.Controls[V4L2_CID_BRIGHTNESS] = {};
    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);
    const std::shared_ptr<IBaseFilter> filter = source;
    EXPECT_FALSE(source->Crossbar());
    EXPECT_FALSE(Query<IAMAnalogVideoDecoder>(filter));
    const auto settings = Query<IUsb2CaptureSettings>(filter);
    ASSERT_TRUE(settings);
    // Both start true, so the test shows GetVideoSettings setting them: PAL and Composite read as
    // false.
    bool ntsc = true, sVideo = true;
    ASSERT_EQ(settings->GetVideoSettings(ntsc, sVideo), S_OK);
    EXPECT_FALSE(ntsc);
    EXPECT_FALSE(sVideo);
    EXPECT_EQ(settings->SetVideoSettings(true, true), S_OK);
    // NTSC and S-Video reach the node at once, as standard NTSC and input 1.
    EXPECT_EQ(node.Std, V4L2_STD_NTSC);
    EXPECT_EQ(node.Input, 1);
    ASSERT_EQ(settings->GetVideoSettings(ntsc, sVideo), S_OK);
    EXPECT_TRUE(ntsc);
    EXPECT_TRUE(sVideo);
    std::vector<TGuid> pages;
    ASSERT_EQ(source->GetPages(pages), S_OK);
    // The stick's page comes before the generic one.
    EXPECT_THAT(pages, ElementsAre(CLSID_Usb2CapturePage, CLSID_DeviceControlsPage));

    // With S-Video gone, a reopened source refuses to select it.
    node.Inputs.pop_back();
    const auto composite = OpenSource("/dev/video0");
    EXPECT_EQ(Query<IUsb2CaptureSettings>(std::shared_ptr<IBaseFilter>(composite))->SetVideoSettings(false, true), E_INVALIDARG)
        << "no S-Video input";
}

TEST_F(V4L2, ATVCardsTunerIsAPartOfItsOwn)
{
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "TV card");
    node.Inputs = {{"Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_PAL}, {"Composite1", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_PAL}};
    node.Tuner = true;
    node.RangeLow = 44 * 16;    // MHz in units of 62.5 kHz
    node.RangeHigh = 958 * 16;
    node.Frequency = 8052;      // 503.25 MHz
    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);
    // The input type alone is not enough; the tuner flag makes the tuner a second upstream part.
    ASSERT_EQ(source->UpstreamParts().size(), 2u);
    const auto tuner = Query<IAMTVTuner>(source->UpstreamParts()[1]);
    ASSERT_TRUE(tuner);
    std::int64_t min = 0, max = 0, hz = 0;
    ASSERT_EQ(tuner->get_FrequencyRange(min, max), S_OK);
    // 44 * 16 = 704 units of 62500 Hz, which is 44 MHz; 958 MHz works out the same way.
    EXPECT_EQ(std::make_pair(min, max), std::make_pair(std::int64_t(44000000), std::int64_t(958000000)));
    ASSERT_EQ(tuner->get_Frequency(hz), S_OK);
    EXPECT_EQ(hz, 503250000);
    EXPECT_EQ(tuner->put_Frequency(184250000), S_OK);
    // 184250000 Hz / 62500 = 2948 units.
    EXPECT_EQ(node.Frequency, 2948u);
    EXPECT_EQ(tuner->put_Frequency(1000000000), E_INVALIDARG) << "beyond its range";
    // The refused frequency leaves the node unchanged.
    EXPECT_EQ(node.Frequency, 2948u);

    node.Tuner = false;
    EXPECT_EQ(OpenSource("/dev/video0")->UpstreamParts().size(), 1u) << "a tuner input alone makes no tuner";
}

TEST_F(V4L2, AWebcamHasNoDecoderAndNoPictureControls)
{
    fake->AddNode("/dev/video0", "Webcam");
    const std::shared_ptr<TV4L2Source> source = OpenSource("/dev/video0");
    EXPECT_FALSE(source->Crossbar());
    // A plain webcam on the fake's default node offers no crossbar, upstream parts, decoder or
    // VideoProcAmp.
    EXPECT_FALSE(Query<IUpstreamParts>(source));
    EXPECT_FALSE(Query<IAMAnalogVideoDecoder>(source));
    EXPECT_FALSE(Query<IAMVideoProcAmp>(source));
}

// Only formats the preview can show are offered: ours, and the uncompressed
// ones libv4lconvert converts; H264 is not, nor a frame too big to show.
TEST_F(V4L2, OnlyFormatsThatCanBeShownAreOffered)
{
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "Cam");
    node.Formats.clear();
    // There are seven formats at 640x480 each. H264 is the only one left out of the expected list,
    // and JPEG appears as MJPG.
    for (std::uint32_t format : {V4L2_PIX_FMT_H264, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_Y16, V4L2_PIX_FMT_SBGGR8,
                                 V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_JPEG}) {
        TFakeV4L2::TFormat f;
        f.PixelFormat = format;
        f.Sizes = {{640, 480}};
        node.Formats.push_back(f);
    }
    // YUYV also lists 16384 x 16384, too big to show, so only its 640x480 size is offered.
    node.Formats[1].Sizes = {{16384, 16384}, {640, 480}};
    // Another program left the camera in H264.
    node.PixelFormat = V4L2_PIX_FMT_H264;
    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);
    EXPECT_THAT(CapabilityTexts(*source),
                ElementsAre("YUY2 640x480 333333..400000", "GREY 640x480 333333..400000", "Y16  640x480 333333..400000",
                            "BA81 640x480 333333..400000", "YU12 640x480 333333..400000", "MJPG 640x480 333333..400000"));
    // ... and is left in a mode that can be shown: the uncompressed YUYV of our own converter.
    EXPECT_EQ(node.PixelFormat, static_cast<std::uint32_t>(V4L2_PIX_FMT_YUYV));
    // One set-format call at open moves the node off H264.
    EXPECT_EQ(node.SetFormatCalls, 1);
    // The JPEG FourCC is set back as the device named it, under the MJPEG subtype.
    EXPECT_EQ(source->SetFormatChecked(MakeVideoType(MEDIASUBTYPE_MJPG, 640, 480, 24, 0)), S_OK);
    EXPECT_EQ(node.PixelFormat, static_cast<std::uint32_t>(V4L2_PIX_FMT_JPEG));
    EXPECT_EQ(source->SetFormatChecked(MakeVideoType(FourCCGuid(V4L2_PIX_FMT_H264), 640, 480, 24, 0)), VFW_E_INVALIDMEDIATYPE);
}

// A driver without size enumeration (stk1160, em28xx) is asked with TRY_FMT
// at its current size and a few common ones, not only at 640 x 480.
TEST_F(V4L2, SizesOfADriverWithoutSizeEnumerationAreProbed)
{
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "Stick");
    // With no size enumeration and no frame rates, sizes come from TRY_FMT probes and the
    // intervals read 0..0.
    node.EnumFrameSizes = false;
    node.FrameRates = false;
    node.Formats[0].Sizes = {{720, 576}, {352, 288}, {176, 144}};
    node.Width = 176;
    node.Height = 144;
    const auto source = OpenSource("/dev/video0");
    ASSERT_TRUE(source);
    // The current 176x144 is listed first, then the probed sizes the node accepts.
    EXPECT_THAT(CapabilityTexts(*source), ElementsAre("YUY2 176x144 0..0", "YUY2 720x576 0..0", "YUY2 352x288 0..0"));
}

// Sizes a driver reports are checked before use: a preview of a device that
// answers G_FMT with nonsense fails with a message, and nothing is allocated for it.
class TBogusFormatIo final : public TV4L2Io {
public:
    // Passes every call through to the fake. Once Bogus is set, a successful G_FMT reply gets the
    // given width and height, and the given image size when that is not 0.
    TBogusFormatIo(std::shared_ptr<TFakeV4L2> fake, std::uint32_t width, std::uint32_t height, std::uint32_t sizeImage = 0)
        : fake_(std::move(fake)), width_(width), height_(height), sizeImage_(sizeImage)
    {
    }
    std::vector<std::string> DeviceNodes() override { return fake_->DeviceNodes(); }
    int Open(const std::string& path) override { return fake_->Open(path); }
    void Close(int fd) override { fake_->Close(fd); }
    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        const int r = fake_->Ioctl(fd, request, arg);
        if (request == VIDIOC_G_FMT && r == 0 && Bogus) {
            static_cast<v4l2_format*>(arg)->fmt.pix.width = width_;
            static_cast<v4l2_format*>(arg)->fmt.pix.height = height_;
            if (sizeImage_)
                static_cast<v4l2_format*>(arg)->fmt.pix.sizeimage = sizeImage_;
        }
        return r;
    }
    void* Mmap(int fd, std::size_t length, std::int64_t offset) override { return fake_->Mmap(fd, length, offset); }
    void Munmap(void* address, std::size_t length) override { fake_->Munmap(address, length); }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return fake_->Poll(fds, count, timeoutMs); }
    // Bogus stays false through Initialize, so devices are listed with the fake's own format; it
    // is set just before the device is selected.
    bool Bogus = false;

private:
    std::shared_ptr<TFakeV4L2> fake_;
    std::uint32_t width_, height_, sizeImage_;
};

TEST(V4L2Sizes, NonsenseFromGFmtIsRefused)
{
    struct TCase {
        std::uint32_t Width, Height, SizeImage;
    };
    // The last: frames said to need 300 MiB each, of which not two fit the memory allowed.
    const TCase sizes[] = {{0x80000000u, 480, 0}, {640, 0, 0}, {20000, 480, 0}, {640, 0xFFFFFFFFu, 0}, {640, 480, 300u << 20}};
    // The cases are a width of 2^31, a zero height, a width of 20000, a height of 2^32 - 1, and
    // 300u << 20 = 314572800 bytes per frame.
    for (const auto& [width, height, sizeImage] : sizes) {
        auto fake = std::make_shared<TFakeV4L2>();
        fake->AddNode("/dev/video0", "Cam");
        auto io = std::make_shared<TBogusFormatIo>(fake, width, height, sizeImage);
        // SetV4L2Io returns the io it replaces, which is put back after each case once the capture
        // is gone.
        const std::shared_ptr<TV4L2Io> old = SetV4L2Io(io);
        {
            TTestCapture c;
            ASSERT_TRUE(c.Initialize());
            io->Bogus = true;
            c.SelectDevicesByIndex(0, -1, true);
            EXPECT_FALSE(c.Previewing()) << width << "x" << height;
            EXPECT_FALSE(c.Messages.empty()) << width << "x" << height;
            // No buffers were requested on the node for a refused size.
            EXPECT_TRUE(fake->Node("/dev/video0").Buffers.empty()) << width << "x" << height;
            // Bad sizes leave no video mode. A good size with a huge image size fails at
            // allocation instead.
            if (sizeImage == 0) {
                EXPECT_EQ(c.CurrentVideoMode().Width, 0);
            } else {
                EXPECT_THAT(c.Messages.back(), ::testing::HasSubstr("Cannot allocate memory"));
            }
        }
        ClearAllDevices();
        SetV4L2Io(old);
    }
}

class V4L2Stream : public V4L2 {
protected:
    // Common start of the stream tests: initialise, select device 0, and expect no message and a
    // running preview.
    void Start(TTestCapture& c)
    {
        ASSERT_TRUE(c.Initialize());
        c.SelectDevicesByIndex(0, -1, true);
        ASSERT_THAT(c.Messages, IsEmpty());
        ASSERT_TRUE(c.Previewing());
        // The stream starts on its own thread.
        ASSERT_TRUE(WaitFor([&] { return fake->Streaming("/dev/video0"); }));
    }
};

TEST_F(V4L2Stream, FramesReachTheScreenConverted)
{
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "Cam");
    // EagainBursts is 3 on this node, yet all four frames must still be delivered.
    node.EagainBursts = 3;
    TTestCapture c;
    Start(c);
    fake->MakeFramesReady("/dev/video0", 4);
    ASSERT_TRUE(c.PumpUntil([&] { return c.PreviewFrames()->Stats().Delivered == 4; }));
    ASSERT_TRUE(c.WaitForFrames(1));
    const auto frame = c.PreviewFrames()->Latest();
    // Sequence numbers start at 0, so the fourth frame is 3.
    EXPECT_EQ(frame->Sequence, 3u);
    EXPECT_EQ(std::make_pair(frame->Width, frame->Height), std::make_pair(640, 480));
    std::uint8_t want[3];
    // Frame 3's luma with neutral chroma gives the colour the last pixel must have. Row 479 at
    // byte 4 * 639 is that pixel, whose first three bytes of four hold the colour.
    YuvToBgr(TFakeV4L2::FrameLuma(3), 128, 128, want);
    EXPECT_EQ(std::vector<std::uint8_t>(frame->Row(479) + 4 * 639, frame->Row(479) + 4 * 639 + 3), std::vector<std::uint8_t>(want, want + 3));

    c.TearDownGraph();
    // The stream stops on its own thread; a new format waits for it.
    EXPECT_TRUE(c.SetVideoMode(1));
    EXPECT_FALSE(fake->Streaming("/dev/video0"));
    EXPECT_TRUE(node.Buffers.empty()) << "buffers are given back";
    EXPECT_EQ(node.Width, 320);
}

TEST_F(V4L2Stream, ShortFramesAreSkipped)
{
    fake->AddNode("/dev/video0", "Cam");
    fake->SetShortFrames("/dev/video0", true);
    TTestCapture c;
    Start(c);
    fake->MakeFramesReady("/dev/video0", 3);
    // Nothing tells the test of a skipped frame: wait for the device to be drained.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 2 ms for up to 30 seconds until the node has no ready frames.
    while (fake->ReadyFrames("/dev/video0") > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(fake->ReadyFrames("/dev/video0"), 0);
    fake->SetShortFrames("/dev/video0", false);
    fake->MakeFramesReady("/dev/video0", 1);
    ASSERT_TRUE(c.PumpUntil([&] { return c.PreviewFrames()->Stats().Delivered >= 1; }));
    EXPECT_EQ(c.PreviewFrames()->Stats().Delivered, 1u);
    EXPECT_EQ(c.PreviewFrames()->Latest()->Sequence, 3u) << "frames 0 to 2 were short";
}

// A hidden video wants no frames: nothing is decoded or converted for it,
// and the next frame after it shows again is.
TEST_F(V4L2Stream, NothingIsConvertedForAHiddenVideo)
{
    fake->AddNode("/dev/video0", "Cam");
    TTestCapture c;
    Start(c);
    fake->MakeFramesReady("/dev/video0", 1);
    ASSERT_TRUE(c.PumpUntil([&] { return c.PreviewFrames()->Stats().Delivered == 1; }));
    // While not wanted, frames are taken from the device but none is delivered.
    c.PreviewFrames()->SetWanted(false);
    fake->MakeFramesReady("/dev/video0", 3);
    ASSERT_TRUE(WaitFor([&] { return fake->ReadyFrames("/dev/video0") == 0; }));
    c.PreviewFrames()->SetWanted(true);
    fake->MakeFramesReady("/dev/video0", 1);
    ASSERT_TRUE(c.PumpUntil([&] { return c.PreviewFrames()->Stats().Delivered >= 2; }));
    const TFrameStats stats = c.PreviewFrames()->Stats();
    EXPECT_EQ(stats.Delivered, 2u) << "frames 1 to 3 came while the video was hidden";
    // Frame 4 is the fifth made: frame 0 came before, and frames 1 to 3 came while hidden.
    EXPECT_EQ(c.PreviewFrames()->Latest()->Sequence, 4u);
}

TEST_F(V4L2Stream, MjpegFrames)
{
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "Cam");
    node.Formats[0].PixelFormat = V4L2_PIX_FMT_MJPEG;
    node.Formats[0].Sizes = {{64, 48}};
    node.PixelFormat = V4L2_PIX_FMT_MJPEG;
    node.Width = 64;
    node.Height = 48;
    // A flat 64 x 48 picture of value 90 in every channel is compressed with 4:2:2 subsampling at
    // quality 90 and copied into the node. The TurboJPEG buffer and handle are freed afterwards.
    std::vector<std::uint8_t> rgb(64 * 48 * 3, 90);
    tjhandle h = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(h, rgb.data(), 64, 0, 48, TJPF_RGB, &jpeg, &size, TJSAMP_422, 90, 0), 0);
    node.JpegFrame.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(h);

    TTestCapture c;
    Start(c);
    fake->MakeFramesReady("/dev/video0", 2);
    ASSERT_TRUE(c.PumpUntil([&] { return c.PreviewFrames()->Stats().Delivered == 2; }));
    const auto frame = c.PreviewFrames()->Latest();
    // JPEG is lossy, so the first byte of pixel 30 in row 20 may be up to 3 away from 90.
    EXPECT_NEAR(frame->Row(20)[4 * 30], 90, 3);
}

struct TLossCase {
    const char* Name;
    // Chooses which way Unplug reports the loss, named by the case: ENODEV or POLLERR.
    bool PollError;
};

class DeviceLost : public V4L2Stream, public ::testing::WithParamInterface<TLossCase> {};

TEST_P(DeviceLost, MidStream)
{
    fake->AddNode("/dev/video0", "Cam");
    TTestCapture c;
    int lost = 0;
    // The hook counts losses, and the test waits until exactly one is seen.
    c.OnDeviceLost = [&] { ++lost; };
    Start(c);
    fake->MakeFramesReady("/dev/video0", 2);
    ASSERT_TRUE(c.WaitForFrames(1));
    fake->Unplug("/dev/video0", GetParam().PollError);
    ASSERT_TRUE(c.PumpUntil([&] { return lost == 1; }));
    EXPECT_FALSE(c.Previewing());
    // Exactly one message, the disconnection text, with no other error.
    EXPECT_THAT(c.Messages, ElementsAre(DeviceDisconnectedText));
    // The unplugged device is gone from the catalogue.
    EXPECT_THAT(VideoDeviceNames(true), IsEmpty());
}

// Each instance is named after its case's Name.
INSTANTIATE_TEST_SUITE_P(Both, DeviceLost, ::testing::Values(TLossCase{"ENODEV", false}, TLossCase{"POLLERR", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(V4L2Stream, ModesAndConfigurationOnARealDevice)
{
    TFakeV4L2::TNode& node = fake->AddNode("/dev/video0", "Cam");
    TTestCapture c;
    Start(c);
    // There are two modes, 640 and 320 wide, the second with a MinFps of 25.
    ASSERT_EQ(c.VideoModeCount(), 2);
    EXPECT_EQ(c.VideoModeAt(1).Width, 320);
    EXPECT_NEAR(c.VideoModeAt(1).MinFps, 25, 0.01);
    TGraphConfig config;
    c.ReadConfig(&config);
    // The config names the device by its card name and holds the current 640-wide mode.
    EXPECT_EQ(config.VCapSource, "Cam");
    EXPECT_EQ(config.VCapMode.Width, 640);
    config.VCapMode = c.VideoModeAt(1);
    // Applying the config with mode 1 sets the node to 320 wide without a message and keeps the
    // preview running.
    c.ApplyConfig(&config);
    EXPECT_THAT(c.Messages, IsEmpty());
    EXPECT_EQ(node.Width, 320);
    EXPECT_TRUE(c.Previewing());
    fake->MakeFramesReady("/dev/video0", 1);
    ASSERT_TRUE(c.WaitForFrames(1));
    EXPECT_EQ(c.Surface()->Last->Width, 320);
}

} // namespace
