/*
 * Checks TPictureOptions against small pictures built in memory: an 8 by 8 JPEG from libjpeg, the
 * same JPEG with EXIF written by Exiv2, and a TIFF assembled byte by byte. The tests cover the
 * size text under the locale's decimal separator, the format index taken from the extension, the
 * name-change callback, and reading EXIF from a byte buffer, a std::istream or a file into an
 * IExifListView. Reading bad data must not throw and must leave no EXIF behind.
 */
#include "config/uOptionsObject.h"

#include "TempDir.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <jpeglib.h>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// jpeg_mem_dest allocates the output buffer itself when out starts as null, so after the copy it
// is released with free.
Bytes TinyJpeg()
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // One all-zero row, written for each of the eight scanlines.
    unsigned char row[8 * 3] = {};
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The JPEG with an EXIF block: main image tags, EXIF and GPS sub-directories
// and a thumbnail directory.
Bytes JpegWithExif()
{
    const Bytes plain = TinyJpeg();
    // The size type is long in Exiv2 0.27 and size_t in 0.28.
    using Size = decltype(std::declval<Exiv2::BasicIo&>().size());
    // Opens an in-memory image over the plain JPEG; writeMetadata rewrites that in-memory data
    // with the EXIF, and the whole result is read out below.
    auto image = Exiv2::ImageFactory::open(plain.data(), static_cast<Size>(plain.size()));
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = "Pelion X50";
    exif["Exif.Image.Make"] = "Norvek";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Image.Artist"] = "Eva";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.Thumbnail.ImageWidth"] = uint32_t(4);
    exif["Exif.Thumbnail.Compression"] = uint16_t(6);
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // Rewinds so the read starts at byte 0 whatever position writeMetadata left.
    io.seek(0, Exiv2::BasicIo::beg);
    Bytes bytes(static_cast<std::size_t>(io.size()));
    io.read(bytes.data(), static_cast<Size>(bytes.size()));
    return bytes;
}

// A little-endian TIFF with one 1x1 grey strip and a Make tag.
Bytes TinyTiff()
{
    // 'II' marks little-endian, 42 is the TIFF magic number, and the first directory starts at
    // offset 8.
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](unsigned v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) { u16(tag); u16(type); u32(count); u32(value); };
    const unsigned entries = 7;
    // Data follows the header (8), the entry count (2), seven 12-byte entries (84) and the
    // next-directory offset (4), so it starts at 98; Make's seven bytes, NUL included, sit at 98
    // and the strip's one byte at 105.
    const unsigned dataAt = 8 + 2 + entries * 12 + 4;
    u16(entries);
    entry(256, 3, 1, 1);           // width
    entry(257, 3, 1, 1);           // height
    entry(258, 3, 1, 8);           // bits
    entry(262, 3, 1, 1);           // black is zero
    entry(271, 2, 7, dataAt);      // Make "Norvek"
    entry(273, 4, 1, dataAt + 7);  // strip offset
    entry(279, 4, 1, 1);           // strip byte count
    // A next-directory offset of 0 ends the chain.
    u32(0);
    for (char c : std::string("Norvek"))
        b.push_back(static_cast<unsigned char>(c));
    b.push_back(0);
    b.push_back(0x80);
    return b;
}

// Records calls so a test can see whether ListExif cleared the view and which rows it added.
class ListRecorder : public IExifListView {
public:
    std::vector<std::pair<std::string, std::string>> Items;
    int Clears = 0;
    void Clear() override
    {
        ++Clears;
        Items.clear();
    }
    void Add(const std::string& caption, const std::string& value) override { Items.emplace_back(caption, value); }
};

// 1048576 bytes still shows as 1024.00 KB while the larger sizes here show in MB with no bigger
// unit, so 5 GiB is 5120.00 MB; always two decimals, with the separator of the default QLocale,
// which the test restores at the end.
TEST(PictureOptions, SizeTextWithTheUsersSeparator)
{
    const QLocale saved;
    const std::tuple<long long, const char*, const char*> cases[] = {
        {1536, "1.50 KB", "1,50 KB"},
        {3145728, "3.00 MB", "3,00 MB"},
        {1048576, "1024.00 KB", "1024,00 KB"},
        {2621440, "2.50 MB", "2,50 MB"},
        {0, "0.00 KB", "0,00 KB"},
        {5LL * 1024 * 1024 * 1024, "5120.00 MB", "5120,00 MB"},
    };
    TPictureOptions picture;
    for (const auto& [size, point, comma] : cases) {
        picture.FileSize = size;
        QLocale::setDefault(QLocale::c());
        EXPECT_EQ(picture.SizeText(), point);
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        EXPECT_EQ(picture.SizeText(), comma);
    }
    QLocale::setDefault(saved);
}

// Only a final .tif or .tiff, in any case, gives 1; no extension, an empty name, .tif in a folder
// name or before another extension all give 0. The member form uses FileName.
TEST(PictureOptions, FormatIndexByExtension)
{
    const std::pair<const char*, int> cases[] = {
        {"a.tif", 1},  {"a.TIF", 1},   {"a.tiff", 1},  {"b.TiFf", 1}, {"x/y.z/a.tif", 1}, {"a.jpg", 0},
        {"a.JPEG", 0}, {"a.bmp", 0},   {"a", 0},       {"", 0},        {"a.tif.jpg", 0},   {"dir.tif/a", 0},
        {"a.tifx", 0}, {"a.ti", 0},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(TPictureOptions::FormatIndex(name), expected) << name;

    TPictureOptions picture;
    picture.SetFileName("P0001.TIF");
    EXPECT_EQ(picture.FormatIndex(), 1);
}

// With a listener set, every SetFileName calls it, an empty name included; the first call, before
// any listener, must not fail.
TEST(PictureOptions, SetFileNameTellsTheListener)
{
    TPictureOptions picture;
    picture.SetFileName("quiet.jpg"); // no listener: nothing happens
    std::vector<std::string> names;
    picture.OnNameChange = [&](const std::string& name) { names.push_back(name); };
    picture.SetFileName("a.jpg");
    picture.SetFileName("");
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", ""}));
    EXPECT_EQ(picture.FileName, "");
}

TEST(PictureOptions, ListsMainImageTagsInFileOrderWithoutThumbnail)
{
    const Bytes jpeg = JpegWithExif();
    TPictureOptions picture;
    picture.SetFileName("P0001.JPG");
    // The stream is read from its current position on.
    Bytes stream = {1, 2, 3};
    stream.insert(stream.end(), jpeg.begin(), jpeg.end());
    // Starts past three leading bytes; the read must advance position to the end of the stream.
    std::size_t position = 3;
    picture.ReadMetadataFromStream(stream.data(), stream.size(), position);
    EXPECT_EQ(position, stream.size());
    ASSERT_TRUE(picture.HasExif());

    ListRecorder list;
    list.Items.emplace_back("old", "row");
    // ListExif clears the view once, dropping the old row, then lists the main image, EXIF and GPS
    // tags with readable captions and values; thumbnail tags are left out.
    picture.ListExif(list);
    EXPECT_EQ(list.Clears, 1);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Manufacturer", "Norvek"},
        {"Model", "Pelion X50"},
        {"Artist", "Eva"},
        {"Exposure Time", "1/125 s"},
        {"GPS Latitude Reference", "North"},
    };
    EXPECT_EQ(list.Items, expected);

    // Each read replaces what the previous one found.
    picture.SetFileName("P0002.JPG");
    const Bytes plain = TinyJpeg();
    position = 0;
    // A JPEG without EXIF read afterwards must leave no entries from the earlier read.
    picture.ReadMetadataFromStream(plain.data(), plain.size(), position);
    EXPECT_FALSE(picture.HasExif());
    EXPECT_TRUE(picture.ExifEntries().empty());
}

TEST(PictureOptions, TiffStreamAndFilesByExtension)
{
    const Bytes tiff = TinyTiff();
    TPictureOptions picture;
    picture.SetFileName("P0002.tiff");
    std::istringstream stream(std::string(tiff.begin(), tiff.end()));
    // The std::istream overload reads the TIFF bytes the same way.
    picture.ReadMetadataFromStream(stream);
    ASSERT_TRUE(picture.HasExif());
    ListRecorder list;
    picture.ListExif(list);
    const auto make = std::find_if(list.Items.begin(), list.Items.end(), [](const auto& item) { return item.second == "Norvek"; });
    EXPECT_NE(make, list.Items.end());

    TempDir dir;
    const Bytes jpeg = JpegWithExif();
    WriteWholeFile(dir.File("a.TIF"), std::string(tiff.begin(), tiff.end()));
    WriteWholeFile(dir.File("b.jpe"), std::string(jpeg.begin(), jpeg.end()));
    WriteWholeFile(dir.File("c.bmp"), std::string(jpeg.begin(), jpeg.end()));
    WriteWholeFile(dir.File("d.jpg"), std::string(tiff.begin(), tiff.end()));
    // The file reader goes by extension: TIFF under .TIF and JPEG under .jpe are read, .bmp is
    // not, a TIFF named .jpg gives nothing, and a missing file gives no EXIF.
    const std::pair<const char*, bool> files[] = {
        {"a.TIF", true}, {"b.jpe", true}, {"c.bmp", false}, {"d.jpg", false}, {"missing.jpg", false},
    };
    for (const auto& [name, expected] : files) {
        picture.ReadMetadataFromFile(dir.File(name));
        EXPECT_EQ(picture.HasExif(), expected) << name;
    }
}

// Each case first reads good EXIF, then bad input; the read must not throw and, except for the two
// damaged JPEGs, must leave no EXIF, after which ListExif leaves the view untouched, not even
// clearing it.
TEST(PictureOptions, BadDataReadsAsNoExifAndKeepsTheList)
{
    const Bytes jpeg = JpegWithExif();
    Bytes truncated(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 3));
    Bytes scrambled = jpeg;
    // Keeps the first 20 bytes and flips every third byte after them up to offset 400.
    for (std::size_t i = 20; i < scrambled.size() && i < 400; i += 3)
        scrambled[i] ^= 0x5A;
    // A big-endian TIFF header whose first-directory offset points far past its 8 bytes.
    Bytes tiffHeaderOnly = {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0};
    struct Case {
        const char* name;
        Bytes bytes;
        bool mayKeepSomeTags; // damaged EXIF can still give part of its tags
    };
    const Case inputs[] = {
        {"x.jpg", {}, false},
        {"x.jpg", {'B', 'M', 0, 0}, false},
        {"x.jpg", TinyTiff(), false},  // TIFF bytes under a JPEG name
        {"x.tif", jpeg, false},        // and the other way round
        {"x.jpg", TinyJpeg(), false},  // sound JPEG without EXIF
        {"x.tif", tiffHeaderOnly, false},
        {"x.jpg", truncated, true},
        {"x.jpg", scrambled, true},
    };
    for (const Case& c : inputs) {
        TPictureOptions picture;
        picture.SetFileName("first.jpg");
        std::size_t position = 0;
        picture.ReadMetadataFromStream(jpeg.data(), jpeg.size(), position);
        ASSERT_TRUE(picture.HasExif());

        picture.SetFileName(c.name);
        position = 0;
        EXPECT_NO_THROW(picture.ReadMetadataFromStream(c.bytes.data(), c.bytes.size(), position));
        if (c.mayKeepSomeTags)
            continue;
        EXPECT_FALSE(picture.HasExif()) << c.name << " of " << c.bytes.size() << " bytes";
        ListRecorder list;
        list.Items.emplace_back("kept", "row");
        picture.ListExif(list);
        EXPECT_EQ(list.Clears, 0);
        EXPECT_EQ(list.Items.size(), 1u);
    }
}

} // namespace
