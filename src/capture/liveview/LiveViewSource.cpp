/*
 * Runs a live-view device as two threads sharing one mutex and one condition variable. Pull takes
 * JPEG frames from the provider and keeps only the newest in waiting_, and Pass takes that frame
 * and delivers it downstream. OnRun checks the device, joins any earlier threads through Halt,
 * resets the flags and starts both threads. OnStop, Disassociate and the destructor all end
 * through Halt. A frame size change read from a JPEG header is reported to the graph instead of
 * being delivered, and provider loss ends the stream with a device-lost notice.
 */
#include "capture/liveview/LiveViewSource.h"

#include "capture/graph/HResult.h"
#include "capture/graph/MjpegDecoder.h"
#include "capture/graph/Uuids.h"
#include "capture/graph/VideoFrame.h"

#include <cerrno>
#include <chrono>

namespace {
constexpr TGuid kLiveViewClass{0x4B56454C, 0x0003, 0x4B56, {0x8A, 0x56, 0x4B, 0x41, 0x56, 0x45, 0x4C, 0x4F}};
// A side the converter would refuse is not offered either.
constexpr int kMaxSide = 16384;
} // namespace

// The size is read once here. A provider that does not know it leaves 0x0, and the format calls
// and OnRun then report not connected.
TLiveViewSource::TLiveViewSource(std::shared_ptr<IFrameProvider> provider)
    : TCaptureSource(PIN_CATEGORY_CAPTURE, "Capture"), provider_(std::move(provider)), name_(provider_->Name())
{
    int w = 0, h = 0;
    provider_->FrameSize(w, h);
    width_ = w;
    height_ = h;
}

TLiveViewSource::~TLiveViewSource()
{
    Halt();
}

TGuid TLiveViewSource::ClassId() const
{
    return kLiveViewClass;
}

TMediaType TLiveViewSource::Mode() const
{
    return MakeVideoType(MEDIASUBTYPE_MJPG, width_, height_, 24, kInterval);
}

HRESULT TLiveViewSource::DeviceGetFormat(TMediaType& mt)
{
    if (width_ <= 0 || height_ <= 0)
        return VFW_E_NOT_CONNECTED;
    mt = Mode();
    return S_OK;
}

HRESULT TLiveViewSource::DeviceSetFormat(const TMediaType& mt)
{
    // The camera decides its size: only the one mode (at any frame rate).
    return SameVideoShape(Mode(), mt) ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

HRESULT TLiveViewSource::DeviceCapability(int index, TMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* videoCaps, AUDIO_STREAM_CONFIG_CAPS*)
{
    if (index != 0)
        return S_FALSE;
    mt = Mode();
    if (videoCaps) {
        *videoCaps = VIDEO_STREAM_CONFIG_CAPS();
        videoCaps->guid = mt.formattype;
        // Input, minimum and maximum are all the one size, so no other size can be chosen.
        videoCaps->InputWidth = videoCaps->MinOutputWidth = videoCaps->MaxOutputWidth = width_;
        videoCaps->InputHeight = videoCaps->MinOutputHeight = videoCaps->MaxOutputHeight = height_;
        videoCaps->MinFrameInterval = videoCaps->MaxFrameInterval = kInterval;
    }
    return S_OK;
}

HRESULT TLiveViewSource::DeviceFrameIntervals(int, std::vector<std::int64_t>& intervals)
{
    intervals = {kInterval};
    return S_OK;
}

HRESULT TLiveViewSource::DeviceInfo(std::string& busInfo)
{
    busInfo = provider_->Identity();
    return S_OK;
}

HRESULT TLiveViewSource::Removed()
{
    // Removed once the provider returned Gone, or once it is no longer registered.
    return gone_ || !FrameProviderRegistered(provider_.get()) ? S_OK : S_FALSE;
}

HRESULT TLiveViewSource::Disassociate()
{
    Halt();
    return S_OK;
}

TLiveViewStats TLiveViewSource::Stats() const
{
    std::lock_guard guard(lock_);
    return stats_;
}

HRESULT TLiveViewSource::OnRun()
{
    // A lost device fails with ENODEV before any thread starts.
    if (Removed() == S_OK)
        return HResultFromErrno(ENODEV);
    if (width_ <= 0 || height_ <= 0)
        return VFW_E_NOT_CONNECTED;
    // Joins the threads of an earlier run before the flags are reset, so no old thread sees the
    // new state.
    Halt();
    {
        std::lock_guard guard(lock_);
        stop_ = false;
        pullerDone_ = false;
        hasWaiting_ = false;
    }
    // Both threads use this object; Halt in the destructor joins them before its members go away.
    puller_ = std::thread([this] { Pull(); });
    passer_ = std::thread([this] { Pass(); });
    return S_OK;
}

HRESULT TLiveViewSource::OnStop()
{
    Halt();
    return S_OK;
}

void TLiveViewSource::Halt()
{
    {
        std::lock_guard guard(lock_);
        // Set under the lock, so a thread cannot miss it between its check and its wait.
        stop_ = true;
    }
    wake_.notify_all();
    // Only a stream of this filter's own: another filter of the same
    // device (a dialog's) must not disturb one that runs.
    if (puller_.joinable()) {
        // Interrupt makes a waiting Start or NextFrame return, so the join cannot hang on the
        // provider.
        provider_->Interrupt();
        puller_.join();
    }
    if (passer_.joinable())
        passer_.join();
}

void TLiveViewSource::Pull()
{
    const auto stopping = [this] {
        std::lock_guard guard(lock_);
        return stop_;
    };
    const auto finish = [this] {
        {
            std::lock_guard guard(lock_);
            pullerDone_ = true;
        }
        wake_.notify_all();
    };
    try {
        std::string reason;
        // A failed start is reported only when it was not a stop: as device loss if removed,
        // otherwise as a stream error.
        if (!provider_->Start(reason)) {
            if (!stopping()) {
                if (Removed() == S_OK)
                    NotifyDeviceLost();
                else if (IMediaEventSink* sink = EventSink())
                    sink->Notify(EC_STREAM_ERROR_STOPPED, E_FAIL, 0);
            }
            // Wakes the passer, which finds pullerDone_ with no frame waiting and returns.
            finish();
            return;
        }
        TMjpegDecoder header;
        std::vector<std::uint8_t> frame;
        while (!stopping()) {
            const IFrameProvider::TResult result = provider_->NextFrame(frame);
            if (result == IFrameProvider::TResult::Gone) {
                // Set before notifying, so Removed already answers S_OK to anyone told of the
                // loss.
                gone_ = true;
                if (!stopping())
                    NotifyDeviceLost();
                break;
            }
            if (result == IFrameProvider::TResult::Retry) {
                // The provider paces itself; this only keeps a bad one from spinning.
                std::unique_lock lock(lock_);
                // Waits at most 5 ms, and less if a stop is asked for.
                wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stop_; });
                continue;
            }
            const std::int64_t arrival = SteadyNowNs();
            // The camera changed its frame size (a zoomed live view): the
            // graph is built again for the new one; frames of it come then.
            int w = 0, h = 0;
            // If the source is 640x480 and a 1280x720 header arrives, the size becomes 1280x720,
            // the graph is told and the frame is dropped. A side over 16384 is dropped without
            // updating, so every frame of that size is dropped. A header that cannot be read lets
            // the frame through.
            if (header.ReadSize(frame.data(), frame.size(), w, h) && (w != width_ || h != height_)) {
                if (w <= kMaxSide && h <= kMaxSide) {
                    width_ = w;
                    height_ = h;
                    NotifyGraph(EC_VIDEO_SIZE_CHANGED);
                }
                continue;
            }
            {
                std::lock_guard guard(lock_);
                ++stats_.Pulled;
                // A frame still waiting is overwritten and counted as skipped.
                if (hasWaiting_)
                    ++stats_.Skipped;
                // The swap hands the buffer over without copying; the old waiting buffer becomes
                // the next one NextFrame fills.
                waiting_.swap(frame);
                waitingArrival_ = arrival;
                hasWaiting_ = true;
            }
            wake_.notify_all();
        }
    } catch (...) {
        // Nothing may leave the streaming thread; the graph learns of the end.
        NotifyGraph(EC_ERRORABORT);
    }
    // Reached after a stop, Gone or an exception in the loop, but never after a failed Start,
    // which has already returned.
    try {
        provider_->Stop();
    } catch (...) {
    }
    finish();
}

void TLiveViewSource::Pass()
{
    std::vector<std::uint8_t> frame;
    std::uint64_t sequence = 0;
    for (;;) {
        std::int64_t arrival = 0;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [this] { return stop_ || hasWaiting_ || pullerDone_; });
            // On stop the passer returns even with a frame waiting. When the puller has only
            // finished, a last waiting frame is still delivered first.
            if (stop_ || !hasWaiting_)
                return;
            frame.swap(waiting_);
            arrival = waitingArrival_;
            hasWaiting_ = false;
            ++stats_.Delivered;
        }
        TMediaSample sample;
        // Data points into this buffer, which a later swap hands back to the puller to refill, so
        // it holds only during Deliver.
        sample.Data = frame.data();
        sample.Length = frame.size();
        sample.ArrivalNs = arrival;
        // Counts deliveries from 0 for each run, since each Pass call starts a new count.
        sample.Sequence = sequence++;
        try {
            Output().Deliver(sample);
        } catch (...) {
            NotifyGraph(EC_ERRORABORT);
            return;
        }
    }
}
