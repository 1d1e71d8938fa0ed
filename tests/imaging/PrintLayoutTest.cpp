/*
 * Checks the dot arithmetic behind printing: DotsPerMillimetre turns a resolution into whole dots
 * per millimetre. PictureRect places a picture on a page given in dots, using margins and custom
 * sizes in millimetres, an optional band of dots above the picture, and the own-size, fit-to-page
 * and custom-size modes. Small helpers return changed copies of a TPrintLayout, so each case reads
 * as a chain of adjustments to a base page. Each expected TPrintRect is left, top, right, bottom
 * in dots.
 */
#include "imaging/PrintLayout.h"

#include <gtest/gtest.h>

#include <climits>

TEST(PrintLayout, DotsPerMillimetreRoundToNearest)
{
    // Each resolution is divided by 25.4 mm per inch and rounded to the nearest whole dot: 300 /
    // 25.4 = 11.81 gives 12, 1200 / 25.4 = 47.24 gives 47, 72 / 25.4 = 2.83 gives 3, and 0 dpi
    // gives 0.
    const struct { int dpi, dots; } cases[] = {{300, 12}, {600, 24}, {1200, 47}, {72, 3}, {96, 4}, {360, 14}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DotsPerMillimetre(c.dpi), c.dots) << c.dpi << " dpi";
}

namespace {

// Builds a page in dots with the same dots per mm on both axes and one margin, in mm, on all four
// sides; the helpers below take the layout by value, so chaining them never alters the base pages.
TPrintLayout Page(int pageWidth, int pageHeight, int dotsPerMm, int margin)
{
    TPrintLayout l;
    l.PageWidth = pageWidth;
    l.PageHeight = pageHeight;
    l.DotsPerMmX = l.DotsPerMmY = dotsPerMm;
    l.MarginLeft = l.MarginTop = l.MarginRight = l.MarginBottom = margin;
    return l;
}

TPrintLayout WithPicture(TPrintLayout l, int width, int height)
{
    l.PictureWidth = width;
    l.PictureHeight = height;
    return l;
}

TPrintLayout Fit(TPrintLayout l)
{
    l.FitToPage = true;
    return l;
}

TPrintLayout WithBand(TPrintLayout l, int band)
{
    l.Band = band;
    return l;
}

TPrintLayout Custom(TPrintLayout l, int widthMm, int heightMm)
{
    l.CustomSize = true;
    l.PrintWidth = widthMm;
    l.PrintHeight = heightMm;
    return l;
}

} // namespace

TEST(PrintLayout, PictureRectangleCases)
{
    // 600 dpi, 10 mm margins: 240 dots each side; 4500 x 6400 dots inside them.
    const TPrintLayout a4At600 = Page(4500 + 480, 6400 + 480, 24, 10);
    const TPrintLayout bare = Page(4800, 6600, 24, 0);
    // Right and bottom lie one past the picture, so 240 + 1600 = 1840. A 5000 x 1000 picture
    // scaled by 4500 / 5000 becomes 4500 x 900. A 1000 x 6500 picture below a 200-dot band has
    // 6400 dots left, so its width is 1000 * 6400 / 6500 = 984.6, giving 985. Custom 100 x 50 mm
    // at 12 dots/mm is 1200 x 600 dots whatever the page or picture.
    const struct {
        const char* what;
        TPrintLayout layout;
        TPrintRect rect;
    } cases[] = {
        {"own size at (Left, Top)", WithPicture(a4At600, 1600, 1200), {240, 240, 1840, 1440}},
        {"own size exactly filling the area", WithPicture(a4At600, 4500, 6400), {240, 240, 4740, 6640}},
        {"own size one dot too wide is fitted", WithPicture(a4At600, 4501, 100), {240, 240, 4740, 240 + 100}},
        {"own size too large: fitted by width", WithPicture(a4At600, 5000, 1000), {240, 240, 4740, 1140}},
        {"own size too large: fitted by height", WithPicture(a4At600, 1000, 8000), {240, 240, 240 + 800, 6640}},
        {"fit, no margins, wide picture", Fit(WithPicture(bare, 2048, 1536)), {0, 0, 4800, 3600}},
        {"fit, no margins, tall picture", Fit(WithPicture(bare, 1000, 2000)), {0, 0, 3300, 6600}},
        {"fit enlarges a small picture", Fit(WithPicture(a4At600, 160, 120)), {240, 240, 4740, 240 + 3375}},
        // Ratio 0.74 lies between 4800/6600 and 4800/6400: as wide as the
        // area, and 86 dots into the bottom margin.
        {"fit with band, ratio between the area ratios", Fit(WithBand(WithPicture(bare, 740, 1000), 200)),
            {0, 200, 4800, 200 + 6486}},
        {"fit with band, tall picture uses the height below the band",
            Fit(WithBand(WithPicture(bare, 500, 1000), 200)), {0, 200, 3200, 6600}},
        {"own size pushed out by the band is fitted", WithBand(WithPicture(bare, 1000, 6500), 200),
            {0, 200, 985, 6600}},
        {"own size below the band", WithBand(WithPicture(a4At600, 1600, 1200), 150), {240, 390, 1840, 1590}},
        {"custom 100 x 50 mm at 12 dots/mm", Custom(WithPicture(Page(2480, 3508, 12, 0), 1600, 1600), 100, 50),
            {0, 0, 1200, 600}},
        {"custom size starts at the margins and below the band",
            Custom(WithBand(WithPicture(Page(2480, 3508, 12, 5), 20, 10), 90), 100, 50), {60, 150, 1260, 750}},
        {"custom size ignores the page", Custom(WithPicture(Page(100, 100, 12, 0), 20, 10), 100, 50),
            {0, 0, 1200, 600}},
        // 9 / 2 = 4.5 goes down to 4, 11 / 2 = 5.5 up to 6.
        {"halves round to even (down)", Fit(WithPicture(Page(9, 100, 1, 0), 2, 1)), {0, 0, 9, 4}},
        {"halves round to even (up)", Fit(WithPicture(Page(11, 100, 1, 0), 2, 1)), {0, 0, 11, 6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureRect(c.layout), c.rect) << c.what;
}

TEST(PrintLayout, NoRoomGivesAnEmptyRectangle)
{
    // Each case leaves no room: 50 mm margins at 24 dots/mm take 2400 dots of a 2000-dot width,
    // 100 mm margins take exactly 4800 of 4800, and a 6600-dot band covers the whole page height.
    const struct {
        const char* what;
        TPrintLayout layout;
    } cases[] = {
        {"margins wider than the page", WithPicture(Page(2000, 3000, 24, 50), 100, 100)},
        {"margins exactly the page height", Fit(WithPicture(Page(4800, 4800, 24, 100), 100, 100))},
        {"band fills the area", Fit(WithBand(WithPicture(Page(4800, 6600, 24, 0), 100, 1000), 6600))},
        {"custom size of zero", Custom(WithPicture(Page(4800, 6600, 24, 0), 100, 100), 0, 50)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(PictureRect(c.layout).Empty()) << c.what;
}

TEST(PrintLayout, HugeStoredSizesSaturate)
{
    // INT_MAX mm times 24 dots/mm would overflow int; the edges clamp to INT_MAX instead, so the
    // rectangle still counts as non-empty.
    const TPrintRect r = PictureRect(Custom(WithPicture(Page(4800, 6600, 24, 0), 10, 10), INT_MAX, INT_MAX));
    EXPECT_EQ(r.Right, INT_MAX);
    EXPECT_EQ(r.Bottom, INT_MAX);
    EXPECT_FALSE(r.Empty());
}
