#pragma once

#include "capture/graph/VideoFrame.h"
#include "imaging/FocusAidMeasure.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TFocusAidWorkerStats {
    std::uint64_t Submitted = 0; // frames handed in
    std::uint64_t Measured = 0;  // frames measured
    std::uint64_t Skipped = 0;   // frames replaced by a newer one before the worker took them
    std::uint64_t Failed = 0;    // measurements that raised
    std::int64_t CpuNs = 0;       // worker CPU time spent measuring
};

// Measures shown frames on a thread of its own. Only the newest frame waits:
// one handed in while another waits replaces it, so the worker never falls
// behind the video and the GUI never waits for it. Results are handed back
// the same way: the newest one waits, and the listener is told once until
// it is taken.
class TFocusAidWorker {
public:
    // listener runs on the worker thread; it must only post, never wait.
    explicit TFocusAidWorker(std::function<void()> listener);
    ~TFocusAidWorker();
    TFocusAidWorker(const TFocusAidWorker&) = delete;
    TFocusAidWorker& operator=(const TFocusAidWorker&) = delete;

    void Submit(std::shared_ptr<const TVideoFrame> frame, const TFocusAidSettings& settings, std::uint64_t revision);
    // The newest result not yet taken; none when nothing new came.
    std::shared_ptr<const TFocusAidResult> Take();

    TFocusAidWorkerStats Stats() const;
    std::string LastError() const;
    // Until no frame waits or is measured; false on timeout.
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    void Run();
    // A result object nobody holds any more, so steady streaming allocates nothing.
    std::shared_ptr<TFocusAidResult> FreeResult();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::function<void()> listener_;
    std::shared_ptr<const TVideoFrame> frame_;
    TFocusAidSettings settings_;
    std::uint64_t revision_ = 0;
    std::shared_ptr<const TFocusAidResult> done_;
    bool told_ = false;
    bool busy_ = false;
    bool stop_ = false;
    TFocusAidWorkerStats stats_;
    std::string lastError_;
    std::vector<std::shared_ptr<TFocusAidResult>> results_; // worker thread only
    std::thread thread_;
};
