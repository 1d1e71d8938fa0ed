#pragma once

#include "capture/graph/Interfaces.h"

// The registered frame providers as video devices ("liveview:" paths), after
// the others. A provider that does not yet know its frame size is not listed.
void EnumerateLiveViewDevices(const TGuid& category, std::vector<std::shared_ptr<IMoniker>>& monikers);

// Whether a device path is one of these: their owner tells of their loss.
bool IsLiveViewDevicePath(const std::string& devicePath);
