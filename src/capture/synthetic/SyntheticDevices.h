#pragma once

#include "capture/graph/Interfaces.h"

#include <string>
#include <vector>

// The synthetic devices asked for by KAVELO_SYNTHETIC_VIDEO, a comma list in
// catalogue order: "pattern" ("1" means the same), "usb2", "dv" (video
// devices) and "audio" (an audio device). "0", an empty value or no variable
// lists none; unknown names are passed over.
std::vector<std::string> SyntheticDeviceNames();

// Appends the monikers of the synthetic devices of that category. Binding
// fails on demand with the named failures "bind" (video) and "bind-audio".
void EnumerateSyntheticDevices(const TGuid& category, std::vector<std::shared_ptr<IMoniker>>& monikers);

// Forgets what the synthetic devices keep between uses (their format, input,
// standard and controls), as if they were switched off and on.
void ResetSyntheticDevices();
