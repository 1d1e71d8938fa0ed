/*
 * Turns one row of TIFF samples, laid out as TSampleLayout describes, into a row of blue, green,
 * red pixels or of single bytes for the bitmap. The row functions read each sample through
 * layout.Offset, so a 16-bit sample gives only its high byte. They pass each pixel to the
 * per-pixel helpers CMYKToBGR and LabToBGR. Tightly packed 8-bit RGB takes a byte-shuffle path on
 * x86 processors with SSSE3 and finishes its tail in a plain loop. FlipSampleSigns and the
 * unpremultiply functions change rows in place: the unpremultiply ones rework an already converted
 * destination row, using alpha read from the source row.
 */
#include "imaging/colorconv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The sum can reach 510 and is held in unsigned, so it cannot wrap. For example, ink 200 with
// black 100 gives 300, which is at least 255, so the level is 0; ink 50 with black 100 gives 105.
std::uint8_t InkToLevel(unsigned ink, unsigned black)
{
    const unsigned sum = ink + black;
    return sum >= 255 ? 0 : static_cast<std::uint8_t>(255 - sum);
}

// For example, v = 0.5 gives 127.5, which rounds to the even neighbour 128.
std::uint8_t ToByte(double v)
{
    // Clamped, then rounded to the nearest integer with halves to even: adding
    // and taking away 2^52 + 2^51 leaves the rounded value in the default
    // rounding mode, without a call into the maths library.
    const double c = std::clamp(v * 255.0, 0.0, 255.0);
    constexpr double shifter = 6755399441055744.0;
    return static_cast<std::uint8_t>((c + shifter) - shifter);
}

#if defined(__x86_64__) || defined(__i386__)
// Five pixels per byte shuffle. Each step reads and writes 16 bytes for 15,
// so it stops while a sixth pixel remains; the caller does the rest.
__attribute__((target("ssse3"))) int SwapRGBShuffle(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    // Bytes 0 to 14 swap the first and third byte of each of five 3-byte pixels. Byte 15 is copied
    // unchanged, and the next step or the caller's tail loop overwrites it.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int x = 0;
    // A step at x reads and writes bytes 3x to 3x + 15, and x + 6 <= width keeps them inside the
    // row. For example, width 11 runs steps at x = 0 and x = 5 and returns 10, which leaves one
    // pixel for the caller.
    for (; x + 6 <= width; x += 5, src += 15, dst += 15)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), order));
    return x;
}

// Pixels swapped so far; the rest is left to the plain loop.
int SwapRGBFast(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    // The CPU check runs once; the static keeps its result for later calls.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3 ? SwapRGBShuffle(src, dst, width) : 0;
}
#else
// Without x86 the count is 0, so ConvertRGBRow's plain loop swaps every pixel.
int SwapRGBFast(const std::uint8_t*, std::uint8_t*, int)
{
    return 0;
}
#endif

} // namespace

void ConvertRGBRow(const std::uint8_t* src, std::uint8_t* dstBGR, int width, const TSampleLayout& layout)
{
    // Only three 8-bit samples per pixel can be swapped as raw bytes. Extra samples or 16-bit
    // samples go through layout.Offset below.
    if (layout.SamplesPerPixel == 3 && layout.BytesPerSample == 1) {
        int x = SwapRGBFast(src, dstBGR, width);
        src += 3 * x;
        dstBGR += 3 * x;
        for (; x < width; ++x, src += 3, dstBGR += 3) {
            // Red is saved before dstBGR[0] is written, so the swap stays right even if source and
            // destination share memory.
            const std::uint8_t r = src[0];
            dstBGR[0] = src[2];
            dstBGR[1] = src[1];
            dstBGR[2] = r;
        }
        return;
    }
    for (int x = 0; x < width; ++x, dstBGR += 3) {
        dstBGR[2] = src[layout.Offset(x, 0)];
        dstBGR[1] = src[layout.Offset(x, 1)];
        dstBGR[0] = src[layout.Offset(x, 2)];
    }
}

void CMYKToBGR(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k, std::uint8_t* bgr)
{
    bgr[2] = InkToLevel(c, k);
    bgr[1] = InkToLevel(m, k);
    bgr[0] = InkToLevel(y, k);
}

void ConvertCMYKRow(const std::uint8_t* src, std::uint8_t* dstBGR, int width, const TSampleLayout& layout)
{
    // C, M, Y and K are samples 0 to 3 of each pixel; any extra samples are skipped by Offset.
    for (int x = 0; x < width; ++x, dstBGR += 3)
        CMYKToBGR(src[layout.Offset(x, 0)], src[layout.Offset(x, 1)], src[layout.Offset(x, 2)], src[layout.Offset(x, 3)], dstBGR);
}

void LabToBGR(std::uint8_t l, std::int8_t a, std::int8_t b, std::uint8_t* bgr)
{
    const double L = l / 2.56;
    const double A = a;
    const double B = b;
    double X, Y, Z;
    // Below this lightness Y follows a linear rule, above it a cubic one. For example, l = 128
    // gives L = 50, fy = 66/116 ≈ 0.569 and Y ≈ 0.184.
    if (L < 7.9996) {
        Y = L / 903.3;
        X = Y + A / 3893.5;
        Z = Y - B / 1557.4;
    } else {
        const double fy = (L + 16.0) / 116.0;
        const double fx = fy + A / 500.0;
        const double fz = fy - B / 200.0;
        X = fx * fx * fx;
        Y = fy * fy * fy;
        Z = fz * fz * fz;
    }
    // Each row of coefficients sums to about 1, so a = b = 0 gives a grey. For example, X = Y = Z
    // ≈ 0.184 gives 47 in each channel.
    bgr[2] = ToByte(2.998 * X - 1.458 * Y - 0.541 * Z);
    bgr[1] = ToByte(-0.952 * X + 1.893 * Y + 0.059 * Z);
    bgr[0] = ToByte(0.099 * X - 0.198 * Y + 1.099 * Z);
}

void ConvertLabRow(const std::uint8_t* src, std::uint8_t* dstBGR, int width, const TSampleLayout& layout)
{
    for (int x = 0; x < width; ++x, dstBGR += 3)
        LabToBGR(src[layout.Offset(x, 0)], static_cast<std::int8_t>(src[layout.Offset(x, 1)]),
                 static_cast<std::int8_t>(src[layout.Offset(x, 2)]), dstBGR);
}

void ConvertFirstSampleRow(const std::uint8_t* src, std::uint8_t* dst, int width, const TSampleLayout& layout)
{
    // A single 8-bit sample per pixel is already the output row, so it is copied whole.
    if (layout.SamplesPerPixel == 1 && layout.BytesPerSample == 1) {
        std::memcpy(dst, src, static_cast<std::size_t>(width));
        return;
    }
    for (int x = 0; x < width; ++x)
        dst[x] = src[layout.Offset(x, 0)];
}

// Each sample's high byte is flipped in place; samples counts samples, not pixels. For 8-bit
// samples, 0xFF (-1) becomes 0x7F (127) and 0x00 becomes 0x80 (128).
void FlipSampleSigns(std::uint8_t* row, std::size_t samples, const TSampleLayout& layout)
{
    const std::size_t step = static_cast<std::size_t>(layout.BytesPerSample);
    // In little-endian 16-bit samples the high byte is the second one.
    const std::size_t high = layout.BytesPerSample == 2 && !layout.BigEndian ? 1 : 0;
    for (std::size_t i = 0; i < samples; ++i)
        row[i * step + high] ^= 0x80;
}

namespace {

std::uint8_t Unpremultiply(std::uint8_t c, std::uint8_t alpha)
{
    if (alpha == 0)
        return 0;
    // For example, c = 100 with alpha 128 gives 25500 / 128 = 199, and c = 200 with alpha 100
    // gives 510, which is clamped to 255.
    return static_cast<std::uint8_t>(std::min(255u, c * 255u / alpha));
}

} // namespace

void UnpremultiplyBGRRow(const std::uint8_t* src, std::uint8_t* dstBGR, int width, const TSampleLayout& layout,
                         int alphaSample)
{
    // dstBGR must already hold the converted colours; only the alpha is read from src.
    for (int x = 0; x < width; ++x, dstBGR += 3) {
        const std::uint8_t alpha = src[layout.Offset(x, alphaSample)];
        for (int k = 0; k < 3; ++k)
            dstBGR[k] = Unpremultiply(dstBGR[k], alpha);
    }
}

void UnpremultiplyGreyRow(const std::uint8_t* src, std::uint8_t* dst, int width, const TSampleLayout& layout,
                          int alphaSample)
{
    // The grey value is already in dst; the alpha comes from sample alphaSample of the source
    // pixel.
    for (int x = 0; x < width; ++x)
        dst[x] = Unpremultiply(dst[x], src[layout.Offset(x, alphaSample)]);
}
