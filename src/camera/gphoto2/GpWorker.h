#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

// A call that did not finish in time: the camera stopped answering.
class EGpTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs libgphoto2 calls on a thread of their own, so that no call of the
// library's user waits longer than a bound, whatever the camera does: some
// transports block in a read for as long as a silent peer keeps its
// connection. A job that overruns is left to finish on its thread, which then
// ends; the worker is abandoned and takes no more jobs.
class TGpWorker {
public:
    // Called by a job to say it is alive, with a count (bytes done); the
    // caller's wait for it starts anew.
    using TReport = std::function<void(std::int64_t)>;

    TGpWorker();
    ~TGpWorker();
    TGpWorker(const TGpWorker&) = delete;
    TGpWorker& operator=(const TGpWorker&) = delete;

    // Runs job on the worker thread and waits for it. onReport runs on the
    // calling thread for each report the job makes. Raises what the job
    // raised, or EGpTimeout when the job neither ended nor reported within
    // timeout; the job's captures then stay alive until it ends.
    void Run(std::function<void(const TReport&)> job, std::chrono::milliseconds timeout,
             const std::function<void(std::int64_t)>& onReport = {});

    bool Abandoned() const;

private:
    struct TShared;
    std::shared_ptr<TShared> shared_;
};
