// JPEG decoder: any bytes must decode or raise one of our errors, and a
// decoded picture must encode again.
#include "imaging/jpeg.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const TBitmap bitmap = DecodeJPEG(data, size);
        if (bitmap.Width() * static_cast<long>(bitmap.Height()) <= 256 * 256)
            (void)EncodeJPEG(bitmap, 50);
    } catch (const Exception&) {
    }
    return 0;
}
