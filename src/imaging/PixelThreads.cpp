/*
 * Holds the process-wide thread count and vector switch in relaxed atomics, and runs block loops
 * for the pixel operations. ParallelFor hands out blocks through one shared atomic counter to
 * worker threads and the calling thread. A per-block finished flag lets the caller report
 * completed items as a growing leading prefix. The first exception is kept, the workers are
 * joined, and that exception is then raised again on the caller.
 */
#include "imaging/PixelThreads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> configuredThreads{0};
std::atomic<bool> vectorsEnabled{true};

// Below this the start of a thread costs more than it saves.
constexpr std::size_t kParallelMinBytes = std::size_t(1) << 20;

int AutomaticThreadCount()
{
    if (const char* env = std::getenv("KAVELO_THREADS")) {
        // A value that atoi reads as 0 or less falls back to the processor count; either source is
        // capped at 64.
        const int n = std::atoi(env);
        if (n > 0)
            return std::min(n, 64);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when it cannot tell, so one thread is used then.
    return hw == 0 ? 1 : static_cast<int>(std::min(hw, 64u));
}

} // namespace

int PixelThreadCount()
{
    const int n = configuredThreads.load(std::memory_order_relaxed);
    return n > 0 ? n : AutomaticThreadCount();
}

void SetPixelThreadCount(int count)
{
    // Negative counts are stored as 0, meaning automatic.
    configuredThreads.store(std::max(count, 0), std::memory_order_relaxed);
}

bool PixelVectorsEnabled()
{
    return vectorsEnabled.load(std::memory_order_relaxed);
}

void SetPixelVectorsEnabled(bool enabled)
{
    vectorsEnabled.store(enabled, std::memory_order_relaxed);
}

void ParallelFor(int count, int grain, std::size_t workBytes,
                 const std::function<void(int, int)>& body,
                 const std::function<void(int)>& itemsDone)
{
    if (count <= 0)
        return;
    grain = std::max(grain, 1);
    // Ceiling division: count 1000 with grain 64 gives 16 blocks, the last being [960, 1000).
    const int blocks = (count + grain - 1) / grain;
    const int threads = std::min(PixelThreadCount(), blocks);

    if (threads <= 1 || workBytes < kParallelMinBytes) {
        for (int b = 0; b < count; b += grain) {
            const int e = std::min(b + grain, count);
            body(b, e);
            if (itemsDone)
                itemsDone(e);
        }
        return;
    }

    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::unique_ptr<std::atomic<bool>[]> finished(new std::atomic<bool>[static_cast<std::size_t>(blocks)]);
    for (int i = 0; i < blocks; ++i)
        finished[i].store(false, std::memory_order_relaxed);

    // The first exception of any thread; the others stop taking blocks and it
    // is raised again on the calling thread, so a worker's failure (an
    // allocation, say) reaches the caller instead of ending the program.
    std::mutex failureLock;
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr e) {
        {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::move(e);
        }
        stop.store(true);
    };

    // The caller passes once = true so that it returns after each block and can report in between.
    auto runBlocks = [&](bool once) {
        try {
            for (;;) {
                if (stop.load(std::memory_order_relaxed))
                    return;
                const int b = next.fetch_add(1, std::memory_order_relaxed);
                if (b >= blocks)
                    return;
                body(b * grain, std::min((b + 1) * grain, count));
                // This release pairs with the acquire in report, so a block's writes are visible
                // before its items are announced.
                finished[b].store(true, std::memory_order_release);
                if (once)
                    return;
            }
        } catch (...) {
            fail(std::current_exception());
        }
    };

    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; ++t) {
        try {
            workers.emplace_back([&] { runBlocks(false); });
        } catch (...) {
            break; // no thread to be had: fewer threads do the same work
        }
    }

    int reported = 0; // leading blocks already reported
    auto report = [&] {
        // Only the unbroken run of finished blocks from the start is reported: with blocks 0 and 2
        // done and block 1 running, only block 0's items count.
        while (reported < blocks && finished[reported].load(std::memory_order_acquire)) {
            ++reported;
            if (itemsDone)
                itemsDone(std::min(reported * grain, count));
        }
    };

    // The calling thread works too, and reports between its blocks.
    while (!stop.load(std::memory_order_relaxed) && next.load(std::memory_order_relaxed) < blocks) {
        runBlocks(true);
        try {
            report();
        } catch (...) {
            fail(std::current_exception());
        }
    }
    // Joining before the rethrow keeps the workers from touching this frame's locals after it
    // unwinds.
    for (auto& t : workers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    // Every block is done by now, so this ends with itemsDone(count).
    report();
}
