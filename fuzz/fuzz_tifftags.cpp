// Setting tags in a TIFF file: any bytes must give a file or raise our error.
#include "common/Exception.h"
#include "config/TiffTagPatch.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const std::vector<std::uint8_t> file(data, data + size);
        const std::vector<std::uint8_t> out =
            SetTiffTags(file, {TiffRational(282, 20000, 1), TiffShort(296, 3), TiffAscii(315, "operator")});
        (void)out;
    } catch (const Exception&) {
    }
    return 0;
}
