#pragma once

#include <cstdint>
#include <vector>

// A stage micrometer: a 1 mm scale of 100 divisions of 10 µm, with a longer
// tick every 0.05 mm and a longest one every 0.1 mm, dark lines on a bright
// field, centred in the picture. Lines are 2 µm wide (at least 1.2 pixels)
// and drawn with exact pixel coverage, so their centres can be found to a
// fraction of a pixel.

// Micrometres per pixel of a full-size picture at the widest zoom, unless
// the setting umpp= says otherwise.
constexpr double kDefaultMicrometerUmpp = 1.0;

// Where tick i (0..100) of the scale lies, in pixels from the picture's left
// edge (continuous: pixel x covers x..x+1), for a picture width pixels wide
// at micronsPerPixel.
double MicrometerTickX(int tick, int width, double micronsPerPixel);
// The row the ticks rise from.
double MicrometerBaseY(int height);

// RGB rows of width * 3 bytes without padding.
std::vector<std::uint8_t> RenderMicrometer(int width, int height, double micronsPerPixel);
