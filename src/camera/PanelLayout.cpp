/*
 * Computes the camera panel's window-free geometry and choices: the live video rectangle, the
 * capture device and start mode, panel metrics, the captured file's name and whether debug logging
 * was asked for. Each function works only from its arguments, and layout sizes are rounded through
 * RoundHalfEven so halves land on the even integer.
 */
#include "camera/PanelLayout.h"

#include "camera/CaptureConfig.h"
#include "capture/graph/ModeChoice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

// For example 2.5 gives 2 and 3.5 gives 4, as long as the floating-point rounding mode is left at
// its default.
int RoundHalfEven(double value)
{
    // The default rounding mode rounds halves to even.
    return static_cast<int>(std::nearbyint(value));
}

std::optional<TVideoRect> LayoutLiveVideo(const TStreamFormat& frame, int areaWidth, int areaHeight, int borderZoom)
{
    if (frame.Width <= 0 || frame.Height <= 0)
        return std::nullopt;
    const double a = double(frame.Width) / frame.Height;
    const double W = areaWidth;
    const double H = areaHeight;
    const double s = W / 640.0;
    const double b = borderZoom;
    TVideoRect r;
    // A frame narrower than the area fills its height. Example of the other branch: a 1920x1080
    // frame in 640x480 with borderZoom 10 gives s 1, Width 640+36=676, Height 360+20=380, Left -18
    // and Top (480-380)/2=50.
    if (a < W / H) {
        r.Height = areaHeight + RoundHalfEven(2 * b * s);
        r.Width = RoundHalfEven(H * a) + RoundHalfEven(2 * b * s * a);
        // Integer division truncates, so an odd leftover puts the extra pixel on the right.
        r.Left = (areaWidth - r.Width) / 2;
        r.Top = -RoundHalfEven(b * s);
    } else {
        r.Width = areaWidth + RoundHalfEven(2 * b * s * a);
        r.Height = RoundHalfEven(W / a) + RoundHalfEven(2 * b * s);
        r.Left = -RoundHalfEven(b * s * a);
        r.Top = (areaHeight - r.Height) / 2;
    }
    return r;
}

std::string ChooseCaptureDevice(const std::vector<std::string>& names, const std::string& stored, const std::string& natural)
{
    if (!stored.empty() && std::find(names.begin(), names.end(), stored) != names.end())
        return stored;
    if (!natural.empty() && std::find(names.begin(), names.end(), natural) != names.end())
        return natural;
    if (names.size() == 1)
        return names.front();
    std::string choice;
    // The outer loop keeps going after a match, so a later matching name replaces an earlier one;
    // break only skips the remaining fragments.
    for (const std::string& name : names) {
        for (const char* fragment : {"USB 2.0", "Grand", "ATI"}) {
            if (name.find(fragment) != std::string::npos) {
                choice = name;
                break;
            }
        }
    }
    return choice;
}

namespace {

// A subtype as the configuration writes it (32 hexadecimal digits) back as a GUID; zero where it is not hexadecimal.
TGuid SubtypeOfText(const std::string& text)
{
    std::array<std::uint8_t, 16> bytes{};
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    // Reads two digits per byte and stops at the first non-hexadecimal pair, so a short or broken
    // text leaves the remaining bytes zero.
    for (std::size_t i = 0; i < bytes.size() && 2 * i + 1 < text.size(); ++i) {
        const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return TGuid::FromBytes(bytes);
}

} // namespace

int FirstVideoMode(const std::vector<TVideoModeInfo>& modes)
{
    // There is one candidate per mode, in order, so the index ChooseLiveMode returns is also an
    // index into modes.
    std::vector<TModeCandidate> candidates;
    for (const TVideoModeInfo& m : modes)
        candidates.push_back({SubtypeOfText(m.SubType), m.Width, m.Height, m.MaxFps});
    return ChooseLiveMode(candidates);
}

bool OffersVideoMode(const std::vector<TVideoModeInfo>& modes, const TCaptureConfig& config)
{
    const std::string subtype = config.Value(CaptureConfigKey::VCapModeSubType);
    const int width = config.IntValue(CaptureConfigKey::VCapModeWidth, 0);
    const int height = config.IntValue(CaptureConfigKey::VCapModeHeight, 0);
    const int bits = config.IntValue(CaptureConfigKey::VCapModeBits, 0);
    return std::any_of(modes.begin(), modes.end(), [&](const TVideoModeInfo& m) {
        return SameConfigText(m.SubType, subtype) && m.Width == width && m.Height == height && m.BitCount == bits;
    });
}

TPanelMetrics PanelMetricsFor(int pixelsPerInch)
{
    TPanelMetrics m;
    // This value is truncated: 120 ppi gives 610*120/96 = 762. SettingsHeight is rounded instead:
    // 153.75 becomes 154, and at 144 ppi 184.5 becomes 184.
    m.Width = 610 * pixelsPerInch / 96;
    m.SettingsHeight = RoundHalfEven(pixelsPerInch * 123.0 / 96.0);
    return m;
}

std::string CapturedFileNameFor(const std::string& cameraFileName, const unsigned char* data, std::size_t size)
{
    // Only the first two bytes decide, and with size under 2 data is not read.
    const bool tiff = size >= 2 && ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'));
    // The camera names a file, never a folder: a path it reports must not
    // reach the save dialog.
    const std::size_t slash = cameraFileName.find_last_of("/\\");
    std::string name = slash == std::string::npos ? cameraFileName : cameraFileName.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + (tiff ? ".tif" : ".jpg");
}

bool DebugLogRequested(const std::vector<std::string>& arguments)
{
    // A lone "debug" argument is not enough, but "debug x" turns the log on.
    if (arguments.size() < 2)
        return false;
    std::string first = arguments.front();
    std::transform(first.begin(), first.end(), first.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return first == "DEBUG";
}
