#pragma once

#include "camera/TarnApi.h"
#include "camera/gphoto2/GpCamera.h"
#include "camera/gphoto2/GpSettingsMap.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What each of the binding's setting calls does to a camera, decided from
// the camera's settings alone: which libgphoto2 settings get which value, or
// why the camera cannot do it. The bridge reads the settings, asks for the
// plan and writes it, so every decision is tested without a camera.

// The camera's settings by libgphoto2 name, as far as they were read.
using TGpWidgets = std::map<std::string, TGpWidget>;

// One value to write: a choice of a list, or a number for a range or toggle.
struct TGpWrite {
    std::string Name;
    std::optional<std::string> Choice;
    float Value = 0;
};

struct TGpPlan {
    std::vector<TGpWrite> Writes;   // in this order
    std::string Unsupported;        // why the camera cannot do it; nothing is then written
    std::string Note;               // the nearest substitute was taken: what for what
    bool Supported() const { return Unsupported.empty(); }
};

// A value read from the camera, or why there is none.
struct TGpReading {
    std::int32_t Value = 0;
    std::string Unsupported;
};

// The libgphoto2 names of the table's settings ("Flash", "AutoIso", ...), in
// table order; with none given, every name of the table.
std::vector<std::string> GpSettingNames(std::initializer_list<const char*> settings = {});

// A camera without a viewfinder switch ignores SetLcdMode.
TGpPlan PlanLcd(const TGpWidgets& widgets, int mode);
// Mode 2 keeps the picture off the card (the camera's memory); others put it on the card.
TGpPlan PlanCaptureTarget(const TGpWidgets& widgets, int mode, TGpTranslate translate = nullptr);
TGpPlan PlanFlash(const TGpWidgets& widgets, int mode, TGpTranslate translate = nullptr);
TGpPlan PlanResolution(const TGpWidgets& widgets, int cameraType, int code);
TGpPlan PlanIsoSpeed(const TGpWidgets& widgets, int index, TGpTranslate translate = nullptr);
TGpPlan PlanWhiteBalance(const TGpWidgets& widgets, int cameraType, int code, TGpTranslate translate = nullptr);
TGpPlan PlanExpoBias(const TGpWidgets& widgets, int tenthsEv);
TGpPlan PlanMetering(const TGpWidgets& widgets, int code, TGpTranslate translate = nullptr);
TGpPlan PlanFocusMode(const TGpWidgets& widgets, int mode, TGpTranslate translate = nullptr);
TGpPlan PlanFocusPosition(const TGpWidgets& widgets, int position);
TGpPlan PlanZoom(const TGpWidgets& widgets, int position);

// The exposure record in two steps: the program first, with a check that
// the aperture and shutter the mode needs can be set; then, from the
// settings read anew (cameras change those lists with the program), the
// aperture and shutter values.
TGpPlan PlanExposureProgram(const TGpWidgets& widgets, const TExposureProp& record, TGpTranslate translate = nullptr);
TGpPlan PlanExposureValues(const TGpWidgets& widgets, const TExposureProp& record);

// The zoom position (focal length in tenths of a millimetre) of a zoom the
// program can move.
TGpReading ReadZoom(const TGpWidgets& widgets);
// The flash mode's code.
TGpReading ReadFlash(const TGpWidgets& widgets, TGpTranslate translate = nullptr);

// The TARN_HAS_ bits of the settings the camera lets the program set.
std::int32_t SupportOf(const TGpWidgets& widgets, int cameraType, TGpTranslate translate = nullptr);
