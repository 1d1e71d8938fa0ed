#pragma once

#include "imaging/Bitmap.h"

#include <array>
#include <cstdint>

// destination = clamp(source + channel offset + brightness) per channel.
// The source must be 24-bit; the destination must already be a 24-bit bitmap
// of the source's size (it may be the source itself). EBitmapError otherwise.
void AdjustColors(TBitmap& destination, const TBitmap& source, int blue, int green, int red, int brightness);

// Spreads (amount > 0) or pulls together (amount < 0) the channel values
// around 128 through ContrastTable(amount). Both bitmaps are made 24-bit and
// the destination is sized to the source; they may be the same bitmap.
void AdjustContrast(TBitmap& destination, TBitmap& source, int amount, bool doRed, bool doGreen, bool doBlue);

// Output value for every input value at a contrast amount.
std::array<std::uint8_t, 256> ContrastTable(int amount);

// The five values of the adjustment dialog, each in -255..255.
struct TAdjustValues {
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    int Brightness = 0;
    int Contrast = 0;

    bool AllZero() const { return Red == 0 && Green == 0 && Blue == 0 && Brightness == 0 && Contrast == 0; }
    bool operator==(const TAdjustValues&) const = default;
};

// The width x height rectangle at the centre of the picture (left = W div 2 -
// width div 2, top likewise), copied one to one; where it reaches past the
// picture's edges it is black.
TBitmap AdjustSample(const TBitmap& picture, int width = 180, int height = 140);

// The corrected picture: colours and brightness first, then contrast. With
// all values 0 this is a plain copy; callers check AllZero() first, since
// then nothing is to be recorded or changed.
TBitmap ApplyAdjustments(const TBitmap& picture, const TAdjustValues& values);
