#pragma once

// Calls only the simulator exports, beside the camera functions of TarnApi.h.
// Tests and demonstrations find them with dlsym; a real camera bridge lacks them.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the simulated world (cameras, cards, faults, call log) with one made
// from settings such as "cameras=1;type=3;capacity=50;stored=3;full=0;
// fail=SetPropFlash;vanish_after=40;rate=0". Keys left out take their default.
// Returns 0, or non-zero with the reason in TarnLastError.
__attribute__((visibility("default"))) int32_t TarnSimConfigure(const char* settings);

// A stored camera setting by name ("Flash", "OpticalZoom", "CaptureMode"...),
// so tests can see what reached the camera. Unknown names fail.
__attribute__((visibility("default"))) int32_t TarnSimProperty(int32_t cam, const char* name);

// Every camera call since the last configuration, one "Name(arg, arg)" a line.
// The text stays valid until the next call into the library.
__attribute__((visibility("default"))) const char* TarnSimCallLog(void);

#ifdef __cplusplus
}
#endif
