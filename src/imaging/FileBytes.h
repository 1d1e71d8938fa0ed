#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cstddef>
#include <limits>

// The whole content of a file. Raises EFileError naming the file and the
// reason, also when the file holds more than maxBytes.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path,
                                        std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// No picture file may be larger: a picture holds at most TBitmap::MaxPixelBytes
// of pixels, and even uncompressed files carry little more.
constexpr std::size_t MaxPictureFileBytes = std::size_t(2) << 30;
