/*
 * Parses the simulator's configuration text into a TSimConfig, one key at a time through
 * ForEachSetting, checking each value's range and rejecting any unknown key with
 * std::invalid_argument. Lists of camera function names for fail, busy and slow are checked
 * against the library's function table, and names in lacks are turned into TARN_HAS_ bits through
 * a second table. The check of stored against capacity waits until every key is read, so the two
 * may come in either order.
 */
#include "camera/sim/SimConfig.h"

#include "camera/TarnApi.h"
#include "camera/sim/SimSettings.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace {

// The names accepted in fail=, busy= and slow=; a name not listed here is rejected as unknown.
const char* const kFunctionNames[] = {
    "InitControl", "GetPropCameraCount", "Connect", "DisConnect", "SetLcdMode", "Capture",
    "GetPropPicCount", "GetRemainCount", "SetPropCurrentPicture", "GetPropPicSize",
    "GetPropFileName", "GetPicture", "EraseAll", "EraseLast", "ErasePicture",
    "GetPropOpticalZoom", "SetPropOpticalZoom", "GetPropFlash", "SetPropFlash",
    "SetPropResolution", "SetPropIsoSpeed", "SetPropWhiteBalance", "SetPropExpoBias",
    "SetPropMetering", "SetPropFocusMode", "SetPropFocusPosition", "GetExposureProp",
    "SetExposureProp", "GetCaptureProp", "SetCaptureProp", "GetPropSupport", "ReleaseCapture",
    "StartLiveView", "GetLiveViewFrame", "StopLiveView",
};

// The names accepted in lacks=, each with the feature bit it clears from the body.
const std::pair<const char*, int> kSettingBits[] = {
    {"lcd", TARN_HAS_LCD},
    {"zoom", TARN_HAS_ZOOM},
    {"flash", TARN_HAS_FLASH},
    {"resolution", TARN_HAS_RESOLUTION},
    {"iso", TARN_HAS_ISO},
    {"isoauto", TARN_HAS_ISO_AUTO},
    {"whitebalance", TARN_HAS_WHITEBALANCE},
    {"expobias", TARN_HAS_EXPOBIAS},
    {"metering", TARN_HAS_METERING},
    {"focusmode", TARN_HAS_FOCUSMODE},
    {"focusposition", TARN_HAS_FOCUSPOSITION},
    {"exposure", TARN_HAS_EXPOSURE},
    {"capturetarget", TARN_HAS_CAPTURETARGET},
    {"liveview", TARN_HAS_LIVEVIEW},
};

// Calls use for each item of a comma-separated list, trimmed, empty ones skipped.
void ForEachListItem(std::string_view list, const std::function<void(const std::string&)>& use)
{
    // "a, ,b," yields "a" and "b": blank items between commas and after a trailing comma are
    // skipped.
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string item(TrimSetting(list.substr(0, comma)));
        // Without another comma the rest is used up, which ends the loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (!item.empty())
            use(item);
    }
}

// Returns the name unchanged when it is a known function, otherwise raises with the key in the
// message, e.g. "busy: no camera function is called 'Shoot'".
std::string FunctionName(std::string_view key, const std::string& name)
{
    if (!IsSimFunctionName(name))
        throw std::invalid_argument(std::string(key) + ": no camera function is called '" + name + "'");
    return name;
}

} // namespace

bool IsSimFunctionName(const std::string& name)
{
    return std::find(std::begin(kFunctionNames), std::end(kFunctionNames), name) != std::end(kFunctionNames);
}

int SimSettingBit(const std::string& name)
{
    // The first matching name wins; an unknown name gives 0, which no feature bit equals, so
    // callers can treat 0 as not found.
    for (const auto& [n, bit] : kSettingBits) {
        if (name == n)
            return bit;
    }
    return 0;
}

TSimConfig ParseSimConfig(const std::string& text)
{
    TSimConfig config;
    // Only a stored value given explicitly is checked against capacity; the default 0 never
    // exceeds it.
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
        else if (key == "calllog")
            config.CallLog = std::string(TrimSetting(value));
        else if (key == "fail")
            ForEachListItem(value, [&](const std::string& name) { config.Fail.insert(FunctionName(key, name)); });
        else if (key == "busy")
            ForEachListItem(value, [&](const std::string& name) { config.Busy.insert(FunctionName(key, name)); });
        else if (key == "lacks") {
            // Bits accumulate, so "lacks=zoom,flash" clears both features, and repeats do no harm.
            ForEachListItem(value, [&](const std::string& name) {
                const int bit = SimSettingBit(name);
                // An unknown setting name fails the whole parse instead of being ignored.
                if (!bit)
                    throw std::invalid_argument("lacks: no setting is called '" + name + "'");
                config.Lacks |= bit;
            });
        } else if (key == "support")
            config.Support = static_cast<int>(SettingNumber(key, value, 0, TARN_HAS_ALL | TARN_HAS_LIVEVIEW));
        else if (key == "focusfail")
            config.FocusFail = SettingNumber(key, value, 0, 1) != 0;
        else if (key == "misreport")
            config.Misreport = SettingNumber(key, value, -1000000000, 1000000000);
        else if (key == "slow") {
            // NAME:MS, or NAME:forever for a wait that ends only when the caller gives it up.
            ForEachListItem(value, [&](const std::string& item) {
                // Only the first colon splits name from time.
                const auto colon = item.find(':');
                if (colon == std::string::npos)
                    throw std::invalid_argument("slow: '" + item + "' is not NAME:MS");
                // The function name is trimmed and checked, so " Capture : 250" sets
                // Slow["Capture"] to 250.
                const std::string name = FunctionName(key, std::string(TrimSetting(item.substr(0, colon))));
                const std::string_view ms = TrimSetting(std::string_view(item).substr(colon + 1));
                // "forever" is stored as -1; a number must lie within 0..3600000 ms, one hour.
                config.Slow[name] = ms == "forever" ? -1 : SettingNumber(key, ms, 0, 3600000);
            });
        } else if (key == "lvfps")
            config.LiveViewFps = static_cast<int>(SettingNumber(key, value, 1, 60));
        else if (key == "lvsize")
            LiveViewSizeSetting(key, value, config.LiveViewWidth, config.LiveViewHeight);
        else if (key == "scene") {
            // The value must be exactly one of the three words, so a differently spelled scene is
            // rejected.
            if (value == "slide")
                config.Scene = TSimScene::Slide;
            else if (value == "depth")
                config.Scene = TSimScene::Depth;
            else if (value == "micrometer")
                config.Scene = TSimScene::Micrometer;
            else
                throw std::invalid_argument("bad value '" + std::string(value) +
                                            "' for scene (slide, depth, micrometer)");
        } else if (key == "umpp") {
            const std::string text(TrimSetting(value));
            double umpp = 0;
            // from_chars needs the whole text to be the number, so "2.5" is taken and "2.5um"
            // fails because end stops before the letters.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), umpp);
            // Writing the range as negated comparisons also rejects a NaN, for which both
            // comparisons are false.
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(umpp >= 0.01) ||
                !(umpp <= 1000))
                throw std::invalid_argument("bad value '" + text + "' for umpp (0.01..1000 micrometres per pixel)");
            config.MicrometerUmpp = umpp;
        } else
            throw std::invalid_argument("unknown setting '" + std::string(key) + "'");
    });
    // With the default capacity 50, stored=60 fails here even if capacity=100 came later in the
    // text, since capacity is read before this check.
    if (storedGiven && config.Stored > config.Capacity)
        throw std::invalid_argument("stored=" + std::to_string(config.Stored) + " exceeds capacity=" +
                                    std::to_string(config.Capacity));
    // Keeps Stored no larger than Capacity in the returned configuration, the count the camera
    // preloads onto its card.
    config.Stored = std::min(config.Stored, config.Capacity);
    return config;
}
