#pragma once

#include "capture/graph/Interfaces.h"

#include <functional>

// The system device enumerator: V4L2 devices first, in device number order,
// then the synthetic devices of KAVELO_SYNTHETIC_VIDEO, in their order, then
// the registered live views (cameras).
// Audio devices and compressors come only from the synthetic list; this
// platform offers no compressors.
HRESULT CreateSystemDeviceEnum(std::shared_ptr<ICreateDevEnum>& devEnum);

// Devices a test adds after the system's (a driver this platform has none
// of); none: the system's alone. Returns the one it replaces.
using TDeviceEnumerator = std::function<void(const TGuid& category, std::vector<std::shared_ptr<IMoniker>>& monikers)>;
TDeviceEnumerator SetExtraDeviceEnumerator(TDeviceEnumerator enumerator);
