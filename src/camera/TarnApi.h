#pragma once

// The C interface of a camera control library (libTarnDLL.so). The program
// loads it at run time and calls these functions from one thread, one at a
// time; any library that exports them with these arguments can drive it
// (the bundled simulator, or a bridge to real cameras).
//
// Records are packed, their fields little-endian signed 32-bit integers.
// Functions cannot raise, so a library reports a failed call through
// TarnLastError, which tells about the last call made on the calling thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

typedef struct TExposureProp {
    int32_t ExposureMode;    // 1 manual, 2 automatic, 3 aperture priority, 4 shutter priority
    int32_t ApertureCode;    // f-number times 10
    int32_t ApertureDivisor; // 10 whenever an aperture code is given
    int32_t ShutterCode;     // exposure time in microseconds
    int32_t Reserved;        // passed back unchanged
} TExposureProp;

typedef struct TCaptureProp {
    int32_t CaptureMode;     // 2: the picture is not kept on the memory card
    int32_t Other[7];        // the library's own; sent back as read
} TCaptureProp;

typedef struct TTransferProgress {
    int32_t BytesDone;
    int32_t Second;          // the library's own value, handed on uninterpreted
} TTransferProgress;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TExposureProp) == 20, "TExposureProp is 5 int32");
static_assert(sizeof(TCaptureProp) == 32, "TCaptureProp is 8 int32");
static_assert(sizeof(TTransferProgress) == 8, "TTransferProgress is 2 int32");
#endif

// Called by GetPicture on the calling thread, before GetPicture returns.
typedef int32_t (*TTarnProgressCallback)(void* context, const TTransferProgress* progress, void* userData);

#define TARN_API __attribute__((visibility("default")))

TARN_API int32_t InitControl(void);
TARN_API int32_t GetPropCameraCount(void);
TARN_API int32_t Connect(int32_t cam);
TARN_API int32_t DisConnect(int32_t cam);
TARN_API void SetLcdMode(int32_t cam, int32_t mode);
TARN_API int32_t Capture(int32_t cam, int32_t arg);
TARN_API int32_t GetPropPicCount(int32_t cam);
TARN_API int32_t GetRemainCount(int32_t cam);
TARN_API void SetPropCurrentPicture(int32_t cam, int32_t index);
TARN_API int32_t GetPropPicSize(int32_t cam);
TARN_API const char* GetPropFileName(int32_t cam);
TARN_API int32_t GetPicture(int32_t cam, int32_t size, void* buffer, TTarnProgressCallback callback, void* userData);
TARN_API int32_t EraseAll(int32_t cam);
TARN_API int32_t EraseLast(int32_t cam);
TARN_API int32_t ErasePicture(int32_t cam);
TARN_API int32_t GetPropOpticalZoom(int32_t cam);
TARN_API void SetPropOpticalZoom(int32_t cam, int32_t position);
TARN_API int32_t GetPropFlash(int32_t cam);
TARN_API void SetPropFlash(int32_t cam, int32_t mode);
TARN_API void SetPropResolution(int32_t cam, int32_t code);
TARN_API void SetPropIsoSpeed(int32_t cam, int32_t index);
TARN_API void SetPropWhiteBalance(int32_t cam, int32_t code);
TARN_API void SetPropExpoBias(int32_t cam, int32_t tenthsEv);
TARN_API void SetPropMetering(int32_t cam, int32_t code);
TARN_API void SetPropFocusMode(int32_t cam, int32_t mode);
TARN_API void SetPropFocusPosition(int32_t cam, int32_t position);
TARN_API void GetExposureProp(int32_t cam, TExposureProp* prop);
TARN_API void SetExposureProp(int32_t cam, const TExposureProp* prop);
TARN_API void GetCaptureProp(int32_t cam, TCaptureProp* prop);
TARN_API void SetCaptureProp(int32_t cam, const TCaptureProp* prop);

// 0 when the last call on this thread succeeded; otherwise non-zero, and the
// reason (zero-terminated, cut to reasonSize) is copied to reason when given.
TARN_API int32_t TarnLastError(char* reason, int32_t reasonSize);

#ifdef __cplusplus
}
#endif
