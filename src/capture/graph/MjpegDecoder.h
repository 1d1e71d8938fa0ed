#pragma once

#include <cstddef>
#include <cstdint>

// Motion-JPEG frames of capture devices, decoded by libjpeg-turbo into 32-bit
// pixels. Frames without Huffman tables (common with webcams) decode with the
// standard tables.
class TMjpegDecoder {
public:
    TMjpegDecoder();
    ~TMjpegDecoder();
    TMjpegDecoder(const TMjpegDecoder&) = delete;
    TMjpegDecoder& operator=(const TMjpegDecoder&) = delete;

    // False for damaged data and for a picture of another size than expected.
    bool Decode(const std::uint8_t* data, std::size_t size, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height);

private:
    void* handle_ = nullptr;
};
