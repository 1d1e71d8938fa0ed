#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The measuring commands of kavelo-cli: calibrate and scalebar.
bool IsMeasureCommand(const std::string& command);
// args[0] is the command. Returns the exit status (0, 1 error, 2 usage).
int RunMeasureCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
