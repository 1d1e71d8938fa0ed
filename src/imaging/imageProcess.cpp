/*
 * Per-pixel colour, brightness and contrast corrections on 24-bit bitmaps, plus the centred
 * preview crop. Every correction maps each byte to a new byte, so it is held as 256-entry tables.
 * ForEachRow splits the rows over the pixel threads. Each row is mapped either by those tables or
 * by SSE2/AVX2 code that computes the same values 16, 32 or 48 bytes at a time and finishes the
 * row's tail from the tables. ApplyAdjustments writes the colour pass into a fresh bitmap and then
 * runs contrast on it in place; AdjustContrast converts and sizes its arguments itself, while
 * AdjustColors demands that they already match.
 */
#include "imaging/imageProcess.h"

#include "imaging/FlipReverseRotateLibrary.h"
#include "imaging/PixelThreads.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards every intrinsic below; other targets build only the table paths.
#define KAVELO_X86 1
#endif

namespace {

// Passed to ParallelFor as the grain of ForEachRow's row ranges.
constexpr int kRowGrain = 64;

// Saturates to 0..255; the tables rely on it for results past either end.
std::uint8_t Clamp(int v)
{
    return static_cast<std::uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
}

// Three bytes per pixel, with no row padding counted.
std::size_t PixelBytes(const TBitmap& b)
{
    return static_cast<std::size_t>(b.Width()) * static_cast<std::size_t>(b.Height()) * 3;
}

// Rows run on the pixel threads; row(dst, src, bytes) handles one row.
template <typename RowFn>
void ForEachRow(TBitmap& destination, const TBitmap& source, RowFn row)
{
    // The row length comes from the source alone, so the destination must be at least as wide and
    // as tall as the source; every caller checks or enforces that.
    const std::size_t bytes = static_cast<std::size_t>(source.Width()) * 3;
    // Rows are independent, so ranges may run in any order on any thread; no progress callback is
    // passed.
    ParallelFor(source.Height(), kRowGrain, PixelBytes(source) * 2,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                row(destination.ScanLine(y), source.ScanLine(y), bytes);
        },
        nullptr);
}

// Offsets per byte of a row: blue, green, red repeated. A channel's value is
// moved up by `up` and then down by `down` with saturation; one of the two is
// 0, so this is exactly clamp(v + offset).
struct TColorOffsets {
    // Added with unsigned saturation; nonzero only for a positive offset.
    std::uint8_t up[3];
    // Subtracted with unsigned saturation; nonzero only for a negative offset.
    std::uint8_t down[3];
    // clamp(v + offset) for each channel; used by the scalar path and by the tail of the SSE2
    // path.
    std::array<std::uint8_t, 256> table[3];
};

// Starts at byte from so the vector code can hand over its tail; i % 3 stays in step with blue,
// green, red because the vector part stops at a multiple of 48.
void ColorRowScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t from, std::size_t bytes, const TColorOffsets& o)
{
    for (std::size_t i = from; i < bytes; ++i)
        dst[i] = o.table[i % 3][src[i]];
}

#ifdef KAVELO_X86
// SSE2 is part of every x86-64; 48 bytes (three registers) hold whole pixels.
void ColorRowSse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, const TColorOffsets& o)
{
    // Each 16-byte register starts on a different channel (16 mod 3 = 1), so three patterns are
    // needed; after 48 bytes they repeat. The arrays are 16-byte aligned for the aligned loads.
    alignas(16) std::uint8_t up[48], down[48];
    for (int i = 0; i < 48; ++i) {
        up[i] = o.up[i % 3];
        down[i] = o.down[i % 3];
    }
    __m128i u[3], d[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(up + 16 * k));
        d[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(down + 16 * k));
    }
    std::size_t i = 0;
    // Example: offset +40 gives up 40 and down 0, so 230 saturates to 255 and then loses nothing;
    // offset -40 gives up 0 and down 40, so 30 stays 30 and then saturates to 0.
    for (; i + 48 <= bytes; i += 48)
        for (int k = 0; k < 3; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16 * k), _mm_subs_epu8(_mm_adds_epu8(v, u[k]), d[k]));
        }
    // The remaining bytes, fewer than 48, go through the tables; i is a multiple of 48 and so of
    // 3.
    ColorRowScalar(dst, src, i, bytes, o);
}

// out = clamp(v + trunc((v - 128) * amount / 256)) on 16-bit lanes; |amount| <= 255
// keeps the product within 16 bits.
inline __m128i ContrastHalf(__m128i v16, __m128i amount)
{
    // v - 128 lies in -128..127; with amount 255 the extreme product is -128 * 255 = -32640.
    const __m128i d = _mm_sub_epi16(v16, _mm_set1_epi16(128));
    const __m128i p = _mm_mullo_epi16(d, amount);
    // Division by 256 that cuts toward zero: add 255 to negative products first.
    const __m128i bias = _mm_and_si128(_mm_srai_epi16(p, 15), _mm_set1_epi16(255));
    // Example: p = -300 gives (-300 + 255) >> 8 = -1, which is -300 / 256 truncated; the shift
    // alone would give -2.
    const __m128i q = _mm_srai_epi16(_mm_add_epi16(p, bias), 8);
    // The sum fits easily in 16 bits; the caller's unsigned pack clamps it to 0..255.
    return _mm_add_epi16(v16, q);
}

void ContrastBytesSse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, int amount,
                       const std::array<std::uint8_t, 256>& table)
{
    // The lanes compute exactly what ContrastTable holds, so the table can finish the tail with
    // the same bytes.
    const __m128i a = _mm_set1_epi16(static_cast<short>(amount));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    // 16 bytes per step, widened to 16 bits in two halves and packed back with unsigned
    // saturation, which acts as the clamp.
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = ContrastHalf(_mm_unpacklo_epi8(v, zero), a);
        const __m128i hi = ContrastHalf(_mm_unpackhi_epi8(v, zero), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < bytes; ++i)
        dst[i] = table[src[i]];
}

// The same arithmetic as ContrastHalf, on sixteen lanes.
__attribute__((target("avx2"))) inline __m256i ContrastHalfAvx2(__m256i v16, __m256i amount)
{
    const __m256i p = _mm256_mullo_epi16(_mm256_sub_epi16(v16, _mm256_set1_epi16(128)), amount);
    const __m256i bias = _mm256_and_si256(_mm256_srai_epi16(p, 15), _mm256_set1_epi16(255));
    return _mm256_add_epi16(v16, _mm256_srai_epi16(_mm256_add_epi16(p, bias), 8));
}

__attribute__((target("avx2"))) void ContrastBytesAvx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes,
                                                       int amount, const std::array<std::uint8_t, 256>& table)
{
    const __m256i a = _mm256_set1_epi16(static_cast<short>(amount));
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    // 32 bytes per step; the bytes left over come from the table.
    for (; i + 32 <= bytes; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // unpack and pack work per 128-bit lane, so the byte order comes back as it was.
        const __m256i lo = ContrastHalfAvx2(_mm256_unpacklo_epi8(v, zero), a);
        const __m256i hi = ContrastHalfAvx2(_mm256_unpackhi_epi8(v, zero), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    for (; i < bytes; ++i)
        dst[i] = table[src[i]];
}
#endif

} // namespace

// Both ranges compute clamp(i + trunc((i - 128) * amount / 256)), since C++ division truncates
// toward zero and trunc(-x) = -trunc(x); this is the vector code's formula. Example with amount
// 128: 64 becomes 64 - 64 * 128 / 256 = 32, and 200 becomes 200 + 72 * 128 / 256 = 236. The long
// long product keeps large amounts from overflowing.
std::array<std::uint8_t, 256> ContrastTable(int amount)
{
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i <= 126; ++i)
        table[i] = Clamp(i - static_cast<int>(static_cast<long long>(128 - i) * amount / 256));
    for (int i = 127; i <= 255; ++i)
        table[i] = Clamp(i + static_cast<int>(static_cast<long long>(i - 128) * amount / 256));
    return table;
}

void AdjustColors(TBitmap& destination, const TBitmap& source, int blue, int green, int red, int brightness)
{
    if (source.PixelFormat() != TPixelFormat::pf24bit)
        throw EBitmapError("AdjustColors: source is not a 24-bit bitmap");
    // Writing into a bitmap of another shape would run past its rows.
    if (destination.PixelFormat() != TPixelFormat::pf24bit || destination.Width() != source.Width()
        || destination.Height() != source.Height())
        throw EBitmapError("AdjustColors: destination is not a 24-bit bitmap of the source's size");

    TColorOffsets o{};
    // Summed in long long so that extreme channel and brightness values cannot overflow before
    // clamping. Example: blue 200 and brightness 100 give 300, clamped to 255, so up = 255 and
    // every blue byte becomes 255.
    const long long offsets[3] = {static_cast<long long>(blue) + brightness, static_cast<long long>(green) + brightness,
                                  static_cast<long long>(red) + brightness};
    for (int c = 0; c < 3; ++c) {
        const int off = static_cast<int>(std::clamp(offsets[c], -255LL, 255LL)); // beyond that the result no longer changes
        o.up[c] = static_cast<std::uint8_t>(std::max(off, 0));
        o.down[c] = static_cast<std::uint8_t>(std::max(-off, 0));
        for (int v = 0; v < 256; ++v)
            o.table[c][v] = Clamp(v + off);
    }
    // Read once before the rows run, so every row takes the same path.
    const bool vectors = PixelVectorsEnabled();
    ForEachRow(destination, source, [&](std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
#ifdef KAVELO_X86
        if (vectors) {
            ColorRowSse2(dst, src, bytes, o);
            return;
        }
#endif
        // Without x86 or with vectors disabled, the whole row goes through the tables.
        ColorRowScalar(dst, src, 0, bytes, o);
    });
}

namespace {

// The contrast work on two 24-bit bitmaps of the same size (or one bitmap).
void ContrastInto(TBitmap& destination, const TBitmap& source, int amount, bool doRed, bool doGreen, bool doBlue)
{
    // Built once per call and only read by all row ranges.
    const std::array<std::uint8_t, 256> table = ContrastTable(amount);
    if (doRed && doGreen && doBlue) {
#ifdef KAVELO_X86
        // The vector code runs only where its 16-bit arithmetic holds (|amount| <= 255); larger
        // amounts go through the table.
        if (amount >= -255 && amount <= 255 && PixelVectorsEnabled()) {
            // The CPU check runs once per process; the flag then picks AVX2 or SSE2 for every row.
            static const bool avx2 = __builtin_cpu_supports("avx2");
            ForEachRow(destination, source, [&](std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
                if (avx2)
                    ContrastBytesAvx2(dst, src, bytes, amount, table);
                else
                    ContrastBytesSse2(dst, src, bytes, amount, table);
            });
            return;
        }
#endif
        ForEachRow(destination, source, [&](std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
            for (std::size_t i = 0; i < bytes; ++i)
                dst[i] = table[src[i]];
        });
        return;
    }
    // Channels that are left out map through the identity, so their bytes are copied unchanged.
    std::array<std::uint8_t, 256> identity{};
    for (int i = 0; i < 256; ++i)
        identity[i] = static_cast<std::uint8_t>(i);
    // Ordered blue, green, red to match the byte order of a 24-bit row.
    const std::array<std::uint8_t, 256>* perChannel[3] = {doBlue ? &table : &identity, doGreen ? &table : &identity,
                                                          doRed ? &table : &identity};
    ForEachRow(destination, source, [&](std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
        // i + 2 < bytes keeps each step to whole pixels.
        for (std::size_t i = 0; i + 2 < bytes; i += 3) {
            const std::uint8_t b = src[i], g = src[i + 1], r = src[i + 2];
            dst[i + 2] = (*perChannel[2])[r];
            dst[i + 1] = (*perChannel[1])[g];
            dst[i] = (*perChannel[0])[b];
        }
    });
}

} // namespace

void AdjustContrast(TBitmap& destination, TBitmap& source, int amount, bool doRed, bool doGreen, bool doBlue)
{
    // Both caller bitmaps are converted in place before any pixel is read.
    source.SetPixelFormat(TPixelFormat::pf24bit);
    destination.SetPixelFormat(TPixelFormat::pf24bit);
    // Every pixel is written below, so a destination of another size is made anew without clearing.
    if (&destination != &source && (destination.Width() != source.Width() || destination.Height() != source.Height()))
        destination = TBitmap(source.Width(), source.Height(), TPixelFormat::pf24bit, TBitmap::NoInit);
    ContrastInto(destination, source, amount, doRed, doGreen, doBlue);
}

TBitmap ApplyAdjustments(const TBitmap& picture, const TAdjustValues& v)
{
    // Stays empty unless the picture needs converting; source then refers to the picture or to the
    // copy, so a 24-bit picture is not copied here.
    TBitmap converted;
    if (picture.PixelFormat() != TPixelFormat::pf24bit) {
        converted = picture;
        converted.SetPixelFormat(TPixelFormat::pf24bit);
    }
    const TBitmap& source = picture.PixelFormat() == TPixelFormat::pf24bit ? picture : converted;
    // All values 0: the 24-bit picture is returned as a copy and no table is built.
    if (v.AllZero())
        return source;
    TBitmap result(source.Width(), source.Height(), TPixelFormat::pf24bit, TBitmap::NoInit);
    // Contrast alone: one pass goes straight from the source into the result.
    if (v.Red == 0 && v.Green == 0 && v.Blue == 0 && v.Brightness == 0) {
        ContrastInto(result, source, v.Contrast, true, true, true);
    } else {
        AdjustColors(result, source, v.Blue, v.Green, v.Red, v.Brightness);
        // The contrast pass maps result onto itself; each byte depends only on the same byte, so
        // in-place mapping gives the same bytes as a separate output.
        if (v.Contrast != 0)
            ContrastInto(result, result, v.Contrast, true, true, true);
    }
    return result;
}

TBitmap AdjustSample(const TBitmap& picture, int width, int height)
{
    TBitmap sample(width, height, TPixelFormat::pf24bit);
    // Example: a 100 x 80 picture with the default 180 x 140 sample gives left = -40 and top =
    // -30; rows 30..109 and columns 40..139 receive picture pixels, and the rest keep the sample's
    // initial contents.
    const int left = picture.Width() / 2 - width / 2;
    const int top = picture.Height() / 2 - height / 2;
    // A negative left or top starts the copy inside the sample; the bounds stop it at the
    // picture's right and bottom edges.
    for (int y = std::max(0, -top); y < height && top + y < picture.Height(); ++y) {
        const int x0 = std::max(0, -left);
        const int x1 = std::min(width, picture.Width() - left);
        std::uint8_t* dst = sample.ScanLine(y);
        for (int x = x0; x < x1; ++x) {
            const TRGBQuad c = picture.Pixel(left + x, top + y);
            // Written blue, green, red, the byte layout of a 24-bit row.
            dst[x * 3] = c.Blue;
            dst[x * 3 + 1] = c.Green;
            dst[x * 3 + 2] = c.Red;
        }
    }
    return sample;
}
