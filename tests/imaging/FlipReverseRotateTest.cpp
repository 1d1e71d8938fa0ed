/*
 * Checks the 24-bit flip, mirror and quarter-turn operations against a pixel-by-pixel reference
 * built in the test, over sizes from one pixel up to pictures split over threads. Each test takes
 * a seeded random bitmap, runs FlipReverse or Rotate90 and compares the result with SamePixels.
 * Further tests cover inverse pairs, the single-thread and non-vector paths, the errors raised for
 * refused formats and angles, and the progress calls recorded by a TRecordingSink.
 * SetPixelThreadCount and SetPixelVectorsEnabled change process-wide settings, so the test that
 * changes them sets them again before it ends.
 */
#include "imaging/FlipReverseRotateLibrary.h"
#include "PixelTestUtil.h"
#include "imaging/PixelThreads.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Reads the three bytes of pixel (x, y), assuming 3 bytes a pixel, with no bounds check.
std::array<std::uint8_t, 3> At(const TBitmap& b, int x, int y)
{
    const std::uint8_t* p = b.ScanLine(y) + x * 3;
    return {p[0], p[1], p[2]};
}

// The mapping each operation must perform, written pixel by pixel.
TBitmap Expected(const TBitmap& src, int quarters, bool flip, bool reverse)
{
    const int w = src.Width(), h = src.Height();
    // Odd quarter counts swap the sides: a 5 x 7 source turned once gives a 7 x 5 result.
    const bool swap = quarters % 2 == 1;
    TBitmap out(swap ? h : w, swap ? w : h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int dx = x, dy = y;
            switch (quarters) {
            // Quarter turn: column x lands in row w-1-x and row y becomes column y, so in a
            // 640-wide picture the top-right pixel (639, 0) goes to (0, 0).
            case 1: dx = y; dy = w - 1 - x; break;
            case 2: dx = w - 1 - x; dy = h - 1 - y; break;
            // Three quarters: row y becomes column h-1-y and column x becomes row x, so in a 640 x
            // 480 picture the top-left pixel lands at (479, 0).
            case 3: dx = h - 1 - y; dy = x; break;
            // Flip and reverse are honoured only with no turn; reverse mirrors the columns and
            // flip mirrors the rows.
            default:
                dx = reverse ? w - 1 - x : x;
                dy = flip ? h - 1 - y : y;
            }
            std::memcpy(out.ScanLine(dy) + dx * 3, src.ScanLine(y) + x * 3, 3);
        }
    return out;
}

struct Size {
    int w, h;
};

// Odd widths exercise the row padding and the scalar tails of the vector paths;
// the large one is split over threads.
const Size kSizes[] = {{1, 1}, {2, 1}, {1, 3}, {5, 7}, {6, 2}, {7, 5}, {33, 17}, {640, 480}, {1001, 700}};

class FlipRotateSizes : public ::testing::TestWithParam<Size> {};

TEST_P(FlipRotateSizes, EveryOperationMovesEveryPixelExactly)
{
    const Size s = GetParam();
    // The seed depends on the size, so each size gets a different picture while every run stays
    // repeatable.
    const TBitmap src = RandomBitmap(s.w, s.h, 7u + s.w * 31u + s.h);
    for (int flags = 0; flags < 4; ++flags) {
        // The four flag values cover no change, flip only, reverse only and both.
        const bool flip = flags & 1, reverse = flags & 2;
        EXPECT_TRUE(SamePixels(FlipReverse(flip, reverse, src), Expected(src, 0, flip, reverse)))
            << "flip " << flip << " reverse " << reverse;
    }
    // Angles past 360 are reduced by whole turns: 450 must match the 90-degree reference, since
    // (450 / 90) % 4 is 1.
    for (int angle : {0, 90, 180, 270, 360, 450, 540, 630, 720}) {
        const TBitmap turned = Rotate90(angle, src);
        EXPECT_TRUE(SamePixels(turned, Expected(src, (angle / 90) % 4, false, false))) << "angle " << angle;
    }
}

TEST_P(FlipRotateSizes, InverseOperationsRestoreThePicture)
{
    const Size s = GetParam();
    const TBitmap src = RandomBitmap(s.w, s.h, 99u + s.w);
    EXPECT_TRUE(SamePixels(FlipReverse(true, false, FlipReverse(true, false, src)), src));
    EXPECT_TRUE(SamePixels(FlipReverse(false, true, FlipReverse(false, true, src)), src));
    EXPECT_TRUE(SamePixels(Rotate90(270, Rotate90(90, src)), src));
    // Mirroring rows and columns together must equal a half turn.
    EXPECT_TRUE(SamePixels(FlipReverse(true, true, src), Rotate90(180, src)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FlipRotateSizes, ::testing::ValuesIn(kSizes),
    [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

TEST(FlipRotate, SourceIsUnchangedAndEveryPathGivesTheSameResult)
{
    const TBitmap src = RandomBitmap(997, 613, 5);
    // Kept to show that neither call below changes the source.
    const TBitmap copy = src;
    const TBitmap left = Rotate90(90, src);
    const TBitmap mirrored = FlipReverse(false, true, src);
    EXPECT_TRUE(SamePixels(src, copy));

    // Results from the default setup are the reference for the single-thread run and the run
    // without vectors.
    SetPixelThreadCount(1);
    EXPECT_TRUE(SamePixels(Rotate90(90, src), left));
    EXPECT_TRUE(SamePixels(FlipReverse(false, true, src), mirrored));
    SetPixelThreadCount(0);
    // Without the vector paths the mirror must come out the same; the paths are switched back on
    // so later tests see the usual setting.
    SetPixelVectorsEnabled(false);
    EXPECT_TRUE(SamePixels(FlipReverse(false, true, src), mirrored));
    SetPixelVectorsEnabled(true);
}

TEST(FlipRotate, CornersOfA640x480PictureLandWhereTheCommandsSay)
{
    TBitmap src(640, 480);
    // Marker bytes in two corners of an otherwise blank picture; only these two pixels are checked
    // after the turns.
    std::memcpy(src.ScanLine(0) + 639 * 3, "\x01\x02\x03", 3); // top-right
    std::memcpy(src.ScanLine(0), "\x04\x05\x06", 3);           // top-left

    const TBitmap left = Rotate90(90, src);
    EXPECT_EQ(left.Width(), 480);
    EXPECT_EQ(left.Height(), 640);
    EXPECT_EQ(At(left, 0, 0), (std::array<std::uint8_t, 3>{1, 2, 3}));

    const TBitmap right = Rotate90(270, src);
    EXPECT_EQ(right.Width(), 480);
    EXPECT_EQ(right.Height(), 640);
    EXPECT_EQ(At(right, 479, 0), (std::array<std::uint8_t, 3>{4, 5, 6}));
}

TEST(FlipRotate, RefusedInputRaisesBeforeAnyProgress)
{
    struct Case {
        TPixelFormat format;
        int angle;
        bool rotate;
        const char* message;
    };
    const Case cases[] = {
        {TPixelFormat::pf8bit, 0, false, "Can Flip/Reverse only 24-bit bitmap"},
        {TPixelFormat::pf32bit, 0, false, "Can Flip/Reverse only 24-bit bitmap"},
        {TPixelFormat::pf8bit, 90, true, "Can Rotate90 only 24-bit bitmap"},
        {TPixelFormat::pf32bit, 90, true, "Can Rotate90 only 24-bit bitmap"},
        {TPixelFormat::pf24bit, 45, true, "Rotate90:  Angle not positive multiple of 90 degrees"},
        {TPixelFormat::pf24bit, -90, true, "Rotate90:  Angle not positive multiple of 90 degrees"},
        {TPixelFormat::pf24bit, 91, true, "Rotate90:  Angle not positive multiple of 90 degrees"},
    };
    for (const Case& c : cases) {
        const TBitmap src(4, 3, c.format);
        TRecordingSink sink;
        try {
            if (c.rotate)
                Rotate90(c.angle, src, &sink);
            else
                FlipReverse(true, false, src, &sink);
            // Reached only if the call returned instead of throwing.
            ADD_FAILURE() << "no error for angle " << c.angle;
        } catch (const EBitmapError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A refused call must not have reported any progress.
        EXPECT_TRUE(sink.calls.empty());
    }
}

TEST(FlipRotate, ProgressCountsSourceRows)
{
    const TBitmap three = RandomBitmap(5, 3, 1);
    // Three rows report 33, 66 and 100 (row * 100 / 3 in integer division), then one closing {2,
    // 0} call.
    const std::vector<std::pair<int, int>> expected{{1, 33}, {1, 66}, {1, 100}, {2, 0}};
    for (int flags = 0; flags < 4; ++flags) {
        TRecordingSink sink;
        FlipReverse(flags & 1, flags & 2, three, &sink);
        EXPECT_EQ(sink.calls, expected);
    }
    for (int angle : {0, 90, 270}) {
        TRecordingSink sink;
        Rotate90(angle, three, &sink);
        EXPECT_EQ(sink.calls, expected) << angle;
    }
    // The half turn only reports that it has finished.
    TRecordingSink half;
    Rotate90(180, three, &half);
    EXPECT_EQ(half.calls, (std::vector<std::pair<int, int>>{{2, 0}}));
}

TEST(FlipRotate, ProgressOfALargeThreadedTurnIsEveryRowInOrder)
{
    const TBitmap src = RandomBitmap(1500, 1000, 3);
    for (int angle : {90, 270}) {
        TRecordingSink sink;
        Rotate90(angle, src, &sink);
        const auto p = sink.Percents();
        ASSERT_EQ(p.size(), 1000u);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(p[i], (i + 1) * 100 / 1000);
        EXPECT_EQ(sink.calls.back(), std::make_pair(2, 0));
    }
}

} // namespace
