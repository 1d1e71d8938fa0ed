/*
 * Checks the colour and contrast adjustments on 24-bit bitmaps against plain arithmetic. Offsets
 * and brightness are added to each blue, green and red byte and clamped to 0..255, and contrast
 * maps each byte through ContrastTable. Small helpers build one-pixel bitmaps and read pixels back
 * as blue, green, red triples. ApplyAdjustments is checked to equal colours followed by contrast.
 * One test runs both adjustments with the vector code on and then off and compares the output,
 * then switches vectors back on because that setting outlives the test.
 */
#include "imaging/FlipReverseRotateLibrary.h"
#include "PixelTestUtil.h"
#include "imaging/PixelThreads.h"
#include "imaging/imageProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using Pixel = std::array<int, 3>; // blue, green, red

TBitmap OnePixel(Pixel p)
{
    TBitmap b(1, 1);
    // Writes the three bytes of the only pixel in the bitmap's byte order, blue first, which is
    // also the order of Pixel.
    for (int c = 0; c < 3; ++c)
        b.ScanLine(0)[c] = static_cast<std::uint8_t>(p[c]);
    return b;
}

Pixel PixelOf(const TBitmap& b, int x = 0, int y = 0)
{
    // Steps 3 bytes per pixel, so it reads correctly only from 24-bit bitmaps.
    const std::uint8_t* p = b.ScanLine(y) + x * 3;
    return {p[0], p[1], p[2]};
}

int Clamp(int v) { return std::clamp(v, 0, 255); }

TEST(AdjustColors, OffsetsAndBrightnessAreAddedAndClamped)
{
    struct Case {
        Pixel in;
        int blue, green, red, brightness;
        Pixel out;
    };
    // In the first case, brightness 50 lifts 10, 220, 128 to 60, 270, 178, and green clamps to
    // 255. In the second, red's +255 and brightness -255 cancel to 128, while blue and green drop
    // below 0 and clamp. The fourth case shows that offsets beyond 255 either way still clamp.
    const Case cases[] = {
        {{10, 220, 128}, 0, 0, 0, 50, {60, 255, 178}},
        {{10, 220, 128}, 0, 0, 255, -255, {0, 0, 128}},
        {{200, 100, 0}, -100, 10, 5, 0, {100, 110, 5}},
        {{0, 255, 1}, 300, -300, 0, 0, {255, 0, 1}},
        {{7, 8, 9}, 0, 0, 0, 0, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        const TBitmap src = OnePixel(c.in);
        TBitmap dst(1, 1);
        AdjustColors(dst, src, c.blue, c.green, c.red, c.brightness);
        EXPECT_EQ(PixelOf(dst), c.out);
    }
}

TEST(AdjustColors, EveryByteOfALargePictureFollowsTheFormula)
{
    // Odd width: rows end in the middle of a vector and are padded.
    const TBitmap src = RandomBitmap(1001, 503, 11);
    for (auto [b, g, r, br] : {std::array<int, 4>{-40, 90, 3, 17}, {255, -255, 0, -1}, {0, 0, 0, 0}}) {
        TBitmap dst(src.Width(), src.Height());
        AdjustColors(dst, src, b, g, r, br);
        // Brightness is added to every channel, so each channel's total offset is its own offset
        // plus brightness. The bytes of a row repeat blue, green, red, hence i % 3.
        const int off[3] = {b + br, g + br, r + br};
        for (int y = 0; y < src.Height(); ++y)
            for (int i = 0; i < src.Width() * 3; ++i)
                ASSERT_EQ(dst.ScanLine(y)[i], Clamp(src.ScanLine(y)[i] + off[i % 3])) << y << "," << i;
    }
}

TEST(ImageProcess, PlainAndVectorPathsAgree)
{
    const TBitmap src = RandomBitmap(517, 301, 21);
    TBitmap colours[2], contrast[2];
    for (int plain = 0; plain < 2; ++plain) {
        // Index 0 runs with the vector code on and index 1 with the plain code.
        SetPixelVectorsEnabled(plain == 0);
        colours[plain] = TBitmap(src.Width(), src.Height());
        AdjustColors(colours[plain], src, 70, -130, 255, -20);
        // AdjustContrast takes its source by non-const reference and may convert it, so each pass
        // works on a copy.
        TBitmap s = src;
        AdjustContrast(contrast[plain], s, -77, true, true, true);
    }
    // Restores the default so that later tests use the vector code.
    SetPixelVectorsEnabled(true);
    EXPECT_TRUE(SamePixels(colours[0], colours[1]));
    EXPECT_TRUE(SamePixels(contrast[0], contrast[1]));
}

TEST(AdjustColors, RefusesBitmapsItCannotWrite)
{
    const TBitmap src = RandomBitmap(4, 4, 1);
    TBitmap small(3, 4);
    TBitmap wrongFormat(4, 4, TPixelFormat::pf32bit);
    // A destination smaller than the source, a destination that is not 24-bit, and a source that
    // is not 24-bit each throw.
    EXPECT_THROW(AdjustColors(small, src, 1, 1, 1, 1), EBitmapError);
    EXPECT_THROW(AdjustColors(wrongFormat, src, 1, 1, 1, 1), EBitmapError);
    TBitmap dst(4, 4);
    EXPECT_THROW(AdjustColors(dst, TBitmap(4, 4, TPixelFormat::pf8bit), 1, 1, 1, 1), EBitmapError);
}

TEST(ContrastTable, KnownEntries)
{
    struct Case {
        int amount, in, out;
    };
    // Every amount keeps 128 at 128. At 255 values far from the middle reach 0 or 255, at -255
    // every value folds into 127..129, and amount 0 changes nothing.
    const Case cases[] = {
        {255, 0, 0},    {255, 64, 1},    {255, 100, 73}, {255, 128, 128}, {255, 192, 255}, {255, 255, 255},
        {-255, 0, 127}, {-255, 255, 129}, {-255, 128, 128}, {-128, 0, 64},  {-128, 255, 192}, {0, 77, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContrastTable(c.amount)[c.in], c.out) << "amount " << c.amount << " in " << c.in;
}

TEST(AdjustContrast, EveryAmountMatchesItsTableForEveryValue)
{
    // All 256 values in every channel position, several times over so the
    // vector paths and the scalar tail both see them.
    TBitmap src(259, 3);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 259 * 3; ++i)
            src.ScanLine(y)[i] = static_cast<std::uint8_t>(i + y * 85);
    for (int amount = -255; amount <= 255; ++amount) {
        const auto table = ContrastTable(amount);
        // The destination starts empty; AdjustContrast sizes it to the source, which the next two
        // lines check.
        TBitmap dst;
        TBitmap s = src;
        AdjustContrast(dst, s, amount, true, true, true);
        ASSERT_EQ(dst.Width(), 259);
        ASSERT_EQ(dst.Height(), 3);
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 259 * 3; ++i)
                ASSERT_EQ(dst.ScanLine(y)[i], table[src.ScanLine(y)[i]]) << "amount " << amount;
    }
}

TEST(AdjustContrast, InPlaceAndSingleChannels)
{
    const TBitmap src = RandomBitmap(333, 200, 4);
    const auto table = ContrastTable(100);

    TBitmap inPlace = src;
    // Passing the same bitmap as source and destination must give the same pixels as separate
    // bitmaps.
    AdjustContrast(inPlace, inPlace, 100, true, true, true);
    TBitmap s = src, separate;
    AdjustContrast(separate, s, 100, true, true, true);
    EXPECT_TRUE(SamePixels(inPlace, separate));

    TBitmap redOnly = src;
    // The three flags choose channels. With only the first flag set, only byte 2 (red) changes, so
    // the first flag is red.
    AdjustContrast(redOnly, redOnly, 100, true, false, false);
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            const Pixel in = PixelOf(src, x, y);
            ASSERT_EQ(PixelOf(redOnly, x, y), (Pixel{in[0], in[1], table[in[2]]}));
        }
}

TEST(AdjustContrast, ConvertsItsBitmapsTo24Bit)
{
    TBitmap src(5, 2, TPixelFormat::pf32bit);
    TBitmap dst(1, 1, TPixelFormat::pf8bit);
    // Both bitmaps are converted, and the destination takes the source's size whatever its own
    // size was.
    AdjustContrast(dst, src, 10, true, true, true);
    EXPECT_EQ(src.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(dst.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(dst.Width(), 5);
    EXPECT_EQ(dst.Height(), 2);
}

TEST(ApplyAdjustments, ColoursFirstThenContrast)
{
    const TBitmap picture = RandomBitmap(64, 48, 9);
    struct Case {
        TAdjustValues v;
    };
    const TAdjustValues cases[] = {
        {0, 0, 0, 0, 80},      // contrast only
        {10, -20, 30, 0, 0},   // colours only
        {0, 0, 0, -40, 0},     // brightness only
        {10, -20, 30, 5, -90}, // everything
    };
    for (const TAdjustValues& v : cases) {
        const TBitmap out = ApplyAdjustments(picture, v);
        const auto table = ContrastTable(v.Contrast);
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                const Pixel in = PixelOf(picture, x, y);
                // Contrast is looked up after the colour sum is clamped. For example, a byte
                // pushed past 255 becomes 255 before it goes through the table.
                const Pixel expected{table[Clamp(in[0] + v.Blue + v.Brightness)],
                                     table[Clamp(in[1] + v.Green + v.Brightness)],
                                     table[Clamp(in[2] + v.Red + v.Brightness)]};
                ASSERT_EQ(PixelOf(out, x, y), expected);
            }
    }
}

TEST(ApplyAdjustments, AllZeroChangesNothing)
{
    const TBitmap picture = RandomBitmap(31, 7, 2);
    EXPECT_TRUE(TAdjustValues{}.AllZero());
    EXPECT_FALSE((TAdjustValues{0, 0, 0, 0, 1}.AllZero()));
    // Empty values must return pixels equal to the input.
    EXPECT_TRUE(SamePixels(ApplyAdjustments(picture, {}), picture));
}

} // namespace
