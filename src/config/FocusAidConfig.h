#pragma once

#include "imaging/FocusAidMeasure.h"

#include <string>
#include <vector>

// The live video aids' settings the operator chose, kept in config.xml under
// XML / Kavelo / FocusAid:
//   <FocusAid Focus='True' Exposure='False' PeakingColour='#FF0000' Threshold='32' LoupeFactor='2'/>
// Only these; the focus region belongs to the picture of the moment.

// Reads them into settings (the other fields stay). A missing file or key
// keeps the defaults; a value that cannot be used keeps its default and
// gives a message in the returned list.
std::vector<std::string> LoadFocusAidSettings(const std::string& path, TFocusAidSettings& settings);
// Writes them into config.xml at path; other keys stay as they are. Raises
// EFileError when the file cannot be written.
void SaveFocusAidSettings(const std::string& path, const TFocusAidSettings& settings);

// "#RRGGBB"; the parse is false for anything else.
std::string ColourText(TRGBQuad colour);
bool ParseColourText(const std::string& text, TRGBQuad& colour);
