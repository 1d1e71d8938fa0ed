#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
    // A frame the decoder only warns about is shown: webcams pad their frames
    // before the end marker, and a frame cut short on the bus decodes as far
    // as it goes (the decoder fills the rest).
    bool Decode(const std::uint8_t* data, std::size_t size, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height);
    // The frame size a JPEG's header gives; false for damaged data.
    bool ReadSize(const std::uint8_t* data, std::size_t size, int& width, int& height);

private:
    struct TState;
    std::unique_ptr<TState> state_;
};
