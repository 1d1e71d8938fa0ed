/*
 * Restores and saves the focus aid's settings in config.xml, reporting problems on stderr instead
 * of failing.
 */
#include "camera/FocusAidMemory.h"

#include "capture/FocusAidView.h"
#include "config/FocusAidConfig.h"

#include <cstdio>
#include <exception>

void RestoreFocusAidSettings(TFocusAidView& aid, const std::string& path)
{
    // Starts from the current settings, so values the file lacks or rejects stay as they are.
    TFocusAidSettings settings = aid.Aid().Settings();
    for (const std::string& problem : LoadFocusAidSettings(path, settings))
        std::fprintf(stderr, "Kavelo: %s\n", problem.c_str());
    // Checked on loading, so the setters accept them.
    aid.SetPeakingColour(settings.PeakingColour);
    aid.SetThreshold(settings.Threshold);
    aid.SetLoupeFactor(settings.LoupeFactor);
    aid.SetFocus(settings.Focus);
    aid.SetExposure(settings.Exposure);
}

void KeepFocusAidSettings(const TFocusAidView& aid, const std::string& path)
{
    // An exception is caught and reported, so saving never ends the run.
    try {
        SaveFocusAidSettings(path, aid.Aid().Settings());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kavelo: %s\n", e.what());
    }
}
