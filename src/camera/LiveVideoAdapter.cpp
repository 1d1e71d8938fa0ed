#include "camera/LiveVideoAdapter.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/CommaText.h"
#include "capture/GraphConfig.h"
#include "capture/VCapCore.h"

#include <cstdlib>

namespace {

// What a card without an analogue decoder answers for its standard (PAL-D).
constexpr int NoDecoderStandard = 32;

} // namespace

TCaptureConfig CaptureConfigOfText(const std::string& commaText)
{
    TCaptureConfig config;
    for (const std::string& item : SplitCommaText(commaText)) {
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

void TLiveVideoAdapter::ReadConfig(TCaptureConfig& config)
{
    TGraphConfig graph;
    control_.ReadConfig(&graph);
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
    const auto subType = mode.SubType.Bytes();
    return {BytesToHex(subType.data(), subType.size()), mode.Width, mode.Height, mode.BitCount};
}

std::optional<TStreamFormat> TLiveVideoAdapter::CurrentStreamFormat()
{
    const TVCapMode mode = control_.CurrentVideoMode();
    // A bottom-up frame reports a negative height; its size is the same.
    const int width = std::abs(mode.Width);
    const int height = std::abs(mode.Height);
    if (width == 0 || height == 0)
        return std::nullopt;
    return TStreamFormat{width, height};
}

// The card's own controls: until the capture layer offers them, the panel
// gets what a card without them answers.
int TLiveVideoAdapter::CaptureCardKind(const std::string&)
{
    return 0;
}

bool TLiveVideoAdapter::RouteCrossbarInput(int)
{
    return false;
}

int TLiveVideoAdapter::RoutedInputType()
{
    return -1;
}

bool TLiveVideoAdapter::SetTVStandard(int)
{
    return false;
}

int TLiveVideoAdapter::GetTVStandard()
{
    return NoDecoderStandard;
}

bool TLiveVideoAdapter::ReadPageButton(const std::string&)
{
    return false;
}

bool TLiveVideoAdapter::ClickPageButton(const std::string&)
{
    return false;
}

bool TLiveVideoAdapter::ResetInputDefaults()
{
    return false;
}

// Offered, but no control answers: each picture slider shows itself disabled.
bool TLiveVideoAdapter::HasProcAmp()
{
    return true;
}

bool TLiveVideoAdapter::ProcAmpGet(int, int&)
{
    return false;
}

bool TLiveVideoAdapter::ProcAmpRange(int, TProcAmpRange&)
{
    return false;
}

bool TLiveVideoAdapter::ProcAmpSet(int, int)
{
    return false;
}
