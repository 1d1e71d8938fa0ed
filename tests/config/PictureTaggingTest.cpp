// Tagging a camera's JPEG or TIFF with the specimen record and the pixel
// size: what exiftool and ImageJ read back, and that the image data stays
// byte for byte.

#include "config/PictureTagging.h"

#include "MetadataTools.h"
#include "TempDir.h"
#include "camera/sim/SimPicture.h"
#include "common/Exception.h"
#include "common/SafeWrite.h"
#include "config/TiffTagPatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes CameraPicture(bool tiff)
{
    TShotRequest shot;
    shot.Width = 96;
    shot.Height = 64;
    shot.Tiff = tiff;
    shot.Info.Make = "Norvek";
    shot.Info.Model = "Pelion X50";
    return DevelopShot(shot);
}

TSpecimenRecord FullRecord()
{
    TSpecimenRecord r;
    r.Catalog = "NHM-E 004512";
    r.Object = "Carabus auratus";
    r.Locality = "Brno, Špilberk";
    r.Notes = "left elytron\ndamaged";
    r.Operator = "Jana Nováková";
    return r;
}

std::string Saved(const TempDir& dir, const std::string& name, const Bytes& bytes)
{
    const std::string path = dir.File(name);
    WriteFileAtomically(path, bytes.data(), bytes.size());
    return path;
}

// The strips of a TIFF as its first directory points at them.
Bytes TiffStripBytes(const Bytes& tiff)
{
    // The two readers below take the low byte first, so this helper reads only little-endian
    // ("II") files such as the simulated camera's TIFF, not big-endian ones.
    auto u16 = [&](std::size_t at) { return unsigned(tiff[at]) | unsigned(tiff[at + 1]) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Header bytes 4 to 7 hold the offset of the first directory.
    const std::size_t ifd = u32(4);
    std::vector<unsigned> offsets, counts;
    auto values = [&](std::size_t e) {
        std::vector<unsigned> v;
        // Type 3 is a two-byte SHORT; any other type is read as four bytes, which covers LONG
        // strip offsets and counts.
        const unsigned type = u16(e + 2), count = u32(e + 4);
        const std::size_t size = type == 3 ? 2 : 4;
        // Values that fit in four bytes sit in the entry itself at e + 8; otherwise those bytes
        // are the offset of the values. For example, one LONG offset stays inline, while eight
        // LONG offsets (32 bytes) lie elsewhere in the file.
        const std::size_t at = count * size <= 4 ? e + 8 : u32(e + 8);
        for (unsigned i = 0; i < count; ++i)
            v.push_back(size == 2 ? u16(at + i * 2) : u32(at + i * 4));
        return v;
    };
    for (unsigned i = 0; i < u16(ifd); ++i) {
        // Entries are 12 bytes each and follow the 2-byte entry count; in TIFF, 273 is
        // StripOffsets and 279 is StripByteCounts.
        const std::size_t e = ifd + 2 + 12 * i;
        if (u16(e) == 273)
            offsets = values(e);
        if (u16(e) == 279)
            counts = values(e);
    }
    Bytes strips;
    // Strips are joined in order, pairing each offset with its count; extra entries in the longer
    // list are ignored.
    for (std::size_t i = 0; i < offsets.size() && i < counts.size(); ++i)
        strips.insert(strips.end(), tiff.begin() + offsets[i], tiff.begin() + offsets[i] + counts[i]);
    return strips;
}

// Runs every TEST_P below twice, once for a JPEG (false) and once for a TIFF (true).
class PictureTagging : public ::testing::TestWithParam<bool> {
protected:
    TempDir dir;
    bool Tiff() const { return GetParam(); }
    std::string Ext() const { return Tiff() ? ".tif" : ".jpg"; }
};

TEST_P(PictureTagging, ImageDataStaysByteForByte)
{
    const Bytes camera = CameraPicture(Tiff());
    // 0.5 µm per pixel is 10000 / 0.5 = 20000 pixels per centimetre, the value the exiftool test
    // expects.
    const Bytes tagged = TagPictureBytes(camera, FullRecord(), 0.5);
    ASSERT_NE(tagged, camera);
    if (Tiff()) {
        // The original bytes are all still there, the new directory after them.
        ASSERT_GT(tagged.size(), camera.size());
        // Header bytes 4 to 7 are the first directory's offset and change to point at the appended
        // directory, so the comparison starts at byte 8.
        EXPECT_TRUE(std::equal(camera.begin() + 8, camera.end(), tagged.begin() + 8));
        // Both sides are read through their own directory, so this also shows that the new
        // directory points at the same strips.
        EXPECT_EQ(TiffStripBytes(tagged), TiffStripBytes(camera));
        // Keeps the equality above from passing with no strips on either side.
        EXPECT_FALSE(TiffStripBytes(camera).empty());
    } else {
        // For JPEG, both the entropy-coded scan and the decoded pixels must match; only the
        // metadata segments may change.
        const Bytes scan = JpegScanBytes(camera);
        ASSERT_FALSE(scan.empty());
        EXPECT_EQ(JpegScanBytes(tagged), scan);
        EXPECT_EQ(DecodedJpegPixels(tagged), DecodedJpegPixels(camera));
    }
}

TEST_P(PictureTagging, ExifToolReadsTheRecordAndTheResolution)
{
    // Without exiftool the test is skipped, not failed.
    if (!ToolInstalled("exiftool"))
        GTEST_SKIP() << "exiftool (libimage-exiftool-perl) is not installed";
    const std::string path = Saved(dir, "tagged" + Ext(), TagPictureBytes(CameraPicture(Tiff()), FullRecord(), 0.5));
    const struct {
        const char* Tag;
        std::string Expected;
    } cases[] = {
        {"-IFD0:XResolution", "20000"},
        {"-IFD0:YResolution", "20000"},
        {"-IFD0:ResolutionUnit", "3"},
        {"-IFD0:Artist", "Jana Nováková"},
        {"-IFD0:Make", "Norvek"}, // the camera's own tags stay
        {"-IPTC:CodedCharacterSet", "\x1b%G"},
        {"-IPTC:ObjectName", "NHM-E 004512"},
        {"-IPTC:Caption-Abstract", "Carabus auratus\n\nleft elytron\ndamaged"},
        {"-IPTC:By-line", "Jana Nováková"},
        {"-IPTC:Sub-location", "Brno, Špilberk"},
        {"-IPTC:Keywords", "NHM-E 004512\nCarabus auratus\nBrno, Špilberk"},
        {"-XMP-dc:Title", "NHM-E 004512"},
        {"-XMP-dc:Description", "Carabus auratus\n\nleft elytron\ndamaged"},
        {"-XMP-dc:Subject", "NHM-E 004512\nCarabus auratus\nBrno, Špilberk"},
        {"-XMP-dc:Creator", "Jana Nováková"},
        {"-XMP-iptcCore:Location", "Brno, Špilberk"},
        {"-XMP-tiff:XResolution", "20000"},
        {"-XMP-tiff:ResolutionUnit", "3"},
    };
    // Each tag names its group, so a value found only in another group does not count. 0.5 µm
    // gives an X and Y resolution of 20000 with unit 3, centimetres; the caption is the object, a
    // blank line, then the notes; the keywords are the catalogue number, the object and the
    // locality, in that order.
    for (const auto& c : cases)
        EXPECT_EQ(ExifToolValue(path, c.Tag), c.Expected) << c.Tag;
    // Checks only that exiftool ran its validation and printed that line, not what the verdict
    // was.
    EXPECT_THAT(CommandOutput("exiftool -validate -warning -a " + Quoted(path)), HasSubstr("Validate"));
}

TEST_P(PictureTagging, TaggingAgainReplacesTheFieldsWithoutRepeatingKeywords)
{
    if (!ToolInstalled("exiftool"))
        GTEST_SKIP() << "exiftool (libimage-exiftool-perl) is not installed";
    // The second record carries only a catalogue number, so every other field must survive from
    // the first tagging.
    TSpecimenRecord second;
    second.Catalog = "NHM-E 004513";
    const Bytes once = TagPictureBytes(CameraPicture(Tiff()), FullRecord(), 0.5);
    // Tags the already tagged bytes again at 2.0 µm, which is 10000 / 2 = 5000 pixels per
    // centimetre.
    const std::string path = Saved(dir, "twice" + Ext(), TagPictureBytes(once, second, 2.0));
    EXPECT_EQ(ExifToolValue(path, "-IPTC:ObjectName"), "NHM-E 004513");
    EXPECT_EQ(ExifToolValue(path, "-IPTC:By-line"), "Jana Nováková"); // not given: kept
    // The three earlier keywords appear once each, and the new catalogue number is appended after
    // them, in IPTC and in XMP alike.
    EXPECT_EQ(ExifToolValue(path, "-IPTC:Keywords"), "NHM-E 004512\nCarabus auratus\nBrno, Špilberk\nNHM-E 004513");
    EXPECT_EQ(ExifToolValue(path, "-XMP-dc:Subject"), "NHM-E 004512\nCarabus auratus\nBrno, Špilberk\nNHM-E 004513");
    EXPECT_EQ(ExifToolValue(path, "-IFD0:XResolution"), "5000");
}

// The name generator turns the bool into readable test names, such as
// JpegAndTiff/PictureTagging.ImageDataStaysByteForByte/Tiff.
INSTANTIATE_TEST_SUITE_P(JpegAndTiff, PictureTagging, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tiff" : "Jpeg"; });

// Which of our files ImageJ takes the scale from: TIFF. It reads no scale
// from any JPEG (not even one it saved itself) and none from BMP.
TEST(PictureTaggingImageJ, ReadsThePixelSizeOfATaggedTiff)
{
    // ImageJ runs under xvfb-run, so both must be present or the test is skipped.
    if (!ImageJInstalled())
        GTEST_SKIP() << "ImageJ (imagej) or xvfb-run is not installed";
    TempDir dir;
    const struct {
        double Um;
        const char* Expected;
    } cases[] = {
        {0.5, "µm 0.500000000 0.500000000"},
        {3.2, "µm 3.200000000 3.200000000"},
    };
    // The same file name is rewritten for each case, so each ImageJ run reads the current size;
    // the expected text is the unit, then the pixel width and height with nine decimals.
    for (const auto& c : cases) {
        // The empty record means only the pixel size is written.
        const std::string path = Saved(dir, "scale.tif", TagPictureBytes(CameraPicture(true), {}, c.Um));
        EXPECT_EQ(ImageJPixelSize(path, dir.Path().string()), c.Expected) << c.Um;
    }
}

TEST(PictureTaggingImageJ, AnImageJDescriptionGetsItsUnitInStep)
{
    const Bytes camera = CameraPicture(true);
    // Tag 270 is ImageDescription; an ImageJ-style description names its own unit, and the test
    // expects tagging to change that unit.
    const Bytes withDescription = SetTiffTags(camera, {TiffAscii(270, "ImageJ=1.53t\nunit=micron\nspacing=2\n")});
    // 2.5 µm is 0.00025 cm, so the unit line must become cm while the other description lines stay
    // as they were.
    const Bytes tagged = TagPictureBytes(withDescription, {}, 2.5);
    const std::string text(tagged.begin(), tagged.end());
    // Searches the raw bytes, so this check runs even without ImageJ.
    EXPECT_NE(text.find("ImageJ=1.53t\nunit=cm\nspacing=2\n"), std::string::npos);
    // Without ImageJ the test ends here and passes, because the byte check above has already run.
    if (!ImageJInstalled())
        return;
    TempDir dir;
    const std::string path = Saved(dir, "imagej.tif", tagged);
    EXPECT_EQ(ImageJPixelSize(path, dir.Path().string()), "cm 0.000250000 0.000250000");
}

TEST(PictureTaggingErrors, BadInputIsRefusedWithAReason)
{
    const Bytes jpeg = CameraPicture(false);
    // A 'BM' header padded to 80 bytes, so the input is refused for its format and not for being
    // too short.
    Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    bmp.resize(80, 0);
    TSpecimenRecord twoLines;
    twoLines.Catalog = "A\nB";
    const struct {
        const char* Name;
        Bytes Input;
        TSpecimenRecord Record;
        double Um;
        const char* Message;
    } cases[] = {
        {"empty", {}, FullRecord(), 0, "empty"},
        {"bmp", bmp, FullRecord(), 0, "Only JPEG and TIFF"},
        {"cut jpeg", Bytes(jpeg.begin(), jpeg.begin() + 40), FullRecord(), 0, "metadata cannot be written"},
        {"negative size", jpeg, {}, -1, "between 0.001 and 1000000"},
        {"huge size", jpeg, {}, 2e6, "between 0.001 and 1000000"},
        {"not a number", jpeg, {}, std::nan(""), "between 0.001 and 1000000"},
        {"two-line catalogue", jpeg, twoLines, 0, "single line"},
    };
    // Each case must throw Exception with the reason in its message; a normal return is recorded
    // as a failure and the loop goes on. The cases are a JPEG cut to 40 bytes, sizes of −1, 2e6
    // and NaN against the 0.001 to 1000000 µm range, and a catalogue number with a line break.
    for (const auto& c : cases) {
        try {
            TagPictureBytes(c.Input, c.Record, c.Um);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Message)) << c.Name;
        }
    }
}

TEST(TiffTagPatch, DamagedDirectoriesAreRefused)
{
    // Each case damages a copy of a valid little-endian TIFF in one place.
    const Bytes good = CameraPicture(true);
    Bytes pastEnd = good;
    // Offset bytes 4 to 6 become F0 FF FF, which puts the directory millions of bytes past the
    // file's end.
    pastEnd[4] = 0xF0; // first directory far beyond the end
    pastEnd[5] = 0xFF;
    pastEnd[6] = 0xFF;
    Bytes bigTiff = good;
    // Version 43 instead of 42 marks a BigTIFF header.
    bigTiff[2] = 43;
    Bytes manyEntries = good;
    // The two low bytes of the little-endian offset locate the directory, whose first two bytes
    // are its entry count.
    const std::size_t ifd = std::size_t(good[4]) | std::size_t(good[5]) << 8;
    // 0xFFFF entries at 12 bytes each run far past the end of the file.
    manyEntries[ifd] = 0xFF;
    manyEntries[ifd + 1] = 0xFF;
    const struct {
        const char* Name;
        Bytes Input;
        const char* Message;
    } cases[] = {
        {"short", Bytes(good.begin(), good.begin() + 6), "too short"},
        {"no header", Bytes(20, 'x'), "TIFF header"},
        {"BigTIFF", bigTiff, "classic TIFF"},
        {"directory outside", pastEnd, "outside the file"},
        {"entries past the end", manyEntries, "past the end"},
    };
    for (const auto& c : cases) {
        try {
            // One tag is enough; the point is only that a write is attempted on the damaged input.
            SetTiffTags(c.Input, {TiffShort(296, 3)});
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Message)) << c.Name;
        }
    }
}

TEST(TiffTagPatch, BigEndianFilesKeepTheirOrder)
{
    // A big-endian 1x1 grey TIFF with its strip.
    const Bytes mm = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 3,
                      1, 0, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0,  // width 1
                      1, 1, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0,  // height 1
                      1, 0x11, 0, 4, 0, 0, 0, 1, 0, 0, 0, 50, // strip at 50
                      0, 0, 0, 0, 0x80};
    // 282 (XResolution, a RATIONAL of 20000/1) and 296 (ResolutionUnit) are both new, so they must
    // be added alongside the three existing entries.
    const Bytes out = SetTiffTags(mm, {TiffRational(282, 20000, 1), TiffShort(296, 3)});
    // Bytes 4 to 7 are read most significant first, as an "MM" file requires.
    const std::size_t ifd = std::size_t(out[4]) << 24 | std::size_t(out[5]) << 16 | std::size_t(out[6]) << 8 | out[7];
    ASSERT_LT(ifd + 2, out.size());
    // With fewer than 256 entries the count's high byte is 0, so the low byte at ifd + 1 holds all
    // of it.
    EXPECT_EQ(out[ifd + 1], 5); // five entries, sorted by tag
    const std::uint8_t* e = &out[ifd + 2];
    EXPECT_EQ((e[0] << 8 | e[1]), 256);
    // Sorted by tag, XResolution is the fourth entry, at 3 × 12 = 36 bytes; its value offset lies
    // 8 bytes further on, at 44.
    EXPECT_EQ((e[36] << 8 | e[37]), 282);
    const std::size_t at = std::size_t(e[44]) << 24 | std::size_t(e[45]) << 16 | std::size_t(e[46]) << 8 | e[47];
    ASSERT_LE(at + 8, out.size());
    // 20000 is 0x4E20, so the rational reads 00 00 4E 20 over 00 00 00 01, both written
    // big-endian.
    EXPECT_EQ(Bytes(out.begin() + at, out.begin() + at + 8), (Bytes{0, 0, 0x4E, 0x20, 0, 0, 0, 1}));
    // ResolutionUnit is the fifth entry, at 4 × 12 = 48, so its value field starts at 56.
    EXPECT_EQ((e[48] << 8 | e[49]), 296);
    EXPECT_EQ((e[56] << 8 | e[57]), 3); // a SHORT sits left-justified in its field
    // In the input the strip sits at 50, after 8 header bytes, a 2-byte count, 36 bytes of entries
    // and a 4-byte next-directory offset.
    EXPECT_EQ(out[50], 0x80);           // the strip has not moved
}

TEST(PixelsPerCentimetre, ExactWherePossible)
{
    const struct {
        double Um;
        std::uint32_t Num, Den;
    } cases[] = {
        {0.5, 20000, 1},
        {3.0, 3333333, 1000},
        {10000, 1, 1},
        {1000000, 10, 1000},
        {0.001, 10000000, 1},
    };
    // num/den is 10000 µm per centimetre divided by the size: 0.5 gives 20000/1, and 3.0 gives
    // 3333.333…, kept to three decimals as 3333333/1000. 1000000 gives 0.01, written as 10/1000
    // and not reduced, while 0.001 gives 10000000/1.
    for (const auto& c : cases) {
        std::uint32_t num = 0, den = 0;
        PixelsPerCentimetre(c.Um, num, den);
        EXPECT_EQ(num, c.Num) << c.Um;
        EXPECT_EQ(den, c.Den) << c.Um;
    }
}

} // namespace
