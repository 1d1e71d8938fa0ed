#pragma once

#include "capture/GraphConfig.h"
#include "capture/graph/Interfaces.h"
#include "common/Exception.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class TFilterGraph;
class TCaptureGraphBuilder;
class TDeviceWatcher;
class TCaptureFolder;
class TFrameSlot;

// Raised after a capture failure has been shown; the control catches it itself.
class EVideoCaptureError : public Exception {
public:
    using Exception::Exception;
};

enum TDVResolution : std::uint8_t { dvrDontWorry = 0, dvrFull = 1, dvrHalf = 2, dvrQuater = 3, dvrDC = 4 };

// Private messages of the control window.
constexpr std::uint32_t WM_GRAPHNOTIFY = 0x0401;
constexpr std::uint32_t WM_FRAMERENDERED = 0x0403;
// Video devices came or went (or the program asked to look again).
constexpr std::uint32_t WM_DEVICESCHANGED = 0x0404;

// Shown once, and in the control's area, when the device in use goes away.
inline constexpr const char* DeviceDisconnectedText = "Video device has been disconnected.";

// The devices' own dialogs, by number: the number is the dialog's bit in the
// control's set of available dialogs.
enum TDeviceDialog {
    ddVideoFormat = 0,
    ddVideoSource = 1,
    ddVideoDisplay = 2,
    ddVideoCaptureFilter = 3,
    ddVideoCrossbar = 4,
    ddTVTuner = 5,
    ddAudioCaptureFilter = 6,
    ddAudioCrossbar = 7,
    ddTVAudio = 8,
    ddVideoCapturePin = 9,
    ddVideoPreviewPin = 10,
    ddAudioCapturePin = 11,
    ddVideoCompressor = 12,
    ddAudioCompressor = 13,
};
constexpr int kDeviceDialogCount = 14;
// "Video Format", "Video Source", ...; empty for other numbers.
std::string DeviceDialogName(int number);

// The capture control without its window: the device selection, the graph's
// build and tear-down, the preview, graph events, failure messages, the
// stream formats and the saved configuration. The window (TVideoCapture, or
// a test's stand-in) supplies the window handle, its size, the repaint and
// the message box, and passes posted messages back to HandleMessage. All
// calls on the GUI thread; nothing here raises to the caller.
class TVideoCaptureCore {
public:
    TVideoCaptureCore();
    virtual ~TVideoCaptureCore();
    TVideoCaptureCore(const TVideoCaptureCore&) = delete;
    TVideoCaptureCore& operator=(const TVideoCaptureCore&) = delete;

    // Settings, read when the graph is built.
    bool WantPreview = true;
    bool WantCapture = true;
    bool WantAudio = true;
    bool WantDVAudio = true;
    bool WantAudioPreview = true;
    bool WantBitmaps = true;
    std::uint8_t BitmapPixelFormat = 6; // 0 device, 1..7 one bit .. 32 bits, 8 custom
    bool UseFrameRate = false;
    bool UseTempFile = false;
    bool DoPreallocFile = false;
    std::uint32_t PreallocFileSize = 1; // megabytes

    TDVResolution DVResolution() const { return dvResolution_; }
    void SetDVResolution(TDVResolution value);
    double FrameRate() const { return frameRate_; }
    // Below 1 or above 50 becomes 25.
    void SetFrameRate(double value);
    const std::string& CaptureFileName() const { return captureFileName_; }
    void SetCaptureFileName(const std::string& name);
    const std::string& TempCaptureFileName() const { return tempCaptureFileName_; }
    void SetTempCaptureFileName(const std::string& name);

    bool Initialize();
    void SelectDevices(const std::shared_ptr<IMoniker>& video, const std::shared_ptr<IMoniker>& audio, bool force);
    void SelectDevicesByIndex(int videoIndex, int audioIndex, bool force);
    virtual bool BuildGraph();
    void TearDownGraph();
    bool StartPreview();
    bool StopPreview();
    bool IsDVSource();
    std::string VideoDeviceName();
    std::string AudioDeviceName();
    std::string VideoCompressorName();
    std::string AudioCompressorName();

    // The saved configuration and the stream formats.
    void ApplyConfig(const TGraphConfig* config);
    void ReadConfig(TGraphConfig* config);
    int VideoModeCount();
    TVCapMode VideoModeAt(int index);
    TVCapMode CurrentVideoMode();
    bool SetVideoMode(int index);
    bool SelectVideoMode(const TVCapMode& mode);
    int AudioModeCount();
    TACapMode AudioModeAt(int index);
    TACapMode CurrentAudioMode();
    bool SetAudioMode(int index);
    bool SelectAudioMode(const TACapMode& mode);

    // The devices' dialogs: which of them the devices offer (recomputed at
    // the end of every build, emptied with the filters), and showing one.
    void UpdateDialogList();
    bool DialogAvailable(int number) const;
    bool ShowDialog(int number);

    // Events; the sender is the control that raises them.
    std::function<void()> OnStartPreview, OnStopPreview, OnChangeDevice, OnChangeCompressor, OnChangeVCapMode, OnChangeACapMode,
        OnDeviceLost, OnAborted, OnFrameRendered;

    // Video devices coming and going. Once watching (Initialize starts it),
    // the control reads the video device list again after each burst of
    // arrivals and removals, lets go of its device when that device is gone
    // (see DeviceLost) and raises OnDevicesChanged when the list changed.
    // False where arrivals and removals cannot be watched (no udev): there
    // RescanDevices does the same on demand.
    bool WatchDevices();
    // Looks at the devices again as an arrival would; handled from the
    // window's messages, not at once.
    void RescanDevices();
    std::function<void()> OnDevicesChanged;

    // The device in use went away: streaming stopped, the device let go of
    // and awaited; no rebuild is tried. ReadConfig gives the configuration
    // it ran with, VideoDeviceName is empty.
    bool DeviceLost() const { return lost_.has_value(); }
    // The display name under which the lost device is back (the same card
    // on the same bus, whatever its node is now); empty while it is not.
    std::string ReturnedDeviceName();
    // Uses the lost device again as it ran before it went (device, format,
    // switches) and starts the preview; false when it is not back.
    bool ResumeLostDevice();
    // What the control's area shows where there is no video: empty, or
    // DeviceDisconnectedText while the device is awaited.
    std::string StatusText() const;

    bool GraphBuilt() const { return graphBuilt_; }
    bool Previewing() const { return previewing_; }
    int MasterStream() const { return masterStream_; }
    // The file of the capture branch, in the control's private folder (see
    // TCaptureFolder; empty before a build). The folder goes at the tear-down.
    const std::string& CaptureFile() const { return captureFile_; }

    // The graph's parts, for the device controls.
    const std::shared_ptr<TCaptureGraphBuilder>& CaptureGraphBuilder() const { return builder_; }
    const std::shared_ptr<TFilterGraph>& FilterGraph() const { return graph_; }
    const std::shared_ptr<IBaseFilter>& VideoCaptureFilter() const { return videoCapture_; }
    const std::shared_ptr<IBaseFilter>& AudioCaptureFilter() const { return audioCapture_; }
    // The preview renderer's frames; none while no preview is built.
    std::shared_ptr<TFrameSlot> PreviewFrames() const;

    // A message posted to the control's window, back on the GUI thread.
    void HandleMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);

protected:
    // The control's window: target of posted messages and owner of the video.
    virtual HWND Window() = 0;
    virtual void ClientSize(int& width, int& height) = 0;
    virtual void Repaint() {}
    // Shows a failure in the box captioned "DirectShow - Capture".
    virtual void ShowCaptureError(const std::string& text) = 0;

    // The window calls this after each change of its size.
    void ResizeVideoWindow();
    // The destruction sequence; the window's destructor calls it first,
    // while the window still exists.
    void Shutdown();

private:
    class TSampleGrabberCB;

    void ReportError(const std::string& text, HRESULT code);
    [[noreturn]] void FailWith(const std::string& text, HRESULT code);
    bool CreateFilters();
    void CreateFiltersOrThrow();
    void ReleaseFilters();
    void BuildOrThrow();
    bool RenderPreview(std::shared_ptr<IUnknown> source);
    void HoldCaptureStream();
    bool AttachVideoWindow();
    void RemoveDownstream(const std::shared_ptr<IBaseFilter>& filter);
    void SetMasterStreamValue(int value);
    void ProcessGraphEvents();
    // An EC_DEVICE_LOST naming filter (0: unnamed) is about the device in use.
    bool LossOfCurrentDevice(std::intptr_t filter);
    // Lets go of the device in use and awaits it; the caller tells of it.
    void LoseDevice();
    void HandleDevicesChanged();
    // After the list was read again: the device in use under its new entry.
    void RepointVideoMoniker();
    void ReportInaccessibleNodes();
    void PostDevicesChanged();
    void StopWatching();
    // The lost device's owner tells of its loss itself (a camera's live view).
    bool LossToldElsewhere() const;
    void DeleteTempCaptureFile();
    bool PrepareCaptureFile();
    void ShowPropertyFrame(const std::shared_ptr<IUnknown>& object);

    std::unique_ptr<TSampleGrabberCB> callback_; // outlives every graph reference

    std::shared_ptr<TFilterGraph> graph_;
    std::shared_ptr<TCaptureGraphBuilder> builder_;
    std::shared_ptr<IMoniker> videoMoniker_, audioMoniker_, videoCompMoniker_, audioCompMoniker_;
    std::shared_ptr<IBaseFilter> videoCapture_, audioCapture_, videoCompressor_, audioCompressor_, dvSplitter_, dvDecoder_;
    std::shared_ptr<IBaseFilter> mux_;
    std::shared_ptr<IFileSinkFilter2> fileSink_;
    std::shared_ptr<IConfigAviMux> muxConfig_;
    std::shared_ptr<ISampleGrabber> grabber_;
    std::shared_ptr<IAMStreamConfig> videoStreamConfig_, audioStreamConfig_;
    std::shared_ptr<IAMVfwCaptureDialogs> vfwCaptureDialogs_;
    std::shared_ptr<IAMVfwCompressDialogs> vfwCompressDialogs_;
    std::shared_ptr<IVideoWindow> videoWindow_;
    std::shared_ptr<IMediaEventEx> mediaEvent_;

    // The device bound to the capture filter, as the catalogue listed it.
    struct TDeviceIdentity {
        std::string FriendlyName, DisplayName, DevicePath, BusInfo;
    };
    struct TLostDevice {
        TDeviceIdentity Device;
        TGraphConfig Config;     // what the control ran with
        bool SeenAbsent = false; // gone from the list since: a reappearance is a return
    };
    TDeviceIdentity device_;
    TVCapMode runningMode_; // the format at the last start of the preview
    std::optional<TLostDevice> lost_;
    std::unique_ptr<TDeviceWatcher> watcher_;
    int providerListener_ = 0; // live views (cameras) coming and going
    std::atomic<bool> changePosted_{false};
    bool lostWhenTold_ = false; // DeviceLost at the last OnDevicesChanged
    std::vector<std::tuple<std::string, std::string, std::string>> toldKeys_; // the video devices then
    std::set<std::string> reportedNodes_; // inaccessible nodes told of

    std::unique_ptr<TCaptureFolder> captureFolder_;
    std::string captureFile_;
    int masterStream_ = -1;
    std::uint16_t dialogs_ = 0;
    bool graphBuilt_ = false;
    bool previewing_ = false;
    bool shutDown_ = false;

    TDVResolution dvResolution_ = dvrDontWorry;
    double frameRate_ = 0;
    std::string captureFileName_;
    std::string tempCaptureFileName_;
};

// The code shown for "%x" in a capture message: upper-case hexadecimal
// without leading zeros. The code of a failed system call adds its words in
// brackets ("... (Device or resource busy: another program may be using the
// video device)"); other texts without "%x" stay as they are.
std::string FormatCaptureError(const std::string& text, HRESULT code);

struct TInaccessibleNode;
// Why a video device node cannot be used: the node, the system's reason,
// and for a denied access what helps (lines joined by CR LF).
std::string InaccessibleNodeText(const TInaccessibleNode& node);

// The index of the mode the device should start in when nothing is stored
// for it (ChooseLiveMode), among the modes of width x height when those are
// given; -1 for none.
int LiveVideoModeIndex(TVideoCaptureCore& control, int width = 0, int height = 0);
