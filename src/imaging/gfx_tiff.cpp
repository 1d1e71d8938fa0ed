/*
 * Reads a TIFF held in memory into a TBitmap. Read resets all state and parses the header and the
 * first directory, then fills params_ from its tags and builds the strip or tile tables. It goes
 * on to choose a conversion and pixel format, refuse sample layouts it cannot show, plan the block
 * grid and check that enough data is present. DecodeBlocks then takes one row at a time from a
 * TTiffBlockReader for each plane and column of a band. It puts the picture row together in a
 * scratch buffer, undoes prediction and signed samples, and converts the row into the bitmap's
 * scan line; rows no block reaches are cleared. TTIFFBitmap runs the reader and takes its bitmap
 * only after a read succeeds.
 */
#include "imaging/gfx_tiff.h"

#include "imaging/FileBytes.h"
#include "imaging/colorconv.h"
#include "imaging/packbits.h"
#include "imaging/tiffblock.h"

#include <algorithm>
#include <cstring>

namespace {

// These are the tag numbers that Find compares with each directory entry's Tag.
enum : std::uint16_t {
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
    tagPhotometric = 262,
    tagFillOrder = 266,
    tagStripOffsets = 273,
    tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278,
    tagStripByteCounts = 279,
    tagPlanarConfig = 284,
    tagPredictor = 317,
    tagColorMap = 320,
    tagTileWidth = 322,
    tagTileLength = 323,
    tagTileOffsets = 324,
    tagTileByteCounts = 325,
    tagInkSet = 332,
    tagExtraSamples = 338,
    tagSampleFormat = 339,
};

// These are the only compression values Read accepts. An absent Compression tag reads as 0 through
// SingleValue and is refused as well.
constexpr std::uint16_t compNone = 1;
constexpr std::uint16_t compPackBits = 32773;

// Refusals are thrown as EGraphicFormat carrying the given message.
[[noreturn]] void Fail(const char* message)
{
    throw EGraphicFormat(message);
}

// Bytes per value of a field type; unknown types are taken as 32-bit.
unsigned TypeSize(std::uint16_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    default:
        return 4;
    }
}

// Planes in the file: one per sample when samples are stored apart.
std::uint32_t FilePlanes(const TTiffParams& t)
{
    // For example, PlanarConfig 2 with 3 samples gives 3 planes; interleaved data, or a single
    // sample, gives 1.
    return t.PlanarConfig == 2 && t.SamplesPerPixel > 1 ? t.SamplesPerPixel : 1;
}

} // namespace

TTIFFFile::TTIFFFile() : bitmap_(std::make_unique<TBitmap>()) {}

std::uint16_t TTIFFFile::U16(const std::uint8_t* p) const
{
    // Both U16 and U32 follow bigEndian_, which Read sets from the header before any other field
    // is decoded.
    return bigEndian_ ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t TTIFFFile::U32(const std::uint8_t* p) const
{
    const std::uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
    return bigEndian_ ? (b0 << 24) | (b1 << 16) | (b2 << 8) | b3 : b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

// The bytes [offset, offset + length) of the data; a file too short for them
// is damaged or truncated.
const std::uint8_t* TTIFFFile::At(std::uint64_t offset, std::uint64_t length) const
{
    // The test is written as length > size_ - offset so that no sum can wrap. The offset is tested
    // first so that the subtraction cannot underflow. For example, size_ 100, offset 96 and length
    // 8 fail, because 8 > 4.
    if (offset > size_ || length > size_ - offset)
        Fail("TIFF: Stream read error (the file is truncated or damaged)");
    return data_ + offset;
}

const TTIFFFile::TDirEntry* TTIFFFile::Find(std::uint16_t tag) const
{
    // The scan is linear, and when a tag appears twice the first entry wins.
    for (const TDirEntry& e : entries_)
        if (e.Tag == tag)
            return &e;
    return nullptr;
}

// A single value, or the offset of the values when there are several.
std::uint32_t TTIFFFile::SingleValue(std::uint16_t tag) const
{
    const TDirEntry* e = Find(tag);
    // An absent tag reads as 0, so callers that need another default test Find first, as
    // ReadLayoutTags does.
    if (!e)
        return 0;
    // A single byte or short value sits in the first one or two bytes of the value field. Anything
    // else is read as four bytes, which for several values is their file offset.
    if (e->Count == 1) {
        switch (TypeSize(e->Type)) {
        case 1:
            return e->Value[0];
        case 2:
            return U16(e->Value);
        default:
            break;
        }
    }
    return U32(e->Value);
}

std::uint32_t TTIFFFile::CountOf(std::uint16_t tag) const
{
    // An absent tag counts as one value, which Read relies on for StripCount.
    const TDirEntry* e = Find(tag);
    if (!e)
        return 1;
    // For example, a byte-typed entry whose count is 0x101 gives 1, and a short-typed entry whose
    // count is 0x10002 gives 2.
    switch (e->Type) {
    case 1: case 2: case 6:
        return e->Count & 0xFF;
    case 3: case 8:
        return e->Count & 0xFFFF;
    default:
        return e->Count;
    }
}

// Values that fit in the entry's four bytes are stored there, others at the
// offset the entry gives; each is zero-extended to 32 bits.
void TTIFFFile::ReadArray(std::uint16_t tag, TCardinalArray& values) const
{
    const TDirEntry* e = Find(tag);
    // An absent tag leaves values as the caller left them, so empty tables stay empty.
    if (!e)
        return;
    // A single value goes through SingleValue so that it follows the same width rules.
    if (e->Count == 1) {
        values.assign(1, SingleValue(tag));
        return;
    }
    const unsigned size = TypeSize(e->Type);
    // The product is computed in 64 bits, so no 32-bit count can overflow it. At checks it against
    // the file size before resize, so an oversized count fails before anything is allocated.
    const std::uint64_t bytes = std::uint64_t(e->Count) * size;
    // Up to four bytes of values live in the entry's own value field, for example two shorts or
    // four bytes.
    const std::uint8_t* p = bytes <= 4 ? e->Value : At(U32(e->Value), bytes);
    // A count of 0 leaves values empty.
    values.resize(e->Count);
    for (std::uint32_t i = 0; i < e->Count; ++i, p += size)
        values[i] = size == 1 ? *p : size == 2 ? U16(p) : U32(p);
}

void TTIFFFile::ReadDirectory(std::uint32_t offset)
{
    // A directory is a 2-byte entry count followed by 12-byte entries: tag, type, count and a
    // 4-byte value or offset. The whole table is bounds-checked before any entry is read.
    const std::uint16_t count = U16(At(offset, 2));
    const std::uint8_t* p = At(std::uint64_t(offset) + 2, std::uint64_t(count) * 12);
    entries_.resize(count);
    for (TDirEntry& e : entries_) {
        e.Tag = U16(p);
        e.Type = U16(p + 2);
        e.Count = U32(p + 4);
        // The value field is kept raw and decoded later by SingleValue or ReadArray, which know
        // the type and byte order.
        std::memcpy(e.Value, p + 8, 4);
        p += 12;
    }
}

// Tags beyond the basic strip layout that change where the pixels lie or
// what their values mean (TIFF 6.0 sections 8, 15 and 19).
void TTIFFFile::ReadLayoutTags()
{
    TTiffParams& t = params_;
    // FillOrder and PlanarConfig default to 1 when absent, as InkSet does below.
    t.FillOrder = Find(tagFillOrder) ? static_cast<std::uint16_t>(SingleValue(tagFillOrder)) : 1;
    t.PlanarConfig = Find(tagPlanarConfig) ? static_cast<std::uint16_t>(SingleValue(tagPlanarConfig)) : 1;
    // Any tile tag makes the picture tiled; ReadTileTables then refuses a tile width or length
    // that is missing and so reads as 0.
    t.Tiled = Find(tagTileWidth) || Find(tagTileLength) || Find(tagTileOffsets);
    t.TileWidth = SingleValue(tagTileWidth);
    t.TileLength = SingleValue(tagTileLength);
    ReadArray(tagSampleFormat, sampleFormats_);
    TCardinalArray extra;
    ReadArray(tagExtraSamples, extra);
    // Only the first extra sample's type is kept; CheckSampleLayout uses it to decide on
    // associated alpha.
    extraSampleType_ = extra.empty() ? 0 : extra[0];
    inkSet_ = Find(tagInkSet) ? SingleValue(tagInkSet) : 1;
}

void TTIFFFile::ReadStripTables()
{
    TTiffParams& t = params_;
    // A StripOffsets tag with zero values is refused. An absent tag has count 1 from CountOf and
    // falls to the single-strip branch with offset 0.
    if (Find(tagStripOffsets) && t.StripCount == 0)
        Fail("TIFF: The file has no strip offsets");
    const std::uint32_t planes = FilePlanes(t);
    // For example, 3 planes need 3, 6 or 9 strips, and 4 strips over 3 planes are refused.
    if (t.StripCount % planes != 0)
        Fail("TIFF: The strips do not fill the picture's sample planes");
    // With several strips per plane, each strip's row count is needed to know which rows it holds.
    if (t.StripCount / planes > 1) {
        if (t.RowsPerStrip.empty())
            Fail("TIFF: Several strips without rows per strip");
        ReadArray(tagStripOffsets, t.StripOffsets);
        ReadArray(tagStripByteCounts, t.StripByteCounts);
    } else if (t.StripCount > 1) {
        // One strip for each plane.
        t.RowsPerStrip.assign(1, length_);
        ReadArray(tagStripOffsets, t.StripOffsets);
        ReadArray(tagStripByteCounts, t.StripByteCounts);
    } else {
        // One strip holds the whole picture; its offset and byte count come straight from the
        // entries' single values.
        t.RowsPerStrip.assign(1, length_);
        t.StripOffsets.assign(1, t.StripOffsetsValue);
        t.StripByteCounts.assign(1, t.StripByteCountsValue);
    }
    // Tables shorter than StripCount are padded with zeros and longer ones are cut, so any index
    // below StripCount is valid.
    t.StripOffsets.resize(t.StripCount, 0);
    t.StripByteCounts.resize(t.StripCount, 0);
    // Only the offsets are checked. Later code measures each block as size_ - offset, and this
    // check keeps that subtraction from underflowing.
    CheckBlockOffsets("TIFF: Strip data lies beyond the end of the file");
}

// Tiles are kept in the strip tables: both are blocks of rows.
void TTIFFFile::ReadTileTables()
{
    TTiffParams& t = params_;
    // TIFF 6.0 wants multiples of 16; anything up to the largest picture is taken.
    if (t.TileWidth == 0 || t.TileLength == 0 || t.TileWidth > 0x10000 || t.TileLength > 0x10000)
        Fail("TIFF: Illegal tile size");
    // These are ceiling divisions; for example, width 100 with tiles 16 wide gives 7 tiles across.
    const std::uint64_t across = (std::uint64_t(width_) + t.TileWidth - 1) / t.TileWidth;
    const std::uint64_t down = (std::uint64_t(length_) + t.TileLength - 1) / t.TileLength;
    ReadArray(tagTileOffsets, t.StripOffsets);
    ReadArray(tagTileByteCounts, t.StripByteCounts);
    if (t.StripOffsets.size() < across * down * FilePlanes(t))
        Fail("TIFF: The file has too few tiles for its picture");
    // StripCount becomes the number of tiles, so the offset and byte-count tables line up.
    t.StripCount = static_cast<std::uint32_t>(t.StripOffsets.size());
    t.StripByteCounts.resize(t.StripCount, 0);
    // Every band of tiles is TileLength rows high; DecodeBlocks cuts the last band at the
    // picture's height.
    t.RowsPerStrip.assign(1, t.TileLength);
    CheckBlockOffsets("TIFF: Tile data lies beyond the end of the file");
}

void TTIFFFile::CheckBlockOffsets(const char* message) const
{
    // An offset equal to size_ passes and leaves a block with no bytes.
    for (std::uint32_t offset : params_.StripOffsets)
        if (offset > size_)
            Fail(message);
}

std::uint32_t TTIFFFile::RowsInBand(std::uint32_t band) const
{
    const TCardinalArray& rows = params_.RowsPerStrip;
    // Bands past the table reuse its last entry, so a single RowsPerStrip value covers every
    // strip. The table is never empty here, because both table readers fill it.
    return band < rows.size() ? rows[band] : rows.back();
}

// Which blocks hold the rows, and how the rows are put together. With
// samples in planes only the planes the conversion reads are decoded.
void TTIFFFile::PlanBlocks()
{
    const TTiffParams& t = params_;
    TTiffBlockGrid& g = grid_;
    const std::uint32_t spp = t.SamplesPerPixel;
    const std::uint32_t bps = t.BitsPerSample[0] & 0xFF;
    const std::uint32_t filePlanes = FilePlanes(t);
    std::uint32_t used = 1;
    // used is the number of samples the conversion reads per pixel. With associated alpha the
    // alpha sample, fourth for RGB and second for grey, is read too. Copy and None keep 1.
    switch (t.Conversion) {
    case TTiffConversion::RGB:
        used = t.AssociatedAlpha ? 4 : 3;
        break;
    case TTiffConversion::Lab:
        used = 3;
        break;
    case TTiffConversion::CMYK:
        used = 4;
        break;
    case TTiffConversion::FirstSample:
        used = t.AssociatedAlpha ? 2 : 1;
        break;
    default:
        break;
    }
    // For example, RGBA in 4 planes with unassociated alpha decodes only 3 planes and builds rows
    // of 3 samples. Interleaved data keeps all spp samples in one plane.
    g.Planes = filePlanes > 1 ? std::min(used, spp) : 1;
    g.RowSamples = filePlanes > 1 ? g.Planes : spp;
    // This is the number of samples per pixel inside one block: one in a plane, all of them in
    // interleaved data.
    const std::uint32_t blockSamples = filePlanes > 1 ? 1 : spp;
    if (t.Tiled) {
        g.BlockWidth = t.TileWidth;
        g.Across = (std::uint32_t(width_) + t.TileWidth - 1) / t.TileWidth;
        g.Down = (std::uint32_t(length_) + t.TileLength - 1) / t.TileLength;
        // Tiles side by side must start on whole bytes.
        if (g.Across > 1 && (std::uint64_t(bps) * blockSamples * g.BlockWidth) % 8 != 0)
            Fail("TIFF: Illegal tile size");
    } else {
        g.BlockWidth = width_;
        g.Across = 1;
        // Each band of strips is one strip per plane.
        g.Down = t.StripCount / filePlanes;
    }
    // Bits are rounded up to whole bytes; for example, 4-bit single samples 15 pixels wide make 60
    // bits, which is 8 bytes.
    g.BlockRowBytes = (std::uint64_t(bps) * blockSamples * g.BlockWidth + 7) / 8;
}

// Strip data that ends early is padded with zeros, but a file whose blocks
// could not fill even a 64th of the picture (PackBits expands at most 64
// times) is damaged beyond use; refusing it also keeps a few bytes from
// claiming a huge bitmap.
void TTIFFFile::CheckDataPresent() const
{
    const TTiffParams& t = params_;
    const TTiffBlockGrid& g = grid_;
    // This counts the decoded bytes only for the planes in use. Pictures needing up to 1 MiB are
    // not checked.
    const std::uint64_t needed = std::uint64_t(length_) * g.Planes * g.Across * g.BlockRowBytes;
    if (needed <= (std::uint64_t(1) << 20))
        return;
    std::uint64_t present = 0;
    std::uint32_t rowsLeft = length_;
    for (std::uint32_t band = 0; band < g.Down && rowsLeft > 0; ++band) {
        const std::uint32_t rows = std::min(RowsInBand(band), rowsLeft);
        rowsLeft -= rows;
        for (std::uint32_t p = 0; p < g.Planes; ++p)
            for (std::uint32_t c = 0; c < g.Across; ++c) {
                const std::uint64_t i = g.Index(p, band, c);
                // StripOffsets were checked to be at most size_, so this cannot underflow.
                const std::uint64_t inFile = size_ - t.StripOffsets[i];
                // A PackBits block counts its stated byte count, and a raw block counts the rows
                // it must supply; both are capped at what the file holds after the offset. For
                // example, a picture needing 64 MiB is accepted once 1 MiB is found.
                present += std::min(inFile, t.Compression == compPackBits ? std::uint64_t(t.StripByteCounts[i]) : rows * g.BlockRowBytes);
                if (present * 64 >= needed)
                    return;
            }
    }
    Fail("TIFF: The file is too short for its picture (truncated or damaged)");
}

void TTIFFFile::ChooseVariant()
{
    TTiffParams& t = params_;
    const int spp = t.SamplesPerPixel;
    const int bps = static_cast<int>(t.BitsPerSample[0] & 0xFF);
    const int p = t.Photometric;
    // wide means the bit widths that the 24-bit conversions can read.
    const bool wide = bps == 8 || bps == 16;
    TPixelFormat format = TPixelFormat::pf24bit;

    if (spp == 1) {
        if (bps == 1 || bps == 4 || bps == 8) {
            t.Conversion = TTiffConversion::Copy;
            // The pixel format's value is taken directly from the bit count 1, 4 or 8.
            format = static_cast<TPixelFormat>(bps);
        } else if (bps == 16 && p != 3) {
            // A 16-bit palette has more entries than an 8-bit bitmap can hold.
            t.Conversion = TTiffConversion::FirstSample;
            format = TPixelFormat::pf8bit;
        } else {
            Fail("TIFF: Unsupported Bits Per Sample");
        }
    } else if (p == 2 && spp >= 3) {
        // RGB, Lab and CMYK also accept extra samples beyond the ones they read.
        t.Conversion = TTiffConversion::RGB;
    } else if (p == 8 && spp >= 3) {
        t.Conversion = TTiffConversion::Lab;
    } else if (p == 5 && spp >= 4) {
        t.Conversion = TTiffConversion::CMYK;
    } else if ((spp == 2 || spp > 4) && (p == 0 || p == 1 || p == 3)) {
        // Grey or palette with extra samples such as alpha: the extras are skipped.
        if (!(bps == 8 || (bps == 16 && p != 3)))
            Fail("TIFF: Unsupported Bits Per Sample");
        t.Conversion = TTiffConversion::FirstSample;
        format = TPixelFormat::pf8bit;
    } else {
        Fail("TIFF: Unsupported photometric interpretation");
    }
    // Every 24-bit target needs 8 or 16 bits per sample.
    if (format == TPixelFormat::pf24bit && !wide)
        Fail("TIFF: Unsupported Bits Per Sample");

    bitmap_->SetPixelFormat(format);
    // Copy builds a palette with the file's own bit depth, while FirstSample always builds an
    // 8-bit one.
    if (format != TPixelFormat::pf24bit)
        BuildPalette(format == TPixelFormat::pf8bit ? 8 : bps);
}

// What the basic variants leave open: fields wider than the bits the reader
// keeps of them, samples of different widths, signed or floating-point
// samples, inks other than CMYK, predictors and plane layouts it does not
// know. Each would otherwise be decoded as something it is not.
void TTIFFFile::CheckSampleLayout()
{
    TTiffParams& t = params_;
    const std::uint32_t spp = t.SamplesPerPixel;
    const int p = t.Photometric;
    // Read stores Photometric and SamplesPerPixel in 8 bits, so larger values would wrap; for
    // example, Photometric 0x102 would be read as 2 (RGB).
    if (SingleValue(tagPhotometric) > 0xFF)
        Fail("TIFF: Unsupported photometric interpretation");
    if (SingleValue(tagSamplesPerPixel) > 0xFF)
        Fail("TIFF: Unsupported number of samples per pixel");
    // Only the low 8 bits of the first width are used elsewhere, so every sample must share that
    // width and fit in 8 bits.
    for (std::size_t i = 0; i < std::min<std::size_t>(t.BitsPerSample.size(), spp); ++i)
        if (t.BitsPerSample[i] != t.BitsPerSample[0] || t.BitsPerSample[i] > 0xFF)
            Fail("TIFF: Unsupported Bits Per Sample");
    // CMYK is accepted only with InkSet 1, which is also the value taken when the tag is absent.
    if (p == 5 && inkSet_ != 1)
        Fail("TIFF: Unsupported photometric interpretation");
    if (t.Predictor > 2)
        Fail("TIFF: Unsupported predictor");
    if (t.PlanarConfig != 1 && t.PlanarConfig != 2)
        Fail("TIFF: Unsupported planar configuration");

    // Sample format 1 is unsigned, 2 signed; floating point (3) and
    // undefined data (4) have no picture to show.
    for (std::size_t i = 0; i < std::min<std::size_t>(sampleFormats_.size(), spp); ++i) {
        // Every sample must have the same format as the first.
        if (sampleFormats_[i] != sampleFormats_[0] || (sampleFormats_[i] != 1 && sampleFormats_[i] != 2))
            Fail("TIFF: Unsupported sample format");
    }
    // An absent SampleFormat leaves sampleFormats_ empty, which is read as unsigned.
    t.Signed = !sampleFormats_.empty() && sampleFormats_[0] == 2;
    const int bps = static_cast<int>(t.BitsPerSample[0] & 0xFF);
    const bool greyOrRGB = p == 0 || p == 1 || (p == 2 && t.Conversion == TTiffConversion::RGB);
    // Signed samples are taken only for grey or RGB at 8 or 16 bits; DecodeBlocks flips their sign
    // bits before conversion.
    if (t.Signed && !(greyOrRGB && (bps == 8 || bps == 16)))
        Fail("TIFF: Unsupported sample format");

    // Premultiplied colours are divided back by their alpha, the first extra sample.
    t.AssociatedAlpha = extraSampleType_ == 1
                        && ((t.Conversion == TTiffConversion::RGB && spp >= 4)
                            || (t.Conversion == TTiffConversion::FirstSample && p == 1 && spp >= 2));
}

void TTIFFFile::BuildPalette(int bits)
{
    // n is the highest palette index: 1, 15 or 255 for 1, 4 or 8 bits.
    const int n = bits == 1 ? 1 : bits == 4 ? 15 : 255;
    const int p = params_.Photometric;
    // The map is cleared first, so a palette picture with no colour map gets black entries.
    colorMap_.assign(3 * 256, 0);
    if (params_.ColorMapOffset != 0 && p == 3) {
        // The colour map is three runs of n + 1 words, all reds, then all greens, then all blues,
        // and is bounds-checked as a whole.
        const std::uint8_t* src = At(params_.ColorMapOffset, std::uint64_t(n + 1) * 6);
        for (int i = 0; i < 3 * (n + 1); ++i)
            colorMap_[static_cast<std::size_t>(i)] = U16(src + 2 * i);
    }
    std::vector<TRGBQuad> palette(static_cast<std::size_t>(n + 1));
    auto grey = [&](int entry, int level) {
        const auto v = static_cast<std::uint8_t>(level);
        palette[static_cast<std::size_t>(entry)] = TRGBQuad{v, v, v, 0};
    };
    if (p == 3) {
        // Colour map words run 0..65535; the high byte is the 8-bit level.
        for (int i = 0; i <= n; ++i) {
            TRGBQuad& e = palette[static_cast<std::size_t>(i)];
            e.Red = static_cast<std::uint8_t>(colorMap_[static_cast<std::size_t>(i)] >> 8);
            e.Green = static_cast<std::uint8_t>(colorMap_[static_cast<std::size_t>(n + 1 + i)] >> 8);
            e.Blue = static_cast<std::uint8_t>(colorMap_[static_cast<std::size_t>(2 * (n + 1) + i)] >> 8);
        }
    } else if (bits == 1) {
        // Photometric 0 makes index 0 white, and photometric 1 makes index 0 black.
        if (p == 0) {
            grey(0, 255);
            grey(1, 0);
        } else if (p == 1) {
            grey(0, 0);
            grey(1, 255);
        } else {
            grey(0, 0);
            grey(1, 1);
        }
    } else if (bits == 4) {
        // For example, with photometric 0 index 0 gets level 240 and index 15 gets level 0.
        // Photometrics other than 0 and 1 leave the entries black.
        for (int i = 0; i < 16; ++i) {
            if (p == 0)
                grey(15 - i, 16 * i);
            else if (p == 1)
                grey(i, 16 * i);
        }
    } else {
        // This 8-bit ramp also serves FirstSample rows from 16-bit grey, whose high byte becomes
        // the index.
        for (int i = 0; i < 256; ++i) {
            if (p == 0)
                grey(255 - i, i);
            else if (p == 1)
                grey(i, i);
        }
    }
    // Read copies this palette onto the bitmap it allocates later.
    bitmap_->Palette() = std::move(palette);
}

namespace {

// Horizontal differencing undone in place on one row.
void UndoPredictor(std::uint8_t* row, std::size_t rowSize, int width, int spp, int bps, bool bigEndian)
{
    if (bps == 16) {
        // The sample count is capped by both the buffer and the picture width; the first pixel's
        // samples are left as stored.
        const std::size_t samples = std::min(rowSize / 2, std::size_t(width) * std::size_t(spp));
        const std::size_t hi = bigEndian ? 0 : 1, lo = 1 - hi;
        for (std::size_t i = std::size_t(spp); i < samples; ++i) {
            std::uint8_t* cur = row + 2 * i;
            const std::uint8_t* prev = cur - 2 * std::size_t(spp);
            // The sum is stored modulo 65536 through its two bytes; for example, 0xFFFF plus 2
            // gives 1.
            const unsigned v = ((cur[hi] << 8) | cur[lo]) + ((prev[hi] << 8) | prev[lo]);
            cur[hi] = static_cast<std::uint8_t>(v >> 8);
            cur[lo] = static_cast<std::uint8_t>(v);
        }
        return;
    }
    // 8-bit samples step one pixel back; narrower ones one byte.
    const std::size_t distance = bps == 8 ? std::size_t(spp) : 1;
    // Each byte adds the one distance bytes before it, which has already been restored, so the
    // loop runs left to right. The 8-bit sum wraps modulo 256.
    const std::size_t end = std::min(rowSize, std::size_t(width) * distance);
    for (std::size_t i = distance; i < end; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - distance]);
}

} // namespace

namespace {

// Puts the row of one block, pixels x0..x1 of the picture, into the
// picture's row: byte ranges for interleaved samples, sample by sample for
// a plane.
void PlaceBlockRow(const std::uint8_t* piece, std::uint8_t* row, std::uint32_t x0, std::uint32_t x1, std::uint32_t plane,
                   const TTiffBlockGrid& g, std::uint32_t bitsPerBlockPixel, std::size_t bytesPerSample)
{
    // In a single plane the row is one byte range. x0 * bits lands on a whole byte, because x0 is
    // 0 for strips and PlanBlocks refuses side-by-side tiles that would not.
    if (g.Planes == 1) {
        const std::uint64_t start = std::uint64_t(x0) * bitsPerBlockPixel / 8;
        const std::uint64_t bytes = (std::uint64_t(x1 - x0) * bitsPerBlockPixel + 7) / 8;
        std::memcpy(row + start, piece, static_cast<std::size_t>(bytes));
        return;
    }
    // Each sample from the plane goes to slot plane of the RowSamples slots per pixel. For
    // example, with RowSamples 3, plane 1 and 8-bit samples, pixel x lands on byte 3x + 1.
    const std::size_t step = std::size_t(g.RowSamples) * bytesPerSample;
    std::uint8_t* dst = row + (std::size_t(x0) * g.RowSamples + plane) * bytesPerSample;
    for (std::uint32_t x = x0; x < x1; ++x, dst += step, piece += bytesPerSample)
        std::memcpy(dst, piece, bytesPerSample);
}

} // namespace

int TTIFFFile::DecodeBlocks()
{
    const TTiffParams& t = params_;
    const TTiffBlockGrid& g = grid_;
    const int width = bitmap_->Width();
    const int height = bitmap_->Height();
    const int bps = static_cast<int>(t.BitsPerSample[0] & 0xFF);
    const std::size_t bytesPerSample = bps == 16 ? 2 : 1;
    // This describes the assembled row: RowSamples samples per pixel, with the high byte found
    // through the file's byte order.
    const TSampleLayout layout{static_cast<int>(g.RowSamples), static_cast<int>(bytesPerSample), bigEndian_};
    const auto rowBytes = static_cast<std::size_t>((std::uint64_t(width) * g.RowSamples * std::uint64_t(bps) + 7) / 8);
    const auto blockRowBytes = static_cast<std::size_t>(g.BlockRowBytes);
    const std::uint32_t blockSamples = FilePlanes(t) > 1 ? 1 : g.RowSamples;
    // Rows of blocks as wide as the picture, in one plane, come whole from one block.
    const bool whole = g.Across == 1 && g.Planes == 1 && blockRowBytes == rowBytes;
    // changed marks rows that are edited after reading; NextRow's last argument for whole rows is
    // true only when neither the predictor nor the sign flip runs.
    const bool predictor = t.Predictor == 2;
    const bool changed = predictor || t.Signed;
    const bool packBits = t.Compression == compPackBits;
    const bool reverseBits = t.FillOrder == 2;
    // scratch holds one picture row; piece holds one block row and is left empty when rows come
    // whole.
    std::vector<std::uint8_t> scratch(rowBytes);
    std::vector<std::uint8_t> piece(whole ? 0 : blockRowBytes);
    std::vector<TTiffBlockReader> readers;
    // There is one reader per plane and column, indexed below as p * Across + c.
    readers.reserve(std::size_t(g.Planes) * g.Across);

    int y = 0;
    for (std::uint32_t band = 0; band < g.Down && y < height; ++band) {
        // The last band is cut to the rows the picture has left.
        const int rows = static_cast<int>(std::min<std::uint64_t>(RowsInBand(band), std::uint64_t(height - y)));
        readers.clear();
        for (std::uint32_t p = 0; p < g.Planes; ++p)
            for (std::uint32_t c = 0; c < g.Across; ++c) {
                const auto i = static_cast<std::size_t>(g.Index(p, band, c));
                const std::uint32_t offset = t.StripOffsets[i];
                // Offsets were checked to be at most size_, so the length left cannot underflow.
                readers.emplace_back(data_ + offset, size_ - offset, t.StripByteCounts[i], packBits, reverseBits);
            }

        for (int r = 0; r < rows; ++r, ++y) {
            const std::uint8_t* src;
            if (whole) {
                src = readers[0].NextRow(scratch.data(), rowBytes, !changed);
                if (predictor)
                    UndoPredictor(scratch.data(), rowBytes, width, static_cast<int>(g.RowSamples), bps, bigEndian_);
            } else {
                for (std::uint32_t p = 0; p < g.Planes; ++p)
                    for (std::uint32_t c = 0; c < g.Across; ++c) {
                        // The readers advance in step, each giving its next row for every picture
                        // row of the band.
                        readers[std::size_t(p) * g.Across + c].NextRow(piece.data(), blockRowBytes, false);
                        // Each row of a block is differenced on its own.
                        if (predictor)
                            UndoPredictor(piece.data(), blockRowBytes, static_cast<int>(g.BlockWidth), static_cast<int>(blockSamples), bps, bigEndian_);
                        const std::uint32_t x0 = c * g.BlockWidth;
                        // The rightmost tile is cut at the picture's right edge.
                        const std::uint32_t x1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(x0) + g.BlockWidth, std::uint64_t(width)));
                        PlaceBlockRow(piece.data(), scratch.data(), x0, x1, p, g, static_cast<std::uint32_t>(bps) * blockSamples, bytesPerSample);
                    }
                src = scratch.data();
            }
            // The flip runs after assembly, so it covers all width * RowSamples samples of the
            // row.
            if (t.Signed)
                FlipSampleSigns(scratch.data(), std::size_t(width) * g.RowSamples, layout);

            std::uint8_t* dst = bitmap_->ScanLine(y);
            switch (t.Conversion) {
            case TTiffConversion::Copy:
                // Copy rows are 1-, 4- or 8-bit single samples that already have the bitmap's
                // layout.
                std::memcpy(dst, src, rowBytes);
                break;
            case TTiffConversion::FirstSample:
                ConvertFirstSampleRow(src, dst, width, layout);
                // Alpha is sample 1 after grey and sample 3 after red, green and blue; it divides
                // colours that are already converted.
                if (t.AssociatedAlpha)
                    UnpremultiplyGreyRow(src, dst, width, layout, 1);
                break;
            case TTiffConversion::RGB:
                ConvertRGBRow(src, dst, width, layout);
                if (t.AssociatedAlpha)
                    UnpremultiplyBGRRow(src, dst, width, layout, 3);
                break;
            case TTiffConversion::CMYK:
                ConvertCMYKRow(src, dst, width, layout);
                break;
            case TTiffConversion::Lab:
                ConvertLabRow(src, dst, width, layout);
                break;
            case TTiffConversion::None:
                break;
            }
        }
    }
    // This is the number of rows written, which is fewer than the height when the bands run out
    // first.
    return y;
}

void TTIFFFile::Read(const std::uint8_t* data, std::size_t size)
{
    // All state is reset, so one TTIFFFile can read several files in turn.
    data_ = data;
    size_ = size;
    entries_.clear();
    params_ = TTiffParams();
    grid_ = TTiffBlockGrid();
    sampleFormats_.clear();
    extraSampleType_ = 0;
    inkSet_ = 1;
    bitmap_ = std::make_unique<TBitmap>();
    TTiffParams& t = params_;

    const std::uint8_t* header = At(0, 8);
    // The first two bytes choose the byte order; anything other than the big-endian marker is read
    // as little-endian.
    bigEndian_ = header[0] == 0x4D && header[1] == 0x4D;
    if (U16(header + 2) != 42)
        Fail("TIFF: Unsupported version");
    // Only the first directory is read.
    ReadDirectory(U32(header + 4));

    t.Predictor = static_cast<std::uint16_t>(SingleValue(tagPredictor));
    t.Photometric = static_cast<std::uint8_t>(SingleValue(tagPhotometric));
    t.SamplesPerPixel = static_cast<std::uint8_t>(SingleValue(tagSamplesPerPixel));
    // An absent SamplesPerPixel means one sample.
    if (t.SamplesPerPixel == 0)
        t.SamplesPerPixel = 1;
    t.ExtraSamples = static_cast<std::uint8_t>(SingleValue(tagExtraSamples));
    t.Compression = static_cast<std::uint16_t>(SingleValue(tagCompression));
    t.StripOffsetsValue = SingleValue(tagStripOffsets);
    t.StripCount = CountOf(tagStripOffsets);
    t.StripByteCountsValue = SingleValue(tagStripByteCounts);
    ReadArray(tagBitsPerSample, t.BitsPerSample);
    // An absent BitsPerSample means 1 bit.
    if (t.BitsPerSample.empty())
        t.BitsPerSample.assign(1, 1);
    ReadArray(tagRowsPerStrip, t.RowsPerStrip);
    const std::uint32_t width32 = SingleValue(tagImageWidth);
    const std::uint32_t length32 = SingleValue(tagImageLength);
    t.ColorMapOffset = SingleValue(tagColorMap);

    // Sizes above 16 bits are refused: cut short, they would read the strips
    // with a wrong row size.
    if (width32 == 0 || length32 == 0 || width32 > 0xFFFF || length32 > 0xFFFF)
        Fail("TIFF: Illegal image dimensions");
    width_ = static_cast<std::uint16_t>(width32);
    length_ = static_cast<std::uint16_t>(length32);
    ReadLayoutTags();

    t.BitsPerPixel = (t.BitsPerSample[0] & 0xFF) * t.SamplesPerPixel;
    // The tables need width_, length_, PlanarConfig and the tile sizes, all set above.
    if (t.Tiled)
        ReadTileTables();
    else
        ReadStripTables();
    // ChooseVariant sets Conversion, which CheckSampleLayout reads. CheckSampleLayout sets
    // AssociatedAlpha, which PlanBlocks reads, so the three must run in this order.
    ChooseVariant();
    CheckSampleLayout();
    if (t.Compression != compNone && t.Compression != compPackBits)
        Fail("TIFF: Unsupported compression scheme");

    try {
        // The size error is rethrown as EGraphicFormat, so callers catch one exception type.
        TBitmap::CheckSize(width_, length_, bitmap_->PixelFormat());
    } catch (const EPictureTooLarge& e) {
        throw EGraphicFormat(std::string("TIFF: ") + e.what());
    }
    PlanBlocks();
    // The check runs before the picture is allocated, so a short file cannot claim a huge bitmap.
    CheckDataPresent();
    // Every row is written below (rows no block reaches are cleared), so the
    // pixels need not be cleared first.
    TBitmap picture(width_, length_, bitmap_->PixelFormat(), TBitmap::NoInit);
    // The palette that ChooseVariant built is carried over to the allocated picture.
    picture.Palette() = bitmap_->Palette();
    *bitmap_ = std::move(picture);
    const int done = DecodeBlocks();
    // Rows that no band reached are cleared.
    for (int y = done; y < bitmap_->Height(); ++y)
        std::memset(bitmap_->ScanLine(y), 0, bitmap_->BytesPerLine());
}

void TTIFFBitmap::LoadFromStream(const std::uint8_t* data, std::size_t size)
{
    // This bitmap is replaced only after Read returns, so a failed read leaves it unchanged.
    TTIFFFile reader;
    reader.Read(data, size);
    static_cast<TBitmap&>(*this) = std::move(reader.Bitmap());
}

void TTIFFBitmap::LoadFromFile(const std::string& path)
{
    const TFileView file(path, MaxPictureFileBytes);
    // The file is decoded into a temporary and moved in only when decoding succeeds.
    TTIFFBitmap loaded;
    DecodeFileView(file, [&] {
        loaded.LoadFromStream(file.Data(), file.Size());
        return 0;
    });
    static_cast<TBitmap&>(*this) = std::move(loaded);
}
