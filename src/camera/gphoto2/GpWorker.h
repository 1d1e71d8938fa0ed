#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// A call that did not finish in time: the camera stopped answering.
class EGpTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call the caller stopped waiting for.
class EGpCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs libgphoto2 calls on a thread of their own, so that no call of the
// library's user waits longer than a bound, whatever the camera does: some
// transports block in a read for as long as a silent peer keeps its
// connection. A job that overruns (or whose caller gives up) is left to
// finish on its thread; the worker is abandoned and takes no more jobs.
//
// libgphoto2 is one library at a time: the jobs of every worker in the
// process run one after the other, under one lock, and what a job holds (a
// camera, its buffers) is let go under that lock too, so an abandoned job
// that ends late never tears a camera down while another job runs.
class TGpWorker {
public:
    // Called by a job to say it is alive, with a count (bytes done); the
    // caller's wait for it starts anew.
    using TReport = std::function<void(std::int64_t)>;
    // Called on the waiting thread about every 100 ms; true gives the job up.
    using TWait = std::function<bool()>;

    TGpWorker();
    ~TGpWorker();
    TGpWorker(const TGpWorker&) = delete;
    TGpWorker& operator=(const TGpWorker&) = delete;

    // Runs job on the worker thread and waits for it. onReport runs on the
    // calling thread for each report the job makes. Raises what the job
    // raised, EGpTimeout when the job neither ended nor reported within
    // timeout, EGpCancelled when onWait gave it up; the job's captures then
    // stay alive until it ends. A job given up before it started never runs.
    void Run(std::function<void(const TReport&)> job, std::chrono::milliseconds timeout,
             const std::function<void(std::int64_t)>& onReport = {}, const TWait& onWait = {});

    bool Abandoned() const;

    // Jobs given up that have not ended yet, in the whole process. While
    // there are any, libgphoto2 is still busy with them.
    static int Stuck();

private:
    struct TShared;
    std::shared_ptr<TShared> shared_;
};
