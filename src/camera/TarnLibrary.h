#pragma once

#include "camera/TarnApi.h"

#include <memory>
#include <string>

// The functions of one loaded camera library.
struct TTarnFunctions {
    std::string Path;
    decltype(&::InitControl) InitControl = nullptr;
    decltype(&::GetPropCameraCount) GetPropCameraCount = nullptr;
    decltype(&::Connect) Connect = nullptr;
    decltype(&::DisConnect) DisConnect = nullptr;
    decltype(&::SetLcdMode) SetLcdMode = nullptr;
    decltype(&::Capture) Capture = nullptr;
    decltype(&::GetPropPicCount) GetPropPicCount = nullptr;
    decltype(&::GetRemainCount) GetRemainCount = nullptr;
    decltype(&::SetPropCurrentPicture) SetPropCurrentPicture = nullptr;
    decltype(&::GetPropPicSize) GetPropPicSize = nullptr;
    decltype(&::GetPropFileName) GetPropFileName = nullptr;
    decltype(&::GetPicture) GetPicture = nullptr;
    decltype(&::EraseAll) EraseAll = nullptr;
    decltype(&::EraseLast) EraseLast = nullptr;
    decltype(&::ErasePicture) ErasePicture = nullptr;
    decltype(&::GetPropOpticalZoom) GetPropOpticalZoom = nullptr;
    decltype(&::SetPropOpticalZoom) SetPropOpticalZoom = nullptr;
    decltype(&::GetPropFlash) GetPropFlash = nullptr;
    decltype(&::SetPropFlash) SetPropFlash = nullptr;
    decltype(&::SetPropResolution) SetPropResolution = nullptr;
    decltype(&::SetPropIsoSpeed) SetPropIsoSpeed = nullptr;
    decltype(&::SetPropWhiteBalance) SetPropWhiteBalance = nullptr;
    decltype(&::SetPropExpoBias) SetPropExpoBias = nullptr;
    decltype(&::SetPropMetering) SetPropMetering = nullptr;
    decltype(&::SetPropFocusMode) SetPropFocusMode = nullptr;
    decltype(&::SetPropFocusPosition) SetPropFocusPosition = nullptr;
    decltype(&::GetExposureProp) GetExposureProp = nullptr;
    decltype(&::SetExposureProp) SetExposureProp = nullptr;
    decltype(&::GetCaptureProp) GetCaptureProp = nullptr;
    decltype(&::SetCaptureProp) SetCaptureProp = nullptr;
    decltype(&::TarnLastError) TarnLastError = nullptr;
    // Optional: null when the library lacks them.
    decltype(&::GetPropSupport) GetPropSupport = nullptr;
    decltype(&::ReleaseCapture) ReleaseCapture = nullptr;
    decltype(&::SetWaitCallback) SetWaitCallback = nullptr;
    decltype(&::GetPropCaptureInLibrary) GetPropCaptureInLibrary = nullptr;
    // Live view: all three, or none of them.
    decltype(&::StartLiveView) StartLiveView = nullptr;
    decltype(&::GetLiveViewFrame) GetLiveViewFrame = nullptr;
    decltype(&::StopLiveView) StopLiveView = nullptr;
    decltype(&::GetPropCameraModel) GetPropCameraModel = nullptr;
};

// The camera library file: the one KAVELO_TARNDLL names; otherwise
// libTarnDLL.so in the application folder, or, when none lies there, in the
// executable's own folder.
std::string TarnLibraryPath();

// Loads the library at path (once per path; it stays loaded for the run) and
// finds every function; the optional ones may be missing. Raises ECameraError
// naming the file and what is wrong.
std::shared_ptr<const TTarnFunctions> LoadTarnLibrary(const std::string& path);
