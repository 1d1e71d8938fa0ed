#include "capture/graph/MjpegDecoder.h"

#include <turbojpeg.h>

TMjpegDecoder::TMjpegDecoder() : handle_(tjInitDecompress())
{
}

TMjpegDecoder::~TMjpegDecoder()
{
    if (handle_)
        tjDestroy(static_cast<tjhandle>(handle_));
}

bool TMjpegDecoder::Decode(const std::uint8_t* data, std::size_t size, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                           int height)
{
    if (!handle_ || !data || size < 4 || size > 0x7FFFFFFF || dstStride < static_cast<std::ptrdiff_t>(width) * 4)
        return false;
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(static_cast<tjhandle>(handle_), data, static_cast<unsigned long>(size), &w, &h, &subsampling, &colorspace)
        != 0)
        return false;
    // The stream says one size, the frame another: never write past the frame.
    if (w != width || h != height)
        return false;
    return tjDecompress2(static_cast<tjhandle>(handle_), data, static_cast<unsigned long>(size), dst, width,
                         static_cast<int>(dstStride), height, TJPF_BGRX, TJFLAG_FASTDCT)
        == 0;
}
