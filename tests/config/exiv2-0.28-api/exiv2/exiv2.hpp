// The part of Exiv2 0.28's public API that the metadata reader uses, as that
// release documents it: images and streams are owned through std::unique_ptr
// (no AutoPtr any more) and sizes are size_t. The reader's 0.28 branch is
// compiled against this header so that it stays buildable on systems with
// Exiv2 0.28 while this one has 0.27. Declarations only: nothing links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define EXIV2_MAKE_VERSION(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
#define EXIV2_VERSION EXIV2_MAKE_VERSION(0, 28, 0)
#define EXIV2_TEST_VERSION(major, minor, patch) (EXIV2_VERSION >= EXIV2_MAKE_VERSION(major, minor, patch))

namespace Exiv2 {

using byte = std::uint8_t;

class LogMsg {
public:
    enum Level { debug = 0, info = 1, warn = 2, error = 3, mute = 4 };
    static void setLevel(Level level);
};

class ExifData;

class Exifdatum {
public:
    [[nodiscard]] std::uint16_t tag() const;
    [[nodiscard]] const char* ifdName() const;
    [[nodiscard]] std::string tagName() const;
    [[nodiscard]] std::string tagLabel() const;
    [[nodiscard]] std::string print(const ExifData* pMetadata = nullptr) const;
};

class ExifData {
public:
    using const_iterator = std::vector<Exifdatum>::const_iterator;
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;
    [[nodiscard]] bool empty() const;
};

class BasicIo {
public:
    using UniquePtr = std::unique_ptr<BasicIo>;
    virtual ~BasicIo() = default;
    virtual int open() = 0;
    virtual int close() = 0;
    virtual std::size_t read(byte* buf, std::size_t rcount) = 0;
    [[nodiscard]] virtual std::size_t size() const = 0;
};

class FileIo : public BasicIo {
public:
    explicit FileIo(const std::string& path);
    int open() override;
    int close() override;
    std::size_t read(byte* buf, std::size_t rcount) override;
    [[nodiscard]] std::size_t size() const override;
};

class Image {
public:
    using UniquePtr = std::unique_ptr<Image>;
    virtual ~Image() = default;
    virtual void readMetadata() = 0;
    [[nodiscard]] virtual const ExifData& exifData() const;
};

class ImageFactory {
public:
    static Image::UniquePtr open(const std::string& path, bool useCurl = true);
    static Image::UniquePtr open(const byte* data, std::size_t size);
    static Image::UniquePtr open(BasicIo::UniquePtr io);
};

} // namespace Exiv2
