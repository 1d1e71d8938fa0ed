#include "camera/sim/SimPicture.h"

#include "camera/sim/SimScene.h"

#include <algorithm>
#include <cmath>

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

std::vector<std::uint8_t> DevelopShot(TShotRequest r)
{
    TSceneLook look;
    look.Magnification = std::max(1.0, r.Magnification);
    look.Defocus = std::max(0.0, r.Defocus);
    look.Depth = r.Depth;
    look.FocusDepth = std::clamp(r.FocusDepth, 0.0, 1.0);
    look.Micrometer = r.Micrometer;
    look.MicrometerField = r.MicrometerField;
    const TWhiteBalance wb = WhiteBalanceOf(r.WhiteBalance, r.LongWhiteBalanceList);
    std::copy(wb.Gain, wb.Gain + 3, look.Gain);

    TShotInfo& shot = r.Info;
    shot.Width = r.Width;
    shot.Height = r.Height;
    shot.Iso = std::max(1, r.Iso);
    shot.ExpoBiasTenths = r.ExpoBiasTenths;
    shot.ManualWhiteBalance = r.WhiteBalance != 0;
    shot.LightSource = wb.LightSource;
    shot.Flash = FlashExif(r.Flash);
    shot.Metering = r.Metering;

    // Automatic exposure meters 1/60 s at f/4 for ISO 100; compensation and
    // the flash change the brightness, a manual exposure sets it outright.
    const double givenF = r.FNumber > 0 ? r.FNumber : 4.0;
    double ev = r.ExpoBiasTenths / 10.0 + (r.Flash == 1 || r.Flash == 3 ? 0.3 : 0.0);
    double seconds = (1.0 / 60.0) * std::pow(2.0, r.ExpoBiasTenths / 10.0) * 100.0 / shot.Iso;
    double fNumber = 4.0;
    shot.ExposureProgram = std::clamp(r.ExposureMode, 1, 4);
    if (r.ExposureMode == 1 && r.Seconds > 0) {
        seconds = r.Seconds;
        fNumber = givenF;
        ev = std::log2((seconds * 60.0) * (16.0 / (fNumber * fNumber)) * shot.Iso / 100.0);
    } else if (r.ExposureMode == 3) {
        fNumber = givenF;
        seconds *= (fNumber * fNumber) / 16.0;
    } else if (r.ExposureMode == 4 && r.Seconds > 0) {
        seconds = r.Seconds;
        fNumber = std::max(1.0, std::sqrt(16.0 * seconds * 60.0 / std::pow(2.0, r.ExpoBiasTenths / 10.0)));
    }
    look.ExposureEv = std::clamp(ev, -6.0, 6.0);
    shot.ExposureMicroseconds = std::clamp(static_cast<int>(std::lround(seconds * 1e6)), 1, 60000000);
    shot.FNumberTenths = static_cast<int>(std::lround(fNumber * 10));
    look.Noise = 0.006 * shot.Iso / 100.0;
    look.Seed = r.Seed;

    const std::vector<std::uint8_t> rgb = RenderSpecimen(look, r.Width, r.Height);
    if (r.Tiff)
        return EncodeTiff(rgb, r.Width, r.Height, shot);
    return EncodeJpeg(rgb, r.Width, r.Height, r.JpegQuality, BuildExifBlock(shot));
}
