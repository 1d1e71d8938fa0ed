#pragma once

#include <cstddef>
#include <cstdint>

// Conversion of captured frames to what the renderer paints: 32-bit pixels
// (blue, green, red, 255), rows from the top. Plain pixel code, no Qt.
//
// YUV is BT.601 with video levels, in integers (6 fraction bits):
//   L = (Y * 257 * 18997) >> 16          (74.5 Y, 1.164 with the fraction)
//   D = U - 128, E = V - 128
//   B = clamp((L + 129 D - 1160) >> 6)
//   G = clamp((L - 25 D - 52 E - 1160) >> 6)
//   R = clamp((L + 102 E - 1160) >> 6)
// (1160 takes off 16 Y and adds a half for rounding.) The vector code
// computes exactly this; YuvToBgr is the plain reference.

inline void YuvToBgr(int y, int u, int v, std::uint8_t* bgr)
{
    const int l = (y * 257 * 18997) >> 16, d = u - 128, e = v - 128;
    auto clamp = [](int x) { return static_cast<std::uint8_t>(x < 0 ? 0 : (x > 255 ? 255 : x)); };
    bgr[0] = clamp((l + 129 * d - 1160) >> 6);
    bgr[1] = clamp((l - 25 * d - 52 * e - 1160) >> 6);
    bgr[2] = clamp((l + 102 * e - 1160) >> 6);
}

// Which code converts YUV: the widest vectors the processor has (the
// default: 512, 256 or 128 bits), at most 256 bits, 128 bits, or plain code.
// Every path gives the same result; tests run each.
enum class TConvertPath { Best, Avx2, Sse2, Plain };
void SetConvertPath(TConvertPath path);

// Two pixels share U and V; rows hold whole pairs ((width + 1) / 2 * 4 bytes),
// and an odd last column takes the first pixel of its pair. Strides are the
// bytes from one row to the next.
void ConvertYUY2ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                        int height);
void ConvertUYVYToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                        int height);
// RGB24 is blue, green, red in memory; RGB32 blue, green, red, unused.
void ConvertRGB24ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                         int height);
void ConvertRGB32ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                         int height);
// Little-endian 16-bit words: 5-6-5 and x-5-5-5, red in the high bits.
void ConvertRGB565ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                          int height);
void ConvertRGB555ToRGB32(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                          int height);
void ConvertRGB32ToRGB24(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                         int height);
