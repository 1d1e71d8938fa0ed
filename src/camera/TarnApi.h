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

// 0 when the last call on this thread succeeded; otherwise the kind of
// failure (TARN_FAILED ...), and the reason (zero-terminated, cut to
// reasonSize) is copied to reason when given. A library that knows no kinds
// answers TARN_FAILED for every failure.
TARN_API int32_t TarnLastError(char* reason, int32_t reasonSize);

// Kinds of failure.
#define TARN_FAILED 1      // the camera is gone or its port failed: the connection is over
#define TARN_UNSUPPORTED 2 // the camera lacks this setting or this value of it; nothing changed
#define TARN_REFUSED 3     // the camera is there but did not do it (busy, card full, focus not
                           // found, ...); the connection stays
#define TARN_CANCELLED 4   // the caller gave the wait up (TTarnWaitCallback); the connection is over

// --- Optional functions: the program looks them up by name and does without
// them when a library lacks them (as if every setting were offered, no
// capture ever needed releasing and no call could be waited for).

// The settings the connected camera offers, as TARN_HAS_ bits.
TARN_API int32_t GetPropSupport(int32_t cam);

#define TARN_HAS_LCD 0x0001            // SetLcdMode
#define TARN_HAS_ZOOM 0x0002           // Get/SetPropOpticalZoom
#define TARN_HAS_FLASH 0x0004          // Get/SetPropFlash
#define TARN_HAS_RESOLUTION 0x0008     // SetPropResolution
#define TARN_HAS_ISO 0x0010            // SetPropIsoSpeed 1-3
#define TARN_HAS_ISO_AUTO 0x0020       // SetPropIsoSpeed 0
#define TARN_HAS_WHITEBALANCE 0x0040   // SetPropWhiteBalance
#define TARN_HAS_EXPOBIAS 0x0080       // SetPropExpoBias
#define TARN_HAS_METERING 0x0100       // SetPropMetering
#define TARN_HAS_FOCUSMODE 0x0200      // SetPropFocusMode
#define TARN_HAS_FOCUSPOSITION 0x0400  // SetPropFocusPosition
#define TARN_HAS_EXPOSURE 0x0800       // Get/SetExposureProp with modes other than 2
#define TARN_HAS_CAPTURETARGET 0x1000  // capture mode 2 keeps the picture off the card
#define TARN_HAS_ALL 0x1FFF

// The caller has stored the picture of the last Capture safely: the library
// now removes from the camera what that capture's mode does not keep (mode
// 2: every file the capture made, RAW companions included; otherwise
// nothing). Until then nothing of the capture is removed, so a failure
// before this call leaves the picture on the camera.
TARN_API int32_t ReleaseCapture(int32_t cam);

// 1 when the picture of the last Capture, not yet released, is no longer on
// the camera but only in the library's memory (bodies that capture into their
// memory hand it over at once): it is lost when the connection ends unless the
// caller keeps it. 0 when it is on the camera (its card or its memory), or
// there is no such picture.
TARN_API int32_t GetPropCaptureInLibrary(int32_t cam);

// Called on the calling thread, about every 100 ms, while a call waits for
// the camera; elapsedMs counts from the call's start. A non-zero answer
// gives the call up: it fails with TARN_CANCELLED. The callback must not
// call the library (such a call fails with TARN_REFUSED). Null: no callback.
typedef int32_t (*TTarnWaitCallback)(int32_t elapsedMs, void* userData);
TARN_API void SetWaitCallback(TTarnWaitCallback callback, void* userData);

// The largest picture file a library hands over; a larger one is refused
// before anything is allocated for it.
#define TARN_MAX_PICTURE_BYTES (1 << 30)

// --- Live view (optional, all three or none): the camera's own moving
// picture, one JPEG per call, as fast as the camera gives them. A library
// that has these functions sets TARN_HAS_LIVEVIEW in GetPropSupport when the
// connected camera's driver offers a live view; the body may still refuse at
// StartLiveView (TARN_UNSUPPORTED, with its reason). Captures, settings and
// downloads may be called while live view runs: the library pauses it as the
// body needs and GetLiveViewFrame goes on after them. The connection ending
// ends it.
#define TARN_HAS_LIVEVIEW 0x2000

// The largest live view frame a library hands over; a larger one is refused.
#define TARN_MAX_LIVEVIEW_BYTES (8 << 20)

// Puts the camera into live view (a no-op when it is already); 1 on success,
// 0 on failure.
TARN_API int32_t StartLiveView(int32_t cam);
// Copies the next frame, a JPEG, into buffer and returns its size; 0 on
// failure. A frame larger than size (or TARN_MAX_LIVEVIEW_BYTES) fails with
// TARN_REFUSED, naming its size, and is dropped; live view goes on. Fails
// with TARN_REFUSED while live view is not started.
TARN_API int32_t GetLiveViewFrame(int32_t cam, void* buffer, int32_t size);
// Takes the camera out of live view (a no-op when it is not in it); 1 on
// success, 0 on failure.
TARN_API int32_t StopLiveView(int32_t cam);

// --- The connected camera's model (optional), as the library knows it
// ("Nikon DSC D750"), for names the program shows. Copies at most size - 1
// bytes and a terminating zero into name; returns the name's length, 0 on
// failure (no camera connected).
TARN_API int32_t GetPropCameraModel(int32_t cam, char* name, int32_t size);

#ifdef __cplusplus
}
#endif
