#pragma once

// The settings of real camera bodies as libgphoto2 shows them, from the text
// files in tests/camera/bodies (one a body):
//
//   # comments, the first naming the body and the dump it comes from
//   NAME: TYPE [ro] = CURRENT        TYPE: radio, menu, range, toggle, text
//     choices: A | B | C              the labels of a radio or menu
//     range: MIN MAX STEP             the bounds of a range

#include "camera/gphoto2/GpSettingsPlan.h"

#include <string>
#include <vector>

// Reads a body file; a malformed line raises std::runtime_error naming it.
TGpWidgets ParseGpBody(const std::string& text, const std::string& source);
TGpWidgets LoadGpBody(const std::string& name);
// The names of the body files (without ".txt"), sorted.
std::vector<std::string> GpBodyNames();
