/*
 * Wraps a little-endian TIFF that has one IFD in a CR2-style header. CanonRawFile writes a 16-byte
 * header and copies the TIFF after its own 8-byte header, so every byte moves kShift later. It
 * then walks the IFD and adds kShift to each offset that points into the file: the header's IFD
 * offset, the value offsets of entries longer than four bytes, and the strip offsets.
 */
#include "camera/ptpip/PtpRawFile.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The 16-byte new header minus the 8-byte TIFF header.
constexpr std::size_t kShift = 8;

std::uint32_t Get(const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    // Any offset or count that reaches past the data raises here instead of reading beyond it.
    if (at + static_cast<std::size_t>(bytes) > b.size())
        throw std::invalid_argument("TIFF ends inside a field");
    std::uint32_t v = 0;
    // Little-endian: bytes 2A 00 give 42.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::size_t TypeSize(std::uint32_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1; // bytes, ASCII
    case 3: case 8: return 2;                 // shorts
    case 4: case 9: case 11: return 4;        // longs, float
    case 5: case 10: case 12: return 8;       // rationals, double
    default: throw std::invalid_argument("unknown TIFF field type");
    }
}

} // namespace

std::vector<std::uint8_t> CanonRawFile(const std::vector<std::uint8_t>& tiff)
{
    if (tiff.size() < 8 || tiff[0] != 'I' || tiff[1] != 'I' || Get(tiff, 2, 2) != 42)
        throw std::invalid_argument("not a little-endian TIFF");
    const std::uint32_t ifd = Get(tiff, 4, 4);
    // The IFD must lie after the TIFF header and inside the data.
    if (ifd < 8 || ifd >= tiff.size())
        throw std::invalid_argument("bad TIFF IFD offset");

    // Header, signature, then everything after the TIFF header moved up.
    static const std::uint8_t kHeader[16] = {'I', 'I', 42, 0, 0, 0, 0, 0, 'C', 'R', 2, 0, 0, 0, 0, 0};
    // The output is kShift bytes longer: a 1000-byte TIFF becomes 1008 bytes.
    std::vector<std::uint8_t> raw(tiff.size() + kShift);
    std::copy(kHeader, kHeader + sizeof kHeader, raw.begin());
    std::copy(tiff.begin() + 8, tiff.end(), raw.begin() + sizeof kHeader);
    // An IFD at 8 in the TIFF now sits at 16.
    Put(raw, 4, ifd + kShift, 4);

    const std::size_t at = ifd + kShift;
    const std::uint32_t entries = Get(raw, at, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = at + 2 + 12 * static_cast<std::size_t>(i);
        const std::uint32_t tag = Get(raw, entry, 2);
        const std::uint32_t type = Get(raw, entry + 2, 2);
        const std::uint32_t count = Get(raw, entry + 4, 4);
        // SubIFDs, JPEGInterchangeFormat, Exif IFD and GPS IFD point to data whose inner offsets
        // this walk would not move.
        if (tag == 330 || tag == 513 || tag == 34665 || tag == 34853)
            throw std::invalid_argument("TIFF with further IFDs");
        // Values of at most four bytes sit inside the entry. Larger ones, such as three shorts (6
        // bytes), sit at an offset that must move.
        const std::size_t size = TypeSize(type) * count;
        std::size_t values = entry + 8;
        if (size > 4) {
            values = Get(raw, entry + 8, 4) + kShift;
            Put(raw, entry + 8, static_cast<std::uint32_t>(values), 4);
        }
        // A strip at 200 moves to 208. Inline values are fixed at entry + 8.
        if (tag == 273) { // strip offsets point into the moved data too
            const int width = static_cast<int>(TypeSize(type));
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::size_t v = values + k * static_cast<std::size_t>(width);
                Put(raw, v, Get(raw, v, width) + static_cast<std::uint32_t>(kShift), width);
            }
        }
    }
    const std::size_t next = at + 2 + 12 * static_cast<std::size_t>(entries);
    // A nonzero next-IFD offset would chain an IFD that has not been moved.
    if (Get(raw, next, 4) != 0)
        throw std::invalid_argument("TIFF with further IFDs");
    return raw;
}
