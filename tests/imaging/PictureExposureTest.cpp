/*
 * Checks that MeasurePictureExposure gives the same luma and blue histograms and clipped mask as
 * FrameHistogram and ClippedMask, whether it runs on one pixel thread or on three. It also checks
 * how ClippedOverlayPart maps a shown picture of another size back onto the clipped mask. A shown
 * pixel is tinted when any source pixel it covers is clipped, so shrinking never drops a spot.
 * Parts outside the shown picture and empty inputs throw.
 */
#include "FrameTestUtil.h"
#include "imaging/PictureExposure.h"
#include "imaging/PixelThreads.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace {

constexpr std::uint32_t kTint = 0xd0d000d0;

TEST(PictureExposure, MatchesTheFrameMeasuresOverThePixelThreads)
{
    // Tall enough for several blocks of rows on several threads.
    TTestFrame f(301, 517, 3);
    f.Fill([](int x, int y) { return (x * 7 + y * 13) % 256; });
    for (int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // The thread count is set back to 0 before the reference measures, so they do not run with
        // the count under test.
        SetPixelThreadCount(threads);
        const TPictureExposure e = MeasurePictureExposure(f.View());
        SetPixelThreadCount(0);
        const TFrameHistogram h = FrameHistogram(f.View(), 1);
        EXPECT_EQ(e.Histogram.Luma, h.Luma);
        EXPECT_EQ(e.Histogram.Blue, h.Blue);
        std::vector<std::uint8_t> mask;
        EXPECT_EQ(e.ClippedCount, ClippedMask(f.View(), mask));
        EXPECT_EQ(e.Clipped, mask);
        // Every pixel lands in exactly one luma bin, so the bins add up to 301 x 517.
        EXPECT_EQ(std::accumulate(e.Histogram.Luma.begin(), e.Histogram.Luma.end(), 0ull), 301ull * 517ull);
    }
}

// An 8 x 6 picture clipped at (1, 1) and (6, 4) only.
TPictureExposure Spots()
{
    TTestFrame f(8, 6);
    f.Fill([](int, int) { return 100; });
    f.Grey(1, 1, 255);
    f.Set(6, 4, 0, 0, 252); // one colour is enough
    return MeasurePictureExposure(f.View());
}

TEST(PictureExposure, OverlayTintsWhereTheShownPixelCoversAClippedOne)
{
    const TPictureExposure e = Spots();
    ASSERT_EQ(e.ClippedCount, 2u);
    struct TCase {
        const char* Name;
        int ShownW, ShownH;
        TPixelRect Part;
        std::vector<std::pair<int, int>> Tinted; // within the part
    };
    // At twice the size the spot at (1, 1) covers shown pixels 2..3 in both directions, so part
    // {2, 2, 2, 2} is all tinted, while part {4, 2, 2, 2} maps back to column 2 and has no spot.
    const TCase cases[] = {
        {"as large as the picture", 8, 6, {0, 0, 8, 6}, {{1, 1}, {6, 4}}},
        {"a part of it", 8, 6, {1, 1, 3, 2}, {{0, 0}}},
        {"half the size: a spot is never lost", 4, 3, {0, 0, 4, 3}, {{0, 0}, {3, 2}}},
        {"a third wide, half high", 3, 3, {0, 0, 3, 3}, {{0, 0}, {2, 2}}},
        {"twice the size", 16, 12, {2, 2, 2, 2}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"twice the size, next to the spot", 16, 12, {4, 2, 2, 2}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The overlay has one value per pixel of the part, row by row, with kTint where it is
        // tinted and 0 elsewhere.
        const std::vector<std::uint32_t> o = ClippedOverlayPart(e, c.ShownW, c.ShownH, c.Part, kTint);
        ASSERT_EQ(o.size(), static_cast<std::size_t>(c.Part.Width * c.Part.Height));
        std::vector<std::uint32_t> want(o.size(), 0);
        for (auto [x, y] : c.Tinted)
            want[y * c.Part.Width + x] = kTint;
        EXPECT_EQ(o, want);
    }
}

TEST(PictureExposure, RefusesPartsOutsideTheShownPicture)
{
    const TPictureExposure e = Spots();
    // Left 7 plus width 2 reaches column 9 of an 8-wide shown picture.
    EXPECT_THROW(ClippedOverlayPart(e, 8, 6, {7, 0, 2, 1}, kTint), Exception);
    EXPECT_THROW(ClippedOverlayPart(e, 8, 6, {-1, 0, 2, 1}, kTint), Exception);
    EXPECT_THROW(ClippedOverlayPart(e, 8, 6, {0, 0, 0, 1}, kTint), Exception);
    // An exposure that was never measured has no mask to tint from.
    EXPECT_THROW(ClippedOverlayPart(TPictureExposure{}, 8, 6, {0, 0, 1, 1}, kTint), Exception);
    EXPECT_THROW(MeasurePictureExposure(TFrameView{}), Exception);
}

} // namespace
