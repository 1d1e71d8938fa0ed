#pragma once

#include <string>

class TFocusAidView;

// The live video aids come back as the operator left them: switches, peaking
// colour, threshold and loupe zoom from config.xml at path. Values that
// cannot be used are reported on stderr and keep their defaults.
void RestoreFocusAidSettings(TFocusAidView& aid, const std::string& path);
// Keeps them in config.xml at path. Errors are reported on stderr: the run
// ends anyway.
void KeepFocusAidSettings(const TFocusAidView& aid, const std::string& path);
