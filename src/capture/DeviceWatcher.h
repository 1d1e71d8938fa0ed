#pragma once

#include "capture/v4l2/V4L2Io.h"

#include <functional>
#include <memory>
#include <thread>

// Watches for video devices coming and going (the V4L2 I/O's device
// monitor) on a thread of its own, and calls back from that thread once a
// burst of arrivals and removals has settled: one device often brings
// several nodes at once (a webcam's capture and metadata nodes).
class TDeviceWatcher {
public:
    explicit TDeviceWatcher(std::function<void()> changed);
    ~TDeviceWatcher();
    TDeviceWatcher(const TDeviceWatcher&) = delete;
    TDeviceWatcher& operator=(const TDeviceWatcher&) = delete;

    // False when arrivals and removals cannot be watched here; the program
    // then finds devices only when it enumerates them again.
    bool Start();
    void Stop();
    bool Watching() const { return thread_.joinable(); }

    // How long a burst may stay quiet before it counts as over, and how
    // long one may last at most (milliseconds).
    static constexpr int SettleMs = 250;
    static constexpr int MaxBurstMs = 2000;

private:
    void Run();

    std::function<void()> changed_;
    std::shared_ptr<TV4L2Io> io_;
    int monitor_ = -1;
    int wake_ = -1;
    std::thread thread_;
};
