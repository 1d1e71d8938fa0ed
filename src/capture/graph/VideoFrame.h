#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The largest converted frame shown (32-bit pixels): about 32 megapixels. A
// few of these are kept in turn, so frame memory stays bounded.
inline constexpr std::size_t MaxShownFrameBytes = std::size_t(128) << 20;

// A converted video frame: blue, green, red (and one unused byte for 32-bit
// frames) per pixel, rows from the top. Renderers keep and show these.
struct TVideoFrame {
    int Width = 0;
    int Height = 0;
    int BytesPerPixel = 4;
    std::ptrdiff_t Stride = 0;
    std::unique_ptr<std::uint8_t[]> Pixels;
    std::size_t Capacity = 0;
    std::uint64_t Sequence = 0;
    std::int64_t ArrivalNs = 0;    // when the source had the frame (steady clock)
    std::int64_t ConvertCpuNs = 0; // thread CPU time spent converting it

    std::uint8_t* Row(int y) { return Pixels.get() + y * Stride; }
    const std::uint8_t* Row(int y) const { return Pixels.get() + y * Stride; }
};

// A few frames used in turn: a frame comes back once nobody holds it any more,
// so streaming allocates nothing in the steady state.
class TFramePool {
public:
    // A frame of that size, its pixels undefined. Throws std::bad_alloc.
    std::shared_ptr<TVideoFrame> Get(int width, int height, int bytesPerPixel);

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<TVideoFrame>> frames_;
};

// Nanoseconds of the steady clock, and of CPU time spent by the calling thread.
std::int64_t SteadyNowNs();
std::int64_t ThreadCpuNs();
