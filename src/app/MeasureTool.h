#pragma once

#include "imaging/PixelSize.h"

#include <string>

// A point on the picture in picture pixels; fractions come from a zoomed view.
struct TPicturePoint {
    double X = 0, Y = 0;
};

// What a line drawn on the picture is for.
enum class TMeasureMode { Off, Measure, Calibrate };

// The line the operator draws on the picture to measure a distance or to
// calibrate: press, drag, release. No widgets; the window feeds it the mouse
// and paints what it holds.
class TMeasureTool {
public:
    TMeasureMode Mode() const { return mode_; }
    bool Active() const { return mode_ != TMeasureMode::Off; }
    // Another mode starts without a line.
    void SetMode(TMeasureMode mode);

    // The picture point under paint-box pixel (x, y) of a picture shown at
    // imageWidth x imageHeight: the middle of that screen pixel, so a zoomed
    // view gives fractions of a picture pixel. Kept on the picture.
    static TPicturePoint ToPicture(int x, int y, int imageWidth, int imageHeight, int pictureWidth,
                                   int pictureHeight);

    void Pressed(TPicturePoint p);
    void Moved(TPicturePoint p);
    // True when this ends a line that is at least a pixel long (a click
    // leaves none).
    bool Released(TPicturePoint p);
    void Clear();

    bool Dragging() const { return dragging_; }
    bool HasLine() const { return hasLine_; }
    TPicturePoint Start() const { return start_; }
    TPicturePoint End() const { return end_; }
    double LengthPixels() const;

private:
    TMeasureMode mode_ = TMeasureMode::Off;
    TPicturePoint start_, end_;
    bool dragging_ = false;
    bool hasLine_ = false;
};

// The length of a line for the operator: in µm or mm with a known pixel
// size, else in pixels ("412.5 px").
std::string MeasureLabel(double pixels, double micronsPerPixel);

// What the calibration dialog makes of its fields.
struct TCalibrationInput {
    std::string Error; // empty when Calibration can be stored
    TCalibration Calibration;
};

// A calibration named `name` from a line linePixels long on a picture
// pictureWidth wide that the operator says is lengthText long ("1 mm").
TCalibrationInput EvaluateCalibration(double linePixels, const std::string& lengthText, const std::string& name,
                                      int pictureWidth);
