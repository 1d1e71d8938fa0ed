#include "app/ViewLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TLayoutCase {
    const char* Name;
    int PicW, PicH, BoxW, BoxH;
    bool Fit;
    double Zoom;
    TViewLayout Expected;
    int Percent;
};

class ViewLayoutCases : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(ViewLayoutCases, PlacesAndScalesThePicture)
{
    const TLayoutCase& c = GetParam();
    const TViewLayout v = ComputeViewLayout(c.PicW, c.PicH, c.BoxW, c.BoxH, c.Fit, c.Zoom);
    EXPECT_EQ(v.Left, c.Expected.Left);
    EXPECT_EQ(v.Top, c.Expected.Top);
    EXPECT_EQ(v.Width, c.Expected.Width);
    EXPECT_EQ(v.Height, c.Expected.Height);
    EXPECT_DOUBLE_EQ(v.ZoomFactor, c.Expected.ZoomFactor);
    EXPECT_EQ(ZoomPercent(v.Width, c.PicW), c.Percent);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ViewLayoutCases,
    ::testing::Values(
        // A small picture is never enlarged in fit mode, and is centred.
        TLayoutCase{"SmallFit", 640, 480, 1000, 800, true, 0.3, {180, 160, 640, 480, 1.0}, 100},
        // Box aspect 1.25 below the picture's 1.3333: full width, centred vertically.
        TLayoutCase{"WideFit", 2048, 1536, 1000, 800, true, 1.0, {0, 25, 1000, 750, 1000.0 / 2048}, 49},
        // A tall picture fills the height and is centred horizontally.
        TLayoutCase{"TallFit", 1000, 2000, 1000, 800, true, 1.0, {300, 0, 400, 800, 0.4}, 40},
        // Equal in one dimension counts as not smaller: it is fitted.
        TLayoutCase{"EdgeFit", 1000, 500, 1000, 800, true, 1.0, {0, 150, 1000, 500, 1.0}, 100},
        TLayoutCase{"Zoomed", 300, 200, 1000, 800, false, 2.0, {200, 200, 600, 400, 2.0}, 200},
        // Larger than the box: at the origin, scrolled.
        TLayoutCase{"Overflow", 2000, 1500, 1000, 800, false, 1.0, {0, 0, 2000, 1500, 1.0}, 100},
        // Halves go to the even neighbour: 5 * 0.5 = 2.5 -> 2, 7 * 0.5 = 3.5 -> 4.
        TLayoutCase{"HalvesToEven", 5, 7, 100, 100, false, 0.5, {49, 48, 2, 4, 0.5}, 40},
        // A long strip zoomed far stays within the view's limit.
        TLayoutCase{"HugeZoom", 300000, 10, 1000, 800, false, 1000.0,
                    {0, 0, MaxViewExtent, 8948, double(MaxViewExtent) / 300000}, 89478},
        // An empty picture shows nothing and keeps the zoom.
        TLayoutCase{"EmptyInNoBox", 0, 0, 0, 0, true, 1.5, {0, 0, 0, 0, 1.5}, 0}),
    [](const ::testing::TestParamInfo<TLayoutCase>& info) { return std::string(info.param.Name); });

TEST(ViewLayout, RoundEvenSendsHalvesToTheEvenNeighbour)
{
    EXPECT_EQ(RoundEven(0.5), 0);
    EXPECT_EQ(RoundEven(1.5), 2);
    EXPECT_EQ(RoundEven(2.5), 2);
    EXPECT_EQ(RoundEven(-0.5), 0);
    EXPECT_EQ(RoundEven(2.4999), 2);
    EXPECT_EQ(RoundEven(1e12), INT32_MAX);
    EXPECT_EQ(RoundEven(std::nan("")), INT32_MIN);
}

TEST(ViewLayout, ThumbnailFitsNinetyByHundredTwenty)
{
    EXPECT_EQ(ThumbnailSize(90, 120), (TSize{90, 120}));
    EXPECT_EQ(ThumbnailSize(100, 200), (TSize{60, 120}));
    EXPECT_EQ(ThumbnailSize(200, 100), (TSize{90, 45}));
    EXPECT_EQ(ThumbnailSize(6000, 4000), (TSize{90, 60}));
    EXPECT_EQ(ThumbnailSize(1, 1), (TSize{90, 90}));
    // A sliver keeps at least one pixel.
    EXPECT_EQ(ThumbnailSize(10000, 1), (TSize{90, 1}));
    EXPECT_EQ(ThumbnailSize(0, 0), (TSize{0, 0}));
}

TEST(ViewLayout, SelectionMapsToPicturePixels)
{
    // 2000 x 1500 shown at 500 x 375.
    EXPECT_EQ(MapSelectionToPicture({100, 100, 200, 150}, 2000, 1500, 500, 375), (TIntRect{400, 400, 800, 600}));
    // The drag direction does not matter.
    EXPECT_EQ(MapSelectionToPicture({200, 150, 100, 100}, 2000, 1500, 500, 375), (TIntRect{400, 400, 800, 600}));
    // The whole image is the whole picture.
    EXPECT_EQ(MapSelectionToPicture({0, 0, 500, 375}, 2000, 1500, 500, 375), (TIntRect{0, 0, 2000, 1500}));
    // 3 pixels shown as 2: 1 * 1.5 = 1.5 -> 2 (even), 2 * 1.5 = 3.
    EXPECT_EQ(MapSelectionToPicture({1, 0, 2, 2}, 3, 3, 2, 2), (TIntRect{2, 0, 3, 3}));
    // Rounding to nothing and a click without a drag give nothing.
    EXPECT_TRUE(MapSelectionToPicture({0, 0, 1, 1}, 1, 1, 10, 10).Empty());
    EXPECT_TRUE(MapSelectionToPicture({5, 5, 5, 9}, 100, 100, 100, 100).Empty());
    // Outside the picture is cut at its edges.
    EXPECT_EQ(MapSelectionToPicture({-10, -10, 600, 500}, 2000, 1500, 500, 375), (TIntRect{0, 0, 2000, 1500}));
    EXPECT_TRUE(MapSelectionToPicture({1, 1, 2, 2}, 100, 100, 0, 0).Empty());
}

} // namespace

// The view's own rendering of the visible part.
#include "imaging/Bitmap.h"
#include "app/PictureView.h"

namespace {

TBitmap Ramp(int w, int h)
{
    TBitmap b(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = std::uint8_t(10 * x);      // blue
            p[1] = std::uint8_t(10 * y);      // green
            p[2] = std::uint8_t(x + y + 100); // red
        }
    return b;
}

QRgb At(const TBitmap& b, int x, int y)
{
    const std::uint8_t* p = b.ScanLine(y) + 3 * x;
    return qRgb(p[2], p[1], p[0]);
}

TEST(ViewRendering, OriginalSizeShowsThePixelsExactly)
{
    const TBitmap b = Ramp(7, 5);
    const QImage part = TPictureView::RenderPart(b, QSize(7, 5), QRect(2, 1, 4, 3));
    ASSERT_EQ(part.size(), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(part.pixel(x, y), At(b, x + 2, y + 1)) << x << "," << y;
}

TEST(ViewRendering, EnlargedPixelsAreRepeated)
{
    const TBitmap b = Ramp(4, 4);
    // Shown at 3x: screen pixels 3..5 belong to picture pixel 1.
    const QImage part = TPictureView::RenderPart(b, QSize(12, 12), QRect(3, 6, 3, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(part.pixel(x, y), At(b, 1, 2));
}

TEST(ViewRendering, ShrunkPixelsAreAveraged)
{
    const TBitmap b = Ramp(8, 8);
    // Shown at half size: each screen pixel is the mean of a 2 x 2 block.
    const QImage part = TPictureView::RenderPart(b, QSize(4, 4), QRect(0, 0, 4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int sum[3] = {};
            for (int k = 0; k < 4; ++k) {
                const QRgb c = At(b, 2 * x + (k & 1), 2 * y + (k >> 1));
                sum[0] += qRed(c);
                sum[1] += qGreen(c);
                sum[2] += qBlue(c);
            }
            EXPECT_EQ(part.pixel(x, y), qRgb((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4));
        }
}

} // namespace
