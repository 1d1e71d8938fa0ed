/*
 * Checks that Loupe enlarges the part of a frame that a region covers by repeating each source
 * pixel Factor times in both directions, for 3- and 4-byte pixels. The region is clipped to the
 * frame first, so the picture's size comes from the clipped rectangle. A region wholly outside the
 * frame gives an empty picture, and magnifications other than 2 and 4, a negative height or a view
 * without pixels throw.
 */
#include "FrameTestUtil.h"
#include "imaging/Loupe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Every pixel its own colour: blue = x, green = y, red = 7.
TTestFrame Numbered(int w, int h, int bpp)
{
    // Columns and rows stay below 256 in these tests, so the casts to one byte keep each pixel's
    // coordinates exact.
    TTestFrame f(w, h, bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.Set(x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7);
    return f;
}

struct TLoupeCase {
    TPixelRect Region;
    int Factor;
    TPixelRect Shown; // the part of the frame that is enlarged
};

// For {-3, 4, 5, 5} the columns -3..1 clip to 0..1 and the rows 4..8 clip to 4..5, so 2 x 2 pixels
// remain and factor 2 gives a 4 x 4 picture.
const TLoupeCase kLoupe[] = {
    {{2, 1, 3, 2}, 2, {2, 1, 3, 2}},
    {{0, 0, 10, 6}, 4, {0, 0, 10, 6}},
    {{-3, 4, 5, 5}, 2, {0, 4, 2, 2}},
    {{8, -1, 4, 3}, 4, {8, 0, 2, 2}},
};

TEST(Loupe, RepeatsEachPixelOfTheRegion)
{
    for (int bpp : {3, 4})
        for (const TLoupeCase& c : kLoupe) {
            SCOPED_TRACE(testing::Message() << c.Region.Left << "," << c.Region.Top << " x" << c.Factor << " bpp " << bpp);
            const TTestFrame f = Numbered(10, 6, bpp);
            const TFrameImage z = Loupe(f.View(), c.Region, c.Factor);
            ASSERT_EQ(z.Width, c.Shown.Width * c.Factor);
            ASSERT_EQ(z.Height, c.Shown.Height * c.Factor);
            ASSERT_EQ(z.BytesPerPixel, bpp);
            // The picture is packed without row padding: each row is exactly Width * bpp bytes.
            ASSERT_EQ(z.Pixels.size(), static_cast<std::size_t>(z.Width) * z.Height * bpp);
            for (int y = 0; y < z.Height; ++y)
                for (int x = 0; x < z.Width; ++x) {
                    const std::uint8_t* p = z.Pixels.data() + (static_cast<std::size_t>(y) * z.Width + x) * bpp;
                    // Output column x comes from source column Shown.Left + x / Factor; with
                    // factor 4, columns 0..3 all repeat the first shown column.
                    ASSERT_EQ(p[0], c.Shown.Left + x / c.Factor) << x << "," << y;
                    ASSERT_EQ(p[1], c.Shown.Top + y / c.Factor) << x << "," << y;
                    ASSERT_EQ(p[2], 7);
                }
        }
}

TEST(Loupe, NothingInTheFrameGivesAnEmptyPicture)
{
    const TTestFrame f = Numbered(10, 6, 4);
    // Column 10 is the first one past a 10-wide frame, so nothing of the region is inside it.
    const TFrameImage z = Loupe(f.View(), {10, 0, 4, 4}, 2);
    EXPECT_EQ(z.Width, 0);
    EXPECT_EQ(z.Height, 0);
    EXPECT_TRUE(z.Pixels.empty());
}

TEST(Loupe, RefusesOtherMagnificationsAndBadRegions)
{
    const TTestFrame f = Numbered(10, 6, 4);
    for (int factor : {0, 1, 3, 8, -2})
        EXPECT_THROW(Loupe(f.View(), {0, 0, 2, 2}, factor), Exception) << factor;
    EXPECT_THROW(Loupe(f.View(), {0, 0, 2, -2}, 2), Exception);
    EXPECT_THROW(Loupe({nullptr, 10, 6, 40, 4}, {0, 0, 2, 2}, 2), Exception);
}

} // namespace
