#include "camera/CameraLiveView.h"

#include "camera/TarnDLL.h"
#include "capture/graph/MjpegDecoder.h"
#include "config/uOptionsObject.h"

#include <chrono>
#include <vector>

namespace {

// The library's reason of a failure; the message when it gave none.
std::string ReasonOf(const std::exception& e)
{
    if (const auto* camera = dynamic_cast<const ECameraError*>(&e); camera && !camera->Reason().empty())
        return camera->Reason();
    return e.what();
}

} // namespace

TCameraLiveView::TCameraLiveView(TTarnDLL& camera, std::string model, int width, int height)
    : camera_(&camera), model_(std::move(model)), width_(width), height_(height)
{
}

bool TCameraLiveView::Probe(TTarnDLL& camera, int& width, int& height, std::string& reason)
{
    width = height = 0;
    if (!camera.HasLiveView()) {
        reason = "the camera offers no live view";
        return false;
    }
    std::vector<std::uint8_t> frame;
    try {
        camera.StartLiveView();
        camera.GetLiveViewFrame(frame);
    } catch (const ECameraError& e) {
        // Whatever the body did, it is told to leave live view again.
        try {
            camera.StopLiveView();
        } catch (const ECameraError&) {
        }
        if (e.EndsConnection())
            throw;
        reason = e.Reason();
        return false;
    }
    camera.StopLiveView();
    if (!TMjpegDecoder().ReadSize(frame.data(), frame.size(), width, height)) {
        reason = "the camera's live view frame is no JPEG picture";
        return false;
    }
    return true;
}

std::shared_ptr<TCameraLiveView> TCameraLiveView::Open(TTarnDLL& camera, int cameraType,
                                                      const std::function<void(const std::string&)>& log)
{
    int width = 0, height = 0;
    std::string reason;
    try {
        if (!Probe(camera, width, height, reason)) {
            log("No live view: " + reason);
            return nullptr;
        }
    } catch (const std::exception& e) {
        // A camera lost now is noticed by the owner's next call.
        log("No live view: " + ReasonOf(e));
        return nullptr;
    }
    std::string model;
    try {
        model = camera.CameraModel();
    } catch (const std::exception& e) {
        log("No camera model: " + ReasonOf(e));
    }
    if (model.empty())
        model = "Pelion " + CameraModelName(cameraType);
    log("Live view " + std::to_string(width) + "x" + std::to_string(height));
    return std::make_shared<TCameraLiveView>(camera, model, width, height);
}

std::string TCameraLiveView::Name() const
{
    return model_ + " (live view)";
}

std::string TCameraLiveView::Identity() const
{
    return "camera:" + model_;
}

void TCameraLiveView::FrameSize(int& width, int& height) const
{
    width = width_;
    height = height_;
}

void TCameraLiveView::Detach()
{
    {
        std::lock_guard guard(lock_);
        detaching_ = true;
    }
    wake_.notify_all();
    // A call on its way ends first (the library bounds every call).
    std::lock_guard call(callLock_);
    camera_ = nullptr;
}

bool TCameraLiveView::Cancelled() const
{
    return detaching_ || interrupted_;
}

bool TCameraLiveView::WaitFree()
{
    std::unique_lock lock(lock_);
    wake_.wait(lock, [this] { return Cancelled() || holds_ == 0; });
    return !Cancelled();
}

bool TCameraLiveView::Pause(int ms)
{
    std::unique_lock lock(lock_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Cancelled(); });
}

bool TCameraLiveView::Start(std::string& reason)
{
    {
        std::lock_guard guard(lock_);
        interrupted_ = false;
    }
    // The camera goes into live view with the first frame asked for: a
    // refusal now (the panel holds it) would only be tried again then.
    reason.clear();
    std::lock_guard call(callLock_);
    return camera_ != nullptr;
}

TCameraLiveView::TResult TCameraLiveView::NextFrame(std::vector<std::uint8_t>& jpeg)
{
    if (!WaitFree()) {
        std::lock_guard guard(lock_);
        return detaching_ ? TResult::Gone : TResult::Retry;
    }
    bool failed = false;
    {
        std::lock_guard call(callLock_);
        if (!camera_)
            return TResult::Gone;
        // A hold that comes meanwhile waits for this one frame only.
        const TTarnDLL::TTurn turn(*camera_, [this] {
            std::lock_guard guard(lock_);
            return Cancelled() || holds_ > 0;
        });
        if (!turn.Acquired())
            return TResult::Retry;
        try {
            if (!on_) {
                camera_->StartLiveView();
                on_ = true;
            }
            camera_->GetLiveViewFrame(jpeg);
            return TResult::Frame;
        } catch (const ECameraError&) {
            // Refused (busy, a frame too large, live view ended by the body)
            // or worse: started again at the next try. A lost camera is
            // noticed and told of by the panel, which then detaches this.
            on_ = false;
            failed = true;
        }
    }
    if (failed)
        Pause(RetryMs);
    return TResult::Retry;
}

void TCameraLiveView::Stop()
{
    std::lock_guard call(callLock_);
    if (!camera_)
        return;
    const TTarnDLL::TTurn turn(*camera_, [this] {
        std::lock_guard guard(lock_);
        return detaching_;
    });
    if (!turn.Acquired())
        return;
    on_ = false;
    try {
        camera_->StopLiveView();
    } catch (const ECameraError&) {
        // The camera leaves live view by itself when the connection ends.
    }
}

void TCameraLiveView::Interrupt()
{
    {
        std::lock_guard guard(lock_);
        interrupted_ = true;
    }
    wake_.notify_all();
}

TCameraLiveView::THold::THold(std::shared_ptr<TCameraLiveView> view) : view_(std::move(view))
{
    if (!view_)
        return;
    std::lock_guard guard(view_->lock_);
    ++view_->holds_;
}

TCameraLiveView::THold::~THold()
{
    if (!view_)
        return;
    {
        std::lock_guard guard(view_->lock_);
        --view_->holds_;
    }
    view_->wake_.notify_all();
}
