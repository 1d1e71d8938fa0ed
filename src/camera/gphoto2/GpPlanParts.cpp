/*
 * Builds a TGpPlan of widget writes for one setting from the widgets libgphoto2 reported, or the
 * reason it cannot be set. Lookups try a TGpSetting's names in order; PlanChoice maps a coded
 * value to a list label, PlanNumber picks a range value or the nearest numeric label, and both add
 * a note when what is written differs from what was wanted. The text helpers shape the messages.
 */
#include "camera/gphoto2/GpPlanParts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gpplan {

const TGpWidget* Present(const TGpWidgets& widgets, const std::string& name)
{
    const auto it = widgets.find(name);
    // An entry with Found false counts as absent.
    return it != widgets.end() && it->second.Found ? &it->second : nullptr;
}

const TGpWidget* Present(const TGpWidgets& widgets, const TGpSetting& setting)
{
    for (const std::string& name : setting.Names)
        if (const TGpWidget* w = Present(widgets, name))
            return w;
    return nullptr;
}

TFound Writable(const TGpWidgets& widgets, const TGpSetting& setting, const std::string& what)
{
    const TGpWidget* readOnly = nullptr;
    for (const std::string& name : setting.Names)
        if (const TGpWidget* w = Present(widgets, name)) {
            // A read-only match is kept aside and the search goes on, so focusmode read-only and
            // focusmode2 writable gives focusmode2.
            if (!w->ReadOnly)
                return {w, {}, false};
            if (!readOnly)
                readOnly = w;
        }
    if (readOnly) {
        std::string reason = "The camera's " + what + " (" + readOnly->Name + ") cannot be changed";
        if (!readOnly->Text.empty())
            reason += "; it is \"" + readOnly->Text + "\"";
        return {nullptr, reason, true};
    }
    return {nullptr, "The camera has no " + what + " setting (libgphoto2 " + NamesOf(setting) + ")", false};
}

TGpPlan Unsupported(const std::string& reason)
{
    TGpPlan plan;
    plan.Unsupported = reason;
    return plan;
}

TGpPlan WriteChoice(const TGpWidget& widget, std::size_t index)
{
    TGpPlan plan;
    // at() throws past the end; callers pass indices found in these same choices.
    plan.Writes.push_back({widget.Name, widget.Choices.at(index), 0});
    return plan;
}

TGpPlan WriteValue(const TGpWidget& widget, float value)
{
    TGpPlan plan;
    plan.Writes.push_back({widget.Name, std::nullopt, value});
    return plan;
}

TGpPlan PlanChoice(const TGpWidgets& widgets, const char* setting, const std::string& what, int code,
                   const std::string& valueName, TGpTranslate translate)
{
    const TGpSetting& s = GpSetting(setting);
    const TFound f = Writable(widgets, s, what);
    if (!f.Widget)
        return Unsupported(f.Unsupported);
    // A widget that is not a list never matches a coded value.
    const auto match = f.Widget->IsChoice ? MatchChoice(s, code, f.Widget->Choices, translate) : std::nullopt;
    if (!match)
        return Unsupported("The camera offers no " + what + " \"" + valueName + "\" (" + f.Widget->Name +
                           " choices: " + ListOf(f.Widget->Choices) + ")");
    TGpPlan plan = WriteChoice(*f.Widget, match->Index);
    // White balance 8 on a body with Cloudy but no Shade or Shadow writes Cloudy and notes it.
    if (match->Substitute)
        plan.Note = "The camera offers no " + what + " \"" + valueName + "\"; \"" + f.Widget->Choices[match->Index] +
                    "\" set instead";
    return plan;
}

TGpPlan PlanNumber(const TGpWidget& widget, const std::string& what, double wanted, bool logScale, double tolerance,
                   const std::string& wantedText, const TGpSetting* except, TGpTranslate translate)
{
    const auto far = [&](double v) {
        // Any non-positive value is far on a log scale; tolerance 2 accepts half to twice the
        // wanted value.
        if (logScale)
            return v <= 0 || wanted <= 0 || std::abs(std::log(v / wanted)) > std::log(tolerance) + 1e-9;
        return std::abs(v - wanted) > tolerance + 1e-9;
    };
    // Cameras round what they show: Canon's "-1.6" is the program's -1 2/3 EV (-1.7), "f/7.1" its f/7.
    const auto exact = [&](double v) {
        // 0.02 in log is about 2%: f/7.1 for f/7 is 1.4% off and gets no note.
        return logScale ? v > 0 && wanted > 0 && std::abs(std::log(v / wanted)) <= 0.02
                        : std::abs(v - wanted) <= 0.1 + 1e-9;
    };
    TGpPlan plan;
    double set = wanted;
    if (widget.IsRange) {
        // Clamped first, so range 1 to 22 with f/32 wanted writes 22, 1.45 times off, with a note.
        set = std::clamp(wanted, double(widget.Min), double(widget.Max));
        if (far(set))
            return Unsupported("The camera's " + what + " (" + widget.Name + ") reaches " + NumberText(widget.Min) +
                               " to " + NumberText(widget.Max) + ", not " + wantedText);
        plan = WriteValue(widget, static_cast<float>(set));
    } else {
        // Labels that stand for something else ("Auto", Fujifilm's -1) are no numbers here.
        std::vector<std::string> numbers = widget.IsChoice ? widget.Choices : std::vector<std::string>{};
        if (except)
            for (const TGpChoice& c : except->Choices)
                while (const auto i = OfferedLabel(c.Labels, numbers, translate))
                    numbers[*i].clear();
        const auto index = NearestChoice(numbers, wanted, logScale);
        // NearestChoice returns only a label with a number, so the dereference holds; of two
        // equally near, the first listed wins.
        if (!index || far(*LabelNumber(numbers[*index])))
            return Unsupported("The camera offers no " + what + " near " + wantedText + " (" + widget.Name +
                               " choices: " + ListOf(widget.Choices) + ")");
        set = *LabelNumber(numbers[*index]);
        plan = WriteChoice(widget, *index);
    }
    if (!exact(set))
        plan.Note = "The camera offers no " + what + " " + wantedText + "; " +
                    (plan.Writes.front().Choice ? "\"" + *plan.Writes.front().Choice + "\"" : NumberText(set)) +
                    " set instead";
    return plan;
}

std::string ListOf(const std::vector<std::string>& choices)
{
    if (choices.empty())
        return "none";
    constexpr std::size_t kShown = 24;
    std::string text;
    for (std::size_t i = 0; i < choices.size() && i < kShown; ++i)
        text += (i ? ", " : "") + choices[i];
    // 30 choices list 24 and then " and 6 more".
    if (choices.size() > kShown)
        text += " and " + std::to_string(choices.size() - kShown) + " more";
    return text;
}

std::string NamesOf(const TGpSetting& setting)
{
    std::string text;
    for (const std::string& n : setting.Names)
        text += (text.empty() ? "" : " or ") + n;
    return text;
}

std::string NumberText(double value)
{
    char text[32];
    // %g drops trailing zeros: 5.60 prints "5.6", 0.00001 prints "1e-05".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::optional<std::size_t> FirstOf(std::initializer_list<const char*> labels, const std::vector<std::string>& choices,
                                   TGpTranslate translate)
{
    // Label order decides: the first label offered wins, not the first choice.
    return OfferedLabel(std::vector<std::string>(labels.begin(), labels.end()), choices, translate);
}

} // namespace gpplan
