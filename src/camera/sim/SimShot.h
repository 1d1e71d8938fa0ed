#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// What a picture file records about the shot (EXIF in a JPEG, tags in a TIFF).
struct TShotInfo {
    std::string Make;
    std::string Model;
    std::string Software;
    std::time_t Time = 0;
    int Width = 0;
    int Height = 0;
    int ExposureProgram = 2;       // EXIF: 1 manual, 2 normal, 3 aperture priority, 4 shutter priority
    int ExposureMicroseconds = 16667;
    int FNumberTenths = 40;
    int Iso = 100;
    bool ManualWhiteBalance = false;
    int LightSource = 0;           // EXIF light source; 0 unknown
    int Flash = 0x10;              // EXIF flash value
    int ExpoBiasTenths = 0;
    int Metering = 5;              // EXIF metering mode
    int FocalTenthsMm = 71;
    int Orientation = 1;
};

// "YYYY:MM:DD HH:MM:SS" in local time, as EXIF and TIFF write dates.
std::string ExifDateTime(std::time_t time);

// The EXIF block of a JPEG (TIFF-structured, without the "Exif\0\0" prefix).
std::vector<std::uint8_t> BuildExifBlock(const TShotInfo& shot);

// A baseline JPEG of RGB rows with the EXIF block in an APP1 segment (a plain
// JFIF when the block is empty).
std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& rgb, int width, int height, int quality,
                                     const std::vector<std::uint8_t>& exif);

// A little-endian TIFF ("II"), uncompressed RGB in strips, with make, model,
// software and date tags.
std::vector<std::uint8_t> EncodeTiff(const std::vector<std::uint8_t>& rgb, int width, int height,
                                     const TShotInfo& shot);
