#pragma once

#include "imaging/packbits.h"

#include <cstddef>
#include <cstdint>

// The 256 bytes with their bits in reverse order (TIFF FillOrder 2 stores
// the first pixel of a byte in its lowest bit).
const std::uint8_t* BitReversalTable();

// The rows of one strip or tile as the file stores them, uncompressed or
// PackBits, in either fill order. Rows are handed out in order; where the
// data ends, a row is padded with zeros.
class TTiffBlockReader {
public:
    // data points at the block's first byte, available is what the file holds
    // from there on. Uncompressed blocks are read for as many rows as asked
    // (up to the end of the file, whatever their byte count says); PackBits
    // blocks decode byteCount bytes.
    TTiffBlockReader(const std::uint8_t* data, std::size_t available, std::size_t byteCount, bool packBits,
                     bool reverseBits);

    // The next row of rowBytes bytes. When direct is true and the row lies
    // in the file whole and unchanged, a pointer into the file is returned;
    // otherwise the row is written to scratch and scratch is returned.
    const std::uint8_t* NextRow(std::uint8_t* scratch, std::size_t rowBytes, bool direct);

private:
    const std::uint8_t* data_;
    std::size_t available_;
    std::size_t pos_ = 0;
    bool packBits_;
    const std::uint8_t* map_;
    TPackBitsReader packBitsReader_;
};
