#pragma once

#include <cstddef>
#include <cstdint>

enum class TPatternFormat { YUY2, RGB24 };

// A box blur of the given radius over a picture in the painter's formats
// (YUY2 chroma is blurred per pixel pair, at half the radius across). With
// wrapAcross the rows are taken to repeat, as the scrolling scene does;
// otherwise, and always at the top and bottom, the edge pixels repeat.
// src and dst must not overlap; width is even for YUY2.
void BlurPattern(TPatternFormat format, const std::uint8_t* src, std::ptrdiff_t srcStride, int width, int height, int radius,
                 bool wrapAcross, std::uint8_t* dst, std::ptrdiff_t dstStride);
