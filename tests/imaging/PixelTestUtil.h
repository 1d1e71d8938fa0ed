/*
 * Helpers for pixel tests: a seeded random 24-bit picture, a row-by-row comparison of two pictures
 * and a progress sink that records each call so a test can check the percentages and how many
 * times work finished.
 */
#pragma once

#include "imaging/Bitmap.h"
#include "imaging/Progress.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

// A 24-bit picture of random bytes (padding left zero), reproducible by seed.
inline TBitmap RandomBitmap(int width, int height, unsigned seed)
{
    TBitmap b(width, height, TPixelFormat::pf24bit);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        // Only width * 3 bytes of each row are written, and mt19937 gives the same sequence for
        // the same seed.
        for (int x = 0; x < width * 3; ++x)
            row[x] = static_cast<std::uint8_t>(rng());
    }
    return b;
}

inline bool SamePixels(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    // Three bytes per pixel are compared on each row, so row padding never makes two pictures
    // differ.
    const std::size_t bytes = static_cast<std::size_t>(a.Width()) * 3;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), bytes) != 0)
            return false;
    return true;
}

// Records every progress call.
class TRecordingSink : public TProgressSink {
public:
    void Progress(int phase, int percent) override { calls.emplace_back(phase, percent); }
    std::vector<std::pair<int, int>> calls;

    // Keeps only the percentages of working calls, in the order they arrived.
    std::vector<int> Percents() const
    {
        std::vector<int> p;
        for (auto& c : calls)
            if (c.first == kProgressWorking)
                p.push_back(c.second);
        return p;
    }
    int FinishedCount() const
    {
        int n = 0;
        for (auto& c : calls)
            n += c.first == kProgressFinished;
        return n;
    }
};
