/*
 * Translates between V4L2 pixel formats and the graph's media subtypes, and between V4L2 TV
 * standard masks and the analogue standard bits, using two static tables. A pixel format missing
 * from the format table falls back to the FourCC converter, both for its subtype and its bit
 * count.
 */
#include "capture/v4l2/V4L2Formats.h"

#include "capture/graph/FourCCConverter.h"
#include "capture/graph/Uuids.h"

#include <linux/videodev2.h>

namespace {

struct TFormatMap {
    std::uint32_t PixelFormat;
    const TGuid* Subtype;
};

// Lookups by subtype take the first matching row, so the order matters: RGB32 maps back to XBGR32,
// MJPG to MJPEG and RGB555 to XRGB555.
const TFormatMap kFormats[] = {
    {V4L2_PIX_FMT_YUYV, &MEDIASUBTYPE_YUY2},    {V4L2_PIX_FMT_UYVY, &MEDIASUBTYPE_UYVY},
    {V4L2_PIX_FMT_MJPEG, &MEDIASUBTYPE_MJPG},   {V4L2_PIX_FMT_JPEG, &MEDIASUBTYPE_MJPG},
    {V4L2_PIX_FMT_BGR24, &MEDIASUBTYPE_RGB24},  {V4L2_PIX_FMT_XBGR32, &MEDIASUBTYPE_RGB32},
    {V4L2_PIX_FMT_BGR32, &MEDIASUBTYPE_RGB32},  {V4L2_PIX_FMT_ABGR32, &MEDIASUBTYPE_RGB32},
    {V4L2_PIX_FMT_RGB565, &MEDIASUBTYPE_RGB565}, {V4L2_PIX_FMT_XRGB555, &MEDIASUBTYPE_RGB555},
    {V4L2_PIX_FMT_RGB555, &MEDIASUBTYPE_RGB555},
};

struct TStandardMap {
    long Analog;
    std::uint64_t V4L2;
};

// One analogue bit may stand for several V4L2 masks; both conversions OR together every row whose
// side overlaps the input.
const TStandardMap kStandards[] = {
    {0x1, V4L2_STD_NTSC_M},
    {0x2, V4L2_STD_NTSC_M_JP},
    {0x4, V4L2_STD_NTSC_443},
    {0x10, V4L2_STD_PAL_B | V4L2_STD_PAL_B1},
    {0x20, V4L2_STD_PAL_D | V4L2_STD_PAL_D1 | V4L2_STD_PAL_K},
    {0x40, V4L2_STD_PAL_G},
    {0x80, V4L2_STD_PAL_H},
    {0x100, V4L2_STD_PAL_I},
    {0x200, V4L2_STD_PAL_M},
    {0x400, V4L2_STD_PAL_N | V4L2_STD_PAL_Nc},
    {0x800, V4L2_STD_PAL_60},
    {0x1000, V4L2_STD_SECAM_B},
    {0x2000, V4L2_STD_SECAM_D},
    {0x4000, V4L2_STD_SECAM_G},
    {0x8000, V4L2_STD_SECAM_H},
    {0x10000, V4L2_STD_SECAM_K},
    {0x20000, V4L2_STD_SECAM_K1},
    {0x40000, V4L2_STD_SECAM_L},
    {0x80000, V4L2_STD_SECAM_LC},
};

} // namespace

TGuid SubtypeOfPixelFormat(std::uint32_t pixelFormat)
{
    for (const TFormatMap& f : kFormats)
        if (f.PixelFormat == pixelFormat)
            return *f.Subtype;
    // An unlisted format gets a subtype built from its own FourCC.
    return FourCCGuid(pixelFormat);
}

std::uint32_t PixelFormatOfSubtype(const TGuid& subtype)
{
    for (const TFormatMap& f : kFormats)
        if (*f.Subtype == subtype)
            return f.PixelFormat;
    std::uint32_t fourcc = 0;
    // 0 when the subtype is neither in the table nor a FourCC subtype.
    return IsFourCCGuid(subtype, &fourcc) ? fourcc : 0;
}

bool PixelFormatShown(std::uint32_t pixelFormat)
{
    for (const TFormatMap& f : kFormats)
        if (f.PixelFormat == pixelFormat)
            return true;
    return FourCCConvertible(pixelFormat);
}

int BitCountOfPixelFormat(std::uint32_t pixelFormat)
{
    // The converter's bit count wins whenever it is positive; the switch only covers formats it
    // gives none for.
    if (const int bits = FourCCBitCount(pixelFormat); bits > 0)
        return bits;
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_YVYU:
    case V4L2_PIX_FMT_VYUY:
    case V4L2_PIX_FMT_RGB565:
    case V4L2_PIX_FMT_RGB555:
    case V4L2_PIX_FMT_XRGB555:
        return 16;
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_ABGR32:
        return 32;
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_NV21:
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
        return 12;
    case V4L2_PIX_FMT_GREY:
        return 8;
    default:
        // Compressed formats such as MJPEG land here.
        return 24;
    }
}

std::uint64_t V4L2StandardsOf(long analogStandard)
{
    // Example: 0x30 matches two rows and yields PAL_B | PAL_B1 | PAL_D | PAL_D1 | PAL_K.
    std::uint64_t v = 0;
    for (const TStandardMap& s : kStandards)
        if (analogStandard & s.Analog)
            v |= s.V4L2;
    return v;
}

long AnalogStandardsOf(std::uint64_t v4l2Standards)
{
    // Any overlap counts: a set holding only V4L2_STD_PAL_K still yields 0x20.
    long a = 0;
    for (const TStandardMap& s : kStandards)
        if (v4l2Standards & s.V4L2)
            a |= s.Analog;
    return a;
}
