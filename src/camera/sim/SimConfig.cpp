#include "camera/sim/SimConfig.h"

#include "camera/sim/SimSettings.h"

#include <algorithm>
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

} // namespace

bool IsSimFunctionName(const std::string& name)
{
    return std::find(std::begin(kFunctionNames), std::end(kFunctionNames), name) != std::end(kFunctionNames);
}

TSimConfig ParseSimConfig(const std::string& text)
{
    TSimConfig config;
    bool storedGiven = false;
    ForEachSetting(text, [&](std::string_view key, std::string_view value) {
        if (key == "cameras")
            config.Cameras = static_cast<int>(SettingNumber(key, value, 0, 8));
        else if (key == "type")
            config.Type = static_cast<int>(SettingNumber(key, value, 0, 7));
        else if (key == "capacity")
            config.Capacity = static_cast<int>(SettingNumber(key, value, 0, 9999));
        else if (key == "stored") {
            config.Stored = static_cast<int>(SettingNumber(key, value, 0, 9999));
            storedGiven = true;
        } else if (key == "full")
            config.Full = SettingNumber(key, value, 0, 1) != 0;
        else if (key == "vanish_after")
            config.VanishAfter = SettingNumber(key, value, -1, 1000000000);
        else if (key == "vanish_in_transfer")
            config.VanishInTransfer = static_cast<int>(SettingNumber(key, value, 0, 1000000));
        else if (key == "rate")
            config.Rate = SettingNumber(key, value, 0, 2000000000);
        else if (key == "record")
            config.Record = std::string(TrimSetting(value));
        else if (key == "fail") {
            std::string_view names = value;
            while (!names.empty()) {
                const auto comma = names.find(',');
                const std::string name(TrimSetting(names.substr(0, comma)));
                names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
                if (name.empty())
                    continue;
                if (!IsSimFunctionName(name))
                    throw std::invalid_argument("fail: no camera function is called '" + name + "'");
                config.Fail.insert(name);
            }
        } else
            throw std::invalid_argument("unknown setting '" + std::string(key) + "'");
    });
    if (storedGiven && config.Stored > config.Capacity)
        throw std::invalid_argument("stored=" + std::to_string(config.Stored) + " exceeds capacity=" +
                                    std::to_string(config.Capacity));
    config.Stored = std::min(config.Stored, config.Capacity);
    return config;
}
