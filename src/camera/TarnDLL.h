#pragma once

#include "camera/CameraError.h"
#include "camera/MemoryStream.h"
#include "camera/TarnApi.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TTarnFunctions;

// The camera library as the program calls it: one method per library
// function (less the camera number), property errors translated, and the
// download of a picture into PictureStream. Construction loads the library
// and calls InitControl, so a missing or incomplete library raises there.
class TTarnDLL {
public:
    // (sender, bytes done, the library's second value); sender is always null.
    using TProgressEvent = std::function<void(void* sender, std::int32_t bytesDone, std::int32_t second)>;

    TTarnDLL();                                 // the library of TarnLibraryPath()
    explicit TTarnDLL(const std::string& libraryPath);
    ~TTarnDLL();
    TTarnDLL(const TTarnDLL&) = delete;
    TTarnDLL& operator=(const TTarnDLL&) = delete;

    const std::int32_t CameraIndex = 0;
    // Result of the last InitControl, Connect or DisConnect; 0 after any other call.
    std::int32_t LastResult = 0;
    // The last downloaded picture, at position 0 after a download.
    TMemoryStream PictureStream;
    // The camera's name for the last downloaded picture.
    std::string PictureFileName;
    // Called during a download, on the calling thread.
    TProgressEvent OnProgress;

    const std::string& LibraryPath() const { return path_; }

    std::int32_t InitControl();
    std::int32_t GetPropCameraCount();
    std::int32_t Connect();
    std::int32_t DisConnect();
    void SetLcdMode(std::int32_t mode);
    std::int32_t Capture(std::int32_t arg);
    std::int32_t GetPropPicCount();
    std::int32_t GetRemainCount();
    void SetPropCurrentPicture(std::int32_t index);
    std::int32_t GetPropPicSize();
    std::string GetPropFileName();
    std::int32_t GetPicture(std::int32_t size, void* buffer, TTarnProgressCallback callback, void* userData);
    std::int32_t EraseAll();
    std::int32_t EraseLast();
    std::int32_t ErasePicture();
    std::int32_t GetPropOpticalZoom();
    void SetPropOpticalZoom(std::int32_t position);
    std::int32_t GetPropFlash();
    void SetPropFlash(std::int32_t mode);
    void SetPropResolution(std::int32_t code);
    void SetPropIsoSpeed(std::int32_t index);
    void SetPropWhiteBalance(std::int32_t code);
    void SetPropExpoBias(std::int32_t tenthsEv);
    void SetPropMetering(std::int32_t code);
    void SetPropFocusMode(std::int32_t mode);
    void SetPropFocusPosition(std::int32_t position);
    // The record is filled only when the call succeeds.
    void GetExposureProp(TExposureProp& prop);
    void SetExposureProp(const TExposureProp& prop);
    void GetCaptureProp(TCaptureProp& prop);
    void SetCaptureProp(const TCaptureProp& prop);

    // The settings the connected camera offers (TARN_HAS_ bits); all of them
    // when the library cannot tell.
    std::int32_t GetPropSupport();
    // The picture of the last Capture is stored safely: the camera may now drop
    // what that capture's mode does not keep. Nothing when the library cannot.
    std::int32_t ReleaseCapture();
    // The picture of the last Capture lives only in the library's memory and
    // goes with the connection; false when the library cannot tell.
    bool CaptureInLibrary();

    // Calls from more than one thread take turns: one library call at a time,
    // and the library's error is read in the same turn. A thread other than
    // the one the wrapper serves (a live view's) takes its turns through this
    // scope: it waits only while cancelled() is false (check with Acquired),
    // its calls never report waits to OnWait and leave LastResult alone.
    class TTurn {
    public:
        TTurn(TTarnDLL& owner, const std::function<bool()>& cancelled);
        ~TTurn();
        TTurn(const TTurn&) = delete;
        TTurn& operator=(const TTurn&) = delete;
        bool Acquired() const { return acquired_; }

    private:
        TTarnDLL& owner_;
        bool acquired_ = false;
    };

    // The connected camera's model as the library knows it; "" when the
    // library cannot tell.
    std::string CameraModel();

    // Whether the library has live view and the connected camera offers it.
    bool HasLiveView();
    // Live view; ECameraUnsupported when the library has none.
    void StartLiveView();
    // The next frame, a JPEG, into frame.
    void GetLiveViewFrame(std::vector<std::uint8_t>& frame);
    void StopLiveView();

    // Copies picture index (1-based; -1 or beyond the count: the newest) into
    // PictureStream and sets PictureFileName, with one buffer of the size the
    // camera claims. On failure both keep what they held. A size above
    // TARN_MAX_PICTURE_BYTES raises ECameraPictureTooLarge before anything is
    // allocated or transferred.
    void Download(std::int32_t index);

    // Called about every 100 ms while a library call waits for the camera,
    // with the time since the call began; true gives the call up, which then
    // raises ECameraCancelled. Unset: the library waits on its own.
    std::function<bool(std::int32_t elapsedMs)> OnWait;
    // Called once a call that waited has ended, however it ended.
    std::function<void()> OnWaitEnded;

    // The progress callback handed to GetPicture: userData is the wrapper.
    // Passes the progress to OnProgress when one is set; returns the second
    // value either way.
    static std::int32_t TransferCallback(void* context, const TTransferProgress* progress, void* userData);
    // The wait callback handed to the library: userData is the wrapper.
    static std::int32_t WaitCallback(std::int32_t elapsedMs, void* userData);

private:
    class TWaitScope;

    // Runs a library call and raises the error of the failure's kind, with the
    // library's reason, when it failed.
    template <class F>
    auto Call(const char* name, F&& call) -> decltype(call());
    // The same, but any failure becomes PropertyError (keeping kind and reason).
    template <class F>
    void PropertyCall(const char* name, F&& call);
    void CheckFailure(const char* name);

    std::recursive_timed_mutex lock_; // one library call at a time
    bool background_ = false;          // the turn is a TTurn's
    std::string path_;
    std::shared_ptr<const TTarnFunctions> lib_;
    std::exception_ptr listenerFailure_;
    std::unique_ptr<std::uint8_t[]> frameBuffer_; // TARN_MAX_LIVEVIEW_BYTES, while live view has been used
    bool waited_ = false;
    int callDepth_ = 0;
};
