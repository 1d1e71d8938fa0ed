/*
 * Test helpers for 24-bit bitmaps: Pattern writes each pixel's own coordinates into its three
 * bytes, and SamePixels compares sizes, then each row's pixel bytes.
 */
#pragma once

#include "imaging/Bitmap.h"

#include <cstdint>
#include <cstring>

// Every pixel tells where it came from.
inline TBitmap Pattern(int width, int height)
{
    TBitmap b(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x);
            row[3 * x + 1] = static_cast<std::uint8_t>(y);
            // The high bits of x and y share this byte, so every pixel stays distinct up to 4096
            // in each direction.
            row[3 * x + 2] = static_cast<std::uint8_t>((x >> 8) | ((y >> 8) << 4));
        }
    }
    return b;
}

inline bool SamePixels(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), std::size_t(a.Width()) * 3) != 0)
            return false;
    }
    return true;
}
