/*
 * Encodes a bitmap to JPEG with TurboJPEG and writes the file atomically. WriteJPEGFile owns the
 * compressor handle. It turns a handle that could not be made, or any exception from Write, into
 * one EFileError. Write expands 8-bit pictures into grey blue-green-red rows and passes 24-bit
 * pixels on as they are.
 */
#include "imaging/JPEG_IO.h"

#include "common/SafeWrite.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <turbojpeg.h>

namespace {

// Deleter for the compressor handle, so it is destroyed on every way out of WriteJPEGFile, throws
// included.
struct THandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// Deleter for the buffer TurboJPEG allocates for the compressed bytes.
struct TBufferFree {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

void Write(const TBitmap& bitmap, const std::string& fileName, int quality, tjhandle handle)
{
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    const unsigned char* pixels = bitmap.Bits();
    int pitch = static_cast<int>(bitmap.BytesPerLine());
    std::vector<std::uint8_t> grey;
    // The palette is not consulted; the packed copy has a pitch of width * 3, not the bitmap's
    // line length.
    if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
        // One grey channel: each index byte is the level of all three colours.
        grey.resize(std::size_t(width) * 3 * std::size_t(height));
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* src = bitmap.ScanLine(y);
            std::uint8_t* dst = grey.data() + std::size_t(y) * std::size_t(width) * 3;
            for (int x = 0; x < width; ++x, dst += 3)
                dst[0] = dst[1] = dst[2] = src[x];
        }
        pixels = grey.data();
        pitch = width * 3;
    } else if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
        throw Exception("Cannot save bitmap as JPEG with specified PixelFormat");
    }

    // A null buffer and zero size let tjCompress2 allocate the output itself.
    unsigned char* raw = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle, pixels, width, pitch, height, TJPF_BGR, &raw, &size, TJSAMP_420, quality, 0);
    // Owned before the return code is checked, so a buffer left by a failed call is freed too.
    std::unique_ptr<unsigned char, TBufferFree> jpeg(raw);
    if (rc != 0)
        throw Exception(tjGetErrorStr2(handle));
    WriteFileAtomically(fileName, jpeg.get(), size);
}

} // namespace

bool WriteJPEGFile(const TBitmap& bitmap, const std::string& fileName, int quality)
{
    bool written = false;
    const std::unique_ptr<void, THandleCloser> handle(tjInitCompress());
    if (handle) {
        try {
            Write(bitmap, fileName, quality, handle.get());
            written = true;
        } catch (const std::exception&) {
            // The reason is not passed on; the caller only learns that the write failed.
        }
    }
    // Covers both a failed tjInitCompress and any exception caught from Write.
    if (!written)
        throw EFileError("Error writing JPEG to file");
    return true;
}
