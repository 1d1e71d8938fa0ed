// The measuring line and the calibration dialog's rules, without widgets.

#include "app/MeasureTool.h"

#include <gtest/gtest.h>

namespace {

// Each case fits picture = (screen + 0.5) × picture size / image size, clamped to the picture. For
// example, (3 + 0.5) × 100 / 400 = 0.875 and (9 + 0.5) × 100 / 50 = 19, while 120.5 is held at 100
// and −4.5 at 0.
TEST(MeasureTool, ScreenPixelsMapToPicturePointsWithTheZoomsFractions)
{
    const struct {
        int x, y, imageW, imageH, pictureW, pictureH;
        double px, py;
    } cases[] = {
        {0, 0, 100, 50, 100, 50, 0.5, 0.5},    // 1:1, the middle of the pixel
        {3, 1, 400, 200, 100, 50, 0.875, 0.375}, // 4x zoom: quarter pixels
        {9, 9, 50, 25, 100, 50, 19, 19},         // shrunk to half
        {120, -5, 100, 50, 100, 50, 100, 0},     // kept on the picture
    };
    for (const auto& c : cases) {
        const TPicturePoint p = TMeasureTool::ToPicture(c.x, c.y, c.imageW, c.imageH, c.pictureW, c.pictureH);
        EXPECT_DOUBLE_EQ(p.X, c.px) << c.x;
        EXPECT_DOUBLE_EQ(p.Y, c.py) << c.y;
    }
}

// With the mode off, a press does nothing. In Measure mode, (10,10) to (40,50) is a 30–40–50
// triangle, so the length is 50 px.
TEST(MeasureTool, APressDragAndReleaseMakeALineAClickDoesNot)
{
    TMeasureTool tool;
    tool.Pressed({1, 1});
    EXPECT_FALSE(tool.Dragging()) << "off: the mouse is the selection's";
    tool.SetMode(TMeasureMode::Measure);
    tool.Pressed({10, 10});
    tool.Moved({40, 50});
    EXPECT_TRUE(tool.Dragging());
    EXPECT_TRUE(tool.HasLine()) << "shown while dragging";
    EXPECT_TRUE(tool.Released({40, 50}));
    EXPECT_DOUBLE_EQ(tool.LengthPixels(), 50);

    tool.Pressed({5, 5});
    EXPECT_FALSE(tool.HasLine()) << "a new press starts a new line";
    // A release half a pixel from the press counts as a click, so Released returns false and no
    // line is left.
    EXPECT_FALSE(tool.Released({5.5, 5}));
    EXPECT_FALSE(tool.HasLine());

    tool.Pressed({0, 0});
    tool.Released({3, 4});
    tool.SetMode(TMeasureMode::Calibrate);
    EXPECT_FALSE(tool.HasLine()) << "another mode starts afresh";
}

TEST(MeasureLabel, CalibratedUnitOrPixels)
{
    // Uncalibrated lengths keep one decimal in pixels. Calibrated ones take a unit: 400 × 2.5 =
    // 1000 µm reads 1 mm, and 100 × 0.65 reads 65 µm.
    EXPECT_EQ(MeasureLabel(412.54, UnknownPixelSize), "412.5 px");
    EXPECT_EQ(MeasureLabel(400, 2.5), "1 mm");
    EXPECT_EQ(MeasureLabel(100, 0.65), "65 µm");
}

TEST(EvaluateCalibration, GivesThePixelSizeAtThePictureWidthOrSaysWhatIsMissing)
{
    // 1 mm over 800 px is 1000 / 800 = 1.25 µm/px, recorded at the 2000 px width.
    const TCalibrationInput good = EvaluateCalibration(800, "1 mm", "10x objective", 2000);
    EXPECT_EQ(good.Error, "");
    EXPECT_DOUBLE_EQ(good.Calibration.MicronsPerPixel, 1.25);
    EXPECT_EQ(good.Calibration.AtWidth, 2000);
    EXPECT_EQ(good.Calibration.Name, "10x objective");

    const struct {
        double line;
        const char* length;
        const char* name;
        const char* error;
    } bad[] = {
        {800, "", "a", "Type a length"},  {800, "1", "a", "no unit"},
        {800, "1 m", "a", "Unknown unit"}, {0.4, "1mm", "a", "shorter than a pixel"},
        {800, "1mm", "  ", "Give the calibration a name"},
    };
    // Each bad input must give an Error containing its fragment.
    for (const auto& c : bad)
        EXPECT_NE(EvaluateCalibration(c.line, c.length, c.name, 2000).Error.find(c.error), std::string::npos)
            << c.length << "|" << c.name;
}

} // namespace
