/*
 * These tests check the exposure measures on small frames whose pixel counts are known:
 * per-channel and luma histograms, sampled histograms, and masks and tints of clipped highlights.
 * TTestFrame's Set takes blue, green and red in that order, and each check traces those bytes into
 * histogram bins or mask entries. The tests also cover viewing a TBitmap through FrameViewOf,
 * where row padding and the spare fourth byte must not count as pixels, and they check that bad
 * steps, thresholds, sizes and pixel formats are refused with an Exception.
 */
#include "FrameTestUtil.h"
#include "imaging/ExposureMeasure.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// The frame is 5 × 3, so 15 pixels are counted. With 3 pixels set, 12 black pixels remain.
TEST(FrameHistogram, CountsEveryPixelInEachChannelAndLuma)
{
    for (int bpp : {3, 4}) {
        SCOPED_TRACE(bpp);
        TTestFrame f(5, 3, bpp);
        f.Fill([](int, int) { return 0; });
        f.Set(0, 0, 255, 255, 255);
        f.Set(1, 0, 10, 20, 30);
        f.Set(4, 2, 10, 20, 30);
        const TFrameHistogram h = FrameHistogram(f.View());
        for (const auto* channel : {&h.Luma, &h.Red, &h.Green, &h.Blue})
            EXPECT_EQ(std::accumulate(channel->begin(), channel->end(), 0u), 15u);
        EXPECT_EQ(h.Blue[10], 2u);
        EXPECT_EQ(h.Green[20], 2u);
        EXPECT_EQ(h.Red[30], 2u);
        EXPECT_EQ(h.Red[0], 12u);
        EXPECT_EQ(h.Luma[255], 1u);
        EXPECT_EQ(h.Luma[0], 12u);
        // (29 * 10 + 150 * 20 + 77 * 30 + 128) >> 8
        EXPECT_EQ(h.Luma[22], 2u);
        // The spare byte of each pixel is not a colour.
        EXPECT_EQ(h.Blue[255], 1u);
    }
}

TEST(FrameHistogram, ASampledHistogramCountsEveryStepthPixelOfEveryStepthRow)
{
    // blue = x, green = y: the counted pixels show in the bins.
    for (int step : {1, 2, 3, 7}) {
        SCOPED_TRACE(step);
        TTestFrame f(7, 5, 3);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                f.Set(x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9);
        const TFrameHistogram h = FrameHistogram(f.View(), step);
        // These are rounded-up divisions. At step 3, across is (7 + 2) / 3 = 3 (x = 0, 3, 6) and
        // down is (5 + 2) / 3 = 2 (y = 0, 3). Red is 9 everywhere, so Red[9] counts every sampled
        // pixel.
        const unsigned across = (7 + step - 1) / step, down = (5 + step - 1) / step;
        EXPECT_EQ(h.Red[9], across * down);
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(h.Blue[x], x % step == 0 ? down : 0u) << x;
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(h.Green[y], y % step == 0 ? across : 0u) << y;
    }
    TTestFrame f(4, 4);
    EXPECT_THROW(FrameHistogram(f.View(), 0), Exception);
    EXPECT_THROW(FrameHistogram(f.View(), 17), Exception);
}

TEST(FrameHistogram, MeasuresThePicturesOfTheMainWindow)
{
    // Rows of a 24-bit picture are padded to 4 bytes; the padding is no pixel.
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        TBitmap picture(3, 2, format);
        // Sets the last pixel of row 1. Its offset is 2 pixels times the bytes per pixel, so it
        // lands correctly in both the 24-bit and the 32-bit layout.
        std::uint8_t* p = picture.ScanLine(1) + 2 * (picture.BitsPerPixel() / 8);
        p[0] = 251, p[1] = 20, p[2] = 30;
        const TFrameHistogram h = FrameHistogram(FrameViewOf(picture));
        // Five of the six pixels stay at zero. If the 24-bit row padding were read as pixels, this
        // count would be wrong.
        EXPECT_EQ(h.Blue[0], 5u);
        EXPECT_EQ(h.Blue[251], 1u);
        std::vector<std::uint8_t> mask;
        EXPECT_EQ(ClippedMask(FrameViewOf(picture), mask), 1u);
        // The mask is row by row at width 3, so index 5 is x 2, y 1. The value 251 is at or above
        // the default threshold, which the kClip cases show lies at 250.
        EXPECT_EQ(mask[5], 255);
    }
    EXPECT_THROW(FrameViewOf(TBitmap(3, 2, TPixelFormat::pf8bit)), Exception);
    EXPECT_THROW(FrameViewOf(TBitmap()), Exception);
}

struct TClipCase {
    std::uint8_t B, G, R;
    int Threshold;
    bool Clipped;
};

// The threshold is inclusive, and one channel reaching it is enough: 250 in any channel clips at
// the default threshold, while 249 in all three does not.
const TClipCase kClip[] = {
    {249, 249, 249, kClippedDefault, false}, {250, 0, 0, kClippedDefault, true}, {0, 250, 0, kClippedDefault, true},
    {0, 0, 255, kClippedDefault, true},      {200, 10, 10, 200, true},          {199, 199, 199, 200, false},
    {255, 255, 255, 255, true},
};

TEST(ClippedHighlights, AnyColourAtTheThresholdIsClipped)
{
    for (const TClipCase& c : kClip) {
        SCOPED_TRACE(testing::Message() << int(c.B) << "," << int(c.G) << "," << int(c.R) << " at " << c.Threshold);
        TTestFrame f(3, 2);
        f.Fill([](int, int) { return 100; });
        f.Set(2, 1, c.B, c.G, c.R);
        std::vector<std::uint8_t> mask;
        EXPECT_EQ(ClippedMask(f.View(), mask, c.Threshold), c.Clipped ? 1u : 0u);
        ASSERT_EQ(mask.size(), 6u);
        EXPECT_EQ(mask[5], c.Clipped ? 255 : 0);
        EXPECT_EQ(std::accumulate(mask.begin(), mask.begin() + 5, 0), 0);

        TTestFrame painted = f;
        // Only the clipped pixel takes the tint's first three bytes as blue, green and red. Every
        // other pixel keeps its colour.
        EXPECT_EQ(TintClipped(f.View(), {255, 0, 255, 0}, painted.Mutable(), c.Threshold), c.Clipped ? 1u : 0u);
        const std::uint8_t* p = painted.At(2, 1);
        if (c.Clipped)
            EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 255);
        else
            EXPECT_TRUE(p[0] == c.B && p[1] == c.G && p[2] == c.R);
    }
}

TEST(ClippedHighlights, RefusesBadThresholdsAndSizes)
{
    TTestFrame f(3, 2), other(2, 2);
    std::vector<std::uint8_t> mask;
    EXPECT_THROW(ClippedMask(f.View(), mask, 0), Exception);
    EXPECT_THROW(ClippedMask(f.View(), mask, 256), Exception);
    EXPECT_THROW(TintClipped(f.View(), {}, other.Mutable()), Exception);
    EXPECT_THROW(FrameHistogram({f.Bytes.data(), 3, 2, 5, 3}), Exception);
}

} // namespace
