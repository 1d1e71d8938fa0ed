#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The streaming thread of a synthetic device: calls tick at a steady rate
// until stopped or until tick answers false. Stop never waits for a whole period.
class TSyntheticClock {
public:
    ~TSyntheticClock() { Stop(); }
    // tick(k) runs for k = 0, 1, 2, ... at start + k * period.
    void Start(std::chrono::nanoseconds period, std::function<bool(std::uint64_t)> tick);
    void Stop();

private:
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
};
