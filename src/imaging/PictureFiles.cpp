/*
 * Picks a picture decoder from a path's extension, or from the first two bytes of camera data, and
 * decodes the data into a bitmap. TIFF and BMP results pass through To24Bit, which expands palette
 * pictures itself and lets the bitmap convert any other format; JPEG results are returned as
 * decoded. Encoding goes straight to EncodeJPEG.
 */
#include "imaging/PictureFiles.h"

#include "imaging/FileBytes.h"
#include "imaging/bmp.h"
#include "imaging/gfx_tiff.h"
#include "imaging/jpeg.h"

#include <algorithm>
#include <cctype>

namespace {

enum class TFileKind { Unknown, JPEG, BMP, TIFF };

struct TFormatEntry {
    const char* Extension;
    const char* Description;
    TFileKind Kind;
};

// The picture formats by extension, as the open dialog lists them.
constexpr TFormatEntry Formats[] = {
    {".jpg", "JPEG Image File", TFileKind::JPEG},
    {".jpeg", "JPEG Image File", TFileKind::JPEG},
    {".bmp", "Bitmaps", TFileKind::BMP},
    {".tif", "TIFF-Format", TFileKind::TIFF},
    {".tiff", "TIFF-Format", TFileKind::TIFF},
};

TFileKind KindOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // Only a dot after the last slash starts an extension, so "dir.v2/file" has none, while
    // "a.tar.JPG" gives ".jpg" once lowercased.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return TFileKind::Unknown;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const TFormatEntry& f : Formats)
        if (ext == f.Extension)
            return f.Kind;
    return TFileKind::Unknown;
}

TBitmap DecodeTIFF(const std::uint8_t* data, std::size_t size)
{
    TTIFFBitmap bitmap;
    bitmap.LoadFromStream(data, size);
    return bitmap;
}

// Palette pictures are expanded through their palette row by row; other
// formats go through the bitmap's own conversion.
TBitmap To24Bit(TBitmap bitmap)
{
    const int bits = bitmap.BitsPerPixel();
    if (bitmap.PixelFormat() == TPixelFormat::pf24bit)
        return bitmap;
    if (bits > 8 || bitmap.Empty()) {
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        return bitmap;
    }
    std::vector<TRGBQuad> palette = bitmap.Palette();
    // Padding the palette to 2^bits entries gives every index the bits can form an entry.
    palette.resize(std::size_t(1) << bits);
    TBitmap result(bitmap.Width(), bitmap.Height(), TPixelFormat::pf24bit, TBitmap::NoInit);
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* src = bitmap.ScanLine(y);
        std::uint8_t* dst = result.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, dst += 3) {
            // Pixels are packed from the high bits down. Example, 4 bits: perByte is 2, x = 0 uses
            // shift 4 (the high nibble) and x = 1 uses shift 0; at 1 bit, x = 0 uses shift 7.
            const int shift = 8 - bits * (x % perByte + 1);
            const TRGBQuad& c = palette[(src[x / perByte] >> shift) & mask];
            // Output bytes are written in the order blue, green, red.
            dst[0] = c.Blue;
            dst[1] = c.Green;
            dst[2] = c.Red;
        }
    }
    return result;
}

} // namespace

bool IsPictureFileName(const std::string& path)
{
    return KindOf(path) != TFileKind::Unknown;
}

TBitmap LoadPictureFile(const std::string& path)
{
    const TFileKind kind = KindOf(path);
    if (kind == TFileKind::Unknown)
        throw EGraphicFormat("Unsupported file type: \"" + path + "\"");
    const TFileView file(path, MaxPictureFileBytes);
    return DecodeFileView(file, [&] {
        switch (kind) {
        case TFileKind::JPEG:
            return DecodeJPEG(file.Data(), file.Size());
        case TFileKind::TIFF:
            return To24Bit(DecodeTIFF(file.Data(), file.Size()));
        case TFileKind::BMP:
            return To24Bit(LoadBMPFromMemory(file.Data(), file.Size()));
        case TFileKind::Unknown:
            break;
        }
        // The switch returns for every known kind, so only another value reaches this throw.
        throw EGraphicFormat("Unsupported file type: \"" + path + "\"");
    });
}

TBitmap DecodeCapturedPicture(const std::uint8_t* data, std::size_t size)
{
    // II and MM are the two TIFF byte-order marks; data shorter than two bytes goes to the JPEG
    // decoder.
    const bool tiff = size >= 2 && ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'));
    if (tiff)
        return To24Bit(DecodeTIFF(data, size));
    return DecodeJPEG(data, size);
}

std::vector<std::uint8_t> EncodePictureAsJPEG(const TBitmap& picture, int quality)
{
    return EncodeJPEG(picture, quality);
}
