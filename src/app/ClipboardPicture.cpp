/*
 * Converts between the program's 24-bit pictures, stored as blue, green, red bytes, and Qt images
 * for the clipboard. Outgoing, the chosen rectangle is copied pixel by pixel into RGB888 with red
 * and blue swapped; incoming, Qt converts to BGR888 and whole rows are copied.
 */
#include "app/ClipboardPicture.h"

#include "imaging/Bitmap.h"

#include <cstring>

QImage PictureToClipboardImage(const TBitmap& picture, const TIntRect& r)
{
    QImage image(r.Width(), r.Height(), QImage::Format_RGB888);
    for (int y = 0; y < r.Height(); ++y) {
        // r must lie inside the picture; nothing here clips it.
        const std::uint8_t* src = picture.ScanLine(r.Top + y) + std::size_t(r.Left) * 3;
        uchar* dst = image.scanLine(y);
        for (int x = 0; x < r.Width(); ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return image;
}

TBitmap ClipboardImageToPicture(const QImage& source)
{
    // Refuses an oversized picture before Qt spends time and memory converting it.
    TBitmap::CheckSize(source.width(), source.height(), TPixelFormat::pf24bit);
    const QImage image = source.convertToFormat(QImage::Format_BGR888);
    TBitmap result(image.width(), image.height(), TPixelFormat::pf24bit, TBitmap::NoInit);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(result.ScanLine(y), image.constScanLine(y), std::size_t(image.width()) * 3);
    return result;
}
