#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole content of a file. Raises EFileError naming the file and the reason.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
