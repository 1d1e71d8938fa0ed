#pragma once

#include "imaging/Bitmap.h"
#include "common/Exception.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The JPEG codec failed: damaged or unsupported data when decoding, an
// unusable picture when encoding.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// Decodes any JPEG that libjpeg reads (baseline, progressive, greyscale, CMYK)
// into a 24-bit bitmap. A file cut short opens as libjpeg shows it (grey where
// the data ends). Raises EInvalidGraphic for damaged data or a file too small
// for the picture it claims (PlausibleSize.h), and EPictureTooLarge before
// allocating a picture over TBitmap::MaxPixelBytes.
TBitmap DecodeJPEG(const std::uint8_t* data, std::size_t size);

// Encodes a baseline JFIF stream with the library's defaults and the quality
// (clamped to 1..100) set with baseline tables forced. A picture that is not
// 24-bit is encoded from a 24-bit copy. Raises EInvalidGraphic on failure.
std::vector<std::uint8_t> EncodeJPEG(const TBitmap& picture, int quality);
