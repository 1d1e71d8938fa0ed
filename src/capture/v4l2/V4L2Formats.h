#pragma once

#include "capture/graph/Guid.h"

#include <cstdint>

// Pixel formats: YUYV is the platform's YUY2, the little-endian RGB formats
// are its RGB subtypes, every other format keeps its FourCC as subtype.
TGuid SubtypeOfPixelFormat(std::uint32_t pixelFormat);
// The pixel format of a subtype; 0 when the device cannot have it.
std::uint32_t PixelFormatOfSubtype(const TGuid& subtype);
// Bits per pixel as a bitmap header gives them (24 for compressed formats).
int BitCountOfPixelFormat(std::uint32_t pixelFormat);
// Whether the preview can show frames of the format: our own converters'
// formats (YUYV, UYVY, MJPEG and JPEG, the RGB formats) and the uncompressed
// ones libv4lconvert converts. H264 and the like are not.
bool PixelFormatShown(std::uint32_t pixelFormat);

// TV standards: the platform's analogue standard bits and V4L2's.
std::uint64_t V4L2StandardsOf(long analogStandard);
// The analogue bits that share something with a V4L2 standard set.
long AnalogStandardsOf(std::uint64_t v4l2Standards);
