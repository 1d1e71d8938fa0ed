/*
 * Sets tags in the first directory of a classic TIFF file without moving any existing byte. The
 * Tiff* helpers build TTiffTag values, and ValueBytes turns each one into bytes in the file's
 * order through TByteOrder. SetTiffTags merges these with the old entries by tag number, appends
 * long values and a rebuilt directory to a copy of the file, and repoints the header's directory
 * offset. Failures are raised by Damaged as an Exception that names the reason.
 */
#include "config/TiffTagPatch.h"

#include "common/Exception.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

[[noreturn]] void Damaged(const std::string& why)
{
    throw Exception("The TIFF file cannot take the new tags: " + why + ".");
}

class TByteOrder {
public:
    explicit TByteOrder(bool bigEndian) : big_(bigEndian) {}

    // Reads bytes bytes as an unsigned number in this order: for "II" the bytes 2A 00 give 42, and
    // for "MM" the bytes 00 2A do.
    std::uint32_t Get(const std::uint8_t* p, int bytes) const
    {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint32_t(p[big_ ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
        return v;
    }
    // Appends v as bytes bytes; Set writes the same layout over bytes already in out, starting at
    // position at.
    void Put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) const
    {
        for (int i = 0; i < bytes; ++i) {
            const int shift = big_ ? 8 * (bytes - 1 - i) : 8 * i;
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    void Set(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v, int bytes) const
    {
        for (int i = 0; i < bytes; ++i) {
            const int shift = big_ ? 8 * (bytes - 1 - i) : 8 * i;
            out[at + i] = static_cast<std::uint8_t>(v >> shift);
        }
    }

private:
    bool big_;
};

// A directory entry as 12 raw bytes (tag, type, count, value or offset).
using TRawEntry = std::vector<std::uint8_t>;

std::vector<std::uint8_t> ValueBytesOfStream(const TTiffTag& tag, std::uint32_t& count)
{
    // Raw bytes are counted as LONGs when the type is 4 and one per byte otherwise, so an ASCII
    // "AB" with its zero gives count 3.
    count = static_cast<std::uint32_t>(tag.Bytes.size() / (tag.Type == 4 ? 4 : 1));
    return tag.Bytes;
}

std::vector<std::uint8_t> ValueBytes(const TTiffTag& tag, const TByteOrder& order, std::uint32_t& count)
{
    std::vector<std::uint8_t> value;
    switch (tag.Type) {
    case 3:
        for (std::uint32_t n : tag.Numbers)
            order.Put(value, n, 2);
        count = static_cast<std::uint32_t>(tag.Numbers.size());
        break;
    case 4:
        if (tag.Numbers.empty())
            return ValueBytesOfStream(tag, count);
        for (std::uint32_t n : tag.Numbers)
            order.Put(value, n, 4);
        count = static_cast<std::uint32_t>(tag.Numbers.size());
        break;
    case 5:
        for (std::uint32_t n : tag.Numbers)
            order.Put(value, n, 4);
        // Numbers holds numerator and denominator in turn, so the count is the number of pairs.
        // TiffRational(t, 300, 1) gives 8 bytes and count 1.
        count = static_cast<std::uint32_t>(tag.Numbers.size() / 2);
        break;
    default:
        return ValueBytesOfStream(tag, count);
    }
    return value;
}

} // namespace

TTiffTag TiffAscii(std::uint16_t tag, const std::string& text)
{
    TTiffTag t{tag, 2, {}, std::vector<std::uint8_t>(text.begin(), text.end())};
    // The terminating zero is part of the value and of its count.
    t.Bytes.push_back(0);
    return t;
}

TTiffTag TiffShort(std::uint16_t tag, std::uint16_t value)
{
    return {tag, 3, {value}, {}};
}

TTiffTag TiffRational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator)
{
    return {tag, 5, {numerator, denominator}, {}};
}

TTiffTag TiffUndefined(std::uint16_t tag, std::vector<std::uint8_t> bytes, std::uint16_t type)
{
    return {tag, type, {}, std::move(bytes)};
}

std::vector<std::uint8_t> SetTiffTags(const std::vector<std::uint8_t>& file, const std::vector<TTiffTag>& tags)
{
    if (file.size() < 8)
        Damaged("it is too short");
    const bool big = file[0] == 'M' && file[1] == 'M';
    if (!big && !(file[0] == 'I' && file[1] == 'I'))
        Damaged("it does not start with a TIFF header");
    const TByteOrder order(big);
    if (order.Get(&file[2], 2) != 42)
        Damaged("it is not a classic TIFF file");
    const std::uint32_t ifd = order.Get(&file[4], 4);
    // The directory must start after the 8-byte header and leave room for its 2-byte entry count.
    if (ifd < 8 || file.size() < 2 || ifd > file.size() - 2)
        Damaged("its first directory lies outside the file");
    const std::uint32_t entryCount = order.Get(&file[ifd], 2);
    // Computed in 64 bits so that a huge entry count cannot wrap the bound check.
    if (std::uint64_t(ifd) + 2 + 12ull * entryCount + 4 > file.size())
        Damaged("its first directory runs past the end of the file");

    std::map<std::uint16_t, TRawEntry> entries;
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        const std::uint8_t* e = &file[ifd + 2 + 12 * i];
        // The map orders entries by tag; when the file lists a tag twice, the later entry is the
        // one kept.
        entries[static_cast<std::uint16_t>(order.Get(e, 2))] = TRawEntry(e, e + 12);
    }
    // The next-directory offset is carried into the new directory, so any following directories
    // stay linked.
    const std::uint32_t next = order.Get(&file[ifd + 2 + 12 * entryCount], 4);

    std::vector<std::uint8_t> out = file;
    // Values that do not fit an entry go first, each on a word boundary.
    for (const TTiffTag& tag : tags) {
        std::uint32_t count = 0;
        const std::vector<std::uint8_t> value = ValueBytes(tag, order, count);
        TRawEntry entry;
        order.Put(entry, tag.Tag, 2);
        order.Put(entry, tag.Type, 2);
        order.Put(entry, count, 4);
        // Values of up to four bytes sit in the entry itself, left-aligned and zero-filled to 12
        // bytes. Longer values go at the end of the file, and the entry holds their offset.
        if (value.size() <= 4) {
            entry.insert(entry.end(), value.begin(), value.end());
            entry.resize(12, 0);
        } else {
            // Example: with out at 1001 bytes, a zero pad makes 1002, a 20-byte value fills
            // 1002..1021, and the next value or the directory starts at 1022.
            if (out.size() % 2)
                out.push_back(0);
            order.Put(entry, static_cast<std::uint32_t>(out.size()), 4);
            out.insert(out.end(), value.begin(), value.end());
        }
        // A given tag replaces the old entry with the same number; a tag given twice keeps its
        // last version.
        entries[tag.Tag] = std::move(entry);
    }
    if (out.size() % 2)
        out.push_back(0);
    const std::uint64_t newIfd = out.size();
    // Entries are kept in ascending tag order, as readers expect.
    order.Put(out, static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& [tag, entry] : entries)
        out.insert(out.end(), entry.begin(), entry.end());
    order.Put(out, next, 4);
    if (out.size() > std::numeric_limits<std::uint32_t>::max())
        Damaged("the file would grow beyond 4 GB");
    // The header's offset at byte 4 is rewritten only once the new directory is complete. The old
    // directory stays in the file but is no longer reached from the header.
    order.Set(out, 4, static_cast<std::uint32_t>(newIfd), 4);
    return out;
}
