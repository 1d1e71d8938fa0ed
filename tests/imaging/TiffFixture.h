#pragma once

// A small TIFF writer for tests: builds files of any layout the reader meets,
// including broken ones, from a picture's raw samples.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

// PackBits as the TIFF encoders write it: runs of 3 or more equal bytes
// repeated, everything else in literal pieces of up to 128 bytes.
inline Bytes PackBitsEncode(const Bytes& in)
{
    Bytes out;
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t run = 1;
        while (i + run < in.size() && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 3) {
            out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(run)));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        std::size_t start = i, len = 0;
        while (i < in.size() && len < 128) {
            if (i + 2 < in.size() && in[i] == in[i + 1] && in[i] == in[i + 2])
                break;
            ++i;
            ++len;
        }
        out.push_back(static_cast<std::uint8_t>(len - 1));
        out.insert(out.end(), in.begin() + static_cast<long>(start), in.begin() + static_cast<long>(start + len));
    }
    return out;
}

struct Entry {
    std::uint16_t Type = 3;
    std::vector<std::uint32_t> Values;
    // When set, the value field holds this instead (a bogus offset, say).
    bool RawField = false;
    std::uint32_t Field = 0;
};

// Collects tags and data blocks and lays them out: header, data, directory.
class TiffWriter {
public:
    bool BigEndian = false;
    std::uint16_t Version = 42;
    std::map<std::uint16_t, Entry> Tags;

    void Set(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values)
    {
        Tags[tag] = Entry{type, std::move(values)};
    }

    // Adds a block of data and returns its offset in the finished file.
    std::uint32_t AddBlock(const Bytes& data)
    {
        const auto offset = static_cast<std::uint32_t>(8 + body_.size());
        body_.insert(body_.end(), data.begin(), data.end());
        if (body_.size() % 2)
            body_.push_back(0);
        return offset;
    }

    std::string Build() const
    {
        Bytes out;
        out.push_back(BigEndian ? 'M' : 'I');
        out.push_back(BigEndian ? 'M' : 'I');
        Put16(out, Version);
        // Arrays that do not fit in an entry go after the body, then the directory.
        Bytes arrays;
        const std::size_t arraysAt = 8 + body_.size();
        std::vector<std::uint8_t> fields;
        std::vector<std::pair<std::uint16_t, Bytes>> dir;
        for (const auto& [tag, e] : Tags) {
            const unsigned size = e.Type == 1 || e.Type == 2 || e.Type == 6 ? 1 : e.Type == 3 || e.Type == 8 ? 2 : 4;
            Bytes values;
            for (std::uint32_t v : e.Values) {
                if (size == 1)
                    values.push_back(static_cast<std::uint8_t>(v));
                else if (size == 2)
                    Put16(values, static_cast<std::uint16_t>(v));
                else
                    Put32(values, v);
            }
            Bytes entry;
            Put16(entry, tag);
            Put16(entry, e.Type);
            Put32(entry, static_cast<std::uint32_t>(e.Values.size()));
            if (e.RawField) {
                Put32(entry, e.Field);
            } else if (values.size() <= 4) {
                values.resize(4, 0);
                entry.insert(entry.end(), values.begin(), values.end());
            } else {
                Put32(entry, static_cast<std::uint32_t>(arraysAt + arrays.size()));
                arrays.insert(arrays.end(), values.begin(), values.end());
                if (arrays.size() % 2)
                    arrays.push_back(0);
            }
            dir.emplace_back(tag, entry);
        }
        Put32(out, static_cast<std::uint32_t>(arraysAt + arrays.size()));
        out.insert(out.end(), body_.begin(), body_.end());
        out.insert(out.end(), arrays.begin(), arrays.end());
        Put16(out, static_cast<std::uint16_t>(dir.size()));
        for (const auto& d : dir)
            out.insert(out.end(), d.second.begin(), d.second.end());
        Put32(out, 0);
        return std::string(out.begin(), out.end());
    }

    void Put16(Bytes& b, std::uint16_t v) const
    {
        if (BigEndian) {
            b.push_back(static_cast<std::uint8_t>(v >> 8));
            b.push_back(static_cast<std::uint8_t>(v));
        } else {
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    void Put32(Bytes& b, std::uint32_t v) const
    {
        if (BigEndian) {
            Put16(b, static_cast<std::uint16_t>(v >> 16));
            Put16(b, static_cast<std::uint16_t>(v));
        } else {
            Put16(b, static_cast<std::uint16_t>(v));
            Put16(b, static_cast<std::uint16_t>(v >> 16));
        }
    }

private:
    Bytes body_;
};

// A picture's layout; Samples holds its rows of raw samples as they are to
// be decoded (before any predictor or compression), rows packed to the byte.
struct Picture {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t SamplesPerPixel = 1;
    std::uint32_t BitsPerSample = 8;
    std::uint32_t Photometric = 1;
    std::uint32_t Compression = 1;
    std::uint32_t Predictor = 1;
    std::uint32_t RowsPerStrip = 0; // 0: one strip
    bool BigEndian = false;
    std::vector<std::uint16_t> ColorMap;
    Bytes Samples;
    // Other layouts: each sample in planes of its own, tiles instead of
    // strips (when TileWidth is set), the bits of each stored byte reversed.
    bool Planar = false;
    std::uint32_t TileWidth = 0;
    std::uint32_t TileLength = 0;
    bool ReverseBits = false;

    std::size_t RowSize() const { return (std::size_t(Width) * SamplesPerPixel * BitsPerSample + 7) / 8; }
};

// Horizontal differencing of 8-bit samples, as an encoder with predictor 2 does.
inline void ApplyPredictor(Bytes& row, std::size_t distance)
{
    for (std::size_t i = row.size(); i-- > distance;)
        row[i] = static_cast<std::uint8_t>(row[i] - row[i - distance]);
}

// One row of a block: pixels x0 .. x0 + width of row y, every sample or
// only sample `plane`; pixels outside the picture are zero, as encoders pad
// the tiles at its right and bottom edges.
inline Bytes BlockRow(const Picture& p, std::uint32_t y, std::uint32_t x0, std::uint32_t width, int plane)
{
    const std::size_t bitsPerPixel = std::size_t(p.BitsPerSample) * (plane < 0 ? p.SamplesPerPixel : 1);
    Bytes row((width * bitsPerPixel + 7) / 8, 0);
    if (y >= p.Height)
        return row;
    const std::uint8_t* src = p.Samples.data() + std::size_t(y) * p.RowSize();
    if (plane < 0 && bitsPerPixel % 8 != 0) {
        // Narrow samples: blocks start on whole bytes.
        const std::size_t start = x0 * bitsPerPixel / 8;
        for (std::size_t i = 0; i < row.size() && start + i < p.RowSize(); ++i)
            row[i] = src[start + i];
        return row;
    }
    const std::size_t sampleBytes = p.BitsPerSample / 8;
    const std::size_t pixelBytes = sampleBytes * p.SamplesPerPixel;
    const std::size_t outBytes = bitsPerPixel / 8;
    for (std::uint32_t x = x0; x < x0 + width && x < p.Width; ++x) {
        const std::uint8_t* pixel = src + x * pixelBytes + (plane < 0 ? 0 : std::size_t(plane) * sampleBytes);
        std::copy(pixel, pixel + outBytes, row.begin() + static_cast<long>((x - x0) * outBytes));
    }
    return row;
}

// A writer prepared with every tag of the picture; tests may change tags before Build.
inline TiffWriter Prepare(const Picture& p)
{
    TiffWriter w;
    w.BigEndian = p.BigEndian;
    const bool tiled = p.TileWidth != 0;
    const std::uint32_t blockWidth = tiled ? p.TileWidth : p.Width;
    const std::uint32_t blockLength = tiled ? p.TileLength : p.RowsPerStrip ? p.RowsPerStrip : p.Height;
    const int planes = p.Planar ? int(p.SamplesPerPixel) : 1;
    const std::size_t predictorDistance = p.Planar ? 1 : p.SamplesPerPixel;
    std::vector<std::uint32_t> offsets, counts;
    for (int plane = 0; plane < planes; ++plane)
        for (std::uint32_t y = 0; y < p.Height; y += blockLength)
            for (std::uint32_t x = 0; x < p.Width; x += blockWidth) {
                // Strips end with the picture; tiles are whole.
                const std::uint32_t rows = tiled ? blockLength : std::min(blockLength, p.Height - y);
                Bytes block;
                for (std::uint32_t r = 0; r < rows; ++r) {
                    Bytes row = BlockRow(p, y + r, x, blockWidth, p.Planar ? plane : -1);
                    if (p.Predictor == 2)
                        ApplyPredictor(row, predictorDistance);
                    block.insert(block.end(), row.begin(), row.end());
                }
                if (p.Compression == 32773)
                    block = PackBitsEncode(block);
                if (p.ReverseBits)
                    for (auto& b : block) {
                        std::uint8_t r = 0;
                        for (int bit = 0; bit < 8; ++bit)
                            r = static_cast<std::uint8_t>(r | (((b >> bit) & 1) << (7 - bit)));
                        b = r;
                    }
                offsets.push_back(w.AddBlock(block));
                counts.push_back(static_cast<std::uint32_t>(block.size()));
            }
    w.Set(256, 4, {p.Width});
    w.Set(257, 4, {p.Height});
    w.Set(258, 3, std::vector<std::uint32_t>(p.SamplesPerPixel, p.BitsPerSample));
    w.Set(259, 3, {p.Compression});
    w.Set(262, 3, {p.Photometric});
    if (tiled) {
        w.Set(322, 4, {p.TileWidth});
        w.Set(323, 4, {p.TileLength});
        w.Set(324, 4, offsets);
        w.Set(325, 4, counts);
    } else {
        w.Set(273, 4, offsets);
        w.Set(278, 4, {blockLength});
        w.Set(279, 4, counts);
    }
    w.Set(277, 3, {p.SamplesPerPixel});
    if (p.Planar)
        w.Set(284, 3, {2});
    if (p.ReverseBits)
        w.Set(266, 3, {2});
    if (p.Predictor != 1)
        w.Set(317, 3, {p.Predictor});
    if (!p.ColorMap.empty())
        w.Set(320, 3, std::vector<std::uint32_t>(p.ColorMap.begin(), p.ColorMap.end()));
    return w;
}

inline std::string Build(const Picture& p)
{
    return Prepare(p).Build();
}

// Deterministic bytes that exercise every value.
inline Bytes PatternBytes(std::size_t n, unsigned seed = 1)
{
    Bytes b(n);
    std::uint32_t s = seed * 2654435761u + 12345;
    for (auto& v : b) {
        s = s * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(s >> 16);
    }
    return b;
}

} // namespace fixture
