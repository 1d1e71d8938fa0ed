#pragma once

#include "capture/graph/Interfaces.h"
#include "capture/v4l2/V4L2Io.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// The controls of one V4L2 device node, written and watched on a thread of
// their own. A value asked for waits in a queue where a later value of the
// same control takes its place, so a slider dragged faster than the device
// takes its values (a USB control request each) reaches it as its last
// value, and the GUI never waits for the device. What changes in the
// controls goes to a listener: the driver's control events
// (VIDIOC_SUBSCRIBE_EVENT, V4L2_EVENT_CTRL, read on this thread when the
// node polls POLLPRI), or, from a driver without them, the controls read
// again here after each write.
class TV4L2ControlWriter {
public:
    TV4L2ControlWriter(std::shared_ptr<TV4L2Io> io, int fd);
    // Writes what is still asked for, then stops.
    ~TV4L2ControlWriter();
    TV4L2ControlWriter(const TV4L2ControlWriter&) = delete;
    TV4L2ControlWriter& operator=(const TV4L2ControlWriter&) = delete;

    void Write(std::uint32_t id, std::int32_t value);
    // The value asked for that the device has not been sent yet, if any.
    std::optional<std::int32_t> Pending(std::uint32_t id) const;
    // Waits until every value asked for has been written.
    void Flush();
    // As IDeviceControls::SetControlListener; subscribes to the driver's
    // events for every control while there is a listener.
    void SetListener(TDeviceControlListener listener);

private:
    using TWrites = std::vector<std::pair<std::uint32_t, std::int32_t>>;
    void StartLocked();
    void Wake();
    void Run();
    void WriteBatch(const TWrites& batch);
    void ReadEvents();
    // Every control's value and state, read now.
    std::vector<TDeviceControlChange> ReadAll();
    std::optional<std::int32_t> PendingLocked(std::uint32_t id) const;
    void Deliver(const std::vector<TDeviceControlChange>& changes);
    bool Subscribe();
    void Unsubscribe();

    const std::shared_ptr<TV4L2Io> io_;
    const int fd_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    TWrites queued_;  // waiting, one value per control, in the order first asked
    TWrites writing_; // being written now
    bool quit_ = false;
    std::thread thread_;
    const int wakeFd_;
    std::atomic<bool> events_{false}; // the driver reports control changes to us (set under lock_)

    std::mutex listenerLock_; // held while the listener runs
    TDeviceControlListener listener_;
    std::atomic<bool> listening_{false};
};
