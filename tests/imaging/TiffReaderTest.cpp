/*
 * Tests the TIFF reader by building files with the fixture writer and checking the decoded bitmap
 * pixel by pixel. The files cover many layouts: byte order, strips, tiles, planes, PackBits,
 * predictor, reversed bits, signed samples, palettes and converted colour spaces. TiffWriter tags
 * are changed after Prepare to make unusual or broken files, and DecodeError compares the reader's
 * exact messages. Damaged and cut files are checked to zero-fill, load partly or refuse as
 * expected. The last group reads files rewritten by libtiff's tiffcp and is skipped when that tool
 * is missing.
 */
#include "TiffFixture.h"

#include "TempDir.h"
#include "imaging/gfx_tiff.h"
#include "imaging/packbits.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

using fixture::Bytes;
using fixture::Picture;

namespace {

// The whole file is handed over as one memory buffer; reader errors propagate as exceptions.
TBitmap Decode(const std::string& file)
{
    TTIFFBitmap bitmap;
    bitmap.LoadFromStream(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    return bitmap;
}

// Returns the EGraphicFormat message, or "(no error)" when decoding succeeds, so a wrong success
// shows up as a differing string.
std::string DecodeError(const std::string& file)
{
    try {
        Decode(file);
    } catch (const EGraphicFormat& e) {
        return e.what();
    }
    return "(no error)";
}

// Photometric 2 with three 8-bit samples per pixel, filled with deterministic bytes seeded by
// seed.
Picture RGBPicture(std::uint32_t width, std::uint32_t height, unsigned seed = 1)
{
    Picture p;
    p.Width = width;
    p.Height = height;
    p.SamplesPerPixel = 3;
    p.Photometric = 2;
    p.Samples = fixture::PatternBytes(std::size_t(width) * height * 3, seed);
    // Long runs so PackBits has something to pack.
    for (std::size_t i = 0; i < p.Samples.size() / 3; i += 5)
        p.Samples[i] = 7;
    return p;
}

// Every pixel of a 24-bit bitmap against RGB samples.
void ExpectRGB(const TBitmap& bmp, const Picture& p)
{
    // Bitmap rows are stored blue, green, red, so d[2], d[1], d[0] is compared with the samples in
    // file order.
    ASSERT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(bmp.Width(), int(p.Width));
    ASSERT_EQ(bmp.Height(), int(p.Height));
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            const std::uint8_t* s = &p.Samples[(std::size_t(y) * p.Width + std::size_t(x)) * 3];
            const std::uint8_t* d = bmp.ScanLine(y) + x * 3;
            ASSERT_EQ(std::make_tuple(d[2], d[1], d[0]), std::make_tuple(s[0], s[1], s[2])) << "pixel " << x << "," << y;
        }
}

} // namespace

// --- PackBits and the predictor on their own ---------------------------------

TEST(PackBits, DecodesRunsLiteralsAndNoOps)
{
    // 0xFE is -2, so 0xAA is repeated 3 times; 0x02 starts a literal of 3 bytes. That makes 6
    // bytes, and the rest of out keeps its 0x55 filler.
    const Bytes in = {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A};
    Bytes out(16, 0x55);
    EXPECT_EQ(PackBitsDecode(in.data(), in.size(), out.data(), out.size()), 6u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A}));

    // 0x80 (-128) is skipped as a no-op, then 0x00 copies the single byte 0x11.
    const Bytes noop = {0x80, 0x00, 0x11};
    EXPECT_EQ(PackBitsDecode(noop.data(), noop.size(), out.data(), out.size()), 1u);
    EXPECT_EQ(out[0], 0x11);
}

TEST(PackBits, StopsAtEitherEnd)
{
    // A literal run promising more bytes than there are, and a repeat without its byte.
    const Bytes cut = {0x05, 1, 2};
    Bytes out(8, 0);
    // 0x05 promises 6 literal bytes but only 2 follow, and only those 2 are written.
    EXPECT_EQ(PackBitsDecode(cut.data(), cut.size(), out.data(), out.size()), 2u);
    const Bytes lonely = {0xFD};
    // 0xFD asks for 4 repeats, but the byte to repeat is missing, so nothing is written.
    EXPECT_EQ(PackBitsDecode(lonely.data(), lonely.size(), out.data(), out.size()), 0u);
    // A run longer than the output is cut there.
    const Bytes run = {0x81, 9};
    // 0x81 (-127) means 128 copies of 9, cut to the 4 bytes of output room.
    EXPECT_EQ(PackBitsDecode(run.data(), run.size(), out.data(), 4), 4u);
}

TEST(PackBits, ReaderContinuesRunsAcrossReads)
{
    // 5 copies of 0x11, then a literal of 1, 2, 3, 4: 9 bytes in all. The reader must keep its
    // place inside a run or literal between Read calls.
    const Bytes in = {0xFC, 0x11, 0x03, 1, 2, 3, 4};
    TPackBitsReader reader(in.data(), in.size());
    Bytes a(3), b(3), c(3);
    EXPECT_EQ(reader.Read(a.data(), 3), 3u);
    EXPECT_EQ(reader.Read(b.data(), 3), 3u);
    EXPECT_EQ(reader.Read(c.data(), 3), 3u);
    EXPECT_EQ(a, (Bytes{0x11, 0x11, 0x11}));
    EXPECT_EQ(b, (Bytes{0x11, 0x11, 1}));
    EXPECT_EQ(c, (Bytes{2, 3, 4}));
    EXPECT_EQ(reader.Read(c.data(), 3), 0u);
}

TEST(TiffReader, PredictorUndoesHorizontalDifferencing)
{
    // Stored row (10, 20, 30, 5, 5, 5) is RGB (10, 20, 30), (15, 25, 35).
    Picture p;
    p.Width = 2;
    p.Height = 1;
    p.SamplesPerPixel = 3;
    p.Photometric = 2;
    p.Samples = {10, 20, 30, 5, 5, 5};
    // Prepare leaves predictor 1, so the samples are stored raw; setting tag 317 to 2 afterwards
    // makes the reader treat them as differences three samples apart.
    fixture::TiffWriter w = fixture::Prepare(p);
    w.Set(317, 3, {2});
    const TBitmap bmp = Decode(w.Build());
    EXPECT_EQ(bmp.Pixel(0, 0), (TRGBQuad{30, 20, 10, 0}));
    EXPECT_EQ(bmp.Pixel(1, 0), (TRGBQuad{35, 25, 15, 0}));
}

// --- Strip layouts: byte order x strips x compression x predictor ------------

struct LayoutCase {
    bool bigEndian;
    std::uint32_t rowsPerStrip;
    std::uint32_t compression;
    std::uint32_t predictor;
};

class TiffLayout : public ::testing::TestWithParam<LayoutCase> {};

// Each case varies one strip layout dimension over the same 37 x 30 picture.
TEST_P(TiffLayout, RGBDecodesToTheSamePixels)
{
    Picture p = RGBPicture(37, 30);
    p.BigEndian = GetParam().bigEndian;
    p.RowsPerStrip = GetParam().rowsPerStrip;
    p.Compression = GetParam().compression;
    p.Predictor = GetParam().predictor;
    ExpectRGB(Decode(fixture::Build(p)), p);
}

// Rows per strip cover one strip (0), equal to the height (30), larger than it (64), uneven splits
// (7 gives four strips of 7 and one of 2), and single-row strips.
INSTANTIATE_TEST_SUITE_P(AllLayouts, TiffLayout, ::testing::Values(
    LayoutCase{false, 0, 1, 1}, LayoutCase{true, 0, 1, 1},
    LayoutCase{false, 4, 1, 1}, LayoutCase{true, 4, 1, 1},
    LayoutCase{false, 0, 32773, 1}, LayoutCase{true, 30, 32773, 1},
    LayoutCase{false, 7, 32773, 1}, LayoutCase{true, 2, 32773, 1},
    LayoutCase{false, 0, 1, 2}, LayoutCase{true, 5, 32773, 2},
    LayoutCase{false, 1, 32773, 2}, LayoutCase{true, 64, 1, 1}));

TEST(TiffReader, BigPictureInStripsOfThirtyRowsMatchesOneStrip)
{
    // One uncompressed little-endian strip, used as the baseline.
    Picture one = RGBPicture(640, 480, 7);
    const TBitmap a = Decode(fixture::Build(one));
    // Top-left pixel: the first three bytes of the strip in reverse order.
    EXPECT_EQ(a.ScanLine(0)[0], one.Samples[2]);
    EXPECT_EQ(a.ScanLine(0)[1], one.Samples[1]);
    EXPECT_EQ(a.ScanLine(0)[2], one.Samples[0]);

    // The same samples as 16 big-endian PackBits strips of 30 rows must decode to identical bitmap
    // bytes.
    Picture strips = one;
    strips.BigEndian = true;
    strips.RowsPerStrip = 30;
    strips.Compression = 32773;
    const TBitmap b = Decode(fixture::Build(strips));
    ASSERT_EQ(a.ImageSize(), b.ImageSize());
    EXPECT_TRUE(std::equal(a.Bits(), a.Bits() + a.ImageSize(), b.Bits()));
}

TEST(TiffReader, StripTablesOfShortValuesAreReadAsShort)
{
    // Some writers store offsets and byte counts as 16-bit values; with two
    // strips the byte counts fit in the entry itself.
    Picture p = RGBPicture(4, 4);
    p.RowsPerStrip = 2;
    fixture::TiffWriter w = fixture::Prepare(p);
    // Switching the entry type to 3 makes the writer re-encode both tables as 16-bit values. The
    // small file keeps every offset under 65536.
    w.Tags[273].Type = 3;
    w.Tags[279].Type = 3;
    ExpectRGB(Decode(w.Build()), p);
}

// --- Tiles, planes and fill order -------------------------------------------

struct BlockCase {
    const char* name;
    bool planar;
    std::uint32_t tileWidth, tileLength; // 0: strips
    std::uint32_t rowsPerStrip;
    std::uint32_t compression;
    std::uint32_t predictor;
    bool bigEndian;
};

// Lets gtest print the case name instead of raw bytes when a case fails.
void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class TiffBlockLayout : public ::testing::TestWithParam<BlockCase> {};

// With 16 x 16 tiles, 37 x 30 needs 3 x 2 tiles, and the fixture pads their right and bottom with
// zero samples that must not reach the bitmap.
TEST_P(TiffBlockLayout, RGBDecodesToTheSamePixels)
{
    // 37 x 30: the tiles at the right and bottom edges reach past the picture.
    Picture p = RGBPicture(37, 30);
    const BlockCase& c = GetParam();
    p.Planar = c.planar;
    p.TileWidth = c.tileWidth;
    p.TileLength = c.tileLength;
    p.RowsPerStrip = c.rowsPerStrip;
    p.Compression = c.compression;
    p.Predictor = c.predictor;
    p.BigEndian = c.bigEndian;
    ExpectRGB(Decode(fixture::Build(p)), p);
}

// Planar cases store each sample in planes of its own; with predictor 2 the fixture differences
// one sample apart within a plane rather than three.
INSTANTIATE_TEST_SUITE_P(TilesAndPlanes, TiffBlockLayout, ::testing::Values(
    BlockCase{"tiles", false, 16, 16, 0, 1, 1, false},
    BlockCase{"tiles packed big-endian", false, 16, 32, 0, 32773, 1, true},
    BlockCase{"tiles differenced", false, 32, 16, 0, 1, 2, false},
    BlockCase{"one tile wider than the picture", false, 48, 48, 0, 32773, 1, false},
    BlockCase{"planes of one strip", true, 0, 0, 0, 1, 1, false},
    BlockCase{"planes in packed strips", true, 0, 0, 4, 32773, 1, true},
    BlockCase{"planes differenced", true, 0, 0, 7, 1, 2, false},
    BlockCase{"planes in tiles", true, 16, 16, 0, 32773, 2, false}),
    [](const ::testing::TestParamInfo<BlockCase>& info) {
        // Any character other than a letter or digit becomes an underscore so the case name is
        // valid in a test name.
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(TiffReader, PlanesDecodeAsInterleavedSamplesForEveryConversion)
{
    struct Case {
        const char* name;
        std::uint32_t spp, bits, photometric, extra;
        bool bigEndian;
    };
    // Each colour conversion is decoded once interleaved; the same samples in planes, first in
    // strips and then in 16 x 16 tiles, must give the same pixel format and pixels. Tag 338 is
    // added only when extra is non-zero.
    for (const Case& c : {Case{"RGB 16-bit big-endian", 3, 16, 2, 0, true}, Case{"CMYK", 4, 8, 5, 0, false},
                          Case{"Lab", 3, 8, 8, 0, false}, Case{"grey with alpha", 2, 8, 1, 2, false},
                          Case{"grey 16-bit with alpha", 2, 16, 1, 2, false}, Case{"premultiplied RGBA", 4, 8, 2, 1, false}}) {
        Picture p;
        p.Width = 21;
        p.Height = 9;
        p.SamplesPerPixel = c.spp;
        p.BitsPerSample = c.bits;
        p.Photometric = c.photometric;
        p.BigEndian = c.bigEndian;
        p.RowsPerStrip = 4;
        // RowSize includes every sample, so 16-bit pictures get twice the bytes; the seed differs
        // per case.
        p.Samples = fixture::PatternBytes(p.RowSize() * p.Height, c.spp + c.bits);
        auto build = [&](const Picture& q) {
            fixture::TiffWriter w = fixture::Prepare(q);
            if (c.extra)
                w.Set(338, 3, {c.extra});
            return w.Build();
        };
        const TBitmap interleaved = Decode(build(p));
        for (std::uint32_t tile : {0u, 16u}) {
            Picture planes = p;
            planes.Planar = true;
            planes.TileWidth = planes.TileLength = tile;
            const TBitmap bmp = Decode(build(planes));
            ASSERT_EQ(bmp.PixelFormat(), interleaved.PixelFormat()) << c.name;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 21; ++x)
                    ASSERT_EQ(bmp.Pixel(x, y), interleaved.Pixel(x, y)) << c.name << " tile " << tile << " at " << x << "," << y;
        }
    }
}

TEST(TiffReader, NarrowSamplesInTilesAndReversedBits)
{
    // 40 x 6 bilevel and 4-bit grey: tiles of 16 pixels start on whole bytes.
    for (std::uint32_t bits : {1u, 4u}) {
        // One-bit and 4-bit grey, 40 pixels wide: a 16-pixel tile is 2 bytes and 8 bytes wide
        // respectively, so tiles start on whole bytes. The last tile covers columns 32..47 and is
        // zero past the picture.
        Picture p;
        p.Width = 40;
        p.Height = 6;
        p.BitsPerSample = bits;
        p.Samples = fixture::PatternBytes(p.RowSize() * p.Height, bits);
        const TBitmap plain = Decode(fixture::Build(p));
        struct Layout {
            std::uint32_t tile, compression;
            bool reverse;
        };
        // Tiles and strips, plain and PackBits, with and without reversed bits, must all match the
        // plain single-strip decode.
        for (const Layout& l : {Layout{16, 1, false}, Layout{16, 32773, true}, Layout{0, 1, true}, Layout{0, 32773, true}}) {
            Picture q = p;
            q.TileWidth = q.TileLength = l.tile;
            q.Compression = l.compression;
            q.ReverseBits = l.reverse;
            const TBitmap bmp = Decode(fixture::Build(q));
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ(bmp.Pixel(x, y), plain.Pixel(x, y)) << bits << " bits, tile " << l.tile << " at " << x << "," << y;
        }
    }

    // Bits reversed in 16-bit samples too: each stored byte is turned round.
    Picture grey;
    grey.Width = 3;
    grey.Height = 1;
    grey.BitsPerSample = 16;
    // These are the little-endian values 0x0100, 0x8000 and 0x0FFF as they are to be decoded; the
    // fixture reverses each stored byte, and the reader must reverse them back before taking the
    // high byte: 0x01, 0x80, 0x0F.
    grey.Samples = {0x00, 0x01, 0x00, 0x80, 0xFF, 0x0F};
    grey.ReverseBits = true;
    const TBitmap bmp = Decode(fixture::Build(grey));
    EXPECT_EQ(bmp.ScanLine(0)[0], 0x01);
    EXPECT_EQ(bmp.ScanLine(0)[1], 0x80);
    EXPECT_EQ(bmp.ScanLine(0)[2], 0x0F);
}

TEST(TiffReader, SignedSamplesSpanTheWholeRange)
{
    struct Case {
        const char* name;
        std::uint32_t spp, bits;
        bool bigEndian;
        Bytes samples;
        std::vector<std::uint8_t> expected; // first byte of each converted pixel or sample
    };
    // Signed values are shifted by 128 to unsigned: -128 gives 0, -1 gives 127, 0 gives 128 and
    // 127 gives 255. For 16 bits this is the high byte. The RGB row is stored blue first, so pixel
    // 0 (0x80, 0x00, 0x7F) reads 255, 128, 0.
    const Case cases[] = {
        {"8-bit grey", 1, 8, false, {0x80, 0xFF, 0x00, 0x7F}, {0, 127, 128, 255}},
        {"16-bit grey", 1, 16, false, {0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x7F}, {0, 127, 128, 255}},
        {"16-bit grey big-endian", 1, 16, true, {0x80, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x7F, 0xFF}, {0, 127, 128, 255}},
        {"8-bit RGB", 3, 8, false, {0x80, 0x00, 0x7F, 0x10, 0xF0, 0x01}, {255, 128, 0, 129, 112, 144}},
    };
    for (const Case& c : cases) {
        Picture p;
        p.SamplesPerPixel = c.spp;
        p.BitsPerSample = c.bits;
        p.Photometric = c.spp == 3 ? 2 : 1;
        p.BigEndian = c.bigEndian;
        // Width comes from the sample bytes: 4 bytes of 8-bit grey make 4 pixels, 8 bytes of
        // 16-bit make 4, and 6 bytes of RGB make 2.
        p.Width = static_cast<std::uint32_t>(c.samples.size() * 8 / (c.bits * c.spp));
        p.Height = 1;
        p.Samples = c.samples;
        // The predictor is undone before the sign is.
        for (std::uint32_t predictor : {1u, 2u}) {
            // The fixture only differences 8-bit samples, so predictor 2 is tried for 8-bit cases
            // only.
            if (predictor == 2 && c.bits != 8)
                continue;
            p.Predictor = predictor;
            fixture::TiffWriter w = fixture::Prepare(p);
            // Tag 339 holds one value per sample; 2 marks every sample as signed.
            w.Set(339, 3, std::vector<std::uint32_t>(c.spp, 2));
            const TBitmap bmp = Decode(w.Build());
            const std::uint8_t* row = bmp.ScanLine(0);
            EXPECT_EQ(std::vector<std::uint8_t>(row, row + c.expected.size()), c.expected) << c.name << ", predictor " << predictor;
        }
    }
}

TEST(TiffReader, TagsThatOnlyPlaceThePictureChangeNoPixel)
{
    // Orientation is not applied, as Pillow, ImageMagick and the JPEG reader
    // do not apply it either.
    const Picture p = RGBPicture(5, 4);
    fixture::TiffWriter w = fixture::Prepare(p);
    // Tag 274 set to 3 must leave every pixel where it is in the file.
    w.Set(274, 3, {3});
    ExpectRGB(Decode(w.Build()), p);
}

// --- One sample per pixel: palettes -----------------------------------------

TEST(TiffReader, BilevelPalettesFollowPhotometric)
{
    Picture p;
    p.Width = 10;
    p.Height = 2;
    p.BitsPerSample = 1;
    // 10 pixels per row take 2 bytes each; only the top two bits of the second byte of row 0
    // belong to the picture, hence the mask 0xC0.
    p.Samples = {0xA5, 0xC0, 0x0F, 0x00};
    for (std::uint32_t photometric : {0u, 1u}) {
        p.Photometric = photometric;
        const TBitmap bmp = Decode(fixture::Build(p));
        ASSERT_EQ(bmp.PixelFormat(), TPixelFormat::pf1bit);
        const TRGBQuad white{255, 255, 255, 0}, black{0, 0, 0, 0};
        ASSERT_EQ(bmp.Palette().size(), 2u);
        EXPECT_EQ(bmp.Palette()[0], photometric == 0 ? white : black);
        EXPECT_EQ(bmp.Palette()[1], photometric == 0 ? black : white);
        // The packed bits are kept as they are; photometric only decides which palette entry is
        // white.
        EXPECT_EQ(bmp.ScanLine(0)[0], 0xA5);
        EXPECT_EQ(bmp.ScanLine(0)[1] & 0xC0, 0xC0);
        EXPECT_EQ(bmp.ScanLine(1)[0], 0x0F);
    }
}

TEST(TiffReader, GreyRampsForFourAndEightBits)
{
    struct Case {
        std::uint32_t bits, photometric;
        std::size_t entry;
        std::uint8_t level;
    };
    // Four-bit levels are the value times 16, so entry 15 is 240 and entry 1 is 16; photometric 0
    // inverts the ramp. The stored index byte 0x12 is kept unchanged.
    for (const Case& c : {Case{4, 0, 0, 240}, Case{4, 0, 15, 0}, Case{4, 1, 15, 240}, Case{4, 1, 1, 16},
                          Case{8, 0, 0, 255}, Case{8, 0, 255, 0}, Case{8, 1, 200, 200}, Case{8, 2, 200, 0}}) {
        Picture p;
        p.Width = 3;
        p.Height = 1;
        p.BitsPerSample = c.bits;
        p.Photometric = c.photometric;
        p.Samples = Bytes(p.RowSize(), 0x12);
        const TBitmap bmp = Decode(fixture::Build(p));
        ASSERT_EQ(bmp.BitsPerPixel(), int(c.bits));
        ASSERT_EQ(bmp.Palette().size(), c.bits == 4 ? 16u : 256u);
        EXPECT_EQ(bmp.Palette()[c.entry], (TRGBQuad{c.level, c.level, c.level, 0})) << c.bits << " bits, P " << c.photometric;
        EXPECT_EQ(bmp.ScanLine(0)[0], 0x12);
    }
}

TEST(TiffReader, ColourMapsTakeTheHighByteOfEachWord)
{
    for (std::uint32_t bits : {1u, 4u, 8u}) {
        for (bool big : {false, true}) {
            // The map holds n reds, then n greens, then n blues, each a 16-bit word.
            const std::size_t n = std::size_t(1) << bits;
            Picture p;
            p.Width = 2;
            p.Height = 1;
            p.BitsPerSample = bits;
            p.Photometric = 3;
            p.BigEndian = big;
            p.Samples = Bytes(p.RowSize(), 0);
            // Only the high byte of each word is used: 0xFF00 gives red 255, 0x8000 gives green
            // 0x80 and 0x1234 gives blue 0x12. The palette entries are listed blue first.
            p.ColorMap.assign(3 * n, 0);
            p.ColorMap[0] = 0xFF00;         // red of entry 0
            p.ColorMap[n + 1] = 0x8000;     // green of entry 1
            p.ColorMap[2 * n + 1] = 0x1234; // blue of entry 1
            const TBitmap bmp = Decode(fixture::Build(p));
            ASSERT_EQ(bmp.Palette().size(), n);
            EXPECT_EQ(bmp.Palette()[0], (TRGBQuad{0, 0, 255, 0})) << bits << " bits";
            EXPECT_EQ(bmp.Palette()[1], (TRGBQuad{0x12, 0x80, 0, 0})) << bits << " bits";
        }
    }
}

// --- Colour conversions and the layouts taken in with extra samples ----------

TEST(TiffReader, ConvertedLayouts)
{
    struct Case {
        const char* name;
        std::uint32_t spp, bits, photometric, extra;
        bool bigEndian;
        Bytes samples; // one pixel
        TRGBQuad expected;
    };
    // Expected pixels are listed blue, green, red. CMYK subtracts ink and black and clamps at 0:
    // 100, 20, 200, 60 gives red 255 - 100 - 60 = 95, green 175 and blue 0. Premultiplied samples
    // are scaled by 255 / alpha and truncated, so 100 at alpha 128 gives 199. Alpha 0 gives black,
    // and results above 255 are clamped.
    const Case cases[] = {
        {"CMYK magenta", 4, 8, 5, 0, false, {0, 255, 0, 0}, {255, 0, 255, 0}},
        {"CMYK with black", 4, 8, 5, 0, false, {100, 20, 200, 60}, {0, 175, 95, 0}},
        {"Lab white", 3, 8, 8, 0, false, {255, 0, 0}, {252, 252, 252, 0}},
        {"Lab black", 3, 8, 8, 0, false, {0, 0, 0}, {0, 0, 0, 0}},
        {"Lab negative a* is green", 3, 8, 8, 0, false, {128, 0x80, 0}, {43, 84, 0, 0}},
        {"Lab dark branch", 3, 8, 8, 0, false, {10, 20, 0xEC}, {5, 0, 3, 0}},
        {"Lab warm", 3, 8, 8, 0, false, {200, 40, 60}, {28, 88, 255, 0}},
        {"Lab cool", 3, 8, 8, 0, false, {200, 0xD8, 0xC4}, {255, 184, 0, 0}},
        {"RGBA ignores alpha", 4, 8, 2, 2, false, {1, 2, 3, 4}, {3, 2, 1, 0}},
        {"RGBA premultiplied is divided by alpha", 4, 8, 2, 1, false, {100, 50, 0, 128}, {0, 99, 199, 0}},
        {"RGBA premultiplied, alpha 0", 4, 8, 2, 1, false, {100, 50, 7, 0}, {0, 0, 0, 0}},
        {"RGBA premultiplied, clamped", 4, 8, 2, 1, false, {200, 50, 7, 100}, {17, 127, 255, 0}},
        {"RGB with extra-samples tag", 3, 8, 2, 1, false, {9, 8, 7}, {7, 8, 9, 0}},
        {"RGB 16-bit little-endian", 3, 16, 2, 0, false, {0x11, 0xA0, 0x22, 0xB0, 0x33, 0xC0}, {0xC0, 0xB0, 0xA0, 0}},
        {"RGB 16-bit big-endian", 3, 16, 2, 0, true, {0xA0, 0x11, 0xB0, 0x22, 0xC0, 0x33}, {0xC0, 0xB0, 0xA0, 0}},
        {"grey with alpha", 2, 8, 1, 2, false, {77, 3}, {77, 77, 77, 0}},
        {"grey premultiplied", 2, 8, 1, 1, false, {60, 120}, {127, 127, 127, 0}},
        {"grey 16-bit", 1, 16, 1, 0, false, {0x01, 0x9A}, {0x9A, 0x9A, 0x9A, 0}},
        {"grey 16-bit big-endian", 1, 16, 1, 0, true, {0x9A, 0x01}, {0x9A, 0x9A, 0x9A, 0}},
        {"CMYK with alpha", 5, 8, 5, 1, false, {0, 0, 255, 0, 9}, {0, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        Picture p;
        p.Width = 2;
        p.Height = 1;
        p.SamplesPerPixel = c.spp;
        p.BitsPerSample = c.bits;
        p.Photometric = c.photometric;
        p.BigEndian = c.bigEndian;
        p.Samples = c.samples;
        // The one pixel is repeated, so both pixels of the two-pixel row must convert alike.
        p.Samples.insert(p.Samples.end(), c.samples.begin(), c.samples.end());
        fixture::TiffWriter w = fixture::Prepare(p);
        if (c.extra)
            w.Set(338, 3, {c.extra});
        const TBitmap bmp = Decode(w.Build());
        EXPECT_EQ(bmp.Pixel(0, 0), c.expected) << c.name;
        EXPECT_EQ(bmp.Pixel(1, 0), c.expected) << c.name;
    }
}

TEST(TiffReader, SixteenBitPredictorAddsWholeSamples)
{
    // 0x00FF + 0x0001 carries into the high byte: 0x0100.
    Picture p;
    p.Width = 3;
    p.Height = 1;
    p.BitsPerSample = 16;
    // Samples are stored raw and read as differences: 0x00FF, then 0x00FF + 0x0001 = 0x0100, then
    // 0x0100 + 0x7F00 = 0x8000. Their high bytes are 0x00, 0x01 and 0x80.
    p.Samples = {0xFF, 0x00, 0x01, 0x00, 0x00, 0x7F};
    fixture::TiffWriter w = fixture::Prepare(p);
    w.Set(317, 3, {2});
    const TBitmap bmp = Decode(w.Build());
    EXPECT_EQ(bmp.ScanLine(0)[0], 0x00);
    EXPECT_EQ(bmp.ScanLine(0)[1], 0x01);
    EXPECT_EQ(bmp.ScanLine(0)[2], 0x80);
}

// --- Sizes and damaged strips ----------------------------------------------

TEST(TiffReader, SizesUpToSixteenBitsLoadAndLargerOnesAreRefused)
{
    // 65535 is the widest size accepted, checked through the last byte of its single row.
    Picture p;
    p.Width = 65535;
    p.Height = 1;
    p.Samples = Bytes(65535, 3);
    const TBitmap bmp = Decode(fixture::Build(p));
    EXPECT_EQ(bmp.Width(), 65535);
    EXPECT_EQ(bmp.ScanLine(0)[65534], 3);

    // Cut to 16 bits such a size would read the strips with a wrong row size.
    p.Width = 70000;
    // Both 70000 wide and 65536 high must be refused rather than read.
    p.Samples = Bytes(70000, 3);
    EXPECT_EQ(DecodeError(fixture::Build(p)), "TIFF: Illegal image dimensions");
    p.Width = 1;
    p.Height = 65536;
    p.Samples = Bytes(65536, 3);
    EXPECT_EQ(DecodeError(fixture::Build(p)), "TIFF: Illegal image dimensions");
}

// The strip is put last in the file, so cutting the file cuts the strip.
std::string WithStripAtTheEnd(const Picture& p, std::size_t keepBytes)
{
    // The first Build measures the file; a raw 4-byte offset field leaves its length the same. The
    // strip offset then points just past the directory, where the appended samples go. This only
    // suits one uncompressed strip.
    fixture::TiffWriter w = fixture::Prepare(p);
    w.Tags[273].RawField = true;
    w.Tags[273].Field = static_cast<std::uint32_t>(w.Build().size());
    return w.Build() + std::string(p.Samples.begin(), p.Samples.begin() + static_cast<long>(keepBytes));
}

TEST(TiffReader, StripDataEndingEarlyIsZeroFilled)
{
    const Picture p = RGBPicture(8, 4);
    // 8 x 4 RGB keeps 2 full rows (48 bytes) and 5 bytes of row 2: pixel 0 whole, and the red and
    // green of pixel 1.
    const TBitmap bmp = Decode(WithStripAtTheEnd(p, 8 * 3 * 2 + 5));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(bmp.Pixel(x, 1).Red, p.Samples[(8 + std::size_t(x)) * 3]);
    const std::uint8_t* row2 = bmp.ScanLine(2);
    // Bitmap bytes are blue, green, red, so row2[2] is the red of pixel 0 and row2[5] the red of
    // pixel 1.
    EXPECT_EQ(row2[2], p.Samples[48]);
    EXPECT_EQ(row2[0], p.Samples[50]);
    EXPECT_EQ(row2[5], p.Samples[51]);
    EXPECT_EQ(row2[4], p.Samples[52]);
    EXPECT_EQ(row2[3], 0); // the blue byte of pixel 1 is missing
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 8; ++x)
            ASSERT_EQ(bmp.Pixel(x, y), (TRGBQuad{0, 0, 0, 0})) << x << "," << y;

    // A strip that starts exactly at the end of the file is all black.
    const TBitmap black = Decode(WithStripAtTheEnd(p, 0));
    // With zero strip bytes present the whole picture is zero, not refused; a 32-pixel picture is
    // too small for the shortness check to apply.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(black.Pixel(x, y), (TRGBQuad{0, 0, 0, 0}));
}

TEST(TiffReader, RowsNoStripReachesAreBlack)
{
    // Two strips of one row for a picture of 40 rows.
    Picture p = RGBPicture(100, 40);
    fixture::TiffWriter w = fixture::Prepare(p);
    // Two one-row strips for 40 rows leave rows 2..39 without data.
    w.Set(273, 4, {8, 8});
    w.Set(278, 4, {1});
    const std::string file = w.Build();
    {
        // Leave used memory of the same size behind for the bitmap to reuse.
        std::vector<std::uint8_t> dirty(std::size_t(300) * 40, 0xAB);
        (void)dirty.data();
    }
    // A freed block of the bitmap's byte size may be reused by the allocator, so rows the reader
    // never fills must be cleared explicitly to read as zero here.
    const TBitmap bmp = Decode(file);
    for (int y = 2; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(bmp.Pixel(x, y), (TRGBQuad{0, 0, 0, 0})) << x << "," << y;
}

TEST(TiffReader, TruncatedFilesLoadUnlessAlmostNothingIsLeft)
{
    // 2000 x 1000 grey: 2 MB of strip data when complete.
    Picture p;
    p.Width = 2000;
    p.Height = 1000;
    p.Samples = fixture::PatternBytes(2000 * 1000, 4);
    // 200000 bytes are 100 rows of 2000: row 99 is complete and row 100 on is zero.
    const TBitmap tenth = Decode(WithStripAtTheEnd(p, 200000));
    EXPECT_EQ(tenth.Pixel(1999, 99).Red, p.Samples[99 * 2000 + 1999]);
    EXPECT_EQ(tenth.Pixel(0, 100).Red, 0);
    EXPECT_EQ(tenth.Pixel(1999, 999).Red, 0);

    // Less than a 64th of the data: damaged beyond use, and no bitmap is made.
    EXPECT_EQ(DecodeError(WithStripAtTheEnd(p, 30000)), "TIFF: The file is too short for its picture (truncated or damaged)");
    // PackBits may expand 64 times, so a fully packed strip is never refused.
    Picture black = p;
    // 30000 bytes are less than 2000000 / 64 = 31250, so the file is refused.
    black.Samples.assign(black.Samples.size(), 0);
    // All zeros pack to 2 bytes per 128, which is 31250 bytes, exactly a 64th of the picture, so
    // it is accepted.
    black.Compression = 32773;
    EXPECT_EQ(Decode(fixture::Build(black)).Pixel(1000, 500).Red, 0);
}

TEST(TiffReader, PackBitsStripShorterThanItsRowsLeavesZeros)
{
    Picture p = RGBPicture(6, 4);
    p.Compression = 32773;
    fixture::TiffWriter w = fixture::Prepare(p);
    // Claim only the first 3 bytes of the strip.
    w.Set(279, 4, {3});
    // Three bytes decode only a short start, and the last pixel must be zero rather than stale or
    // read past the strip.
    const TBitmap bmp = Decode(w.Build());
    EXPECT_EQ(bmp.Pixel(5, 3), (TRGBQuad{0, 0, 0, 0}));
}

// --- Refused files -----------------------------------------------------------

TEST(TiffReader, RefusedFilesGiveTheirMessage)
{
    const Picture rgb = RGBPicture(4, 4);
    struct Case {
        const char* name;
        std::function<void(fixture::TiffWriter&)> change;
        const char* message;
    };
    // Each case changes one valid 4 x 4 RGB file. LZW alone is refused for compression, but LZW
    // with CMY for photometric, so photometric must be checked first. Values like 264, 258 and 259
    // would read as 8, 2 and 3 if cut to a byte, and must still be refused.
    const Case cases[] = {
        {"version 43", [](fixture::TiffWriter& w) { w.Version = 43; }, "TIFF: Unsupported version"},
        {"width 0", [](fixture::TiffWriter& w) { w.Set(256, 3, {0}); }, "TIFF: Illegal image dimensions"},
        {"no length", [](fixture::TiffWriter& w) { w.Tags.erase(257); }, "TIFF: Illegal image dimensions"},
        {"LZW", [](fixture::TiffWriter& w) { w.Set(259, 3, {5}); }, "TIFF: Unsupported compression scheme"},
        {"no compression tag", [](fixture::TiffWriter& w) { w.Tags.erase(259); }, "TIFF: Unsupported compression scheme"},
        {"LZW and CMY", [](fixture::TiffWriter& w) { w.Set(259, 3, {5}); w.Set(262, 3, {4}); }, "TIFF: Unsupported photometric interpretation"},
        {"YCbCr", [](fixture::TiffWriter& w) { w.Set(262, 3, {6}); }, "TIFF: Unsupported photometric interpretation"},
        {"4 samples YCbCr", [](fixture::TiffWriter& w) { w.Set(277, 3, {4}); w.Set(262, 3, {6}); }, "TIFF: Unsupported photometric interpretation"},
        {"12 bits grey", [](fixture::TiffWriter& w) { w.Set(277, 3, {1}); w.Set(258, 3, {12}); w.Set(262, 3, {1}); }, "TIFF: Unsupported Bits Per Sample"},
        {"16-bit palette", [](fixture::TiffWriter& w) { w.Set(277, 3, {1}); w.Set(258, 3, {16}); w.Set(262, 3, {3}); }, "TIFF: Unsupported Bits Per Sample"},
        {"4-bit RGB", [](fixture::TiffWriter& w) { w.Set(258, 3, {4, 4, 4}); }, "TIFF: Unsupported Bits Per Sample"},
        {"zero strip offsets", [](fixture::TiffWriter& w) { w.Set(273, 4, {}); }, "TIFF: The file has no strip offsets"},
        {"strips without rows per strip", [](fixture::TiffWriter& w) { w.Set(273, 4, {8, 8}); w.Tags.erase(278); }, "TIFF: Several strips without rows per strip"},
        {"strip past the end", [](fixture::TiffWriter& w) { w.Set(273, 4, {1u << 30}); }, "TIFF: Strip data lies beyond the end of the file"},
        {"bits per sample past the end", [](fixture::TiffWriter& w) { w.Tags[258].RawField = true; w.Tags[258].Field = 0x7FFFFFF0; }, "TIFF: Stream read error (the file is truncated or damaged)"},
        {"strip table past the end", [](fixture::TiffWriter& w) { w.Set(278, 3, {1}); w.Set(273, 4, {8, 8, 8, 8}); w.Tags[273].RawField = true; w.Tags[273].Field = 0xFFFFFFF0; }, "TIFF: Stream read error (the file is truncated or damaged)"},
        {"colour map past the end", [](fixture::TiffWriter& w) { w.Set(277, 3, {1}); w.Set(258, 3, {8}); w.Set(262, 3, {3}); w.Set(320, 3, {0, 0}); w.Tags[320].RawField = true; w.Tags[320].Field = 0x10000000; }, "TIFF: Stream read error (the file is truncated or damaged)"},
        {"larger than a picture may be", [](fixture::TiffWriter& w) { w.Set(256, 3, {65535}); w.Set(257, 3, {65535}); }, "TIFF: Picture too large (65535 x 65535 pixels)"},
        // What the basic layout leaves open.
        {"floating-point samples", [](fixture::TiffWriter& w) { w.Set(339, 3, {3, 3, 3}); }, "TIFF: Unsupported sample format"},
        {"undefined sample format", [](fixture::TiffWriter& w) { w.Set(339, 3, {4}); }, "TIFF: Unsupported sample format"},
        {"mixed sample formats", [](fixture::TiffWriter& w) { w.Set(339, 3, {1, 2, 1}); }, "TIFF: Unsupported sample format"},
        {"signed palette", [](fixture::TiffWriter& w) { w.Set(277, 3, {1}); w.Set(258, 3, {8}); w.Set(262, 3, {3}); w.Set(339, 3, {2}); }, "TIFF: Unsupported sample format"},
        {"signed CIE L*a*b*", [](fixture::TiffWriter& w) { w.Set(262, 3, {8}); w.Set(339, 3, {2, 2, 2}); }, "TIFF: Unsupported sample format"},
        {"signed 4-bit grey", [](fixture::TiffWriter& w) { w.Set(277, 3, {1}); w.Set(258, 3, {4}); w.Set(339, 3, {2}); }, "TIFF: Unsupported sample format"},
        {"samples of different widths", [](fixture::TiffWriter& w) { w.Set(258, 3, {8, 8, 16}); }, "TIFF: Unsupported Bits Per Sample"},
        {"bits per sample beyond 8 bits", [](fixture::TiffWriter& w) { w.Set(258, 3, {264, 264, 264}); }, "TIFF: Unsupported Bits Per Sample"},
        {"photometric beyond 8 bits", [](fixture::TiffWriter& w) { w.Set(262, 3, {258}); }, "TIFF: Unsupported photometric interpretation"},
        {"samples per pixel beyond 8 bits", [](fixture::TiffWriter& w) { w.Set(277, 3, {259}); }, "TIFF: Unsupported number of samples per pixel"},
        {"inks other than CMYK", [](fixture::TiffWriter& w) { w.Set(277, 3, {4}); w.Set(258, 3, {8, 8, 8, 8}); w.Set(262, 3, {5}); w.Set(332, 3, {2}); }, "TIFF: Unsupported photometric interpretation"},
        {"floating-point predictor", [](fixture::TiffWriter& w) { w.Set(317, 3, {3}); }, "TIFF: Unsupported predictor"},
        {"planar configuration 3", [](fixture::TiffWriter& w) { w.Set(284, 3, {3}); }, "TIFF: Unsupported planar configuration"},
        {"planes without their strips", [](fixture::TiffWriter& w) { w.Set(284, 3, {2}); }, "TIFF: The strips do not fill the picture's sample planes"},
        {"tile width 0", [](fixture::TiffWriter& w) { w.Set(322, 4, {0}); w.Set(323, 4, {16}); w.Set(324, 4, {8}); }, "TIFF: Illegal tile size"},
        {"no tile length", [](fixture::TiffWriter& w) { w.Set(322, 4, {16}); w.Set(324, 4, {8}); }, "TIFF: Illegal tile size"},
        {"tiles larger than any picture", [](fixture::TiffWriter& w) { w.Set(322, 4, {0x10010}); w.Set(323, 4, {16}); w.Set(324, 4, {8}); }, "TIFF: Illegal tile size"},
        {"too few tiles", [](fixture::TiffWriter& w) { w.Set(322, 4, {2}); w.Set(323, 4, {2}); w.Set(324, 4, {8, 8, 8}); }, "TIFF: The file has too few tiles for its picture"},
        {"tile past the end", [](fixture::TiffWriter& w) { w.Set(322, 4, {16}); w.Set(323, 4, {16}); w.Set(324, 4, {1u << 30}); }, "TIFF: Tile data lies beyond the end of the file"},
        {"bilevel tiles off whole bytes", [](fixture::TiffWriter& w) { w.Set(277, 3, {1}); w.Set(258, 3, {1}); w.Set(322, 4, {3}); w.Set(323, 4, {4}); w.Set(324, 4, {8, 8}); }, "TIFF: Illegal tile size"},
    };
    // Each case gets a fresh writer, so its changes do not carry over to the next case.
    for (const Case& c : cases) {
        fixture::TiffWriter w = fixture::Prepare(rgb);
        c.change(w);
        EXPECT_EQ(DecodeError(w.Build()), c.message) << c.name;
    }
}

TEST(TiffReader, TruncatedHeadersAndDirectoriesAreReadErrors)
{
    const std::string file = fixture::Build(RGBPicture(4, 4));
    const char* readError = "TIFF: Stream read error (the file is truncated or damaged)";
    // Cuts inside the 8-byte header and inside the directory, which the writer puts last, must all
    // give the read error.
    for (std::size_t keep : {std::size_t(0), std::size_t(4), std::size_t(7), file.size() - 20, file.size() - 5})
        EXPECT_EQ(DecodeError(file.substr(0, keep)), readError) << keep;
    // A directory offset far past the end.
    std::string moved = file;
    // Bytes 4..7 are the directory offset; little-endian F0 F0 F0 7F is 0x7FF0F0F0, far past the
    // end.
    moved[4] = moved[5] = moved[6] = '\xF0';
    moved[7] = 0x7F;
    EXPECT_EQ(DecodeError(moved), readError);
}

TEST(TiffReader, FailedLoadLeavesTheBitmapUnchanged)
{
    TTIFFBitmap bitmap;
    const std::string good = fixture::Build(RGBPicture(5, 3));
    bitmap.LoadFromStream(reinterpret_cast<const std::uint8_t*>(good.data()), good.size());
    fixture::TiffWriter bad = fixture::Prepare(RGBPicture(9, 9));
    // Compression 7 is refused, and the bitmap must keep the 5 x 3 picture loaded before.
    bad.Set(259, 3, {7});
    const std::string badFile = bad.Build();
    EXPECT_THROW(bitmap.LoadFromStream(reinterpret_cast<const std::uint8_t*>(badFile.data()), badFile.size()), EGraphicFormat);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 3);
}

// --- Files written by libtiff's own tools -------------------------------------

class TiffFromLibtiff : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips the whole group when the tiffcp tool cannot be found on the path.
        if (std::system("command -v tiffcp > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
    }

    // Runs tiffcp with the options over our fixture and decodes its output.
    TBitmap ThroughTiffcp(const Picture& p, const std::string& options)
    {
        const std::string in = dir_.File("in.tif"), out = dir_.File("out.tif");
        WriteWholeFile(in, fixture::Build(p));
        // The old output is removed so a failed tiffcp cannot leave an earlier file to be decoded.
        std::filesystem::remove(out);
        const std::string command = "tiffcp " + options + " '" + in + "' '" + out + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        TTIFFBitmap bitmap;
        bitmap.LoadFromFile(out);
        return bitmap;
    }

    TempDir dir_;
};

TEST_F(TiffFromLibtiff, RGBInEveryByteOrderAndStripLayout)
{
    const Picture p = RGBPicture(53, 41, 3);
    // tiffcp options vary compression, byte order (-B, -L), rows per strip (-r) and forced strips
    // (-s).
    for (const char* options : {"-c none", "-c none -B", "-c packbits", "-c packbits -B -r 3", "-c none -r 1", "-c none -L -r 16",
                                "-c packbits -s -r 7", "-c none -B -r 41"})
        ExpectRGB(ThroughTiffcp(p, options), p);
}

TEST_F(TiffFromLibtiff, GreyAndBilevel)
{
    Picture grey;
    grey.Width = 33;
    grey.Height = 9;
    grey.Samples = fixture::PatternBytes(33 * 9, 5);
    for (const char* options : {"-c none -B", "-c packbits -r 2"}) {
        const TBitmap bmp = ThroughTiffcp(grey, options);
        // Eight-bit grey decodes to an 8-bit palette bitmap, so a pixel's green equals its sample.
        ASSERT_EQ(bmp.PixelFormat(), TPixelFormat::pf8bit);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 33; ++x)
                ASSERT_EQ(bmp.Pixel(x, y).Green, grey.Samples[std::size_t(y) * 33 + std::size_t(x)]) << options;
    }

    Picture bilevel;
    bilevel.Width = 21;
    bilevel.Height = 5;
    bilevel.BitsPerSample = 1;
    bilevel.Photometric = 0;
    bilevel.Samples = fixture::PatternBytes(bilevel.RowSize() * 5, 9);
    const TBitmap bmp = ThroughTiffcp(bilevel, "-c packbits -B -r 2");
    ASSERT_EQ(bmp.PixelFormat(), TPixelFormat::pf1bit);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 21; ++x) {
            // Bits are packed most significant first; with photometric 0 a set bit is black, so
            // red is 0.
            const bool set = bilevel.Samples[std::size_t(y) * bilevel.RowSize() + std::size_t(x / 8)] & (0x80 >> (x % 8));
            ASSERT_EQ(bmp.Pixel(x, y).Red, set ? 0 : 255) << x << "," << y;
        }
}
