/*
 * A byte vector with one read/write position that never passes the end. SetPosition clamps it,
 * Write grows the vector to cover it, and Clear, Assign and LoadFromStream reset it to 0.
 */
#include "camera/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

void TMemoryStream::SetPosition(std::size_t position)
{
    position_ = std::min(position, bytes_.size());
}

void TMemoryStream::Clear()
{
    bytes_.clear();
    position_ = 0;
}

void TMemoryStream::Write(const void* data, std::size_t count)
{
    if (count == 0)
        return;
    // Size 4, position 2, writing 5 bytes resizes to 7 before copying.
    if (position_ + count > bytes_.size())
        bytes_.resize(position_ + count);
    std::memcpy(bytes_.data() + position_, data, count);
    position_ += count;
}

std::size_t TMemoryStream::Read(void* data, std::size_t count)
{
    // Because the position never passes the end, this cannot underflow. With size 10 and position
    // 8, asking for 5 reads 2.
    const std::size_t n = std::min(count, bytes_.size() - position_);
    if (n > 0)
        std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

void TMemoryStream::Assign(std::vector<std::uint8_t> bytes)
{
    bytes_ = std::move(bytes);
    position_ = 0;
}

void TMemoryStream::LoadFromStream(const TMemoryStream& source)
{
    // Loading from itself keeps the bytes and only rewinds.
    if (&source != this)
        bytes_ = source.bytes_;
    position_ = 0;
}

void TMemoryStream::Swap(TMemoryStream& other) noexcept
{
    bytes_.swap(other.bytes_);
    std::swap(position_, other.position_);
}
