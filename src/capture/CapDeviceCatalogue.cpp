/*
 * Keeps one global device list for each system category: video inputs, audio inputs, video
 * compressors and audio compressors. Only RefreshDevices fills a list. It empties the list, reads
 * the property bag of each moniker from the system device enumerator and appends an entry whose
 * display name gets a count suffix when the name repeats. The lookup helpers translate between
 * display names, list positions and moniker objects. Because they compare moniker pointers, a
 * moniker taken before a refresh is no longer found after it.
 */
#include "capture/CapDeviceCatalogue.h"

#include "capture/SystemDeviceEnum.h"
#include "capture/graph/Uuids.h"

#include <algorithm>

TCapDeviceList VideoDevices(CLSID_VideoInputDeviceCategory);
TCapDeviceList AudioDevices(CLSID_AudioInputDeviceCategory);
TCapDeviceList VideoCompressors(CLSID_VideoCompressorCategory);
TCapDeviceList AudioCompressors(CLSID_AudioCompressorCategory);

namespace {

bool BlankName(const std::string& name)
{
    // This is true for an empty name too, since all_of holds on an empty range, so nameless
    // devices are dropped by the same test.
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

} // namespace

void RefreshDevices(TCapDeviceList& list)
{
    // The list is cleared first, so any failure below leaves the list empty rather than stale.
    list.Items.clear();
    std::shared_ptr<ICreateDevEnum> devEnum;
    if (FAILED(CreateSystemDeviceEnum(devEnum)) || !devEnum)
        return;
    std::vector<std::shared_ptr<IMoniker>> monikers;
    // Any answer other than S_OK leaves the list empty, and that includes other success codes.
    if (devEnum->CreateClassEnumerator(list.Category(), monikers) != S_OK)
        return;
    for (const std::shared_ptr<IMoniker>& moniker : monikers) {
        std::shared_ptr<IPropertyBag> bag;
        if (!moniker || FAILED(moniker->BindToStorage(bag)) || !bag)
            continue;
        std::string name;
        if (FAILED(bag->Read("FriendlyName", name)) || BlankName(name))
            continue;
        // This counts the earlier entries with the same reported name. The first "Cam" finds none
        // and stays "Cam"; the third finds two and becomes "Cam (3)".
        const auto earlier = std::count_if(list.Items.begin(), list.Items.end(),
                                           [&](const TCapDeviceInfo& e) { return e.FriendlyName == name; });
        TCapDeviceInfo info;
        info.FriendlyName = name;
        info.DisplayName = earlier == 0 ? name : name + " (" + std::to_string(earlier + 1) + ")";
        // The entry shares this moniker object; the lookups below match entries by this pointer.
        info.Moniker = moniker;
        // Optional properties: a device without them keeps them empty.
        if (FAILED(bag->Read("DevicePath", info.DevicePath)))
            info.DevicePath.clear();
        if (FAILED(bag->Read("BusInfo", info.BusInfo)))
            info.BusInfo.clear();
        list.Items.push_back(std::move(info));
    }
}

void RefreshAllDevices()
{
    RefreshDevices(VideoDevices);
    RefreshDevices(AudioDevices);
    RefreshDevices(VideoCompressors);
    RefreshDevices(AudioCompressors);
}

void ClearAllDevices()
{
    VideoDevices.Items.clear();
    AudioDevices.Items.clear();
    VideoCompressors.Items.clear();
    AudioCompressors.Items.clear();
}

std::vector<std::string> VideoDeviceNames(bool rescan)
{
    // An empty list is enumerated again on every call, so a machine without video devices rescans
    // each time.
    if (rescan || VideoDevices.Items.empty())
        RefreshDevices(VideoDevices);
    std::vector<std::string> names;
    for (const TCapDeviceInfo& e : VideoDevices.Items)
        names.push_back(e.DisplayName);
    return names;
}

int IndexOfMoniker(const TCapDeviceList& list, const std::shared_ptr<IMoniker>& moniker)
{
    if (!moniker)
        return -1;
    for (std::size_t i = 0; i < list.Items.size(); ++i)
        if (list.Items[i].Moniker == moniker)
            return static_cast<int>(i);
    return -1;
}

std::string NameOfMoniker(const TCapDeviceList& list, const std::shared_ptr<IMoniker>& moniker)
{
    const int i = IndexOfMoniker(list, moniker);
    return i < 0 ? std::string() : list.Items[static_cast<std::size_t>(i)].DisplayName;
}

std::shared_ptr<IMoniker> MonikerOfName(const TCapDeviceList& list, const std::string& name)
{
    for (const TCapDeviceInfo& e : list.Items)
        if (e.DisplayName == name)
            return e.Moniker;
    return nullptr;
}
