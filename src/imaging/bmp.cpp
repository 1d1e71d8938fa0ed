/*
 * Reads Windows bitmap files into 24-bit TBitmaps and writes them uncompressed. Loading runs
 * ReadHeader, which checks the header, sets up the palette or channel masks and refuses oversized
 * pictures. Next comes a size test against the file length, and then DecodeUncompressed for plain
 * and bit-field rows or DecodeRLE for run-length data. Every header read is bounds-checked by
 * TBytes, and the pixel loops rely on the checks made before them. Writing builds a 54-byte header
 * and stores rows bottom-up, each padded to four bytes, either into one buffer or as pieces for
 * WriteFileAtomically.
 */
#include "imaging/bmp.h"

#include "imaging/FileBytes.h"
#include "imaging/PlausibleSize.h"
#include "common/SafeWrite.h"
#include "imaging/gfx_basedef.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// Values of the info header's compression field.
enum : std::uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_JPEG = 4,
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6,
};

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

// All format errors pass through here, so they share one message prefix and the EGraphicFormat
// type.
[[noreturn]] void Fail(const std::string& reason)
{
    throw EGraphicFormat("Invalid Windows bitmap: " + reason);
}

// Little-endian reads that refuse to go past the data.
struct TBytes {
    const std::uint8_t* data;
    std::size_t size;

    // Checking offset first and then comparing count with size - offset means offset + count is
    // never computed, so it cannot overflow.
    void Need(std::size_t offset, std::size_t count) const
    {
        if (offset > size || count > size - offset)
            Fail("the file is truncated");
    }
    std::uint16_t U16(std::size_t o) const
    {
        Need(o, 2);
        return static_cast<std::uint16_t>(data[o] | (data[o + 1] << 8));
    }
    std::uint32_t U32(std::size_t o) const
    {
        Need(o, 4);
        return static_cast<std::uint32_t>(data[o]) | (static_cast<std::uint32_t>(data[o + 1]) << 8)
               | (static_cast<std::uint32_t>(data[o + 2]) << 16) | (static_cast<std::uint32_t>(data[o + 3]) << 24);
    }
    // Reinterprets the field as two's complement; a negative height is how ReadHeader finds
    // top-down rows.
    std::int32_t I32(std::size_t o) const { return static_cast<std::int32_t>(U32(o)); }
};

// One colour channel of a 16- or 32-bit pixel, scaled to 0..255.
struct TChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    // shift is the lowest set bit and max the mask shifted down: 0x7C00 gives shift 10 and max 31.
    explicit TChannel(std::uint32_t m = 0) : mask(m)
    {
        if (m != 0) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    std::uint8_t Get(std::uint32_t v) const
    {
        // A zero mask leaves its channel at 0.
        if (max == 0)
            return 0;
        const std::uint64_t c = (v & mask) >> shift;
        // Rounds c * 255 / max to the nearest value: the 5-bit value 16 gives (4080 + 15) / 31 =
        // 132, and 31 gives 255.
        return static_cast<std::uint8_t>(std::min<std::uint64_t>((c * 255 + max / 2) / max, 255));
    }
};

// What ReadHeader hands to the decoders; for 8 bits or fewer the palette ends up with 2^bits
// entries.
struct THeader {
    int width = 0;
    int height = 0; // rows
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = BI_RGB;
    std::vector<TRGBQuad> palette;
    TChannel red, green, blue;
    std::size_t pixelOffset = 0;
};

THeader ReadHeader(const TBytes& in)
{
    if (in.size < 2 || in.data[0] != 'B' || in.data[1] != 'M')
        throw EGraphicFormat("Not a Windows bitmap file");
    THeader h;
    // Where the pixels begin, counted from the file's start; it is checked against the header and
    // the file size before ReadHeader returns.
    h.pixelOffset = in.U32(10);
    const std::uint32_t headerSize = in.U32(14);
    std::size_t paletteEntry = 4;
    std::uint32_t colorsUsed = 0;
    std::int64_t width = 0, height = 0;
    // The core header has 16-bit unsigned sizes, so such files are never top-down, and its palette
    // entries are 3 bytes long.
    if (headerSize == 12) { // OS/2 1.x core header
        width = in.U16(18);
        height = in.U16(20);
        h.bits = in.U16(24);
        paletteEntry = 3;
    } else if (headerSize >= kInfoHeaderSize && headerSize <= 1024) {
        // The whole declared header must lie in the file; the 1024 cap bounds that size.
        in.Need(kFileHeaderSize, headerSize);
        width = in.I32(18);
        height = in.I32(22);
        h.bits = in.U16(28);
        h.compression = in.U32(30);
        colorsUsed = in.U32(46);
    } else {
        Fail("unknown header size " + std::to_string(headerSize));
    }
    // Width and height are held in 64 bits, so negating the smallest 32-bit height cannot
    // overflow; that height becomes 2^31 and is refused just below as too large.
    if (height < 0) {
        h.topDown = true;
        height = -height;
    }
    if (width <= 0 || height <= 0)
        Fail("the picture has no pixels");
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
        throw EPictureTooLarge("Picture too large");
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);

    // Such files (meant for printers) hold a whole JPEG or PNG file and give
    // no bit count; OS/2 2.x headers use these numbers for other methods.
    if (headerSize != 64 && (h.compression == BI_JPEG || h.compression == BI_PNG))
        Fail(std::string("the file contains an embedded ") + (h.compression == BI_JPEG ? "JPEG" : "PNG")
             + " picture, which is not supported");
    const int b = h.bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        Fail(std::to_string(b) + " bits per pixel are not supported");
    const std::uint32_t c = h.compression;
    // Run-length coding needs its own bit depth, and masks are used only at 16 or 32 bits.
    const bool ok = c == BI_RGB || (c == BI_RLE8 && b == 8) || (c == BI_RLE4 && b == 4)
                    || ((c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) && (b == 16 || b == 32));
    if (!ok || (headerSize == 64 && c > BI_RLE4)) // OS/2 2.x numbers its other methods differently
        Fail("compression method " + std::to_string(c) + " with " + std::to_string(b) + " bits per pixel is not supported");
    // DecodeRLE always counts rows from the bottom, so top-down run-length data is refused rather
    // than flipped.
    if (h.topDown && (c == BI_RLE8 || c == BI_RLE4))
        Fail("a compressed picture cannot be stored top-down");

    // Refuse before any memory is taken for the pixels.
    TBitmap::CheckSize(h.width, h.height, TPixelFormat::pf24bit);

    // next moves forward from the header's end, past any trailing masks, to where the palette
    // starts.
    std::size_t next = kFileHeaderSize + headerSize;
    if (c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) {
        // Version 2 and later headers hold the masks; the plain one has them after it.
        std::size_t at = kFileHeaderSize + kInfoHeaderSize;
        if (headerSize == kInfoHeaderSize)
            next += c == BI_ALPHABITFIELDS ? 16 : 12;
        else if (headerSize < 52)
            Fail("the colour masks are missing");
        h.red = TChannel(in.U32(at));
        h.green = TChannel(in.U32(at + 4));
        h.blue = TChannel(in.U32(at + 8));
    } else if (b == 16) {
        h.red = TChannel(0x7C00);
        h.green = TChannel(0x03E0);
        h.blue = TChannel(0x001F);
    } else if (b == 32) {
        h.red = TChannel(0x00FF0000);
        h.green = TChannel(0x0000FF00);
        h.blue = TChannel(0x000000FF);
    }

    if (b <= 8) {
        const std::uint32_t full = 1u << b;
        // A count of zero or one above 2^bits means the full palette.
        std::uint32_t count = (colorsUsed == 0 || colorsUsed > full) ? full : colorsUsed;
        // Writers that store fewer colours than the header implies start the
        // pixels right after them: the palette ends where the pixels begin.
        if (h.pixelOffset >= next && h.pixelOffset < next + std::size_t(count) * paletteEntry)
            count = static_cast<std::uint32_t>((h.pixelOffset - next) / paletteEntry);
        if (count == 0)
            Fail("the pixel data starts where the palette should be");
        in.Need(next, static_cast<std::size_t>(count) * paletteEntry);
        h.palette.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = in.data + next + i * paletteEntry;
            // Entries are stored blue, green, red; the fourth byte of a 4-byte entry is ignored.
            h.palette[i] = TRGBQuad{p[0], p[1], p[2], 0};
        }
        // Indices beyond the palette show black.
        h.palette.resize(full, TRGBQuad{});
    }
    // Pixels may start anywhere past the header that lies inside the file; CheckUncompressedSize
    // or the run-length loop then finds whether enough data follows.
    if (h.pixelOffset < kFileHeaderSize + headerSize || h.pixelOffset >= in.size)
        Fail("the pixel data lies outside the file");
    return h;
}

void PutIndexRow(std::uint8_t* out, const std::uint8_t* row, const THeader& h)
{
    // The leftmost pixel of each byte is in the highest bits. Every index is in range because the
    // palette was padded to 2^bits entries.
    const int bits = h.bits;
    for (int x = 0; x < h.width; ++x) {
        unsigned index;
        if (bits == 8)
            index = row[x];
        else if (bits == 4)
            index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
        else
            index = (row[x / 8] >> (7 - (x & 7))) & 1;
        const TRGBQuad& q = h.palette[index];
        out[x * 3] = q.Blue;
        out[x * 3 + 1] = q.Green;
        out[x * 3 + 2] = q.Red;
    }
}

std::uint64_t UncompressedStride(const THeader& h)
{
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits is 72 bits, which rounds to 3
    // words, or 12 bytes.
    return ((static_cast<std::uint64_t>(h.width) * h.bits + 31) / 32) * 4;
}

// Checked before the picture is allocated, so a short file claiming a huge
// picture costs nothing.
void CheckUncompressedSize(const TBytes& in, const THeader& h)
{
    // The last row only needs its pixel bytes and not its padding, so a file that ends right after
    // them still loads. pixelOffset lies inside the file, so the subtraction below cannot wrap.
    const std::uint64_t lastRow = (static_cast<std::uint64_t>(h.width) * h.bits + 7) / 8;
    const std::uint64_t needed = UncompressedStride(h) * static_cast<std::uint64_t>(h.height - 1) + lastRow;
    if (needed > in.size - h.pixelOffset)
        Fail("the pixel data is truncated");
}

void DecodeUncompressed(const TBytes& in, const THeader& h, TBitmap& out)
{
    const std::uint64_t stride = UncompressedStride(h);
    for (int r = 0; r < h.height; ++r) {
        const std::uint8_t* row = in.data + h.pixelOffset + stride * static_cast<std::uint64_t>(r);
        // Bottom-up files store the picture's last row first.
        std::uint8_t* dst = out.ScanLine(h.topDown ? r : h.height - 1 - r);
        switch (h.bits) {
        case 24:
            // 24-bit rows are already in the blue-green-red order that the rest of this code
            // writes.
            std::memcpy(dst, row, static_cast<std::size_t>(h.width) * 3);
            break;
        case 16:
        case 32:
            for (int x = 0; x < h.width; ++x) {
                std::uint32_t v;
                if (h.bits == 16)
                    v = static_cast<std::uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8));
                else
                    v = static_cast<std::uint32_t>(row[x * 4]) | (static_cast<std::uint32_t>(row[x * 4 + 1]) << 8)
                        | (static_cast<std::uint32_t>(row[x * 4 + 2]) << 16) | (static_cast<std::uint32_t>(row[x * 4 + 3]) << 24);
                dst[x * 3] = h.blue.Get(v);
                dst[x * 3 + 1] = h.green.Get(v);
                dst[x * 3 + 2] = h.red.Get(v);
            }
            break;
        default:
            PutIndexRow(dst, row, h);
        }
    }
}

// Run-length data gives palette indices; pixels it skips keep index 0. The
// data runs through the picture in order (bottom row first, left to right,
// moves only forward), so each pixel is written once, straight into the
// picture, and the pixels skipped get the colour of index 0 on the way.
void DecodeRLE(const TBytes& in, const THeader& h, TBitmap& out)
{
    const bool four = h.compression == BI_RLE4;
    const std::size_t w = static_cast<std::size_t>(h.width);
    const std::size_t rows = static_cast<std::size_t>(h.height);
    // Pixels the data skips take palette entry 0.
    const TRGBQuad background = h.palette[0];
    std::size_t pos = h.pixelOffset;
    std::size_t x = 0, y = 0;       // y counts rows from the bottom
    std::size_t doneX = 0, doneY = 0; // everything before this position is written

    auto put = [&](std::size_t xx, std::size_t yy, const TRGBQuad& q) {
        // yy counts from the bottom, so it maps to TBitmap row height - 1 - yy.
        std::uint8_t* p = out.ScanLine(h.height - 1 - static_cast<int>(yy)) + xx * 3;
        p[0] = q.Blue;
        p[1] = q.Green;
        p[2] = q.Red;
    };
    // Fills the pixels skipped up to (toX, toY) with the colour of index 0.
    auto skipTo = [&](std::size_t toX, std::size_t toY) {
        // Fills whole rows until toY and then the part of row toY before toX; doneX and doneY only
        // move forward, so no pixel is written twice.
        while (doneY < toY || (doneY == toY && doneX < toX)) {
            const std::size_t end = doneY < toY ? w : toX;
            for (; doneX < end; ++doneX)
                put(doneX, doneY, background);
            if (doneY < toY) {
                doneX = 0;
                ++doneY;
            }
        }
    };
    auto index = [&](std::size_t i, std::uint8_t byte) {
        // In RLE4 a byte's two nibbles alternate, high first: a run of 5 with byte 0x12 gives
        // indices 1, 2, 1, 2, 1.
        return four ? static_cast<std::uint8_t>((i & 1) ? byte & 0x0F : byte >> 4) : byte;
    };

    for (;;) {
        if (pos + 2 > in.size) {
            // Some writers leave out the end marker after the last row.
            if (y >= rows || (y + 1 == rows && x == w))
                break;
            Fail("the compressed pixel data is truncated");
        }
        const std::uint8_t count = in.data[pos], value = in.data[pos + 1];
        pos += 2;
        if (count > 0) {
            if (y >= rows || x + count > w)
                Fail("a run goes past the end of a row");
            // After this call doneY equals y, and setting doneX to x below marks the run as
            // written.
            skipTo(x, y);
            for (std::size_t i = 0; i < count; ++i)
                put(x + i, y, h.palette[index(i, value)]);
            x += count;
            doneX = x;
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
            // y equal to rows is allowed, because an end of line may follow the top row; only data
            // past it fails.
            if (y > rows)
                Fail("the compressed data has more rows than the picture");
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // move by dx, dy
            if (pos + 2 > in.size)
                Fail("the compressed pixel data is truncated");
            // Moves only add, so position never goes back, and skipTo later fills the pixels
            // passed over.
            x += in.data[pos];
            y += in.data[pos + 1];
            pos += 2;
            if (x > w || y > rows || (y == rows && x > 0))
                Fail("a move goes outside the picture");
        } else { // `value` literal pixels, padded to a 16-bit boundary
            const std::size_t n = value;
            // RLE4 packs two pixels per byte: 5 literals take 3 bytes, padded to 4.
            const std::size_t bytes = four ? (n + 1) / 2 : n;
            const std::size_t padded = (bytes + 1) & ~std::size_t(1);
            if (y >= rows || x + n > w)
                Fail("literal pixels go past the end of a row");
            if (pos + bytes > in.size)
                Fail("the compressed pixel data is truncated");
            skipTo(x, y);
            for (std::size_t i = 0; i < n; ++i)
                put(x + i, y, h.palette[index(i, four ? in.data[pos + i / 2] : in.data[pos + i])]);
            x += n;
            doneX = x;
            // The padding byte may be missing at the very end of the file; the min stops pos from
            // passing the end.
            pos += std::min(padded, in.size - pos);
        }
    }
    // Fills every pixel not yet written, through the top row, so nothing in the uninitialised
    // bitmap is left unset.
    skipTo(0, rows);
}

void Put16(std::vector<std::uint8_t>& v, std::size_t o, std::uint32_t x)
{
    v[o] = static_cast<std::uint8_t>(x);
    v[o + 1] = static_cast<std::uint8_t>(x >> 8);
}

void Put32(std::vector<std::uint8_t>& v, std::size_t o, std::uint32_t x)
{
    Put16(v, o, x & 0xFFFF);
    Put16(v, o + 2, x >> 16);
}

} // namespace

TBitmap LoadBMPFromMemory(const std::uint8_t* data, std::size_t size)
{
    const TBytes in{data, size};
    const THeader h = ReadHeader(in);
    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    if (!rle)
        CheckUncompressedSize(in, h);
    else if (!IsPlausiblePictureSize(std::uint64_t(h.width), std::uint64_t(h.height), in.size - h.pixelOffset))
        Fail("the file is too small for a " + std::to_string(h.width) + " x " + std::to_string(h.height)
             + " picture (truncated or damaged)");
    // NoInit is enough here, because both decoders write every pixel.
    TBitmap out(h.width, h.height, TPixelFormat::pf24bit, TBitmap::NoInit);
    if (rle)
        DecodeRLE(in, h, out);
    else
        DecodeUncompressed(in, h, out);
    return out;
}

TBitmap LoadBMPFile(const std::string& path)
{
    const TFileView file(path, MaxPictureFileBytes);
    return DecodeFileView(file, [&] { return LoadBMPFromMemory(file.Data(), file.Size()); });
}

namespace {

std::size_t BmpStride(std::size_t width)
{
    // The same word padding as UncompressedStride, fixed at 24 bits.
    return ((width * 24 + 31) / 32) * 4;
}

// File and info header of an uncompressed 24-bit bottom-up bitmap.
std::vector<std::uint8_t> EncodeBMPHeader(int width, int height)
{
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t stride = BmpStride(w);
    const std::size_t offset = kFileHeaderSize + kInfoHeaderSize;
    std::vector<std::uint8_t> header(offset, 0);
    header[0] = 'B';
    header[1] = 'M';
    // File size field: headers plus every padded row.
    Put32(header, 2, static_cast<std::uint32_t>(offset + stride * h));
    Put32(header, 10, static_cast<std::uint32_t>(offset));
    Put32(header, 14, static_cast<std::uint32_t>(kInfoHeaderSize));
    Put32(header, 18, static_cast<std::uint32_t>(w));
    Put32(header, 22, static_cast<std::uint32_t>(h)); // positive: bottom-up rows
    // One colour plane and 24 bits per pixel, as the format requires.
    Put16(header, 26, 1);
    Put16(header, 28, 24);
    Put32(header, 30, BI_RGB);
    Put32(header, 34, static_cast<std::uint32_t>(stride * h));
    return header;
}

} // namespace

std::vector<std::uint8_t> EncodeBMP(const TBitmap& picture)
{
    // Converts a copy and calls itself once; the copy is 24-bit, so the recursion stops there.
    if (picture.PixelFormat() != TPixelFormat::pf24bit) {
        TBitmap converted = picture;
        converted.SetPixelFormat(TPixelFormat::pf24bit);
        return EncodeBMP(converted);
    }
    const std::size_t w = static_cast<std::size_t>(picture.Width());
    const std::size_t h = static_cast<std::size_t>(picture.Height());
    const std::size_t stride = BmpStride(w);
    std::vector<std::uint8_t> file = EncodeBMPHeader(picture.Width(), picture.Height());
    const std::size_t offset = file.size();
    // resize zeroes the buffer, so each row's padding bytes are already 0.
    file.resize(offset + stride * h, 0);
    for (std::size_t r = 0; r < h; ++r)
        std::memcpy(file.data() + offset + r * stride, picture.ScanLine(static_cast<int>(h - 1 - r)), w * 3);
    return file;
}

void SaveBMPFile(const std::string& path, const TBitmap& picture)
{
    if (picture.PixelFormat() != TPixelFormat::pf24bit) {
        TBitmap converted = picture;
        converted.SetPixelFormat(TPixelFormat::pf24bit);
        SaveBMPFile(path, converted);
        return;
    }
    // The same bytes as EncodeBMP, written from the picture's rows as they lie.
    std::vector<std::uint8_t> header = EncodeBMPHeader(picture.Width(), picture.Height());
    const std::size_t w = static_cast<std::size_t>(picture.Width());
    const std::size_t h = static_cast<std::size_t>(picture.Height());
    // Between 0 and 3 bytes per row, written from zeros.
    const std::size_t padding = BmpStride(w) - w * 3;
    static const std::uint8_t zeros[4] = {};
    std::vector<TBytePiece> pieces;
    // One header piece plus, per row, its pixels and possibly its padding.
    pieces.reserve(1 + 2 * h);
    pieces.push_back({header.data(), header.size()});
    for (std::size_t r = 0; r < h; ++r) {
        // Each piece is a pointer and length into the header, the picture or zeros, all of which
        // stay alive until WriteFileAtomically returns.
        pieces.push_back({picture.ScanLine(static_cast<int>(h - 1 - r)), w * 3});
        if (padding)
            pieces.push_back({zeros, padding});
    }
    WriteFileAtomically(path, pieces);
}
