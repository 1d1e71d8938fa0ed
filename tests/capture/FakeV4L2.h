#pragma once

#include "FakeV4L2Frames.h"
#include "capture/v4l2/V4L2Io.h"

#include <linux/videodev2.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A stand-in for the kernel's V4L2 devices, answering the ioctls as the V4L2
// documentation and the videobuf2 core define them: capabilities, format, size
// and interval enumeration (single- and multi-planar), formats adjusted to what
// the device has, mmap buffers owned by the descriptor that requested them,
// QBUF/DQBUF (EAGAIN while no frame is ready, or waiting on a blocking
// descriptor), STREAMON/OFF, inputs, standards, controls with control events.
// Frames are made ready by the test, or come by themselves at the frame rate
// (AutoFrames). A device can be unplugged mid-stream (ENODEV, or POLLERR from
// poll), leaves the node list, and can be plugged in again under a new node;
// arrivals and removals reach device monitors as udev's would.
//
// FakeV4L2Personalities.h sets nodes up as particular kernel drivers do.
class TFakeV4L2 final : public TV4L2Io {
public:
    struct TFormat {
        std::uint32_t PixelFormat = V4L2_PIX_FMT_YUYV;
        std::vector<std::pair<int, int>> Sizes;     // discrete sizes
        bool Stepwise = false;                       // else Sizes
        v4l2_frmsize_stepwise Steps{};
        std::vector<int> Fps{30, 25};                // discrete rates (numerator 1)
        std::map<std::pair<int, int>, std::vector<int>> FpsBySize; // where a size's rates differ from Fps
        std::string Description;                     // the driver's, where the kernel core has no name
        const std::vector<int>& RatesAt(int width, int height) const;
    };
    struct TInput {
        std::string Name;
        std::uint32_t Type = V4L2_INPUT_TYPE_CAMERA;
        v4l2_std_id Std = 0;
    };
    struct TControl {
        TControl(std::int32_t min = 0, std::int32_t max = 255, std::int32_t step = 1, std::int32_t def = 128, std::int32_t value = 128)
            : Min(min), Max(max), Step(step), Default(def), Value(value)
        {
        }
        std::int32_t Min, Max, Step, Default, Value;
        std::uint32_t Type = V4L2_CTRL_TYPE_INTEGER;
        std::string Name;
        std::uint32_t Flags = 0;
        std::map<std::uint32_t, std::string> Menu;        // items of a menu by index
        std::map<std::uint32_t, std::int64_t> IntegerMenu; // items of an integer menu by index
        // Inactive while control Master is not at MasterManual (an automatic mode on).
        std::uint32_t Master = 0;
        std::int32_t MasterManual = 0;
    };
    // A buffer of the queue: memory that the device and every mapping share.
    struct TBuffer {
        int Memory = -1;             // memfd
        std::uint8_t* Data = nullptr; // the device's own mapping
        std::size_t Size = 0;
        std::uint32_t Offset = 0;    // mmap cookie
        bool Mapped = false;
    };
    struct TNode {
        std::string Path;
        std::string Card;
        std::string Driver = "fake";
        std::string BusInfo;          // empty: "fake:" and the path
        std::uint32_t Caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        std::vector<TFormat> Formats;
        std::vector<TInput> Inputs;
        std::vector<v4l2_std_id> Standards;
        std::map<std::uint32_t, TControl> Controls;
        bool HasTryFmt = true;
        // A TV tuner (units of 62.5 kHz, or of 62.5 Hz with TunerLow).
        bool Tuner = false;
        bool TunerLow = false;
        std::uint32_t RangeLow = 0, RangeHigh = 0, Frequency = 0;

        // How a particular driver answers (the defaults are the fake's own ways).
        int OpenError = 0;                // errno every open fails with (EACCES: not in group video)
        bool EnumFrameSizes = true;       // ENUM_FRAMESIZES and ENUM_FRAMEINTERVALS answered, else ENOTTY
        bool FrameRates = true;           // G_PARM/S_PARM answered, else ENOTTY
        v4l2_std_id TvNorms = 0;          // set: standards as the kernel core enumerates and filters them
        bool SizeFollowsStd = false;      // 720 wide, 480 lines for 525-line standards, else 576
        bool StdBusyWhileBuffers = false; // S_STD to another standard: EBUSY while buffers exist
        bool InputBusyWhileBuffers = false;
        bool StdIoctls = true;            // ENUMSTD, G_STD, S_STD answered, else ENOTTY (a webcam's driver has none)
        v4l2_std_id SignalStd = 0;        // what QUERYSTD detects (0: no QUERYSTD)
        bool ClampControls = false;       // out-of-range integers clamped, not ERANGE
        bool ControlEvents = false;       // V4L2_EVENT_CTRL subscriptions
        bool PollErrWhenIdle = false;     // poll for input on a queue not streaming: POLLERR, as videobuf2
        bool Selection = false;           // G_SELECTION of the crop default and bounds
        std::uint32_t Field = V4L2_FIELD_NONE;
        std::uint32_t Colorspace = 0;
        std::uint32_t MinBuffers = 1, MaxBuffers = 8;
        bool Bars = false;                // frames in bars around their mean, else flat
        std::size_t JpegPadding = 0;      // zero bytes before EOI in made JPEG frames
        int CutShortEvery = 0;            // every n-th made JPEG frame ends early (bytesused < its size)
        bool AutoFrames = false;          // frames come at the frame rate by themselves

        // State
        std::uint32_t PixelFormat = 0;
        int Width = 0, Height = 0;
        int Fps = 30;
        int Input = 0;
        v4l2_std_id Std = 0;
        std::vector<TBuffer> Buffers;
        std::set<std::uint32_t> Queued;
        int Owner = -1;               // the descriptor that holds the buffers
        bool Streaming = false;
        int ReadyFrames = 0;
        int EagainBursts = 0;     // DQBUF answers EAGAIN this many times first
        bool Unplugged = false;
        bool PollError = false;   // unplugging shows as POLLERR rather than ENODEV
        bool ShortFrames = false; // bytesused below the image size
        std::uint32_t Sequence = 0;
        std::vector<std::uint8_t> JpegFrame; // MJPEG frames send these bytes; empty: made ones
        int SetFormatCalls = 0;
        std::vector<int> InputsSelected; // every S_INPUT, in order
        int OpenCount = 0;               // descriptors open on this node
        std::chrono::steady_clock::time_point StreamStart;
        std::int64_t FramesDue = 0;
    };

    TFakeV4L2() = default;
    ~TFakeV4L2() override;
    TFakeV4L2(const TFakeV4L2&) = delete;
    TFakeV4L2& operator=(const TFakeV4L2&) = delete;

    // A capture node with one YUYV format of the given sizes; adjust the node after.
    TNode& AddNode(const std::string& path, const std::string& card);
    // The node at path now plugged in (else the last one that was there).
    TNode& Node(const std::string& path);
    // The lowest /dev/videoN free, as the kernel numbers a new device: a node
    // unplugged keeps its number while a descriptor holds it.
    std::string NextNodePath();

    // Test controls, from any thread.
    void MakeFramesReady(const std::string& path, int count);
    // Unplugs the node: it leaves the node list, device monitors hear of it, and
    // its open descriptors answer ENODEV (or POLLERR from poll).
    void Unplug(const std::string& path, bool asPollError);
    // Plugs an unplugged device in again, as a new node with the same card, bus
    // and settings of a freshly plugged device; returns its path.
    std::string Replug(const std::string& path);
    // Another program streams from the node: its buffers exist, so REQBUFS,
    // S_FMT and (where the driver says so) S_STD and S_INPUT answer EBUSY.
    void HoldByAnotherProgram(const std::string& path);
    void SetShortFrames(const std::string& path, bool shortFrames);
    int ReadyFrames(const std::string& path);
    bool Streaming(const std::string& path);
    // Descriptors open on every node that had path (a lost device is released when 0).
    int OpenDescriptors(const std::string& path);

    std::vector<std::string> DeviceNodes() override;
    int Open(const std::string& path) override;
    void Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Mmap(int fd, std::size_t length, std::int64_t offset) override;
    void Munmap(void* address, std::size_t length) override;
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
    int OpenDeviceMonitor() override;
    std::vector<TDeviceEvent> ReadDeviceEvents(int monitor) override;
    void CloseDeviceMonitor(int monitor) override;

    // As open(2) with its flags: O_NONBLOCK or not. A descriptor, or -errno.
    int OpenWithFlags(const std::string& path, int flags);
    // As mmap(2) of a device buffer: the mapping, or MAP_FAILED with errno set.
    void* MapBuffer(int fd, void* address, std::size_t length, int prot, int flags, std::int64_t offset);
    bool IsDevice(int fd);
    // The node of a path or descriptor, or -1: what stat(2) tells of it.
    int NodeNumber(const std::string& path);
    int NodeNumberOfFd(int fd);

    // The Y value of frame n (U and V are 128): what a test expects to see.
    static std::uint8_t FrameLuma(std::uint32_t sequence) { return FakeFrameLuma(sequence); }

private:
    struct TFile {
        TNode* Node = nullptr;
        std::map<std::uint32_t, std::uint32_t> ControlSubscriptions; // id -> flags
        std::deque<v4l2_event> Events;
        std::uint32_t EventSequence = 0;
        int Priority = V4L2_PRIORITY_DEFAULT;
    };

    TNode* LiveNode(const std::string& path);
    TFile* FileOf(int fd);
    int IoctlLocked(int fd, TFile& file, unsigned long request, void* arg);
    int ControlIoctl(int fd, TFile& file, unsigned long request, void* arg);
    int BufferIoctl(int fd, TFile& file, unsigned long request, void* arg);
    int StdIoctl(TFile& file, unsigned long request, void* arg);
    bool Outranked(const TFile& file) const;
    int SetControl(int fd, TNode& node, std::uint32_t id, std::int32_t value, bool apply);
    void ControlChanged(int fd, TNode& node, std::uint32_t id, std::uint32_t changes);
    void QueueControlEvent(int fd, TFile& file, std::uint32_t id, std::uint32_t changes);
    std::uint32_t ControlFlags(const TNode& node, const TControl& control) const;
    void Signal(TNode& node);
    void Notify(bool added, const std::string& path);
    void Adjust(const TNode& node, v4l2_pix_format& pix) const;
    std::size_t ImageSize(const TNode& node) const;
    std::uint32_t BufferType(const TNode& node) const;
    void FreeBuffers(TNode& node);
    int AllocateBuffers(TNode& node, std::uint32_t count);
    void Tick(TNode& node);
    std::int64_t MsToNextFrame(const TNode& node) const;
    bool FrameReady(TNode& node);
    int DequeueLocked(TNode& node, v4l2_buffer& b);

    std::mutex lock_;
    std::vector<std::unique_ptr<TNode>> nodes_;
    std::map<int, TFile> fds_;                               // fake descriptors are eventfds, so poll can wait on them
    std::map<int, std::deque<TDeviceEvent>> monitors_;       // eventfds too
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::vector<std::uint8_t>> jpegs_; // made frames by size and luma
    std::map<const TNode*, TNode> powerOn_;                  // each node as it was first opened
};

// Installs a fake for the life of the object.
class TScopedFakeV4L2 {
public:
    TScopedFakeV4L2() : fake_(std::make_shared<TFakeV4L2>()), old_(SetV4L2Io(fake_)) {}
    ~TScopedFakeV4L2() { SetV4L2Io(old_); }
    TFakeV4L2& operator*() { return *fake_; }
    TFakeV4L2* operator->() { return fake_.get(); }

private:
    std::shared_ptr<TFakeV4L2> fake_;
    std::shared_ptr<TV4L2Io> old_;
};

// The standards the kernel core lists for a device's norms, in its order and
// with its names (v4l2-ioctl.c, v4l_video_std_enumstd).
std::vector<std::pair<v4l2_std_id, std::string>> KernelStandards(v4l2_std_id norms);
