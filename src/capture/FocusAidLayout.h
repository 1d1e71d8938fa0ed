#pragma once

#include "imaging/FrameView.h"

// Where the aids' readouts go on a video surface: the sharpness meter at
// the bottom left, the histogram at the bottom right (above the meter when
// both do not fit side by side), the loupe at the top right (clear of the
// full-screen toolbar at the top left). A part that does not fit is empty.
struct TFocusAidLayout {
    TPixelRect Meter;
    TPixelRect Histogram;
    TPixelRect Loupe;
};

constexpr int kAidMargin = 8;
constexpr int kMeterWidth = 220;
constexpr int kMeterHeight = 30;
constexpr int kHistogramWidth = 128; // two values per pixel
constexpr int kHistogramHeight = 64;
constexpr int kLoupeMinSide = 48;

// loupeSide: the loupe picture's side (0 for none).
TFocusAidLayout FocusAidLayout(int width, int height, bool focus, bool exposure, int loupeSide);

// The meter's bar: how much of it the figure fills (0..1); the best value
// sits at kBestMarkAt, so a figure near it is easy to judge.
constexpr double kBestMarkAt = 0.8;
double MeterFill(double value, double best);
