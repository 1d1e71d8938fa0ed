/*
 * Converts uncompressed frames to BGR24 with libv4lconvert. A table gives each accepted FourCC's
 * bits per pixel and whether its first plane holds one byte per pixel, and the size helpers use it
 * to check a frame's length before the library reads it. The library reads through a device made
 * of callbacks that offers only the one format. FourCCConvertible probes each format once, and
 * each TFourCCConverter keeps one library converter for its format.
 */
#include "capture/graph/FourCCConverter.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>

namespace {

struct TLayout {
    std::uint32_t FourCC;
    int Bits;    // per pixel, all planes
    bool Planar; // the first plane holds one byte per pixel, the others follow it
};

const TLayout kLayouts[] = {
    {V4L2_PIX_FMT_NV12, 12, true},     {V4L2_PIX_FMT_NV21, 12, true},     {V4L2_PIX_FMT_YUV420, 12, true},
    {V4L2_PIX_FMT_YVU420, 12, true},   {V4L2_PIX_FMT_NV16, 16, true},     {V4L2_PIX_FMT_NV61, 16, true},
    {V4L2_PIX_FMT_YVYU, 16, false},    {V4L2_PIX_FMT_VYUY, 16, false},    {V4L2_PIX_FMT_GREY, 8, false},
    {V4L2_PIX_FMT_Y16, 16, false},     {V4L2_PIX_FMT_Y16_BE, 16, false},  {V4L2_PIX_FMT_Y10BPACK, 10, false},
    {V4L2_PIX_FMT_SBGGR8, 8, false},   {V4L2_PIX_FMT_SGBRG8, 8, false},   {V4L2_PIX_FMT_SGRBG8, 8, false},
    {V4L2_PIX_FMT_SRGGB8, 8, false},   {V4L2_PIX_FMT_SBGGR10, 16, false}, {V4L2_PIX_FMT_SGBRG10, 16, false},
    {V4L2_PIX_FMT_SGRBG10, 16, false}, {V4L2_PIX_FMT_SRGGB10, 16, false}, {V4L2_PIX_FMT_SBGGR16, 16, false},
    {V4L2_PIX_FMT_SGBRG16, 16, false}, {V4L2_PIX_FMT_SGRBG16, 16, false}, {V4L2_PIX_FMT_SRGGB16, 16, false},
    {V4L2_PIX_FMT_RGB24, 24, false},   {V4L2_PIX_FMT_HM12, 12, true},
};

const TLayout* LayoutOf(std::uint32_t fourcc)
{
    for (const TLayout& l : kLayouts)
        if (l.FourCC == fourcc)
            return &l;
    return nullptr;
}

// libv4lconvert reads its source through a device; ours is one that has
// exactly the format being converted and nothing else.
int OneFormatIoctl(void* priv, int, unsigned long request, void* arg)
{
    // priv is the address given to v4lconvert_create_with_dev_ops, so it must live as long as the
    // converter.
    const std::uint32_t fourcc = *static_cast<const std::uint32_t*>(priv);
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof *cap);
        std::strncpy(reinterpret_cast<char*>(cap->driver), "kavelo", sizeof cap->driver - 1);
        std::strncpy(reinterpret_cast<char*>(cap->card), "kavelo", sizeof cap->card - 1);
        cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        // Any index past 0 fails with EINVAL, which ends the library's format enumeration after
        // the one format.
        if (d->index != 0)
            break;
        d->pixelformat = fourcc;
        return 0;
    }
    case VIDIOC_TRY_FMT:
        static_cast<v4l2_format*>(arg)->fmt.pix.pixelformat = fourcc;
        return 0;
    default:
        break;
    }
    errno = EINVAL;
    return -1;
}

const libv4l_dev_ops kOneFormatOps = [] {
    libv4l_dev_ops ops{};
    ops.ioctl = OneFormatIoctl;
    return ops;
}();

v4lconvert_data* CreateLibraryConverter(const std::uint32_t* fourcc)
{
    // The descriptor is -1 because no device is opened; requests go to kOneFormatOps, where only
    // ioctl is set. Both callers pass the address of a value that lives until v4lconvert_destroy.
    return v4lconvert_create_with_dev_ops(-1, const_cast<std::uint32_t*>(fourcc), &kOneFormatOps);
}

// Asks the installed library whether it makes BGR24 of the format.
bool LibraryConverts(std::uint32_t fourcc)
{
    v4lconvert_data* data = CreateLibraryConverter(&fourcc);
    if (!data)
        return false;
    v4l2_format dst{};
    v4l2_format src{};
    dst.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    dst.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    dst.fmt.pix.width = 640;
    dst.fmt.pix.height = 480;
    // The answer is yes only if the library keeps BGR24 as the target and picks our format as the
    // source at the 640 by 480 probe size.
    const bool converts = v4lconvert_try_format(data, &dst, &src) == 0 && dst.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24
        && src.fmt.pix.pixelformat == fourcc;
    v4lconvert_destroy(data);
    return converts;
}

} // namespace

bool FourCCConvertible(std::uint32_t fourcc)
{
    if (!LayoutOf(fourcc))
        return false;
    // A probe creates and destroys a library converter, so each FourCC is asked once per process.
    // The map is shared by all threads, and the lock is held through the probe.
    static std::mutex lock;
    static std::map<std::uint32_t, bool> known;
    std::lock_guard guard(lock);
    const auto it = known.find(fourcc);
    if (it != known.end())
        return it->second;
    return known[fourcc] = LibraryConverts(fourcc);
}

int FourCCBitCount(std::uint32_t fourcc)
{
    const TLayout* l = LayoutOf(fourcc);
    return l ? l->Bits : 0;
}

std::ptrdiff_t FourCCDefaultStride(std::uint32_t fourcc, int width)
{
    const TLayout* l = LayoutOf(fourcc);
    if (!l || width < 1)
        return 0;
    const std::ptrdiff_t w = width;
    // Packed rows round up to whole bytes: Y10BPACK at width 641 needs (6410 + 7) / 8 = 802 bytes.
    return l->Planar ? w : (w * l->Bits + 7) / 8;
}

std::size_t FourCCFrameBytes(std::uint32_t fourcc, std::ptrdiff_t stride, int width, int height)
{
    const TLayout* l = LayoutOf(fourcc);
    // Returns 0 for an unknown format, an empty size, or a stride shorter than the default row.
    if (!l || width < 1 || height < 1 || stride < FourCCDefaultStride(fourcc, width))
        return 0;
    const std::size_t firstPlane = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // The other planes of 4:2:0 and 4:2:2 formats together are half or all of the first.
    return l->Planar ? firstPlane * static_cast<std::size_t>(l->Bits) / 8 : firstPlane;
}

TFourCCConverter::TFourCCConverter(std::uint32_t fourcc) : fourcc_(fourcc)
{
    // When the format is not convertible, data_ stays null and every Convert returns false.
    if (FourCCConvertible(fourcc))
        data_ = CreateLibraryConverter(&fourcc_);
}

TFourCCConverter::~TFourCCConverter()
{
    if (data_)
        v4lconvert_destroy(data_);
}

bool TFourCCConverter::Convert(const std::uint8_t* src, std::size_t size, std::ptrdiff_t stride, int width, int height,
                               std::uint8_t* dst, std::ptrdiff_t dstStride)
{
    // The destination needs at least width * 3 bytes per row; zero or negative sizes are refused
    // through FourCCFrameBytes.
    if (!data_ || !src || !dst || stride <= 0 || dstStride < static_cast<std::ptrdiff_t>(width) * 3)
        return false;
    // The library trusts the frame's length for most formats: a short frame would be read past its end.
    const std::size_t needed = FourCCFrameBytes(fourcc_, stride, width, height);
    // The length goes to the library as an int, hence the 0x7FFFFFFF limit; a longer frame is
    // passed with only the length it needs.
    if (needed == 0 || size < needed || needed > 0x7FFFFFFF)
        return false;
    v4l2_format from{};
    from.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    from.fmt.pix.pixelformat = fourcc_;
    from.fmt.pix.width = static_cast<std::uint32_t>(width);
    from.fmt.pix.height = static_cast<std::uint32_t>(height);
    from.fmt.pix.bytesperline = static_cast<std::uint32_t>(stride);
    from.fmt.pix.sizeimage = static_cast<std::uint32_t>(needed);
    from.fmt.pix.field = V4L2_FIELD_NONE;
    v4l2_format to = from;
    to.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    to.fmt.pix.bytesperline = static_cast<std::uint32_t>(width) * 3;
    const std::size_t packedBytes = static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height);
    to.fmt.pix.sizeimage = static_cast<std::uint32_t>(packedBytes);
    // The library writes packed rows; a padded destination takes them row by row.
    std::uint8_t* out = dst;
    // Width 641 with rows padded to 1924 bytes differs from 1923, so the library fills scratch_,
    // which is kept between calls, and each 1923-byte row is then copied to its padded place.
    if (dstStride != static_cast<std::ptrdiff_t>(width) * 3) {
        scratch_.resize(packedBytes);
        out = scratch_.data();
    }
    if (v4lconvert_convert(data_, &from, &to, const_cast<std::uint8_t*>(src), static_cast<int>(needed), out,
                           static_cast<int>(packedBytes))
        < 0)
        return false;
    if (out != dst)
        for (int y = 0; y < height; ++y)
            std::memcpy(dst + y * dstStride, out + static_cast<std::size_t>(y) * width * 3, static_cast<std::size_t>(width) * 3);
    return true;
}
