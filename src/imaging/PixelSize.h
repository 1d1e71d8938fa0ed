#pragma once

#include "common/Exception.h"

#include <string>
#include <string_view>

// The scale of a picture: micrometres per pixel. 0 means unknown (a pasted or
// new picture, a file without a scale); code that shows lengths falls back to
// pixels then.
constexpr double UnknownPixelSize = 0.0;

// A length or calibration that cannot be used: the message says why.
class EPixelSizeError : public Exception {
public:
    using Exception::Exception;
};

// A named pixel size measured once through some optics ("10x objective"),
// at the picture width it was measured on. A picture of another width through
// the same optics shows the same field, so its pixel size scales by width.
struct TCalibration {
    std::string Name;
    double MicronsPerPixel = UnknownPixelSize;
    int AtWidth = 0;

    bool Valid() const;
    // The pixel size of a picture `width` pixels wide; unknown when either
    // this calibration or the width is not usable.
    double PixelSizeAt(int width) const;
};

// How the pixel size follows a picture through a change.
enum class TPixelSizeChange {
    Kept,          // crop, turn, flip, colour changes: pixels keep their size
    ScaledByWidth, // resize: the same field in more or fewer pixels
    Unknown,       // paste, new picture: nothing is known about it
};

// The pixel size after a picture oldWidth wide became newWidth wide by
// `change`. Unknown stays unknown; unusable widths give unknown.
double PixelSizeAfter(TPixelSizeChange change, double micronsPerPixel, int oldWidth, int newWidth);

// A length typed by the user: a positive number and a unit, "1mm", "250 um",
// "250µm", "0.5 cm", decimal comma accepted. Returns micrometres. Raises
// EPixelSizeError with a message naming what is wrong.
double ParseLength(std::string_view text);

// Distance between two points in pixels (sub-pixel positions allowed).
double LineLength(double x1, double y1, double x2, double y2);

// The pixel size that makes the line from (x1,y1) to (x2,y2) lengthMicrons
// long. Raises EPixelSizeError for a line shorter than a pixel or a length
// that is not positive.
double PixelSizeFromLine(double x1, double y1, double x2, double y2, double lengthMicrons);

// A length for people: micrometres below 1 mm ("250 µm", "12.5 µm"), mm from
// there on ("1.5 mm"); at most three significant decimals, no trailing zeros.
std::string FormatLength(double microns);
