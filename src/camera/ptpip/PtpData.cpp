/*
 * Builds and parses PTP datasets byte by byte, least significant byte first. Each wider integer is
 * made of two halves of the next smaller width, low half first, so U64 ends up as four U16 calls
 * and eight bytes. TPtpWriter appends to its own vector and returns itself so calls can be
 * chained. TPtpReader walks a borrowed buffer with a cursor and throws EPtpData when a read would
 * run past the end; in that case the cursor stays where it was.
 */
#include "camera/ptpip/PtpData.h"

TPtpWriter& TPtpWriter::U8(std::uint8_t v)
{
    data_.push_back(v);
    return *this;
}

TPtpWriter& TPtpWriter::U16(std::uint16_t v)
{
    return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8));
}

TPtpWriter& TPtpWriter::U32(std::uint32_t v)
{
    return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16));
}

TPtpWriter& TPtpWriter::U64(std::uint64_t v)
{
    return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32));
}

TPtpWriter& TPtpWriter::String(const std::string& latin1)
{
    // An empty string is a single zero count byte, with no terminator character.
    if (latin1.empty())
        return U8(0);
    // At most 254 characters and the terminator fit the one-byte count.
    const std::size_t n = std::min<std::size_t>(latin1.size(), 254);
    // The count includes the terminator, so "AB" is written as the byte 3 followed by
    // 'A',0,'B',0,0,0.
    U8(static_cast<std::uint8_t>(n + 1));
    for (std::size_t i = 0; i < n; ++i)
        U16(static_cast<unsigned char>(latin1[i]));
    return U16(0);
}

TPtpWriter& TPtpWriter::U16Array(const std::vector<std::uint16_t>& values)
{
    // Every array starts with a 32-bit element count, then the elements follow at their own width.
    U32(static_cast<std::uint32_t>(values.size()));
    for (const std::uint16_t v : values)
        U16(v);
    return *this;
}

TPtpWriter& TPtpWriter::U32Array(const std::vector<std::uint32_t>& values)
{
    U32(static_cast<std::uint32_t>(values.size()));
    for (const std::uint32_t v : values)
        U32(v);
    return *this;
}

TPtpWriter& TPtpWriter::Bytes(const std::uint8_t* data, std::size_t size)
{
    data_.insert(data_.end(), data, data + size);
    return *this;
}

const std::uint8_t* TPtpReader::Take(std::size_t n)
{
    // The test is written as a subtraction so that pos_ + n cannot overflow. It relies on pos_
    // never passing size_.
    if (n > size_ - pos_)
        throw EPtpData("dataset ends after " + std::to_string(size_) + " bytes");
    const std::uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

std::uint8_t TPtpReader::U8()
{
    return *Take(1);
}

std::uint16_t TPtpReader::U16()
{
    const std::uint8_t* p = Take(2);
    // The first byte is the low byte, so the bytes 0x34,0x12 read as 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t TPtpReader::U32()
{
    const std::uint32_t low = U16();
    // The low half is read in its own statement because the operands of | are unsequenced. Reading
    // both halves in one expression could take them in either order.
    return low | (static_cast<std::uint32_t>(U16()) << 16);
}

std::uint64_t TPtpReader::U64()
{
    const std::uint64_t low = U32();
    return low | (static_cast<std::uint64_t>(U32()) << 32);
}

std::string TPtpReader::String()
{
    const std::uint8_t count = U8();
    std::string text;
    bool ended = false;
    // All count characters are consumed even after the zero, so the cursor ends just past the
    // string. Characters after the first zero are dropped, and a count of 0 gives an empty string.
    for (std::uint8_t i = 0; i < count; ++i) {
        const std::uint16_t c = U16();
        ended |= c == 0;
        if (!ended)
            text += c < 256 ? static_cast<char>(c) : '?';
    }
    return text;
}
