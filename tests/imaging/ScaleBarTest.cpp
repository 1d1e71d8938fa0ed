/*
 * Tests scale bars: choosing a length, placing the bar and its label in a corner, choosing ink
 * colour, and drawing them into a 24-bit picture. The pure tests check ScaleBarLength,
 * LayoutScaleBar and ScaleBarIsBlack with worked numbers. The BurnIn fixture first creates the
 * QApplication so the label can use fonts. It then scans drawn pixels for the bar's extent, and
 * finally prints a picture to PDF, rasterises it with pdftoppm and measures the bar on the page.
 */
#include "imaging/PixelSize.h"
#include "imaging/PrintPicture.h"
#include "imaging/ScaleBar.h"
#include "imaging/ScaleBarPainter.h"
#include "PrintTestSupport.h"

#include <QImage>
#include <QPrinter>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// A 24-bit bitmap with every byte set to level, so each pixel is an even grey.
TBitmap Flat(int width, int height, std::uint8_t level)
{
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
        std::memset(b.ScanLine(y), level, std::size_t(width) * 3);
    return b;
}

bool IsWhite(const TRGBQuad& p) { return p.Red > 200 && p.Green > 200 && p.Blue > 200; }
bool IsBlack(const TRGBQuad& p) { return p.Red < 50 && p.Green < 50 && p.Blue < 50; }

// The run of pixels matching `pred` in row y that contains x: first and one past last.
template <typename Pred>
std::pair<int, int> RunAt(int x, int y, int width, Pred pred)
{
    // Scans left from x while the pixel to the left matches and right from x while pixels match;
    // last is one past the run. If x itself fails, the run can end at x.
    int first = x, last = x;
    while (first > 0 && pred(first - 1, y))
        --first;
    while (last < width && pred(last, y))
        ++last;
    return {first, last};
}

TEST(ScaleBarLength, NearestOfTheOneTwoFiveSeriesToAFifthOfTheWidth)
{
    // The target is a fifth of the width in µm, rounded to the nearest 1-2-5 value. 0.65 µm/px x
    // 800 px is 520, giving 500; 3.3 x 200 = 660 gives 500; 1.0 x 300 = 300 gives 200. A
    // non-positive scale or width gives 0.
    const struct {
        double umpp;
        int width;
        double length;
    } cases[] = {
        {1.0, 1000, 200},   {0.65, 4000, 500}, {2.5, 1000, 500}, {1.0, 1500, 200},
        {3.3, 1000, 500},   {10, 3000, 5000},  {0.01, 640, 1},   {1.0, 350, 50}, // 70 is nearer 50 than 100
        {0, 1000, 0},       {1.0, 0, 0},       {-2, 1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ScaleBarLength(c.umpp, c.width), c.length) << c.umpp << " " << c.width;
}

TEST(LayoutScaleBar, BarSitsInTheChosenCornerWithItsLabelAbove)
{
    // 1000 x 800 at 1 µm/px: 200 px bar, margin 24, bar 8 high, 32 px font,
    // label box 42 high, gap 8.
    const struct {
        TScaleBarCorner corner;
        int barLeft, barTop, textTop;
    } cases[] = {
        {TScaleBarCorner::BottomRight, 776, 768, 718},
        {TScaleBarCorner::BottomLeft, 24, 768, 718},
        {TScaleBarCorner::TopRight, 776, 74, 24},
        {TScaleBarCorner::TopLeft, 24, 74, 24},
    };
    // For BottomRight, bar left is 1000 - 24 - 200 = 776, bar top is 800 - 24 - 8 = 768, and text
    // top is 768 - 8 - 42 = 718. Top corners put the text at 24 and the bar at 24 + 42 + 8 = 74.
    for (const auto& c : cases) {
        const TScaleBarLayout l = LayoutScaleBar(1000, 800, 1.0, c.corner);
        ASSERT_FALSE(l.Empty());
        EXPECT_EQ(l.Label, "200 µm");
        EXPECT_EQ(l.BarPixels, 200);
        EXPECT_EQ(l.Bar.Left, c.barLeft) << int(c.corner);
        EXPECT_EQ(l.Bar.Top, c.barTop) << int(c.corner);
        EXPECT_EQ(l.Bar.Width, 200);
        EXPECT_EQ(l.Bar.Height, 8);
        EXPECT_EQ(l.Text.Top, c.textTop) << int(c.corner);
        EXPECT_EQ(l.Text.Left, l.Bar.Left);
        EXPECT_EQ(l.Box.Top, l.Text.Top);
        EXPECT_EQ(l.Box.Bottom(), l.Bar.Bottom());
        EXPECT_EQ(l.FontPixels, 32);
    }
    EXPECT_EQ(LayoutScaleBar(4000, 3000, 0.65, TScaleBarCorner::TopLeft).Label, "500 µm");
    EXPECT_EQ(LayoutScaleBar(3000, 2000, 10, TScaleBarCorner::TopLeft).Label, "5 mm");
}

TEST(LayoutScaleBar, NothingWithoutAScaleOrRoom)
{
    // A 12-pixel-high picture cannot hold the margins, label and bar, so the layout is empty.
    EXPECT_TRUE(LayoutScaleBar(1000, 800, UnknownPixelSize, TScaleBarCorner::BottomRight).Empty());
    EXPECT_TRUE(LayoutScaleBar(1000, 12, 1.0, TScaleBarCorner::BottomRight).Empty());
    EXPECT_TRUE(LayoutScaleBar(0, 0, 1.0, TScaleBarCorner::BottomRight).Empty());
}

TEST(ScaleBarColour, AutoIsBlackOnLightAndWhiteOnDark)
{
    const TScaleBarRect box{10, 10, 20, 20};
    // Auto picks black on the light grey 220 and white on the dark grey 30; Black and White ignore
    // the background.
    EXPECT_TRUE(ScaleBarIsBlack(TScaleBarColour::Auto, Flat(50, 50, 220), box));
    EXPECT_FALSE(ScaleBarIsBlack(TScaleBarColour::Auto, Flat(50, 50, 30), box));
    EXPECT_TRUE(ScaleBarIsBlack(TScaleBarColour::Black, Flat(50, 50, 30), box));
    EXPECT_FALSE(ScaleBarIsBlack(TScaleBarColour::White, Flat(50, 50, 220), box));
}

class BurnIn : public ::testing::Test {
protected:
    // Declared as a member, so the QApplication exists before any test body draws a label.
    TApplicationGuard app; // fonts for the label
};

TEST_F(BurnIn, TheBarIsInThePicturesPixelsWhereAndAsLongAsItShouldBe)
{
    const struct {
        std::uint8_t background;
        TScaleBarColour colour;
        bool black;
    } cases[] = {
        {90, TScaleBarColour::Auto, false},
        {180, TScaleBarColour::Auto, true},
        {180, TScaleBarColour::White, false},
        {90, TScaleBarColour::Black, true},
    };
    for (const auto& c : cases) {
        TBitmap picture = Flat(1000, 800, c.background);
        const TScaleBarLayout l = BurnInScaleBar(picture, 1.0, TScaleBarCorner::BottomRight, c.colour);
        auto ink = [&](int x, int y) {
            return c.black ? IsBlack(picture.Pixel(x, y)) : IsWhite(picture.Pixel(x, y));
        };
        // The probe point (870, 772) lies inside the bar's rows 768..775 and columns 776..975.
        const auto [first, last] = RunAt(870, 772, picture.Width(), ink);
        EXPECT_EQ(first, 776);
        EXPECT_EQ(last, 976); // 200 px = 200 µm
        // Vertical extent at column 870: the bar must be exactly 8 rows high.
        int top = 772, bottom = 772;
        while (top > 0 && ink(870, top - 1))
            --top;
        while (bottom + 1 < picture.Height() && ink(870, bottom + 1))
            ++bottom;
        EXPECT_EQ(top, 768);
        EXPECT_EQ(bottom, 775);
        // The label is drawn above the bar, and nothing outside the box changed.
        int labelInk = 0, outside = 0;
        // Only the red byte is compared with the background, so any drawn pixel counts as changed
        // in both colours.
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                const bool changed = picture.Pixel(x, y).Red != c.background;
                const bool inText = x >= l.Text.Left && x < l.Text.Right() && y >= l.Text.Top && y < l.Text.Bottom();
                const bool inBox = x >= l.Box.Left && x < l.Box.Right() && y >= l.Box.Top && y < l.Box.Bottom();
                labelInk += changed && inText;
                outside += changed && !inBox;
            }
        EXPECT_GT(labelInk, 100);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(BurnIn, RefusedWithoutAPixelSizeOrRoomLeavingThePicture)
{
    // The checks below prove the strip keeps every pixel after the second throw, so refusal
    // happens before any drawing.
    TBitmap picture = Flat(100, 80, 30);
    EXPECT_THROW(BurnInScaleBar(picture, UnknownPixelSize, TScaleBarCorner::TopLeft, TScaleBarColour::Auto),
                 Exception);
    TBitmap strip = Flat(1000, 12, 30);
    EXPECT_THROW(BurnInScaleBar(strip, 1.0, TScaleBarCorner::TopLeft, TScaleBarColour::Auto), Exception);
    for (int y = 0; y < strip.Height(); ++y)
        for (int x = 0; x < strip.Width(); ++x)
            ASSERT_EQ(strip.Pixel(x, y).Red, 30);
}

// The burned-in bar in a printout, read back from the PDF at one dot per pixel.
TEST_F(BurnIn, TheBarInThePrintoutHasItsLengthOnThePage)
{
    // The options live in a temporary home with saving off, so printing settings do not reach a
    // real configuration.
    TTestOptions options;
    const QString pdf = QString::fromStdString(options.Dir().File("bar.pdf"));
    options->PrintOptions = {};
    options->MarginLeft = options->MarginTop = options->MarginRight = options->MarginBottom = 10;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    // QPageSize with a QSize takes points, so 288 x 216 points is a 4 x 3 inch page, and zero
    // printer margins leave only the options' 10 mm margins.
    printer.setPageSize(QPageSize(QSize(288, 216), QStringLiteral("4x3"), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);

    // 400 x 300 at 2 µm/px: a 200 µm bar of 100 px; 10 mm margin = 240 dots.
    TBitmap picture = Flat(400, 300, 30);
    // At 2 µm/px the 400-pixel width targets 80 px = 160 µm, so 200 µm is the nearest and takes
    // 100 px.
    const TScaleBarLayout l = BurnInScaleBar(picture, 2.0, TScaleBarCorner::BottomLeft, TScaleBarColour::Auto);
    ASSERT_EQ(l.BarPixels, 100);
    PrintPicture(picture, "bar.jpg", *options, printer);

    const QString prefix = QString::fromStdString(options.Dir().File("page"));
    QProcess p;
    // pdftoppm renders at the print resolution of 600 dpi, so one page dot is one picture pixel;
    // -singlefile writes prefix.png without a page number.
    p.start(QStringLiteral("pdftoppm"), {"-r", "600", "-png", "-singlefile", pdf, prefix});
    ASSERT_TRUE(p.waitForFinished(120000)) << "pdftoppm (poppler-utils) is needed";
    const QImage page = QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    auto white = [&](int x, int y) {
        const QRgb c = page.pixel(x, y);
        return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
    };
    // The middle row of the bar, offset by the 240-dot margin; the run starts 50 px into the bar,
    // and a tolerance of 1 allows for rasterisation.
    const int y = 240 + l.Bar.Top + l.Bar.Height / 2;
    const auto [first, last] = RunAt(240 + l.Bar.Left + 50, y, page.width(), white);
    EXPECT_NEAR(first, 240 + l.Bar.Left, 1);
    EXPECT_NEAR(last - first, 100, 1);
}

} // namespace
