#include "camera/PanelLayout.h"

#include "camera/CaptureConfig.h"

#include <algorithm>
#include <cctype>
#include <cmath>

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
    if (a < W / H) {
        r.Height = areaHeight + RoundHalfEven(2 * b * s);
        r.Width = RoundHalfEven(H * a) + RoundHalfEven(2 * b * s * a);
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

std::string ChooseCaptureDevice(const std::vector<std::string>& names, const std::string& stored)
{
    if (!stored.empty() && std::find(names.begin(), names.end(), stored) != names.end())
        return stored;
    if (names.size() == 1)
        return names.front();
    std::string choice;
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

int WidestYuy2Mode(const std::vector<TVideoModeInfo>& modes, int currentWidth)
{
    int chosen = -1;
    int width = currentWidth;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (SameConfigText(modes[i].SubType, Yuy2SubType) && modes[i].Width > width) {
            chosen = static_cast<int>(i);
            width = modes[i].Width;
        }
    }
    return chosen;
}

TPanelMetrics PanelMetricsFor(int pixelsPerInch)
{
    TPanelMetrics m;
    m.Width = 610 * pixelsPerInch / 96;
    m.SettingsHeight = RoundHalfEven(pixelsPerInch * 123.0 / 96.0);
    return m;
}

std::string CapturedFileNameFor(const std::string& cameraFileName, const unsigned char* data, std::size_t size)
{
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
    if (arguments.size() < 2)
        return false;
    std::string first = arguments.front();
    std::transform(first.begin(), first.end(), first.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return first == "DEBUG";
}
