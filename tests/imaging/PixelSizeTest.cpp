/*
 * Tests the conversion of typed lengths to micrometres, pixel sizes from a measured line, how a
 * pixel size follows the picture through edits, calibrations, and length formatting. ParseLength
 * takes a number, an optional space and a unit, with letter case, outer spaces and a decimal comma
 * allowed, and throws EPixelSizeError with a message that names the problem. Unknown sizes use
 * UnknownPixelSize, which each function returns when a width or size cannot give a real answer.
 */
#include "imaging/PixelSize.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseLength, AcceptsNumbersWithTheirUnits)
{
    const struct {
        const char* text;
        double microns;
    } cases[] = {
        {"1mm", 1000},      {"250um", 250},      {"250 um", 250},         {"250µm", 250},
        {"250 \xCE\xBCm", 250}, {"0.5 cm", 5000}, {"0,25 mm", 250},       {"  12.5UM ", 12.5},
        {"2 MM", 2000},     {"100 µm", 100},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseLength(c.text), c.microns) << c.text;
}

TEST(ParseLength, RefusesWhatIsNotALengthWithAClearMessage)
{
    const struct {
        const char* text;
        const char* messagePart;
    } cases[] = {
        {"", "Type a length"},         {"   ", "Type a length"},
        {"mm", "does not start with a number"}, {"1.2.3mm", "does not start with a number"},
        {"12", "no unit"},             {"12 m", "Unknown unit \"m\""},
        {"12 inch", "Unknown unit"},   {"0 mm", "greater than zero"},
        {"-1mm", "greater than zero"}, {"1e3 um", "Unknown unit"},
    };
    for (const auto& c : cases) {
        try {
            ParseLength(c.text);
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const EPixelSizeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos)
                << c.text << ": " << e.what();
        }
    }
}

TEST(PixelSizeFromLine, DividesTheLengthByTheLineInPixels)
{
    // The line runs 400 pixels across, and 1000 µm / 400 px = 2.5 µm per pixel.
    EXPECT_DOUBLE_EQ(PixelSizeFromLine(10, 20, 410, 20, 1000), 2.5);
    // A slanted line with sub-pixel ends: 3-4-5 triangle of 100 px.
    EXPECT_DOUBLE_EQ(PixelSizeFromLine(0.5, 0.25, 60.5, 80.25, 50), 0.5);
    // A line only half a pixel long is refused rather than dividing by so few pixels.
    EXPECT_THROW(PixelSizeFromLine(5, 5, 5.5, 5, 100), EPixelSizeError);
    // A length of zero gives no pixel size.
    EXPECT_THROW(PixelSizeFromLine(0, 0, 100, 0, 0), EPixelSizeError);
}

TEST(PixelSizeAfter, FollowsThePictureThroughChanges)
{
    const struct {
        TPixelSizeChange change;
        double before;
        int oldWidth, newWidth;
        double after;
    } cases[] = {
        {TPixelSizeChange::Kept, 1.5, 1000, 400, 1.5},          // crop keeps
        {TPixelSizeChange::Kept, 1.5, 1000, 750, 1.5},          // quarter turn swaps sides, keeps
        {TPixelSizeChange::ScaledByWidth, 1.5, 1000, 500, 3.0}, // half as many pixels
        {TPixelSizeChange::ScaledByWidth, 2.0, 800, 1600, 1.0},
        {TPixelSizeChange::ScaledByWidth, 2.0, 0, 1600, UnknownPixelSize},
        {TPixelSizeChange::ScaledByWidth, UnknownPixelSize, 800, 1600, UnknownPixelSize},
        {TPixelSizeChange::Unknown, 1.5, 1000, 1000, UnknownPixelSize}, // paste
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PixelSizeAfter(c.change, c.before, c.oldWidth, c.newWidth), c.after)
            << int(c.change) << " " << c.oldWidth << "->" << c.newWidth;
}

TEST(Calibration, ScalesToThePictureWidthOfAnotherResolution)
{
    const TCalibration tenX{"10x objective", 0.65, 4000};
    EXPECT_DOUBLE_EQ(tenX.PixelSizeAt(4000), 0.65);
    // The size scales with the inverse of the width: 0.65 x 4000 / 2000 = 1.3.
    EXPECT_DOUBLE_EQ(tenX.PixelSizeAt(2000), 1.3);
    EXPECT_DOUBLE_EQ(tenX.PixelSizeAt(0), UnknownPixelSize);
    // A calibration without a width or with a size that is not positive always gives the unknown
    // size.
    EXPECT_DOUBLE_EQ((TCalibration{"broken", 0.65, 0}).PixelSizeAt(2000), UnknownPixelSize);
    EXPECT_DOUBLE_EQ((TCalibration{"broken", -1, 4000}).PixelSizeAt(2000), UnknownPixelSize);
}

TEST(FormatLength, MicrometresBelowAMillimetreThenMillimetres)
{
    const struct {
        double microns;
        const char* text;
    } cases[] = {
        {250, "250 µm"}, {12.5, "12.5 µm"}, {1000, "1 mm"}, {1500, "1.5 mm"}, {0.333333, "0.333 µm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLength(c.microns), c.text);
}

} // namespace
