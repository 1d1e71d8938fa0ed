/*
 * Turns the binding's setting requests into plans of libgphoto2 widget writes, using a set of
 * configuration widgets already read, without talking to the camera itself. Each Plan function
 * checks the requested code, finds the setting's widget through the GpSetting table, and returns
 * the writes in order, an optional Note, or an Unsupported message. The Read functions go the
 * other way, turning a widget's current value back into a binding value. SupportOf builds the
 * capability bits by running the plans on sample values and keeping those that come back
 * supported.
 */
#include "camera/gphoto2/GpSettingsPlan.h"
#include "camera/gphoto2/GpPlanParts.h"

#include <algorithm>
#include <cmath>

using namespace gpplan;

// Collects the libgphoto2 widget names of the given settings, or of every setting in kAll when
// none are given. Each name appears once, in first-seen order, because settings can share a widget
// name.
std::vector<std::string> GpSettingNames(std::initializer_list<const char*> settings)
{
    static const char* const kAll[] = {"Lcd", "CaptureTarget", "Flash", "IsoSpeed", "AutoIso", "WhiteBalance",
                                       "Metering", "FocusMode", "ExposureMode", "ExpoBias", "Aperture", "Shutter",
                                       "Zoom", "FocusPosition", "ImageSize", "Compression", "ImageFormat"};
    std::vector<std::string> names;
    const auto add = [&names](const char* setting) {
        for (const std::string& n : GpSetting(setting).Names)
            if (std::find(names.begin(), names.end(), n) == names.end())
                names.push_back(n);
    };
    if (settings.size() == 0)
        for (const char* s : kAll)
            add(s);
    // After an empty list has filled names from kAll, this loop adds nothing.
    for (const char* s : settings)
        add(s);
    return names;
}

TGpPlan PlanLcd(const TGpWidgets& widgets, int mode)
{
    if (mode != 1 && mode != 2)
        return Unsupported("SetLcdMode: there is no mode " + std::to_string(mode));
    // The live image of a camera without the switch stays as it is.
    const TFound f = Writable(widgets, GpSetting("Lcd"), "viewfinder switch");
    // A widget that is present but is not a toggle is treated like a missing one: the plan is
    // empty rather than an Unsupported message.
    if (!f.Widget || !f.Widget->IsToggle)
        return {};
    // Mode 2 writes the toggle as 1 and mode 1 writes it as 0.
    return WriteValue(*f.Widget, mode == 2 ? 1.0f : 0.0f);
}

TGpPlan PlanCaptureTarget(const TGpWidgets& widgets, int mode, TGpTranslate translate)
{
    // Mode 2 asks for code 2. Every other mode, including out-of-range ones, asks for code 1, so
    // this plan never rejects a mode.
    return PlanChoice(widgets, "CaptureTarget", "capture target", mode == 2 ? 2 : 1,
                      mode == 2 ? "camera memory" : "memory card", translate);
}

TGpPlan PlanFlash(const TGpWidgets& widgets, int mode, TGpTranslate translate)
{
    static const char* const kNames[] = {"Auto", "Fill-in", "Off", "Red-eye reduction"};
    if (mode < 0 || mode > 3)
        return Unsupported("SetPropFlash: there is no flash mode " + std::to_string(mode));
    // kNames is indexed by mode, which is why the range check above must keep mode within 0..3.
    return PlanChoice(widgets, "Flash", "flash mode", mode, kNames[mode], translate);
}

TGpPlan PlanResolution(const TGpWidgets& widgets, int cameraType, int code)
{
    static const char* const kNames[] = {"SHQ", "HQ", "SQ1", "SQ2", "TIFF"};
    if (code < 0 || code > 63)
        return Unsupported("SetPropResolution: there is no picture quality " + std::to_string(code));
    // Any code from 0 to 63 yields a quality. Per QualityOfCode, a code the camera type does not
    // list becomes the smallest picture.
    const TGpQuality quality = QualityOfCode(cameraType, code);
    const std::string name = kNames[static_cast<int>(quality)];
    // Size and compression where the camera has both; else the combined list
    // (or Fujifilm's list of compressions) in imageformat.
    TGpPlan plan;
    // Marks offered as soon as a choice widget exists, even when chooser finds nothing in it. Only
    // then does it append the first write of WriteChoice to plan and return the widget's name.
    const auto choose = [&](const char* setting, auto chooser, bool& offered) -> std::optional<std::string> {
        const TFound f = Writable(widgets, GpSetting(setting), setting);
        if (!f.Widget || !f.Widget->IsChoice)
            return std::nullopt;
        offered = true;
        const auto index = chooser(f.Widget->Choices, quality);
        if (!index)
            return std::nullopt;
        plan.Writes.push_back(WriteChoice(*f.Widget, *index).Writes.front());
        if (quality == TGpQuality::TIFF && setting != std::string("ImageSize") &&
            !IsUncompressed(f.Widget->Choices, *index))
            plan.Note = "The camera offers no uncompressed (TIFF) pictures; \"" + f.Widget->Choices[*index] +
                        "\" set instead";
        return f.Widget->Name;
    };
    bool sizeOffered = false, compressionOffered = false;
    choose("ImageSize", ChooseImageSize, sizeOffered);
    // ImageFormat is tried only when Compression wrote nothing, so at most one of the two ends up
    // in the plan. Both report through the same compressionOffered flag.
    bool compressionSet = choose("Compression", ChooseCompression, compressionOffered).has_value();
    if (!compressionSet)
        compressionSet = choose("ImageFormat", ChooseImageFormat, compressionOffered).has_value();
    // A camera left at raw would deliver a picture the program cannot show.
    if (compressionOffered && !compressionSet) {
        std::string choices;
        for (const char* setting : {"Compression", "ImageFormat"})
            if (const TGpWidget* w = Present(widgets, GpSetting(setting)))
                choices += (choices.empty() ? "" : "; ") + w->Name + " choices: " + ListOf(w->Choices);
        return Unsupported("The camera offers no JPEG or TIFF quality for " + name + " (" + choices + ")");
    }
    // A size with no compression widget at all is still a usable plan. Only a camera with neither
    // widget fails.
    if (plan.Writes.empty())
        return Unsupported("The camera offers no picture size or quality setting (libgphoto2 imagesize, "
                           "imagequality or imageformat)");
    return plan;
}

TGpPlan PlanIsoSpeed(const TGpWidgets& widgets, int index, TGpTranslate translate)
{
    if (index < 0 || index > 3)
        return Unsupported("SetPropIsoSpeed: there is no sensitivity " + std::to_string(index));
    const TGpSetting& iso = GpSetting("IsoSpeed");
    const TGpSetting& autoIso = GpSetting("AutoIso");
    const TFound f = Writable(widgets, iso, "ISO speed");
    const TFound a = Writable(widgets, autoIso, "automatic ISO");
    // Index 0 asks for automatic ISO. Code 0 is looked up in the ISO list, then code 1 in the
    // separate AutoIso widget. A substitute match is accepted in either case.
    if (index == 0) {
        // "Auto" in the ISO list, or Nikon's switch of its own.
        if (f.Widget && f.Widget->IsChoice)
            if (const auto m = MatchChoice(iso, 0, f.Widget->Choices, translate))
                return WriteChoice(*f.Widget, m->Index);
        if (a.Widget && a.Widget->IsChoice)
            if (const auto m = MatchChoice(autoIso, 1, a.Widget->Choices, translate))
                return WriteChoice(*a.Widget, m->Index);
        if (!f.Widget)
            return Unsupported(f.Unsupported);
        return Unsupported("The camera offers no automatic ISO speed (" + f.Widget->Name + " choices: " +
                           ListOf(f.Widget->Choices) + ")");
    }
    if (!f.Widget)
        return Unsupported(f.Unsupported);
    // Indexes 1, 2 and 3 ask for 100, 200 and 400.
    const double wanted = 50 << index;
    TGpPlan plan;
    // With automatic ISO on, a Nikon takes the number as its lowest speed only.
    if (const TGpWidget* on = Present(widgets, autoIso); on && CodeOfChoice(autoIso, on->Text, translate) != 0) {
        const auto off = on->IsChoice ? MatchChoice(autoIso, 0, on->Choices, translate) : std::nullopt;
        if (on->ReadOnly || !off)
            return Unsupported("The camera chooses the ISO speed itself (" + on->Name + " is \"" + on->Text +
                               "\" and cannot be switched off)");
        // The switch-off write is queued before the number's writes, so the camera leaves
        // automatic ISO before the speed is set.
        plan.Writes.push_back(WriteChoice(*on, off->Index).Writes.front());
    }
    TGpPlan number = PlanNumber(*f.Widget, "ISO speed", wanted, true, 2.0, NumberText(wanted), &iso, translate);
    if (!number.Supported())
        return number;
    // Only the number plan's writes and note are carried over. An unsupported number plan is
    // returned whole before this point.
    plan.Writes.insert(plan.Writes.end(), number.Writes.begin(), number.Writes.end());
    plan.Note = number.Note;
    return plan;
}

TGpPlan PlanWhiteBalance(const TGpWidgets& widgets, int cameraType, int code, TGpTranslate translate)
{
    // The program's own names of the codes, short list first.
    static const std::map<int, const char*> kNames = {
        {0, "Auto"}, {1, "Daylight"}, {2, "Tungsten"}, {3, "Fluorescent"}, {103, "Tungsten (3000K)"},
        {4, "Fluorescent 1 (6700K)"}, {5, "Fluorescent 2 (5000K)"}, {6, "Fluorescent 3 (4200K)"},
        {7, "Fluorescent 4 (3500K)"}, {8, "Shade"}, {9, "Sunset"}, {255, "Cloudy"}};
    // Code 3 is a fluorescent lamp in the short list and tungsten light in the long one.
    const int entry = code == 3 && cameraType >= 5 ? 103 : code;
    // Example: code 3 on camera type 6 becomes entry 103, "Tungsten (3000K)". On camera type 2 it
    // stays "Fluorescent".
    const auto name = kNames.find(entry);
    // 103 is only an internal key for the long list's code 3, so asking for it directly is
    // rejected.
    if (code == 103 || name == kNames.end())
        return Unsupported("SetPropWhiteBalance: there is no white balance " + std::to_string(code));
    return PlanChoice(widgets, "WhiteBalance", "white balance", entry, name->second, translate);
}

TGpPlan PlanExpoBias(const TGpWidgets& widgets, int tenthsEv)
{
    const TGpSetting& s = GpSetting("ExpoBias");
    const TFound f = Writable(widgets, s, "exposure compensation");
    if (!f.Widget)
        return Unsupported(f.Unsupported);
    // Tenths beyond ±20 are clamped, so 35 becomes 2.0 EV and -25 becomes -2.0 EV.
    const double ev = std::clamp(tenthsEv, -20, 20) / 10.0;
    // The program's thirds are tenths (-1 2/3 is -17): a step apart is a different value.
    return PlanNumber(*f.Widget, "exposure compensation", ev, false, 0.2, NumberText(ev) + " EV");
}

TGpPlan PlanMetering(const TGpWidgets& widgets, int code, TGpTranslate translate)
{
    // The empty first entry lets the code index kNames directly, with codes 1 to 5.
    static const char* const kNames[] = {"", "Average", "Center weighted", "Spot", "Multi spot", "Digital QVM"};
    if (code < 1 || code > 5)
        return Unsupported("SetPropMetering: there is no metering " + std::to_string(code));
    return PlanChoice(widgets, "Metering", "metering", code, kNames[code], translate);
}

TGpPlan PlanFocusMode(const TGpWidgets& widgets, int mode, TGpTranslate translate)
{
    static const char* const kNames[] = {"", "Macro", "Auto", "Manual"};
    if (mode < 1 || mode > 3)
        return Unsupported("SetPropFocusMode: there is no focus mode " + std::to_string(mode));
    const TFound f = Writable(widgets, GpSetting("FocusMode"), "focus mode");
    // Canon EOS lists "Manual" only while the lens's switch is at MF; it cannot be chosen.
    if (mode == 3 && f.Widget && f.Widget->IsChoice) {
        const auto& c = f.Widget->Choices;
        for (const char* eos : {"One Shot", "AI Focus", "AI Servo"})
            if (FirstOf({eos}, c, translate))
                return Unsupported("The camera focuses by hand when the lens's AF/MF switch is at MF (" +
                                   f.Widget->Name + " choices: " + ListOf(c) + ")");
    }
    return PlanChoice(widgets, "FocusMode", "focus mode", mode, kNames[mode], translate);
}

TGpPlan PlanFocusPosition(const TGpWidgets& widgets, int position)
{
    const TGpSetting& s = GpSetting("FocusPosition");
    const TFound f = Writable(widgets, s, "focus distance");
    if (!f.Widget)
        return Unsupported(f.Unsupported + "; the focus can only be driven by steps, not set to a distance");
    // A range whose max is not above its min has no span to place a distance in, so it is rejected
    // as well.
    if (!f.Widget->IsRange || f.Widget->Max <= f.Widget->Min)
        return Unsupported("The camera's focus distance (" + f.Widget->Name + ") offers no range to set");
    // Positions outside 1..240 are clamped first, so 0 acts as 1 and 500 acts as 240.
    const double distance = FocusDistanceOf(std::clamp(position, 1, 240), f.Widget->Min, f.Widget->Max);
    // libgphoto2 2.5.30 shows the PTP focus distance in hundredths but writes
    // the value as given (ptp2/config.c, _get_ and _put_FocusDistance), so the
    // camera gets a distance it offers only when the value is scaled back.
    const double raw = std::round(std::clamp(distance * 100.0, f.Widget->Min * 100.0, f.Widget->Max * 100.0));
    return WriteValue(*f.Widget, static_cast<float>(raw));
}

TGpPlan PlanZoom(const TGpWidgets& widgets, int position)
{
    const TFound f = Writable(widgets, GpSetting("Zoom"), "zoom");
    if (!f.Widget)
        return Unsupported(f.Unsupported);
    if (!f.Widget->IsRange)
        return Unsupported("The camera's zoom (" + f.Widget->Name + ") is no focal length");
    // Positions are focal lengths in tenths of a millimetre.
    const double mm = position / 10.0;
    const double set = std::clamp(mm, double(f.Widget->Min), double(f.Widget->Max));
    TGpPlan plan = WriteValue(*f.Widget, static_cast<float>(set));
    // The 0.05 mm tolerance is half a tenth, so only real clamping adds a note. Example: position
    // 1000 asks for 100 mm, 55 mm is written, and the note explains the difference.
    if (std::abs(set - mm) > 0.05)
        plan.Note = "Zoom " + NumberText(mm) + " mm: the lens reaches " + NumberText(f.Widget->Min) + " to " +
                    NumberText(f.Widget->Max) + " mm; " + NumberText(set) + " mm set";
    return plan;
}

TGpReading ReadZoom(const TGpWidgets& widgets)
{
    // The widget is looked up as writable, so a zoom that exists but is read-only is reported as
    // unsupported, with the hand-zoom remark added.
    const TFound f = Writable(widgets, GpSetting("Zoom"), "zoom");
    if (!f.Widget)
        return {0, f.Unsupported + (f.ReadOnly ? ": the lens is zoomed by hand" : "")};
    if (!f.Widget->IsRange)
        return {0, "The camera's zoom (" + f.Widget->Name + ") is no focal length"};
    // This is the inverse of PlanZoom. A focal length of 35.0 mm reads back as 350.
    return {static_cast<std::int32_t>(std::lround(f.Widget->Value * 10.0)), {}};
}

TGpReading ReadFlash(const TGpWidgets& widgets, TGpTranslate translate)
{
    const TGpSetting& s = GpSetting("Flash");
    const TGpWidget* w = nullptr;
    // Takes the first of the setting's widget names that is present, whether or not it can be
    // written.
    for (const std::string& name : s.Names)
        if (!w)
            w = Present(widgets, name);
    if (!w)
        return {0, "The camera has no flash mode setting (libgphoto2 " + NamesOf(s) + ")"};
    // Only the codes' own labels are matched back. A value that exists only as another code's
    // substitute is reported as none of the four modes.
    if (const auto code = CodeOfChoice(s, w->Text, translate))
        return {*code, {}};
    return {0, "The camera's flash mode \"" + w->Text + "\" is none of Auto, Fill-in, Off and Red-eye reduction"};
}

std::int32_t SupportOf(const TGpWidgets& widgets, int cameraType, TGpTranslate translate)
{
    const auto any = [](std::initializer_list<bool> supported) {
        return std::any_of(supported.begin(), supported.end(), [](bool b) { return b; });
    };
    const auto ok = [](const TGpPlan& p) { return p.Supported(); };
    std::int32_t bits = 0;
    // The switch is checked directly because PlanLcd returns an empty plan, not an Unsupported
    // one, when a camera has no switch.
    const TFound lcd = Writable(widgets, GpSetting("Lcd"), "viewfinder switch");
    if (lcd.Widget && lcd.Widget->IsToggle)
        bits |= TARN_HAS_LCD;
    if (ReadZoom(widgets).Unsupported.empty())
        bits |= TARN_HAS_ZOOM;
    // The initializer list builds all four plans before any_of looks at them. A single supported
    // mode is enough to set the bit.
    if (any({ok(PlanFlash(widgets, 0, translate)), ok(PlanFlash(widgets, 1, translate)),
             ok(PlanFlash(widgets, 2, translate)), ok(PlanFlash(widgets, 3, translate))}))
        bits |= TARN_HAS_FLASH;
    if (ok(PlanResolution(widgets, 0, 13))) // HQ of camera type 0
        bits |= TARN_HAS_RESOLUTION;
    if (any({ok(PlanIsoSpeed(widgets, 1, translate)), ok(PlanIsoSpeed(widgets, 2, translate)),
             ok(PlanIsoSpeed(widgets, 3, translate))}))
        bits |= TARN_HAS_ISO;
    if (ok(PlanIsoSpeed(widgets, 0, translate)))
        bits |= TARN_HAS_ISO_AUTO;
    if (ok(PlanWhiteBalance(widgets, cameraType, 0, translate)) || ok(PlanWhiteBalance(widgets, cameraType, 1, translate)))
        bits |= TARN_HAS_WHITEBALANCE;
    if (ok(PlanExpoBias(widgets, 0)))
        bits |= TARN_HAS_EXPOBIAS;
    if (ok(PlanMetering(widgets, 5, translate)) || ok(PlanMetering(widgets, 3, translate)))
        bits |= TARN_HAS_METERING;
    if (any({ok(PlanFocusMode(widgets, 1, translate)), ok(PlanFocusMode(widgets, 2, translate)),
             ok(PlanFocusMode(widgets, 3, translate))}))
        bits |= TARN_HAS_FOCUSMODE;
    // Position 121 is near the middle of the 1..240 scale. The plan fails only for a missing or
    // rangeless focus-distance widget, so any in-range position tests the same thing.
    if (ok(PlanFocusPosition(widgets, 121)))
        bits |= TARN_HAS_FOCUSPOSITION;
    if (ok(PlanExposureProgram(widgets, TExposureProp{1, 56, 10, 8000, 0}, translate)))
        bits |= TARN_HAS_EXPOSURE;
    // A capture target that needs a note is not counted as supported, even though its plan is
    // supported.
    if (const TGpPlan target = PlanCaptureTarget(widgets, 2, translate); target.Supported() && target.Note.empty())
        bits |= TARN_HAS_CAPTURETARGET;
    return bits;
}
