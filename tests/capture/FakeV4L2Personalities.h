#pragma once

#include "FakeV4L2.h"

#include <string>
#include <vector>

// Fake nodes set up as particular kernel drivers set up theirs: names, bus
// information, formats, sizes and rates, standards, inputs, controls, and the
// drivers' ways (EBUSY, sizes that follow the standard, clamped controls,
// control events). Each adds a node at path and returns it; frames come when
// the test makes them ready, or by themselves once AutoFrames is set.

// A plain USB 2 webcam on uvcvideo: "USB 2.0 Camera", MJPEG at 30 fps at every
// size to 1920 x 1080 and YUYV at 30 fps to 640 x 480 but 5 fps at 1920 x 1080;
// the single "Camera 1" input; the UVC controls. MJPEG frames are real JPEGs,
// padded before their EOI marker, and every tenth is cut short.
TFakeV4L2::TNode& AddUvcWebcam(TFakeV4L2& fake, const std::string& path);
// The same camera reporting the JPEG FourCC where uvcvideo reports MJPG (gspca's ways).
TFakeV4L2::TNode& AddJpegFourccWebcam(TFakeV4L2& fake, const std::string& path);
// An stk1160 capture stick: UYVY 720 x 480 (NTSC, its start) or 720 x 576 with a
// 625-line standard; S_STD refused with EBUSY while buffers exist; Composite0-3
// and S-Video; a PAL camera on its input (QUERYSTD).
TFakeV4L2::TNode& AddStk1160(TFakeV4L2& fake, const std::string& path);
// A monochrome microscope camera on uvcvideo: GREY and Y16 only.
TFakeV4L2::TNode& AddMonoCamera(TFakeV4L2& fake, const std::string& path);
// A uvcvideo camera that sends NV12 only.
TFakeV4L2::TNode& AddNv12Camera(TFakeV4L2& fake, const std::string& path);
// A node with the multi-planar capture API only (vivid with multiplanar=2),
// serving single-plane YUYV and NV12.
TFakeV4L2::TNode& AddMultiplanarCamera(TFakeV4L2& fake, const std::string& path);
// A webcam whose node the user may not open (not in group video): EACCES.
TFakeV4L2::TNode& AddDeniedWebcam(TFakeV4L2& fake, const std::string& path);

// The personalities by name: "uvc-webcam", "jpeg-fourcc", "stk1160",
// "mono-camera", "nv12-only", "multiplanar", "eacces"; null for another name.
TFakeV4L2::TNode* AddPersonality(TFakeV4L2& fake, const std::string& name, const std::string& path);
std::vector<std::string> PersonalityNames();
