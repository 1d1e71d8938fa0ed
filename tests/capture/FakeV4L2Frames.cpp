/*
 * Draws the synthetic frames the fake V4L2 nodes hand out, and sizes them for each pixel format.
 * FakeFrameBytesPerLine gives the pitch, and FakeFrameBytes builds the whole-frame size on it.
 * FillFakeFrame renders one line through LumaAt and copies it down every row. FakeJpegFrame
 * renders through FillFakeFrame in RGB24 and compresses the result. A pixel depends only on its
 * column and the sequence number, so all rows of a frame are identical.
 */
#include "FakeV4L2Frames.h"

#include <linux/videodev2.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Alternates 8-pixel columns below and above the mean, starting below: for sequence 0 (mean 40),
// columns 0-7 are 16 and columns 8-15 are 64. The mean spans 40 to 216, so adding or subtracting
// 24 stays within 16 to 240 and never wraps.
std::uint8_t LumaAt(int x, std::uint32_t sequence, bool bars)
{
    const int mean = FakeFrameLuma(sequence);
    if (!bars)
        return static_cast<std::uint8_t>(mean);
    return static_cast<std::uint8_t>((x / 8) % 2 ? mean + 24 : mean - 24);
}

} // namespace

bool FakeFrameFormatKnown(std::uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_GREY:
    case V4L2_PIX_FMT_Y16:
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return true;
    default:
        return false;
    }
}

bool FakeFrameCompressed(std::uint32_t pixelFormat)
{
    return pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG;
}

std::uint32_t FakeFrameBytesPerLine(std::uint32_t pixelFormat, std::uint32_t width)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return 0;
    case V4L2_PIX_FMT_GREY:
    case V4L2_PIX_FMT_NV12: // the luma plane; the chroma plane below has the same pitch
        return width;
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return width * 3;
    case V4L2_PIX_FMT_XBGR32:
        return width * 4;
    default: // YUYV, UYVY, Y16, and whatever else 16 bits a pixel
        return width * 2;
    }
}

std::size_t FakeFrameBytes(std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height)
{
    const std::size_t plane = static_cast<std::size_t>(FakeFrameBytesPerLine(pixelFormat, width)) * height;
    // NV12 appends a half-size chroma plane after the luma plane: 1280 x 720 gives 921600 + 460800
    // = 1382400 bytes.
    return pixelFormat == V4L2_PIX_FMT_NV12 ? plane + plane / 2 : plane;
}

void FillFakeFrame(std::uint32_t pixelFormat, int width, int height, std::uint32_t sequence, bool bars, std::uint8_t* dst)
{
    // The line is built once and memcpy'd into every row, since LumaAt ignores the row. dst must
    // already hold FakeFrameBytes for the same format and size.
    const std::size_t pitch = FakeFrameBytesPerLine(pixelFormat, static_cast<std::uint32_t>(width));
    std::vector<std::uint8_t> line(pitch);
    for (int x = 0; x < width; ++x) {
        const std::uint8_t y = LumaAt(x, sequence, bars);
        switch (pixelFormat) {
        case V4L2_PIX_FMT_YUYV:
            line[2 * x] = y;
            line[2 * x + 1] = 128;
            break;
        case V4L2_PIX_FMT_UYVY:
            line[2 * x] = 128;
            line[2 * x + 1] = y;
            break;
        case V4L2_PIX_FMT_Y16: // little-endian; y * 257 spans the whole 16-bit range
            line[2 * x] = y;
            line[2 * x + 1] = y;
            break;
        case V4L2_PIX_FMT_BGR24:
        case V4L2_PIX_FMT_RGB24:
            std::fill_n(&line[3 * x], 3, y);
            break;
        case V4L2_PIX_FMT_XBGR32:
            std::fill_n(&line[4 * x], 3, y);
            line[4 * x + 3] = 255;
            break;
        default: // GREY and the luma plane of NV12
            line[x] = y;
            break;
        }
    }
    for (int row = 0; row < height; ++row)
        std::memcpy(dst + row * pitch, line.data(), pitch);
    // NV12 chroma rows share the luma pitch, so height / 2 rows of neutral 128 follow the luma
    // plane.
    if (pixelFormat == V4L2_PIX_FMT_NV12)
        std::memset(dst + height * pitch, 128, pitch * (height / 2));
}

std::vector<std::uint8_t> FakeJpegFrame(int width, int height, std::uint32_t sequence, bool bars, std::size_t padding)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // RGB24 with R = G = B, so the decoded grey matches the uncompressed formats' luma up to JPEG
    // loss.
    FillFakeFrame(V4L2_PIX_FMT_RGB24, width, height, sequence, bars, rgb.data());
    tjhandle handle = tjInitCompress();
    if (!handle)
        throw std::runtime_error("tjInitCompress failed");
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 lets libjpeg-turbo use width * 3; the output buffer is allocated by the library
    // and released with tjFree on both paths.
    const int r = tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_422, 85, 0);
    tjDestroy(handle);
    // Requiring at least 4 bytes leaves room for the SOI and EOI markers, so dropping the last two
    // bytes below cannot underflow.
    if (r != 0 || size < 4) {
        tjFree(jpeg);
        throw std::runtime_error("tjCompress2 failed");
    }
    // Drops the trailing EOI marker so the zero padding can sit between the scan data and a
    // freshly appended FF D9.
    std::vector<std::uint8_t> frame(jpeg, jpeg + size - 2);
    tjFree(jpeg);
    frame.insert(frame.end(), padding, 0);
    frame.push_back(0xFF);
    frame.push_back(0xD9);
    return frame;
}
