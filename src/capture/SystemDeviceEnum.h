#pragma once

#include "capture/graph/Interfaces.h"

// The system device enumerator: V4L2 devices first, in device number order,
// then the synthetic devices of KAVELO_SYNTHETIC_VIDEO, in their order.
// Audio devices and compressors come only from the synthetic list; this
// platform offers no compressors.
HRESULT CreateSystemDeviceEnum(std::shared_ptr<ICreateDevEnum>& devEnum);
