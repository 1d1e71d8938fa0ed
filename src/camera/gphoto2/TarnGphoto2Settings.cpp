// The camera library's setting functions on libgphoto2: each binding code
// becomes the camera's own choice through the table of GpSettingsMap.cpp.

#include "camera/gphoto2/GpBridge.h"

using namespace gpbridge;

extern "C" {

int32_t GetPropOpticalZoom(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        const TGpWidget w = Offered(b, GpSetting("Zoom"), "zoom");
        // Positions are focal lengths in tenths of a millimetre.
        if (w.IsRange)
            return static_cast<int32_t>(std::lround(w.Value * 10.0));
        if (const auto mm = LabelNumber(w.Text))
            return static_cast<int32_t>(std::lround(*mm * 10.0));
        throw EBridge("The camera's zoom setting (" + w.Name + ") reads \"" + w.Text + "\"");
    });
}

void SetPropOpticalZoom(int32_t cam, int32_t position)
{
    CallProc(cam, [position](TBridge& b) { SetNumber(b, "Zoom", "zoom", position / 10.0, false); });
}

int32_t GetPropFlash(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        const TGpSetting& s = GpSetting("Flash");
        const TGpWidget w = Offered(b, s, "flash");
        const auto code = CodeOfChoice(s, w.Text, &Translate);
        if (!code)
            throw EBridge("The camera's flash mode \"" + w.Text + "\" is none the program knows");
        return static_cast<int32_t>(*code);
    });
}

void SetPropFlash(int32_t cam, int32_t mode)
{
    CallProc(cam, [mode](TBridge& b) {
        CheckRange("SetPropFlash", "flash mode", mode, 0, 3);
        static const char* const kNames[] = {"Auto", "Fill-in", "Off", "Red-eye reduction"};
        SetListSetting(b, "Flash", "flash", mode, kNames[mode]);
    });
}

void SetPropResolution(int32_t cam, int32_t code)
{
    CallProc(cam, [code](TBridge& b) {
        CheckRange("SetPropResolution", "code", code, 0, 63);
        const TGpQuality quality = QualityOfCode(CameraType(), code);
        // Size and compression both where the camera has them; else the combined list.
        bool set = SetOfferedChoice(b, "ImageSize", [quality](const auto& c) { return ChooseImageSize(c, quality); });
        set |= SetOfferedChoice(b, "Compression", [quality](const auto& c) { return ChooseCompression(c, quality); });
        if (!set)
            set = SetOfferedChoice(b, "ImageFormat", [quality](const auto& c) { return ChooseImageFormat(c, quality); });
        if (!set)
            throw EBridge("The camera offers no picture size or quality setting (libgphoto2 imagesize, "
                          "imagequality or imageformat)");
    });
}

void SetPropIsoSpeed(int32_t cam, int32_t index)
{
    CallProc(cam, [index](TBridge& b) {
        CheckRange("SetPropIsoSpeed", "index", index, 0, 3);
        if (index == 0) {
            SetListSetting(b, "IsoSpeed", "sensitivity", 0, "Auto");
            return;
        }
        SetNumber(b, "IsoSpeed", "sensitivity", 50 << index, true);
    });
}

void SetPropWhiteBalance(int32_t cam, int32_t code)
{
    CallProc(cam, [code](TBridge& b) {
        if (!((code >= 0 && code <= 9) || code == 255))
            throw EBridge("SetPropWhiteBalance: unsupported code " + std::to_string(code));
        // Code 3 is a fluorescent lamp in the short list and tungsten light in the long one.
        const int entry = code == 3 && CameraType() >= 5 ? 103 : code;
        SetListSetting(b, "WhiteBalance", "white balance", entry, std::to_string(code).c_str());
    });
}

void SetPropExpoBias(int32_t cam, int32_t tenthsEv)
{
    CallProc(cam, [tenthsEv](TBridge& b) {
        SetNumber(b, "ExpoBias", "exposure compensation", std::clamp(tenthsEv, -20, 20) / 10.0, false);
    });
}

void SetPropMetering(int32_t cam, int32_t code)
{
    CallProc(cam, [code](TBridge& b) {
        CheckRange("SetPropMetering", "code", code, 1, 5);
        SetListSetting(b, "Metering", "metering", code, std::to_string(code).c_str());
    });
}

void SetPropFocusMode(int32_t cam, int32_t mode)
{
    CallProc(cam, [mode](TBridge& b) {
        CheckRange("SetPropFocusMode", "mode", mode, 1, 3);
        static const char* const kNames[] = {"", "Macro", "Auto", "Manual"};
        SetListSetting(b, "FocusMode", "focus mode", mode, kNames[mode]);
    });
}

void SetPropFocusPosition(int32_t cam, int32_t position)
{
    CallProc(cam, [position](TBridge& b) {
        const TGpWidget w = Required(b, GpSetting("FocusPosition"), "focus distance");
        if (!w.IsRange)
            throw EBridge("The camera's focus distance setting (" + w.Name + ") is not a distance");
        SetValue(b, w, static_cast<float>(FocusDistanceOf(std::clamp(position, 1, 240), w.Min, w.Max)));
    });
}

void GetExposureProp(int32_t cam, TExposureProp* prop)
{
    CallProc(cam, [prop](TBridge& b) {
        if (!prop)
            throw EBridge("GetExposureProp: no record");
        TExposureProp record = b.Exposure;
        if (!b.ExposureSent)
            record = TExposureProp{2, 0, 10, 0, 0};
        // What the camera is set to, unless it still holds what was sent.
        auto read = [&](const char* setting, const std::optional<std::string>& sent, auto convert) {
            const TGpWidget w = Widget(b, GpSetting(setting));
            if (!w.Found)
                return;
            const std::string current = w.IsRange ? std::to_string(w.Value) : w.Text;
            if (sent && *sent == current)
                return;
            convert(w, current);
        };
        read("ExposureMode", b.ProgramSent, [&](const TGpWidget&, const std::string& label) {
            if (const auto code = CodeOfChoice(GpSetting("ExposureMode"), label, &Translate))
                record.ExposureMode = *code;
        });
        read("Aperture", b.ApertureSent, [&](const TGpWidget&, const std::string& label) {
            if (const auto f = LabelNumber(label)) {
                record.ApertureCode = static_cast<int32_t>(std::lround(*f * 10));
                record.ApertureDivisor = 10;
            }
        });
        read("Shutter", b.ShutterSent, [&](const TGpWidget&, const std::string& label) {
            if (const auto s = LabelNumber(label); s && *s > 0)
                record.ShutterCode = static_cast<int32_t>(std::min(std::lround(*s * 1e6), long(INT32_MAX)));
        });
        *prop = record;
    });
}

void SetExposureProp(int32_t cam, const TExposureProp* prop)
{
    CallProc(cam, [prop](TBridge& b) {
        if (!prop)
            throw EBridge("SetExposureProp: no record");
        const TExposureProp record = *prop;
        CheckRange("SetExposureProp", "exposure mode", record.ExposureMode, 1, 4);
        const TGpSetting& program = GpSetting("ExposureMode");
        const TGpWidget w = Widget(b, program);
        std::optional<std::string> programSent, apertureSent, shutterSent;
        if (w.Found && !w.ReadOnly) {
            static const char* const kNames[] = {"", "Manual", "Automatic", "Aperture priority", "Shutter priority"};
            programSent = SetListSetting(b, "ExposureMode", "exposure program", record.ExposureMode,
                                         kNames[record.ExposureMode]);
        } else if (record.ExposureMode != 2) {
            // A camera without a program choice exposes automatically, which is all mode 2 asks.
            throw EBridge("The camera offers no exposure program setting (libgphoto2 " + JoinNames(program.Names) + ")");
        }
        const int mode = record.ExposureMode;
        if ((mode == 1 || mode == 3) && record.ApertureCode > 0) {
            const double f = double(record.ApertureCode) / (record.ApertureDivisor > 0 ? record.ApertureDivisor : 10);
            apertureSent = SetNumber(b, "Aperture", "aperture", f, true);
        }
        if ((mode == 1 || mode == 4) && record.ShutterCode > 0)
            shutterSent = SetNumber(b, "Shutter", "shutter speed", record.ShutterCode / 1e6, true);
        b.Exposure = record;
        b.ExposureSent = true;
        b.ProgramSent = programSent;
        if (apertureSent)
            b.ApertureSent = apertureSent;
        if (shutterSent)
            b.ShutterSent = shutterSent;
    });
}

} // extern "C"
