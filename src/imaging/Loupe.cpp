/*
 * Enlarges a clipped region of a frame by an integer factor by repeating pixels, so each source
 * pixel becomes a factor × factor block. Each band of output rows is built by writing one widened
 * row and then copying it factor − 1 times below.
 */
#include "imaging/Loupe.h"

#include "imaging/Bitmap.h"

#include <cstring>
#include <string>

TFrameImage Loupe(const TFrameView& frame, TPixelRect region, int factor)
{
    CheckFrameView(frame);
    if (factor != 2 && factor != 4)
        throw Exception("Invalid loupe magnification: " + std::to_string(factor) + " (2 or 4)");
    const TPixelRect r = ClipRect(region, frame.Width, frame.Height);
    TFrameImage out;
    out.BytesPerPixel = frame.BytesPerPixel;
    // A region wholly outside the frame yields a 0 × 0 image that still carries the frame's pixel
    // size.
    if (r.Empty())
        return out;
    // The region lies in the frame, so its enlargement is at most 16 frames;
    // still keep it under the picture limit.
    const std::size_t bpp = static_cast<std::size_t>(frame.BytesPerPixel);
    const std::size_t outW = static_cast<std::size_t>(r.Width) * static_cast<std::size_t>(factor);
    const std::size_t outH = static_cast<std::size_t>(r.Height) * static_cast<std::size_t>(factor);
    // Dividing the limit by outH, instead of multiplying the sizes, keeps the size test itself
    // from overflowing.
    if (outW * bpp > TBitmap::MaxPixelBytes / outH)
        throw EPictureTooLarge("The loupe's picture would be too large: " + std::to_string(outW) + " x " + std::to_string(outH));
    out.Width = static_cast<int>(outW);
    out.Height = static_cast<int>(outH);
    out.Pixels.resize(outW * outH * bpp);
    const std::size_t outStride = outW * bpp;
    for (int y = 0; y < r.Height; ++y) {
        const std::uint8_t* s = frame.Row(r.Top + y) + static_cast<std::size_t>(r.Left) * bpp;
        std::uint8_t* first = out.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(factor) * outStride;
        std::uint8_t* d = first;
        for (int x = 0; x < r.Width; ++x, s += bpp)
            for (int k = 0; k < factor; ++k, d += bpp)
                std::memcpy(d, s, bpp);
        // Example, factor 2: the pixels A B become the row A A B B, and that row is copied once
        // beneath it.
        for (int k = 1; k < factor; ++k)
            std::memcpy(first + static_cast<std::size_t>(k) * outStride, first, outStride);
    }
    return out;
}
