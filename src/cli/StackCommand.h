#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// kavelo-cli stack OUT IN... [--no-align] [--quality Q]: fuses a focus series
// (files, or folders whose pictures are taken in name order) into OUT.
int RunStackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
