#pragma once

// The pieces the setting plans are made of (GpSettingsPlan.cpp, GpExposurePlan.cpp).

#include "camera/gphoto2/GpSettingsPlan.h"

#include <string>
#include <vector>

namespace gpplan {

// The setting the camera offers, or why there is none to set.
struct TFound {
    const TGpWidget* Widget = nullptr; // the first of the names the camera lets change
    std::string Unsupported;
    bool ReadOnly = false;             // the camera has it, but not to change
};
TFound Writable(const TGpWidgets& widgets, const TGpSetting& setting, const std::string& what);
// The named setting when the camera has it, changeable or not.
const TGpWidget* Present(const TGpWidgets& widgets, const std::string& name);
const TGpWidget* Present(const TGpWidgets& widgets, const TGpSetting& setting);

TGpPlan Unsupported(const std::string& reason);
TGpPlan WriteChoice(const TGpWidget& widget, std::size_t index);
TGpPlan WriteValue(const TGpWidget& widget, float value);

// A list setting: the choice the table gives for code, a substitute with a note,
// or unsupported. valueName is the program's name of the value.
TGpPlan PlanChoice(const TGpWidgets& widgets, const char* setting, const std::string& what, int code,
                   const std::string& valueName, TGpTranslate translate);
// A number: the nearest value the widget offers (a range, or the numbers of a
// list other than the labels of except's choices). Farther than tolerance
// (a factor when logScale, else a difference) is unsupported; not the value
// itself gets a note.
TGpPlan PlanNumber(const TGpWidget& widget, const std::string& what, double wanted, bool logScale, double tolerance,
                   const std::string& wantedText, const TGpSetting* except = nullptr, TGpTranslate translate = nullptr);

// Choices for a message, shortened when long.
std::string ListOf(const std::vector<std::string>& choices);
std::string NamesOf(const TGpSetting& setting);
std::string NumberText(double value);
std::optional<std::size_t> FirstOf(std::initializer_list<const char*> labels, const std::vector<std::string>& choices,
                                   TGpTranslate translate);

} // namespace gpplan
