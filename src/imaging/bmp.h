#pragma once

#include "imaging/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Windows bitmap files. Reads 1, 4, 8, 16, 24 and 32 bits per pixel,
// uncompressed, RLE8, RLE4 and bit fields, with core (OS/2 1.x) and
// info headers up to version 5; the result is always a 24-bit bitmap.
// Damaged or unsupported files raise EGraphicFormat (gfx_basedef.h) with the
// reason; a picture beyond TBitmap::MaxPixelBytes raises EPictureTooLarge
// before any pixel memory is taken.
TBitmap LoadBMPFromMemory(const std::uint8_t* data, std::size_t size);
TBitmap LoadBMPFile(const std::string& path);

// An uncompressed 24-bit bottom-up Windows bitmap file (BITMAPINFOHEADER).
// Pictures that are not 24-bit are converted first.
std::vector<std::uint8_t> EncodeBMP(const TBitmap& picture);
// Writes EncodeBMP through WriteFileAtomically; EFileError on failure.
void SaveBMPFile(const std::string& path, const TBitmap& picture);
