#pragma once

#include <array>
#include <cstdint>
#include <string>

// A 128-bit identifier laid out as the platform's GUID: three little-endian
// groups and eight bytes. Media types, pin categories and device categories
// keep their well-known values, since subtypes are written to config.xml.
struct TGuid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    bool operator==(const TGuid&) const = default;
    bool IsNull() const { return *this == TGuid{}; }

    // The sixteen bytes in memory order (the first three groups little-endian).
    std::array<std::uint8_t, 16> Bytes() const;
    static TGuid FromBytes(const std::array<std::uint8_t, 16>& bytes);
    // "{32595559-0000-0010-8000-00AA00389B71}"
    std::string ToString() const;
};

// {XXXXXXXX-0000-0010-8000-00AA00389B71}: the subtype of a FourCC format.
TGuid FourCCGuid(std::uint32_t fourcc);
constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) | static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
// True when the GUID is of that FourCC form; fourcc receives the code.
bool IsFourCCGuid(const TGuid& guid, std::uint32_t* fourcc = nullptr);
