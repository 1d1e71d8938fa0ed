/*
 * Resizes 24-bit bitmaps with a chosen filter in two separable passes. Each source row is first
 * filtered horizontally into a work bitmap as wide as the destination and as tall as the source;
 * each destination row is then a weighted sum of work rows. BuildContributors turns the filter,
 * its reach and the scale into a padded table of source indices and weights for every output
 * index, which the scalar and AVX2 paths share. A TProgressCounter receives steps from both
 * contributor builds and from both passes.
 */
#include "imaging/resample.h"

#include "common/Exception.h"
#include "imaging/PixelThreads.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KAVELO_X86 1
#endif

// Every weight and sum here is single precision, one rounded operation at a
// time in the order written (the library is built without contraction into
// fused multiply-add), so the bytes are the same on every machine and on the
// vector paths.

float BoxFilter(float x)
{
    // Covers the half-open range (-0.5, 0.5], so a point exactly between two samples takes weight
    // from one side only.
    return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
}

float TriangleFilter(float x)
{
    // Linear interpolation: 1 at the centre, falling to 0 at distance 1.
    const float t = std::fabs(x);
    return t < 1.0f ? 1.0f - t : 0.0f;
}

float HermiteFilter(float x)
{
    // The cubic 2t³ - 3t² + 1 falls from 1 to 0 with zero slope at both ends.
    const float t = std::fabs(x);
    if (t < 1.0f)
        return (2.0f * t - 3.0f) * (t * t) + 1.0f;
    return 0.0f;
}

float BellFilter(float x)
{
    const float t = std::fabs(x);
    // Quadratic pieces: 0.75 - t² up to 0.5, then (t - 1.5)² / 2 up to 1.5; both give 0.5 at t =
    // 0.5.
    if (t < 0.5f)
        return 0.75f - t * t;
    if (t < 1.5f) {
        const float u = t - 1.5f;
        return 0.5f * (u * u);
    }
    return 0.0f;
}

float SplineFilter(float x)
{
    const float t = std::fabs(x);
    // Cubic B-spline: 2/3 at 0, 1/6 at 1 and 0 at 2, never negative.
    if (t < 1.0f) {
        const float t2 = t * t;
        const float t3 = t2 * t;
        return 0.5f * t3 - t2 + 2.0f / 3.0f;
    }
    if (t < 2.0f) {
        const float u = 2.0f - t;
        return (u * u * u) / 6.0f;
    }
    return 0.0f;
}

namespace {

float Sinc(float u)
{
    // The limit at 0; the division would otherwise be 0 / 0.
    if (u == 0.0f)
        return 1.0f;
    // pi * u is rounded to float first; the sine and the quotient are then taken in double and
    // rounded once more.
    const float p = static_cast<float>(static_cast<double>(u) * 3.14159265358979323846);
    return static_cast<float>(std::sin(static_cast<double>(p)) / static_cast<double>(p));
}

} // namespace

float Lanczos3Filter(float x)
{
    const float t = std::fabs(x);
    // sinc(t) windowed by sinc(t / 3) over |t| < 3.
    if (t < 3.0f) {
        const float a = Sinc(t);
        const float b = Sinc(t / 3.0f);
        return a * b;
    }
    return 0.0f;
}

float MitchellFilter(float x)
{
    const float t = std::fabs(x);
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The B = C = 1/3 cubic with those values already worked in: 8/9 at 0, 1/18 at 1 and 0 at 2.
    if (t < 1.0f)
        return (7.0f * t3 - 12.0f * t2 + 16.0f / 3.0f) / 6.0f;
    if (t < 2.0f)
        return (-(7.0f / 3.0f) * t3 + 12.0f * t2 - 20.0f * t + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
}

// The third field is the reach: how far from the centre BuildContributors scans on each side for
// nonzero weights.
const TResampleFilter ResampleFilters[7] = {
    {"Box", BoxFilter, 0.5f},
    {"Triangle", TriangleFilter, 1.0f},
    {"Hermite", HermiteFilter, 1.0f},
    {"Bell", BellFilter, 1.5f},
    {"B-Spline", SplineFilter, 2.0f},
    {"Lanczos3", Lanczos3Filter, 3.0f},
    {"Mitchell", MitchellFilter, 2.0f},
};

const TResampleFilter* FindResampleFilter(std::string_view name)
{
    for (const TResampleFilter& f : ResampleFilters) {
        const std::string_view n(f.Name);
        // Lengths must match first; the characters are then compared through tolower, so case is
        // ignored. Returns null when no name matches.
        if (n.size() == name.size()
            && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               }))
            return &f;
    }
    return nullptr;
}

namespace {

// The contributors of every output index of one pass, each list padded to
// the same length with zero weights (adding 0 leaves a sum as it is, so the
// padding changes no byte) so the vector code can run without branches.
struct TContributors {
    int count = 0;     // outputs
    // At least 1, even when no output has any contributor.
    int perOutput = 0; // entries per output, padding included
    std::vector<int> index;
    std::vector<float> weight;
    // Counts without padding; the scalar paths stop there, while HorizontalRowAvx2 sums all
    // perOutput entries.
    std::vector<int> used; // real entries of each output

    // The entries of output i lie in perOutput slots starting at i * perOutput.
    const int* Index(int i) const { return index.data() + static_cast<std::size_t>(i) * perOutput; }
    const float* Weight(int i) const { return weight.data() + static_cast<std::size_t>(i) * perOutput; }
};

float Scale(int dst, int src)
{
    // Ends map onto ends: with 5 source and 9 destination pixels the scale is 8 / 4 = 2, and
    // output 8 sits on source 4. With a single pixel on either side the plain ratio avoids
    // dividing by zero.
    if (src == 1 || dst == 1)
        return static_cast<float>(dst) / static_cast<float>(src);
    return static_cast<float>(dst - 1) / static_cast<float>(src - 1);
}

// One progress step per output index.
TContributors BuildContributors(int dstSize, int srcSize, TFilterFunction filter, float reach, TProgressCounter& counter)
{
    const float scale = Scale(dstSize, srcSize);
    std::vector<std::vector<std::pair<int, float>>> lists(static_cast<std::size_t>(dstSize));
    std::size_t longest = 1;
    for (int i = 0; i < dstSize; ++i) {
        auto& list = lists[static_cast<std::size_t>(i)];
        // Output i is centred at source position i / scale.
        const float center = static_cast<float>(i) / scale;
        auto add = [&](int j, float weight) {
            // Zero weights are dropped, so the lists differ in length before padding.
            if (weight == 0.0f)
                return;
            // Indices outside are mirrored: -2 becomes 2, and with 10 source pixels 10 becomes 9
            // and 11 becomes 8.
            if (j < 0)
                j = -j;
            else if (j >= srcSize)
                j = 2 * srcSize - 1 - j;
            // Mirroring once is not enough when the reach is longer than the source.
            j = std::clamp(j, 0, srcSize - 1);
            list.emplace_back(j, weight);
        };
        // Shrinking: the filter is stretched by 1 / scale and its weights are divided by the same
        // factor, so each output covers more source pixels. Example: scale 0.5 with Lanczos3 gives
        // a width of 6 and weights filter(d / 2) / 2.
        if (scale < 1.0f) {
            const float width = reach / scale;
            const float fscale = 1.0f / scale;
            const int left = static_cast<int>(std::floor(center - width));
            const int right = static_cast<int>(std::ceil(center + width));
            for (int j = left; j <= right; ++j)
                add(j, filter((center - static_cast<float>(j)) / fscale) / fscale);
        } else {
            // Enlarging or keeping the size: the filter is used at its own reach around the
            // centre.
            const int left = static_cast<int>(std::floor(center - reach));
            const int right = static_cast<int>(std::ceil(center + reach));
            for (int j = left; j <= right; ++j)
                add(j, filter(center - static_cast<float>(j)));
        }
        longest = std::max(longest, list.size());
        counter.Step();
    }
    // The lists are copied into flat arrays; unused slots keep index 0 and weight 0.
    TContributors c;
    c.count = dstSize;
    c.perOutput = static_cast<int>(longest);
    c.index.assign(static_cast<std::size_t>(dstSize) * longest, 0);
    c.weight.assign(static_cast<std::size_t>(dstSize) * longest, 0.0f);
    c.used.resize(static_cast<std::size_t>(dstSize));
    for (int i = 0; i < dstSize; ++i) {
        const auto& list = lists[static_cast<std::size_t>(i)];
        int* idx = c.index.data() + static_cast<std::size_t>(i) * longest;
        float* w = c.weight.data() + static_cast<std::size_t>(i) * longest;
        for (std::size_t k = 0; k < list.size(); ++k) {
            idx[k] = list[k].first;
            w[k] = list[k].second;
        }
        c.used[static_cast<std::size_t>(i)] = static_cast<int>(list.size());
    }
    return c;
}

// Out-of-range sums saturate before rounding, so lrint only sees 0..255. Example: 254.5 gives 254
// and 253.5 gives 254.
inline std::uint8_t ToByte(float v)
{
    if (v > 255.0f)
        return 255;
    if (v < 0.0f)
        return 0;
    return static_cast<std::uint8_t>(std::lrint(v)); // nearest, halves to even
}

// ---- plain paths -----------------------------------------------------------

void HorizontalRowScalar(std::uint8_t* dst, const std::uint8_t* src, const TContributors& c)
{
    // Each channel sums only the used entries, in the order they were listed.
    for (int i = 0; i < c.count; ++i) {
        const int* idx = c.Index(i);
        const float* w = c.Weight(i);
        const int n = c.used[static_cast<std::size_t>(i)];
        float b = 0.0f, g = 0.0f, r = 0.0f;
        for (int k = 0; k < n; ++k) {
            const std::uint8_t* p = src + static_cast<std::size_t>(idx[k]) * 3;
            b = b + w[k] * static_cast<float>(p[0]);
            g = g + w[k] * static_cast<float>(p[1]);
            r = r + w[k] * static_cast<float>(p[2]);
        }
        dst[i * 3] = ToByte(b);
        dst[i * 3 + 1] = ToByte(g);
        dst[i * 3 + 2] = ToByte(r);
    }
}

// Starts at byte from so VerticalRowAvx2 can hand over its tail; bytes run across the whole row
// regardless of channel, since every byte of one destination row uses the same rows and weights.
void VerticalRowScalar(std::uint8_t* dst, const TBitmap& work, const int* idx, const float* w, int n,
                       std::size_t from, std::size_t bytes)
{
    for (std::size_t x = from; x < bytes; ++x) {
        float acc = 0.0f;
        for (int k = 0; k < n; ++k)
            acc = acc + w[k] * static_cast<float>(work.ScanLine(idx[k])[x]);
        dst[x] = ToByte(acc);
    }
}

#ifdef KAVELO_X86
// ---- AVX2 paths ------------------------------------------------------------
// Multiply and add stay separate instructions (no FMA), each lane doing the
// same operations in the same order as the plain path.

__attribute__((target("avx2"))) inline __m256i ToBytesAvx2(__m256 v)
{
    // Clamping before the conversion keeps each int in 0..255, so the later packs never saturate.
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvtps_epi32(v); // rounds to nearest, halves to even
}

// Source row as floats, four per pixel (blue, green, red, 0).
__attribute__((target("avx2"))) void RowToFloatsAvx2(float* out, const std::uint8_t* src, int width)
{
    int x = 0;
    // Reads 4 bytes per pixel; the last pixel is done below so no read passes the row.
    for (; x + 1 < width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, src + static_cast<std::size_t>(x) * 3, 4);
        // The mask drops the next pixel's byte; the three bytes widen to ints and then to floats,
        // with lane 3 left at 0.
        const __m128i b = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(v & 0x00FFFFFFu)));
        // This store needs 16-byte alignment; the scratch buffers are 32-byte aligned and each
        // pixel takes 16 bytes.
        _mm_store_ps(out + static_cast<std::size_t>(x) * 4, _mm_cvtepi32_ps(b));
    }
    for (; x < width; ++x) {
        const std::uint8_t* p = src + static_cast<std::size_t>(x) * 3;
        float* o = out + static_cast<std::size_t>(x) * 4;
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
        o[3] = 0.0f;
    }
}

// Two output pixels per register: lanes 0-3 pixel i, lanes 4-7 pixel i+1.
__attribute__((target("avx2"))) void HorizontalRowAvx2(std::uint8_t* dst, const float* src4, const TContributors& c,
                                                       const float* pairWeights)
{
    // All perOutput entries are summed here; padding adds 0 times the pixel at index 0.
    const int n = c.perOutput;
    // Picks bytes 0-2, 4-6, 8-10 and 12-14; each -1 writes a zero into one of the last four bytes.
    const __m128i compact = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const std::size_t rowBytes = static_cast<std::size_t>(c.count) * 3;
    int i = 0;
    // Four outputs per step, as two registers holding two pixels each.
    for (; i + 4 <= c.count; i += 4) {
        __m256i out[2];
        for (int half = 0; half < 2; ++half) {
            const int a = i + half * 2;
            const int* ia = c.Index(a);
            const int* ib = c.Index(a + 1);
            // a is even, so a / 2 is its pair in PairWeights; each entry there holds 8 floats.
            const float* w8 = pairWeights + static_cast<std::size_t>(a / 2) * n * 8;
            __m256 acc = _mm256_setzero_ps();
            for (int k = 0; k < n; ++k) {
                // The low half holds the pixel for output a and the high half the pixel for output
                // a + 1, each as (b, g, r, 0).
                const __m256 v = _mm256_insertf128_ps(
                    _mm256_castps128_ps256(_mm_load_ps(src4 + static_cast<std::size_t>(ia[k]) * 4)),
                    _mm_load_ps(src4 + static_cast<std::size_t>(ib[k]) * 4), 1);
                acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(w8 + static_cast<std::size_t>(k) * 8), v));
            }
            out[half] = ToBytesAvx2(acc);
        }
        // 16 ints -> 16 bytes in pixel order, then drop the fourth byte of each pixel.
        const __m256i w16 = _mm256_permute4x64_epi64(_mm256_packus_epi32(out[0], out[1]), 0xD8);
        const __m128i b8 = _mm_packus_epi16(_mm256_castsi256_si128(w16), _mm256_extracti128_si256(w16, 1));
        const __m128i px = _mm_shuffle_epi8(b8, compact);
        std::uint8_t* d = dst + static_cast<std::size_t>(i) * 3;
        // The 16-byte store writes 4 bytes past these four pixels, and the next step or the tail
        // loop overwrites them; near the end of the row only the 12 real bytes are copied.
        if (static_cast<std::size_t>(i) * 3 + 16 <= rowBytes) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), px);
        } else {
            alignas(16) std::uint8_t tmp[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(tmp), px);
            std::memcpy(d, tmp, 12);
        }
    }
    // Up to three leftover outputs, one pixel per 128-bit register, summed in the same entry
    // order.
    for (; i < c.count; ++i) {
        const int* idx = c.Index(i);
        const float* w = c.Weight(i);
        __m128 acc = _mm_setzero_ps();
        for (int k = 0; k < n; ++k)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_load_ps(src4 + static_cast<std::size_t>(idx[k]) * 4)));
        alignas(16) float v[4];
        _mm_store_ps(v, acc);
        dst[i * 3] = ToByte(v[0]);
        dst[i * 3 + 1] = ToByte(v[1]);
        dst[i * 3 + 2] = ToByte(v[2]);
    }
}

__attribute__((target("avx2"))) inline __m256 Load8Bytes(const std::uint8_t* p)
{
    // Reads exactly 8 bytes and widens them to 8 floats.
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// 32 bytes of one destination row per step.
__attribute__((target("avx2"))) void VerticalRowAvx2(std::uint8_t* dst, const TBitmap& work, const int* idx,
                                                     const float* w, int n, std::size_t bytes)
{
    // Row pointers are cached when there are at most 64 contributors; otherwise ScanLine is called
    // on every use.
    const std::uint8_t* rows[64];
    const bool fewRows = n <= 64;
    if (fewRows)
        for (int k = 0; k < n; ++k)
            rows[k] = work.ScanLine(idx[k]);
    std::size_t x = 0;
    // 64 bytes per step: eight independent sums hide the latency of the additions.
    for (; x + 64 <= bytes; x += 64) {
        __m256 a[8];
        for (auto& v : a)
            v = _mm256_setzero_ps();
        for (int k = 0; k < n; ++k) {
            const std::uint8_t* p = (fewRows ? rows[k] : work.ScanLine(idx[k])) + x;
            const __m256 wk = _mm256_set1_ps(w[k]);
            for (int j = 0; j < 8; ++j)
                a[j] = _mm256_add_ps(a[j], _mm256_mul_ps(wk, Load8Bytes(p + 8 * j)));
        }
        // Two 32-byte halves, packed and reordered exactly as in the 32-byte loop below.
        for (int h = 0; h < 2; ++h) {
            const __m256i lo = _mm256_packus_epi32(ToBytesAvx2(a[4 * h]), ToBytesAvx2(a[4 * h + 1]));
            const __m256i hi = _mm256_packus_epi32(ToBytesAvx2(a[4 * h + 2]), ToBytesAvx2(a[4 * h + 3]));
            const __m256i b = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 32 * h), b);
        }
    }
    // After the 64-byte loop at most one 32-byte block remains, handled with four sums.
    for (; x + 32 <= bytes; x += 32) {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < n; ++k) {
            const std::uint8_t* p = (fewRows ? rows[k] : work.ScanLine(idx[k])) + x;
            const __m256 wk = _mm256_set1_ps(w[k]);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(wk, Load8Bytes(p)));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(wk, Load8Bytes(p + 8)));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(wk, Load8Bytes(p + 16)));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(wk, Load8Bytes(p + 24)));
        }
        const __m256i lo = _mm256_packus_epi32(ToBytesAvx2(a0), ToBytesAvx2(a1));
        const __m256i hi = _mm256_packus_epi32(ToBytesAvx2(a2), ToBytesAvx2(a3));
        // Packing works per 128-bit lane; one permute puts the 32 bytes back in order.
        const __m256i b = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), b);
    }
    // The last bytes of the row, fewer than 32, go through the scalar code from x.
    VerticalRowScalar(dst, work, idx, w, n, x, bytes);
}

// Eight pixels (one per row) as blue | green << 8 | red << 16.
__attribute__((target("avx2"))) inline void StorePixels8(std::uint32_t* out, __m256 b, __m256 g, __m256 r)
{
    // The clamped ints are at most 255, so the shifted channels never overlap.
    const __m256i bi = ToBytesAvx2(b);
    const __m256i gi = ToBytesAvx2(g);
    const __m256i ri = ToBytesAvx2(r);
    const __m256i px = _mm256_or_si256(bi, _mm256_or_si256(_mm256_slli_epi32(gi, 8), _mm256_slli_epi32(ri, 16)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), px);
}

// Eight rows at once, one row per lane: the rows' pixels are first laid out
// as floats [pixel][channel][row], so each contributor costs one broadcast
// weight and three loads, multiplies and adds for 8 x 3 values. Every lane
// sums its contributors in the same order as the plain path.
__attribute__((target("avx2"))) void HorizontalBlockAvx2(const TBitmap& source, int row0, TBitmap& work,
                                                         const TContributors& c, float* fbuf, std::uint32_t* obuf)
{
    const int sw = source.Width();
    const std::uint8_t* base = source.ScanLine(row0);
    const int stride = static_cast<int>(source.BytesPerLine());
    // Lane r addresses row row0 + r as base plus r times the row stride; ResampleCore uses this
    // path only when 8 strides fit in 32 bits.
    const __m256i offsets = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(stride));
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    int x = 0;
    // Four-byte gathers read one byte past the pixel; the last pixel is done byte by byte.
    for (; x + 1 < sw; ++x) {
        // Gathers 4 bytes from each of the eight rows; the masks and shifts split them into blue,
        // green and red and drop the fourth byte.
        const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base + static_cast<std::size_t>(x) * 3), offsets, 1);
        // 24 floats per pixel (8 blue, 8 green, 8 red, one per row); 96 bytes per pixel keep every
        // block 32-byte aligned for the stores.
        float* o = fbuf + static_cast<std::size_t>(x) * 24;
        _mm256_store_ps(o, _mm256_cvtepi32_ps(_mm256_and_si256(v, byteMask)));
        _mm256_store_ps(o + 8, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 8), byteMask)));
        _mm256_store_ps(o + 16, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 16), byteMask)));
    }
    for (; x < sw; ++x)
        for (int ch = 0; ch < 3; ++ch)
            for (int r = 0; r < 8; ++r)
                fbuf[static_cast<std::size_t>(x) * 24 + ch * 8 + r] = static_cast<float>(source.ScanLine(row0 + r)[x * 3 + ch]);

    const __m256 zero = _mm256_setzero_ps();
    int i = 0;
    // Two outputs side by side give six independent sums, enough to hide the
    // latency of the additions; each output still adds in its own order.
    for (; i + 1 < c.count; i += 2) {
        const int* ia = c.Index(i);
        const int* ib = c.Index(i + 1);
        const float* wa = c.Weight(i);
        const float* wb = c.Weight(i + 1);
        const int na = c.used[static_cast<std::size_t>(i)];
        const int nb = c.used[static_cast<std::size_t>(i + 1)];
        // Entries the two outputs share are summed first, alternating between the outputs; the
        // remainder of the longer list follows below.
        const int both = std::min(na, nb);
        __m256 b0 = zero, g0 = zero, r0 = zero, b1 = zero, g1 = zero, r1 = zero;
        int k = 0;
        for (; k < both; ++k) {
            const __m256 w0 = _mm256_broadcast_ss(wa + k);
            const __m256 w1 = _mm256_broadcast_ss(wb + k);
            const float* p0 = fbuf + static_cast<std::size_t>(ia[k]) * 24;
            const float* p1 = fbuf + static_cast<std::size_t>(ib[k]) * 24;
            b0 = _mm256_add_ps(b0, _mm256_mul_ps(w0, _mm256_load_ps(p0)));
            b1 = _mm256_add_ps(b1, _mm256_mul_ps(w1, _mm256_load_ps(p1)));
            g0 = _mm256_add_ps(g0, _mm256_mul_ps(w0, _mm256_load_ps(p0 + 8)));
            g1 = _mm256_add_ps(g1, _mm256_mul_ps(w1, _mm256_load_ps(p1 + 8)));
            r0 = _mm256_add_ps(r0, _mm256_mul_ps(w0, _mm256_load_ps(p0 + 16)));
            r1 = _mm256_add_ps(r1, _mm256_mul_ps(w1, _mm256_load_ps(p1 + 16)));
        }
        // Remaining entries of whichever output has more; at most one of these two loops runs.
        for (int kk = k; kk < na; ++kk) {
            const __m256 w0 = _mm256_broadcast_ss(wa + kk);
            const float* p0 = fbuf + static_cast<std::size_t>(ia[kk]) * 24;
            b0 = _mm256_add_ps(b0, _mm256_mul_ps(w0, _mm256_load_ps(p0)));
            g0 = _mm256_add_ps(g0, _mm256_mul_ps(w0, _mm256_load_ps(p0 + 8)));
            r0 = _mm256_add_ps(r0, _mm256_mul_ps(w0, _mm256_load_ps(p0 + 16)));
        }
        for (int kk = k; kk < nb; ++kk) {
            const __m256 w1 = _mm256_broadcast_ss(wb + kk);
            const float* p1 = fbuf + static_cast<std::size_t>(ib[kk]) * 24;
            b1 = _mm256_add_ps(b1, _mm256_mul_ps(w1, _mm256_load_ps(p1)));
            g1 = _mm256_add_ps(g1, _mm256_mul_ps(w1, _mm256_load_ps(p1 + 8)));
            r1 = _mm256_add_ps(r1, _mm256_mul_ps(w1, _mm256_load_ps(p1 + 16)));
        }
        // Output i's eight pixels go to obuf[i * 8 .. i * 8 + 7], one per row.
        StorePixels8(obuf + static_cast<std::size_t>(i) * 8, b0, g0, r0);
        StorePixels8(obuf + static_cast<std::size_t>(i + 1) * 8, b1, g1, r1);
    }
    // An odd last output is summed on its own.
    for (; i < c.count; ++i) {
        const int* idx = c.Index(i);
        const float* w = c.Weight(i);
        const int n = c.used[static_cast<std::size_t>(i)];
        __m256 b = zero, g = zero, r = zero;
        for (int k = 0; k < n; ++k) {
            const __m256 wk = _mm256_broadcast_ss(w + k);
            const float* p = fbuf + static_cast<std::size_t>(idx[k]) * 24;
            b = _mm256_add_ps(b, _mm256_mul_ps(wk, _mm256_load_ps(p)));
            g = _mm256_add_ps(g, _mm256_mul_ps(wk, _mm256_load_ps(p + 8)));
            r = _mm256_add_ps(r, _mm256_mul_ps(wk, _mm256_load_ps(p + 16)));
        }
        StorePixels8(obuf + static_cast<std::size_t>(i) * 8, b, g, r);
    }
    for (int rr = 0; rr < 8; ++rr) {
        // On x86 each packed value lies in memory as blue, green, red, 0, so copying its first
        // three bytes writes one pixel.
        std::uint8_t* dst = work.ScanLine(row0 + rr);
        int i = 0;
        // Four-byte stores; the fourth byte is overwritten by the next pixel.
        for (; i + 1 < c.count; ++i)
            std::memcpy(dst + static_cast<std::size_t>(i) * 3, obuf + static_cast<std::size_t>(i) * 8 + rr, 4);
        for (; i < c.count; ++i)
            std::memcpy(dst + static_cast<std::size_t>(i) * 3, obuf + static_cast<std::size_t>(i) * 8 + rr, 3);
    }
}

bool HaveAvx2()
{
    // The CPU check runs once per process; PixelVectorsEnabled is asked on every call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && PixelVectorsEnabled();
}
#else
bool HaveAvx2()
{
    return false;
}
#endif

// Weights of output pairs laid out for the vector path: for pair p and entry k,
// four copies of the first pixel's weight, then four of the second's.
std::vector<float> PairWeights(const TContributors& c)
{
    // An odd last output has no pair; HorizontalRowAvx2 reaches it only in its single-pixel loop,
    // which reads Weight directly.
    const std::size_t pairs = static_cast<std::size_t>(c.count) / 2;
    std::vector<float> out(pairs * static_cast<std::size_t>(c.perOutput) * 8 + 8);
    for (std::size_t p = 0; p < pairs; ++p)
        for (int k = 0; k < c.perOutput; ++k) {
            float* o = out.data() + (p * static_cast<std::size_t>(c.perOutput) + static_cast<std::size_t>(k)) * 8;
            const float a = c.Weight(static_cast<int>(2 * p))[k];
            const float b = c.Weight(static_cast<int>(2 * p + 1))[k];
            for (int l = 0; l < 4; ++l) {
                o[l] = a;
                o[4 + l] = b;
            }
        }
    return out;
}

// Work buffers of one thread, kept between calls (32-byte aligned).
template <typename T>
T* ScratchBuffer(std::size_t count, int which)
{
    struct TBuffer {
        void* p = nullptr;
        std::size_t bytes = 0;
        ~TBuffer() { ::operator delete[](p, std::align_val_t(32)); }
    };
    // Three slots per thread, chosen by which; each call site uses its own slot, so its buffers
    // never alias one another.
    thread_local TBuffer buffers[3];
    TBuffer& b = buffers[which];
    // Allocates 64 bytes beyond the request.
    const std::size_t bytes = count * sizeof(T) + 64;
    if (b.bytes < bytes) {
        ::operator delete[](b.p, std::align_val_t(32));
        // Cleared before the new allocation, so if operator new throws, the destructor does not
        // free the old block a second time.
        b.p = nullptr;
        b.bytes = 0;
        b.p = ::operator new[](bytes, std::align_val_t(32));
        b.bytes = bytes;
    }
    // The slot only grows; its contents are not kept meaningful, and the pointer stays valid until
    // a larger request for the same slot on this thread.
    return static_cast<T*>(b.p);
}

void ReportTo(TProgressCounter& counter, long long target)
{
    // Advances by the difference, so callers can report absolute positions.
    counter.Steps(target - counter.Done());
}

void ResampleCore(const TBitmap& source, TBitmap& destination, TFilterFunction filter, float reach,
                  TProgressCounter& counter)
{
    const int dw = destination.Width();
    const int dh = destination.Height();
    const int sw = source.Width();
    const int sh = source.Height();
    // Decided once per call, so both passes use the same family of paths.
    const bool avx2 = HaveAvx2();

    // Every row of work is written by the first pass before the second pass reads any of them.
    TBitmap work(dw, sh, TPixelFormat::pf24bit, TBitmap::NoInit);

    {
        // Adds dw progress steps.
        TContributors cols = BuildContributors(dw, sw, filter, reach, counter);
        std::vector<float> pairWeights;
        if (avx2)
            pairWeights = PairWeights(cols);
        // Eight rows at a time when the gather offsets fit in 32 bits.
        const bool blockRows = source.BytesPerLine() * 8 < (std::size_t(1) << 31);
        // base + done places the row reports after the dw building steps.
        const long long base = counter.Done();
        // Each range writes only its own rows of work, so ranges may run in any order.
        ParallelFor(sh, 16, static_cast<std::size_t>(sw) * sh * 3 + static_cast<std::size_t>(dw) * sh * 3 * cols.perOutput,
            [&](int begin, int end) {
                if (avx2) {
#ifdef KAVELO_X86
                    int k = begin;
                    // Rows go eight at a time while at least eight remain in this range; the
                    // leftovers go one by one.
                    if (blockRows) {
                        // Sized for the [pixel][channel][row] layout (24 floats per source pixel)
                        // and for eight packed rows per output.
                        float* fbuf = ScratchBuffer<float>(static_cast<std::size_t>(sw) * 24, 0);
                        std::uint32_t* obuf = ScratchBuffer<std::uint32_t>(static_cast<std::size_t>(dw) * 8, 1);
                        for (; k + 8 <= end; k += 8)
                            HorizontalBlockAvx2(source, k, work, cols, fbuf, obuf);
                    }
                    float* row = ScratchBuffer<float>(static_cast<std::size_t>(sw) * 4, 2);
                    for (; k < end; ++k) {
                        RowToFloatsAvx2(row, source.ScanLine(k), sw);
                        HorizontalRowAvx2(work.ScanLine(k), row, cols, pairWeights.data());
                    }
#endif
                } else {
                    for (int k = begin; k < end; ++k)
                        HorizontalRowScalar(work.ScanLine(k), source.ScanLine(k), cols);
                }
            },
            [&](int done) { ReportTo(counter, base + done); });
    }

    {
        // Built only after the horizontal pass, adding dh steps.
        TContributors rows = BuildContributors(dh, sh, filter, reach, counter);
        const long long base = counter.Done();
        const std::size_t bytes = static_cast<std::size_t>(dw) * 3;
        // The columns of the vertical pass are counted as the rows get done.
        ParallelFor(dh, 8, bytes * dh * static_cast<std::size_t>(rows.used.empty() ? 1 : rows.perOutput),
            [&](int begin, int end) {
                for (int i = begin; i < end; ++i) {
                    // The real entry count is passed, so no path sums padding here.
                    const int n = rows.used[static_cast<std::size_t>(i)];
#ifdef KAVELO_X86
                    if (avx2) {
                        VerticalRowAvx2(destination.ScanLine(i), work, rows.Index(i), rows.Weight(i), n, bytes);
                        continue;
                    }
#endif
                    VerticalRowScalar(destination.ScanLine(i), work, rows.Index(i), rows.Weight(i), n, 0, bytes);
                }
            },
            [&](int done) { ReportTo(counter, base + static_cast<long long>(done) * dw / dh); });
        // Brings the counter to base + dw even when the callback's truncation fell short.
        ReportTo(counter, base + dw);
    }
}

} // namespace

void Resample(TBitmap& source, TBitmap& destination, TFilterFunction filter, float reach, TProgressSink* progress)
{
    const int dw = destination.Width();
    const int dh = destination.Height();
    const int sw = source.Width();
    const int sh = source.Height();
    // Total steps: column weights (dw), horizontal rows (sh), row weights (dh), and the vertical
    // pass counted as dw.
    TProgressCounter counter(progress, static_cast<long long>(dw) + sh + dh + dw);
    // An empty source is refused before either bitmap is converted.
    if (sw < 1 || sh < 1)
        throw Exception("Source bitmap too small");
    try {
        // Both bitmaps are converted in place, so a caller's source in another format comes back
        // as 24-bit.
        source.SetPixelFormat(TPixelFormat::pf24bit);
        destination.SetPixelFormat(TPixelFormat::pf24bit);
        ResampleCore(source, destination, filter, reach, counter);
    } catch (...) {
        // Finishes the counter and rethrows the first exception; an exception from Finished itself
        // is dropped so it cannot replace the first one.
        try {
            counter.Finished();
        } catch (...) {
        }
        throw;
    }
    counter.Finished();
}

TBitmap ResizePicture(const TBitmap& picture, int width, int height, TProgressSink* progress)
{
    // Sizes outside 1..10000 are clamped, not refused.
    width = std::clamp(width, 1, 10000);
    height = std::clamp(height, 1, 10000);
    TBitmap destination(width, height, TPixelFormat::pf24bit, TBitmap::NoInit);
    if (picture.PixelFormat() == TPixelFormat::pf24bit) {
        // Resample only converts a source that is not 24-bit; this one is left as it is.
        Resample(const_cast<TBitmap&>(picture), destination, Lanczos3Filter, 3.0f, progress);
    } else {
        // The conversion works on a copy, so the caller's picture keeps its format.
        TBitmap source = picture;
        Resample(source, destination, Lanczos3Filter, 3.0f, progress);
    }
    return destination;
}
