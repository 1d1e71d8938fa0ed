#pragma once

#include <cstddef>
#include <cstdint>

// Pixel conversions of the TIFF reader, from file samples to the bitmap's
// blue, green, red order. Samples are 8 or 16 bits wide; of 16-bit samples
// only the high byte is used. Samples beyond the ones a conversion needs
// (extra samples such as alpha) are skipped.
struct TSampleLayout {
    int SamplesPerPixel = 3;
    int BytesPerSample = 1;  // 1 or 2
    bool BigEndian = false;  // byte order of 16-bit samples

    // Offset of the byte a conversion reads for sample k of pixel x.
    std::size_t Offset(int x, int k) const
    {
        const std::size_t sample = static_cast<std::size_t>(x) * static_cast<std::size_t>(SamplesPerPixel) + static_cast<std::size_t>(k);
        return sample * static_cast<std::size_t>(BytesPerSample) + (BytesPerSample == 2 && !BigEndian ? 1 : 0);
    }
};

// Red, green, blue samples to blue, green, red.
void ConvertRGBRow(const std::uint8_t* src, std::uint8_t* dstBGR, int width, const TSampleLayout& layout);

// Separated C, M, Y, K samples: red = 255 - (C + K) and so on, 0 at or below 0.
void ConvertCMYKRow(const std::uint8_t* src, std::uint8_t* dstBGR, int width, const TSampleLayout& layout);

// CIE L*a*b* samples (L 0..255 for 0..100, a* and b* signed).
void ConvertLabRow(const std::uint8_t* src, std::uint8_t* dstBGR, int width, const TSampleLayout& layout);

// The first sample of each pixel as one byte (grey or palette index).
void ConvertFirstSampleRow(const std::uint8_t* src, std::uint8_t* dst, int width, const TSampleLayout& layout);

// One CMYK pixel to blue, green, red.
void CMYKToBGR(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k, std::uint8_t* bgr);

// One CIE L*a*b* pixel (L as stored, 0..255; a* and b* as signed bytes) to blue, green, red.
void LabToBGR(std::uint8_t l, std::int8_t a, std::int8_t b, std::uint8_t* bgr);

// Signed samples shown over the full range: the sign bit of each sample's
// high byte is flipped, so -128 (or -32768) becomes 0 and 127 (32767) 255.
void FlipSampleSigns(std::uint8_t* row, std::size_t samples, const TSampleLayout& layout);

// Colours stored premultiplied by alpha (associated alpha) back to straight
// colours: c * 255 / alpha, truncated and clamped to 255; alpha 0 gives
// black. alphaSample is the index of the alpha sample in each pixel.
void UnpremultiplyBGRRow(const std::uint8_t* src, std::uint8_t* dstBGR, int width, const TSampleLayout& layout,
                         int alphaSample);
void UnpremultiplyGreyRow(const std::uint8_t* src, std::uint8_t* dst, int width, const TSampleLayout& layout,
                          int alphaSample);
