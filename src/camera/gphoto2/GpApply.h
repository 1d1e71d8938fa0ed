#pragma once

// How the exported setting functions carry out a plan (GpSettingsPlan.h):
// read the camera's settings, write what the plan says, or fail with its reason.

#include "camera/gphoto2/GpBridge.h"
#include "camera/gphoto2/GpSettingsPlan.h"

namespace gpbridge {

// The camera's settings of these names, read in one call on the camera's thread.
inline TGpWidgets ReadWidgets(TBridge& b, const std::vector<std::string>& names)
{
    return OnCamera<TGpWidgets>(b, [names](TGpCamera& c) {
        TGpWidgets widgets;
        for (const std::string& name : names)
            if (TGpWidget w = c.Widget({name}); w.Found)
                widgets.emplace(name, std::move(w));
        return widgets;
    });
}

// Writes the plan in order; a camera that cannot do it fails the call as
// unsupported, with nothing written. The note of a substitute stays as the
// call's reason, for the caller's log (TarnLastError still answers 0).
inline void Apply(TBridge& b, const TGpWidgets& widgets, const TGpPlan& plan)
{
    if (!plan.Supported())
        throw EUnsupported(plan.Unsupported);
    if (!plan.Writes.empty()) {
        std::vector<std::pair<TGpWidget, TGpWrite>> writes;
        for (const TGpWrite& w : plan.Writes)
            writes.emplace_back(widgets.at(w.Name), w);
        OnCameraDo(b, [writes](TGpCamera& c) {
            for (const auto& [widget, write] : writes) {
                if (write.Choice)
                    c.SetChoice(widget, *write.Choice);
                else
                    c.SetValue(widget, write.Value);
            }
        });
    }
    if (!plan.Note.empty())
        ThisCall().Reason = plan.Note;
}

// Reads the settings named by the table's entries, plans and writes.
template <class F>
void ApplySetting(TBridge& b, std::initializer_list<const char*> settings, F&& plan)
{
    const TGpWidgets widgets = ReadWidgets(b, GpSettingNames(settings));
    Apply(b, widgets, plan(widgets));
}

} // namespace gpbridge
