#include "capture/graph/HResult.h"

#include <cstdio>

std::string HResultHex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
    return text;
}
