// Windows bitmap reader: any bytes must decode or raise one of our errors.
#include "imaging/bmp.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const TBitmap bitmap = LoadBMPFromMemory(data, size);
        (void)bitmap;
    } catch (const Exception&) {
    }
    return 0;
}
