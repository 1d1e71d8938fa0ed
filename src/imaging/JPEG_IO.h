#pragma once

#include "imaging/Bitmap.h"

#include <string>

// The second JPEG writer, used when the main encoder refuses a picture.
// 24-bit pictures go as blue-green-red, 8-bit ones as their index bytes taken
// for grey levels; the file is a three-component YCbCr JFIF at the quality.
// Returns true; any failure raises EFileError "Error writing JPEG to file"
// (the reason, such as "Cannot save bitmap as JPEG with specified
// PixelFormat" for other formats, is not passed on). The file is written
// through a temporary file, so an old file of that name survives a failure.
bool WriteJPEGFile(const TBitmap& bitmap, const std::string& fileName, int quality);
