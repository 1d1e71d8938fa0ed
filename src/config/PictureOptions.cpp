#include "config/uOptionsObject.h"

#include "config/TextEncoding.h"

#include <QLocale>
#include <QString>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <istream>
#include <iterator>
#include <mutex>
#include <utility>

namespace {

// Exiv2 0.28 hands out std::unique_ptr and counts in size_t; 0.27 hands out
// std::auto_ptr and counts in long.
#if EXIV2_TEST_VERSION(0, 28, 0)
using TExivIoPtr = Exiv2::BasicIo::UniquePtr;
using TExivImagePtr = Exiv2::Image::UniquePtr;
using TExivSize = std::size_t;
#else
using TExivIoPtr = Exiv2::BasicIo::AutoPtr;
using TExivImagePtr = Exiv2::Image::AutoPtr;
using TExivSize = long;
#endif

// Display texts of huge binary tags are cut to keep the list usable.
constexpr std::size_t MaxValueText = 256;

void QuietExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// The main image's directory and the directories hanging off it; the
// thumbnail (IFD1), further images and maker notes are left out.
bool IsMainImageDirectory(const std::string& ifd)
{
    return ifd == "IFD0" || ifd == "Exif" || ifd == "GPSInfo" || ifd == "Iop";
}

// Offsets of the sub-directories mean nothing to the user.
bool IsDirectoryPointer(const Exiv2::Exifdatum& datum)
{
    const uint16_t tag = datum.tag();
    return tag == 0x8769 || tag == 0x8825 || tag == 0xA005;
}

std::string ValidUtf8(std::string text)
{
    if (IsValidUtf8(text.data(), text.size()))
        return text;
    return Latin1ToUtf8(text.data(), text.size());
}

std::string LowerExtension(const std::string& name)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool LooksLikeJpeg(const unsigned char* data, std::size_t size)
{
    return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

bool LooksLikeTiff(const unsigned char* data, std::size_t size)
{
    return size >= 4
        && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0)
            || (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
}

// Reads the picture's metadata and lists the main image's tags in the order
// they are met walking the file (each sub-directory right after the entry
// that points to it); true when an EXIF block was found at all.
bool CollectExif(Exiv2::Image& image, std::vector<TExifEntry>& entries)
{
    image.readMetadata();
    const Exiv2::ExifData& exifData = image.exifData();
    for (const Exiv2::Exifdatum& datum : exifData) {
        if (!IsMainImageDirectory(datum.ifdName()) || IsDirectoryPointer(datum))
            continue;
        std::string caption = datum.tagLabel();
        if (caption.empty())
            caption = datum.tagName();
        std::string value = datum.print(&exifData);
        if (value.size() > MaxValueText)
            value = value.substr(0, MaxValueText) + "...";
        entries.push_back({ValidUtf8(std::move(caption)), ValidUtf8(std::move(value))});
    }
    return !exifData.empty();
}

} // namespace

TPictureOptions::TPictureOptions() = default;
TPictureOptions::~TPictureOptions() = default;

void TPictureOptions::SetFileName(const std::string& name)
{
    FileName = name;
    if (OnNameChange)
        OnNameChange(FileName);
}

std::string TPictureOptions::SizeText() const
{
    const double kb = static_cast<double>(FileSize) / 1024.0;
    const double mb = kb / 1024.0;
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const QString text = mb > 1 ? locale.toString(mb, 'f', 2) + QStringLiteral(" MB")
                                : locale.toString(kb, 'f', 2) + QStringLiteral(" KB");
    return text.toStdString();
}

int TPictureOptions::FormatIndex(const std::string& name)
{
    const std::string ext = LowerExtension(name);
    return (ext == ".tif" || ext == ".tiff") ? 1 : 0;
}

void TPictureOptions::ReadMetadataFromStream(const void* data, std::size_t size, std::size_t& position)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t start = std::min(position, size);
    position = size;
    ReadMetadata(bytes ? bytes + start : nullptr, bytes ? size - start : 0,
                 FormatIndex() == 1 ? TKind::Tiff : TKind::Jpeg);
}

void TPictureOptions::ReadMetadataFromStream(std::istream& stream)
{
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::size_t position = 0;
    ReadMetadataFromStream(bytes.data(), bytes.size(), position);
}

void TPictureOptions::ReadMetadataFromFile(const std::string& path)
{
    hasExif_ = false;
    exif_.clear();
    const std::string ext = LowerExtension(path);
    TKind kind;
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe")
        kind = TKind::Jpeg;
    else if (ext == ".tif" || ext == ".tiff")
        kind = TKind::Tiff;
    else
        return;
    QuietExiv2();
    try {
        // Exiv2 reads only the parts of the file it needs.
        // A FileIo of our own: the path is a file, never a URL for Exiv2 to fetch.
        TExivIoPtr io(new Exiv2::FileIo(path));
        if (io->open() != 0)
            return;
        unsigned char head[4] = {};
        const auto got = io->read(head, sizeof head); // negative on failure in 0.27
        io->close();
        const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
        if (kind == TKind::Jpeg ? !LooksLikeJpeg(head, n) : !LooksLikeTiff(head, n))
            return;
        const TExivImagePtr image = Exiv2::ImageFactory::open(std::move(io));
        if (!image.get())
            return;
        hasExif_ = CollectExif(*image, exif_);
    } catch (...) {
        // Damaged metadata reads as none: the picture itself is not at stake.
        hasExif_ = false;
        exif_.clear();
    }
}

void TPictureOptions::ReadMetadata(const unsigned char* data, std::size_t size, TKind kind)
{
    hasExif_ = false;
    exif_.clear();
    if (!data || (kind == TKind::Jpeg ? !LooksLikeJpeg(data, size) : !LooksLikeTiff(data, size)))
        return;
    QuietExiv2();
    try {
        const TExivImagePtr image = Exiv2::ImageFactory::open(data, static_cast<TExivSize>(size));
        if (!image.get())
            return;
        hasExif_ = CollectExif(*image, exif_);
    } catch (...) {
        hasExif_ = false;
        exif_.clear();
    }
}

void TPictureOptions::ListExif(IExifListView& listView) const
{
    if (!hasExif_)
        return;
    listView.Clear();
    for (const TExifEntry& entry : exif_)
        listView.Add(entry.Caption, entry.Value);
}

