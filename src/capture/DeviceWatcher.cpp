/*
 * Watches a device monitor on its own thread and calls back once bursts of device events settle.
 * Start opens the monitor and an eventfd and starts Run. Run polls both, collects events into a
 * burst and calls changed_ from the watcher's thread. Stop wakes Run through the eventfd, joins
 * the thread and closes everything, so callers must expect the callback on another thread until
 * Stop returns.
 */
#include "capture/DeviceWatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

TDeviceWatcher::TDeviceWatcher(std::function<void()> changed) : changed_(std::move(changed)) {}

TDeviceWatcher::~TDeviceWatcher()
{
    Stop();
}

bool TDeviceWatcher::Start()
{
    // Starting twice keeps the running thread.
    if (Watching())
        return true;
    io_ = V4L2Io();
    monitor_ = io_->OpenDeviceMonitor();
    if (monitor_ < 0) {
        io_.reset();
        return false;
    }
    // The eventfd only wakes Run for Stop. Being non-blocking, the write in Stop cannot hang.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        io_->CloseDeviceMonitor(monitor_);
        monitor_ = -1;
        io_.reset();
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Can be called more than once; later calls find nothing to join or close.
void TDeviceWatcher::Stop()
{
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // An eventfd takes exactly 8 bytes per write.
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0)
        ::close(wake_);
    wake_ = -1;
    if (io_ && monitor_ >= 0)
        io_->CloseDeviceMonitor(monitor_);
    monitor_ = -1;
    io_.reset();
}

void TDeviceWatcher::Run()
{
    using Clock = std::chrono::steady_clock;
    bool pending = false;
    Clock::time_point first, due;
    pollfd fds[2] = {{monitor_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        int timeout = -1;
        // Sleeps until the burst is due, plus 1 ms so the poll does not wake just short of due and
        // spin. For example, 0.4 ms left truncates to 0 and becomes 1. A due time already past
        // gives 0.
        if (pending)
            timeout = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count() + 1));
        fds[0].revents = fds[1].revents = 0;
        const int ready = io_->Poll(fds, 2, timeout);
        // An interrupted poll is simply retried.
        if (ready == -EINTR)
            continue;
        // A monitor that fails is given up; devices are then found by looking again.
        if (ready < 0 || fds[1].revents || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return;
        if ((fds[0].revents & POLLIN) && !io_->ReadDeviceEvents(monitor_).empty()) {
            const Clock::time_point now = Clock::now();
            if (!pending)
                first = now;
            pending = true;
            // Each event pushes the deadline to SettleMs after it, but never past MaxBurstMs after
            // the burst's first event. For example, events every 100 ms from t=0 keep the deadline
            // capped at 2000 ms, so the callback still comes at 2000 ms.
            due = std::min(now + std::chrono::milliseconds(SettleMs), first + std::chrono::milliseconds(MaxBurstMs));
        }
        // changed_ runs once per burst, however many events it held.
        if (pending && Clock::now() >= due) {
            pending = false;
            changed_();
        }
    }
}
