/*
 * Checks that FocusAidLayout places the meter (shown with the focus aid), the histogram (shown
 * with the exposure aid) and the loupe on a surface, shrinking or dropping parts that do not fit,
 * and that MeterFill scales a value so that its best lands on kBestMarkAt.
 */
#include "capture/FocusAidLayout.h"

#include <gtest/gtest.h>

namespace {

// One surface size and set of aids, with the rectangles expected as Left, Top, Width, Height; an
// empty rectangle in Want means that part is not drawn.
struct TLayoutCase {
    const char* Name;
    int Width, Height;
    bool Focus, Exposure;
    int LoupeSide;
    TFocusAidLayout Want;
};

// With 8-pixel margins on 800 x 600, the meter sits bottom left (562 = 600 - 8 - 30), the
// histogram bottom right (664 = 800 - 8 - 128) and the loupe top right (632 = 800 - 8 - 160).
const TLayoutCase kLayouts[] = {
    {"everything on a large surface", 800, 600, true, true, 160,
     {{8, 562, 220, 30}, {664, 528, 128, 64}, {632, 8, 160, 160}}},
    {"focus only", 800, 600, true, false, 160, {{8, 562, 220, 30}, {}, {632, 8, 160, 160}}},
    {"exposure only", 800, 600, false, true, 160, {{}, {664, 528, 128, 64}, {}}},
    {"no loupe", 800, 600, true, true, 0, {{8, 562, 220, 30}, {664, 528, 128, 64}, {}}},
    {"too narrow side by side: histogram above the meter", 300, 400, true, true, 160,
     {{8, 362, 220, 30}, {8, 290, 128, 64}, {150, 8, 142, 142}}},
    {"a short surface shrinks the loupe", 640, 200, true, true, 160,
     {{8, 162, 220, 30}, {504, 128, 128, 64}, {540, 8, 92, 92}}},
    {"too small for anything but the meter", 160, 60, true, true, 160, {{8, 22, 144, 30}, {}, {}}},
    {"too small for anything", 60, 20, true, true, 160, {}},
};

TEST(FocusAidLayout, PartsFitWithoutOverlapping)
{
    for (const TLayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.Name);
        const TFocusAidLayout l = FocusAidLayout(c.Width, c.Height, c.Focus, c.Exposure, c.LoupeSide);
        EXPECT_EQ(l.Meter, c.Want.Meter);
        EXPECT_EQ(l.Histogram, c.Want.Histogram);
        EXPECT_EQ(l.Loupe, c.Want.Loupe);
    }
}

TEST(FocusAidLayout, MeterFillPutsTheBestAtItsMark)
{
    struct TCase {
        double Value, Best, Fill;
    };
    // Value equal to best fills to the mark and half of it fills half as far; a best of 0 gives 0,
    // and results outside the bar are clamped to 0 or 1.
    const TCase cases[] = {
        {100, 100, kBestMarkAt}, {50, 100, kBestMarkAt / 2}, {0, 100, 0}, {10, 0, 0}, {300, 100, 1}, {-5, 100, 0},
    };
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(MeterFill(c.Value, c.Best), c.Fill) << c.Value << " of " << c.Best;
}

} // namespace
