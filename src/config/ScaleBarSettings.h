#pragma once

#include "imaging/ScaleBar.h"

#include <string>
#include <vector>

// How the main window shows the scale bar and whether printouts get it
// burned in. Kept in config.xml under XML / Kavelo / ScaleBar.
struct TScaleBarSettings {
    bool Show = false;
    TScaleBarCorner Corner = TScaleBarCorner::BottomRight;
    TScaleBarColour Colour = TScaleBarColour::Auto;
    bool BurnInPrint = false;

    // Values that cannot be read keep their defaults and give a message each;
    // the file is not changed by loading.
    std::vector<std::string> Load(const std::string& path);
    // Raises EFileError when the file cannot be written.
    void Save(const std::string& path) const;
};
