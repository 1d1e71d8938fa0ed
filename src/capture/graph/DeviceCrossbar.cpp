/*
 * Presents a capture device's video inputs as a crossbar with one output, index 0, described as
 * the video decoder. Routing and reading the current input go to the select and current callbacks
 * given at construction. The crossbar checks indexes before calling them and checks the reported
 * input afterwards. ConnectorTypeOfInput derives an input's physical connector type from its name.
 */
#include "capture/graph/DeviceCrossbar.h"

#include "capture/graph/Uuids.h"

#include <cctype>

TDeviceCrossbar::TDeviceCrossbar(std::vector<TInput> inputs, TSelect select, TCurrent current)
    : inputs_(std::move(inputs)), select_(std::move(select)), current_(std::move(current))
{
}

HRESULT TDeviceCrossbar::get_PinCounts(long& outputCount, long& inputCount)
{
    outputCount = 1;
    inputCount = static_cast<long>(inputs_.size());
    return S_OK;
}

HRESULT TDeviceCrossbar::CanRoute(long outputIndex, long inputIndex)
{
    return outputIndex == 0 && inputIndex >= 0 && inputIndex < static_cast<long>(inputs_.size()) ? S_OK : S_FALSE;
}

HRESULT TDeviceCrossbar::Route(long outputIndex, long inputIndex)
{
    if (CanRoute(outputIndex, inputIndex) != S_OK)
        return E_INVALIDARG;
    // Only output 0 and an existing input reach the select callback; anything else gives
    // E_INVALIDARG.
    return select_(static_cast<int>(inputIndex));
}

HRESULT TDeviceCrossbar::get_IsRoutedTo(long outputIndex, long& inputIndex)
{
    if (outputIndex != 0)
        return E_INVALIDARG;
    int input = -1;
    const HRESULT hr = current_(input);
    if (FAILED(hr))
        return hr;
    // An input the device reports outside the list is returned as E_FAIL and never passed on.
    if (input < 0 || input >= static_cast<int>(inputs_.size()))
        return E_FAIL;
    inputIndex = input;
    return S_OK;
}

HRESULT TDeviceCrossbar::get_CrossbarPinInfo(bool isInput, long index, long& relatedIndex, long& physicalType)
{
    // No pin has a related pin, so relatedIndex is -1 for every index; physicalType is left
    // untouched on E_INVALIDARG.
    relatedIndex = -1;
    if (isInput && index >= 0 && index < static_cast<long>(inputs_.size())) {
        physicalType = inputs_[static_cast<std::size_t>(index)].PhysicalType;
        return S_OK;
    }
    if (!isInput && index == 0) {
        physicalType = PhysConn_Video_VideoDecoder;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT TDeviceCrossbar::get_CrossbarPinName(bool isInput, long index, std::string& name)
{
    if (isInput && index >= 0 && index < static_cast<long>(inputs_.size())) {
        name = inputs_[static_cast<std::size_t>(index)].Name;
        return S_OK;
    }
    if (!isInput && index == 0) {
        name = "Video Decoder Out";
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT TDeviceCrossbar::GetPages(std::vector<TGuid>& pages)
{
    pages = {CLSID_CrossbarPage};
    return S_OK;
}

long ConnectorTypeOfInput(const std::string& name, bool tuner)
{
    std::string upper;
    // Only letters and digits are kept, upper-cased, so "S-Video" becomes SVIDEO and "Y/C" becomes
    // YC.
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto has = [&](const char* word) { return upper.find(word) != std::string::npos; };
    // Order settles overlaps: connector words are tested before the tuner flag, so a tuner input
    // named S-Video is still S-Video. A name matching nothing is composite.
    if (has("SVIDEO") || has("SVHS") || upper == "YC")
        return PhysConn_Video_SVideo;
    if (has("COMPONENT") || has("YPBPR"))
        return PhysConn_Video_YRYBY;
    if (has("HDMI") || has("SDI") || has("DVI"))
        return PhysConn_Video_SerialDigital;
    if (tuner || has("TUNER") || has("TELEVISION"))
        return PhysConn_Video_Tuner;
    return PhysConn_Video_Composite;
}
