// A camera library whose every call succeeds but whose pictures are not
// pictures: 64 bytes that no decoder accepts, or as many as a test makes it
// claim (GarbledTarnClaimSize).
#include "camera/TarnApi.h"

#include <cstring>

namespace {
TExposureProp gExposure{2, 56, 10, 8000, 0};
TCaptureProp gCapture{1, {0, 0, 0, 0, 0, 0, 0}};
int32_t gPictures = 1;
int32_t gSize = 64;
int32_t gTransfers = 0;
int32_t gReleases = 0;
} // namespace

extern "C" {
int32_t InitControl(void) { return 0; }
int32_t GetPropCameraCount(void) { return 1; }
int32_t Connect(int32_t) { return 0; }
int32_t DisConnect(int32_t) { return 0; }
void SetLcdMode(int32_t, int32_t) {}
int32_t Capture(int32_t, int32_t) { return ++gPictures, 0; }
int32_t GetPropPicCount(int32_t) { return gPictures; }
int32_t GetRemainCount(int32_t) { return 10; }
void SetPropCurrentPicture(int32_t, int32_t) {}
int32_t GetPropPicSize(int32_t) { return gSize; }
const char* GetPropFileName(int32_t) { return "BAD00001.JPG"; }
int32_t GetPicture(int32_t, int32_t size, void* buffer, TTarnProgressCallback callback, void* userData)
{
    ++gTransfers;
    std::memset(buffer, 'X', static_cast<std::size_t>(size));
    const TTransferProgress progress{size, size};
    if (callback)
        callback(nullptr, &progress, userData);
    return 0;
}
int32_t EraseAll(int32_t) { return gPictures = 0; }
int32_t EraseLast(int32_t) { return gPictures > 0 ? --gPictures, 0 : 0; }
int32_t ErasePicture(int32_t) { return 0; }
int32_t GetPropOpticalZoom(int32_t) { return 71; }
void SetPropOpticalZoom(int32_t, int32_t) {}
int32_t GetPropFlash(int32_t) { return 2; }
void SetPropFlash(int32_t, int32_t) {}
void SetPropResolution(int32_t, int32_t) {}
void SetPropIsoSpeed(int32_t, int32_t) {}
void SetPropWhiteBalance(int32_t, int32_t) {}
void SetPropExpoBias(int32_t, int32_t) {}
void SetPropMetering(int32_t, int32_t) {}
void SetPropFocusMode(int32_t, int32_t) {}
void SetPropFocusPosition(int32_t, int32_t) {}
void GetExposureProp(int32_t, TExposureProp* prop) { *prop = gExposure; }
void SetExposureProp(int32_t, const TExposureProp* prop) { gExposure = *prop; }
void GetCaptureProp(int32_t, TCaptureProp* prop) { *prop = gCapture; }
void SetCaptureProp(int32_t, const TCaptureProp* prop) { gCapture = *prop; }
int32_t TarnLastError(char*, int32_t) { return 0; }
// Of the optional functions only this one, counted.
int32_t ReleaseCapture(int32_t) { return ++gReleases, 0; }
// Two of the three live view functions: a library like this has no live view.
int32_t StartLiveView(int32_t) { return 0; }
int32_t GetLiveViewFrame(int32_t, void*, int32_t) { return 64; }
// The size the camera reports from now on; the transfers made so far.
void GarbledTarnClaimSize(int32_t size) { gSize = size; }
int32_t GarbledTarnTransfers(void) { return gTransfers; }
int32_t GarbledTarnReleases(void) { return gReleases; }
}
