// The part of Exiv2 0.28's public API that the metadata reader and writer
// use, as that release documents it: images and streams are owned through
// std::unique_ptr (no AutoPtr any more), sizes and indexes are size_t, Error
// replaces AnyError and DataBuf's bytes are behind accessors. Their 0.28
// branches are compiled against this header so that they stay buildable on
// systems with Exiv2 0.28 while this one has 0.27. Declarations only: nothing
// links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#define EXIV2_MAKE_VERSION(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
#define EXIV2_VERSION EXIV2_MAKE_VERSION(0, 28, 0)
// True when this header's version is at least the one given: (0, 28, 0) gives 7168 >= 7168, true,
// while (0, 28, 1) needs 7169, false.
#define EXIV2_TEST_VERSION(major, minor, patch) (EXIV2_VERSION >= EXIV2_MAKE_VERSION(major, minor, patch))

namespace Exiv2 {

using byte = std::uint8_t;

class LogMsg {
public:
    // setLevel sets the lowest level still reported; mute silences every message.
    enum Level { debug = 0, info = 1, warn = 2, error = 3, mute = 4 };
    static void setLevel(Level level);
};

using URational = std::pair<std::uint32_t, std::uint32_t>;

// The XMP types follow xmpText in order, so xmpAlt is 0x10001, xmpBag 0x10002, xmpSeq 0x10003 and
// langAlt 0x10004.
enum TypeId { unsignedByte = 1, asciiString = 2, unsignedShort = 3, xmpText = 0x10000, xmpAlt, xmpBag, xmpSeq, langAlt };

// Deriving from std::exception lets a handler for std::exception catch it.
class Error : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override;
};

struct DataBuf {
    DataBuf();
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] const byte* c_data(std::size_t offset = 0) const;
};

class Value {
public:
    virtual ~Value() = default;
    // Parses text into the value and returns 0 on success.
    virtual int read(const std::string& buf);
    [[nodiscard]] std::string toString() const;
    // toString(n) gives the nth component, for n below count().
    [[nodiscard]] virtual std::string toString(std::size_t n) const;
    [[nodiscard]] virtual std::size_t count() const;
};

class StringValue : public Value {
public:
    explicit StringValue(const std::string& buf);
};

class XmpTextValue : public Value {
public:
    explicit XmpTextValue(const std::string& buf);
};

class XmpArrayValue : public Value {
public:
    // xmpBag is the default type; read appends each text as one more array item rather than
    // replacing the value.
    explicit XmpArrayValue(TypeId typeId = xmpBag);
    int read(const std::string& buf) override;
};

class LangAltValue : public Value {
public:
    LangAltValue();
    using ValueType = std::map<std::string, std::string>;
    // Maps a language tag such as x-default to its text.
    ValueType value_;
};

class ExifKey {
public:
    explicit ExifKey(const std::string& key);
};

class IptcKey {
public:
    explicit IptcKey(std::string key);
    [[nodiscard]] std::string key() const;
};

class XmpKey {
public:
    explicit XmpKey(const std::string& key);
};

class ExifData;

class Exifdatum {
public:
    // Each assignment sets the value with a type taken from the right-hand side: unsigned short,
    // unsigned rational or text.
    Exifdatum& operator=(const std::uint16_t& value);
    Exifdatum& operator=(const URational& value);
    Exifdatum& operator=(const std::string& value);
    [[nodiscard]] std::uint16_t tag() const;
    [[nodiscard]] const char* ifdName() const;
    [[nodiscard]] std::string tagName() const;
    [[nodiscard]] std::string tagLabel() const;
    [[nodiscard]] std::string toString() const;
    // print formats the value for people and may use the given metadata to interpret it; toString
    // gives the plain value text.
    [[nodiscard]] std::string print(const ExifData* pMetadata = nullptr) const;
};

class ExifData {
public:
    using iterator = std::list<Exifdatum>::iterator;
    using const_iterator = std::list<Exifdatum>::const_iterator;
    // operator[] adds an empty datum when the key is missing, so reading through it can change the
    // container.
    Exifdatum& operator[](const std::string& key);
    iterator begin();
    iterator end();
    iterator findKey(const ExifKey& key);
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;
    [[nodiscard]] const_iterator findKey(const ExifKey& key) const;
    [[nodiscard]] bool empty() const;
};

class Iptcdatum {
public:
    Iptcdatum& operator=(const std::string& value);
    [[nodiscard]] std::string key() const;
    [[nodiscard]] std::string toString() const;
};

class IptcData {
public:
    using iterator = std::vector<Iptcdatum>::iterator;
    using const_iterator = std::vector<Iptcdatum>::const_iterator;
    Iptcdatum& operator[](const std::string& key);
    int add(const IptcKey& key, const Value* value);
    iterator begin();
    iterator end();
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;
};

class Xmpdatum {
public:
    void setValue(const Value* pValue);
    [[nodiscard]] std::size_t count() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::string toString(std::size_t n) const;
};

class XmpData {
public:
    using iterator = std::vector<Xmpdatum>::iterator;
    using const_iterator = std::vector<Xmpdatum>::const_iterator;
    Xmpdatum& operator[](const std::string& key);
    iterator findKey(const XmpKey& key);
    // Returns the iterator after the erased element, so a loop can continue from it.
    iterator erase(iterator pos);
    iterator begin();
    iterator end();
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;
};

class IptcParser {
public:
    static DataBuf encode(const IptcData& iptcData);
};

class XmpParser {
public:
    enum XmpFormatFlags { omitPacketWrapper = 0x0010UL, readOnlyPacket = 0x0020UL, useCompactFormat = 0x0040UL };
    using XmpLockFct = void (*)(void* pLockData, bool lockUnlock);
    // Must run before XMP is used from several threads; the optional function is called to lock
    // and unlock the XMP toolkit.
    static bool initialize(XmpLockFct xmpLockFct = nullptr, void* pLockData = nullptr);
    // Returns 0 on success; flags combine by OR, e.g. omitPacketWrapper | useCompactFormat = 0x10
    // | 0x40 = 0x50.
    static int encode(std::string& xmpPacket, const XmpData& xmpData, std::uint16_t formatFlags = useCompactFormat,
                      std::uint32_t padding = 0);
};

class XmpProperties {
public:
    // A custom prefix must be registered before any key uses it.
    static void registerNs(const std::string& ns, const std::string& prefix);
};

class BasicIo {
public:
    using UniquePtr = std::unique_ptr<BasicIo>;
    enum Position { beg, cur, end };
    virtual ~BasicIo() = default;
    // open and close return 0 on success; read returns the bytes actually read, which can be fewer
    // than rcount.
    virtual int open() = 0;
    virtual int close() = 0;
    virtual std::size_t read(byte* buf, std::size_t rcount) = 0;
    virtual int seek(std::int64_t offset, Position pos) = 0;
    [[nodiscard]] virtual std::size_t size() const = 0;
};

class FileIo : public BasicIo {
public:
    explicit FileIo(const std::string& path);
    int open() override;
    int close() override;
    std::size_t read(byte* buf, std::size_t rcount) override;
    int seek(std::int64_t offset, Position pos) override;
    [[nodiscard]] std::size_t size() const override;
};

class Image {
public:
    using UniquePtr = std::unique_ptr<Image>;
    virtual ~Image() = default;
    // readMetadata fills the three containers and must come before reading them; writeMetadata
    // writes them back.
    virtual void readMetadata() = 0;
    virtual void writeMetadata() = 0;
    virtual ExifData& exifData();
    virtual IptcData& iptcData();
    virtual XmpData& xmpData();
    [[nodiscard]] virtual const ExifData& exifData() const;
    [[nodiscard]] virtual const IptcData& iptcData() const;
    [[nodiscard]] virtual const XmpData& xmpData() const;
    [[nodiscard]] virtual BasicIo& io() const;
};

class ImageFactory {
public:
    // Each open returns an owning pointer and throws Error when the data is not a supported image;
    // the BasicIo overload takes ownership of io.
    static Image::UniquePtr open(const std::string& path, bool useCurl = true);
    static Image::UniquePtr open(const byte* data, std::size_t size);
    static Image::UniquePtr open(BasicIo::UniquePtr io);
};

} // namespace Exiv2
