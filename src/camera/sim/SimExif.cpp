/*
 * Turns a shot description into EXIF bytes. ExifDateTime writes a local time in EXIF's
 * colon-separated form, and BuildExifBlock sets each IFD0 and Exif tag from TShotInfo. Exiv2 then
 * serialises the tags little-endian for EncodeJpeg to put after its Exif header.
 */
#include "camera/sim/SimShot.h"

#include <exiv2/exiv2.hpp>

#include <cstdio>

std::string ExifDateTime(std::time_t time)
{
    std::tm parts{};
    // Uses the host's local time zone; tm_year counts from 1900 and tm_mon from 0, hence the
    // corrections below.
    localtime_r(&time, &parts);
    char text[80];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::vector<std::uint8_t> BuildExifBlock(const TShotInfo& shot)
{
    Exiv2::ExifData exif;
    const std::string date = ExifDateTime(shot.Time);
    exif["Exif.Image.Make"] = shot.Make;
    exif["Exif.Image.Model"] = shot.Model;
    exif["Exif.Image.Software"] = shot.Software;
    exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(shot.Orientation);
    exif["Exif.Image.DateTime"] = date;
    // 72 per inch both ways, since ResolutionUnit 2 below means inches.
    exif["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(72, 1);
    exif["Exif.Image.ResolutionUnit"] = static_cast<std::uint16_t>(2);
    exif["Exif.Photo.DateTimeOriginal"] = date;
    exif["Exif.Photo.DateTimeDigitized"] = date;
    // Exposure times of a second or longer are written in whole seconds' tenths.
    if (shot.ExposureMicroseconds >= 1000000)
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(shot.ExposureMicroseconds / 100000, 10);
    else
        exif["Exif.Photo.ExposureTime"] =
            Exiv2::URational(1, static_cast<std::uint32_t>((1000000 + shot.ExposureMicroseconds / 2) /
                                                           std::max(1, shot.ExposureMicroseconds)));
    // Tenths become a rational over 10, so FNumberTenths 56 is written as 56/10, which is f/5.6;
    // FocalLength below works the same way.
    exif["Exif.Photo.FNumber"] = Exiv2::URational(static_cast<std::uint32_t>(shot.FNumberTenths), 10);
    exif["Exif.Photo.ExposureProgram"] = static_cast<std::uint16_t>(shot.ExposureProgram);
    exif["Exif.Photo.ISOSpeedRatings"] = static_cast<std::uint16_t>(shot.Iso);
    // Signed rational because compensation can be negative: -7 tenths is written as -7/10 EV.
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(shot.ExpoBiasTenths, 10);
    exif["Exif.Photo.MeteringMode"] = static_cast<std::uint16_t>(shot.Metering);
    exif["Exif.Photo.LightSource"] = static_cast<std::uint16_t>(shot.LightSource);
    exif["Exif.Photo.Flash"] = static_cast<std::uint16_t>(shot.Flash);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(static_cast<std::uint32_t>(shot.FocalTenthsMm), 10);
    // ColorSpace 1 declares sRGB.
    exif["Exif.Photo.ColorSpace"] = static_cast<std::uint16_t>(1);
    exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(shot.Width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(shot.Height);
    // ExposureMode is 1 (manual) only for the manual program and 0 (auto) otherwise; WhiteBalance
    // is likewise 1 for any preset other than auto.
    exif["Exif.Photo.ExposureMode"] = static_cast<std::uint16_t>(shot.ExposureProgram == 1 ? 1 : 0);
    exif["Exif.Photo.WhiteBalance"] = static_cast<std::uint16_t>(shot.ManualWhiteBalance ? 1 : 0);

    Exiv2::Blob blob;
    // Gives only the TIFF header and IFDs, without the Exif\0\0 prefix that EncodeJpeg adds.
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return std::vector<std::uint8_t>(blob.begin(), blob.end());
}
