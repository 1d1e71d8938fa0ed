#pragma once

#include "imaging/Bitmap.h"
#include "imaging/gfx_basedef.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TCardinalArray = std::vector<std::uint32_t>;

// How decoded rows reach the bitmap.
enum class TTiffConversion {
    None,
    Copy,        // 1, 4 or 8 bits per pixel with a palette: rows copied unchanged
    FirstSample, // the first sample's high byte as an 8-bit palette index
    RGB,
    CMYK,
    Lab,
};

struct TTiffParams {
    std::uint32_t BitsPerPixel = 0;
    std::uint8_t Photometric = 0;
    std::uint8_t SamplesPerPixel = 1;
    std::uint8_t ExtraSamples = 0;
    TCardinalArray RowsPerStrip;
    TCardinalArray BitsPerSample;
    TCardinalArray StripByteCounts;
    TCardinalArray StripOffsets;
    std::uint32_t ColorMapOffset = 0;
    std::uint32_t StripCount = 1;
    std::uint32_t StripOffsetsValue = 0;
    std::uint32_t StripByteCountsValue = 0;
    std::uint16_t Compression = 0;
    std::uint16_t Predictor = 0;
    TTiffConversion Conversion = TTiffConversion::None;

    // Beyond the basic strip layout.
    std::uint16_t FillOrder = 1;   // 2: the first pixel of a byte in its lowest bit
    std::uint16_t PlanarConfig = 1; // 2: each sample in planes of its own
    bool Tiled = false;
    std::uint32_t TileWidth = 0;
    std::uint32_t TileLength = 0;
    bool Signed = false;           // signed integer samples
    bool AssociatedAlpha = false;  // colours premultiplied by the first extra sample
};

// Where the rows of a picture lie: strips are blocks as wide as the picture;
// tiles form a grid. With separate planes each plane has blocks of its own.
struct TTiffBlockGrid {
    std::uint32_t BlockWidth = 0;  // pixels in one row of a block
    std::uint32_t Across = 1;      // blocks side by side
    std::uint32_t Down = 0;        // bands of blocks from the top, in each plane
    std::uint32_t Planes = 1;      // planes decoded (1 for interleaved samples)
    std::uint32_t RowSamples = 1;  // samples per pixel in the rows handed to the conversions
    std::uint64_t BlockRowBytes = 0;

    std::uint64_t Index(std::uint32_t plane, std::uint32_t band, std::uint32_t column) const
    {
        return (std::uint64_t(plane) * Down + band) * Across + column;
    }
};

// Decodes the first image of a TIFF (strips or tiles, samples interleaved or
// in planes, uncompressed or PackBits, either byte and fill order) into a
// 1-, 4-, 8- or 24-bit bitmap. Refused or damaged files raise EGraphicFormat.
class TTIFFFile {
public:
    TTIFFFile();

    // The TIFF starts at data[0]; all offsets count from there.
    void Read(const std::uint8_t* data, std::size_t size);

    TBitmap& Bitmap() { return *bitmap_; }
    const TTiffParams& Params() const { return params_; }

private:
    struct TDirEntry {
        std::uint16_t Tag = 0;
        std::uint16_t Type = 0;
        std::uint32_t Count = 0;
        std::uint8_t Value[4] = {};
    };

    std::uint16_t U16(const std::uint8_t* p) const;
    std::uint32_t U32(const std::uint8_t* p) const;
    const std::uint8_t* At(std::uint64_t offset, std::uint64_t length) const;
    const TDirEntry* Find(std::uint16_t tag) const;
    std::uint32_t SingleValue(std::uint16_t tag) const;
    std::uint32_t CountOf(std::uint16_t tag) const;
    void ReadArray(std::uint16_t tag, TCardinalArray& values) const;

    void ReadDirectory(std::uint32_t offset);
    void ReadLayoutTags();
    void ReadStripTables();
    void ReadTileTables();
    void CheckBlockOffsets(const char* message) const;
    void ChooseVariant();
    void CheckSampleLayout();
    void BuildPalette(int bitsPerSample);
    std::uint32_t RowsInBand(std::uint32_t band) const;
    void PlanBlocks();
    void CheckDataPresent() const;
    // Returns the number of rows written, from the top.
    int DecodeBlocks();

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::uint16_t width_ = 0;
    std::uint16_t length_ = 0;
    bool bigEndian_ = false;
    std::vector<TDirEntry> entries_;
    std::vector<std::uint16_t> colorMap_;
    TTiffParams params_;
    TTiffBlockGrid grid_;
    TCardinalArray sampleFormats_;
    std::uint32_t extraSampleType_ = 0;
    std::uint32_t inkSet_ = 1;
    std::unique_ptr<TBitmap> bitmap_;
};

// A bitmap that loads itself from TIFF data; on any error it is left unchanged.
class TTIFFBitmap : public TBitmap {
public:
    using TBitmap::TBitmap;

    void LoadFromStream(const std::uint8_t* data, std::size_t size);
    void LoadFromFile(const std::string& path);
};
