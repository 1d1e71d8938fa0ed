/*
 * Runs the command-line program's picture commands on a random 67 x 41 bitmap and compares each
 * output with what the imaging library functions give when called directly: pixel for pixel and by
 * file size for bitmaps, byte for byte for JPEG. It also covers JPEG and hand-built TIFF input,
 * and failures that leave an existing output untouched and start their message with the program's
 * prefix. Usage errors must exit with status 2, and the info command's lines are checked too.
 * Hand-made TIFF and RLE bitmap headers drive the readers' size checks. Each test gets a fresh
 * temp folder, a ScopedHome on it, and in.bmp written from source in SetUp.
 */
#include "imaging/FlipReverseRotateLibrary.h"
#include "imaging/PictureFiles.h"
#include "RunCli.h"
#include "TempDir.h"
#include "imaging/bmp.h"
#include "imaging/imageProcess.h"
#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// mt19937 makes the picture depend only on the seed, so every test sees the same pixels.
TBitmap Random(int w, int h, unsigned seed)
{
    TBitmap b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            b.ScanLine(y)[x] = std::uint8_t(rng() % 256);
    // A few hard edges so that resampling clamps somewhere.
    for (int y = 0; y < h; y += 5)
        std::memset(b.ScanLine(y), 255, std::size_t(w) * 3 / 2);
    return b;
}

// Only width * 3 bytes of each row are compared, so any row padding is ignored.
bool Same(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), std::size_t(a.Width()) * 3) != 0)
            return false;
    return true;
}

// Nothing checks the bounds; the caller must keep the rectangle inside b.
TBitmap CropOf(const TBitmap& b, int x, int y, int w, int h)
{
    TBitmap out(w, h);
    for (int r = 0; r < h; ++r)
        std::memcpy(out.ScanLine(r), b.ScanLine(y + r) + x * 3, std::size_t(w) * 3);
    return out;
}

// A one-row RGB strip TIFF, little-endian, written by hand; rgb holds the
// samples of the row (they may be fewer than the width says).
std::string TinyRgbTiff(unsigned width, const std::vector<std::uint8_t>& rgb)
{
    // "II" marks little-endian byte order, 42 identifies the file as TIFF, and the first directory
    // begins at offset 8.
    std::vector<std::uint8_t> t{'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](unsigned v) { t.push_back(std::uint8_t(v)); t.push_back(std::uint8_t(v >> 8)); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    // Every entry has a count of 1, so its value fits in the four value bytes. Shorts are written
    // as u32 too, and in little-endian order their two bytes still come first.
    auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) { u16(tag); u16(type); u32(count); u32(value); };
    // The directory has a 2-byte count, 12 bytes per entry and a 4-byte next pointer, so 8 + 2 + 9
    // * 12 + 4 = 122. The strip data starts right there.
    const unsigned entries = 9, ifdEnd = 8 + 2 + entries * 12 + 4;
    u16(entries);
    // The entries are in ascending tag order, as TIFF directories require.
    entry(256, 4, 1, width);        // width
    entry(257, 3, 1, 1);            // height
    entry(258, 3, 1, 8);            // bits per sample (the reader takes 8 for every sample)
    entry(259, 3, 1, 1);            // no compression
    entry(262, 3, 1, 2);            // RGB
    entry(273, 4, 1, ifdEnd);       // strip offset
    entry(277, 3, 1, 3);            // samples per pixel
    entry(278, 3, 1, 1);            // rows per strip
    // The strip's byte count is the data given, not width * 3, so a strip can hold less data than
    // the width claims.
    entry(279, 4, 1, unsigned(rgb.size())); // strip bytes
    // A next-directory offset of 0 ends the chain after this one image.
    u32(0);
    t.insert(t.end(), rgb.begin(), rgb.end());
    return std::string(t.begin(), t.end());
}

// A bitmap of the given size whose RLE8 data ends at once, padded to `bytes`.
std::string EmptyRleBitmap(int width, int height, std::size_t bytes)
{
    // bytes must be at least 62, or the writes below run past the string.
    std::string f(bytes, '\0');
    auto put32 = [&](std::size_t o, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[o + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, std::uint32_t(bytes));
    // Pixel data starts at 62: the 14-byte file header, the 40-byte info header and two 4-byte
    // palette entries.
    put32(10, 54 + 8);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    f[26] = 1;
    f[28] = 8;
    put32(30, 1);  // RLE8
    put32(46, 2);  // two palette entries
    // The data from offset 62 is read in byte pairs. Every pair before the last is 00 00 (end of
    // line), and the final 00 01 ends the bitmap. So a 1024-byte file claims the full size given.
    f[bytes - 1] = 1; // end of bitmap
    return f;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        in = dir.File("in.bmp");
        out = dir.File("out.bmp");
        SaveBMPFile(in, source);
    }
    TempDir dir;
    // home is declared after dir, so it is built on a folder that already exists.
    ScopedHome home{dir.Folder()};
    // Seed 3 gives the same source in every test, which makes the expected outputs reproducible.
    const TBitmap source = Random(67, 41, 3);
    std::string in, out;
};

TEST_F(Cli, EveryCommandGivesTheLibrariesBytes)
{
    // Builds the expected resize by looking up the filter by its name and calling Resample
    // directly. The command line's "box" must map to "Box", so the CLI is expected to match filter
    // names regardless of case.
    auto resized = [&](int w, int h, const char* filter) {
        TBitmap s = source, d(w, h);
        const TResampleFilter* f = FindResampleFilter(filter);
        Resample(s, d, f->Function, f->Reach);
        return d;
    };
    struct Case {
        std::vector<std::string> args; // IN and OUT stand for the files; appended when absent
        TBitmap expected;
    };
    // resize uses Lanczos3 when no filter is given, and rotate 360 gives the picture back
    // unchanged. Adjustment values are passed as {red, green, blue, brightness, contrast}. Options
    // and IN/OUT may come in any order.
    const Case cases[] = {
        {{"convert"}, source},
        {{"flip"}, FlipReverse(true, false, source)},
        {{"mirror"}, FlipReverse(false, true, source)},
        {{"rotate", "90"}, Rotate90(90, source)},
        {{"rotate", "270"}, Rotate90(270, source)},
        {{"rotate", "180"}, Rotate90(180, source)},
        {{"rotate", "360"}, source},
        {{"resize", "30", "20"}, resized(30, 20, "Lanczos3")},
        {{"resize", "140", "83", "--filter", "Mitchell"}, resized(140, 83, "Mitchell")},
        {{"resize", "--filter=box", "5", "200", "IN", "OUT"}, resized(5, 200, "Box")},
        {{"resize", "1", "1", "--filter", "B-Spline"}, resized(1, 1, "B-Spline")},
        {{"adjust", "IN", "--red", "40", "--brightness", "-20", "OUT", "--contrast", "100"}, ApplyAdjustments(source, {40, 0, 0, -20, 100})},
        {{"adjust", "--contrast", "-255"}, ApplyAdjustments(source, {0, 0, 0, 0, -255})},
        {{"adjust", "--green", "+255", "--blue", "-7"}, ApplyAdjustments(source, {0, 255, -7, 0, 0})},
        {{"adjust"}, source},
        {{"crop", "3", "4", "20", "10"}, CropOf(source, 3, 4, 20, 10)},
        {{"crop", "0", "0", "67", "41"}, source},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "IN") == args.end())
            args.insert(args.end(), {"IN", "OUT"});
        for (auto& a : args)
            a = a == "IN" ? in : a == "OUT" ? out : a;
        // Removing the old output first makes a run that writes nothing fail the load below.
        std::remove(out.c_str());
        const TRun r = RunCli(args);
        // The message uses the case's own arguments, before the paths replace IN and OUT.
        std::string cmd;
        for (auto& a : c.args)
            cmd += a + " ";
        ASSERT_EQ(r.status, 0) << cmd << r.err;
        EXPECT_EQ(r.out, "") << cmd;
        EXPECT_EQ(r.err, "") << cmd;
        EXPECT_TRUE(Same(LoadBMPFile(out), c.expected)) << cmd;
        // The written file is exactly our encoder's.
        EXPECT_EQ(ReadWholeFile(out).size(), EncodeBMP(c.expected).size()) << cmd;
    }
}

TEST_F(Cli, JpegOutputIsTheEncodersBytesAtTheChosenQuality)
{
    const std::string jpg = dir.File("out.JPG");
    // Without --quality the JPEG is written at 95. The upper-case .JPG extension must be
    // recognized as JPEG.
    for (auto [args, quality] : {std::pair{std::vector<std::string>{"flip", in, jpg}, 95},
                                 std::pair{std::vector<std::string>{"flip", in, jpg, "--quality", "40"}, 40}}) {
        const TRun r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::uint8_t> expected = EncodePictureAsJPEG(FlipReverse(true, false, source), quality);
        EXPECT_EQ(ReadWholeFile(jpg), std::string(expected.begin(), expected.end())) << quality;
    }
    // And it reads JPEG back in by extension.
    const TRun r = RunCli({"mirror", jpg, out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The expectation is built from the decoded JPEG, so lossy compression cannot make the
    // comparison fail.
    EXPECT_TRUE(Same(LoadBMPFile(out), FlipReverse(false, true, LoadPictureFile(jpg))));
}

TEST_F(Cli, ConvertChangesTheFormatOnly)
{
    const std::string jpg = dir.File("converted.jpeg");
    TRun r = RunCli({"convert", in, jpg, "--quality", "70"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const std::vector<std::uint8_t> expected = EncodePictureAsJPEG(source, 70);
    EXPECT_EQ(ReadWholeFile(jpg), std::string(expected.begin(), expected.end()));

    r = RunCli({"convert", jpg, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Same(LoadBMPFile(out), LoadPictureFile(jpg)));

    const std::string tif = dir.File("in.TIFF");
    // The TIFF input has the upper-case .TIFF extension, which must be recognized.
    WriteWholeFile(tif, TinyRgbTiff(2, {10, 20, 30, 200, 150, 100}));
    r = RunCli({"convert", tif, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Same(LoadBMPFile(out), LoadPictureFile(tif)));
    // The first row byte is blue, so it holds the first pixel's third sample, 30.
    EXPECT_EQ(LoadBMPFile(out).ScanLine(0)[0], 30);
}

TEST_F(Cli, ReadsUncompressedTiff)
{
    const std::string tif = dir.File("in.tif");
    WriteWholeFile(tif, TinyRgbTiff(2, {10, 20, 30, 200, 150, 100}));
    const TRun r = RunCli({"mirror", tif, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const TBitmap b = LoadBMPFile(out);
    ASSERT_EQ(b.Width(), 2);
    // Mirrored: the second pixel (R 200, G 150, B 100) comes first, stored blue first.
    EXPECT_EQ(b.ScanLine(0)[0], 100);
    EXPECT_EQ(b.ScanLine(0)[1], 150);
    EXPECT_EQ(b.ScanLine(0)[2], 200);
    // Byte 5 is the red of the second stored pixel, which is the TIFF's first pixel (R 10).
    EXPECT_EQ(b.ScanLine(0)[5], 10);
}

TEST_F(Cli, ErrorsAreClearAndLeaveTheOutputAlone)
{
    // Every failing case must leave this content in place.
    WriteWholeFile(out, "previous");
    const std::string damaged = dir.File("damaged.bmp");
    std::string bytes = ReadWholeFile(in);
    // The first 200 bytes of the 8418-byte bitmap leave the pixel rows cut short.
    WriteWholeFile(damaged, bytes.substr(0, 200));
    // Hostile files: a kilobyte claiming 16384 x 16384 pixels, a TIFF 70000 pixels wide.
    const std::string hugeRle = dir.File("huge.bmp");
    WriteWholeFile(hugeRle, EmptyRleBitmap(16384, 16384, 1024));
    const std::string wideTiff = dir.File("wide.tif");
    // 210000 bytes are exactly one 70000-pixel RGB row, so the strip is complete and only the
    // width itself is at fault.
    WriteWholeFile(wideTiff, TinyRgbTiff(70000, std::vector<std::uint8_t>(210000, 7)));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"rotate", "45", in, out}, "Rotate90:  Angle not positive multiple of 90 degrees"},
        {{"rotate", "-90", in, out}, "Rotate90:  Angle not positive multiple of 90 degrees"},
        {{"rotate", "ninety", in, out}, "not an integer"},
        {{"flip", dir.File("missing.bmp"), out}, "missing.bmp"},
        {{"flip", damaged, out}, "truncated"},
        {{"flip", in, dir.File("out.png")}, "out.png"},
        {{"flip", dir.File("in.gif"), out}, "Unsupported file type"},
        {{"resize", "0", "10", in, out}, "at least 1"},
        {{"resize", "10", "1x", in, out}, "not an integer"},
        {{"resize", "100000", "100000", in, out}, "too large"},
        {{"resize", "10", "10", in, out, "--filter", "Lanczos"}, "Unknown filter"},
        {{"adjust", in, out, "--red", "256"}, "-255..255"},
        {{"crop", "60", "0", "10", "10", in, out}, "outside the picture"},
        {{"crop", "0", "0", "0", "10", in, out}, "crop size"},
        {{"flip", in, out + ".jpg", "--quality", "5"}, "10..100"},
        {{"flip", in, dir.File("no/such/folder/x.bmp")}, "no/such/folder"},
        {{"convert", in, dir.File("out.tif")}, "out.tif"},
        {{"convert", hugeRle, out}, "the file is too small for a 16384 x 16384 picture"},
        {{"convert", wideTiff, out}, "TIFF: Illegal image dimensions"},
    };
    for (const Case& c : cases) {
        const TRun r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // rfind at position 0 returns 0 only when the message starts with the prefix.
        EXPECT_EQ(r.err.rfind("kavelo-cli: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadWholeFile(out), "previous") << c.message;
    }
}

// Every case here, including no arguments at all and an option that does not fit the command or
// output type, must exit with 2 and print the usage on stderr. --help instead exits with 0 and
// prints the usage on stdout.
TEST_F(Cli, UsageErrorsShowTheUsage)
{
    const std::vector<std::vector<std::string>> cases{
        {},
        {"spin", in, out},
        {"flip", in},
        {"flip", in, out, "extra"},
        {"rotate", in, out},
        {"flip", in, out, "--filter", "Box"},
        {"resize", "1", "1", in, out, "--filter"},
        {"adjust", in, out, "--red", "1", "--red", "2"},
        {"flip", in, out, "--quality", "80"},
        {"info"},
    };
    for (const auto& args : cases) {
        const TRun r = RunCli(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("Usage: kavelo-cli"), std::string::npos);
    }
    const TRun help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: kavelo-cli"), std::string::npos);
}

TEST_F(Cli, InfoPrintsSizeFileSizeAndExif)
{
    const TRun r = RunCli({"info", in});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each 67-pixel row takes 201 bytes, rounded up to 204, a multiple of four. The file's 8418
    // bytes divided by 1024 give 8.22.
    const std::size_t bytes = ReadWholeFile(in).size(); // 54 + 41 * 204 = 8418 -> 8.22 KB
    ASSERT_EQ(bytes, 8418u);
    EXPECT_EQ(r.out, "Width: 67\nHeight: 41\nFile size: 8.22 KB\n");

    // EXIF tags as "Tag: Value" lines, when the exiv2 tool is there to add some.
    const std::string jpg = dir.File("tagged.jpg");
    ASSERT_EQ(RunCli({"flip", in, jpg}).status, 0);
    // exiv2 sets a camera make tag in the JPEG. When the tool is absent or fails, the EXIF part of
    // the test is skipped.
    const std::string cmd = "exiv2 -q -M'set Exif.Image.Make KaveloTestCam' '" + jpg + "' >/dev/null 2>&1";
    if (std::system("command -v exiv2 >/dev/null 2>&1") != 0 || std::system(cmd.c_str()) != 0)
        GTEST_SKIP() << "exiv2 tool not available";
    const TRun tagged = RunCli({"info", jpg});
    ASSERT_EQ(tagged.status, 0) << tagged.err;
    EXPECT_EQ(tagged.out.rfind("Width: 67\nHeight: 41\nFile size: ", 0), 0u) << tagged.out;
    // The tag's value must appear at the end of a "Tag: Value" line.
    EXPECT_NE(tagged.out.find(": KaveloTestCam\n"), std::string::npos) << tagged.out;
}

} // namespace
