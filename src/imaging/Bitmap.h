#pragma once

#include "common/Exception.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Pixel memory: large blocks are mapped directly and marked for huge pages,
// which saves most of the page faults and TLB misses of whole-picture work.
void* AllocatePixelMemory(std::size_t bytes);
void FreePixelMemory(void* p, std::size_t bytes) noexcept;

// Leaves new elements uninitialised, so a bitmap that is about to be
// overwritten whole is not cleared first.
template <typename T>
struct TDefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = TDefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixelMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreePixelMemory(p, n * sizeof(T)); }
    template <typename U>
    void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
};

enum class TPixelFormat : int {
    pf1bit = 1,
    pf4bit = 4,
    pf8bit = 8,
    pf15bit = 15,
    pf16bit = 16,
    pf24bit = 24,
    pf32bit = 32,
};

struct TRGBQuad {
    std::uint8_t Blue = 0;
    std::uint8_t Green = 0;
    std::uint8_t Red = 0;
    std::uint8_t Reserved = 0;
    bool operator==(const TRGBQuad&) const = default;
};

// Raised when a picture would need more pixel memory than MaxPixelBytes.
class EPictureTooLarge : public Exception {
public:
    using Exception::Exception;
};

// A device-independent bitmap: rows padded to 4 bytes, addressed from the top.
// 24-bit pixels are blue, green, red; 32-bit add a fourth byte; 15/16-bit are
// little-endian 5-5-5 / 5-6-5 words; 1/4/8-bit index the palette (high bits first).
// New pixels are zero. Resizing keeps the overlapping part of the picture.
class TBitmap {
public:
    // No decoder or operation may allocate more pixel memory than this.
    static constexpr std::size_t MaxPixelBytes = std::size_t(1) << 30;

    TBitmap() = default;
    TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf24bit);
    // A bitmap whose pixels the caller writes completely; only the row padding is cleared.
    struct TNoInit {};
    static constexpr TNoInit NoInit{};
    TBitmap(int width, int height, TPixelFormat format, TNoInit);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    TPixelFormat PixelFormat() const { return format_; }
    int BitsPerPixel() const { return static_cast<int>(format_ == TPixelFormat::pf15bit ? TPixelFormat::pf16bit : format_); }
    std::size_t BytesPerLine() const { return stride_; }

    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    void SetSize(int width, int height);

    // Converts the pixels, as the platform bitmap did; palette formats get a
    // default palette and each pixel the nearest entry.
    void SetPixelFormat(TPixelFormat format);

    std::uint8_t* ScanLine(int y) { return data_.data() + static_cast<std::size_t>(y) * stride_; }
    const std::uint8_t* ScanLine(int y) const { return data_.data() + static_cast<std::size_t>(y) * stride_; }
    std::uint8_t* Bits() { return data_.data(); }
    const std::uint8_t* Bits() const { return data_.data(); }
    std::size_t ImageSize() const { return data_.size(); }

    std::vector<TRGBQuad>& Palette() { return palette_; }
    const std::vector<TRGBQuad>& Palette() const { return palette_; }

    // The colour of one pixel, whatever the format.
    TRGBQuad Pixel(int x, int y) const;

    // Bytes per row for a width and format, padded to 4.
    static std::size_t StrideFor(int width, TPixelFormat format);
    // Throws EPictureTooLarge when such a picture would exceed MaxPixelBytes.
    static void CheckSize(int width, int height, TPixelFormat format);
    static std::vector<TRGBQuad> DefaultPalette(TPixelFormat format);

private:
    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = TPixelFormat::pf24bit;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t, TDefaultInitAllocator<std::uint8_t>> data_;
    std::vector<TRGBQuad> palette_;
};
