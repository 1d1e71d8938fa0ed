#pragma once

#include <cstdint>

// Compressed picture data cannot describe pixels for nothing: a complete
// Huffman-coded JPEG spends at least one bit on every 8 x 8 block (512
// pixels a byte), run-length bitmaps two bytes on every run of at most 255
// pixels. A file that claims far more pixels than its bytes could describe
// is damaged or made up, and is refused before its pixels are allocated,
// while a real file cut short (a failed copy or download) still opens.
//
// The bound: pictures up to kAlwaysPlausiblePixels always pass; larger ones
// need at least one byte of file for every kMaxPixelsPerCompressedByte pixels.
constexpr std::uint64_t kAlwaysPlausiblePixels = std::uint64_t(1) << 24; // 16 Mpx, 48 MB at 24 bits
constexpr std::uint64_t kMaxPixelsPerCompressedByte = 1024;

inline bool IsPlausiblePictureSize(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes)
{
    const std::uint64_t pixels = width * height;
    return pixels <= kAlwaysPlausiblePixels || pixels / kMaxPixelsPerCompressedByte <= fileBytes;
}
