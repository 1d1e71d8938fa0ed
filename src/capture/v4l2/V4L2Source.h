#pragma once

#include "capture/graph/CaptureSource.h"
#include "capture/graph/DeviceCrossbar.h"
#include "capture/graph/DeviceTuner.h"
#include "capture/v4l2/V4L2Io.h"

#include <atomic>
#include <map>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct v4l2_buffer;
struct v4l2_format;
struct v4l2_plane;

class TV4L2ControlWriter;

// One size of one pixel format a device offers, with its frame intervals.
struct TV4L2Capability {
    std::uint32_t PixelFormat = 0;
    int Width = 0, Height = 0;
    std::vector<std::int64_t> Intervals; // discrete intervals, fastest first (100 ns)
    std::int64_t MinInterval = 0, MaxInterval = 0;
};

// A V4L2 video capture device as a capture filter. Stream capabilities come
// from the format, size and interval enumerations (step-wise sizes become
// the usual sizes inside the range); inputs make the crossbar, standards the
// analogue decoder, a TV card's first tuner the TV tuner, the brightness,
// contrast, hue and saturation controls the picture controls, and every
// control the device has the generic controls. A device named "USB 2.0"
// (cheap capture sticks) with analogue standards and inputs offers its
// standard and input only on its own page; a webcam of that name is a
// device like any other.
// Only formats the preview can show are offered (PixelFormatShown); a node
// with only the multi-planar API is used with its single-plane formats.
// Frames stream from mmap buffers on one thread; a device that goes away
// raises EC_DEVICE_LOST and is let go of (Disassociate) by the control.
class TV4L2Source final : public TCaptureSource,
                          public IUpstreamParts,
                          public IAMAnalogVideoDecoder,
                          public IAMVideoProcAmp,
                          public IDeviceControls,
                          public IUsb2CaptureSettings,
                          public ISpecifyPropertyPages,
                          public IAMDeviceRemoval {
public:
    // Opens the device node and reads what it offers; fails for a node that
    // is no streaming video capture device.
    static HRESULT Open(const std::string& path, std::shared_ptr<IBaseFilter>& filter);
    TV4L2Source(std::shared_ptr<TV4L2Io> io, int fd, std::string card, bool timePerFrame, std::string busInfo = {});
    ~TV4L2Source() override;

    TGuid ClassId() const override;
    std::string DefaultName() const override { return card_; }
    bool Offers(const std::type_info& type) const override;

    HRESULT DeviceGetFormat(TMediaType& mt) override;
    HRESULT DeviceSetFormat(const TMediaType& mt) override;
    int DeviceCapabilityCount() override { return static_cast<int>(caps_.size()); }
    HRESULT DeviceCapability(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps, AUDIO_STREAM_CONFIG_CAPS* audioCaps) override;
    HRESULT DeviceFrameIntervals(int index, std::vector<std::int64_t>& intervals) override;

    // The device's inputs as a crossbar; none without inputs.
    std::shared_ptr<IAMCrossbar> Crossbar();
    std::vector<std::shared_ptr<IUnknown>> UpstreamParts() override;

    HRESULT get_AvailableTVFormats(long& standards) override;
    HRESULT put_TVFormat(long standard) override;
    HRESULT get_TVFormat(long& standard) override;

    HRESULT GetRange(long property, long& min, long& max, long& step, long& defaultValue, long& capsFlags) override;
    HRESULT Set(long property, long value, long flags) override;
    HRESULT Get(long property, long& value, long& flags) override;

    HRESULT GetControls(std::vector<TDeviceControl>& controls) override;
    HRESULT GetControlValue(std::uint32_t id, std::int64_t& value) override;
    // Values go to the device on a thread of their own (TV4L2ControlWriter).
    HRESULT SetControlValue(std::uint32_t id, std::int64_t value) override;
    HRESULT SetControlListener(TDeviceControlListener listener) override;
    // Waits until every control value asked for has reached the device.
    void FlushControls();

    HRESULT GetVideoSettings(bool& ntsc, bool& sVideo) override;
    HRESULT SetVideoSettings(bool ntsc, bool sVideo) override;

    HRESULT GetPages(std::vector<TGuid>& pages) override;

    HRESULT DeviceInfo(std::string& busInfo) override;
    HRESULT Removed() override;
    HRESULT Disassociate() override;

protected:
    HRESULT OnRun() override;
    HRESULT OnStop() override;

private:
    struct TControl {
        long Min = 0, Max = 0, Step = 0, Default = 0;
    };
    struct TBuffer {
        void* Start = nullptr;
        std::size_t Length = 0;
    };

    // caps: what the node said of itself when opened.
    void Enumerate(std::uint32_t caps);
    void EnumerateTuner();
    bool HasControls() const;
    std::vector<TGuid> PageClasses() const;
    HRESULT SelectInput(int input);
    HRESULT SelectStandard(std::uint64_t standard); // a v4l2_std_id
    HRESULT CurrentInput(int& input);
    // change: the ioctl, answering 0 or -errno; setting: what it sets, for
    // the message (kSettingStandard, kSettingInput).
    HRESULT ChangeAnalogue(int setting, const std::function<int()>& change);
    // Starts the stream again after a change; a failure reaches the graph.
    void RestartStream();
    // An event from the GUI thread's side, whatever the stream does.
    void ReportToGraph(long code, std::intptr_t param1, std::intptr_t param2);
    void EnumerateSizes(std::uint32_t pixelFormat);
    void ProbeSizes(std::uint32_t pixelFormat);
    // The device's FourCC for a subtype (and size) it offers.
    std::uint32_t DevicePixelFormat(const TGuid& subtype, int width, int height) const;
    // Sets a mode of its own choice when the device is in one not offered.
    void LeaveUnshownFormat();
    void AddCapability(std::uint32_t pixelFormat, int width, int height);
    void ReleaseBuffers();
    // A buffer of the node's API (with its one plane for the multi-planar API).
    void PrepareBuffer(v4l2_buffer& buf, v4l2_plane& plane) const;
    // G_FMT, TRY_FMT and S_FMT with the single-plane format whichever API the
    // node has; formats of more than one memory plane are refused (-EINVAL).
    int FormatIoctl(unsigned long request, v4l2_format& f);
    // The stream: buffers made and queued here, started, run and stopped on
    // its own thread, which gives the buffers back when told to stop.
    HRESULT StartStream();
    void StreamThread();
    void StreamLoop();
    // Tells the stream to stop, without waiting.
    void StopStream();
    // Tells it to stop and waits until the device has its buffers back.
    void WaitStreamEnded();
    // Hides the base's: a stream told to stop reports nothing more, so no
    // event of it can reach a graph built after it.
    void NotifyGraph(long code, std::intptr_t param1 = 0);
    void NotifyDeviceLost();

    const std::shared_ptr<TV4L2Io> io_;
    int fd_; // -1 once the device is let go of
    const std::string card_;
    const bool timePerFrame_;
    const std::string busInfo_;
    std::uint32_t bufType_ = 1; // V4L2_BUF_TYPE_VIDEO_CAPTURE, or _MPLANE for a node with only that API
    std::vector<TV4L2Capability> caps_;
    // Named "USB 2.0" and with analogue standards and inputs.
    bool usb2_ = false;
    std::vector<TDeviceCrossbar::TInput> inputs_;
    std::unique_ptr<TDeviceCrossbar> crossbar_;
    std::unique_ptr<TDeviceTuner> tuner_;
    long standards_ = 0;
    std::optional<TControl> controls_[4];
    std::map<std::uint32_t, std::pair<std::int64_t, std::int64_t>> valueRanges_; // of the controls listed, by id
    std::unique_ptr<TV4L2ControlWriter> controlWriter_;

    std::vector<TBuffer> buffers_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::ptrdiff_t bytesPerLine_ = 0;
    std::uint32_t streamWidth_ = 0, streamHeight_ = 0; // the size the stream was started at
    std::atomic<bool> lost_{false};
    bool running_ = false; // the graph runs the filter (GUI thread)
    bool sizeChangeReported_ = false; // stopped for a new size; the graph is told
    std::mutex notifyLock_;
    bool streamStopped_ = true;
};

// Appends the monikers of the V4L2 video capture devices (metadata and
// output nodes are passed over) when category is the video input category.
// Their property bags hold "FriendlyName" (the card), "DevicePath" (the
// node) and "BusInfo" (where the device sits, which stays the same when it
// comes back under another node).
void EnumerateV4L2Devices(const TGuid& category, std::vector<std::shared_ptr<IMoniker>>& monikers);

// A device node the last enumeration could not open, and why (an errno
// value). Nodes that vanished while it ran are not among them.
struct TInaccessibleNode {
    std::string Path;
    int Error = 0;
};
std::vector<TInaccessibleNode> InaccessibleVideoNodes();
