/*
 * Hands out reusable frame buffers for converted video, and reads the steady and thread CPU clocks
 * used to time frames.
 */
#include "capture/graph/VideoFrame.h"

#include <chrono>
#include <ctime>

std::shared_ptr<TVideoFrame> TFramePool::Get(int width, int height, int bytesPerPixel)
{
    constexpr std::size_t kKept = 4;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width) * bytesPerPixel;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    std::lock_guard guard(lock_);
    std::shared_ptr<TVideoFrame> frame;
    // A kept frame is free when the pool's vector is its only owner; the first such frame is
    // taken.
    for (const auto& f : frames_)
        if (f.use_count() == 1) {
            frame = f;
            break;
        }
    if (!frame) {
        frame = std::make_shared<TVideoFrame>();
        // Beyond four kept frames, a new frame is returned but not kept, so it is freed when its
        // last holder lets go.
        if (frames_.size() < kKept)
            frames_.push_back(frame);
    }
    // Buffers only grow. A 1920x1080 frame at 4 bytes needs 8294400 bytes, and a later 640x480
    // request reuses that buffer.
    if (frame->Capacity < bytes) {
        // Freed first, so the old and new buffers never exist at the same time.
        frame->Pixels.reset();
        frame->Pixels = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
        frame->Capacity = bytes;
    }
    frame->Width = width;
    frame->Height = height;
    frame->BytesPerPixel = bytesPerPixel;
    frame->Stride = stride;
    // Cleared so a reused frame carries no stale stamps; the caller sets them.
    frame->Sequence = 0;
    frame->ArrivalNs = 0;
    frame->ConvertCpuNs = 0;
    return frame;
}

std::int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
