/*
 * Runs a tick callback on its own thread at fixed times start + k * period. The thread waits on a
 * condition variable, so Stop wakes it at once. Because deadlines are absolute, a slow tick delays
 * only its own frame, not the ones after it. Start first stops and joins any running thread.
 */
#include "capture/synthetic/SyntheticClock.h"

void TSyntheticClock::Start(std::chrono::nanoseconds period, std::function<bool(std::uint64_t)> tick)
{
    Stop();
    stop_ = false;
    thread_ = std::thread([this, period, tick = std::move(tick)] {
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t k = 0;; ++k) {
            {
                std::unique_lock lock(lock_);
                if (wake_.wait_until(lock, start + period * static_cast<long long>(k), [this] { return stop_; }))
                    return;
            }
            if (!tick(k))
                return;
        }
    });
}

void TSyntheticClock::Stop()
{
    {
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}
