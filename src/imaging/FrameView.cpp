/*
 * Checks frame views and works out the rectangles the measures use. FrameViewOf builds a view on a
 * 24- or 32-bit picture from the pointer, size and line length the picture reports, then runs the
 * same Check that CheckFrameView runs. Every view it returns has therefore passed the pixel,
 * pixel-size and stride tests. ClipRect and CentreRect give regions in pixel coordinates for a
 * frame of a given size.
 */
#include "imaging/FrameView.h"

#include "common/Exception.h"
#include "imaging/Bitmap.h"
#include "imaging/FlipReverseRotateLibrary.h"

#include <algorithm>
#include <string>

namespace {

// The tests depend on their order: a height of at least 1 guards the division below, and a
// non-negative stride makes the casts to size_t meaningful.
void Check(const void* data, int width, int height, std::ptrdiff_t stride, int bytesPerPixel)
{
    if (!data || width < 1 || height < 1)
        throw Exception("The frame has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")");
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        throw Exception("Unsupported frame pixel size: " + std::to_string(bytesPerPixel) + " bytes");
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    if (stride < 0 || static_cast<std::size_t>(stride) < rowBytes)
        throw Exception("The frame's rows (" + std::to_string(stride) + " bytes) are shorter than its pixels");
    // Written as stride against MaxPixelBytes / height, not stride * height, so the product cannot
    // overflow; with height 1000 the stride may be at most a thousandth of the limit.
    if (static_cast<std::size_t>(stride) > TBitmap::MaxPixelBytes / static_cast<std::size_t>(height))
        throw EPictureTooLarge("The frame is too large: " + std::to_string(width) + " x " + std::to_string(height));
}

} // namespace

void CheckFrameView(const TFrameView& frame)
{
    Check(frame.Data, frame.Width, frame.Height, frame.Stride, frame.BytesPerPixel);
}

void CheckFrameView(const TMutableFrameView& frame)
{
    Check(frame.Data, frame.Width, frame.Height, frame.Stride, frame.BytesPerPixel);
}

TFrameView FrameViewOf(const TBitmap& picture)
{
    if (picture.PixelFormat() != TPixelFormat::pf24bit && picture.PixelFormat() != TPixelFormat::pf32bit)
        throw EBitmapError("The measures need a 24- or 32-bit picture");
    // Bytes per pixel come from bits per pixel, so 24 gives 3 and 32 gives 4, the only sizes Check
    // accepts.
    TFrameView v{picture.Bits(), picture.Width(), picture.Height(), static_cast<std::ptrdiff_t>(picture.BytesPerLine()),
                 picture.BitsPerPixel() / 8};
    CheckFrameView(v);
    return v;
}

TPixelRect ClipRect(TPixelRect rect, int width, int height)
{
    if (rect.Width < 0 || rect.Height < 0)
        throw Exception("Invalid region size: " + std::to_string(rect.Width) + " x " + std::to_string(rect.Height));
    // 64-bit so a far-off rectangle cannot overflow.
    const long long left = std::max<long long>(rect.Left, 0), top = std::max<long long>(rect.Top, 0);
    // Left and top are raised to 0 and right and bottom lowered to the frame; Left -5, Width 20 in
    // a frame 10 wide gives left 0, right 10, width 10.
    const long long right = std::min<long long>(static_cast<long long>(rect.Left) + rect.Width, width);
    const long long bottom = std::min<long long>(static_cast<long long>(rect.Top) + rect.Height, height);
    // A rectangle wholly outside the frame, or of zero width or height, comes back as the default
    // rect, which Empty reports as empty.
    if (right <= left || bottom <= top)
        return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

TPixelRect CentreRect(int width, int height)
{
    // Each side is a third, rounded down but at least 1, centred with the remainder halved; 100 x
    // 10 gives a 33 x 3 rect at 33, 3.
    const int w = std::max(1, width / 3), h = std::max(1, height / 3);
    return {(width - w) / 2, (height - h) / 2, w, h};
}
