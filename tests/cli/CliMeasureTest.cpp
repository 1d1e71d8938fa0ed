// kavelo-cli calibrate and scalebar, run as the built program.

#include "RunCli.h"
#include "TempDir.h"

#include "camera/sim/SimMicrometer.h"
#include "imaging/PictureFiles.h"
#include "imaging/bmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Renders the micrometer scale with RenderMicrometer and copies it into a bitmap, taking source
// byte 2 - c for bitmap byte c. Bytes 0 and 2 of every pixel therefore trade places, turning the
// renderer's RGB order into the blue-first order the bitmap rows hold.
TBitmap Micrometer(int width, int height, double umpp)
{
    // The rows are read as width * height * 3 bytes, row after row, with no padding between rows.
    const std::vector<std::uint8_t> rgb = RenderMicrometer(width, height, umpp);
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                b.ScanLine(y)[3 * x + c] = rgb[(std::size_t(y) * width + x) * 3 + 2 - c];
    return b;
}

// Keeps four decimals so that sub-pixel tick positions reach the command line; for example
// 12.3456789 becomes "12.3457". That rounding lies well inside the 1e-4 tolerance the calibration
// check allows.
std::string Num(double v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.4f", v);
    return s;
}

// dir is declared before in, so it is built first; in's initializer calls dir.File and would use
// an unbuilt folder if the two were swapped. Each test writes its own picture to that path.
class CliMeasure : public ::testing::Test {
protected:
    TempDir dir;
    std::string in = dir.File("micrometer.bmp");
};

TEST_F(CliMeasure, CalibratePrintsThePixelSizeOfTheLine)
{
    // 1 mm across ticks 0..100, and 250 µm diagonally (150-200-250 triangle).
    SaveBMPFile(in, Micrometer(1000, 600, 1.25));
    // The measured line is horizontal, so only x0 and x100 set its length: 1000 µm at 1.25 µm/px
    // puts tick 100 800 px after tick 0.
    const double y = MicrometerBaseY(600) - 5;
    const double x0 = MicrometerTickX(0, 1000, 1.25), x100 = MicrometerTickX(100, 1000, 1.25);
    // "1mm", "1000 um" and "0,1cm" all name 1000 µm, so a decimal comma and a space before the
    // unit must be accepted. The diagonal case runs dx = 120 and dy = 160, which gives 200 px; 250
    // µm / 200 px = 1.25.
    const struct {
        std::vector<std::string> line;
        double umpp;
    } cases[] = {
        {{Num(x0), Num(y), Num(x100), Num(y), "1mm"}, 1.25},
        {{Num(x0), Num(y), Num(x100), Num(y), "1000 um"}, 1.25},
        {{Num(x0), Num(y), Num(x100), Num(y), "0,1cm"}, 1.25},
        {{"10", "10", "130", "170", "250um"}, 1.25},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"calibrate", in};
        args.insert(args.end(), c.line.begin(), c.line.end());
        const TRun r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // std::stod reads the leading number of stdout. The length argument is shown when the
        // value misses.
        EXPECT_NEAR(std::stod(r.out), c.umpp, 1e-4) << c.line.back();
        EXPECT_TRUE(r.err.empty());
    }
}

// Wrong argument counts exit with status 2, the usage error; values that parse but are refused
// exit with 1. The picture is 200 x 100, so X2 = 250 falls outside it, and 5 to 5.5 is half a
// pixel long.
TEST_F(CliMeasure, CalibrateSaysWhatIsWrong)
{
    SaveBMPFile(in, Micrometer(200, 100, 5));
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"calibrate", in, "0", "0", "100", "0"}, 2, "takes 6 arguments"},
        {{"calibrate", in, "0", "0", "100", "0", "1"}, 1, "has no unit"},
        {{"calibrate", in, "0", "0", "100", "0", "1 furlong"}, 1, "Unknown unit"},
        {{"calibrate", in, "0", "0", "100", "0", "-1mm"}, 1, "greater than zero"},
        {{"calibrate", in, "x", "0", "100", "0", "1mm"}, 1, "Invalid X1"},
        {{"calibrate", in, "0", "0", "250", "0", "1mm"}, 1, "X2 = 250 lies outside the picture (200 x 100)"},
        {{"calibrate", in, "5", "5", "5.5", "5", "1mm"}, 1, "shorter than a pixel"},
        {{"calibrate", dir.File("none.bmp"), "0", "0", "100", "0", "1mm"}, 1, "none.bmp"},
    };
    for (const auto& c : cases) {
        const TRun r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refusal prints nothing on stdout.
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(CliMeasure, ScalebarBurnsTheBarInWhereTheLayoutSays)
{
    // A dark 1000 x 800 picture at 1 µm/px: a white 200 px bar, bottom right,
    // 24 px from the edges (the layout's own tests hold the arithmetic).
    TBitmap dark(1000, 800);
    // Each row gets 3000 bytes of value 40 (1000 pixels, three channels), giving a uniform dark
    // grey.
    for (int y = 0; y < 800; ++y)
        std::memset(dark.ScanLine(y), 40, 3000);
    SaveBMPFile(in, dark);
    const std::string out = dir.File("bar.bmp");
    const TRun r = RunCli({"scalebar", in, out, "--pixel-size", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const TBitmap result = LoadPictureFile(out);
    // White is judged on green alone, with a threshold well above the background's 40.
    auto white = [&](int x, int y) { return result.Pixel(x, y).Green > 200; };
    // The search starts at x = 870 on row 772, inside the bar, and walks outward. first stops on
    // the leftmost white column and last one past the rightmost. 776..976 is 200 px and ends 24 px
    // short of x = 1000.
    int first = 870, last = 870;
    while (first > 0 && white(first - 1, 772))
        --first;
    while (last < 1000 && white(last, 772))
        ++last;
    EXPECT_EQ(first, 776);
    EXPECT_EQ(last, 976);
    EXPECT_FALSE(white(870, 777)) << "the bar ends 24 px above the bottom";

    // Top left, black.
    const std::string out2 = dir.File("bar2.jpg");
    // The JPEG output takes the same corner and colour options as the bitmap output.
    ASSERT_EQ(RunCli({"scalebar", in, out2, "--pixel-size", "1", "--corner", "top-left", "--colour", "black"}).status, 0);
    const TBitmap top = LoadPictureFile(out2);
    // Inside the black bar green drops well under the background's 40; just below it, green stays
    // above 25, leaving a margin for JPEG error.
    EXPECT_LT(top.Pixel(124, 78).Green, 20);
    EXPECT_GT(top.Pixel(124, 90).Green, 25);
}

// Usage mistakes (a missing option or value, an unknown corner, colour or option) exit with 2, and
// refused values exit with 1. A bare number is required for the pixel size, so "1um" is refused.
// After every case the output path must not exist.
TEST_F(CliMeasure, ScalebarRefusesBadArgumentsAndWritesNothing)
{
    TBitmap picture(300, 200);
    SaveBMPFile(in, picture);
    const std::string out = dir.File("out.bmp");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"scalebar", in, out}, 2, "needs --pixel-size"},
        {{"scalebar", in, out, "--pixel-size", "0"}, 1, "greater than zero"},
        {{"scalebar", in, out, "--pixel-size", "1um"}, 1, "is not a number"},
        {{"scalebar", in, out, "--pixel-size", "1", "--corner", "middle"}, 2, "unknown corner"},
        {{"scalebar", in, out, "--pixel-size", "1", "--colour", "red"}, 2, "unknown colour"},
        {{"scalebar", in, out, "--pixel-size", "1", "--size", "3"}, 2, "unknown option --size"},
        {{"scalebar", in, dir.File("out.png"), "--pixel-size", "1"}, 1, "only .bmp, .jpg"},
        {{"scalebar", in, out, "--pixel-size"}, 2, "needs a value"},
    };
    for (const auto& c : cases) {
        const TRun r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.message;
    }
}

} // namespace
