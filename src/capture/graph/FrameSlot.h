#pragma once

#include "capture/graph/VideoFrame.h"

#include <functional>
#include <memory>
#include <atomic>
#include <mutex>

// Figures of one renderer since it was made.
struct TFrameStats {
    std::uint64_t Delivered = 0;   // frames that reached the renderer
    std::uint64_t Shown = 0;       // frames painted
    std::uint64_t Dropped = 0;     // frames replaced by a newer one before the GUI took them
    std::int64_t ConvertCpuNs = 0; // conversion CPU of the delivered frames
    std::int64_t PaintCpuNs = 0;   // painting CPU of the shown frames
    std::int64_t MaxAgeNs = 0;     // longest time from arrival to paint
    std::int64_t SumAgeNs = 0;
    std::int64_t MaxLagNs = 0;     // longest time a newer frame waited while an older one was painted
};

// The hand-over of frames from the streaming thread to the GUI thread: only
// the newest frame is kept, and the GUI is told once until it takes it, so
// nothing queues up while the GUI is busy.
class TFrameSlot {
public:
    // GUI thread. Called (from the streaming thread) when a frame waits and
    // the GUI has taken the one before; must only post, never wait.
    void SetListener(std::function<void()> listener);

    // Streaming thread.
    void Push(std::shared_ptr<const TVideoFrame> frame);

    // GUI thread: the waiting frame (none when nothing new came); the next
    // frame pushed tells the listener again.
    std::shared_ptr<const TVideoFrame> Take();
    // The newest frame pushed, whether taken or not.
    std::shared_ptr<const TVideoFrame> Latest() const;

    // Whether frames are wanted at all: a hidden video wants none, so nothing
    // is converted for it. Set by the GUI, read by the streaming thread.
    void SetWanted(bool wanted) { wanted_ = wanted; }
    bool Wanted() const { return wanted_; }

    // GUI thread, after painting frame: counts it as shown.
    void RecordShown(const TVideoFrame& frame, std::int64_t paintedNs, std::int64_t paintCpuNs);
    TFrameStats Stats() const;

private:
    mutable std::mutex lock_;
    std::function<void()> listener_;
    std::shared_ptr<const TVideoFrame> waiting_;
    std::shared_ptr<const TVideoFrame> latest_;
    bool told_ = false;
    TFrameStats stats_;
    std::atomic<bool> wanted_{true};
};
