#include "camera/sim/SimConfig.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace {

const char* const kFunctionNames[] = {
    "InitControl", "GetPropCameraCount", "Connect", "DisConnect", "SetLcdMode", "Capture",
    "GetPropPicCount", "GetRemainCount", "SetPropCurrentPicture", "GetPropPicSize",
    "GetPropFileName", "GetPicture", "EraseAll", "EraseLast", "ErasePicture",
    "GetPropOpticalZoom", "SetPropOpticalZoom", "GetPropFlash", "SetPropFlash",
    "SetPropResolution", "SetPropIsoSpeed", "SetPropWhiteBalance", "SetPropExpoBias",
    "SetPropMetering", "SetPropFocusMode", "SetPropFocusPosition", "GetExposureProp",
    "SetExposureProp", "GetCaptureProp", "SetCaptureProp",
};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

long Number(std::string_view key, std::string_view value, long low, long high)
{
    long result = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (ec != std::errc() || end != value.data() + value.size() || result < low || result > high)
        throw std::invalid_argument("bad value '" + std::string(value) + "' for " + std::string(key) + " (" +
                                    std::to_string(low) + " to " + std::to_string(high) + ")");
    return result;
}

} // namespace

bool IsSimFunctionName(const std::string& name)
{
    return std::find(std::begin(kFunctionNames), std::end(kFunctionNames), name) != std::end(kFunctionNames);
}

TSimConfig ParseSimConfig(const std::string& text)
{
    TSimConfig config;
    bool storedGiven = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto semi = rest.find(';');
        const std::string_view item = Trim(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        if (item.empty())
            continue;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos)
            throw std::invalid_argument("setting '" + std::string(item) + "' has no value");
        const std::string_view key = Trim(item.substr(0, eq));
        const std::string_view value = Trim(item.substr(eq + 1));
        if (key == "cameras")
            config.Cameras = static_cast<int>(Number(key, value, 0, 8));
        else if (key == "type")
            config.Type = static_cast<int>(Number(key, value, 0, 7));
        else if (key == "capacity")
            config.Capacity = static_cast<int>(Number(key, value, 0, 9999));
        else if (key == "stored") {
            config.Stored = static_cast<int>(Number(key, value, 0, 9999));
            storedGiven = true;
        } else if (key == "full")
            config.Full = Number(key, value, 0, 1) != 0;
        else if (key == "vanish_after")
            config.VanishAfter = Number(key, value, -1, 1000000000);
        else if (key == "vanish_in_transfer")
            config.VanishInTransfer = Number(key, value, 0, 1) != 0;
        else if (key == "rate")
            config.Rate = Number(key, value, 0, 2000000000);
        else if (key == "fail") {
            std::string_view names = value;
            while (!names.empty()) {
                const auto comma = names.find(',');
                const std::string name(Trim(names.substr(0, comma)));
                names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
                if (name.empty())
                    continue;
                if (!IsSimFunctionName(name))
                    throw std::invalid_argument("fail: no camera function is called '" + name + "'");
                config.Fail.insert(name);
            }
        } else
            throw std::invalid_argument("unknown setting '" + std::string(key) + "'");
    }
    if (storedGiven && config.Stored > config.Capacity)
        throw std::invalid_argument("stored=" + std::to_string(config.Stored) + " exceeds capacity=" +
                                    std::to_string(config.Capacity));
    config.Stored = std::min(config.Stored, config.Capacity);
    return config;
}
