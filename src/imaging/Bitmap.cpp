/*
 * Stores bitmaps in one flat, row-padded buffer and converts pixels between the packed,
 * high-colour and palette formats. Every format change reads each pixel into a TRGBQuad with Pixel
 * and writes it back with PutPixel, which matches palette formats to the nearest entry. Sizes are
 * checked before each allocation, so stride times height stays within MaxPixelBytes.
 */
#include "imaging/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

int FormatBits(TPixelFormat f)
{
    // 15-bit pixels are stored in 16-bit words, so they take 16 bits of row space.
    return f == TPixelFormat::pf15bit ? 16 : static_cast<int>(f);
}

bool IsPaletted(TPixelFormat f)
{
    return f == TPixelFormat::pf1bit || f == TPixelFormat::pf4bit || f == TPixelFormat::pf8bit;
}

// Widens a channel by repeating its high bits in the low ones: 31 gives 248 | 7 = 255, and 16
// gives 128 | 4 = 132.
std::uint8_t Expand5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
std::uint8_t Expand6(unsigned v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// Uses the squared RGB distance. On ties the lowest index wins, because only a strictly smaller
// distance replaces the best, and an exact match ends the search. An empty palette yields index 0.
int NearestEntry(const std::vector<TRGBQuad>& palette, TRGBQuad c)
{
    int best = 0;
    int bestDist = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int db = palette[i].Blue - c.Blue;
        const int dg = palette[i].Green - c.Green;
        const int dr = palette[i].Red - c.Red;
        const int d = db * db + dg * dg + dr * dr;
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<int>(i);
            if (d == 0)
                break;
        }
    }
    return best;
}

// x is not range-checked. The 15/16-bit words are stored low byte first, and the sub-byte formats
// change only their own bits, keeping their neighbours in the same byte.
void PutPixel(std::uint8_t* row, int x, TPixelFormat f, TRGBQuad c, const std::vector<TRGBQuad>& palette)
{
    switch (f) {
    case TPixelFormat::pf24bit:
        row[x * 3] = c.Blue;
        row[x * 3 + 1] = c.Green;
        row[x * 3 + 2] = c.Red;
        break;
    case TPixelFormat::pf32bit:
        row[x * 4] = c.Blue;
        row[x * 4 + 1] = c.Green;
        row[x * 4 + 2] = c.Red;
        row[x * 4 + 3] = 0;
        break;
    case TPixelFormat::pf15bit: {
        const unsigned w = ((c.Red >> 3) << 10) | ((c.Green >> 3) << 5) | (c.Blue >> 3);
        row[x * 2] = static_cast<std::uint8_t>(w);
        row[x * 2 + 1] = static_cast<std::uint8_t>(w >> 8);
        break;
    }
    case TPixelFormat::pf16bit: {
        const unsigned w = ((c.Red >> 3) << 11) | ((c.Green >> 2) << 5) | (c.Blue >> 3);
        row[x * 2] = static_cast<std::uint8_t>(w);
        row[x * 2 + 1] = static_cast<std::uint8_t>(w >> 8);
        break;
    }
    case TPixelFormat::pf8bit:
        row[x] = static_cast<std::uint8_t>(NearestEntry(palette, c));
        break;
    case TPixelFormat::pf4bit: {
        const auto v = static_cast<std::uint8_t>(NearestEntry(palette, c) & 0x0F);
        std::uint8_t& b = row[x / 2];
        // Even columns take the high nibble and odd columns the low one.
        b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | v) : static_cast<std::uint8_t>((b & 0x0F) | (v << 4));
        break;
    }
    case TPixelFormat::pf1bit: {
        const int v = NearestEntry(palette, c) & 1;
        std::uint8_t& b = row[x / 8];
        // Bit 7 is the leftmost pixel: x = 9 uses mask 0x80 >> 1 = 0x40 in byte 1.
        const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
        b = v ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
        break;
    }
    }
}

} // namespace

namespace {

constexpr std::size_t kMappedBytes = std::size_t(4) << 20;

} // namespace

void* AllocatePixelMemory(std::size_t bytes)
{
#ifdef __linux__
    // Blocks of 4 MiB or more are mapped anonymously; smaller ones come from operator new.
    if (bytes >= kMappedBytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        madvise(p, bytes, MADV_HUGEPAGE); // only advice: fine if refused
        return p;
    }
#endif
    return ::operator new(bytes == 0 ? 1 : bytes);
}

// This must get the same byte count as the allocation, because the size alone decides whether the
// block is unmapped or deleted.
void FreePixelMemory(void* p, std::size_t bytes) noexcept
{
    if (!p)
        return;
#ifdef __linux__
    if (bytes >= kMappedBytes) {
        munmap(p, bytes);
        return;
    }
#endif
    ::operator delete(p);
}

TBitmap::TBitmap(int width, int height, TPixelFormat format)
{
    format_ = format;
    if (IsPaletted(format))
        palette_ = DefaultPalette(format);
    // width_ and height_ start at 0, so SetSize allocates a zero-filled buffer. Negative sizes are
    // clamped to 0, which gives an empty bitmap.
    SetSize(width, height);
}

TBitmap::TBitmap(int width, int height, TPixelFormat format, TNoInit)
{
    format_ = format;
    if (IsPaletted(format))
        palette_ = DefaultPalette(format);
    width = std::max(width, 0);
    height = std::max(height, 0);
    CheckSize(width, height, format);
    stride_ = StrideFor(width, format);
    data_.resize(stride_ * static_cast<std::size_t>(height));
    width_ = width;
    height_ = height;
    // Only the padding is cleared, so files written from the bitmap stay reproducible.
    const std::size_t used = (static_cast<std::size_t>(width) * static_cast<std::size_t>(FormatBits(format)) + 7) / 8;
    if (used < stride_)
        for (int y = 0; y < height; ++y)
            std::memset(ScanLine(y) + used, 0, stride_ - used);
}

std::size_t TBitmap::StrideFor(int width, TPixelFormat format)
{
    const std::size_t bits = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(FormatBits(format));
    // Rounds the bit count up to whole 32-bit words: width 3 at 24 bits is 72 bits, which is 3
    // words or 12 bytes.
    return ((bits + 31) / 32) * 4;
}

void TBitmap::CheckSize(int width, int height, TPixelFormat format)
{
    if (width < 0 || height < 0)
        throw EPictureTooLarge("Invalid picture size");
    const std::size_t stride = StrideFor(width, format);
    // Compares the stride with MaxPixelBytes / height instead of multiplying, so the test itself
    // cannot overflow; a height of 0 always passes.
    if (height > 0 && stride > MaxPixelBytes / static_cast<std::size_t>(height))
        throw EPictureTooLarge("Picture too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)");
}

void TBitmap::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_)
        return;
    CheckSize(width, height, format_);
    const std::size_t stride = StrideFor(width, format_);
    // The value argument zero-fills the new buffer, so pixels that are not copied come out zero.
    std::vector<std::uint8_t, TDefaultInitAllocator<std::uint8_t>> data(stride * static_cast<std::size_t>(height), 0);
    const int rows = std::min(height, height_);
    // Copies each kept row up to the stride of the narrower width, so the top-left overlap
    // survives both shrinking and growing.
    const std::size_t bytes = std::min(stride, StrideFor(std::min(width, width_), format_));
    for (int y = 0; y < rows; ++y)
        std::memcpy(data.data() + static_cast<std::size_t>(y) * stride, ScanLine(y), bytes);
    data_ = std::move(data);
    stride_ = stride;
    width_ = width;
    height_ = height;
}

TRGBQuad TBitmap::Pixel(int x, int y) const
{
    // x and y are not checked; callers keep them inside the bitmap.
    const std::uint8_t* row = ScanLine(y);
    auto fromPalette = [this](unsigned index) {
        // An index beyond the palette reads as black.
        return index < palette_.size() ? palette_[index] : TRGBQuad{};
    };
    switch (format_) {
    case TPixelFormat::pf24bit:
        return {row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 0};
    case TPixelFormat::pf32bit:
        return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], 0};
    case TPixelFormat::pf15bit: {
        const unsigned w = row[x * 2] | (row[x * 2 + 1] << 8);
        return {Expand5(w & 31), Expand5((w >> 5) & 31), Expand5((w >> 10) & 31), 0};
    }
    case TPixelFormat::pf16bit: {
        const unsigned w = row[x * 2] | (row[x * 2 + 1] << 8);
        // In 5-6-5 words blue is in bits 0-4, green in bits 5-10 and red in bits 11-15.
        return {Expand5(w & 31), Expand6((w >> 5) & 63), Expand5((w >> 11) & 31), 0};
    }
    case TPixelFormat::pf8bit:
        return fromPalette(row[x]);
    case TPixelFormat::pf4bit:
        return fromPalette((x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4));
    case TPixelFormat::pf1bit:
        return fromPalette((row[x / 8] >> (7 - (x & 7))) & 1);
    }
    return {};
}

std::vector<TRGBQuad> TBitmap::DefaultPalette(TPixelFormat format)
{
    std::vector<TRGBQuad> p;
    switch (format) {
    case TPixelFormat::pf1bit:
        p = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        break;
    case TPixelFormat::pf4bit: {
        // The sixteen standard colours.
        static const std::uint8_t vga[16][3] = {
            {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
            {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (const auto& c : vga)
            p.push_back({c[2], c[1], c[0], 0});
        break;
    }
    case TPixelFormat::pf8bit:
        // A 6 x 6 x 6 colour cube followed by a grey ramp.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back({static_cast<std::uint8_t>(b * 51), static_cast<std::uint8_t>(g * 51), static_cast<std::uint8_t>(r * 51), 0});
        // The 216 cube entries (index r * 36 + g * 6 + b, in steps of 51) plus 40 greys make 256.
        // The ramp runs from 19 / 39 = 0 up to (39 * 255 + 19) / 39 = 255.
        for (int i = 0; i < 40; ++i) {
            const auto v = static_cast<std::uint8_t>((i * 255 + 19) / 39);
            p.push_back({v, v, v, 0});
        }
        break;
    default:
        break;
    }
    return p;
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == format_)
        return;
    TBitmap result;
    result.format_ = format;
    if (IsPaletted(format))
        result.palette_ = IsPaletted(format_) && palette_.size() <= (std::size_t(1) << FormatBits(format)) ? palette_ : DefaultPalette(format);
    // The conversion builds a separate bitmap and moves it in at the end, so a size error leaves
    // this bitmap unchanged.
    result.SetSize(width_, height_);
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* dst = result.ScanLine(y);
        for (int x = 0; x < width_; ++x)
            PutPixel(dst, x, format, Pixel(x, y), result.palette_);
    }
    *this = std::move(result);
}
