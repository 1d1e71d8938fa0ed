/*
 * Puts the panel's ILiveVideoDevice onto the capture control. Most methods pass straight to
 * control_ or to free functions that take it. The configuration travels as comma text: ReadConfig
 * has the control fill a graph configuration, saves it to text and splits it into name=value
 * items, and ApplyConfig joins the items and loads them back before handing them over. Each
 * picture-control call queries the capture filter for its amplifier again, so nothing is held
 * between calls. Property-page buttons and input defaults go to the form's callbacks.
 */
#include "camera/LiveVideoAdapter.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/CommaText.h"
#include "capture/DeviceControls.h"
#include "capture/GraphConfig.h"
#include "capture/VCapCore.h"
#include "capture/graph/MediaType.h"
#include "capture/graph/Unknown.h"
#include "capture/liveview/LiveViewDevices.h"

#include <cstdlib>

TCaptureConfig CaptureConfigOfText(const std::string& commaText)
{
    TCaptureConfig config;
    for (const std::string& item : SplitCommaText(commaText)) {
        // Only the first "=" splits: "Mode=a=b" gives name "Mode" and value "a=b".
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos)
            config.Items.emplace_back(item, std::string());
        else
            config.Items.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return config;
}

std::string TextOfCaptureConfig(const TCaptureConfig& config)
{
    std::vector<std::string> items;
    items.reserve(config.Items.size());
    // An empty value is still written as "name=", which CaptureConfigOfText reads back as the same
    // name with an empty value.
    for (const auto& [name, value] : config.Items)
        items.push_back(name + "=" + value);
    return JoinCommaText(items);
}

bool TLiveVideoAdapter::Initialize()
{
    return control_.Initialize();
}

std::vector<std::string> TLiveVideoAdapter::VideoDeviceNames()
{
    return ::VideoDeviceNames(false);
}

std::string TLiveVideoAdapter::VideoDeviceName()
{
    return control_.VideoDeviceName();
}

std::string TLiveVideoAdapter::NaturalVideoDevice()
{
    std::string liveView;
    // Devices are checked in catalogue order. The first live view found is kept, and the walk goes
    // on to make sure no real capture device follows it.
    for (const TCapDeviceInfo& device : VideoDevices.Items) {
        if (IsLiveViewDevicePath(device.DevicePath)) {
            if (liveView.empty())
                liveView = device.DisplayName;
        } else if (device.DevicePath.rfind("synthetic:", 0) != 0) {
            // A capture device: it stays the choice it always was.
            return {};
        }
    }
    return liveView;
}

void TLiveVideoAdapter::ReadConfig(TCaptureConfig& config)
{
    TGraphConfig graph;
    control_.ReadConfig(&graph);
    // The whole configuration is replaced, not merged with what the caller passed in.
    config = CaptureConfigOfText(graph.SaveToText());
}

void TLiveVideoAdapter::ApplyConfig(const TCaptureConfig& config)
{
    TGraphConfig graph;
    graph.LoadFromText(TextOfCaptureConfig(config));
    control_.ApplyConfig(&graph);
}

int TLiveVideoAdapter::VideoModeCount()
{
    return control_.VideoModeCount();
}

TVideoModeInfo TLiveVideoAdapter::VideoModeAt(int index)
{
    const TVCapMode mode = control_.VideoModeAt(index);
    // The subtype's bytes become the hexadecimal digits that TVideoModeInfo.SubType holds.
    const auto subType = mode.SubType.Bytes();
    return {BytesToHex(subType.data(), subType.size()), mode.Width, mode.Height, mode.BitCount, mode.MaxFps};
}

std::optional<TStreamFormat> TLiveVideoAdapter::CurrentStreamFormat()
{
    const std::optional<TMediaType> format = ::CurrentStreamFormat(control_);
    BITMAPINFOHEADER header{};
    if (!format || !VideoBitmapHeader(*format, header))
        return std::nullopt;
    // A bottom-up frame reports a negative height; its size is the same.
    const int width = std::abs(header.biWidth);
    const int height = std::abs(header.biHeight);
    // A format reporting a zero width or height counts the same as no format.
    if (width == 0 || height == 0)
        return std::nullopt;
    return TStreamFormat{width, height};
}

int TLiveVideoAdapter::CaptureCardKind(const std::string& deviceName)
{
    // The device in use says whether it has the page; a name alone makes none.
    if (!deviceName.empty() && deviceName == control_.VideoDeviceName())
        return ::DeviceCardKind(control_);
    // An empty name, or one that is not the device in use, is judged by the name alone.
    return ::CaptureCardKind(deviceName);
}

bool TLiveVideoAdapter::RouteCrossbarInput(int connectorType)
{
    return ::RouteCrossbarInput(control_, connectorType);
}

int TLiveVideoAdapter::RoutedInputType()
{
    return static_cast<int>(::RoutedInputType(control_));
}

bool TLiveVideoAdapter::SetTVStandard(int standard)
{
    return ::SetTVStandard(control_, standard);
}

int TLiveVideoAdapter::GetTVStandard()
{
    return static_cast<int>(::GetTVStandard(control_));
}

bool TLiveVideoAdapter::ReadPageButton(const std::string& caption)
{
    // An unset callback answers false without being called; the same holds for the next two
    // methods.
    return OnReadPageButton && OnReadPageButton(caption);
}

bool TLiveVideoAdapter::ClickPageButton(const std::string& caption)
{
    return OnClickPageButton && OnClickPageButton(caption);
}

bool TLiveVideoAdapter::ResetInputDefaults()
{
    return OnResetInputDefaults && OnResetInputDefaults();
}

bool TLiveVideoAdapter::HasProcAmp()
{
    return Query<IAMVideoProcAmp>(control_.VideoCaptureFilter()) != nullptr;
}

bool TLiveVideoAdapter::ProcAmpGet(int property, int& value)
{
    const auto procAmp = Query<IAMVideoProcAmp>(control_.VideoCaptureFilter());
    long v = 0, flags = 0;
    // On failure the caller's value is left unchanged.
    if (!procAmp || FAILED(procAmp->Get(property, v, flags)))
        return false;
    value = static_cast<int>(v);
    return true;
}

bool TLiveVideoAdapter::ProcAmpRange(int property, TProcAmpRange& range)
{
    const auto procAmp = Query<IAMVideoProcAmp>(control_.VideoCaptureFilter());
    long min = 0, max = 0, step = 0, defaultValue = 0, caps = 0;
    if (!procAmp || FAILED(procAmp->GetRange(property, min, max, step, defaultValue, caps)))
        return false;
    // The amplifier's long values are narrowed to int.
    range = {static_cast<int>(min), static_cast<int>(max), static_cast<int>(step), static_cast<int>(defaultValue)};
    return true;
}

bool TLiveVideoAdapter::ProcAmpSet(int property, int value)
{
    const auto procAmp = Query<IAMVideoProcAmp>(control_.VideoCaptureFilter());
    return procAmp && SUCCEEDED(procAmp->Set(property, value, 0));
}

bool TLiveVideoAdapter::DeviceLost()
{
    return control_.DeviceLost();
}

bool TLiveVideoAdapter::ResumeLostDevice()
{
    return control_.ResumeLostDevice();
}
