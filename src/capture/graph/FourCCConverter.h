#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Uncompressed pixel formats without a converter of our own (YUV 4:2:0 and
// 4:2:2 variants, grey and 16-bit grey, Bayer patterns), converted by
// libv4lconvert. Compressed formats are not taken: their frames' sizes cannot
// be checked before the library reads them.

// Whether frames of that FourCC can be shown: a format of known layout that
// the installed library converts.
bool FourCCConvertible(std::uint32_t fourcc);
// Bits per pixel as a bitmap header gives them; 0 for a format not known here.
int FourCCBitCount(std::uint32_t fourcc);
// The bytes from one row of the first plane to the next when the device does not say.
std::ptrdiff_t FourCCDefaultStride(std::uint32_t fourcc, int width);
// The bytes a whole frame needs with that first-plane stride; 0 when unknown.
std::size_t FourCCFrameBytes(std::uint32_t fourcc, std::ptrdiff_t stride, int width, int height);

struct v4lconvert_data;

// One format's frames to 24-bit blue, green, red rows. One thread at a time.
class TFourCCConverter {
public:
    explicit TFourCCConverter(std::uint32_t fourcc);
    ~TFourCCConverter();
    TFourCCConverter(const TFourCCConverter&) = delete;
    TFourCCConverter& operator=(const TFourCCConverter&) = delete;

    // False for a frame shorter than its format needs, or one the library refuses.
    bool Convert(const std::uint8_t* src, std::size_t size, std::ptrdiff_t stride, int width, int height, std::uint8_t* dst,
                 std::ptrdiff_t dstStride);

private:
    std::uint32_t fourcc_;
    v4lconvert_data* data_ = nullptr;
    std::vector<std::uint8_t> scratch_;
};
