#pragma once

#include "capture/graph/Interfaces.h"

#include <string>
#include <vector>

// One device of a catalogue list.
struct TCapDeviceInfo {
    std::string FriendlyName;          // as the device reports it, untrimmed
    std::string DisplayName;           // unique in its list: "Name", "Name (2)", ...
    std::shared_ptr<IMoniker> Moniker; // identity matters: a refresh makes new ones
    std::string DevicePath;            // "/dev/video2", "synthetic:pattern"; may be empty
    std::string BusInfo;               // where the device sits; the same after a replug, empty when unknown
};

// A list of the devices of one category, in the order the system gives them.
class TCapDeviceList {
public:
    explicit TCapDeviceList(const TGuid& category) : category_(category) {}
    const TGuid& Category() const { return category_; }
    std::vector<TCapDeviceInfo> Items;

private:
    TGuid category_;
};

// The four lists, for the whole run; all operations on the GUI thread.
extern TCapDeviceList VideoDevices;
extern TCapDeviceList AudioDevices;
extern TCapDeviceList VideoCompressors;
extern TCapDeviceList AudioCompressors;

// Enumerates the list's category anew. Devices without a name (empty or only
// spaces and control characters) are left out; a repeated name gets " (n)".
void RefreshDevices(TCapDeviceList& list);
void RefreshAllDevices();
void ClearAllDevices();

// The display names of the video devices; the list is enumerated first when
// rescan is set or the list is empty.
std::vector<std::string> VideoDeviceNames(bool rescan);

int IndexOfMoniker(const TCapDeviceList& list, const std::shared_ptr<IMoniker>& moniker);
std::string NameOfMoniker(const TCapDeviceList& list, const std::shared_ptr<IMoniker>& moniker);
// The moniker of the first entry with exactly that display name (letter case counts).
std::shared_ptr<IMoniker> MonikerOfName(const TCapDeviceList& list, const std::string& name);
