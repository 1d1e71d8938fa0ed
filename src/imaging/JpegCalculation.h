#pragma once

#include "imaging/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The work behind the JPEG quality dialog, without the dialog: encode the
// picture at a quality, measure the result, keep exactly those bytes for
// saving.
using TJpegEncoder = std::function<std::vector<std::uint8_t>(const TBitmap& picture, int quality)>;
using TFileReader = std::function<std::vector<std::uint8_t>(const std::string& path)>;

// The second way to encode: WriteJPEGFile to "tmp.jpg" in the application
// folder, then the file's bytes. The file is deleted whatever happens,
// also when reading it back fails (readBack lets tests make it fail).
std::vector<std::uint8_t> EncodeJPEGViaTempFile(const TBitmap& picture, int quality, const TFileReader& readBack = {});

// "%.2f MB" when the size is over 1024 kB, else "%.2f kB", with the given
// decimal separator in place of the point.
std::string FormatJpegSize(std::size_t bytes, const std::string& decimalSeparator);

// The decimal separator of the C library's current locale.
std::string LocaleDecimalSeparator();

class TJpegCalculation {
public:
    TJpegCalculation();

    // The encoder tried first; an EInvalidGraphic from it switches to Fallback.
    TJpegEncoder Primary;
    TJpegEncoder Fallback;
    std::string DecimalSeparator;

    // Forget the match between the result and the quality (dialog shown,
    // slider moved): Calculated becomes false, the size text "unknown".
    void Invalidate();

    // Encodes the picture. The size text shows what was produced, also when
    // an error is passed on; only success replaces Result and sets Calculated.
    void Calculate(const TBitmap& picture, int quality);

    // Writes the measured bytes to the file, calculating first when they do
    // not match the quality. Nothing is written when the encoding fails.
    void Save(const TBitmap& picture, int quality, const std::string& fileName);

    bool Calculated() const { return calculated_; }
    bool HasResult() const { return hasResult_; }
    const std::string& SizeText() const { return sizeText_; }
    const std::vector<std::uint8_t>& Result() const { return result_; }

private:
    bool calculated_ = false;
    bool hasResult_ = false;
    std::string sizeText_ = "unknown";
    std::vector<std::uint8_t> result_;
};
