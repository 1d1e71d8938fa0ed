/*
 * Copies a rectangle out of a 24-bit bitmap into a new 24-bit bitmap, with one memcpy per row
 * after checking the format, the size and the bounds.
 */
#include "imaging/Crop.h"

#include "imaging/FlipReverseRotateLibrary.h"

#include <cstring>
#include <string>

TBitmap CropPicture(const TBitmap& picture, int left, int top, int width, int height)
{
    if (picture.PixelFormat() != TPixelFormat::pf24bit)
        throw EBitmapError("Can crop only 24-bit bitmap");
    if (width < 1 || height < 1)
        throw Exception("Invalid crop size: " + std::to_string(width) + " x " + std::to_string(height));
    // Written as left > Width - width so that left + width cannot overflow. In a 100-wide picture,
    // left 90 allows width 10 but not 11.
    if (left < 0 || top < 0 || left > picture.Width() - width || top > picture.Height() - height)
        throw Exception("The crop rectangle lies outside the picture (" + std::to_string(picture.Width()) + " x " +
                        std::to_string(picture.Height()) + ")");
    // NoInit is enough because every pixel byte of each row is copied below.
    TBitmap out(width, height, TPixelFormat::pf24bit, TBitmap::NoInit);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.ScanLine(y), picture.ScanLine(top + y) + static_cast<std::size_t>(left) * 3,
                    static_cast<std::size_t>(width) * 3);
    return out;
}
