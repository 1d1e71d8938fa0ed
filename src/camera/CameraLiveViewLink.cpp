#include "camera/CameraLiveViewLink.h"

#include "camera/TarnDLL.h"
#include "capture/liveview/FrameProvider.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

struct TCameraLiveViewLink::TState {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Stopping = false;
    bool Ended = false;
    // Owner's thread only.
    std::shared_ptr<TCameraLiveView> Registered;

    bool Stopped()
    {
        std::lock_guard guard(Lock);
        return Stopping;
    }
    // Waits ms or until stopped; false once stopped.
    bool Sleep(int ms)
    {
        std::unique_lock lock(Lock);
        return !Wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopping; });
    }
};

TCameraLiveViewLink::TCameraLiveViewLink(std::string libraryPath, TPost post)
    : libraryPath_(std::move(libraryPath)), post_(std::move(post))
{
}

TCameraLiveViewLink::~TCameraLiveViewLink()
{
    Close();
}

void TCameraLiveViewLink::Open(int cameraType)
{
    if (state_ && cameraType == cameraType_) {
        std::lock_guard guard(state_->Lock);
        if (!state_->Ended)
            return;
    }
    Close();
    cameraType_ = cameraType;
    // The library reads the camera type from the environment, as the panel sets it.
    setenv("KAVELO_CAMERA_TYPE", std::to_string(cameraType).c_str(), 1);
    state_ = std::make_shared<TState>();
    worker_ = std::thread(&TCameraLiveViewLink::Run, state_, libraryPath_, cameraType, post_);
}

void TCameraLiveViewLink::Close()
{
    if (!state_)
        return;
    {
        std::lock_guard guard(state_->Lock);
        state_->Stopping = true;
    }
    state_->Wake.notify_all();
    // Gone from the lists first; the thread then ends the stream's calls and disconnects.
    if (state_->Registered)
        RemoveFrameProvider(state_->Registered.get());
    state_->Registered.reset();
    if (worker_.joinable())
        worker_.join();
    state_.reset();
    cameraType_ = -1;
}

std::shared_ptr<TCameraLiveView> TCameraLiveViewLink::LiveView() const
{
    return state_ ? state_->Registered : nullptr;
}

void TCameraLiveViewLink::Run(std::shared_ptr<TState> state, std::string libraryPath, int cameraType, TPost post)
{
    const auto ended = [&] {
        std::lock_guard guard(state->Lock);
        state->Ended = true;
    };
    std::unique_ptr<TTarnDLL> camera;
    try {
        camera = libraryPath.empty() ? std::make_unique<TTarnDLL>() : std::make_unique<TTarnDLL>(libraryPath);
        // Closing gives a waiting call up.
        camera->OnWait = [state](std::int32_t) { return state->Stopped(); };
        if (state->Stopped() || camera->GetPropCameraCount() <= 0) {
            ended();
            return;
        }
        camera->Connect();
    } catch (const std::exception&) {
        // No library, no camera: nothing to list, nothing to say.
        ended();
        return;
    }

    std::shared_ptr<TCameraLiveView> view;
    if (!state->Stopped())
        view = TCameraLiveView::Open(*camera, cameraType, [](const std::string&) {});
    if (view) {
        post([state, view] {
            if (state->Stopped())
                return;
            state->Registered = view;
            RegisterFrameProvider(view);
        });
        // The panel notices a lost camera by its polling; so does this.
        while (state->Sleep(PollMs)) {
            try {
                camera->GetRemainCount();
            } catch (const ECameraError& e) {
                if (e.EndsConnection())
                    break;
            } catch (const std::exception&) {
                break;
            }
        }
        post([state, view] {
            if (state->Registered != view)
                return;
            RemoveFrameProvider(view.get());
            state->Registered.reset();
        });
        view->Detach();
    }
    try {
        camera->DisConnect();
    } catch (const std::exception&) {
        // The library lets a lost camera go by itself.
    }
    ended();
}
