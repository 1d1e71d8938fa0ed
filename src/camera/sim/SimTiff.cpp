/*
 * Writes an uncompressed little-endian RGB TIFF. The Shorts, Longs, Rational and Ascii helpers
 * turn each tag into a TEntry, and EncodeTiff works out every offset before it writes the header,
 * the IFD, the out-of-line values and the strips, in that order. The strip-offset tag is rebuilt
 * once the strip positions are known, and a final size check confirms that the bytes written match
 * the plan.
 */
#include "camera/sim/SimShot.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// A minimal baseline RGB TIFF: one IFD, tags in ascending order, values that
// do not fit in an entry placed after the IFD, then the strips.

namespace {

enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5, kAscii = 2 };

struct TEntry {
    std::uint16_t Tag;
    std::uint16_t Type;
    std::uint32_t Count;
    // Data of up to 4 bytes is stored inside the 12-byte IFD entry; longer data goes after the
    // IFD, and the entry holds its offset.
    std::vector<std::uint8_t> Data; // the value bytes, little-endian
};

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

TEntry Shorts(std::uint16_t tag, std::initializer_list<std::uint16_t> values)
{
    TEntry e{tag, kShort, static_cast<std::uint32_t>(values.size()), {}};
    for (auto v : values)
        Put16(e.Data, v);
    return e;
}

TEntry Longs(std::uint16_t tag, const std::vector<std::uint32_t>& values)
{
    TEntry e{tag, kLong, static_cast<std::uint32_t>(values.size()), {}};
    for (auto v : values)
        Put32(e.Data, v);
    return e;
}

TEntry Rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den)
{
    TEntry e{tag, kRational, 1, {}};
    Put32(e.Data, num);
    Put32(e.Data, den);
    return e;
}

TEntry Ascii(std::uint16_t tag, const std::string& text)
{
    // The count includes the terminating zero; an empty string gives count 1 and one byte, which
    // is stored inline.
    TEntry e{tag, kAscii, static_cast<std::uint32_t>(text.size() + 1), {}};
    e.Data.assign(text.begin(), text.end());
    e.Data.push_back(0);
    return e;
}

} // namespace

std::vector<std::uint8_t> EncodeTiff(const std::vector<std::uint8_t>& rgb, int width, int height,
                                     const TShotInfo& shot)
{
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    const std::size_t imageBytes = stride * static_cast<std::size_t>(height);
    // The size cap keeps every offset and strip byte count within 32 bits.
    if (width <= 0 || height <= 0 || rgb.size() < imageBytes || imageBytes > 0x7fff0000u)
        throw std::invalid_argument("bad TIFF picture size");
    // Strips hold about 64 KiB: width 960 gives a stride of 2880, so 65536 / 2880 = 22 rows a
    // strip, and 640 rows need (640 + 21) / 22 = 30 strips; a row wider than 64 KiB gets a strip
    // to itself.
    const std::uint32_t rowsPerStrip = static_cast<std::uint32_t>(std::max<std::size_t>(1, 65536 / stride));
    const std::uint32_t strips = (static_cast<std::uint32_t>(height) + rowsPerStrip - 1) / rowsPerStrip;

    std::vector<std::uint32_t> offsets(strips), counts(strips);
    for (std::uint32_t s = 0; s < strips; ++s) {
        // The last strip takes the rows that are left: in that example strip 29 holds 640 - 29 *
        // 22 = 2 rows.
        const std::uint32_t rows = std::min<std::uint32_t>(rowsPerStrip, static_cast<std::uint32_t>(height) - s * rowsPerStrip);
        counts[s] = static_cast<std::uint32_t>(rows * stride);
    }

    std::vector<TEntry> entries = {
        Longs(256, {static_cast<std::uint32_t>(width)}),
        Longs(257, {static_cast<std::uint32_t>(height)}),
        Shorts(258, {8, 8, 8}),
        Shorts(259, {1}),   // no compression
        Shorts(262, {2}),   // RGB
        Ascii(271, shot.Make),
        Ascii(272, shot.Model),
        Longs(273, offsets), // filled in below
        Shorts(274, {static_cast<std::uint16_t>(shot.Orientation)}),
        Shorts(277, {3}),
        Longs(278, {rowsPerStrip}),
        Longs(279, counts),
        Rational(282, 72, 1),
        Rational(283, 72, 1),
        Shorts(284, {1}),   // chunky
        Shorts(296, {2}),   // inch
        Ascii(305, shot.Software),
        Ascii(306, ExifDateTime(shot.Time)),
    };

    // Header, then the IFD, then the values too large for an entry, then strips.
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0};
    Put32(out, 8);
    // Entry count, 12 bytes per entry, then the next-IFD offset: 18 entries take 2 + 216 + 4 = 222
    // bytes, so the out-of-line values start at byte 230.
    const std::size_t ifdSize = 2 + entries.size() * 12 + 4;
    std::size_t extraAt = 8 + ifdSize;
    std::vector<std::size_t> valueAt(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Data.size() > 4) {
            valueAt[i] = extraAt;
            // Each value is padded to an even length, so a 7-byte value takes 8 bytes and the next
            // value starts on a word boundary.
            extraAt += (entries[i].Data.size() + 1) & ~std::size_t(1); // word aligned
        }
    std::size_t stripAt = extraAt;
    for (std::uint32_t s = 0; s < strips; ++s) {
        offsets[s] = static_cast<std::uint32_t>(stripAt);
        stripAt += counts[s];
    }
    // The placeholder had the same count, so the rebuilt entry keeps its data size and the offsets
    // worked out above stay right.
    for (auto& entry : entries)
        if (entry.Tag == 273)
            entry = Longs(273, offsets);

    out.reserve(stripAt);
    Put16(out, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Put16(out, entries[i].Tag);
        Put16(out, entries[i].Type);
        Put32(out, entries[i].Count);
        // Zero marks an inline value; no out-of-line value can start at 0, because the header and
        // IFD come first.
        if (valueAt[i] != 0)
            Put32(out, static_cast<std::uint32_t>(valueAt[i]));
        else {
            std::uint8_t inline4[4] = {0, 0, 0, 0};
            std::memcpy(inline4, entries[i].Data.data(), entries[i].Data.size());
            out.insert(out.end(), inline4, inline4 + 4);
        }
    }
    Put32(out, 0); // no further IFD
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (valueAt[i] != 0) {
            out.insert(out.end(), entries[i].Data.begin(), entries[i].Data.end());
            if (entries[i].Data.size() & 1)
                out.push_back(0);
        }
    // Both passes must agree, or the strip offsets already written would point at the wrong bytes.
    if (out.size() != extraAt)
        throw std::logic_error("TIFF layout mismatch");
    out.insert(out.end(), rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(imageBytes));
    return out;
}
