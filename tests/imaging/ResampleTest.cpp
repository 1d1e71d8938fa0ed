/*
 * Checks the image resampler against a plain reference copy of its arithmetic and requires
 * byte-for-byte equality, not closeness. ReferenceResample builds a contributor list of source
 * index and weight for each destination column, filters every row into an intermediate bitmap of
 * destination width and source height, rounds that to bytes, then builds the row lists and filters
 * every column. The parameterised suite runs each filter over many size pairs with vector code and
 * threading switched on and off. Further tests cover clamping, refused empty sources, pixel format
 * conversion, progress steps and the filter table.
 */
#include "PixelTestUtil.h"
#include "imaging/PixelThreads.h"
#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The resampler written out plainly, one pixel and one channel at a time,
// straight from the arithmetic it must follow.
TBitmap ReferenceResample(const TBitmap& src, int dw, int dh, TFilterFunction filter, float reach)
{
    // Bitmaps here are 3 bytes per pixel, so channel ch of pixel j sits at j * 3 + ch.
    const int sw = src.Width(), sh = src.Height();
    // For sizes above 1 the scale maps first pixel to first and last to last: 100 to 199 gives 198
    // / 99 = 2, so destination i samples source i / 2. With either size 1 it is a plain d / s.
    auto scale = [](int d, int s) {
        return (s == 1 || d == 1) ? float(d) / float(s) : float(d - 1) / float(s - 1);
    };
    struct C {
        int j;
        float w;
    };
    // Each destination index gets the source indices inside the filter's reach around its centre,
    // with their weights. Weights are not normalised, so a bitmap that matches must use exactly
    // these floats.
    auto contributors = [&](int dstSize, int srcSize) {
        const float sc = scale(dstSize, srcSize);
        std::vector<std::vector<C>> lists(dstSize);
        for (int i = 0; i < dstSize; ++i) {
            const float c = float(i) / sc;
            int left, right;
            float w = 0, f = 0;
            // When shrinking, the support widens by 1 / scale and the filter is squeezed and
            // scaled down to match. For 40 to 20, scale is 19 / 39, so Lanczos3 reaches about 6.16
            // source pixels each side.
            const bool shrink = sc < 1.0f;
            if (shrink) {
                w = reach / sc;
                f = 1.0f / sc;
                left = int(std::floor(c - w));
                right = int(std::ceil(c + w));
            } else {
                left = int(std::floor(c - reach));
                right = int(std::ceil(c + reach));
            }
            for (int j = left; j <= right; ++j) {
                float weight;
                if (shrink) {
                    const float d = c - float(j);
                    const float x = d / f;
                    weight = filter(x) / f;
                } else {
                    weight = filter(c - float(j));
                }
                // Zero weights are dropped, so Lanczos3 at exactly 3 pixels adds no entry;
                // near-zero weights at whole pixels are kept.
                if (weight == 0.0f)
                    continue;
                // Indices off the edge are mirrored: with 5 source pixels, -2 becomes 2 and 6
                // becomes 2 * 5 - 1 - 6 = 3.
                int k = j;
                if (k < 0)
                    k = -k;
                else if (k >= srcSize)
                    k = 2 * srcSize - 1 - k;
                // A reach wider than the picture can still land outside after one mirroring, so it
                // is clamped: with 1 source pixel, -3 mirrors to 3 and 2 mirrors to -1, and both
                // end at 0.
                if (k < 0)
                    k = 0;
                if (k > srcSize - 1)
                    k = srcSize - 1;
                lists[i].push_back({k, weight});
            }
        }
        return lists;
    };
    // Overshoot from negative lobes is clamped to 0..255, and std::nearbyint rounds halves to even
    // under the default rounding mode.
    auto toByte = [](float v) -> std::uint8_t {
        if (v > 255.0f)
            return 255;
        if (v < 0.0f)
            return 0;
        return std::uint8_t(std::nearbyint(v));
    };
    // Both passes round to bytes and sum in list order, because the bytes of the result depend on
    // that rounding and float order.
    TBitmap work(dw, sh);
    const auto cols = contributors(dw, sw);
    for (int y = 0; y < sh; ++y)
        for (int i = 0; i < dw; ++i)
            for (int ch = 0; ch < 3; ++ch) {
                float acc = 0.0f;
                for (const C& c : cols[i]) {
                    const float product = c.w * float(src.ScanLine(y)[c.j * 3 + ch]);
                    acc = acc + product;
                }
                work.ScanLine(y)[i * 3 + ch] = toByte(acc);
            }
    // The vertical pass reads the rounded intermediate, whose rows are the source rows mirrored in
    // the row lists.
    TBitmap out(dw, dh);
    const auto rows = contributors(dh, sh);
    for (int x = 0; x < dw; ++x)
        for (int i = 0; i < dh; ++i)
            for (int ch = 0; ch < 3; ++ch) {
                float acc = 0.0f;
                for (const C& c : rows[i]) {
                    const float product = c.w * float(work.ScanLine(c.j)[x * 3 + ch]);
                    acc = acc + product;
                }
                out.ScanLine(i)[x * 3 + ch] = toByte(acc);
            }
    return out;
}

// Sharp edges and noise, so that overshoot is clamped somewhere.
TBitmap TestPicture(int w, int h, unsigned seed)
{
    // Pixels in diagonal bands, where (x / 3 + y / 2) % 4 is 0, become pure black or white by the
    // parity of x + y. These hard edges over noise make the filters overshoot.
    TBitmap b = RandomBitmap(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 3 + y / 2) % 4 == 0)
                std::memset(b.ScanLine(y) + x * 3, (x + y) % 2 ? 255 : 0, 3);
    return b;
}

struct Case {
    int sw, sh, dw, dh;
};

// Sizes include single pixels in either direction, equal sizes, odd ratios, one side growing while
// the other shrinks, and pictures large enough for threading to split.
const Case kCases[] = {
    {1, 1, 1, 1},    {1, 1, 5, 3},    {3, 2, 1, 1},     {2, 2, 7, 7},   {5, 4, 2, 3},   {17, 13, 17, 13},
    {40, 30, 20, 15}, {40, 30, 13, 9}, {40, 30, 97, 61}, {31, 29, 1, 29}, {64, 48, 3, 2}, {100, 3, 199, 5},
    {23, 41, 70, 10}, {300, 200, 151, 101}, {150, 100, 301, 203},
};

class ResampleExact : public ::testing::TestWithParam<TResampleFilter> {};

TEST_P(ResampleExact, MatchesThePlainReferenceByteForByte)
{
    const TResampleFilter f = GetParam();
    for (const Case& c : kCases) {
        TBitmap src = TestPicture(c.sw, c.sh, unsigned(c.sw * 7 + c.dw));
        const TBitmap expected = ReferenceResample(src, c.dw, c.dh, f.Function, f.Reach);
        // Each size is checked in all four mixes of vector code and thread count, against one
        // reference.
        for (bool vectors : {true, false})
            for (int threads : {0, 1}) {
                SetPixelVectorsEnabled(vectors);
                SetPixelThreadCount(threads);
                TBitmap dst(c.dw, c.dh);
                Resample(src, dst, f.Function, f.Reach);
                EXPECT_TRUE(SamePixels(dst, expected))
                    << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " vectors " << vectors << " threads " << threads;
            }
        // The defaults are put back after every case, so later tests run with vectors on and a
        // thread count of 0.
        SetPixelVectorsEnabled(true);
        SetPixelThreadCount(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, ResampleExact, ::testing::ValuesIn(ResampleFilters),
    [](const auto& info) {
        // Test names may only hold letters, digits and underscores, so B-Spline becomes BSpline.
        std::string n = info.param.Name;
        n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
        return n;
    });

TEST(Resample, LargeThreadedShrinkAndEnlargeMatchTheReference)
{
    TBitmap src = TestPicture(1203, 805, 42);
    // One shrink and one enlargement of a picture over a million pixels, run with the default
    // vector and thread settings.
    for (auto [dw, dh] : {std::pair{601, 402}, std::pair{1900, 1300}}) {
        TBitmap dst(dw, dh);
        Resample(src, dst, Lanczos3Filter, 3.0f);
        EXPECT_TRUE(SamePixels(dst, ReferenceResample(src, dw, dh, Lanczos3Filter, 3.0f))) << dw;
    }
}

TEST(Resample, SameSizeWithLanczos3ReturnsThePicture)
{
    // At equal sizes the scale is 1 and every centre falls on a whole source pixel. Lanczos3 gives
    // weight 1 there and weights below 1e-7 at 1 and 2 pixels away, so each sum rounds back to the
    // source byte.
    TBitmap src = TestPicture(57, 43, 3);
    TBitmap dst(57, 43);
    Resample(src, dst, Lanczos3Filter, 3.0f);
    EXPECT_TRUE(SamePixels(dst, src));
}

TEST(Resample, DoublingPlusOneKeepsEveryEvenColumn)
{
    // 100 to 199 gives a scale of exactly 2, so every even destination column falls on source
    // column i / 2 and must copy it unchanged.
    TBitmap src = TestPicture(100, 1, 8);
    TBitmap dst(199, 1);
    Resample(src, dst, Lanczos3Filter, 3.0f);
    for (int i = 0; i < 199; i += 2)
        ASSERT_EQ(0, std::memcmp(dst.ScanLine(0) + i * 3, src.ScanLine(0) + (i / 2) * 3, 3)) << i;
}

TEST(Resample, OvershootIsClampedToTheByteRange)
{
    // A hard black/white edge: Lanczos rings above 255 and below 0.
    TBitmap src(8, 1);
    // The left four pixels are left as constructed and the right four are set to white. Enlarging
    // 8 to 29 gives a scale of 28 / 7 = 4.
    for (int x = 4; x < 8; ++x)
        std::memset(src.ScanLine(0) + x * 3, 255, 3);
    TBitmap dst(29, 1);
    Resample(src, dst, Lanczos3Filter, 3.0f);
    // Only the first byte of each pixel is counted; both 0 and 255 must occur, and the reference
    // confirms the clamped values.
    int zeros = 0, full = 0;
    for (int x = 0; x < 29; ++x) {
        zeros += dst.ScanLine(0)[x * 3] == 0;
        full += dst.ScanLine(0)[x * 3] == 255;
    }
    EXPECT_GT(zeros, 0);
    EXPECT_GT(full, 0);
    EXPECT_TRUE(SamePixels(dst, ReferenceResample(src, 29, 1, Lanczos3Filter, 3.0f)));
}

TEST(Resample, EmptySourceIsRefusedWithoutProgress)
{
    TRecordingSink sink;
    // Any zero dimension must throw before the sink is ever called, which is checked once after
    // all three shapes.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
        TBitmap src(w, h), dst(3, 3);
        try {
            Resample(src, dst, Lanczos3Filter, 3.0f, &sink);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Source bitmap too small");
        }
    }
    EXPECT_TRUE(sink.calls.empty());
}

TEST(Resample, ConvertsTheSourceAndTheDestinationTo24Bit)
{
    // Both bitmaps start in other formats and must be 24-bit afterwards, with the destination
    // keeping its 3 x 2 size.
    TBitmap src(6, 4, TPixelFormat::pf32bit);
    TBitmap dst(3, 2, TPixelFormat::pf8bit);
    Resample(src, dst, TriangleFilter, 1.0f);
    EXPECT_EQ(src.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(dst.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(dst.Width(), 3);
    EXPECT_EQ(dst.Height(), 2);
}

TEST(Resample, ProgressHasOneStepPerLoopIteration)
{
    for (auto [sw, sh, dw, dh] : {std::array{7, 5, 3, 4}, std::array{300, 200, 900, 700}, std::array{900, 700, 30, 20}}) {
        TBitmap src = TestPicture(sw, sh, 1), dst(dw, dh);
        TRecordingSink sink;
        Resample(src, dst, Lanczos3Filter, 3.0f, &sink);
        // One progress step per loop iteration: column lists (dw), horizontal pass rows (sh), row
        // lists (dh) and vertical pass columns (dw). For 7 x 5 to 3 x 4 that is 3 + 5 + 4 + 3 = 15
        // steps, the first reporting 100 / 15 = 6 percent.
        const long long steps = dw + sh + dh + dw;
        const auto p = sink.Percents();
        ASSERT_EQ(static_cast<long long>(p.size()), steps);
        for (long long i = 0; i < steps; ++i)
            ASSERT_EQ(p[i], (i + 1) * 100 / steps) << i;
        EXPECT_EQ(sink.calls.back(), std::make_pair(2, 0));
        EXPECT_EQ(sink.FinishedCount(), 1);
    }
}

TEST(ResampleFilters, TableAndKnownValues)
{
    const char* names[] = {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"};
    const float reach[] = {0.5f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 2.0f};
    // The table order and reaches are fixed, and each name must be found at its own entry.
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(ResampleFilters[i].Name, names[i]);
        EXPECT_EQ(ResampleFilters[i].Reach, reach[i]);
        EXPECT_EQ(FindResampleFilter(names[i]), &ResampleFilters[i]);
        // Every filter is zero at and beyond its reach (Box only on the left side).
        EXPECT_EQ(ResampleFilters[i].Function(reach[i] + 0.001f), 0.0f) << names[i];
        EXPECT_EQ(ResampleFilters[i].Function(-reach[i] - 0.001f), 0.0f) << names[i];
    }
    EXPECT_EQ(FindResampleFilter("lanczos3"), &ResampleFilters[5]);
    EXPECT_EQ(FindResampleFilter("Lanczos"), nullptr);

    // Box is half-open: 1 at +0.5 and 0 at -0.5, so a pixel exactly between two sources takes only
    // one of them.
    EXPECT_EQ(BoxFilter(0.5f), 1.0f);
    EXPECT_EQ(BoxFilter(-0.5f), 0.0f);
    EXPECT_EQ(TriangleFilter(0.25f), 0.75f);
    EXPECT_EQ(HermiteFilter(0.5f), 0.5f);
    EXPECT_EQ(BellFilter(0.0f), 0.75f);
    EXPECT_EQ(BellFilter(1.0f), 0.125f);
    EXPECT_FLOAT_EQ(SplineFilter(0.0f), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(SplineFilter(1.0f), 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(MitchellFilter(0.0f), 16.0f / 18.0f);
    EXPECT_NEAR(MitchellFilter(1.0f), 1.0f / 18.0f, 1e-6f);
    EXPECT_EQ(Lanczos3Filter(0.0f), 1.0f);
    EXPECT_EQ(Lanczos3Filter(3.0f), 0.0f);
    // Whole-pixel distances are not exactly zero in single precision, but close.
    EXPECT_NE(Lanczos3Filter(1.0f), 0.0f);
    // Lanczos3 at one whole pixel is non-zero but below 1e-7, small enough not to move a rounded
    // byte.
    EXPECT_LT(std::fabs(Lanczos3Filter(1.0f)), 1e-7f);
    EXPECT_NEAR(Lanczos3Filter(0.5f), 0.6079271f, 1e-6f);
}

TEST(ResizePicture, UsesLanczos3AndKeepsSizesInRange)
{
    const TBitmap picture = TestPicture(40, 30, 5);
    const TBitmap r = ResizePicture(picture, 25, 19);
    EXPECT_TRUE(SamePixels(r, ReferenceResample(picture, 25, 19, Lanczos3Filter, 3.0f)));
    // A zero width and a negative height are both raised to 1.
    const TBitmap tiny = ResizePicture(picture, 0, -4);
    EXPECT_EQ(tiny.Width(), 1);
    EXPECT_EQ(tiny.Height(), 1);
}

} // namespace
