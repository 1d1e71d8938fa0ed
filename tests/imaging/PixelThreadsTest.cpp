#include "PixelTestUtil.h"
#include "imaging/PixelThreads.h"
#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

// The resampler's per-thread work buffers are the only aligned array
// allocations; while armed, each of them fails as an exhausted memory would.
namespace {
std::atomic<bool> failAlignedArrays{false};
}

void* operator new[](std::size_t size, std::align_val_t align)
{
    if (failAlignedArrays.load())
        throw std::bad_alloc();
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace {

constexpr std::size_t kLargeJob = std::size_t(64) << 20; // large enough to be spread

class PixelThreads : public ::testing::Test {
protected:
    void SetUp() override { SetPixelThreadCount(4); }
    void TearDown() override
    {
        SetPixelThreadCount(0);
        failAlignedArrays = false;
    }
};

TEST_F(PixelThreads, EveryItemRunsOnceAndProgressRisesToTheCount)
{
    const int count = 1000;
    std::vector<std::atomic<int>> runs(count);
    std::vector<int> reported;
    ParallelFor(count, 7, kLargeJob,
        [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                runs[static_cast<std::size_t>(i)]++;
        },
        [&](int done) { reported.push_back(done); });
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << i;
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), count);
}

TEST_F(PixelThreads, AWorkersExceptionReachesTheCaller)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> workerFailed{false};
    bool callerWaited = false;
    std::atomic<int> blocksAfterTheFailure{0};
    auto run = [&] {
        ParallelFor(400, 1, kLargeJob, [&](int, int) {
            if (std::this_thread::get_id() != caller) {
                workerFailed = true;
                throw std::bad_alloc();
            }
            // The calling thread holds its first block until a worker has failed,
            // and a while longer: the flag is up before the exception has reached
            // the pool (a first throw is slow), and only then do threads stop.
            if (!callerWaited) {
                while (!workerFailed)
                    std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                callerWaited = true;
                return;
            }
            ++blocksAfterTheFailure;
        }, nullptr);
    };
    EXPECT_THROW(run(), std::bad_alloc);
    EXPECT_TRUE(workerFailed);
    // Blocks already taken may finish; the rest are never started.
    EXPECT_LT(blocksAfterTheFailure.load(), 400 / 2);
}

TEST_F(PixelThreads, TheCallersOwnExceptionStopsTheWorkersAndGoesOn)
{
    std::atomic<int> started{0};
    auto run = [&] {
        ParallelFor(400, 1, kLargeJob, [&](int begin, int) {
            ++started;
            if (begin == 0)
                throw std::runtime_error("first block failed");
        }, nullptr);
    };
    EXPECT_THROW(run(), std::runtime_error);
    EXPECT_GE(started.load(), 1);
}

TEST_F(PixelThreads, AFailingProgressReportStopsTheWork)
{
    auto run = [&] {
        ParallelFor(400, 1, kLargeJob, [](int, int) {}, [](int) { throw std::runtime_error("cancelled"); });
    };
    EXPECT_THROW(run(), std::runtime_error);
}

TEST_F(PixelThreads, AResampleWhoseWorkBuffersCannotBeHadFailsCleanly)
{
    if (!__builtin_cpu_supports("avx2") || !PixelVectorsEnabled())
        GTEST_SKIP() << "the work buffers belong to the vector path";
    const TBitmap source = RandomBitmap(1500, 1000, 3);
    const TBitmap original = source;
    // A thread of its own, so no work buffer is left over from other tests.
    std::string outcome = "no exception";
    std::thread([&] {
        failAlignedArrays = true;
        try {
            (void)ResizePicture(source, 700, 500);
        } catch (const std::bad_alloc&) {
            outcome = "bad_alloc";
        } catch (...) {
            outcome = "other exception";
        }
        failAlignedArrays = false;
    }).join();
    EXPECT_EQ(outcome, "bad_alloc");
    EXPECT_TRUE(SamePixels(source, original));
    // Nothing is left broken: the next resize works.
    const TBitmap resized = ResizePicture(source, 700, 500);
    EXPECT_EQ(resized.Width(), 700);
}

} // namespace
