#pragma once

#include "config/SpecimenRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// The smallest and largest pixel size, in micrometres, a file can carry.
constexpr double MinPixelSizeUm = 0.001;
constexpr double MaxPixelSizeUm = 1000000.0;

// Adds the specimen record and the pixel size (micrometres per pixel; 0 for
// unknown, then no resolution is written) to the bytes of a JPEG or TIFF
// file without touching its image data: the JPEG's compressed data and the
// TIFF's strips stay byte for byte. Empty record fields leave the file's own
// values. Written: EXIF resolution in pixels per centimetre, XMP (Dublin
// Core, IPTC Core location, Darwin Core specimen terms, tiff: resolution),
// IPTC with its UTF-8 marker. ImageJ reads a TIFF's resolution in
// centimetres as it is; a description ImageJ wrote itself gets its unit set
// to match. Raises Exception for other formats, damaged files and a pixel
// size outside MinPixelSizeUm .. MaxPixelSizeUm.
std::vector<std::uint8_t> TagPictureBytes(const std::vector<std::uint8_t>& bytes, const TSpecimenRecord& record,
                                          double umPerPixel);

// Pixels per centimetre as the numerator and denominator of a TIFF rational.
void PixelsPerCentimetre(double umPerPixel, std::uint32_t& numerator, std::uint32_t& denominator);
