// Configuration file reader: never throws or crashes, whatever the bytes,
// and its own output parses again.
#include "config/uXMLConfigFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string once = ParseXmlConfigBytes(data, size);
    (void)ParseXmlConfigBytes(once.data(), once.size());
    return 0;
}
