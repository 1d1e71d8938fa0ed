#pragma once

#include "camera/sim/SimScene.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// The picture a simulated body shows in live view: the specimen, drawn once
// at the live view size (again when the look changes), with a particle
// drifting across it so consecutive frames differ. New frames come at the
// set rate, counted from Start(); a frame is encoded only when someone asks
// for it. Shared by the simulator and the PTP/IP test camera.
class TSimLiveView {
public:
    using TClock = std::chrono::steady_clock;
    using TFrame = std::shared_ptr<const std::vector<std::uint8_t>>;

    TSimLiveView(int width, int height, int fps);

    void Start(TClock::time_point now);
    void Stop();
    bool On() const { return on_; }

    // The next frame not yet handed over, as a JPEG, or null while it is not
    // due (the body then says busy or not ready). Frames missed in between
    // are skipped: this is always the newest.
    TFrame Next(TClock::time_point now);
    // When the frame after the last one handed over is due.
    TClock::time_point NextDue() const;
    // How the optics shape the picture from now on (zoom, focus, colour).
    void SetLook(const TSceneLook& look);

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    long long FrameNumber(TClock::time_point now) const;
    TFrame Draw(long long number);

    const int width_, height_, fps_;
    TSceneLook look_;
    std::vector<std::uint8_t> scene_; // RGB rows, drawn on first use
    bool on_ = false;
    TClock::time_point start_{};
    long long handed_ = -1;
};
