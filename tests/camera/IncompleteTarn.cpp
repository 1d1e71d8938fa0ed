// A camera library that stops short: it has InitControl and a few others,
// but not the whole set, so loading it must fail.
#include <stdint.h>

extern "C" __attribute__((visibility("default"))) int32_t InitControl(void) { return 0; }
extern "C" __attribute__((visibility("default"))) int32_t GetPropCameraCount(void) { return 1; }
extern "C" __attribute__((visibility("default"))) int32_t Connect(int32_t) { return 0; }
extern "C" __attribute__((visibility("default"))) int32_t TarnLastError(char*, int32_t) { return 0; }
