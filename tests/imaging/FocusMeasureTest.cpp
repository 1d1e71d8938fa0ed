/*
 * Tests the focus measures on small synthetic grey frames. FocusPeakingMask marks pixels whose
 * edge strength reaches a threshold, TintFocusPeaking paints those pixels into a target frame,
 * Sharpness takes the mean squared edge strength over a region, and TBestSharpness keeps the
 * highest value added. Expected masks and values are worked out from the edge strengths of steps
 * and ramps, and each peaking case runs with both 3 and 4 bytes a pixel.
 */
#include "FrameTestUtil.h"
#include "imaging/FocusMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using GreyAt = std::function<int(int x, int y)>;

struct TPeakingCase {
    const char* Name;
    GreyAt Grey;
    int Threshold;
    // Which pixels the mask must mark for this picture and threshold.
    std::function<bool(int x, int y)> Marked;
};

// A sharp step of 60 gives strength 60 on the two columns beside it; a ramp
// of 5 a pixel gives 10 everywhere inside (2 x slope), its ends less.
const TPeakingCase kPeaking[] = {
    {"flat", [](int, int) { return 128; }, 1, [](int, int) { return false; }},
    {"step at threshold", [](int x, int) { return x < 4 ? 40 : 100; }, 60, [](int x, int) { return x == 3 || x == 4; }},
    {"step below threshold", [](int x, int) { return x < 4 ? 40 : 100; }, 61, [](int, int) { return false; }},
    {"horizontal step", [](int, int y) { return y < 3 ? 200 : 20; }, 100, [](int, int y) { return y == 2 || y == 3; }},
    {"ramp above threshold", [](int x, int) { return 50 + 5 * x; }, 10, [](int x, int) { return x > 0 && x < 7; }},
    {"ramp below threshold", [](int x, int) { return 50 + 5 * x; }, 11, [](int, int) { return false; }},
};

// Threshold 60 against a step of 60 marks both columns while 61 marks none, so reaching the
// threshold is enough; the ramp's end columns 0 and 7 fall below 10.
TEST(FocusPeaking, MarksEdgesAtLeastAsStrongAsTheThreshold)
{
    for (int bpp : {3, 4})
        for (const TPeakingCase& c : kPeaking) {
            SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(bpp) + " bytes a pixel");
            TTestFrame f(8, 6, bpp);
            f.Fill(c.Grey);
            std::vector<std::uint8_t> mask;
            const std::size_t n = FocusPeakingMask(f.View(), c.Threshold, mask);
            ASSERT_EQ(mask.size(), 48u);
            std::size_t expected = 0;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x) {
                    const bool want = c.Marked(x, y);
                    expected += want;
                    // Marked pixels must be 255 and others 0, and the returned count must equal
                    // the number of marked pixels.
                    EXPECT_EQ(mask[y * 8 + x], want ? 255 : 0) << "at " << x << "," << y;
                }
            EXPECT_EQ(n, expected);
        }
}

TEST(FocusPeaking, JudgesLumaNotSingleColours)
{
    // Blue against black is a weak edge in luma (29/256 of 255), green a strong one.
    TTestFrame blue(8, 4), green(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x) {
            blue.Set(x, y, 255, 0, 0);
            green.Set(x, y, 0, 255, 0);
        }
    std::vector<std::uint8_t> mask;
    // Threshold 40 lies above the blue edge and below the green one; the green step marks two
    // columns of four rows, 8 pixels.
    EXPECT_EQ(FocusPeakingMask(blue.View(), 40, mask), 0u);
    EXPECT_EQ(FocusPeakingMask(green.View(), 40, mask), 8u);
}

TEST(FocusPeaking, TintInPlaceEqualsTintIntoACopy)
{
    // Rows already painted must not feed the edges of the rows below.
    TTestFrame f(9, 7);
    f.Fill([](int x, int y) { return (x + y) % 5 == 0 ? 230 : (y < 3 ? 30 : 90); });
    TTestFrame copy = f;
    // Bytes 0, 0, 255 in memory order, which is what the check below expects on each marked pixel.
    const TRGBQuad red{0, 0, 255, 0};
    // Painting into a separate copy is the reference; painting in place must give the same count
    // and the same bytes.
    const std::size_t apart = TintFocusPeaking(f.View(), 40, red, copy.Mutable());
    const std::size_t inPlace = TintFocusPeaking(f.View(), 40, red, f.Mutable());
    EXPECT_GT(apart, 0u);
    EXPECT_EQ(inPlace, apart);
    EXPECT_EQ(f.Bytes, copy.Bytes);

    std::vector<std::uint8_t> mask;
    TTestFrame original(9, 7);
    original.Fill([](int x, int y) { return (x + y) % 5 == 0 ? 230 : (y < 3 ? 30 : 90); });
    // The mask of an untouched frame with the same picture tells which pixels must be painted and
    // which must keep their grey.
    FocusPeakingMask(original.View(), 40, mask);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const std::uint8_t* p = f.At(x, y);
            const std::uint8_t* o = original.At(x, y);
            if (mask[y * 9 + x])
                EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255) << x << "," << y;
            else
                EXPECT_TRUE(p[0] == o[0] && p[1] == o[1] && p[2] == o[2]) << x << "," << y;
        }
}

TEST(FocusPeaking, RefusesBadFramesAndThresholds)
{
    TTestFrame f(4, 4);
    std::vector<std::uint8_t> mask{1, 2, 3};
    const TFrameView good = f.View();
    // Each view breaks one rule: no data, zero width, negative height, 2 bytes a pixel, a stride
    // of 15 too short for four 4-byte pixels, and a size far beyond the buffer.
    const TFrameView bad[] = {
        {nullptr, 4, 4, f.Stride, 4}, {good.Data, 0, 4, f.Stride, 4}, {good.Data, 4, -1, f.Stride, 4},
        {good.Data, 4, 4, f.Stride, 2}, {good.Data, 4, 4, 15, 4}, {good.Data, 1 << 20, 1 << 20, std::ptrdiff_t(1) << 22, 4},
    };
    for (const TFrameView& v : bad) {
        EXPECT_THROW(FocusPeakingMask(v, 20, mask), Exception);
        EXPECT_THROW(Sharpness(v), Exception);
    }
    EXPECT_THROW(FocusPeakingMask(good, 0, mask), Exception);
    EXPECT_THROW(FocusPeakingMask(good, 256, mask), Exception);
    EXPECT_EQ(mask.size(), 3u) << "a refused call leaves the caller's mask alone";
    TTestFrame smaller(4, 3);
    // A target smaller than the frame is refused.
    EXPECT_THROW(TintFocusPeaking(good, 20, {}, smaller.Mutable()), Exception);
}

// Vertical stripes, 4 pixels dark and 4 light, 60 apart.
TTestFrame Stripes(int width, int height)
{
    TTestFrame f(width, height);
    f.Fill([](int x, int) { return (x / 4) % 2 ? 100 : 40; });
    return f;
}

TEST(FocusSharpness, IsTheMeanSquaredEdgeStrength)
{
    const TTestFrame f = Stripes(64, 32);
    // Each period of 8 has four columns beside a step of 60.
    EXPECT_DOUBLE_EQ(Sharpness(f.View(), {8, 8, 8, 8}), 4 * 60.0 * 60.0 / 8);
    TTestFrame flat(16, 16);
    flat.Fill([](int, int) { return 77; });
    EXPECT_EQ(Sharpness(flat.View()), 0.0);
}

TEST(FocusSharpness, DoesNotDependOnTheRegionsSize)
{
    const TTestFrame f = Stripes(128, 64);
    // Every region below starts on a multiple of 8 and covers whole 8-column periods, so the mean
    // is the same whatever the size.
    const double small = Sharpness(f.View(), {16, 8, 16, 16});
    EXPECT_GT(small, 0);
    for (TPixelRect r : {TPixelRect{8, 0, 112, 64}, TPixelRect{32, 16, 64, 40}, TPixelRect{8, 0, 8, 1}})
        EXPECT_DOUBLE_EQ(Sharpness(f.View(), r), small) << r.Left << "," << r.Top << " " << r.Width << "x" << r.Height;
}

TEST(FocusSharpness, FallsAsTheEdgesSpread)
{
    double previous = 1e30;
    for (int spread : {1, 2, 3, 5, 8}) {
        TTestFrame f(64, 16);
        // A step of 120 spread over `spread` pixels.
        f.Fill([spread](int x, int) { return 60 + std::clamp((x - 30) * 120 / spread, 0, 120); });
        const double s = Sharpness(f.View(), {16, 0, 32, 16});
        EXPECT_LT(s, previous) << "spread " << spread;
        previous = s;
    }
}

TEST(FocusSharpness, RegionsAreClippedToTheFrame)
{
    TTestFrame f(32, 24);
    f.Fill([](int x, int y) { return (x * 7 + y * 13) % 31 * 8; });
    const TFrameView v = f.View();
    // Regions reaching past the frame are cut to it and no region means the centre rectangle; a
    // region wholly outside gives 0, and a negative width is refused.
    EXPECT_DOUBLE_EQ(Sharpness(v, {-10, -5, 20, 15}), Sharpness(v, {0, 0, 10, 10}));
    EXPECT_DOUBLE_EQ(Sharpness(v, {20, 16, 100, 100}), Sharpness(v, {20, 16, 12, 8}));
    EXPECT_DOUBLE_EQ(Sharpness(v), Sharpness(v, CentreRect(32, 24)));
    EXPECT_EQ(Sharpness(v, {40, 0, 5, 5}), 0.0);
    // Left plus width here exceeds the int range, and the result must still be 0.
    EXPECT_EQ(Sharpness(v, {2147483000, 2147483000, 2000, 2000}), 0.0);
    EXPECT_THROW(Sharpness(v, {0, 0, -1, 5}), Exception);
}

TEST(FocusSharpness, BestSoFarHoldsTheHighestUntilReset)
{
    // Empty until the first Add; Best then keeps the maximum, 9.5 here, and Reset empties it so a
    // lower value can become the best.
    TBestSharpness best;
    EXPECT_FALSE(best.HasValue());
    for (double v : {3.0, 9.5, 2.0, 9.4})
        best.Add(v);
    EXPECT_TRUE(best.HasValue());
    EXPECT_EQ(best.Best(), 9.5);
    best.Reset();
    EXPECT_FALSE(best.HasValue());
    best.Add(0.25);
    EXPECT_EQ(best.Best(), 0.25) << "after a reset a lower value is the best";
}

} // namespace
