#pragma once

#include "capture/v4l2/V4L2Io.h"

#include <linux/videodev2.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A stand-in for the kernel's V4L2 devices, answering the ioctls as the V4L2
// documentation defines them: capabilities, format, size and interval
// enumeration, formats adjusted to what the device has, mmap buffers with
// QBUF/DQBUF (EAGAIN while no frame is ready), STREAMON/OFF, inputs,
// standards and controls. Frames are made ready by the test; a device can be
// unplugged mid-stream (ENODEV, or POLLERR from poll).
class TFakeV4L2 final : public TV4L2Io {
public:
    struct TFormat {
        std::uint32_t PixelFormat = V4L2_PIX_FMT_YUYV;
        std::vector<std::pair<int, int>> Sizes;     // discrete sizes
        bool Stepwise = false;                       // else Sizes
        v4l2_frmsize_stepwise Steps{};
        std::vector<int> Fps{30, 25};                // discrete rates (numerator 1)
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
    };
    struct TNode {
        std::string Path;
        std::string Card;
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
        // State
        std::uint32_t PixelFormat = 0;
        int Width = 0, Height = 0;
        int Fps = 30;
        int Input = 0;
        v4l2_std_id Std = 0;
        std::vector<std::vector<std::uint8_t>> Buffers;
        std::set<std::uint32_t> Queued;
        bool Streaming = false;
        int ReadyFrames = 0;
        int EagainBursts = 0;     // DQBUF answers EAGAIN this many times first
        bool Unplugged = false;
        bool PollError = false;   // unplugging shows as POLLERR rather than ENODEV
        bool ShortFrames = false; // bytesused below the image size
        std::uint32_t Sequence = 0;
        std::vector<std::uint8_t> JpegFrame; // MJPEG frames send these bytes
        int SetFormatCalls = 0;
        std::vector<int> InputsSelected; // every S_INPUT, in order
    };

    TFakeV4L2() = default;
    ~TFakeV4L2() override;

    // A capture node with one YUYV format of the given sizes; adjust the node after.
    TNode& AddNode(const std::string& path, const std::string& card);
    TNode& Node(const std::string& path);

    // Test controls, from any thread.
    void MakeFramesReady(const std::string& path, int count);
    void Unplug(const std::string& path, bool asPollError);
    void SetShortFrames(const std::string& path, bool shortFrames);
    int ReadyFrames(const std::string& path);
    bool Streaming(const std::string& path);

    std::vector<std::string> DeviceNodes() override;
    int Open(const std::string& path) override;
    void Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Mmap(int fd, std::size_t length, std::int64_t offset) override;
    void Munmap(void*, std::size_t) override {}
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;

    // The Y value of frame n (U and V are 128): what a test expects to see.
    static std::uint8_t FrameLuma(std::uint32_t sequence) { return static_cast<std::uint8_t>(40 + (sequence * 16) % 180); }

private:
    TNode* NodeOfFd(int fd);
    int IoctlLocked(TNode& node, unsigned long request, void* arg);
    void Signal(TNode& node);
    void Adjust(TNode& node, v4l2_pix_format& pix) const;
    std::size_t ImageSize(const TNode& node) const;

    std::mutex lock_;
    std::vector<std::unique_ptr<TNode>> nodes_;
    std::map<int, TNode*> fds_; // fake descriptors are eventfds, so poll can wait on them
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
