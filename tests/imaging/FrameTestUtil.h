#pragma once

#include "imaging/FrameView.h"

#include <cstdint>
#include <vector>

// A small frame of blue, green, red pixels with some spare bytes at the end
// of each row, as a capture buffer may have.
struct TTestFrame {
    int Width, Height, Bpp;
    std::ptrdiff_t Stride;
    std::vector<std::uint8_t> Bytes;

    TTestFrame(int width, int height, int bpp = 4, int padding = 8)
        : Width(width), Height(height), Bpp(bpp), Stride(static_cast<std::ptrdiff_t>(width) * bpp + padding),
          Bytes(static_cast<std::size_t>(Stride) * static_cast<std::size_t>(height), 0)
    {
    }
    std::uint8_t* At(int x, int y) { return Bytes.data() + y * Stride + x * Bpp; }
    void Set(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r)
    {
        std::uint8_t* p = At(x, y);
        p[0] = b, p[1] = g, p[2] = r;
    }
    void Grey(int x, int y, std::uint8_t v) { Set(x, y, v, v, v); }
    template <typename F>
    void Fill(F greyAt)
    {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                Grey(x, y, static_cast<std::uint8_t>(greyAt(x, y)));
    }
    TFrameView View() const { return {Bytes.data(), Width, Height, Stride, Bpp}; }
    TMutableFrameView Mutable() { return {Bytes.data(), Width, Height, Stride, Bpp}; }
};
