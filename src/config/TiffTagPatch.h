#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry of a TIFF directory to set. Numbers are given as values and
// written in the file's byte order; Bytes is used for ASCII (with its
// terminating zero), BYTE and UNDEFINED entries.
struct TTiffTag {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0; // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 7 UNDEFINED
    std::vector<std::uint32_t> Numbers; // SHORT, LONG; RATIONAL as numerator, denominator pairs
    std::vector<std::uint8_t> Bytes;
};

TTiffTag TiffAscii(std::uint16_t tag, const std::string& text);
TTiffTag TiffShort(std::uint16_t tag, std::uint16_t value);
TTiffTag TiffRational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator);
TTiffTag TiffUndefined(std::uint16_t tag, std::vector<std::uint8_t> bytes, std::uint16_t type = 7);

// The TIFF file with the tags set in its first directory: a new directory
// (the old entries, the given ones replacing those of the same tag) and the
// new values are appended, and the header points at it. Every byte of the
// original stays where it was, so the image data and everything the old
// entries point at are untouched. Raises Exception for anything that is not
// a sound classic TIFF.
std::vector<std::uint8_t> SetTiffTags(const std::vector<std::uint8_t>& file, const std::vector<TTiffTag>& tags);
