/*
 * Builds the plain PTP camera: a fixed identity and a list of standard device properties with
 * defaults and allowed values, both handed to the TPtpDevice base when it is constructed. Shot
 * later reads the current property values back by code and turns them into a TShotRequest: pixel
 * size, JPEG or TIFF, magnification from lens and digital zoom, defocus in manual focus, and the
 * output codes for white balance, flash, metering, exposure and ISO. Shot reads properties by the
 * same codes listed here, so a code dropped from the list leaves Shot nothing to read.
 */
#include "camera/ptpip/PtpDeviceGeneric.h"

#include "camera/ptpip/PtpCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Focal length in hundredths of a millimetre, as the property counts it.
constexpr std::int64_t kFocalMin = 710, kFocalMax = 2130;
// Manual focus is sharp 0.4 m from the slide.
constexpr double kSharpDiopters = 2.5;

// The identity the camera reports: the device-info and EXIF strings, the folder and file name
// pattern (prefix plus a five-digit number), and the formats it captures (JPEG, TIFF) next to
// those it lists, which add folders as associations.
TPtpBody GenericBody()
{
    TPtpBody b;
    b.Manufacturer = "Kavelo";
    b.Model = "PTP/IP test camera";
    b.Version = "1.0";
    b.Serial = "KAVELO-0001";
    b.PictureFolder = "100KAVEL";
    b.FilePrefix = "KAV";
    b.NumberDigits = 5;
    b.CaptureFormats = {ptp::kFormatExifJpeg, ptp::kFormatTiff};
    b.ImageFormats = {ptp::kFormatAssociation, ptp::kFormatExifJpeg, ptp::kFormatTiff};
    b.ExifMake = "Kavelo";
    b.ExifModel = "PTP/IP test camera";
    b.ExifSoftware = "Kavelo PTP/IP test camera";
    return b;
}

// Each entry is code, data type and default, then either the allowed values or minimum, maximum
// and step.
std::vector<TPtpProperty> GenericProperties()
{
    std::vector<TPtpProperty> list;
    list.push_back(ReadOnly(RangeProperty(ptp::kBatteryLevel, ptp::kUint8, 100, 0, 100, 1)));
    list.push_back(TextProperty(ptp::kImageSize, "2272x1704", {"2272x1704", "1600x1200", "1280x960", "640x480"}));
    // Compression: higher is less compressed; JPEG basic, normal and fine, then uncompressed (TIFF).
    list.push_back(EnumProperty(ptp::kCompressionSetting, ptp::kUint8, 2, {0, 1, 2, 3}));
    list.push_back(EnumProperty(ptp::kWhiteBalance, ptp::kUint16, 2, {2, 4, 5, 6, 7}));
    list.push_back(EnumProperty(ptp::kFNumber, ptp::kUint16, 400,
                                {180, 200, 230, 260, 280, 320, 350, 360, 400, 450, 500, 560, 630, 700, 710, 800, 900,
                                 1000, 1100}));
    list.push_back(RangeProperty(ptp::kFocalLength, ptp::kUint32, kFocalMin, kFocalMin, kFocalMax, 1));
    // Millimetres from 200 up, where Shot takes 0xFFFF as infinity (zero diopters).
    list.push_back(RangeProperty(ptp::kFocusDistance, ptp::kUint16, 0xFFFF, 200, 0xFFFF, 1));
    // Shot treats 1 as manual focus, the only mode that adds defocus.
    list.push_back(EnumProperty(ptp::kFocusMode, ptp::kUint16, 2, {1, 2, 3}));
    list.push_back(EnumProperty(ptp::kExposureMeteringMode, ptp::kUint16, 3, {1, 2, 3, 4}));
    list.push_back(EnumProperty(ptp::kFlashMode, ptp::kUint16, 2, {1, 2, 3, 4}));
    // Exposure time in tenths of a millisecond, 16 s to 1/4000 s.
    list.push_back(EnumProperty(ptp::kExposureTime, ptp::kUint32, 167,
                                {160000, 130000, 100000, 80000, 60000, 50000, 40000, 32000, 25000, 20000, 16000,
                                 13000,  10000,  7692,   6250,  5000,  4000,  3333,  2500,  2000,  1667,  1250,
                                 1000,   769,    667,    500,   400,   333,   250,   200,   167,   125,   100,
                                 80,     62,     50,     40,    31,    25,    20,    15,    12,    10,    8,
                                 6,      5,      4,      3,     2}));
    // Shot takes both f-number and time from the properties in mode 1, only the f-number in 3 and
    // only the time in 4.
    list.push_back(EnumProperty(ptp::kExposureProgramMode, ptp::kUint16, 2, {1, 2, 3, 4}));
    // 0xFFFF: the camera chooses the sensitivity.
    list.push_back(EnumProperty(ptp::kExposureIndex, ptp::kUint16, 0xFFFF, {0xFFFF, 100, 200, 400, 800}));
    // Thousandths of an EV, -2 to +2 EV in thirds.
    list.push_back(EnumProperty(ptp::kExposureBiasCompensation, ptp::kInt16, 0,
                                {-2000, -1667, -1333, -1000, -667, -333, 0, 333, 667, 1000, 1333, 1667, 2000}));
    // Tenths: 10 is 1.0x and 40 is 4.0x, as Shot divides by 10.
    list.push_back(RangeProperty(ptp::kDigitalZoom, ptp::kUint8, 10, 10, 40, 1));
    list.push_back(TextProperty(ptp::kDateTime, ""));
    return list;
}

} // namespace

// The property list replaces whatever the base set up, so the base's constructor must not rely on
// it.
TPtpDeviceGeneric::TPtpDeviceGeneric(const TPtpIpCameraConfig& config) : TPtpDevice(config, GenericBody())
{
    properties_ = GenericProperties();
}

TShotRequest TPtpDeviceGeneric::Shot() const
{
    TShotRequest r;
    // A size text that does not parse as width x height falls back to 640x480.
    if (std::sscanf(Property(ptp::kImageSize)->Text.c_str(), "%dx%d", &r.Width, &r.Height) != 2) {
        r.Width = 640;
        r.Height = 480;
    }
    const std::int64_t compression = Value(ptp::kCompressionSetting);
    // Setting 3 makes a TIFF; 0 and 1 give JPEG quality 70 and 80, and 2 gives 95.
    r.Tiff = compression == 3;
    r.JpegQuality = compression == 0 ? 70 : compression == 1 ? 80 : 95;

    const double focal = static_cast<double>(Value(ptp::kFocalLength));
    // The lens adds 1x to 3x over its range, scaled by the digital zoom: focal 1420 (halfway)
    // gives 2.0, and with zoom 20 the result is 4.0.
    r.Magnification = (1.0 + 2.0 * (focal - kFocalMin) / (kFocalMax - kFocalMin)) * Value(ptp::kDigitalZoom) / 10.0;
    if (Value(ptp::kFocusMode) == 1) {
        const std::int64_t mm = Value(ptp::kFocusDistance);
        // Distance in millimetres becomes diopters: 400 mm gives 2.5, the sharp point, so no
        // defocus; infinity gives 0 and so 0.035; 200 mm gives 5 and also 0.035. The cap of 0.05
        // only bites for distances below the property's minimum.
        const double diopters = mm >= 0xFFFF ? 0.0 : 1000.0 / static_cast<double>(std::max<std::int64_t>(mm, 1));
        r.Defocus = std::min(0.05, 0.035 * std::abs(diopters - kSharpDiopters) / kSharpDiopters);
    }
    // Any value not listed, including the default 2, maps to 0.
    switch (Value(ptp::kWhiteBalance)) {
    case 4: r.WhiteBalance = 1; break;
    case 5: r.WhiteBalance = 3; break;
    case 6: r.WhiteBalance = 2; break;
    case 7: r.WhiteBalance = 1; break;
    default: r.WhiteBalance = 0; break;
    }
    // The default 2 falls to the default branch and gives 2.
    switch (Value(ptp::kFlashMode)) {
    case 1: r.Flash = 0; break;
    case 3: r.Flash = 1; break;
    case 4: r.Flash = 3; break;
    default: r.Flash = 2; break;
    }
    // Aperture and time stay at TShotRequest's defaults in modes that do not fix them.
    r.ExposureMode = static_cast<int>(Value(ptp::kExposureProgramMode));
    if (r.ExposureMode == 1 || r.ExposureMode == 3)
        r.FNumber = Value(ptp::kFNumber) / 100.0;
    if (r.ExposureMode == 1 || r.ExposureMode == 4)
        r.Seconds = Value(ptp::kExposureTime) / 10000.0;
    const std::int64_t iso = Value(ptp::kExposureIndex);
    // The automatic value 0xFFFF is recorded as ISO 100.
    r.Iso = iso == 0xFFFF ? 100 : static_cast<int>(iso);
    // Thousandths of an EV to tenths, rounded: -667 gives -6.67 and so -7.
    r.ExpoBiasTenths = static_cast<int>(std::lround(Value(ptp::kExposureBiasCompensation) / 100.0));
    // EXIF metering: average, centre-weighted, multi-spot, spot.
    static const int kExifMetering[] = {0, 1, 2, 4, 3};
    const std::int64_t metering = Value(ptp::kExposureMeteringMode);
    // Indexed by the PTP code 1 to 4, so slot 0 is never read: the default 3 (multi-spot) gives 4,
    // and 4 (spot) gives 3; anything out of range gives 0.
    r.Metering = metering >= 1 && metering <= 4 ? kExifMetering[metering] : 0;
    // Hundredths of a millimetre to tenths: 710 becomes 71.
    r.Info.FocalTenthsMm = static_cast<int>(focal / 10);
    return r;
}
