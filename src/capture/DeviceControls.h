#pragma once

#include "capture/graph/Interfaces.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TVideoCaptureCore;

// The analogue side of the capture card in use: the input its crossbar
// routes to the decoder, the TV standard, the capture format and the picture
// controls. Each operation works on the control's video capture filter,
// shows nothing and answers as documented when something is missing. The
// property-page buttons of "USB 2.0" sticks, the defaults that use them and
// the sliders are in DeviceControlsUi.h.

// Card families by a fragment of the device's name (see CaptureCardKind).
struct TDevice {
    int Kind;
    const char* Fragment;
};
extern const TDevice DeviceKinds[5];

// The analogue standards in list order: value and an eight-character label.
struct TTVFormat {
    long Value;
    const char* Label;
};
extern const TTVFormat TVFormats[20];

// Capture colour spaces: bit count and compression (0: keep the current one).
struct TColorSpace {
    int BitCount;
    std::uint32_t Compression;
};
extern const TColorSpace ColorSpaces[11];
constexpr int kColorSpaceRGB24 = 1;

// 2 is the family that offers standard and input on its own page only; 0 no family.
int CaptureCardKind(const std::string& name);
// The kind of the device in use: its name's, except that kind 2 needs the
// device to have that page; one so named without it (a webcam calling
// itself "USB 2.0 Camera") is an ordinary device, kind 0.
int DeviceCardKind(TVideoCaptureCore& control);

// Routes every input of that connector type, in order, to the decoder output;
// the last one's answer counts. False without a crossbar or such an input.
bool RouteCrossbarInput(TVideoCaptureCore& control, long connectorType);
bool RouteCrossbarInput(IAMCrossbar& crossbar, long connectorType);
// The connector type of the input routed to the decoder output; -1 when unknown.
long RoutedInputType(TVideoCaptureCore& control);
long RoutedInputType(IAMCrossbar& crossbar);

bool SetTVStandard(TVideoCaptureCore& control, long standard);
// 32 (PAL-D) when the card has no decoder or does not answer.
long GetTVStandard(TVideoCaptureCore& control);
constexpr long kNoTVStandard = 32;

struct TTVStandardItem {
    std::string Label;
    long Value = 0;
    bool operator==(const TTVStandardItem&) const = default;
};
// The standards the decoder offers, in table order; empty before the control
// has a builder or without a decoder.
std::vector<TTVStandardItem> ListTVStandards(TVideoCaptureCore& control);

// How a picture-control slider is set up for a property of the proc amp.
// The slider is mirrored: device value = Maximum + Minimum - position.
struct TProcAmpSlider {
    enum TAction { Untouched, Disable, Set } Action = Untouched;
    int Minimum = 0, Maximum = 0, PageSize = 0, TickFrequency = 0, Position = 0;
};
TProcAmpSlider ProcAmpSliderSetup(TVideoCaptureCore& control, long property, bool useDefault);
TProcAmpSlider ProcAmpSliderSetup(IAMVideoProcAmp* procAmp, long property, bool useDefault);

// The capture stream's format; none when there is no stream configuration.
std::optional<TMediaType> CurrentStreamFormat(TVideoCaptureCore& control);

// Sets colour space (a row of ColorSpaces), width and height on the capture
// stream. With restart the graph is taken down first and the preview started
// again afterwards, whatever the outcome.
bool SetCaptureFormat(TVideoCaptureCore& control, int colorSpace, int width, int height, bool restart);
// Edits the video header of the type: arguments of 0 keep the header's value.
// False for a type without a video header.
bool BuildFormat(TMediaType& mt, int width, int height, int bitCount, std::uint32_t compression, double fps);
// Sets the format and reads it back: true when the device took what was asked.
bool ApplyFormat(IAMStreamConfig& config, const TMediaType& mt);
