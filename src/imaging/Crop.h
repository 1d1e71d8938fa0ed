#pragma once

#include "imaging/Bitmap.h"

// A new 24-bit bitmap holding the width x height pixels at left, top of a
// 24-bit picture. Raises Exception when the size is not positive or the
// rectangle reaches outside the picture.
TBitmap CropPicture(const TBitmap& picture, int left, int top, int width, int height);
