#pragma once

#include "imaging/Bitmap.h"
#include "imaging/gfx_basedef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Loading and encoding pictures without any user interface (used by the main
// window, the camera panel and kavelo-cli).
//
// Errors: EGraphicFormat for an unsupported extension or an undecodable TIFF or
// BMP, EInvalidGraphic (jpeg.h) for an undecodable JPEG, EPictureTooLarge when
// the picture would exceed TBitmap::MaxPixelBytes, EFileError when the file
// cannot be read. All derive from Exception and carry a message for the user.

// True for the extensions LoadPictureFile accepts: ".jpg", ".jpeg", ".bmp",
// ".tif", ".tiff", in any letter case.
bool IsPictureFileName(const std::string& path);

// Loads a picture file, choosing the decoder by the file's extension (any
// letter case): ".jpg"/".jpeg" JPEG, ".bmp" Windows bitmap, ".tif"/".tiff"
// TIFF (first image). Any other extension raises EGraphicFormat
// "Unsupported file type". The result is always a 24-bit bitmap.
TBitmap LoadPictureFile(const std::string& path);

// Decodes picture data received from the camera: "II" or "MM" at the start
// means TIFF, anything else JPEG. The result is always a 24-bit bitmap.
TBitmap DecodeCapturedPicture(const std::uint8_t* data, std::size_t size);

// Encodes a picture as a baseline JFIF stream (libjpeg defaults, quality
// 10..100 with baseline tables forced). Pictures that are not 24-bit are
// converted first. Raises EInvalidGraphic when the encoder fails.
std::vector<std::uint8_t> EncodePictureAsJPEG(const TBitmap& picture, int quality);
