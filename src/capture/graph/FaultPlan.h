#pragma once

#include <optional>
#include <string>

// Failures on demand, for tests and for seeing every message of the capture
// control: KAVELO_SYNTHETIC_VIDEO_FAIL lists names ("run,set-format") and
// counted names ("lost-after=50"). Each name makes one step of the graph or
// of a synthetic device fail; see README.md for the list. Read on every
// question, on the GUI thread only, so a test may change it between steps.
bool FaultRequested(const std::string& name);
// The number given to a counted name, none when the name is absent or has no number.
std::optional<long> FaultCount(const std::string& name);
