#pragma once

#include "camera/CameraLiveView.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

// The camera connected only for its live view, by a program that does not
// otherwise control it (the setup wizard). Connecting, watching and letting
// go run on a thread of their own, so the window never waits for the camera.
// While the camera offers live view, the live view is a registered video
// device under the name the camera panel gives it; a camera that goes is
// dropped from the lists without a word.
class TCameraLiveViewLink {
public:
    // Runs a function later on the owner's thread, in order.
    using TPost = std::function<void(std::function<void()>)>;

    // libraryPath: the camera library; empty: the program's own (TarnLibraryPath).
    TCameraLiveViewLink(std::string libraryPath, TPost post);
    ~TCameraLiveViewLink();
    TCameraLiveViewLink(const TCameraLiveViewLink&) = delete;
    TCameraLiveViewLink& operator=(const TCameraLiveViewLink&) = delete;

    // Owner's thread: connects the camera of this type, unless a connection
    // of that type is already made or being made (one of another type, or
    // one that ended, is replaced).
    void Open(int cameraType);
    // Owner's thread: the live view leaves the lists and the camera is
    // disconnected; returns once the library is let go of.
    void Close();
    // Owner's thread: the registered live view; null when there is none.
    std::shared_ptr<TCameraLiveView> LiveView() const;

    // How often a connected camera is asked whether it is still there (ms).
    static constexpr int PollMs = 500;

private:
    struct TState;
    static void Run(std::shared_ptr<TState> state, std::string libraryPath, int cameraType, TPost post);

    std::string libraryPath_;
    TPost post_;
    std::shared_ptr<TState> state_;
    std::thread worker_;
    int cameraType_ = -1;
};
