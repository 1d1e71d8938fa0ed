/*
 * Encodes a picture to JPEG in memory, formats the encoded size for display and keeps the bytes,
 * so Save writes exactly what was measured. Calculate tries Primary, switches to Fallback only on
 * EInvalidGraphic, and sets calculated_ only on success. Invalidate clears calculated_, so the
 * next Save encodes again at the quality it is given.
 */
#include "imaging/JpegCalculation.h"

#include "common/AppFolder.h"
#include "imaging/FileBytes.h"
#include "imaging/JPEG_IO.h"
#include "imaging/PictureFiles.h"
#include "common/SafeWrite.h"
#include "imaging/jpeg.h"

#include <clocale>
#include <cstdio>

std::vector<std::uint8_t> EncodeJPEGViaTempFile(const TBitmap& picture, int quality, const TFileReader& readBack)
{
    const std::string tmp = ApplicationFolder() + "tmp.jpg";
    // The destructor deletes the file on every way out, including a throw from WriteJPEGFile or
    // from readBack.
    struct TRemover {
        std::string path;
        ~TRemover() { std::remove(path.c_str()); }
    } remover{tmp};
    TBitmap copy = picture;
    // WriteJPEGFile accepts only 8- and 24-bit pictures; the local copy is converted so it always
    // gets 24 bits.
    copy.SetPixelFormat(TPixelFormat::pf24bit);
    WriteJPEGFile(copy, tmp, quality);
    return readBack ? readBack(tmp) : ReadFileBytes(tmp);
}

std::string FormatJpegSize(std::size_t bytes, const std::string& decimalSeparator)
{
    const double kb = static_cast<double>(bytes) / 1024.0;
    char text[64];
    // Megabytes only above 1024 kB: 1048576 bytes is exactly 1024 kB and gives "1024.00 kB", while
    // 1572864 gives "1.50 MB".
    if (kb / 1024.0 > 1.0)
        std::snprintf(text, sizeof text, "%.2f MB", kb / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.2f kB", kb);
    std::string result = text;
    // snprintf follows the C locale, which may already use another separator.
    const std::string cSeparator = LocaleDecimalSeparator();
    const std::size_t at = result.find(cSeparator);
    if (at != std::string::npos)
        result.replace(at, cSeparator.size(), decimalSeparator);
    return result;
}

std::string LocaleDecimalSeparator()
{
    const std::lconv* conv = std::localeconv();
    // Falls back to "." when localeconv gives no decimal point or an empty one.
    return conv && conv->decimal_point && *conv->decimal_point ? conv->decimal_point : ".";
}

TJpegCalculation::TJpegCalculation()
    : Primary(EncodePictureAsJPEG),
      Fallback([](const TBitmap& picture, int quality) { return EncodeJPEGViaTempFile(picture, quality); }),
      DecimalSeparator(LocaleDecimalSeparator())
{
}

void TJpegCalculation::Invalidate()
{
    calculated_ = false;
    sizeText_ = "unknown";
}

void TJpegCalculation::Calculate(const TBitmap& picture, int quality)
{
    std::vector<std::uint8_t> stream;
    try {
        try {
            stream = Primary(picture, quality);
        } catch (const EInvalidGraphic&) {
            stream = Fallback(picture, quality);
        }
    } catch (...) {
        // stream is assigned only when an encoder returns, so here it is still empty and the text
        // reads 0.00 kB; result_ and both flags keep their old values.
        sizeText_ = FormatJpegSize(stream.size(), DecimalSeparator);
        throw;
    }
    sizeText_ = FormatJpegSize(stream.size(), DecimalSeparator);
    result_ = std::move(stream);
    hasResult_ = true;
    calculated_ = true;
}

void TJpegCalculation::Save(const TBitmap& picture, int quality, const std::string& fileName)
{
    if (!calculated_)
        Calculate(picture, quality);
    WriteFileAtomically(fileName, result_.data(), result_.size());
}
