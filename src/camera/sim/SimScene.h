#pragma once

#include <cstdint>
#include <vector>

// How the optics and the sensor shape the simulated specimen.
struct TSceneLook {
    double Magnification = 1.0; // 1 at the widest zoom
    double Defocus = 0.0;       // blur width as a fraction of the picture height
    double Gain[3] = {1.0, 1.0, 1.0}; // white-balance cast: red, green, blue
    double ExposureEv = 0.0;    // brightness change in stops
    double Noise = 0.0;         // sensor noise, standard deviation as a fraction of full scale
    std::uint32_t Seed = 1;     // noise pattern of this shot
    bool Depth = false;         // the slide tilts: sharp only near FocusDepth (SimDepth.h)
    double FocusDepth = 0.5;    // 0 the left edge's depth, 1 the right's
    bool Micrometer = false;    // a stage micrometer instead of the slide (SimMicrometer.h)
    double MicrometerField = 0; // micrometres across the picture's width
};

// Draws a bright-field slide (a diatom among stained cells), or the stage
// micrometer, as RGB rows of width * 3 bytes without padding. Width and
// height must be positive.
std::vector<std::uint8_t> RenderSpecimen(const TSceneLook& look, int width, int height);
