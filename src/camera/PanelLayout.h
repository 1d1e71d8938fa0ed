#pragma once

#include "camera/LiveVideoDevice.h"

#include <optional>
#include <string>
#include <vector>

// The camera panel's arithmetic and choices that need neither a window nor a
// device: where the live video goes, which capture device and mode to take,
// the panel's size, and how a captured file is named.

// Nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

struct TVideoRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TVideoRect&) const = default;
};

// The live video inside an area of areaWidth x areaHeight: it keeps the
// frame's aspect ratio, fills the area along one axis, is centred along the
// other, and the border zoom enlarges it by borderZoom x (areaWidth / 640)
// pixels beyond each edge of the filling axis (proportionally along the
// other). Nothing for a frame without a size.
std::optional<TVideoRect> LayoutLiveVideo(const TStreamFormat& frame, int areaWidth, int areaHeight, int borderZoom);

// The capture device to use: the stored name when it is present; else the
// natural choice when there is one (a camera's live view where no capture
// device is present); the only device; otherwise the last device whose name
// contains "USB 2.0", "Grand" or "ATI" (case counts); otherwise none ("").
std::string ChooseCaptureDevice(const std::vector<std::string>& names, const std::string& stored,
                                const std::string& natural = {});

// The mode a device starts in when nothing usable is stored for it: the
// largest that stays live (ChooseLiveMode of the capture layer), or -1.
int FirstVideoMode(const std::vector<TVideoModeInfo>& modes);
// Whether the device offers the mode of the configuration (subtype, size, bits).
bool OffersVideoMode(const std::vector<TVideoModeInfo>& modes, const TCaptureConfig& config);

// The picture sliders run opposite to the device value: position p of a
// slider min..max stands for max + min - p, and the reverse.
constexpr int MirroredSliderValue(int min, int max, int value)
{
    return max + min - value;
}

// The panel's size at a screen resolution (pixels per inch).
struct TPanelMetrics {
    int Width = 0;          // design width 610 scaled by ppi / 96, truncated
    int MinWidth = 610;
    int MinHeight = 683;
    int ClientHeight = 652;
    int SettingsHeight = 0; // ppi x 123 / 96, rounded
};
TPanelMetrics PanelMetricsFor(int pixelsPerInch);

// The camera's file name with the extension of what the bytes are: ".tif"
// for data beginning with "II" or "MM", ".jpg" for anything else.
std::string CapturedFileNameFor(const std::string& cameraFileName, const unsigned char* data, std::size_t size);

// The debug log is on when the program's arguments (without the program
// itself) are at least two and the first, in upper case, is "DEBUG".
bool DebugLogRequested(const std::vector<std::string>& arguments);
