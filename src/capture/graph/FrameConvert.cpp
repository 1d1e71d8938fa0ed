/*
 * Turns rows of YUY2, UYVY, RGB24, RGB32, RGB565 and RGB555 into four-byte blue, green, red, alpha
 * pixels with alpha 255, and RGB32 into RGB24. Each function steps through rows by the caller's
 * strides, so padded buffers work. The two YUV formats go through YuvRows, which picks a plain,
 * SSE2, AVX2 or AVX-512 path from gPath and from what the CPU reports. Each vector path converts
 * whole blocks of a row and hands the rest of the row to the next narrower path, down to the plain
 * loop.
 */
#include "capture/graph/FrameConvert.h"

#include <cstring>

#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The last columns (and whole rows where no vector unit exists), plainly.
template <bool Uyvy>
void YuvRowPlain(const std::uint8_t* s, std::uint8_t* d, int from, int width)
{
    for (int x = from; x < width; ++x) {
        // Two pixels share one four-byte group holding both Y values and one U and V: YUY2 is Y0 U
        // Y1 V and UYVY is U Y0 V Y1. Pixel x reads group x / 2 and the Y that matches its parity.
        const std::uint8_t* pair = s + (x / 2) * 4;
        const int y = Uyvy ? pair[1 + 2 * (x & 1)] : pair[2 * (x & 1)];
        const int u = Uyvy ? pair[0] : pair[1];
        const int v = Uyvy ? pair[2] : pair[3];
        YuvToBgr(y, u, v, d + x * 4);
        d[x * 4 + 3] = 255;
    }
}

template <bool Uyvy>
void YuvRowsPlain(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height)
{
    for (int row = 0; row < height; ++row)
        YuvRowPlain<Uyvy>(src + row * srcStride, dst + row * dstStride, 0, width);
}

#if defined(__x86_64__)

// Built on each call of YuvRowsSse2. Low16 keeps the low 16 bits of each 32-bit element, and Alpha
// is all ones, so the fourth byte of each pixel is 255.
struct TSse2Constants {
    __m128i C128 = _mm_set1_epi16(128);
    __m128i KY = _mm_set1_epi16(static_cast<short>(18997));
    __m128i K102 = _mm_set1_epi16(102);
    __m128i K25 = _mm_set1_epi16(25);
    __m128i K52 = _mm_set1_epi16(52);
    __m128i K129 = _mm_set1_epi16(129);
    __m128i Bias = _mm_set1_epi16(1160);
    __m128i Low8 = _mm_set1_epi16(0x00FF);
    __m128i Low16 = _mm_set1_epi32(0x0000FFFF);
    __m128i Alpha = _mm_set1_epi16(-1);
};

// Eight pixels: Y in the low bytes of each 16-bit lane (YUY2) or the high ones.
template <bool Uyvy>
inline void Yuv8(const TSse2Constants& k, __m128i in, __m128i& b, __m128i& g, __m128i& r)
{
    // In a little-endian 16-bit lane, YUY2 keeps Y in the low byte and chroma in the high byte,
    // and UYVY the reverse, so one mask and one shift split either into eight Y and eight chroma
    // values.
    const __m128i y = Uyvy ? _mm_srli_epi16(in, 8) : _mm_and_si128(in, k.Low8);
    const __m128i uv = Uyvy ? _mm_and_si128(in, k.Low8) : _mm_srli_epi16(in, 8);
    // Each 32-bit element covers a pixel pair, with U in its low lane and V in its high lane;
    // copying each into both lanes gives both pixels of the pair the same U, or the same V.
    __m128i u = _mm_and_si128(uv, k.Low16);
    u = _mm_or_si128(u, _mm_slli_epi32(u, 16));
    __m128i v = _mm_srli_epi32(uv, 16);
    v = _mm_or_si128(v, _mm_slli_epi32(v, 16));
    // Y * 257 is Y in both bytes; the high half of its product with 18997 is L.
    const __m128i l = _mm_mulhi_epu16(_mm_or_si128(y, _mm_slli_epi16(y, 8)), k.KY);
    // Worked through: Y 16 gives 4112 * 18997 >> 16 = 1191, minus 1160 is 31, and 31 >> 6 is 0; Y
    // 235 gives 17506 - 1160 = 16346, and >> 6 is 255. With U and V at 128, d and e are 0, so all
    // three colours take that value.
    const __m128i c = _mm_sub_epi16(l, k.Bias);
    const __m128i d = _mm_sub_epi16(u, k.C128);
    const __m128i e = _mm_sub_epi16(v, k.C128);
    // Only blue can leave the 16-bit range, upwards; saturation keeps it clamped.
    b = _mm_srai_epi16(_mm_adds_epi16(c, _mm_mullo_epi16(d, k.K129)), 6);
    g = _mm_srai_epi16(_mm_sub_epi16(_mm_sub_epi16(c, _mm_mullo_epi16(d, k.K25)), _mm_mullo_epi16(e, k.K52)), 6);
    // srai keeps the sign, so a negative result stays negative and the unsigned pack turns it into
    // 0.
    r = _mm_srai_epi16(_mm_add_epi16(c, _mm_mullo_epi16(e, k.K102)), 6);
}

template <bool Uyvy>
void YuvRowsSse2(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height)
{
    const TSse2Constants k;
    // Blocks of 16 pixels: 32 source bytes and 64 destination bytes. Width 100 converts 96 here
    // and leaves 4 for YuvRowPlain.
    const int vectorWidth = width & ~15;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStride;
        std::uint8_t* d = dst + row * dstStride;
        for (int x = 0; x < vectorWidth; x += 16) {
            __m128i b0, g0, r0, b1, g1, r1;
            Yuv8<Uyvy>(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 2)), b0, g0, r0);
            Yuv8<Uyvy>(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 2 + 16)), b1, g1, r1);
            // packus keeps the eight results of each load in order and clamps them to 0..255,
            // giving 16 bytes per colour for pixels 0 to 15.
            const __m128i b = _mm_packus_epi16(b0, b1);
            const __m128i g = _mm_packus_epi16(g0, g1);
            const __m128i r = _mm_packus_epi16(r0, r1);
            const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
            const __m128i raLo = _mm_unpacklo_epi8(r, k.Alpha), raHi = _mm_unpackhi_epi8(r, k.Alpha);
            auto* out = reinterpret_cast<__m128i*>(d + x * 4);
            // Interleaving blue with green and red with alpha by byte, then those pairs by 16
            // bits, gives four bytes per pixel; the four stores hold pixels 0-3, 4-7, 8-11 and
            // 12-15.
            _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(bgLo, raLo));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLo, raLo));
            _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHi, raHi));
            _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHi, raHi));
        }
        YuvRowPlain<Uyvy>(s, d, vectorWidth, width);
    }
}

// Has no initializers; YuvRowsAvx2, compiled for AVX2, fills it, so its values are only built on
// the AVX2 path.
struct TAvx2Constants {
    __m256i C128, KY, K102, K25, K52, K129, Bias, Low8, Low16, Alpha;
};

template <bool Uyvy>
__attribute__((target("avx2"), always_inline)) inline void Yuv16(const TAvx2Constants& k, __m256i in, __m256i& b, __m256i& g,
                                                                 __m256i& r)
{
    const __m256i y = Uyvy ? _mm256_srli_epi16(in, 8) : _mm256_and_si256(in, k.Low8);
    const __m256i uv = Uyvy ? _mm256_and_si256(in, k.Low8) : _mm256_srli_epi16(in, 8);
    __m256i u = _mm256_and_si256(uv, k.Low16);
    u = _mm256_or_si256(u, _mm256_slli_epi32(u, 16));
    __m256i v = _mm256_srli_epi32(uv, 16);
    v = _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
    const __m256i l = _mm256_mulhi_epu16(_mm256_or_si256(y, _mm256_slli_epi16(y, 8)), k.KY);
    const __m256i c = _mm256_sub_epi16(l, k.Bias);
    const __m256i d = _mm256_sub_epi16(u, k.C128);
    const __m256i e = _mm256_sub_epi16(v, k.C128);
    b = _mm256_srai_epi16(_mm256_adds_epi16(c, _mm256_mullo_epi16(d, k.K129)), 6);
    g = _mm256_srai_epi16(_mm256_sub_epi16(_mm256_sub_epi16(c, _mm256_mullo_epi16(d, k.K25)), _mm256_mullo_epi16(e, k.K52)), 6);
    r = _mm256_srai_epi16(_mm256_add_epi16(c, _mm256_mullo_epi16(e, k.K102)), 6);
}

// The same with 256-bit lanes: 32 pixels a step. Packing works within each
// 128-bit half, so the four results are put back in order at the end.
template <bool Uyvy>
__attribute__((target("avx2"))) void YuvRowsAvx2(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
                                                 std::ptrdiff_t dstStride, int width, int height)
{
    TAvx2Constants k;
    k.C128 = _mm256_set1_epi16(128);
    k.KY = _mm256_set1_epi16(static_cast<short>(18997));
    k.K102 = _mm256_set1_epi16(102);
    k.K25 = _mm256_set1_epi16(25);
    k.K52 = _mm256_set1_epi16(52);
    k.K129 = _mm256_set1_epi16(129);
    k.Bias = _mm256_set1_epi16(1160);
    k.Low8 = _mm256_set1_epi16(0x00FF);
    k.Low16 = _mm256_set1_epi32(0x0000FFFF);
    k.Alpha = _mm256_set1_epi16(-1);
    // Blocks of 32 pixels: width 120 converts 96 here, the SSE2 path the next 16, and YuvRowPlain
    // the last 8.
    const int vectorWidth = width & ~31;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStride;
        std::uint8_t* d = dst + row * dstStride;
        for (int x = 0; x < vectorWidth; x += 32) {
            __m256i b0, g0, r0, b1, g1, r1;
            Yuv16<Uyvy>(k, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 2)), b0, g0, r0);
            Yuv16<Uyvy>(k, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 2 + 32)), b1, g1, r1);
            // Halves: [0-7, 16-23 | 8-15, 24-31].
            const __m256i b = _mm256_packus_epi16(b0, b1);
            const __m256i g = _mm256_packus_epi16(g0, g1);
            const __m256i r = _mm256_packus_epi16(r0, r1);
            const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
            const __m256i raLo = _mm256_unpacklo_epi8(r, k.Alpha), raHi = _mm256_unpackhi_epi8(r, k.Alpha);
            const __m256i p0 = _mm256_unpacklo_epi16(bgLo, raLo); // 0-3 | 8-11
            const __m256i p1 = _mm256_unpackhi_epi16(bgLo, raLo); // 4-7 | 12-15
            const __m256i p2 = _mm256_unpacklo_epi16(bgHi, raHi); // 16-19 | 24-27
            const __m256i p3 = _mm256_unpackhi_epi16(bgHi, raHi); // 20-23 | 28-31
            auto* out = reinterpret_cast<__m256i*>(d + x * 4);
            // 0x20 joins the low halves of p0 and p1 (pixels 0-3 then 4-7), and 0x31 the high
            // halves (8-11 then 12-15); p2 and p3 give 16-31 the same way.
            _mm256_storeu_si256(out + 0, _mm256_permute2x128_si256(p0, p1, 0x20));
            _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p0, p1, 0x31));
            _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(p2, p3, 0x20));
            _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
        }
        YuvRowsSse2<Uyvy>(s + vectorWidth * 2, srcStride, d + vectorWidth * 4, dstStride, width - vectorWidth, 1);
    }
}


// GCC 12 warns about its own AVX-512 shift intrinsics (an "undefined" source
// operand it fills itself); nothing here reads an unset value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// And with 512-bit lanes: 64 pixels a step, the four 128-bit quarters put
// back in order by 64-bit element.
template <bool Uyvy>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void Yuv32(__m512i in, __m512i& b, __m512i& g, __m512i& r)
{
    const __m512i low8 = _mm512_set1_epi16(0x00FF), low16 = _mm512_set1_epi32(0x0000FFFF), c128 = _mm512_set1_epi16(128);
    const __m512i y = Uyvy ? _mm512_srli_epi16(in, 8) : _mm512_and_si512(in, low8);
    const __m512i uv = Uyvy ? _mm512_and_si512(in, low8) : _mm512_srli_epi16(in, 8);
    __m512i u = _mm512_and_si512(uv, low16);
    u = _mm512_or_si512(u, _mm512_slli_epi32(u, 16));
    __m512i v = _mm512_srli_epi32(uv, 16);
    v = _mm512_or_si512(v, _mm512_slli_epi32(v, 16));
    const __m512i l = _mm512_mulhi_epu16(_mm512_or_si512(y, _mm512_slli_epi16(y, 8)), _mm512_set1_epi16(static_cast<short>(18997)));
    const __m512i c = _mm512_sub_epi16(l, _mm512_set1_epi16(1160));
    const __m512i d = _mm512_sub_epi16(u, c128);
    const __m512i e = _mm512_sub_epi16(v, c128);
    b = _mm512_srai_epi16(_mm512_adds_epi16(c, _mm512_mullo_epi16(d, _mm512_set1_epi16(129))), 6);
    g = _mm512_srai_epi16(
        _mm512_sub_epi16(_mm512_sub_epi16(c, _mm512_mullo_epi16(d, _mm512_set1_epi16(25))), _mm512_mullo_epi16(e, _mm512_set1_epi16(52))),
        6);
    r = _mm512_srai_epi16(_mm512_add_epi16(c, _mm512_mullo_epi16(e, _mm512_set1_epi16(102))), 6);
}

template <bool Uyvy>
__attribute__((target("avx512f,avx512bw"))) void YuvRowsAvx512(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
                                                               std::ptrdiff_t dstStride, int width, int height)
{
    const __m512i alpha = _mm512_set1_epi16(-1);
    // Listed from element 7 down, and indices 8 and up select from p1. first takes quarter 0 of p0
    // and p1, then quarter 1 (pixels 0-15); second takes quarters 2 and 3 (pixels 16-31).
    const __m512i first = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0), second = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    // Blocks of 64 pixels: width 1000 converts 960 here and passes 40 to the AVX2 path, which
    // takes 32 and leaves 8 that SSE2 hands straight to the plain loop.
    const int vectorWidth = width & ~63;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStride;
        std::uint8_t* d = dst + row * dstStride;
        for (int x = 0; x < vectorWidth; x += 64) {
            __m512i b0, g0, r0, b1, g1, r1;
            Yuv32<Uyvy>(_mm512_loadu_si512(s + x * 2), b0, g0, r0);
            Yuv32<Uyvy>(_mm512_loadu_si512(s + x * 2 + 64), b1, g1, r1);
            const __m512i b = _mm512_packus_epi16(b0, b1);
            const __m512i g = _mm512_packus_epi16(g0, g1);
            const __m512i r = _mm512_packus_epi16(r0, r1);
            const __m512i bgLo = _mm512_unpacklo_epi8(b, g), bgHi = _mm512_unpackhi_epi8(b, g);
            const __m512i raLo = _mm512_unpacklo_epi8(r, alpha), raHi = _mm512_unpackhi_epi8(r, alpha);
            const __m512i p0 = _mm512_unpacklo_epi16(bgLo, raLo); // 0-3 | 8-11 | 16-19 | 24-27
            const __m512i p1 = _mm512_unpackhi_epi16(bgLo, raLo); // 4-7 | 12-15 | 20-23 | 28-31
            const __m512i p2 = _mm512_unpacklo_epi16(bgHi, raHi); // 32-35 | ...
            const __m512i p3 = _mm512_unpackhi_epi16(bgHi, raHi);
            std::uint8_t* out = d + x * 4;
            _mm512_storeu_si512(out, _mm512_permutex2var_epi64(p0, first, p1));
            _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi64(p0, second, p1));
            _mm512_storeu_si512(out + 128, _mm512_permutex2var_epi64(p2, first, p3));
            _mm512_storeu_si512(out + 192, _mm512_permutex2var_epi64(p2, second, p3));
        }
        YuvRowsAvx2<Uyvy>(s + vectorWidth * 2, srcStride, d + vectorWidth * 4, dstStride, width - vectorWidth, 1);
    }
}

#pragma GCC diagnostic pop
#endif

// Starts at Best and is read with a relaxed load on each YuvRows call, so a change applies from
// the next conversion.
std::atomic<TConvertPath> gPath{TConvertPath::Best};

template <bool Uyvy>
void YuvRows(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height)
{
#if defined(__x86_64__)
    // Function-local statics, so the CPU is asked once per instantiation. AVX-512 also requires
    // AVX2, because its leftover columns go to the AVX2 path.
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    static const bool hasAvx512 = hasAvx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    // A forced path falls back to a narrower one the CPU has: Avx2 on a CPU without it runs SSE2.
    // SSE2 needs no check, since every x86-64 CPU has it; on other CPUs the plain loop always
    // runs.
    switch (gPath.load(std::memory_order_relaxed)) {
    case TConvertPath::Best:
        if (hasAvx512)
            return YuvRowsAvx512<Uyvy>(src, srcStride, dst, dstStride, width, height);
        if (hasAvx2)
            return YuvRowsAvx2<Uyvy>(src, srcStride, dst, dstStride, width, height);
        return YuvRowsSse2<Uyvy>(src, srcStride, dst, dstStride, width, height);
    case TConvertPath::Avx2:
        if (hasAvx2)
            return YuvRowsAvx2<Uyvy>(src, srcStride, dst, dstStride, width, height);
        return YuvRowsSse2<Uyvy>(src, srcStride, dst, dstStride, width, height);
    case TConvertPath::Sse2:
        return YuvRowsSse2<Uyvy>(src, srcStride, dst, dstStride, width, height);
    case TConvertPath::Plain:
        break;
    }
#endif
    YuvRowsPlain<Uyvy>(src, srcStride, dst, dstStride, width, height);
}

} // namespace

void SetConvertPath(TConvertPath path)
{
    // Any thread may call this; a conversion already inside YuvRows keeps the path it read.
    gPath = path;
}

void ConvertYUY2ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                        int height)
{
    YuvRows<false>(src, srcStride, dst, dstStride, width, height);
}

void ConvertUYVYToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                        int height)
{
    YuvRows<true>(src, srcStride, dst, dstStride, width, height);
}

void ConvertRGB24ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                         int height)
{
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStride;
        std::uint8_t* d = dst + row * dstStride;
        // Three bytes in and four out, with the byte order kept and alpha 255.
        for (int x = 0; x < width; ++x) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
            s += 3;
            d += 4;
        }
    }
}

void ConvertRGB32ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                         int height)
{
    for (int row = 0; row < height; ++row) {
        // Each row is copied whole, and then 0xFF000000 is ORed into each 32-bit word, which sets
        // the fourth byte in memory on a little-endian CPU.
        std::uint32_t* d = reinterpret_cast<std::uint32_t*>(dst + row * dstStride);
        std::memcpy(d, src + row * srcStride, static_cast<std::size_t>(width) * 4);
        // The fourth byte is undefined in captured frames; painting wants it opaque.
        for (int x = 0; x < width; ++x)
            d[x] |= 0xFF000000u;
    }
}

namespace {
// Little-endian words, blue in the low five bits; green has six bits in 5-6-5.
template <bool Green6>
void Rgb16Rows(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height)
{
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStride;
        std::uint8_t* d = dst + row * dstStride;
        for (int x = 0; x < width; ++x) {
            // The word is built low byte first, so it reads as little-endian on any CPU.
            const unsigned w = static_cast<unsigned>(s[2 * x] | s[2 * x + 1] << 8);
            // In 5-5-5, red starts at bit 10 and bit 15 is dropped; in 5-6-5, red starts at bit
            // 11.
            const unsigned r = (w >> (Green6 ? 11 : 10)) & 31, g = (w >> 5) & (Green6 ? 63 : 31), b = w & 31;
            // Repeating the top bits in the low ones stretches the values to 0..255: blue 31 gives
            // 248 | 7 = 255, blue 16 gives 128 | 4 = 132, and six-bit green 63 gives 252 | 3 =
            // 255.
            d[4 * x] = static_cast<std::uint8_t>(b << 3 | b >> 2);
            d[4 * x + 1] = static_cast<std::uint8_t>(Green6 ? (g << 2 | g >> 4) : (g << 3 | g >> 2));
            d[4 * x + 2] = static_cast<std::uint8_t>(r << 3 | r >> 2);
            d[4 * x + 3] = 255;
        }
    }
}
} // namespace

void ConvertRGB565ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                          int height)
{
    Rgb16Rows<true>(src, srcStride, dst, dstStride, width, height);
}

void ConvertRGB555ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                          int height)
{
    Rgb16Rows<false>(src, srcStride, dst, dstStride, width, height);
}

void ConvertRGB32ToRGB24(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                         int height)
{
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStride;
        std::uint8_t* d = dst + row * dstStride;
        // The fourth byte of each source pixel is dropped, and nothing is written to padding after
        // a destination row.
        for (int x = 0; x < width; ++x) {
            d[3 * x] = s[4 * x];
            d[3 * x + 1] = s[4 * x + 1];
            d[3 * x + 2] = s[4 * x + 2];
        }
    }
}
