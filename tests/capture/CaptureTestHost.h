/*
 * Gives tests a capture control backed by a fake window that queues posted messages and frame
 * notifications under one mutex and condition variable, so nothing runs until the test pumps.
 * PumpUntil sleeps on that condition variable, and Pump drains the queue one item at a time,
 * messages before frames, handing each frame to TakeFrame, which counts it and keeps the last one
 * in the surface state. Creating a video surface marks the window live and resets that state, and
 * destroying it clears both, which is how Surface() tells whether one exists. Shown property
 * frames are logged with whether the graph was built and previewing, and WhileFrameShows runs
 * inside each one.
 */
#pragma once

#include "TempDir.h"

#include "capture/VCapCore.h"
#include "capture/graph/FrameSlot.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Waits, generously, for what another thread does, without pumping the
// window's messages; no timing test.
inline bool WaitFor(const std::function<bool()>& done)
{
    // Polls every millisecond for up to 30 seconds; done() is checked first, so a condition that
    // already holds returns true without sleeping.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The capture control with a window of the test's own: posted messages
// queue up until the test pumps them, failures are collected instead of
// shown, and the video surface takes frames as the GUI would.
class TTestCapture final : public TVideoCaptureCore {
public:
    TTestCapture()
    {
        // The panel's settings, unless a test wants others.
        WantAudio = false;
        WantCapture = false;
        WantBitmaps = false;
    }
    // Shutdown runs while window_ still exists, since members are destroyed only after the
    // destructor body.
    ~TTestCapture() override { Shutdown(); }

    std::vector<std::string> Messages;
    int ClientWidth = 320, ClientHeight = 240;
    bool CanShowVideo = true;

    // The property frames the control showed, with the graph's state while
    // each showed; WhileFrameShows acts as the operator inside the frame.
    struct TFrameShown {
        std::vector<std::shared_ptr<IUnknown>> Objects;
        std::vector<TGuid> Pages;
        bool GraphBuilt = false;
        bool Previewing = false;
    };
    std::vector<TFrameShown> FramesShown;
    std::function<void(const TFrameShown&)> WhileFrameShows;

    struct TSurfaceState {
        int X = 0, Y = 0, Width = -1, Height = -1;
        bool Visible = false;
        std::uint64_t FramesTaken = 0;
        std::shared_ptr<const TVideoFrame> Last;
    };
    // Returns a copy taken under the lock, or nullopt while no surface is live.
    std::optional<TSurfaceState> Surface() const
    {
        std::lock_guard guard(window_.Lock);
        if (!window_.Live)
            return std::nullopt;
        return window_.State;
    }

    // Dispatches posted messages and takes waiting frames until done() holds;
    // false when it does not within the deadline (generous: this is no timing test).
    bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(30))
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            // Pumps before testing done(), so work that is already queued is handled first.
            Pump();
            if (done())
                return true;
            std::unique_lock lock(window_.Lock);
            // The predicate reads the queued state itself, so a post or frame that arrives between
            // Pump and this lock is not missed; false only when nothing is waiting at the
            // deadline.
            if (!window_.Wake.wait_until(lock, end, [&] { return !window_.Posted.empty() || window_.FrameWaiting; }))
                return false;
        }
    }
    void Pump()
    {
        for (;;) {
            std::optional<std::uint32_t> message;
            std::shared_ptr<TFrameSlot> frames;
            {
                std::lock_guard guard(window_.Lock);
                // One item per pass, messages first; each is handled after the lock is released,
                // so HandleMessage can post again and surface calls can lock without deadlocking
                // on the non-recursive mutex.
                if (!window_.Posted.empty()) {
                    message = window_.Posted.front();
                    window_.Posted.pop_front();
                } else if (window_.FrameWaiting) {
                    // The flag is cleared before taking, so a frame announced during TakeFrame
                    // sets it again and is taken on a later pass.
                    window_.FrameWaiting = false;
                    frames = window_.Frames;
                }
            }
            if (message)
                HandleMessage(*message, 0, 0);
            else if (frames)
                TakeFrame(frames);
            else
                return;
        }
    }
    bool WaitForFrames(std::uint64_t count)
    {
        return PumpUntil([&] {
            const auto s = Surface();
            return s && s->FramesTaken >= count;
        });
    }

    using TVideoCaptureCore::ResizeVideoWindow;

protected:
    HWND Window() override { return &window_; }
    void ClientSize(int& width, int& height) override
    {
        width = ClientWidth;
        height = ClientHeight;
    }
    void ShowCaptureError(const std::string& text) override { Messages.push_back(text); }

private:
    void TakeFrame(const std::shared_ptr<TFrameSlot>& frames)
    {
        auto frame = frames->Take();
        // When Take gives no frame, nothing is recorded or counted.
        if (!frame)
            return;
        frames->RecordShown(*frame, SteadyNowNs(), 0);
        std::lock_guard guard(window_.Lock);
        ++window_.State.FramesTaken;
        window_.State.Last = std::move(frame);
    }

    class TTestWindow;
    class TTestSurface final : public IVideoSurface {
    public:
        TTestSurface(TTestWindow& window, std::shared_ptr<TFrameSlot> frames) : window_(window), frames_(std::move(frames))
        {
            {
                std::lock_guard guard(window_.Lock);
                window_.Live = true;
                // Each new surface starts from fresh state, so FramesTaken counts from zero for
                // every surface.
                window_.State = TSurfaceState();
                window_.Frames = frames_;
            }
            // The listener only flags and wakes; the frame is taken later, by whichever thread
            // calls Pump.
            frames_->SetListener([this] {
                std::lock_guard guard(window_.Lock);
                window_.FrameWaiting = true;
                window_.Wake.notify_all();
            });
        }
        ~TTestSurface() override
        {
            // The listener is cleared before the state reset, so no later notification reaches
            // this surface once it is gone.
            frames_->SetListener(nullptr);
            std::lock_guard guard(window_.Lock);
            window_.Live = false;
            window_.Frames.reset();
            window_.FrameWaiting = false;
        }
        void SetBounds(int x, int y, int width, int height) override
        {
            std::lock_guard guard(window_.Lock);
            window_.State.X = x, window_.State.Y = y, window_.State.Width = width, window_.State.Height = height;
        }
        void SetVisible(bool visible) override
        {
            std::lock_guard guard(window_.Lock);
            window_.State.Visible = visible;
        }

    private:
        TTestWindow& window_;
        std::shared_ptr<TFrameSlot> frames_;
    };

    class TTestWindow final : public TWindow {
    public:
        explicit TTestWindow(TTestCapture& owner) : Owner(owner) {}
        void PostMessage(std::uint32_t message, std::intptr_t, std::intptr_t) override
        {
            std::lock_guard guard(Lock);
            Posted.push_back(message);
            Wake.notify_all();
        }
        std::unique_ptr<IVideoSurface> CreateVideoSurface(std::shared_ptr<TFrameSlot> frames) override
        {
            // With CanShowVideo false no surface is created, so Surface() stays nullopt.
            if (!Owner.CanShowVideo)
                return nullptr;
            return std::make_unique<TTestSurface>(*this, std::move(frames));
        }
        HRESULT ShowPropertyFrame(int, int, const std::string&, const std::vector<std::shared_ptr<IUnknown>>& objects,
                                  const std::vector<TGuid>& pages) override
        {
            // The graph's state is recorded at the moment the frame is shown, and WhileFrameShows
            // receives the entry just added.
            Owner.FramesShown.push_back({objects, pages, Owner.GraphBuilt(), Owner.Previewing()});
            if (Owner.WhileFrameShows)
                Owner.WhileFrameShows(Owner.FramesShown.back());
            return S_OK;
        }

        TTestCapture& Owner;
        // Mutable so the const Surface() can lock it.
        mutable std::mutex Lock;
        std::condition_variable Wake;
        std::deque<std::uint32_t> Posted;
        bool FrameWaiting = false;
        bool Live = false;
        TSurfaceState State;
        std::shared_ptr<TFrameSlot> Frames;
    };

    TTestWindow window_{*this};
};

// Sets an environment variable for the life of the object.
using TScopedEnv = ScopedEnvVar;
