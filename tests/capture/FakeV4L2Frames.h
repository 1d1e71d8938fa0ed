#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the fake V4L2 devices' frames show, in every pixel format they serve:
// a grey picture whose mean brightness is known (FakeFrameLuma), either flat
// or in bars 8 pixels wide, 24 steps above and below the mean (the mean stays
// exact where the width is a multiple of 16). Chroma is neutral (128).

// The mean luma of frame n.
inline std::uint8_t FakeFrameLuma(std::uint32_t sequence) { return static_cast<std::uint8_t>(40 + (sequence * 16) % 180); }

// True for the formats whose frames the fake can draw.
bool FakeFrameFormatKnown(std::uint32_t pixelFormat);
bool FakeFrameCompressed(std::uint32_t pixelFormat);
// Bytes per line of the first plane; 0 for compressed formats.
std::uint32_t FakeFrameBytesPerLine(std::uint32_t pixelFormat, std::uint32_t width);
// Bytes of a whole uncompressed frame.
std::size_t FakeFrameBytes(std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height);

// Draws frame n of an uncompressed format into dst (FakeFrameBytes long).
void FillFakeFrame(std::uint32_t pixelFormat, int width, int height, std::uint32_t sequence, bool bars, std::uint8_t* dst);

// Frame n as a baseline JPEG (4:2:2, as webcams send), made with libjpeg-turbo;
// with padding > 0 that many zero bytes stand before the EOI marker, as many
// UVC cameras send them (decoders warn of "extraneous bytes before marker 0xd9").
std::vector<std::uint8_t> FakeJpegFrame(int width, int height, std::uint32_t sequence, bool bars, std::size_t padding);
