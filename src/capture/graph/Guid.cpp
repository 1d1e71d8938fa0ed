/*
 * Converts a GUID to and from its sixteen memory bytes and braced upper-case text, and builds or
 * recognizes the FourCC subtype form, whose Data1 holds the code.
 */
#include "capture/graph/Guid.h"

#include <cstdio>

std::array<std::uint8_t, 16> TGuid::Bytes() const
{
    std::array<std::uint8_t, 16> b{};
    // Byte i holds bits 8i to 8i+7, so Data1 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(Data1 >> (8 * i));
    b[4] = static_cast<std::uint8_t>(Data2);
    b[5] = static_cast<std::uint8_t>(Data2 >> 8);
    b[6] = static_cast<std::uint8_t>(Data3);
    b[7] = static_cast<std::uint8_t>(Data3 >> 8);
    for (int i = 0; i < 8; ++i)
        b[8 + i] = Data4[i];
    return b;
}

TGuid TGuid::FromBytes(const std::array<std::uint8_t, 16>& b)
{
    TGuid g;
    g.Data1 = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 | static_cast<std::uint32_t>(b[2]) << 16
        | static_cast<std::uint32_t>(b[3]) << 24;
    g.Data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    g.Data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = b[8 + i];
    return g;
}

std::string TGuid::ToString() const
{
    char text[40];
    // The text is 38 characters (two braces, 32 digits, four dashes), which with its terminator
    // fits the 40-byte buffer.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Data1, Data2, Data3, Data4[0], Data4[1],
                  Data4[2], Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
    return text;
}

namespace {
constexpr std::array<std::uint8_t, 8> kFourCCTail{0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
}

TGuid FourCCGuid(std::uint32_t fourcc)
{
    return TGuid{fourcc, 0x0000, 0x0010, kFourCCTail};
}

bool IsFourCCGuid(const TGuid& guid, std::uint32_t* fourcc)
{
    // Data1 is not compared, since it carries the code; any GUID whose other fields match counts.
    if (guid.Data2 != 0 || guid.Data3 != 0x0010 || guid.Data4 != kFourCCTail)
        return false;
    if (fourcc)
        *fourcc = guid.Data1;
    return true;
}
