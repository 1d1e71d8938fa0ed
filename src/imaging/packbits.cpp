/*
 * Decodes PackBits a piece at a time: Read first resumes any literal or repeat run left unfinished
 * by the previous call, and only then takes a new header byte.
 */
#include "imaging/packbits.h"

#include <algorithm>
#include <cstring>

std::size_t TPackBitsReader::Read(std::uint8_t* dst, std::size_t n)
{
    std::size_t out = 0;
    while (out < n) {
        if (literal_ > 0) {
            // A literal stops at the end of the request or the end of the input, whichever comes
            // first.
            const std::size_t k = std::min({literal_, n - out, size_ - pos_});
            if (k == 0) {
                literal_ = 0; // the literal run is cut short by the end of the input
                continue;
            }
            if (map_) {
                for (std::size_t i = 0; i < k; ++i)
                    dst[out + i] = map_[src_[pos_ + i]];
            } else {
                std::memcpy(dst + out, src_ + pos_, k);
            }
            pos_ += k;
            out += k;
            literal_ -= k;
        } else if (repeat_ > 0) {
            const std::size_t k = std::min(repeat_, n - out);
            std::memset(dst + out, value_, k);
            out += k;
            repeat_ -= k;
        } else {
            if (pos_ >= size_)
                break;
            // Example: header 0xFD is -3, so the next byte is written 1 - (-3) = 4 times.
            const auto header = static_cast<std::int8_t>(In(pos_++));
            if (header >= 0) {
                literal_ = static_cast<std::size_t>(header) + 1;
            } else if (header != -128) {
                // A repeat header with no value byte ends decoding.
                if (pos_ >= size_)
                    break;
                value_ = In(pos_++);
                repeat_ = static_cast<std::size_t>(1 - header);
            }
        }
    }
    return out;
}

std::size_t PackBitsDecode(const std::uint8_t* src, std::size_t srcSize, std::uint8_t* dst, std::size_t dstSize)
{
    TPackBitsReader reader(src, srcSize);
    return reader.Read(dst, dstSize);
}
