#include "imaging/gfx_tiff.h"

#include "imaging/FileBytes.h"
#include "imaging/colorconv.h"
#include "imaging/packbits.h"

#include <algorithm>
#include <cstring>

namespace {

enum : std::uint16_t {
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
    tagPhotometric = 262,
    tagStripOffsets = 273,
    tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278,
    tagStripByteCounts = 279,
    tagPredictor = 317,
    tagColorMap = 320,
    tagExtraSamples = 338,
};

constexpr std::uint16_t compNone = 1;
constexpr std::uint16_t compPackBits = 32773;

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

} // namespace

TTIFFFile::TTIFFFile() : bitmap_(std::make_unique<TBitmap>()) {}

std::uint16_t TTIFFFile::U16(const std::uint8_t* p) const
{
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
    if (offset > size_ || length > size_ - offset)
        Fail("TIFF: Stream read error (the file is truncated or damaged)");
    return data_ + offset;
}

const TTIFFFile::TDirEntry* TTIFFFile::Find(std::uint16_t tag) const
{
    for (const TDirEntry& e : entries_)
        if (e.Tag == tag)
            return &e;
    return nullptr;
}

// A single value, or the offset of the values when there are several.
std::uint32_t TTIFFFile::SingleValue(std::uint16_t tag) const
{
    const TDirEntry* e = Find(tag);
    if (!e)
        return 0;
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
    const TDirEntry* e = Find(tag);
    if (!e)
        return 1;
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
    if (!e)
        return;
    if (e->Count == 1) {
        values.assign(1, SingleValue(tag));
        return;
    }
    const unsigned size = TypeSize(e->Type);
    const std::uint64_t bytes = std::uint64_t(e->Count) * size;
    const std::uint8_t* p = bytes <= 4 ? e->Value : At(U32(e->Value), bytes);
    values.resize(e->Count);
    for (std::uint32_t i = 0; i < e->Count; ++i, p += size)
        values[i] = size == 1 ? *p : size == 2 ? U16(p) : U32(p);
}

void TTIFFFile::ReadDirectory(std::uint32_t offset)
{
    const std::uint16_t count = U16(At(offset, 2));
    const std::uint8_t* p = At(std::uint64_t(offset) + 2, std::uint64_t(count) * 12);
    entries_.resize(count);
    for (TDirEntry& e : entries_) {
        e.Tag = U16(p);
        e.Type = U16(p + 2);
        e.Count = U32(p + 4);
        std::memcpy(e.Value, p + 8, 4);
        p += 12;
    }
}

void TTIFFFile::ReadStripTables()
{
    TTiffParams& t = params_;
    if (Find(tagStripOffsets) && t.StripCount == 0)
        Fail("TIFF: The file has no strip offsets");
    if (t.StripCount > 1) {
        if (t.RowsPerStrip.empty())
            Fail("TIFF: Several strips without rows per strip");
        ReadArray(tagStripOffsets, t.StripOffsets);
        ReadArray(tagStripByteCounts, t.StripByteCounts);
    } else {
        t.RowsPerStrip.assign(1, length_);
        t.StripOffsets.assign(1, t.StripOffsetsValue);
        t.StripByteCounts.assign(1, t.StripByteCountsValue);
    }
    t.StripOffsets.resize(t.StripCount, 0);
    t.StripByteCounts.resize(t.StripCount, 0);
    for (std::uint32_t offset : t.StripOffsets)
        if (offset > size_)
            Fail("TIFF: Strip data lies beyond the end of the file");
}

// Strip data that ends early is padded with zeros, but a file whose strips
// could not fill even a 64th of the picture (PackBits expands at most 64
// times) is damaged beyond use; refusing it also keeps a few bytes from
// claiming a huge bitmap.
void TTIFFFile::CheckDataPresent(std::uint64_t rowSize) const
{
    const TTiffParams& t = params_;
    const std::uint64_t needed = rowSize * length_;
    if (needed <= (std::uint64_t(1) << 20))
        return;
    std::uint64_t present = 0;
    std::uint32_t rowsLeft = length_;
    for (std::uint32_t i = 0; i < t.StripCount && rowsLeft > 0; ++i) {
        const std::uint32_t rows = std::min(i < t.RowsPerStrip.size() ? t.RowsPerStrip[i] : t.RowsPerStrip.back(), rowsLeft);
        rowsLeft -= rows;
        const std::uint64_t inFile = size_ - t.StripOffsets[i];
        present += std::min(inFile, t.Compression == compPackBits ? std::uint64_t(t.StripByteCounts[i]) : rows * rowSize);
        if (present * 64 >= needed)
            return;
    }
    Fail("TIFF: The file is too short for its picture (truncated or damaged)");
}

void TTIFFFile::ChooseVariant()
{
    TTiffParams& t = params_;
    const int spp = t.SamplesPerPixel;
    const int bps = static_cast<int>(t.BitsPerSample[0] & 0xFF);
    const int p = t.Photometric;
    const bool wide = bps == 8 || bps == 16;
    TPixelFormat format = TPixelFormat::pf24bit;

    if (spp == 1) {
        if (bps == 1 || bps == 4 || bps == 8) {
            t.Conversion = TTiffConversion::Copy;
            format = static_cast<TPixelFormat>(bps);
        } else if (bps == 16 && p != 3) {
            // A 16-bit palette has more entries than an 8-bit bitmap can hold.
            t.Conversion = TTiffConversion::FirstSample;
            format = TPixelFormat::pf8bit;
        } else {
            Fail("TIFF: Unsupported Bits Per Sample");
        }
    } else if (p == 2 && spp >= 3) {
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
    if (format == TPixelFormat::pf24bit && !wide)
        Fail("TIFF: Unsupported Bits Per Sample");

    bitmap_->SetPixelFormat(format);
    if (format != TPixelFormat::pf24bit)
        BuildPalette(format == TPixelFormat::pf8bit ? 8 : bps);
}

void TTIFFFile::BuildPalette(int bits)
{
    const int n = bits == 1 ? 1 : bits == 4 ? 15 : 255;
    const int p = params_.Photometric;
    colorMap_.assign(3 * 256, 0);
    if (params_.ColorMapOffset != 0 && p == 3) {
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
        for (int i = 0; i < 16; ++i) {
            if (p == 0)
                grey(15 - i, 16 * i);
            else if (p == 1)
                grey(i, 16 * i);
        }
    } else {
        for (int i = 0; i < 256; ++i) {
            if (p == 0)
                grey(255 - i, i);
            else if (p == 1)
                grey(i, i);
        }
    }
    bitmap_->Palette() = std::move(palette);
}

namespace {

// Horizontal differencing undone in place on one row.
void UndoPredictor(std::uint8_t* row, std::size_t rowSize, int width, int spp, int bps, bool bigEndian)
{
    if (bps == 16) {
        const std::size_t samples = std::min(rowSize / 2, std::size_t(width) * std::size_t(spp));
        const std::size_t hi = bigEndian ? 0 : 1, lo = 1 - hi;
        for (std::size_t i = std::size_t(spp); i < samples; ++i) {
            std::uint8_t* cur = row + 2 * i;
            const std::uint8_t* prev = cur - 2 * std::size_t(spp);
            const unsigned v = ((cur[hi] << 8) | cur[lo]) + ((prev[hi] << 8) | prev[lo]);
            cur[hi] = static_cast<std::uint8_t>(v >> 8);
            cur[lo] = static_cast<std::uint8_t>(v);
        }
        return;
    }
    // 8-bit samples step one pixel back; narrower ones one byte.
    const std::size_t distance = bps == 8 ? std::size_t(spp) : 1;
    const std::size_t end = std::min(rowSize, std::size_t(width) * distance);
    for (std::size_t i = distance; i < end; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - distance]);
}

} // namespace

int TTIFFFile::DecodeStrips(std::uint64_t rowSize)
{
    const TTiffParams& t = params_;
    const int width = bitmap_->Width();
    const int height = bitmap_->Height();
    const int bps = static_cast<int>(t.BitsPerSample[0] & 0xFF);
    const bool predictor = t.Predictor == 2;
    const TSampleLayout layout{t.SamplesPerPixel, bps == 16 ? 2 : 1, bigEndian_};
    const auto row = static_cast<std::size_t>(rowSize);
    std::vector<std::uint8_t> scratch(row);

    int y = 0;
    for (std::uint32_t i = 0; i < t.StripCount && y < height; ++i) {
        const std::uint32_t offset = t.StripOffsets[i];
        const std::uint64_t rows = std::min<std::uint64_t>(
            i < t.RowsPerStrip.size() ? t.RowsPerStrip[i] : t.RowsPerStrip.back(), std::uint64_t(height - y));
        const std::size_t available = size_ - offset;
        TPackBitsReader packBits(data_ + offset, std::min<std::size_t>(t.StripByteCounts[i], available));

        for (std::uint64_t r = 0; r < rows; ++r, ++y) {
            const std::uint8_t* src;
            if (t.Compression == compPackBits) {
                const std::size_t got = packBits.Read(scratch.data(), row);
                std::memset(scratch.data() + got, 0, row - got);
                src = scratch.data();
            } else {
                // Rows are read straight from the data; a copy is needed only
                // to undo the predictor or to pad a strip that ends early.
                const std::uint64_t start = r * rowSize;
                const std::size_t got = start >= available ? 0 : std::min<std::size_t>(row, available - static_cast<std::size_t>(start));
                if (got == row && !predictor) {
                    src = data_ + offset + start;
                } else {
                    if (got)
                        std::memcpy(scratch.data(), data_ + offset + start, got);
                    std::memset(scratch.data() + got, 0, row - got);
                    src = scratch.data();
                }
            }
            if (predictor) {
                UndoPredictor(scratch.data(), row, width, t.SamplesPerPixel, bps, bigEndian_);
                src = scratch.data();
            }
            std::uint8_t* dst = bitmap_->ScanLine(y);
            switch (t.Conversion) {
            case TTiffConversion::Copy:
                std::memcpy(dst, src, row);
                break;
            case TTiffConversion::FirstSample:
                ConvertFirstSampleRow(src, dst, width, layout);
                break;
            case TTiffConversion::RGB:
                ConvertRGBRow(src, dst, width, layout);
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
    return y;
}

void TTIFFFile::Read(const std::uint8_t* data, std::size_t size)
{
    data_ = data;
    size_ = size;
    entries_.clear();
    params_ = TTiffParams();
    bitmap_ = std::make_unique<TBitmap>();
    TTiffParams& t = params_;

    const std::uint8_t* header = At(0, 8);
    bigEndian_ = header[0] == 0x4D && header[1] == 0x4D;
    if (U16(header + 2) != 42)
        Fail("TIFF: Unsupported version");
    ReadDirectory(U32(header + 4));

    t.Predictor = static_cast<std::uint16_t>(SingleValue(tagPredictor));
    t.Photometric = static_cast<std::uint8_t>(SingleValue(tagPhotometric));
    t.SamplesPerPixel = static_cast<std::uint8_t>(SingleValue(tagSamplesPerPixel));
    if (t.SamplesPerPixel == 0)
        t.SamplesPerPixel = 1;
    t.ExtraSamples = static_cast<std::uint8_t>(SingleValue(tagExtraSamples));
    t.Compression = static_cast<std::uint16_t>(SingleValue(tagCompression));
    t.StripOffsetsValue = SingleValue(tagStripOffsets);
    t.StripCount = CountOf(tagStripOffsets);
    t.StripByteCountsValue = SingleValue(tagStripByteCounts);
    ReadArray(tagBitsPerSample, t.BitsPerSample);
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
    const auto width = static_cast<std::uint16_t>(width32);
    length_ = static_cast<std::uint16_t>(length32);

    t.BitsPerPixel = (t.BitsPerSample[0] & 0xFF) * t.SamplesPerPixel;
    const std::uint64_t rowSize = (std::uint64_t(t.BitsPerPixel) * width + 7) / 8;
    ReadStripTables();
    ChooseVariant();
    if (t.Compression != compNone && t.Compression != compPackBits)
        Fail("TIFF: Unsupported compression scheme");

    try {
        TBitmap::CheckSize(width, length_, bitmap_->PixelFormat());
    } catch (const EPictureTooLarge& e) {
        throw EGraphicFormat(std::string("TIFF: ") + e.what());
    }
    CheckDataPresent(rowSize);
    // Every row is written below (rows no strip reaches are cleared), so the
    // pixels need not be cleared first.
    TBitmap picture(width, length_, bitmap_->PixelFormat(), TBitmap::NoInit);
    picture.Palette() = bitmap_->Palette();
    *bitmap_ = std::move(picture);
    const int done = rowSize ? DecodeStrips(rowSize) : 0;
    for (int y = done; y < bitmap_->Height(); ++y)
        std::memset(bitmap_->ScanLine(y), 0, bitmap_->BytesPerLine());
}

void TTIFFBitmap::LoadFromStream(const std::uint8_t* data, std::size_t size)
{
    TTIFFFile reader;
    reader.Read(data, size);
    static_cast<TBitmap&>(*this) = std::move(reader.Bitmap());
}

void TTIFFBitmap::LoadFromFile(const std::string& path)
{
    const TFileView file(path, MaxPictureFileBytes);
    TTIFFBitmap loaded;
    DecodeFileView(file, [&] {
        loaded.LoadFromStream(file.Data(), file.Size());
        return 0;
    });
    static_cast<TBitmap&>(*this) = std::move(loaded);
}
