// The exposure record: program, aperture and shutter speed.

#include "camera/gphoto2/GpPlanParts.h"
#include "camera/gphoto2/GpSettingsPlan.h"

#include <tuple>

using namespace gpplan;

namespace {

bool NeedsAperture(const TExposureProp& r)
{
    // Modes 1 (manual) and 3 (aperture priority) use the aperture; a code of 0 or less plans none.
    return (r.ExposureMode == 1 || r.ExposureMode == 3) && r.ApertureCode > 0;
}

bool NeedsShutter(const TExposureProp& r)
{
    return (r.ExposureMode == 1 || r.ExposureMode == 4) && r.ShutterCode > 0;
}

double FNumber(const TExposureProp& r)
{
    // A divisor of 0 or less counts as 10: code 56 with divisor 0 gives f/5.6.
    return double(r.ApertureCode) / (r.ApertureDivisor > 0 ? r.ApertureDivisor : 10);
}

} // namespace

TGpPlan PlanExposureProgram(const TGpWidgets& widgets, const TExposureProp& record, TGpTranslate translate)
{
    // Indexed by mode; slot 0 is unused since modes outside 1 to 4 return first.
    static const char* const kNames[] = {"", "Manual", "Automatic", "Aperture priority", "Shutter priority"};
    const int mode = record.ExposureMode;
    if (mode < 1 || mode > 4)
        return Unsupported("SetExposureProp: there is no exposure mode " + std::to_string(mode));
    const TGpSetting& program = GpSetting("ExposureMode");
    // What the mode needs besides the program must be there before anything changes.
    for (const auto& [needed, setting, what] :
         {std::tuple{NeedsAperture(record), "Aperture", "aperture"},
          std::tuple{NeedsShutter(record), "Shutter", "shutter speed"}}) {
        if (!needed)
            continue;
        // A missing or read-only aperture or shutter fails the plan before the program is touched.
        const TFound f = Writable(widgets, GpSetting(setting), what);
        if (!f.Widget)
            return Unsupported(f.Unsupported);
    }
    const TGpWidget* current = Present(widgets, program);
    if (!current) {
        // A camera without a program choice exposes automatically, which is all mode 2 asks.
        if (mode == 2)
            return {};
        return Unsupported("The camera has no exposure program setting (libgphoto2 " + NamesOf(program) + ")");
    }
    // Already there: a fully automatic program counts as automatic.
    const auto already = MatchChoice(program, mode, {current->Text}, translate);
    // The current text alone is matched, labels then substitutes: mode 2 with the camera on "Auto"
    // matches a substitute and plans nothing.
    if (already)
        return {};
    // kNames[mode] only names the mode in PlanChoice's messages; the widget's label comes from the
    // table.
    return PlanChoice(widgets, "ExposureMode", "exposure program", mode, kNames[mode], translate);
}

// The first unsupported part replaces the plan and is returned, dropping any writes gathered
// before it.
TGpPlan PlanExposureValues(const TGpWidgets& widgets, const TExposureProp& record)
{
    TGpPlan plan;
    // Returns false after making plan the failing part; otherwise appends its writes and joins
    // notes with "; ".
    const auto add = [&plan](const TGpPlan& part) {
        if (!part.Supported()) {
            plan = part;
            return false;
        }
        plan.Writes.insert(plan.Writes.end(), part.Writes.begin(), part.Writes.end());
        if (!part.Note.empty())
            plan.Note += (plan.Note.empty() ? "" : "; ") + part.Note;
        return true;
    };
    // The lens and the shutter have their limits: the nearest value they
    // offer, within two stops.
    if (NeedsAperture(record)) {
        const TFound f = Writable(widgets, GpSetting("Aperture"), "aperture");
        if (!f.Widget)
            return Unsupported(f.Unsupported);
        const double fNumber = FNumber(record);
        // Factor 2 in f-number: f/4 wanted accepts f/2 to f/8.
        if (!add(PlanNumber(*f.Widget, "aperture", fNumber, true, 2.0, "f/" + NumberText(fNumber))))
            return plan;
    }
    if (NeedsShutter(record)) {
        const TFound f = Writable(widgets, GpSetting("Shutter"), "shutter speed");
        if (!f.Widget)
            return Unsupported(f.Unsupported);
        // ShutterCode is in microseconds: 8000 is 0.008 s; factor 4 then accepts 0.002 to 0.032 s.
        const double seconds = record.ShutterCode / 1e6;
        if (!add(PlanNumber(*f.Widget, "shutter speed", seconds, true, 4.0, NumberText(seconds) + " s")))
            return plan;
    }
    return plan;
}
