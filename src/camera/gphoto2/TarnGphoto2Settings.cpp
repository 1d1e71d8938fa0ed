// The camera library's setting functions on libgphoto2: each reads the
// camera's settings it concerns, asks GpSettingsPlan what to write and
// writes it. A setting the camera lacks, cannot change, or has no value for
// fails as unsupported (TARN_UNSUPPORTED) with the reason.

#include "camera/gphoto2/GpApply.h"
#include "camera/gphoto2/GpBridge.h"
#include "camera/gphoto2/GpPlanParts.h"

using namespace gpbridge;

namespace {

// Returns the reading's value when its Unsupported reason is empty. Otherwise it throws
// EUnsupported carrying that reason, so a caller never gets a value the reading could not supply.
std::int32_t ReadOrFail(const TGpReading& reading)
{
    if (!reading.Unsupported.empty())
        throw EUnsupported(reading.Unsupported);
    return reading.Value;
}

// The label of what a plan wrote to one of the setting's names, if anything.
std::optional<std::string> Written(const TGpPlan& plan, const char* setting)
{
    // A setting can go by several widget names. The first write in plan order whose name is any of
    // them decides the result.
    const auto& names = GpSetting(setting).Names;
    for (const TGpWrite& w : plan.Writes)
        if (std::find(names.begin(), names.end(), w.Name) != names.end())
            return w.Choice ? *w.Choice : std::to_string(w.Value);
    return std::nullopt;
}

std::string CurrentText(const TGpWidget& w)
{
    // A range widget gives its number as decimal text. Any other widget gives its text.
    return w.IsRange ? std::to_string(w.Value) : w.Text;
}

} // namespace

extern "C" {

int32_t GetPropOpticalZoom(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        // When ReadZoom reports a reason, the call fails as unsupported instead of returning a
        // position.
        return ReadOrFail(ReadZoom(ReadWidgets(b, GpSettingNames({"Zoom"}))));
    });
}

void SetPropOpticalZoom(int32_t cam, int32_t position)
{
    CallProc(cam, [position](TBridge& b) {
        ApplySetting(b, {"Zoom"}, [position](const auto& w) { return PlanZoom(w, position); });
    });
}

int32_t GetPropFlash(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        return ReadOrFail(ReadFlash(ReadWidgets(b, GpSettingNames({"Flash"})), &Translate));
    });
}

void SetPropFlash(int32_t cam, int32_t mode)
{
    CallProc(cam, [mode](TBridge& b) {
        ApplySetting(b, {"Flash"}, [mode](const auto& w) { return PlanFlash(w, mode, &Translate); });
    });
}

// Resolution is planned over the size, compression and format widgets together, and also by camera
// type, so the planner sees all three at once.
void SetPropResolution(int32_t cam, int32_t code)
{
    CallProc(cam, [code](TBridge& b) {
        ApplySetting(b, {"ImageSize", "Compression", "ImageFormat"},
                     [code](const auto& w) { return PlanResolution(w, CameraType(), code); });
    });
}

void SetPropIsoSpeed(int32_t cam, int32_t index)
{
    CallProc(cam, [index](TBridge& b) {
        // The AutoIso widgets are read along with IsoSpeed and handed to the ISO planner together.
        ApplySetting(b, {"IsoSpeed", "AutoIso"}, [index](const auto& w) { return PlanIsoSpeed(w, index, &Translate); });
    });
}

void SetPropWhiteBalance(int32_t cam, int32_t code)
{
    CallProc(cam, [code](TBridge& b) {
        ApplySetting(b, {"WhiteBalance"},
                     [code](const auto& w) { return PlanWhiteBalance(w, CameraType(), code, &Translate); });
    });
}

void SetPropExpoBias(int32_t cam, int32_t tenthsEv)
{
    CallProc(cam, [tenthsEv](TBridge& b) {
        ApplySetting(b, {"ExpoBias"}, [tenthsEv](const auto& w) { return PlanExpoBias(w, tenthsEv); });
    });
}

void SetPropMetering(int32_t cam, int32_t code)
{
    CallProc(cam, [code](TBridge& b) {
        ApplySetting(b, {"Metering"}, [code](const auto& w) { return PlanMetering(w, code, &Translate); });
    });
}

void SetPropFocusMode(int32_t cam, int32_t mode)
{
    CallProc(cam, [mode](TBridge& b) {
        ApplySetting(b, {"FocusMode"}, [mode](const auto& w) { return PlanFocusMode(w, mode, &Translate); });
    });
}

void SetPropFocusPosition(int32_t cam, int32_t position)
{
    CallProc(cam, [position](TBridge& b) {
        ApplySetting(b, {"FocusPosition"}, [position](const auto& w) { return PlanFocusPosition(w, position); });
    });
}

// Starts from the last record SetExposureProp stored, or a fixed default before any set. Each
// field is replaced by the camera's reading only when the camera's text differs from the label
// last written. A value the camera still holds from the last write therefore comes back exactly as
// it was sent, not re-derived from a rounded label.
void GetExposureProp(int32_t cam, TExposureProp* prop)
{
    CallProc(cam, [prop](TBridge& b) {
        // The check is inside the lambda, so a null record fails through the same CallProc path as
        // camera errors.
        if (!prop)
            throw EBridge("GetExposureProp: no record");
        TExposureProp record = b.ExposureSent ? b.Exposure : TExposureProp{2, 0, 10, 0, 0};
        const TGpWidgets widgets = ReadWidgets(b, GpSettingNames({"ExposureMode", "Aperture", "Shutter"}));
        // What the camera is set to, unless it still holds what was sent.
        const auto read = [&](const char* setting, const std::optional<std::string>& sent, auto convert) {
            const TGpWidget* w = gpplan::Present(widgets, GpSetting(setting));
            // A setting the camera lacks leaves that field at its base value.
            if (!w)
                return;
            const std::string current = CurrentText(*w);
            // When nothing was sent for this setting, the camera's value is always converted.
            if (sent && *sent == current)
                return;
            convert(current);
        };
        read("ExposureMode", b.ProgramSent, [&](const std::string& label) {
            // A label with no matching code leaves ExposureMode unchanged.
            if (const auto code = CodeOfChoice(GpSetting("ExposureMode"), label, &Translate))
                record.ExposureMode = *code;
        });
        read("Aperture", b.ApertureSent, [&](const std::string& label) {
            if (const auto f = LabelNumber(label); f && *f > 0) {
                // The aperture is stored in tenths. If the label yields 5.6, the code is 56 over
                // divisor 10. A zero, negative or unreadable number leaves the base values.
                record.ApertureCode = static_cast<int32_t>(std::lround(*f * 10));
                record.ApertureDivisor = 10;
            }
        });
        read("Shutter", b.ShutterSent, [&](const std::string& label) {
            // The shutter is stored in millionths of the label's number. If the label yields
            // 0.004, the code is 4000. Values above INT32_MAX, about 2147 units, are clamped.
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
        TGpWidgets widgets = ReadWidgets(b, GpSettingNames({"ExposureMode", "Aperture", "Shutter"}));
        // The program is planned and applied first, because the aperture and shutter plans depend
        // on which program is active.
        const TGpPlan program = PlanExposureProgram(widgets, record, &Translate);
        Apply(b, widgets, program);
        std::optional<std::string> programSent = Written(program, "ExposureMode");
        // If the plan wrote no program, the camera's current program text is remembered instead.
        // GetExposureProp then keeps the sent ExposureMode for as long as the camera still shows
        // that program.
        if (const TGpWidget* w = gpplan::Present(widgets, GpSetting("ExposureMode")); w && !programSent)
            programSent = CurrentText(*w);
        // A new program brings its own aperture and shutter lists.
        if (!program.Writes.empty())
            widgets = ReadWidgets(b, GpSettingNames({"Aperture", "Shutter"}));
        const TGpPlan values = PlanExposureValues(widgets, record);
        Apply(b, widgets, values);
        // The two notes are joined with "; " only when both are present. Otherwise the single
        // non-empty note becomes the call's reason.
        if (!program.Note.empty() || !values.Note.empty())
            ThisCall().Reason = program.Note + (program.Note.empty() || values.Note.empty() ? "" : "; ") + values.Note;
        // This state is saved only after both Apply calls succeed. If either throws, the previous
        // record and sent labels remain.
        b.Exposure = record;
        b.ExposureSent = true;
        b.ProgramSent = programSent;
        // The aperture and shutter labels are replaced only when this plan wrote them, but
        // ProgramSent is always replaced.
        if (const auto aperture = Written(values, "Aperture"))
            b.ApertureSent = aperture;
        if (const auto shutter = Written(values, "Shutter"))
            b.ShutterSent = shutter;
    });
}

int32_t GetPropSupport(int32_t cam)
{
    return Call<int32_t>(cam, 0, [](TBridge& b) {
        // Only widgets whose names appear among GpSettingNames() are kept. They are moved out of
        // the camera's list, and emplace keeps the first of any duplicate name.
        const TGpWidgets widgets = OnCamera<TGpWidgets>(b, [](TGpCamera& c) {
            const std::vector<std::string> names = GpSettingNames();
            TGpWidgets ours;
            for (TGpWidget& w : c.AllWidgets())
                if (std::find(names.begin(), names.end(), w.Name) != names.end())
                    ours.emplace(w.Name, std::move(w));
            return ours;
        });
        const bool liveView = OnCamera<bool>(b, [](TGpCamera& c) { return c.OffersLiveView(); });
        // Live-view support comes from a second camera call and adds TARN_HAS_LIVEVIEW to the bits
        // derived from the widgets.
        return SupportOf(widgets, CameraType(), &Translate) | (liveView ? TARN_HAS_LIVEVIEW : 0);
    });
}

} // extern "C"
