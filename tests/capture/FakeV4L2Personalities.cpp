#include "FakeV4L2Personalities.h"

#include <cerrno>
#include <functional>
#include <map>

namespace {

using TNode = TFakeV4L2::TNode;
using TFormat = TFakeV4L2::TFormat;
using TControl = TFakeV4L2::TControl;

TControl Integer(const char* name, std::int32_t min, std::int32_t max, std::int32_t def)
{
    TControl c(min, max, 1, def, def);
    c.Name = name;
    return c;
}

TControl Boolean(const char* name, std::int32_t def)
{
    TControl c(0, 1, 1, def, def);
    c.Type = V4L2_CTRL_TYPE_BOOLEAN;
    c.Name = name;
    return c;
}

TControl Menu(const char* name, std::int32_t max, std::int32_t def, std::map<std::uint32_t, std::string> items)
{
    TControl c(0, max, 1, def, def);
    c.Type = V4L2_CTRL_TYPE_MENU;
    c.Name = name;
    c.Menu = std::move(items);
    return c;
}

// What uvcvideo answers whatever the camera: uvc_v4l2.c, uvc_ioctl_querycap
// (driver "uvcvideo", the card from the USB product name, usb_make_path for the
// bus); no standard ioctls at all; the one input of a chain without selector
// unit, named by uvc_driver.c after its input terminal ("Camera 1"), and
// uvc_ioctl_s_input refusing even that one with EBUSY while buffers exist;
// uvc_ioctl_s_parm refusing while streaming; the crop rectangle of
// uvc_ioctl_g_selection; controls clamped by uvc_ctrl_set, control events
// (uvc_ioctl_subscribe_event); videobuf2's queue (up to UVC_MAX_VIDEO_BUFFERS).
TNode& AddUvcNode(TFakeV4L2& fake, const std::string& path, const std::string& card, const std::string& bus)
{
    TNode& node = fake.AddNode(path, card);
    node.Driver = "uvcvideo";
    node.BusInfo = bus;
    node.Caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    node.Formats.clear();
    node.Inputs = {{"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0}};
    node.StdIoctls = false;
    node.InputBusyWhileBuffers = true;
    node.Selection = true;
    node.ClampControls = true;
    node.ControlEvents = true;
    node.PollErrWhenIdle = true;
    node.MaxBuffers = 32;
    node.Colorspace = V4L2_COLORSPACE_SRGB; // uvc_driver.c: sRGB without a colour matching descriptor
    node.Bars = true;
    return node;
}

// The processing unit and camera terminal controls of a common webcam as
// uvc_ctrl.c maps them (names from the kernel core, v4l2-ctrls-defs.c); the
// white balance temperature and exposure time are inactive while their
// automatic modes are on (uvc_ctrl.c, master_id and master_manual).
void AddUvcControls(TNode& node)
{
    node.Controls[V4L2_CID_BRIGHTNESS] = Integer("Brightness", -64, 64, 0);
    node.Controls[V4L2_CID_CONTRAST] = Integer("Contrast", 0, 64, 32);
    node.Controls[V4L2_CID_SATURATION] = Integer("Saturation", 0, 128, 64);
    node.Controls[V4L2_CID_HUE] = Integer("Hue", -40, 40, 0);
    node.Controls[V4L2_CID_AUTO_WHITE_BALANCE] = Boolean("White Balance, Automatic", 1);
    node.Controls[V4L2_CID_GAMMA] = Integer("Gamma", 72, 500, 100);
    node.Controls[V4L2_CID_GAIN] = Integer("Gain", 0, 100, 0);
    node.Controls[V4L2_CID_POWER_LINE_FREQUENCY] = Menu("Power Line Frequency", 2, 1, {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}});
    TControl temperature = Integer("White Balance Temperature", 2800, 6500, 4600);
    temperature.Master = V4L2_CID_AUTO_WHITE_BALANCE;
    temperature.MasterManual = 0;
    node.Controls[V4L2_CID_WHITE_BALANCE_TEMPERATURE] = temperature;
    node.Controls[V4L2_CID_SHARPNESS] = Integer("Sharpness", 0, 6, 3);
    node.Controls[V4L2_CID_BACKLIGHT_COMPENSATION] = Integer("Backlight Compensation", 0, 2, 1);
    // uvc_ctrl.c: the exposure mode menu lists only the modes the camera has (manual, aperture priority).
    node.Controls[V4L2_CID_EXPOSURE_AUTO] =
        Menu("Auto Exposure", V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_APERTURE_PRIORITY,
             {{V4L2_EXPOSURE_MANUAL, "Manual Mode"}, {V4L2_EXPOSURE_APERTURE_PRIORITY, "Aperture Priority Mode"}});
    TControl exposure = Integer("Exposure Time, Absolute", 1, 5000, 157);
    exposure.Master = V4L2_CID_EXPOSURE_AUTO;
    exposure.MasterManual = V4L2_EXPOSURE_MANUAL;
    node.Controls[V4L2_CID_EXPOSURE_ABSOLUTE] = exposure;
    node.Controls[V4L2_CID_EXPOSURE_AUTO_PRIORITY] = Boolean("Exposure, Dynamic Framerate", 0);
}

const std::vector<std::pair<int, int>> kWebcamSizes = {{1920, 1080}, {1280, 720}, {800, 600}, {640, 480}, {640, 360}, {352, 288}, {320, 240}};

// The frame descriptors of a USB 2 webcam: MJPEG keeps 30 fps everywhere; YUYV
// is bounded by the bus (about 20 MB/s), so its widest sizes are slow.
TNode& AddWebcam(TFakeV4L2& fake, const std::string& path, std::uint32_t jpegFourcc, const std::string& bus)
{
    TNode& node = AddUvcNode(fake, path, "USB 2.0 Camera", bus);
    TFormat jpeg;
    jpeg.PixelFormat = jpegFourcc;
    jpeg.Sizes = kWebcamSizes;
    jpeg.Fps = {30, 25, 20, 15, 10, 5};
    TFormat yuyv;
    yuyv.PixelFormat = V4L2_PIX_FMT_YUYV;
    yuyv.Sizes = kWebcamSizes;
    yuyv.Fps = {30, 25, 20, 15, 10, 5};
    yuyv.FpsBySize[{1920, 1080}] = {5};
    yuyv.FpsBySize[{1280, 720}] = {10, 5};
    yuyv.FpsBySize[{800, 600}] = {20, 15, 10, 5};
    node.Formats = {jpeg, yuyv};
    // The camera's default format and frame (the first of each).
    node.PixelFormat = jpegFourcc;
    node.Width = 1920;
    node.Height = 1080;
    node.Fps = 30;
    AddUvcControls(node);
    // Many UVC cameras fill their frames with zeros before the end marker, and
    // a frame cut short on the bus reaches the program with the bytes it has.
    node.JpegPadding = 1531;
    node.CutShortEvery = 10;
    return node;
}

} // namespace

TFakeV4L2::TNode& AddUvcWebcam(TFakeV4L2& fake, const std::string& path)
{
    return AddWebcam(fake, path, V4L2_PIX_FMT_MJPEG, "usb-0000:00:14.0-1");
}

TFakeV4L2::TNode& AddJpegFourccWebcam(TFakeV4L2& fake, const std::string& path)
{
    // gspca (gspca.c and its subdrivers, e.g. zc3xx.c) names JPEG streams V4L2_PIX_FMT_JPEG.
    return AddWebcam(fake, path, V4L2_PIX_FMT_JPEG, "usb-0000:00:14.0-2");
}

TFakeV4L2::TNode& AddStk1160(TFakeV4L2& fake, const std::string& path)
{
    TNode& node = fake.AddNode(path, "stk1160");
    // stk1160-v4l.c, vidioc_querycap: driver and card "stk1160".
    node.Driver = "stk1160";
    node.BusInfo = "usb-0000:00:14.0-3";
    node.Caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    // stk1160-v4l.c, format[]: one format, UYVY, under the description the driver gives it.
    TFormat uyvy;
    uyvy.PixelFormat = V4L2_PIX_FMT_UYVY;
    uyvy.Sizes = {{720, 480}};
    uyvy.Fps = {};
    uyvy.Description = "16 bpp YUY2, 4:2:2, packed";
    node.Formats = {uyvy};
    // No ENUM_FRAMESIZES, ENUM_FRAMEINTERVALS, G_PARM or S_PARM in stk1160_ioctl_ops.
    node.EnumFrameSizes = false;
    node.FrameRates = false;
    // v4l_template.tvnorms; stk1160_video_register starts at NTSC-M, 720 x 480.
    node.TvNorms = V4L2_STD_525_60 | V4L2_STD_625_50;
    node.Std = V4L2_STD_NTSC_M;
    node.PixelFormat = V4L2_PIX_FMT_UYVY;
    node.Width = 720;
    node.Height = 480;
    node.Fps = 30;
    // vidioc_try_fmt_vid_cap answers the standard's size; vidioc_s_std sets it
    // and refuses another standard with EBUSY while vb2_is_busy; vidioc_s_input
    // does not look at the queue.
    node.SizeFollowsStd = true;
    node.StdBusyWhileBuffers = true;
    // vidioc_querystd asks the saa711x decoder: a 625-line (PAL) camera is connected.
    node.SignalStd = V4L2_STD_625_50;
    // vidioc_enum_input: STK1160_MAX_INPUT is 4, and input 4 (STK1160_SVIDEO_INPUT) is S-Video.
    node.Inputs = {{"Composite0"}, {"Composite1"}, {"Composite2"}, {"Composite3"}, {"S-Video"}};
    node.Field = V4L2_FIELD_INTERLACED;
    node.Colorspace = V4L2_COLORSPACE_SMPTE170M;
    // queue_setup: STK1160_MIN_VIDEO_BUFFERS 8 to STK1160_MAX_VIDEO_BUFFERS 32.
    node.MinBuffers = 8;
    node.MaxBuffers = 32;
    // The saa711x decoder's controls (saa7115.c), through the control framework:
    // clamped values, control events (v4l2_ctrl_subscribe_event), chroma gain
    // inactive while chroma AGC is on (an auto cluster).
    node.Controls[V4L2_CID_BRIGHTNESS] = Integer("Brightness", 0, 255, 128);
    node.Controls[V4L2_CID_CONTRAST] = Integer("Contrast", 0, 127, 64);
    node.Controls[V4L2_CID_SATURATION] = Integer("Saturation", 0, 127, 64);
    node.Controls[V4L2_CID_HUE] = Integer("Hue", -128, 127, 0);
    node.Controls[V4L2_CID_CHROMA_AGC] = Boolean("Chroma AGC", 1);
    TControl gain = Integer("Chroma Gain", 0, 127, 40);
    gain.Master = V4L2_CID_CHROMA_AGC;
    gain.MasterManual = 0;
    node.Controls[V4L2_CID_CHROMA_GAIN] = gain;
    node.ClampControls = true;
    node.ControlEvents = true;
    node.PollErrWhenIdle = true;
    node.Bars = true;
    return node;
}

TFakeV4L2::TNode& AddMonoCamera(TFakeV4L2& fake, const std::string& path)
{
    // uvc_driver.c, uvc_fmts: the Y800 and Y16 format GUIDs are GREY and Y16.
    TNode& node = AddUvcNode(fake, path, "USB Monochrome Camera", "usb-0000:00:14.0-4");
    TFormat grey;
    grey.PixelFormat = V4L2_PIX_FMT_GREY;
    grey.Sizes = {{1280, 960}, {640, 480}};
    grey.Fps = {30, 15};
    TFormat y16 = grey;
    y16.PixelFormat = V4L2_PIX_FMT_Y16;
    y16.FpsBySize[{1280, 960}] = {15};
    node.Formats = {grey, y16};
    node.PixelFormat = V4L2_PIX_FMT_GREY;
    node.Width = 1280;
    node.Height = 960;
    node.Fps = 30;
    node.Controls[V4L2_CID_BRIGHTNESS] = Integer("Brightness", 0, 255, 128);
    node.Controls[V4L2_CID_CONTRAST] = Integer("Contrast", 0, 255, 128);
    node.Controls[V4L2_CID_GAIN] = Integer("Gain", 0, 480, 0);
    node.Controls[V4L2_CID_EXPOSURE_AUTO] =
        Menu("Auto Exposure", V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_MANUAL,
             {{V4L2_EXPOSURE_MANUAL, "Manual Mode"}, {V4L2_EXPOSURE_APERTURE_PRIORITY, "Aperture Priority Mode"}});
    TControl exposure = Integer("Exposure Time, Absolute", 1, 10000, 333);
    exposure.Master = V4L2_CID_EXPOSURE_AUTO;
    exposure.MasterManual = V4L2_EXPOSURE_MANUAL;
    node.Controls[V4L2_CID_EXPOSURE_ABSOLUTE] = exposure;
    return node;
}

TFakeV4L2::TNode& AddNv12Camera(TFakeV4L2& fake, const std::string& path)
{
    // uvc_driver.c, uvc_fmts: the NV12 format GUID; uvc_v4l2_get_bytesperline gives it the width.
    TNode& node = AddUvcNode(fake, path, "HD USB Camera", "usb-0000:00:14.0-5");
    TFormat nv12;
    nv12.PixelFormat = V4L2_PIX_FMT_NV12;
    nv12.Sizes = {{1280, 720}, {640, 480}};
    nv12.Fps = {30, 15};
    node.Formats = {nv12};
    node.PixelFormat = V4L2_PIX_FMT_NV12;
    node.Width = 1280;
    node.Height = 720;
    node.Fps = 30;
    AddUvcControls(node);
    return node;
}

TFakeV4L2::TNode& AddMultiplanarCamera(TFakeV4L2& fake, const std::string& path)
{
    TNode& node = fake.AddNode(path, "vivid");
    // vivid-core.c, vidioc_querycap: driver and card "vivid", bus "platform:vivid-000";
    // with multiplanar=2 the capture node has the multi-planar API only.
    node.Driver = "vivid";
    node.BusInfo = "platform:vivid-000";
    node.Caps = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
    TFormat yuyv;
    yuyv.PixelFormat = V4L2_PIX_FMT_YUYV;
    yuyv.Sizes = {{640, 480}, {1280, 720}};
    yuyv.Fps = {30, 25};
    TFormat nv12 = yuyv;
    nv12.PixelFormat = V4L2_PIX_FMT_NV12;
    node.Formats = {yuyv, nv12};
    node.PixelFormat = V4L2_PIX_FMT_YUYV;
    node.Width = 640;
    node.Height = 480;
    node.Fps = 30;
    // vivid-vid-cap.c, vidioc_enum_input: its first input is "Webcam 0".
    node.Inputs = {{"Webcam 0", V4L2_INPUT_TYPE_CAMERA, 0}};
    node.StdIoctls = false;
    node.Colorspace = V4L2_COLORSPACE_SRGB;
    node.Controls[V4L2_CID_BRIGHTNESS] = Integer("Brightness", 0, 255, 128);
    node.Controls[V4L2_CID_CONTRAST] = Integer("Contrast", 0, 255, 128);
    node.Controls[V4L2_CID_SATURATION] = Integer("Saturation", 0, 255, 128);
    node.Controls[V4L2_CID_HUE] = Integer("Hue", -128, 128, 0);
    node.ClampControls = true;
    node.ControlEvents = true;
    node.PollErrWhenIdle = true;
    node.Bars = true;
    return node;
}

TFakeV4L2::TNode& AddDeniedWebcam(TFakeV4L2& fake, const std::string& path)
{
    TNode& node = AddWebcam(fake, path, V4L2_PIX_FMT_MJPEG, "usb-0000:00:14.0-6");
    // crw-rw---- root video: open(2) fails before any driver is asked.
    node.OpenError = EACCES;
    return node;
}

TFakeV4L2::TNode* AddPersonality(TFakeV4L2& fake, const std::string& name, const std::string& path)
{
    static const std::map<std::string, std::function<TNode&(TFakeV4L2&, const std::string&)>> personalities = {
        {"uvc-webcam", AddUvcWebcam},     {"jpeg-fourcc", AddJpegFourccWebcam}, {"stk1160", AddStk1160},
        {"mono-camera", AddMonoCamera},   {"nv12-only", AddNv12Camera},         {"multiplanar", AddMultiplanarCamera},
        {"eacces", AddDeniedWebcam},
    };
    const auto it = personalities.find(name);
    return it == personalities.end() ? nullptr : &it->second(fake, path);
}

std::vector<std::string> PersonalityNames()
{
    return {"uvc-webcam", "jpeg-fourcc", "stk1160", "mono-camera", "nv12-only", "multiplanar", "eacces"};
}
