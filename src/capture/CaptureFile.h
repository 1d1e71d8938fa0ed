#pragma once

#include <string>

// Where a capture file lives: always in the user's temporary folder ($TMPDIR,
// else /tmp), under the last part of the name given. Old settings name files
// like "c:\tmp.avi"; those become "tmp.avi" there. A name without a usable
// last part gives an empty path.
std::string CaptureFilePath(const std::string& name);

// The user's temporary folder, without a trailing slash.
std::string TemporaryFolder();
