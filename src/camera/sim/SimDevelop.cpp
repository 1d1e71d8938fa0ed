#include "camera/sim/SimCamera.h"
#include "camera/sim/SimScene.h"
#include "camera/sim/SimShot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Turns the camera's settings into what the sensor sees and what the file records.

namespace {

struct TWhiteBalance {
    double Gain[3];
    int LightSource; // EXIF
};

// The slide is lit with daylight; a preset for another light casts a colour.
TWhiteBalance WhiteBalanceOf(int code, bool longList)
{
    switch (code) {
    case 0: return {{1.0, 1.0, 1.0}, 0};     // auto
    case 1: return {{1.0, 1.0, 1.0}, 1};     // daylight
    case 2: return {{0.72, 0.88, 1.35}, 3};  // tungsten
    case 3:
        if (longList)
            return {{0.70, 0.87, 1.38}, 3};  // tungsten 3000 K
        return {{0.86, 0.95, 1.18}, 2};      // fluorescent
    case 4: return {{1.08, 0.93, 0.90}, 12}; // fluorescent 6700 K
    case 5: return {{0.97, 0.93, 1.05}, 13}; // fluorescent 5000 K
    case 6: return {{0.88, 0.93, 1.15}, 14}; // fluorescent 4200 K
    case 7: return {{0.80, 0.92, 1.25}, 15}; // fluorescent 3500 K
    case 8: return {{1.18, 1.00, 0.78}, 11}; // shade
    case 9: return {{1.32, 1.00, 0.64}, 0};  // sunset
    case 255: return {{1.12, 1.00, 0.85}, 10}; // cloudy
    default: return {{1.0, 1.0, 1.0}, 0};
    }
}

int FlashExif(int mode)
{
    switch (mode) {
    case 1: return 0x09;  // fired, compulsory
    case 3: return 0x59;  // fired, auto, red-eye reduction
    case 2: return 0x10;  // off
    default: return 0x18; // auto, did not fire (a slide needs no flash)
    }
}

} // namespace

std::vector<std::uint8_t> DevelopPicture(const TSimPicture& picture, int type)
{
    const TCameraModel& model = CameraModel(type);
    const TCameraSettings& s = picture.Settings;

    // Quality: SHQ and HQ full size, SQ1 and SQ2 smaller, TIFF full size;
    // a code the model does not list takes the smallest size.
    int qualityIndex = 3;
    for (int i = 0; i < 5; ++i)
        if (model.Codes[i] == s.Resolution) {
            qualityIndex = i;
            break;
        }
    int width = model.FullWidth, height = model.FullHeight, jpegQuality = 95;
    switch (qualityIndex) {
    case 1: jpegQuality = 80; break;
    case 2: width = 1280; height = 960; jpegQuality = 75; break;
    case 3: width = 640; height = 480; jpegQuality = 70; break;
    default: break;
    }

    TSceneLook look;
    look.Magnification = 1.0 + (model.MaxMagnification - 1.0) * (s.Zoom - model.ZoomMin) /
                                   std::max(1, model.ZoomMax - model.ZoomMin);
    // Manual focus is sharp in the middle of its travel; macro and auto focus find the slide.
    if (s.FocusMode == 3)
        look.Defocus = 0.035 * std::abs(s.FocusPosition - 121) / 119.0;
    const TWhiteBalance wb = WhiteBalanceOf(s.WhiteBalance, model.LongWhiteBalance);
    std::copy(wb.Gain, wb.Gain + 3, look.Gain);

    TShotInfo shot;
    shot.Make = "Kavelo";
    shot.Model = std::string(model.Name) + " (simulated)";
    shot.Software = "Kavelo camera simulator";
    shot.Time = picture.Time;
    shot.Width = width;
    shot.Height = height;
    shot.Iso = s.IsoSpeed == 0 ? 100 : 50 << s.IsoSpeed;
    shot.ExpoBiasTenths = s.ExpoBias;
    shot.ManualWhiteBalance = s.WhiteBalance != 0;
    shot.LightSource = wb.LightSource;
    shot.Flash = FlashExif(s.Flash);
    shot.Metering = s.Metering == 3 ? 3 : s.Metering == 5 ? 5 : 0;
    shot.FocalTenthsMm = s.Zoom;

    // Automatic exposure meters 1/60 s at f/4 for ISO 100; compensation and
    // the flash change the brightness, a manual exposure sets it outright.
    const TExposureProp& e = s.Exposure;
    const int divisor = e.ApertureDivisor > 0 ? e.ApertureDivisor : 10;
    const double givenF = e.ApertureCode > 0 ? double(e.ApertureCode) / divisor : 4.0;
    double ev = s.ExpoBias / 10.0 + (s.Flash == 1 || s.Flash == 3 ? 0.3 : 0.0);
    double seconds = (1.0 / 60.0) * std::pow(2.0, s.ExpoBias / 10.0) * 100.0 / shot.Iso;
    double fNumber = 4.0;
    shot.ExposureProgram = std::clamp(e.ExposureMode == 2 ? 2 : e.ExposureMode == 1 ? 1 : e.ExposureMode, 1, 4);
    if (e.ExposureMode == 1 && e.ShutterCode > 0) {
        seconds = e.ShutterCode / 1e6;
        fNumber = givenF;
        ev = std::log2((seconds * 60.0) * (16.0 / (fNumber * fNumber)) * shot.Iso / 100.0);
    } else if (e.ExposureMode == 3) {
        fNumber = givenF;
        seconds *= (fNumber * fNumber) / 16.0;
    } else if (e.ExposureMode == 4 && e.ShutterCode > 0) {
        seconds = e.ShutterCode / 1e6;
        fNumber = std::max(1.0, std::sqrt(16.0 * seconds * 60.0 / std::pow(2.0, s.ExpoBias / 10.0)));
    }
    look.ExposureEv = std::clamp(ev, -6.0, 6.0);
    shot.ExposureMicroseconds = std::clamp(static_cast<int>(std::lround(seconds * 1e6)), 1, 60000000);
    shot.FNumberTenths = static_cast<int>(std::lround(fNumber * 10));
    look.Noise = 0.006 * shot.Iso / 100.0;
    look.Seed = picture.Seed;

    const std::vector<std::uint8_t> rgb = RenderSpecimen(look, width, height);
    if (qualityIndex == 4)
        return EncodeTiff(rgb, width, height, shot);
    return EncodeJpeg(rgb, width, height, jpegQuality, BuildExifBlock(shot));
}
