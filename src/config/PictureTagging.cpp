/*
 * Writes a specimen record and a pixel size into the metadata of an in-memory JPEG or TIFF file
 * and returns the new file bytes. TagPictureBytes validates the input, sets up Exiv2 once,
 * recognises the format from the leading bytes and hands the file to TagJpeg or TagTiff. Both fill
 * IPTC and XMP through the shared SetIptcRecord and SetXmpRecord helpers. Exiv2 rewrites a JPEG,
 * whose JFIF density is then patched in the bytes it writes, while a TIFF's new tags go in through
 * SetTiffTags. Exiv2 errors leave as Exception with the library's message attached.
 */
#include "config/PictureTagging.h"

#include "common/Exception.h"
#include "config/TiffTagPatch.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

#if EXIV2_TEST_VERSION(0, 28, 0)
using TExivImagePtr = Exiv2::Image::UniquePtr;
using TExivError = Exiv2::Error;
#else
using TExivImagePtr = Exiv2::Image::AutoPtr;
using TExivError = Exiv2::AnyError;
#endif

const char* const DwcNamespace = "http://rs.tdwg.org/dwc/terms/";
const char* const KaveloNamespace = "http://kavelo.org/ns/specimen/1.0/";

// Runs at most once per process, whichever thread calls first. The two namespaces must be
// registered before any "Xmp.dwc." or "Xmp.kavelo." key is built, and muting the log keeps library
// warnings out of the output.
void PrepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::XmpProperties::registerNs(DwcNamespace, "dwc");
        Exiv2::XmpProperties::registerNs(KaveloNamespace, "kavelo");
    });
}

// IPTC datasets have fixed maximum lengths; longer text is cut at a
// character boundary (XMP keeps the whole text).
std::string CutUtf8(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before the lead byte of
    // a split character. For example, "ab" followed by a two-byte character, cut at 3, finds
    // text[3] is a continuation byte and returns "ab". text[end] is in range because limit < size
    // here.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Gives Object, a blank line, then Notes, or either one alone when the other is empty. When both
// are empty the result is an empty string, which the setters then skip.
std::string Description(const TSpecimenRecord& record)
{
    if (record.Notes.empty())
        return record.Object;
    if (record.Object.empty())
        return record.Notes;
    return record.Object + "\n\n" + record.Notes;
}

void SetIptc(Exiv2::IptcData& iptc, const char* key, const std::string& text, std::size_t limit)
{
    // An empty text leaves the dataset the file already has, so blank record fields never erase
    // the file's own values.
    if (!text.empty())
        iptc[key] = CutUtf8(text, limit);
}

// Keywords repeat: the record's are added once, the file's others stay.
void AddKeywords(Exiv2::IptcData& iptc, const std::vector<std::string>& words)
{
    const Exiv2::IptcKey key("Iptc.Application2.Keywords");
    for (const std::string& word : words) {
        const std::string cut = CutUtf8(word, 64);
        // The search also covers keywords added earlier in this loop, so a word repeated in the
        // record (a locality equal to the object, say) is stored once. The comparison uses the cut
        // text, because that is what gets stored.
        const bool present = std::any_of(iptc.begin(), iptc.end(), [&](const Exiv2::Iptcdatum& d) {
            return d.key() == key.key() && d.toString() == cut;
        });
        if (present)
            continue;
        Exiv2::StringValue value(cut);
        iptc.add(key, &value);
    }
}

void SetIptcRecord(Exiv2::IptcData& iptc, const TSpecimenRecord& record)
{
    // ESC % G: the text of every dataset is UTF-8.
    iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
    SetIptc(iptc, "Iptc.Application2.ObjectName", record.Catalog, 64);
    SetIptc(iptc, "Iptc.Application2.Caption", Description(record), 2000);
    SetIptc(iptc, "Iptc.Application2.Byline", record.Operator, 32);
    SetIptc(iptc, "Iptc.Application2.SubLocation", record.Locality, 32);
    // Keywords are the catalogue number, object and locality, in that order, with empty ones
    // skipped. Notes and Operator never become keywords.
    std::vector<std::string> words;
    for (const std::string* w : {&record.Catalog, &record.Object, &record.Locality})
        if (!w->empty())
            words.push_back(*w);
    AddKeywords(iptc, words);
}

void SetXmpText(Exiv2::XmpData& xmp, const char* key, const std::string& text)
{
    if (text.empty())
        return;
    Exiv2::XmpTextValue value(text);
    xmp[key].setValue(&value);
}

void SetXmpLangAlt(Exiv2::XmpData& xmp, const char* key, const std::string& text)
{
    if (text.empty())
        return;
    // The property is replaced by a single x-default entry, so any other languages the file held
    // for the title or description are dropped.
    Exiv2::LangAltValue value;
    value.value_["x-default"] = text;
    xmp[key].setValue(&value);
}

// An array property with the given items added after the file's own.
void AddXmpItems(Exiv2::XmpData& xmp, const char* key, Exiv2::TypeId type, const std::vector<std::string>& items)
{
    if (items.empty())
        return;
    std::vector<std::string> all;
    const auto old = xmp.findKey(Exiv2::XmpKey(key));
    // The file's existing items keep their order, duplicates among them included; only new items
    // already present are skipped.
    if (old != xmp.end())
        for (long i = 0; i < static_cast<long>(old->count()); ++i)
            all.push_back(old->toString(i));
    for (const std::string& item : items)
        if (std::find(all.begin(), all.end(), item) == all.end())
            all.push_back(item);
    // The array is rebuilt in full because setValue replaces the property rather than appending to
    // it.
    Exiv2::XmpArrayValue value(type);
    for (const std::string& item : all)
        value.read(item);
    xmp[key].setValue(&value);
}

void SetXmpRecord(Exiv2::XmpData& xmp, const TSpecimenRecord& record)
{
    SetXmpLangAlt(xmp, "Xmp.dc.title", record.Catalog);
    SetXmpLangAlt(xmp, "Xmp.dc.description", Description(record));
    std::vector<std::string> words;
    for (const std::string* w : {&record.Catalog, &record.Object, &record.Locality})
        if (!w->empty())
            words.push_back(*w);
    AddXmpItems(xmp, "Xmp.dc.subject", Exiv2::xmpBag, words);
    if (!record.Operator.empty()) {
        // The creator list is cleared first so that the operator becomes its only entry, whereas
        // subjects accumulate.
        const auto old = xmp.findKey(Exiv2::XmpKey("Xmp.dc.creator"));
        if (old != xmp.end())
            xmp.erase(old);
        AddXmpItems(xmp, "Xmp.dc.creator", Exiv2::xmpSeq, {record.Operator});
    }
    SetXmpText(xmp, "Xmp.iptc.Location", record.Locality);
    // The specimen terms collections use.
    SetXmpText(xmp, "Xmp.dwc.catalogNumber", record.Catalog);
    SetXmpText(xmp, "Xmp.dwc.scientificName", record.Object);
    SetXmpText(xmp, "Xmp.dwc.locality", record.Locality);
    SetXmpText(xmp, "Xmp.dwc.occurrenceRemarks", record.Notes);
    SetXmpText(xmp, "Xmp.dwc.recordedBy", record.Operator);
}

std::string RationalText(std::uint32_t numerator, std::uint32_t denominator)
{
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

void SetXmpPixelSize(Exiv2::XmpData& xmp, double umPerPixel, std::uint32_t num, std::uint32_t den)
{
    SetXmpText(xmp, "Xmp.tiff.XResolution", RationalText(num, den));
    SetXmpText(xmp, "Xmp.tiff.YResolution", RationalText(num, den));
    // The unit that goes with the pixels-per-centimetre rational above, as in the EXIF and TIFF
    // tags.
    SetXmpText(xmp, "Xmp.tiff.ResolutionUnit", "3");
    char text[64];
    // %.9g keeps up to nine significant digits, e.g. 2.5 gives "2.5" and 1/3 gives "0.333333333".
    std::snprintf(text, sizeof text, "%.9g", umPerPixel);
    SetXmpText(xmp, "Xmp.kavelo.PixelSizeMicrometres", text);
}

// An ImageJ description with its unit line set to centimetres (the others
// kept, one per line).
std::string ImageJDescriptionInCentimetres(const std::string& description)
{
    std::string out;
    bool unitSet = false;
    std::size_t start = 0;
    // Each kept line is ended with "\n", empty lines are dropped, and every "unit=" line is
    // replaced. For example, "ImageJ=1.53\nunit=micron\nspacing=2" becomes
    // "ImageJ=1.53\nunit=cm\nspacing=2\n". With no unit line, "unit=cm" is appended at the end.
    while (start < description.size()) {
        std::size_t end = description.find('\n', start);
        if (end == std::string::npos)
            end = description.size();
        const std::string line = description.substr(start, end - start);
        if (line.rfind("unit=", 0) == 0) {
            out += "unit=cm\n";
            unitSet = true;
        } else if (!line.empty())
            out += line + "\n";
        start = end + 1;
    }
    if (!unitSet)
        out += "unit=cm\n";
    return out;
}

std::vector<std::uint8_t> ReadAll(Exiv2::BasicIo& io)
{
    io.open();
    // Reads back the whole buffer Exiv2 wrote, from offset 0. A short read throws rather than
    // returning a truncated file, and an empty buffer gives an empty vector.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(io.size()));
    io.seek(0, Exiv2::BasicIo::beg);
    if (!out.empty() && static_cast<std::size_t>(io.read(out.data(), static_cast<long>(out.size()))) != out.size())
        throw Exception("The tagged picture could not be read back.");
    io.close();
    return out;
}

// JFIF carries its own density; a reader that prefers it must not see the
// camera's 72 dpi beside our scale. Changed in place where it fits 16 bits.
void SetJfifDensity(std::vector<std::uint8_t>& jpeg, double ppcm)
{
    // Only a file with an APP0 segment directly after the SOI marker and a "JFIF" identifier is
    // patched; other JPEGs are left alone. Byte 13 holds the unit, and bytes 14–15 and 16–17 hold
    // the X and Y densities, big-endian.
    if (jpeg.size() < 20 || jpeg[2] != 0xFF || jpeg[3] != 0xE0 || std::memcmp(&jpeg[6], "JFIF\0", 5) != 0)
        return;
    const long density = std::lround(ppcm);
    // For example, 2.5 µm/pixel gives 4000, written as 0x0F 0xA0. A pixel size of 0.001 µm gives
    // 10000000, which does not fit in 16 bits, so the JFIF header is left as it was.
    if (density < 1 || density > 65535)
        return;
    jpeg[13] = 2; // dots per centimetre
    for (int at : {14, 16}) {
        jpeg[at] = static_cast<std::uint8_t>(density >> 8);
        jpeg[at + 1] = static_cast<std::uint8_t>(density);
    }
}

std::vector<std::uint8_t> TagJpeg(Exiv2::Image& image, const TSpecimenRecord& record, double umPerPixel)
{
    // Edits go into Exiv2's metadata and writeMetadata rewrites the in-memory file. The JFIF patch
    // is then applied to the bytes read back afterwards.
    image.readMetadata();
    Exiv2::ExifData& exif = image.exifData();
    // These stay 0/1 when no pixel size is given, and are not used in that case.
    std::uint32_t num = 0, den = 1;
    if (umPerPixel > 0) {
        PixelsPerCentimetre(umPerPixel, num, den);
        const Exiv2::URational r(num, den);
        exif["Exif.Image.XResolution"] = r;
        exif["Exif.Image.YResolution"] = r;
        exif["Exif.Image.ResolutionUnit"] = std::uint16_t(3);
        SetXmpPixelSize(image.xmpData(), umPerPixel, num, den);
    }
    if (!record.Operator.empty())
        exif["Exif.Image.Artist"] = record.Operator;
    // An empty record writes no IPTC or XMP record fields, but a pixel size has already reached
    // XMP above.
    if (!record.Empty()) {
        SetIptcRecord(image.iptcData(), record);
        SetXmpRecord(image.xmpData(), record);
    }
    image.writeMetadata();
    std::vector<std::uint8_t> out = ReadAll(image.io());
    if (umPerPixel > 0)
        SetJfifDensity(out, 10000.0 / umPerPixel);
    return out;
}

// Exiv2 keeps a TIFF's resolution tags as part of the image and will not
// change them, and rewrites the whole file to change others; so the tags
// are set by appending a new first directory instead.
std::vector<std::uint8_t> TagTiff(const std::vector<std::uint8_t>& bytes, Exiv2::Image& image,
                                  const TSpecimenRecord& record, double umPerPixel)
{
    image.readMetadata();
    // These are copies: the TIFF's bytes are changed by SetTiffTags, not by Exiv2, so the image's
    // own metadata is only read.
    Exiv2::IptcData iptc = image.iptcData();
    Exiv2::XmpData xmp = image.xmpData();
    std::vector<TTiffTag> tags;
    if (umPerPixel > 0) {
        std::uint32_t num = 0, den = 1;
        PixelsPerCentimetre(umPerPixel, num, den);
        tags.push_back(TiffRational(282, num, den));
        tags.push_back(TiffRational(283, num, den));
        tags.push_back(TiffShort(296, 3));
        // ImageJ reads the resolution in centimetres by itself, but a
        // description of its own overrides the unit: keep that in step.
        const auto description = image.exifData().findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
        // Only a description beginning "ImageJ=" is rewritten; any other description stays
        // untouched.
        if (description != image.exifData().end() && description->toString().rfind("ImageJ=", 0) == 0)
            tags.push_back(TiffAscii(270, ImageJDescriptionInCentimetres(description->toString())));
        SetXmpPixelSize(xmp, umPerPixel, num, den);
    }
    if (!record.Operator.empty())
        tags.push_back(TiffAscii(315, record.Operator));
    if (!record.Empty()) {
        SetIptcRecord(iptc, record);
        SetXmpRecord(xmp, record);
        const Exiv2::DataBuf block = Exiv2::IptcParser::encode(iptc);
#if EXIV2_TEST_VERSION(0, 28, 0)
        const std::uint8_t* blockData = block.c_data();
        const std::size_t blockSize = block.size();
#else
        const std::uint8_t* blockData = block.pData_;
        const std::size_t blockSize = static_cast<std::size_t>(block.size_);
#endif
        std::vector<std::uint8_t> iptcBytes(blockData, blockData + blockSize);
        // Stored as LONG words, the way readers expect the block.
        iptcBytes.resize((iptcBytes.size() + 3) / 4 * 4, 0);
        tags.push_back(TiffUndefined(33723, std::move(iptcBytes), 4));
    }
    // The packet holds the file's existing XMP plus the new properties, and is written whenever a
    // pixel size or record field is present.
    if (umPerPixel > 0 || !record.Empty()) {
        std::string packet;
        if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) != 0)
            throw Exception("The picture's XMP data could not be written.");
        tags.push_back(TiffUndefined(700, std::vector<std::uint8_t>(packet.begin(), packet.end()), 1));
    }
    // With no pixel size and an empty record, the input bytes come back unchanged.
    if (tags.empty())
        return bytes;
    return SetTiffTags(bytes, tags);
}

} // namespace

void PixelsPerCentimetre(double umPerPixel, std::uint32_t& numerator, std::uint32_t& denominator)
{
    // For example, 2.5 µm gives 4000 ppcm, first 4000000/1000 and then reduced to 4000/1. 3 µm
    // gives 3333333/1000. 0.001 µm gives 1e7 ppcm, whose ×1000 would overflow, so the result is
    // 10000000/1.
    const double ppcm = 10000.0 / umPerPixel;
    // Three decimals where the numerator still fits.
    denominator = ppcm * 1000.0 < 4.0e9 ? 1000 : 1;
    numerator = static_cast<std::uint32_t>(std::llround(ppcm * denominator));
    if (denominator == 1000 && numerator % 1000 == 0) {
        numerator /= 1000;
        denominator = 1;
    }
}

std::vector<std::uint8_t> TagPictureBytes(const std::vector<std::uint8_t>& bytes, const TSpecimenRecord& record,
                                          double umPerPixel)
{
    // 0 means unknown. NaN fails both comparisons, so it is rejected as well.
    if (umPerPixel != 0 && !(umPerPixel >= MinPixelSizeUm && umPerPixel <= MaxPixelSizeUm))
        throw Exception("The pixel size must lie between 0.001 and 1000000 micrometres.");
    // Only the record's first problem is reported.
    for (const TRecordProblem& problem : CheckRecord(record))
        throw Exception(problem.Message);
    PrepareExiv2();
    if (bytes.empty())
        throw Exception("The picture is empty.");
    try {
        // JPEG is recognised by FF D8 FF. TIFF is recognised by a little-endian ("II") or
        // big-endian ("MM") header with 42 in the matching byte order.
        const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
        const bool tiff = bytes.size() >= 8 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                                                (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
        if (!jpeg && !tiff)
            throw Exception("Only JPEG and TIFF pictures can take the specimen record.");
        TExivImagePtr image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (!image.get())
            throw Exception("Only JPEG and TIFF pictures can take the specimen record.");
        if (jpeg)
            return TagJpeg(*image, record, umPerPixel);
        return TagTiff(bytes, *image, record, umPerPixel);
    } catch (const TExivError& e) {
        throw Exception(std::string("The picture's metadata cannot be written: ") + e.what());
    }
}
