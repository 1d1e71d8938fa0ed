/*
 * Turns a press, drag and release on the shown picture into a line kept in picture coordinates,
 * and turns line lengths into labels or a calibration. The window maps each mouse position through
 * ToPicture and passes it to Pressed, Moved and Released in that order. Moved and Released do
 * nothing unless Pressed started a drag in a mode other than Off.
 */
#include "app/MeasureTool.h"

#include <algorithm>
#include <cstdio>

void TMeasureTool::SetMode(TMeasureMode mode)
{
    mode_ = mode;
    Clear();
}

TPicturePoint TMeasureTool::ToPicture(int x, int y, int imageWidth, int imageHeight, int pictureWidth,
                                      int pictureHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0)
        return {};
    // The half pixel takes the middle of the screen pixel: x 3 on a 400-wide picture shown 800
    // wide gives 3.5 * 400 / 800 = 1.75.
    const double px = (x + 0.5) * pictureWidth / imageWidth;
    const double py = (y + 0.5) * pictureHeight / imageHeight;
    return {std::clamp(px, 0.0, double(pictureWidth)), std::clamp(py, 0.0, double(pictureHeight))};
}

void TMeasureTool::Pressed(TPicturePoint p)
{
    if (!Active())
        return;
    start_ = end_ = p;
    dragging_ = true;
    hasLine_ = false;
}

void TMeasureTool::Moved(TPicturePoint p)
{
    if (!dragging_)
        return;
    end_ = p;
    hasLine_ = true;
}

bool TMeasureTool::Released(TPicturePoint p)
{
    if (!dragging_)
        return false;
    dragging_ = false;
    end_ = p;
    // A click with no movement has length 0 and leaves no line.
    hasLine_ = LengthPixels() >= 1.0;
    return hasLine_;
}

void TMeasureTool::Clear()
{
    dragging_ = false;
    hasLine_ = false;
    start_ = end_ = {};
}

double TMeasureTool::LengthPixels() const
{
    return LineLength(start_.X, start_.Y, end_.X, end_.Y);
}

std::string MeasureLabel(double pixels, double micronsPerPixel)
{
    if (micronsPerPixel > 0)
        return FormatLength(pixels * micronsPerPixel);
    char text[48];
    std::snprintf(text, sizeof text, "%.1f px", pixels);
    return text;
}

TCalibrationInput EvaluateCalibration(double linePixels, const std::string& lengthText, const std::string& name,
                                      int pictureWidth)
{
    TCalibrationInput input;
    try {
        const double microns = ParseLength(lengthText);
        input.Calibration.MicronsPerPixel = PixelSizeFromLine(0, 0, linePixels, 0, microns);
        input.Calibration.AtWidth = pictureWidth;
        // Both numbers are already set when a blank name throws, so Error is filled while
        // Calibration still holds them.
        if (name.find_first_not_of(' ') == std::string::npos)
            throw EPixelSizeError("Give the calibration a name, for example \"10x objective\".");
        input.Calibration.Name = name;
    } catch (const EPixelSizeError& e) {
        input.Error = e.what();
    }
    return input;
}
