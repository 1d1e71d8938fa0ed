#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cstddef>
#include <limits>

// The whole content of a file. Raises EFileError naming the file and the
// reason, also when the file holds more than maxBytes.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path,
                                        std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// No picture file may be larger: a picture holds at most TBitmap::MaxPixelBytes
// of pixels, and even uncompressed files carry little more.
constexpr std::size_t MaxPictureFileBytes = std::size_t(2) << 30;

// The whole content of a file without a copy of it: a regular file is mapped
// into memory read-only, anything else (a pipe, say) is read. Errors as
// ReadFileBytes. Should the file shrink, or its device fail, while it is
// read, the bytes that cannot be had read as zeros and Failed() turns true;
// CheckIntact() then raises EFileError.
class TFileView {
public:
    explicit TFileView(const std::string& path, std::size_t maxBytes = MaxPictureFileBytes);
    ~TFileView();
    TFileView(const TFileView&) = delete;
    TFileView& operator=(const TFileView&) = delete;

    const std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Failed() const;
    void CheckIntact() const;

private:
    std::string path_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapped_ = nullptr;
    void* range_ = nullptr; // the mapping's entry in the bus error handler's table
    std::vector<std::uint8_t> read_;
};

// Runs decode() on a view's bytes; when the file failed underneath, that is
// reported in place of whatever the decoder made of the zeros.
template <typename Decode>
auto DecodeFileView(const TFileView& file, Decode&& decode) -> decltype(decode())
{
    try {
        auto result = decode();
        file.CheckIntact();
        return result;
    } catch (...) {
        file.CheckIntact();
        throw;
    }
}
