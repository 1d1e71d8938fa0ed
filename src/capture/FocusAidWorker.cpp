/*
 * Measures frames on one thread fed through a single-slot mailbox. Submit overwrites frame_,
 * settings_ and revision_ under lock_. Run takes them, measures outside the lock, and stores the
 * result in done_. The listener is called once per untaken result: told_ guards this, and Take
 * clears it. busy_ and idle_ let WaitIdle block until the slot is empty and no measurement is
 * running. Result objects come from a small pool and are recycled once only the pool holds them.
 */
#include "capture/FocusAidWorker.h"

#include <algorithm>
#include <exception>

TFocusAidWorker::TFocusAidWorker(std::function<void()> listener) : listener_(std::move(listener))
{
    // The thread is started in the body, after every member is initialised, because Run reads them
    // at once.
    thread_ = std::thread([this] { Run(); });
}

TFocusAidWorker::~TFocusAidWorker()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // stop_ is set under the lock, so Run cannot check its wait predicate and then miss the
        // notification.
        stop_ = true;
    }
    wake_.notify_all();
    // The join waits for a measurement in progress to finish. A frame still waiting is dropped,
    // not measured.
    thread_.join();
}

void TFocusAidWorker::Submit(std::shared_ptr<const TVideoFrame> frame, const TFocusAidSettings& settings,
                             std::uint64_t revision)
{
    if (!frame)
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++stats_.Submitted;
        // A frame still in the slot counts as skipped. For example, three submits before the
        // thread wakes give Submitted 3 and Skipped 2.
        if (frame_)
            ++stats_.Skipped;
        frame_ = std::move(frame);
        settings_ = settings;
        revision_ = revision;
    }
    wake_.notify_one();
}

std::shared_ptr<const TFocusAidResult> TFocusAidWorker::Take()
{
    std::lock_guard<std::mutex> guard(lock_);
    told_ = false;
    // Moving out empties done_, so a second Take returns null until a new result arrives.
    return std::move(done_);
}

TFocusAidWorkerStats TFocusAidWorker::Stats() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return stats_;
}

std::string TFocusAidWorker::LastError() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return lastError_;
}

bool TFocusAidWorker::WaitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(lock_);
    return idle_.wait_for(guard, timeout, [this] { return !frame_ && !busy_; });
}

std::shared_ptr<TFocusAidResult> TFocusAidWorker::FreeResult()
{
    // A use count of 1 means only the pool still holds the object: the GUI has let go of it and
    // done_ no longer refers to it.
    for (const std::shared_ptr<TFocusAidResult>& r : results_)
        if (r.use_count() == 1)
            return r;
    // Held at most: the GUI's current one, one waiting, the one measured.
    if (results_.size() < 4) {
        results_.push_back(std::make_shared<TFocusAidResult>());
        return results_.back();
    }
    // Past four pooled objects, a one-off object is returned and not kept.
    return std::make_shared<TFocusAidResult>();
}

void TFocusAidWorker::Run()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stop_ || frame_; });
        // stop_ is checked before frame_, so a pending frame is dropped on shutdown.
        if (stop_)
            return;
        // Moving the frame out empties the slot, so a Submit during the measurement is not counted
        // as skipped.
        std::shared_ptr<const TVideoFrame> frame = std::move(frame_);
        const TFocusAidSettings settings = settings_;
        const std::uint64_t revision = revision_;
        busy_ = true;
        // Measuring unlocked keeps Submit and Take from blocking the GUI thread.
        guard.unlock();

        const std::int64_t cpu0 = ThreadCpuNs();
        std::shared_ptr<TFocusAidResult> result = FreeResult();
        std::string error;
        try {
            const TFrameView view{frame->Pixels.get(), frame->Width, frame->Height, frame->Stride, frame->BytesPerPixel};
            MeasureFocusAid(view, settings, *result);
            result->Sequence = frame->Sequence;
            result->Revision = revision;
        } catch (const std::exception& e) {
            error = e.what();
            // A failed measurement yields no result, so done_ keeps the previous one.
            result.reset();
        }
        frame.reset(); // back to the pool before anyone waits on us
        const std::int64_t cpu = ThreadCpuNs() - cpu0;

        guard.lock();
        busy_ = false;
        stats_.CpuNs += cpu;
        bool tell = false;
        if (result) {
            ++stats_.Measured;
            // Replacing done_ drops an older result that was never taken.
            done_ = std::move(result);
            tell = !told_;
            told_ = true;
        } else {
            ++stats_.Failed;
            lastError_ = error;
        }
        // Waiters are woken only if no new frame arrived while measuring.
        if (!frame_)
            idle_.notify_all();
        if (tell && listener_) {
            // Posting only; the lock keeps the owner from going while we tell it.
            listener_();
        }
    }
}
