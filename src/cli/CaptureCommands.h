#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The live video commands of kavelo-cli: devices, grab and preview.
bool IsCaptureCommand(const std::string& command);
// args[0] is the command. Returns the exit status (0, 1 error, 2 usage).
int RunCaptureCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
