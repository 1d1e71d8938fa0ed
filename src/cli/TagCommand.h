#pragma once

#include <map>
#include <string>

// kavelo-cli tag IN OUT: the specimen record (options catalog, object,
// locality, notes, operator) and the pixel size (option pixel-size, in
// micrometres) written into a copy of the JPEG or TIFF file IN, without
// re-encoding it. Raises Exception with the reason; OUT is then untouched.
void TagCommand(const std::string& in, const std::string& out, const std::map<std::string, std::string>& options);
