#pragma once

#include "camera/sim/SimShot.h"

#include <cstdint>
#include <vector>

// What a camera was set to for one shot, in terms any simulated camera can
// fill in: the simulator from its binding codes, the PTP/IP test camera from
// its device properties. Developing it gives the picture file.
struct TShotRequest {
    int Width = 640;
    int Height = 480;
    bool Tiff = false;          // uncompressed RGB TIFF instead of a JPEG
    int JpegQuality = 95;
    double Magnification = 1.0; // 1 at the widest zoom
    double Defocus = 0.0;       // blur width as a fraction of the picture height
    int WhiteBalance = 0;       // the simulator's white-balance code (0 auto, 1 daylight, 2 tungsten, ...)
    bool LongWhiteBalanceList = false;
    int Flash = 2;              // the simulator's flash mode: 0 auto, 1 fill-in, 2 off, 3 red-eye
    int ExposureMode = 2;       // 1 manual, 2 automatic, 3 aperture priority, 4 shutter priority
    double FNumber = 0;         // given aperture; 0 when the camera chooses
    double Seconds = 0;         // given exposure time; 0 when the camera chooses
    int Iso = 100;
    int ExpoBiasTenths = 0;
    int Metering = 5;           // EXIF metering mode
    TShotInfo Info;             // make, model, software, time, focal length; sizes and exposure are filled in
    std::uint32_t Seed = 1;     // noise pattern of this shot
    bool Depth = false;         // a tilted slide, sharp only near FocusDepth (SimDepth.h)
    double FocusDepth = 0.5;
    bool Micrometer = false;    // the stage micrometer (SimMicrometer.h)
    double MicrometerField = 0; // micrometres across the picture's width
};

// Renders the specimen as the request says and encodes it as a JPEG with EXIF
// or a TIFF.
std::vector<std::uint8_t> DevelopShot(TShotRequest request);
