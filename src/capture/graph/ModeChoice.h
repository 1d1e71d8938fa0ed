#pragma once

#include "capture/graph/Guid.h"

#include <vector>

// One mode a device offers, as far as the choice of a first mode looks at it.
struct TModeCandidate {
    TGuid SubType;
    int Width = 0;
    int Height = 0;
    double MaxFps = 0; // 0: the device does not say (analogue cards run at their standard's rate)
};

// A mode is live from this rate on.
inline constexpr double LiveFps = 25.0;

// The mode a device starts in when nothing is stored for it: the live picture
// stays live, so the largest size that reaches LiveFps; among modes of that
// size, uncompressed formats of our own converters first, then other
// uncompressed formats, then MJPEG, then the faster one. Without any live
// mode the fastest (then the largest). -1 for an empty list.
int ChooseLiveMode(const std::vector<TModeCandidate>& modes);
