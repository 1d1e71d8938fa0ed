/*
 * Keeps only the newest pushed frame, under one mutex, for the GUI thread to take, along with the
 * renderer's running figures. Push tells the listener once, and Take makes it tell again.
 */
#include "capture/graph/FrameSlot.h"

#include <algorithm>

void TFrameSlot::SetListener(std::function<void()> listener)
{
    std::lock_guard guard(lock_);
    listener_ = std::move(listener);
    // Clearing told_ lets the next Push reach the new listener even when a frame already waits
    // untaken.
    told_ = false;
}

void TFrameSlot::Push(std::shared_ptr<const TVideoFrame> frame)
{
    if (!frame)
        return;
    std::lock_guard guard(lock_);
    ++stats_.Delivered;
    stats_.ConvertCpuNs += frame->ConvertCpuNs;
    if (waiting_)
        ++stats_.Dropped;
    waiting_ = frame;
    latest_ = std::move(frame);
    // The listener runs with lock_ held, so calling back into this slot from it would deadlock.
    if (!told_ && listener_) {
        told_ = true;
        listener_();
    }
}

std::shared_ptr<const TVideoFrame> TFrameSlot::Take()
{
    std::lock_guard guard(lock_);
    told_ = false;
    // Moving leaves waiting_ empty, so a second Take returns none until the next Push.
    return std::move(waiting_);
}

std::shared_ptr<const TVideoFrame> TFrameSlot::Latest() const
{
    std::lock_guard guard(lock_);
    return latest_;
}

void TFrameSlot::RecordShown(const TVideoFrame& frame, std::int64_t paintedNs, std::int64_t paintCpuNs)
{
    std::lock_guard guard(lock_);
    ++stats_.Shown;
    stats_.PaintCpuNs += paintCpuNs;
    const std::int64_t age = std::max<std::int64_t>(0, paintedNs - frame.ArrivalNs);
    stats_.SumAgeNs += age;
    stats_.MaxAgeNs = std::max(stats_.MaxAgeNs, age);
    if (waiting_ && waiting_->Sequence > frame.Sequence)
        stats_.MaxLagNs = std::max(stats_.MaxLagNs, paintedNs - waiting_->ArrivalNs);
}

TFrameStats TFrameSlot::Stats() const
{
    std::lock_guard guard(lock_);
    return stats_;
}
