/*
 * Supplies the rows of a TIFF strip or tile one at a time. PackBits blocks go through the embedded
 * decoder, and uncompressed blocks are sliced from the file at a running offset. With reversed
 * fill order, each byte passes through a bit-reversal table that is built once on first use. Rows
 * that run past the data are filled with zeros.
 */
#include "imaging/tiffblock.h"

#include <algorithm>
#include <array>
#include <cstring>

const std::uint8_t* BitReversalTable()
{
    // Filled on the first call only: for example 0x01 becomes 0x80, and 0x06 (bits 1 and 2)
    // becomes 0x60.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                if (i & (1u << bit))
                    r |= 0x80u >> bit;
            t[i] = static_cast<std::uint8_t>(r);
        }
        return t;
    }();
    return table.data();
}

TTiffBlockReader::TTiffBlockReader(const std::uint8_t* data, std::size_t available, std::size_t byteCount,
                                   bool packBits, bool reverseBits)
    : data_(data),
      available_(available),
      packBits_(packBits),
      map_(reverseBits ? BitReversalTable() : nullptr),
      packBitsReader_(data, packBits ? std::min(byteCount, available) : 0, map_)
{
}

const std::uint8_t* TTiffBlockReader::NextRow(std::uint8_t* scratch, std::size_t rowBytes, bool direct)
{
    std::size_t got;
    if (packBits_) {
        got = packBitsReader_.Read(scratch, rowBytes);
    } else {
        const std::size_t start = pos_;
        // Advances by no more than the bytes left. For example, with available 100, pos 90 and
        // rowBytes 16, a row gets 10 bytes and pos becomes 100; every later row gets 0 bytes.
        pos_ = start >= available_ ? start : start + std::min(rowBytes, available_ - start);
        got = pos_ - start;
        if (got == rowBytes && direct && !map_)
            return data_ + start;
        if (map_) {
            for (std::size_t i = 0; i < got; ++i)
                scratch[i] = map_[data_[start + i]];
        } else if (got) {
            std::memcpy(scratch, data_ + start, got);
        }
    }
    // Zero-fills the part of the row that the data did not reach.
    std::memset(scratch + got, 0, rowBytes - got);
    return scratch;
}
