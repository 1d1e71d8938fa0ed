#pragma once

#include "capture/liveview/FrameProvider.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TTarnDLL;

// The connected camera's live view as a video device: frames are fetched on
// the video layer's streaming thread, taking turns with the panel's calls.
// While the panel holds it (a capture, a setting, a download) no frame is
// asked for; a frame the camera refuses meanwhile is asked for again.
class TCameraLiveView final : public IFrameProvider, public std::enable_shared_from_this<TCameraLiveView> {
public:
    TCameraLiveView(TTarnDLL& camera, std::string model, int width, int height);

    // Whether the connected camera offers live view (its start and a first
    // frame succeed); the frame size, or the reason it does not. Leaves
    // live view off. Raises what the camera's calls raise on a lost camera.
    static bool Probe(TTarnDLL& camera, int& width, int& height, std::string& reason);

    // The connected camera's live view, named by the library's model, else
    // by the camera type of the setup; null when it offers none. Not yet
    // registered. log tells why not, and what was found. Every program that
    // lists the live view makes it here, so all of them give it one name.
    static std::shared_ptr<TCameraLiveView> Open(TTarnDLL& camera, int cameraType,
                                                 const std::function<void(const std::string&)>& log);

    // GUI thread: the connection is ending. Returns once no call of this
    // object runs; afterwards it gives no frame and calls nothing.
    void Detach();

    // While held no frame is asked for; holds nest.
    class THold {
    public:
        explicit THold(std::shared_ptr<TCameraLiveView> view);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

    private:
        std::shared_ptr<TCameraLiveView> view_;
    };

    std::string Name() const override;
    std::string Identity() const override;
    void FrameSize(int& width, int& height) const override;
    bool Start(std::string& reason) override;
    TResult NextFrame(std::vector<std::uint8_t>& jpeg) override;
    void Stop() override;
    void Interrupt() override;

    // How long a refused or failed frame waits before the next try (ms).
    static constexpr int RetryMs = 100;

private:
    // Waits for a time free of holds; false once detached or interrupted.
    bool WaitFree();
    // Pauses between tries; false once detached or interrupted.
    bool Pause(int ms);
    bool Cancelled() const; // under lock_

    TTarnDLL* camera_;
    const std::string model_;
    const int width_, height_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    int holds_ = 0;
    bool interrupted_ = false;
    bool detaching_ = false;
    std::mutex callLock_; // a call to the camera is on its way
    bool on_ = false;     // started by this object (under callLock_)
};
