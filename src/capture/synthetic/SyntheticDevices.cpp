/*
 * Turns the environment variable's list into device keys and offers them as monikers for the video
 * or audio input category. Each moniker's bind callback builds a fresh source. Video sources take
 * their settings from a process-wide map keyed by list position, so binding the same entry again
 * finds its earlier format and controls until ResetSyntheticDevices clears the map.
 */
#include "capture/synthetic/SyntheticDevices.h"

#include "capture/graph/FaultPlan.h"
#include "capture/graph/Moniker.h"
#include "capture/graph/Uuids.h"
#include "capture/synthetic/SyntheticSource.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

struct TSyntheticDevice {
    const char* Key;
    TSyntheticKind Kind;
    const char* FriendlyName;
};

// The catalogue: key, kind and friendly name. FindDevice returns the first matching key.
constexpr TSyntheticDevice kDevices[] = {
    {"pattern", TSyntheticKind::Pattern, "Kavelo Test Pattern"},
    {"usb2", TSyntheticKind::Usb2, "USB 2.0 Capture"},
    {"dv", TSyntheticKind::DV, "Kavelo DV Camcorder"},
    {"audio", TSyntheticKind::Tone, "Kavelo Test Tone"},
};

const TSyntheticDevice* FindDevice(const std::string& key)
{
    for (const TSyntheticDevice& d : kDevices)
        if (key == d.Key)
            return &d;
    return nullptr;
}

// The devices' settings by their place in the list ("pattern#0"), kept for
// the run as hardware keeps them.
std::mutex gSettingsLock;
std::map<std::string, std::shared_ptr<TSyntheticSettings>> gSettings;

// Creates default settings the first time an id is seen. Sources bound at the same time for one id
// share the same settings object.
std::shared_ptr<TSyntheticSettings> SettingsOf(const std::string& id, TSyntheticKind kind)
{
    std::lock_guard guard(gSettingsLock);
    auto& settings = gSettings[id];
    if (!settings)
        settings = TSyntheticVideoSource::DefaultSettings(kind);
    return settings;
}

} // namespace

void ResetSyntheticDevices()
{
    std::lock_guard guard(gSettingsLock);
    gSettings.clear();
}

// Items are split at commas, with leading and trailing spaces removed, and "1" is read as
// "pattern". Empty or unknown items, "0" among them, fail FindDevice and are dropped: " dv , 1,,x"
// gives dv and pattern.
std::vector<std::string> SyntheticDeviceNames()
{
    std::vector<std::string> names;
    const char* env = std::getenv("KAVELO_SYNTHETIC_VIDEO");
    if (!env)
        return names;
    std::string item;
    for (const char* p = env;; ++p) {
        if (*p == ',' || *p == '\0') {
            while (!item.empty() && item.back() == ' ')
                item.pop_back();
            if (item == "1")
                item = "pattern";
            if (FindDevice(item))
                names.push_back(item);
            item.clear();
            if (*p == '\0')
                break;
        } else if (!(item.empty() && *p == ' ')) {
            item += *p;
        }
    }
    return names;
}

void EnumerateSyntheticDevices(const TGuid& category, std::vector<std::shared_ptr<IMoniker>>& monikers)
{
    const bool video = category == CLSID_VideoInputDeviceCategory;
    const bool audio = category == CLSID_AudioInputDeviceCategory;
    if (!video && !audio)
        return;
    // Every key here passed FindDevice, so the lookup below finds its device.
    const std::vector<std::string> keys = SyntheticDeviceNames();
    for (std::size_t index = 0; index < keys.size(); ++index) {
        const std::string& key = keys[index];
        const TSyntheticDevice* d = FindDevice(key);
        // The index counts positions in the whole list across both categories. So
        // "pattern,audio,pattern" gives pattern#0 and pattern#2, each with its own settings.
        const std::string id = key + "#" + std::to_string(index);
        // Tone devices are listed only for the audio category, and all other kinds only for video.
        if ((d->Kind == TSyntheticKind::Tone) != audio)
            continue;
        const TSyntheticKind kind = d->Kind;
        const std::string name = d->FriendlyName;
        monikers.push_back(std::make_shared<TDeviceMoniker>(
            std::map<std::string, std::string>{{"FriendlyName", name}, {"DevicePath", "synthetic:" + key}},
            [kind, name, id](std::shared_ptr<IBaseFilter>& filter) -> HRESULT {
                // The named failure is checked at each bind, not at enumeration.
                if (FaultRequested(kind == TSyntheticKind::Tone ? "bind-audio" : "bind"))
                    return E_FAIL;
                if (kind == TSyntheticKind::Tone)
                    filter = std::make_shared<TSyntheticAudioSource>(name);
                else
                    filter = std::make_shared<TSyntheticVideoSource>(kind, name, SettingsOf(id, kind));
                return S_OK;
            }));
    }
}
