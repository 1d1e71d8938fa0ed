#include "camera/sim/SimCamera.h"
#include "camera/sim/SimDepth.h"
#include "camera/sim/SimPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Turns the simulated camera's settings into a shot request.

namespace {

double Magnification(const TCameraModel& model, const TCameraSettings& s)
{
    return 1.0 + (model.MaxMagnification - 1.0) * (s.Zoom - model.ZoomMin) / std::max(1, model.ZoomMax - model.ZoomMin);
}

// Manual focus is sharp in the middle of its travel; macro and auto focus find the slide.
double Defocus(const TCameraSettings& s)
{
    return s.FocusMode == 3 ? 0.035 * std::abs(s.FocusPosition - 121) / 119.0 : 0.0;
}

// On the tilted slide manual focus picks the depth that is sharp; macro and
// auto focus settle on the middle of the field, as they would measure there.
void Focus(const TCameraSettings& s, TSimScene scene, double& defocus, bool& depth, double& focusDepth)
{
    depth = scene == TSimScene::Depth;
    defocus = depth ? 0.0 : Defocus(s);
    focusDepth = depth && s.FocusMode == 3 ? FocusDepthOf(s.FocusPosition) : 0.5;
}

// The micrometer's field is the same at every picture size: a smaller
// picture has larger pixels. Zoom narrows it.
double MicrometerField(const TCameraModel& model, double magnification, double micrometerUmpp)
{
    return micrometerUmpp * model.FullWidth / magnification;
}

} // namespace

TSceneLook LiveViewLook(const TCameraSettings& settings, int type, TSimScene scene, double micrometerUmpp)
{
    TSceneLook look;
    look.Magnification = std::max(1.0, Magnification(CameraModel(type), settings));
    Focus(settings, scene, look.Defocus, look.Depth, look.FocusDepth);
    look.Micrometer = scene == TSimScene::Micrometer;
    look.MicrometerField = MicrometerField(CameraModel(type), look.Magnification, micrometerUmpp);
    return look;
}

std::vector<std::uint8_t> DevelopPicture(const TSimPicture& picture, int type, TSimScene scene,
                                         double micrometerUmpp)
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
    TShotRequest r;
    r.Width = model.FullWidth;
    r.Height = model.FullHeight;
    r.JpegQuality = 95;
    switch (qualityIndex) {
    case 1: r.JpegQuality = 80; break;
    case 2: r.Width = 1280; r.Height = 960; r.JpegQuality = 75; break;
    case 3: r.Width = 640; r.Height = 480; r.JpegQuality = 70; break;
    case 4: r.Tiff = true; break;
    default: break;
    }

    r.Magnification = Magnification(model, s);
    Focus(s, scene, r.Defocus, r.Depth, r.FocusDepth);
    r.Micrometer = scene == TSimScene::Micrometer;
    r.MicrometerField = MicrometerField(model, std::max(1.0, r.Magnification), micrometerUmpp);
    r.WhiteBalance = s.WhiteBalance;
    r.LongWhiteBalanceList = model.LongWhiteBalance;
    r.Flash = s.Flash;
    r.Iso = s.IsoSpeed == 0 ? 100 : 50 << s.IsoSpeed;
    r.ExpoBiasTenths = s.ExpoBias;
    r.Metering = s.Metering == 3 ? 3 : s.Metering == 5 ? 5 : 0;

    const TExposureProp& e = s.Exposure;
    const int divisor = e.ApertureDivisor > 0 ? e.ApertureDivisor : 10;
    r.ExposureMode = e.ExposureMode;
    r.FNumber = e.ApertureCode > 0 ? double(e.ApertureCode) / divisor : 0.0;
    r.Seconds = e.ShutterCode > 0 ? e.ShutterCode / 1e6 : 0.0;

    r.Info.Make = "Kavelo";
    r.Info.Model = std::string(model.Name) + " (simulated)";
    r.Info.Software = "Kavelo camera simulator";
    r.Info.Time = picture.Time;
    r.Info.FocalTenthsMm = s.Zoom;
    r.Seed = picture.Seed;
    return DevelopShot(std::move(r));
}
