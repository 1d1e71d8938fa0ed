#include "imaging/FlipReverseRotateLibrary.h"

#include "imaging/PixelThreads.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KAVELO_X86 1
#endif

namespace {

constexpr int kRowGrain = 64;  // rows per block of work for flips
constexpr int kBandRows = 32;  // source rows per band of a turn
constexpr int kTileCols = 128;  // source columns per tile of a turn

void MirrorRowScalar(std::uint8_t* dst, const std::uint8_t* src, int width, int from)
{
    for (int x = from; x < width; ++x) {
        const std::uint8_t* s = src + static_cast<std::size_t>(width - 1 - x) * 3;
        dst[x * 3] = s[0];
        dst[x * 3 + 1] = s[1];
        dst[x * 3 + 2] = s[2];
    }
}

#ifdef KAVELO_X86
// Five pixels per step: a 16-byte load that starts one byte early and a
// byte shuffle that reverses the pixel order; the 16th stored byte is
// overwritten by the next step or by the scalar tail.
__attribute__((target("ssse3"))) void MirrorRowSsse3(std::uint8_t* dst, const std::uint8_t* src, int width)
{
    const __m128i order = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -128);
    int x = 0;
    for (; x + 6 <= width; x += 5) {
        const std::uint8_t* s = src + static_cast<std::size_t>(width - 5 - x) * 3 - 1;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + static_cast<std::size_t>(x) * 3), _mm_shuffle_epi8(v, order));
    }
    MirrorRowScalar(dst, src, width, x);
}
#endif

void MirrorRow(std::uint8_t* dst, const std::uint8_t* src, int width)
{
#ifdef KAVELO_X86
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3 && PixelVectorsEnabled()) {
        MirrorRowSsse3(dst, src, width);
        return;
    }
#endif
    MirrorRowScalar(dst, src, width, 0);
}

void Report(TProgressCounter& counter, int rowsDone)
{
    counter.Steps(rowsDone - counter.Done());
}

std::size_t PixelBytes(const TBitmap& b)
{
    return static_cast<std::size_t>(b.Width()) * static_cast<std::size_t>(b.Height()) * 3;
}

// Copies rows (and mirrors them if asked); reports one step per row when counter is given.
TBitmap FlipRows(bool flip, bool reverse, const TBitmap& source, TProgressCounter* counter)
{
    const int w = source.Width();
    const int h = source.Height();
    TBitmap result(w, h, source.PixelFormat(), TBitmap::NoInit);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
    ParallelFor(h, kRowGrain, PixelBytes(source) * 2,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                std::uint8_t* dst = result.ScanLine(flip ? h - 1 - y : y);
                if (reverse)
                    MirrorRow(dst, source.ScanLine(y), w);
                else
                    std::memcpy(dst, source.ScanLine(y), rowBytes);
            }
        },
        [&](int done) {
            if (counter)
                Report(*counter, done);
        });
    return result;
}

// Copies source columns [x0, x1) of rows rows[0..n) into the turned result.
void TurnTileScalar(bool left, const std::uint8_t* const* rows, int n, int y0, int x0, int x1, int w, int h, TBitmap& result)
{
    for (int x = x0; x < x1; ++x) {
        const std::size_t sx = static_cast<std::size_t>(x) * 3;
        if (left) {
            std::uint8_t* d = result.ScanLine(w - 1 - x) + static_cast<std::size_t>(y0) * 3;
            for (int i = 0; i < n; ++i, d += 3)
                std::memcpy(d, rows[i] + sx, 3);
        } else {
            std::uint8_t* d = result.ScanLine(x) + static_cast<std::size_t>(h - 1 - y0) * 3;
            for (int i = 0; i < n; ++i, d -= 3)
                std::memcpy(d, rows[i] + sx, 3);
        }
    }
}

#ifdef KAVELO_X86
// Blocks of 4 x 4 pixels: each source row's four pixels are spread to 32-bit
// lanes, the 4 x 4 lanes transposed, and each result row packed back to
// 12 bytes. Stores are exactly 12 bytes, so neighbouring bands (other
// threads) are never touched.
__attribute__((target("ssse3"))) void TurnTileSsse3(bool left, const std::uint8_t* const* rows, int n, int y0, int x0,
                                                    int x1, int w, int h, TBitmap& result)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    const int blocks = n / 4;
    int x = x0;
    // A 16-byte load at pixel x stays inside the row while x + 6 <= w.
    for (; blocks > 0 && x + 4 <= x1 && x + 6 <= w; x += 4) {
        const std::size_t sx = static_cast<std::size_t>(x) * 3;
        // Ask for the source lines of the columns ahead; the band's many row
        // streams are more than the hardware prefetcher follows.
        if ((x & 15) == 0 && x + 32 < w)
            for (int i = 0; i < n; ++i)
                _mm_prefetch(reinterpret_cast<const char*>(rows[i] + sx + 96), _MM_HINT_T0);
        std::uint8_t* d[4];
        for (int k = 0; k < 4; ++k)
            d[k] = left ? result.ScanLine(w - 1 - (x + k)) + static_cast<std::size_t>(y0) * 3
                        : result.ScanLine(x + k) + static_cast<std::size_t>(h - y0 - 4) * 3;
        for (int b = 0; b < blocks; ++b) {
            __m128i a[4];
            for (int i = 0; i < 4; ++i) {
                // Turning right, the rows come out in reverse order.
                const int r = left ? 4 * b + i : 4 * b + 3 - i;
                a[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + sx)), spread);
            }
            const __m128i t0 = _mm_unpacklo_epi32(a[0], a[1]);
            const __m128i t1 = _mm_unpacklo_epi32(a[2], a[3]);
            const __m128i t2 = _mm_unpackhi_epi32(a[0], a[1]);
            const __m128i t3 = _mm_unpackhi_epi32(a[2], a[3]);
            const __m128i o[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3),
                                  _mm_unpackhi_epi64(t2, t3)};
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_shuffle_epi8(o[k], pack);
                std::uint8_t* p = left ? d[k] + static_cast<std::size_t>(b) * 12 : d[k] - static_cast<std::size_t>(b) * 12;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
                const std::uint32_t tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
                std::memcpy(p + 8, &tail, 4);
            }
        }
        // Rows of the band beyond the last whole block of four.
        if (blocks * 4 < n)
            TurnTileScalar(left, rows + blocks * 4, n - blocks * 4, y0 + blocks * 4, x, x + 4, w, h, result);
    }
    TurnTileScalar(left, rows, n, y0, x, x1, w, h, result);
}
#endif

// Quarter turn: source (x, y) goes to (y, W-1-x) when left, to (H-1-y, x) when right.
TBitmap TurnQuarter(bool left, const TBitmap& source, TProgressCounter& counter)
{
    const int w = source.Width();
    const int h = source.Height();
    TBitmap result(h, w, source.PixelFormat(), TBitmap::NoInit);
#ifdef KAVELO_X86
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    const bool vectors = ssse3 && PixelVectorsEnabled();
#endif

    ParallelFor(h, kBandRows, PixelBytes(source) * 2,
        [&](int y0, int y1) {
            const std::uint8_t* rows[kBandRows];
            for (int y = y0; y < y1; ++y)
                rows[y - y0] = source.ScanLine(y);
            const int n = y1 - y0;
            for (int x0 = 0; x0 < w; x0 += kTileCols) {
                const int x1 = std::min(x0 + kTileCols, w);
#ifdef KAVELO_X86
                if (vectors) {
                    TurnTileSsse3(left, rows, n, y0, x0, x1, w, h, result);
                    continue;
                }
#endif
                TurnTileScalar(left, rows, n, y0, x0, x1, w, h, result);
            }
        },
        [&](int done) { Report(counter, done); });
    return result;
}

} // namespace

TBitmap FlipReverse(bool flip, bool reverse, const TBitmap& source, TProgressSink* progress)
{
    if (source.PixelFormat() != TPixelFormat::pf24bit)
        throw EBitmapError("Can Flip/Reverse only 24-bit bitmap");
    TProgressCounter counter(progress, source.Height());
    TBitmap result = FlipRows(flip, reverse, source, &counter);
    counter.Finished();
    return result;
}

TBitmap Rotate90(int angle, const TBitmap& source, TProgressSink* progress)
{
    if (source.PixelFormat() != TPixelFormat::pf24bit)
        throw EBitmapError("Can Rotate90 only 24-bit bitmap");
    if (angle < 0 || angle % 90 != 0)
        throw EBitmapError("Rotate90:  Angle not positive multiple of 90 degrees");
    const int quarters = (angle / 90) % 4;
    TProgressCounter counter(progress, source.Height());
    TBitmap result;
    switch (quarters) {
    case 0:
        result = FlipRows(false, false, source, &counter);
        break;
    case 1:
        result = TurnQuarter(true, source, counter);
        break;
    case 2:
        // The half turn reports no steps, only the end.
        result = FlipRows(true, true, source, nullptr);
        break;
    default:
        result = TurnQuarter(false, source, counter);
        break;
    }
    counter.Finished();
    return result;
}
