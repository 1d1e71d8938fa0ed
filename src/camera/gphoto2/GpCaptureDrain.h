#pragma once

#include <cstdint>
#include <optional>

// What libgphoto2's event queue said (gp_camera_wait_for_event).
enum class TGpEvent { Timeout, FileAdded, CaptureComplete, Other };

// How long to keep reading libgphoto2's events after a capture. A capture may
// make more than one file (RAW + JPEG): libgphoto2 returns the first and
// queues the rest as "file added" events. The queue is read until it stays
// quiet for a second after the last file, or the camera says the capture is
// complete and nothing more is queued; never longer than ten seconds nor for
// more than 64 events, whatever the camera keeps sending.
class TGpCaptureDrain {
public:
    static constexpr int kQuietMs = 1000;
    static constexpr int kLimitMs = 10000;
    static constexpr int kMaxEvents = 64;

    explicit TGpCaptureDrain(std::int64_t startMs) : start_(startMs), quietFrom_(startMs) {}

    // Milliseconds to wait for the next event; nothing when the drain is over.
    std::optional<int> NextWait(std::int64_t nowMs) const;
    void Seen(TGpEvent event, std::int64_t nowMs);

private:
    std::int64_t start_;
    std::int64_t quietFrom_;
    bool complete_ = false;
    bool over_ = false;
    int events_ = 0;
};
