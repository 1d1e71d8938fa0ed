#pragma once

#include "app/ViewLayout.h"

#include <QImage>

class TBitmap;

// The rectangle r of a 24-bit picture as a 24-bit image, as the clipboard
// takes a bitmap.
QImage PictureToClipboardImage(const TBitmap& picture, const TIntRect& r);

// A clipboard image in any format as a 24-bit picture. A picture too large to
// hold is refused before anything is converted.
TBitmap ClipboardImageToPicture(const QImage& image);
