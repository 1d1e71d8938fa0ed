// TIFF reader: any bytes must decode or raise one of our errors.
#include "imaging/gfx_tiff.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        TTIFFBitmap bitmap;
        bitmap.LoadFromStream(data, size);
        // Opening a file also converts the result to 24 bits.
        if (bitmap.Width() * static_cast<long>(bitmap.Height()) <= 1024 * 1024)
            bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    } catch (const Exception&) {
    }
    return 0;
}
