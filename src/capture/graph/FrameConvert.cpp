#include "capture/graph/FrameConvert.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The last columns (and whole rows where no vector unit exists), plainly.
template <bool Uyvy>
void YuvRowPlain(const std::uint8_t* s, std::uint8_t* d, int from, int width)
{
    for (int x = from; x < width; ++x) {
        const std::uint8_t* pair = s + (x / 2) * 4;
        const int y = Uyvy ? pair[1 + 2 * (x & 1)] : pair[2 * (x & 1)];
        const int u = Uyvy ? pair[0] : pair[1];
        const int v = Uyvy ? pair[2] : pair[3];
        YuvToBgr(y, u, v, d + x * 4);
        d[x * 4 + 3] = 255;
    }
}

#if defined(__SSE2__)

struct TYuvConstants {
    __m128i C128 = _mm_set1_epi16(128);
    __m128i KY = _mm_set1_epi16(static_cast<short>(18997));
    __m128i K102 = _mm_set1_epi16(102);
    __m128i K25 = _mm_set1_epi16(25);
    __m128i K52 = _mm_set1_epi16(52);
    __m128i K129 = _mm_set1_epi16(129);
    __m128i Bias = _mm_set1_epi16(1160);
    __m128i Low8 = _mm_set1_epi16(0x00FF);
    __m128i Low16 = _mm_set1_epi32(0x0000FFFF);
    __m128i Alpha = _mm_set1_epi8(static_cast<char>(0xFF));
};

// Eight pixels: Y in the low bytes of each 16-bit lane (yuy2) or the high ones.
template <bool Uyvy>
inline void Yuv8(const TYuvConstants& k, __m128i in, __m128i& b, __m128i& g, __m128i& r)
{
    const __m128i y = Uyvy ? _mm_srli_epi16(in, 8) : _mm_and_si128(in, k.Low8);
    const __m128i uv = Uyvy ? _mm_and_si128(in, k.Low8) : _mm_srli_epi16(in, 8);
    __m128i u = _mm_and_si128(uv, k.Low16);
    u = _mm_or_si128(u, _mm_slli_epi32(u, 16));
    __m128i v = _mm_srli_epi32(uv, 16);
    v = _mm_or_si128(v, _mm_slli_epi32(v, 16));
    // Y * 257 is Y in both bytes; the high half of its product with 18997 is L.
    const __m128i l = _mm_mulhi_epu16(_mm_or_si128(y, _mm_slli_epi16(y, 8)), k.KY);
    const __m128i c = _mm_sub_epi16(l, k.Bias);
    const __m128i d = _mm_sub_epi16(u, k.C128);
    const __m128i e = _mm_sub_epi16(v, k.C128);
    // Only blue can leave the 16-bit range, upwards; saturation keeps it clamped.
    b = _mm_srai_epi16(_mm_adds_epi16(c, _mm_mullo_epi16(d, k.K129)), 6);
    g = _mm_srai_epi16(_mm_sub_epi16(_mm_sub_epi16(c, _mm_mullo_epi16(d, k.K25)), _mm_mullo_epi16(e, k.K52)), 6);
    r = _mm_srai_epi16(_mm_add_epi16(c, _mm_mullo_epi16(e, k.K102)), 6);
}

template <bool Uyvy>
void YuvRows(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height)
{
    const TYuvConstants k;
    const int vectorWidth = width & ~15;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStride;
        std::uint8_t* d = dst + row * dstStride;
        for (int x = 0; x < vectorWidth; x += 16) {
            __m128i b0, g0, r0, b1, g1, r1;
            Yuv8<Uyvy>(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 2)), b0, g0, r0);
            Yuv8<Uyvy>(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 2 + 16)), b1, g1, r1);
            const __m128i b = _mm_packus_epi16(b0, b1);
            const __m128i g = _mm_packus_epi16(g0, g1);
            const __m128i r = _mm_packus_epi16(r0, r1);
            const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
            const __m128i raLo = _mm_unpacklo_epi8(r, k.Alpha), raHi = _mm_unpackhi_epi8(r, k.Alpha);
            auto* out = reinterpret_cast<__m128i*>(d + x * 4);
            _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(bgLo, raLo));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLo, raLo));
            _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHi, raHi));
            _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHi, raHi));
        }
        YuvRowPlain<Uyvy>(s, d, vectorWidth, width);
    }
}

#else

template <bool Uyvy>
void YuvRows(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height)
{
    for (int row = 0; row < height; ++row)
        YuvRowPlain<Uyvy>(src + row * srcStride, dst + row * dstStride, 0, width);
}

#endif

} // namespace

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
        std::uint32_t* d = reinterpret_cast<std::uint32_t*>(dst + row * dstStride);
        std::memcpy(d, src + row * srcStride, static_cast<std::size_t>(width) * 4);
        // The fourth byte is undefined in captured frames; painting wants it opaque.
        for (int x = 0; x < width; ++x)
            d[x] |= 0xFF000000u;
    }
}

void ConvertRGB565ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                          int height)
{
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStride;
        std::uint8_t* d = dst + row * dstStride;
        for (int x = 0; x < width; ++x) {
            const unsigned w = static_cast<unsigned>(s[2 * x] | s[2 * x + 1] << 8);
            const unsigned r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
            d[4 * x] = static_cast<std::uint8_t>(b << 3 | b >> 2);
            d[4 * x + 1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
            d[4 * x + 2] = static_cast<std::uint8_t>(r << 3 | r >> 2);
            d[4 * x + 3] = 255;
        }
    }
}

void ConvertRGB555ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                          int height)
{
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStride;
        std::uint8_t* d = dst + row * dstStride;
        for (int x = 0; x < width; ++x) {
            const unsigned w = static_cast<unsigned>(s[2 * x] | s[2 * x + 1] << 8);
            const unsigned r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
            d[4 * x] = static_cast<std::uint8_t>(b << 3 | b >> 2);
            d[4 * x + 1] = static_cast<std::uint8_t>(g << 3 | g >> 2);
            d[4 * x + 2] = static_cast<std::uint8_t>(r << 3 | r >> 2);
            d[4 * x + 3] = 255;
        }
    }
}

void ConvertRGB32ToRGB24(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                         int height)
{
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = src + row * srcStride;
        std::uint8_t* d = dst + row * dstStride;
        for (int x = 0; x < width; ++x) {
            d[3 * x] = s[4 * x];
            d[3 * x + 1] = s[4 * x + 1];
            d[3 * x + 2] = s[4 * x + 2];
        }
    }
}
