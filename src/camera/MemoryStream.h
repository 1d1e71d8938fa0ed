#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A growable byte buffer with a read/write position, as the downloaded
// picture and the panel's copy of it are kept.
class TMemoryStream {
public:
    std::size_t Size() const { return bytes_.size(); }
    std::size_t Position() const { return position_; }
    // Positions beyond the end are clamped to the end.
    void SetPosition(std::size_t position);

    // Empties the stream; the position returns to 0.
    void Clear();
    // Writes at the position, growing the stream as needed; moves the position.
    void Write(const void* data, std::size_t count);
    // Reads up to count bytes from the position; returns how many were read.
    std::size_t Read(void* data, std::size_t count);
    // Replaces the contents, position 0.
    void Assign(std::vector<std::uint8_t> bytes);
    // Copies the whole of another stream (not only from its position), position 0.
    void LoadFromStream(const TMemoryStream& source);
    // Exchanges contents and positions with another stream, copying nothing.
    void Swap(TMemoryStream& other) noexcept;

    const std::uint8_t* Memory() const { return bytes_.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};
