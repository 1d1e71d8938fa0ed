#pragma once

#include "imaging/Bitmap.h"
#include "imaging/FrameView.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Focus on a frame, judged on luma with the Sobel operator. An edge's
// strength is on the luma scale: a sharp step from 40 to 100 is 60 strong,
// and the same step spread over many pixels much weaker.

// Even a black to white edge stays below it once spread over 16 pixels,
// as does sensor noise; sharp edges of modest contrast reach it.
constexpr int kPeakingDefault = 32;

// Marks (255) the pixels whose edge strength is at least threshold (1..255)
// and clears the others; mask gets width x height bytes, row after row.
// Returns how many pixels are marked.
std::size_t FocusPeakingMask(const TFrameView& frame, int threshold, std::vector<std::uint8_t>& mask);

// Paints the pixels whose edge strength is at least threshold in colour into
// out, a frame of the same size (it may be the frame itself); the other
// pixels of out are left as they are. Returns how many pixels are painted.
std::size_t TintFocusPeaking(const TFrameView& frame, int threshold, TRGBQuad colour, const TMutableFrameView& out);

// How sharp a region of the frame is: the mean squared edge strength of its
// pixels (Tenengrad), so a larger region of the same picture gives the same
// figure. The region is clipped to the frame; none left gives 0.
double Sharpness(const TFrameView& frame, TPixelRect region);
double Sharpness(const TFrameView& frame); // the centre third

// The best sharpness seen since the last reset, for the mark beside the figure.
class TBestSharpness {
public:
    void Add(double value)
    {
        if (!seen_ || value > best_)
            best_ = value;
        seen_ = true;
    }
    void Reset() { seen_ = false, best_ = 0; }
    bool HasValue() const { return seen_; }
    double Best() const { return best_; }

private:
    bool seen_ = false;
    double best_ = 0;
};
