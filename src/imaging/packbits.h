#pragma once

#include <cstddef>
#include <cstdint>

// PackBits (TIFF compression 32773): a signed header byte h; 0..127 copies the
// next h + 1 bytes, -127..-1 repeats the next byte 1 - h times, -128 does
// nothing. The reader hands out the decoded bytes in pieces of any size, so a
// strip can be decoded one row at a time even when runs cross rows.
class TPackBitsReader {
public:
    // byteMap, when given, is applied to every input byte first (the bits of
    // data stored in the other fill order are reversed before decoding).
    TPackBitsReader(const std::uint8_t* src, std::size_t size, const std::uint8_t* byteMap = nullptr)
        : src_(src), size_(size), map_(byteMap) {}

    // Decodes up to n bytes into dst; fewer only when the input is used up.
    std::size_t Read(std::uint8_t* dst, std::size_t n);

private:
    std::uint8_t In(std::size_t i) const { return map_ ? map_[src_[i]] : src_[i]; }

    const std::uint8_t* src_;
    std::size_t size_;
    const std::uint8_t* map_;
    std::size_t pos_ = 0;
    std::size_t literal_ = 0; // literal bytes still to copy
    std::size_t repeat_ = 0;  // copies of value_ still to write
    std::uint8_t value_ = 0;
};

// Decodes src[0..srcSize) into dst[0..dstSize); stops when either is used up.
// Returns the bytes written.
std::size_t PackBitsDecode(const std::uint8_t* src, std::size_t srcSize, std::uint8_t* dst, std::size_t dstSize);
