#pragma once

#include "imaging/Bitmap.h"
#include "imaging/Progress.h"

#include <string_view>

// A resampling filter: the weight at distance x (in source pixels, scaled),
// zero beyond the filter's reach.
using TFilterFunction = float (*)(float x);

float BoxFilter(float x);
float TriangleFilter(float x);
float HermiteFilter(float x);
float BellFilter(float x);
float SplineFilter(float x);
float Lanczos3Filter(float x);
float MitchellFilter(float x);

struct TResampleFilter {
    const char* Name;
    TFilterFunction Function;
    float Reach;
};

// "Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell".
extern const TResampleFilter ResampleFilters[7];

// The filter of that name (letter case ignored), or nullptr.
const TResampleFilter* FindResampleFilter(std::string_view name);

// Fills destination (whose size the caller has set) from source with a
// separable two-pass filter; the corner pixels of both are aligned. The source
// is converted to 24-bit first and the destination becomes 24-bit. Raises
// Exception("Source bitmap too small") for a source without pixels. Reports
// DW + SH + DH + DW steps, then finished.
void Resample(TBitmap& source, TBitmap& destination, TFilterFunction filter, float reach, TProgressSink* progress = nullptr);

// The picture resized with Lanczos3 to width x height, each kept within 1..10000.
TBitmap ResizePicture(const TBitmap& picture, int width, int height, TProgressSink* progress = nullptr);
