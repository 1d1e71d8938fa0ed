#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Little-endian datasets as PTP lays them out. Strings are UCS-2 with a
// leading character count that includes the terminating zero.
class TPtpWriter {
public:
    TPtpWriter& U8(std::uint8_t v);
    TPtpWriter& U16(std::uint16_t v);
    TPtpWriter& U32(std::uint32_t v);
    TPtpWriter& U64(std::uint64_t v);
    TPtpWriter& String(const std::string& latin1);
    TPtpWriter& U16Array(const std::vector<std::uint16_t>& values);
    TPtpWriter& U32Array(const std::vector<std::uint32_t>& values);
    TPtpWriter& Bytes(const std::uint8_t* data, std::size_t size);

    const std::vector<std::uint8_t>& Data() const { return data_; }
    std::vector<std::uint8_t>& Data() { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

// A short or malformed dataset.
class EPtpData : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPtpReader {
public:
    TPtpReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit TPtpReader(const std::vector<std::uint8_t>& data) : TPtpReader(data.data(), data.size()) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    // Characters above 255 become '?'.
    std::string String();
    std::size_t Left() const { return size_ - pos_; }

private:
    const std::uint8_t* Take(std::size_t n);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
