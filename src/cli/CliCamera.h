#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// kavelo-cli camera count|list|capture OUT|download N OUT: the camera library the
// program uses (libTarnDLL.so beside it, or KAVELO_TARNDLL), for scripts and
// for trying a camera without the panel. args start after "camera".
int RunCameraCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
