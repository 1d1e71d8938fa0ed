// The bounded waits under every libgphoto2 call.

#include "camera/gphoto2/GpWorker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

// Run takes the job, a time limit, an optional report handler and an optional give-up check. The
// job runs on another thread, and its reports are handed to the handler on the caller's thread.
TEST(GpWorker, AJobsResultReportsAndFailureReachTheCaller)
{
    TGpWorker worker;
    std::vector<std::int64_t> seen;
    const auto caller = std::this_thread::get_id();
    bool onCaller = true;
    std::thread::id jobThread;
    worker.Run(
        [&](const TGpWorker::TReport& report) {
            jobThread = std::this_thread::get_id();
            // Reports 100, 200 and 300 in that order.
            for (std::int64_t i = 1; i <= 3; ++i)
                report(i * 100);
        },
        std::chrono::seconds(30),
        [&](std::int64_t value) {
            seen.push_back(value);
            onCaller &= std::this_thread::get_id() == caller;
        });
    EXPECT_NE(jobThread, caller) << "the job runs on the worker's thread";
    ASSERT_FALSE(seen.empty());
    // Only a non-empty list and its last value are required, so earlier reports may be dropped
    // without failing the test.
    EXPECT_EQ(seen.back(), 300) << "the last report always arrives";
    EXPECT_TRUE(onCaller) << "reports are handed over on the calling thread";

    // The exception thrown inside the job comes out of Run on the caller.
    EXPECT_THROW(worker.Run([](const TGpWorker::TReport&) { throw std::runtime_error("camera says no"); },
                            std::chrono::seconds(30)),
                 std::runtime_error);
    // A failed job leaves the worker usable.
    int ran = 0;
    worker.Run([&](const TGpWorker::TReport&) { ran = 1; }, std::chrono::seconds(30));
    EXPECT_EQ(ran, 1);
}

TEST(GpWorker, ASilentJobIsGivenUpAndTheWorkerTakesNoMore)
{
    TGpWorker worker;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto alive = std::make_shared<int>(7);
    std::weak_ptr<int> watch = alive;
    // The job holds what it captured until it ends, long after the caller stopped waiting.
    EXPECT_THROW(worker.Run([released, alive](const TGpWorker::TReport&) { released.wait(); },
                            std::chrono::milliseconds(50)),
                 EGpTimeout);
    // After the test drops its own reference, the weak pointer still lives. The job's captured
    // copy is held until the job ends.
    alive.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(worker.Abandoned());
    // Once a job was given up, later calls throw EGpTimeout and the empty job is not asked to run.
    EXPECT_THROW(worker.Run([](const TGpWorker::TReport&) {}, std::chrono::seconds(30)), EGpTimeout);
    // Releasing lets the abandoned job end, so its thread does not wait forever.
    release.set_value();
}

TEST(GpWorker, TheJobsOfAllWorkersRunOneAtATime)
{
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    auto jobs = [&] {
        TGpWorker worker;
        for (int i = 0; i < 200; ++i)
            worker.Run(
                [&](const TGpWorker::TReport&) {
                    // inside counts jobs running at this moment and most keeps the highest count
                    // seen. The yields widen the window in which an overlap would show.
                    const int now = ++inside;
                    most = std::max(most.load(), now);
                    for (int k = 0; k < 50; ++k)
                        std::this_thread::yield();
                    --inside;
                },
                std::chrono::seconds(30));
    };
    // Two workers each run 200 jobs at once, one on this thread and one on another.
    auto other = std::async(std::launch::async, jobs);
    jobs();
    other.get();
    EXPECT_EQ(most.load(), 1) << "two jobs talked to libgphoto2 at once";
}

TEST(GpWorker, AJobGivenUpKeepsLibgphoto2UntilItEnds)
{
    // Stuck is read before and compared after, because the count is shared by all workers and
    // earlier tests may have left jobs in it.
    const int before = TGpWorker::Stuck();
    std::promise<void> release;
    auto released = release.get_future().share();
    TGpWorker stuck;
    EXPECT_THROW(stuck.Run([released](const TGpWorker::TReport&) { released.wait(); }, std::chrono::milliseconds(50)),
                 EGpTimeout);
    EXPECT_EQ(TGpWorker::Stuck(), before + 1);
    // Another worker's job waits for libgphoto2; given up before it started, it never runs.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    TGpWorker next;
    // This job waits behind the stuck one and its time runs out too. It is counted as stuck, then
    // dropped without running once its turn comes.
    EXPECT_THROW(next.Run([ran](const TGpWorker::TReport&) { *ran = true; }, std::chrono::milliseconds(50)),
                 EGpTimeout);
    EXPECT_EQ(TGpWorker::Stuck(), before + 2);
    release.set_value();
    // Polls for at most 3000 × 10 ms, i.e. 30 s, until both abandoned jobs have ended.
    for (int i = 0; i < 3000 && TGpWorker::Stuck() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(TGpWorker::Stuck(), before) << "the jobs given up have ended";
    EXPECT_FALSE(*ran);
}

TEST(GpWorker, TheCallerWaitsOnItsOwnThreadAndMayGiveUp)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    TGpWorker worker;
    const auto caller = std::this_thread::get_id();
    int waits = 0;
    bool onCaller = true;
    // The limit is 300 s, so it is the give-up check returning true on its third call that ends
    // the wait, with EGpCancelled.
    EXPECT_THROW(worker.Run([released](const TGpWorker::TReport&) { released.wait(); }, std::chrono::seconds(300),
                            {},
                            [&] {
                                onCaller &= std::this_thread::get_id() == caller;
                                return ++waits == 3;
                            }),
                 EGpCancelled);
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(onCaller);
    EXPECT_TRUE(worker.Abandoned());
    release.set_value();

    // A job that keeps reporting (a slow download) can be given up too; it
    // gives up by itself long after, should the wait never be heard.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    TGpWorker busy;
    // The check gives up at once while reports keep arriving. The job's own 60 s deadline bounds
    // it should stop never be set.
    EXPECT_THROW(busy.Run(
                     [stop](const TGpWorker::TReport& report) {
                         const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                         for (std::int64_t i = 0; !*stop && std::chrono::steady_clock::now() < end; ++i) {
                             report(i);
                             std::this_thread::yield();
                         }
                     },
                     std::chrono::seconds(300), [](std::int64_t) {}, [] { return true; }),
                 EGpCancelled);
    *stop = true;
}
