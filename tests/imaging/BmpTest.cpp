/*
 * Tests the Windows bitmap reader and writer. MakeBmp assembles a file from a 14-byte file header,
 * a 40-byte info header, optional masks or palette, and the pixel bytes, and LoadBMPFromMemory
 * decodes it. At reads each decoded pixel as blue, green, red. Damaged files must raise
 * EGraphicFormat and oversized ones EPictureTooLarge. The writer is checked for its header, a
 * round trip, agreement with Qt's BMP codec in both directions and identical bytes when saved to a
 * file.
 */
#include "PixelTestUtil.h"
#include "TempDir.h"
#include "imaging/bmp.h"
#include "imaging/gfx_basedef.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits little-endian at offset o; Put32 stores 32 bits as two such halves, low
// half first.
void Put16(Bytes& v, std::size_t o, std::uint32_t x)
{
    v[o] = std::uint8_t(x);
    v[o + 1] = std::uint8_t(x >> 8);
}
void Put32(Bytes& v, std::size_t o, std::uint32_t x)
{
    Put16(v, o, x & 0xFFFF);
    Put16(v, o + 2, x >> 16);
}

// A bitmap file with a 40-byte info header, the given extra bytes after the
// header (masks, palette) and the pixel bytes as written. The palette size
// is taken from the extra bytes unless given.
Bytes MakeBmp(int width, int height, int bits, std::uint32_t compression, const Bytes& extra, const Bytes& pixels,
              long colorsUsed = -1)
{
    // By default the colours-used field counts the 4-byte palette entries in extra for up to 8
    // bits, so 16 extra bytes give 4; an explicit value lets a test claim more colours than the
    // file holds.
    if (colorsUsed < 0)
        colorsUsed = bits <= 8 ? long(extra.size() / 4) : 0;
    Bytes f(54 + extra.size() + pixels.size());
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 10, std::uint32_t(54 + extra.size()));
    Put32(f, 14, 40);
    Put32(f, 18, std::uint32_t(width));
    // Negative sizes are stored in two's complement, so a negative height marks a top-down
    // picture.
    Put32(f, 22, std::uint32_t(height));
    Put16(f, 26, 1);
    Put16(f, 28, std::uint32_t(bits));
    Put32(f, 30, compression);
    Put32(f, 46, std::uint32_t(colorsUsed));
    std::copy(extra.begin(), extra.end(), f.begin() + 54);
    std::copy(pixels.begin(), pixels.end(), f.begin() + 54 + std::ptrdiff_t(extra.size()));
    Put32(f, 2, std::uint32_t(f.size()));
    return f;
}

// Each colour is given as blue, green, red and gets a zero fourth byte, the layout palette entries
// are stored in.
Bytes Palette(std::initializer_list<std::array<std::uint8_t, 3>> bgr)
{
    Bytes p;
    for (auto& c : bgr) {
        p.insert(p.end(), c.begin(), c.end());
        p.push_back(0);
    }
    return p;
}

using Px = std::array<int, 3>;
Px At(const TBitmap& b, int x, int y)
{
    // Reads the loader's 24-bit layout as blue, green, red, which is why kRed below is {0, 0,
    // 255}.
    const std::uint8_t* p = b.ScanLine(y) + x * 3;
    return {p[0], p[1], p[2]};
}

TBitmap Load(const Bytes& f)
{
    return LoadBMPFromMemory(f.data(), f.size());
}

const Px kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST(BmpRead, PalettedRowsBottomUpAndTopDown)
{
    const Bytes pal = Palette({{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}});
    // 3 x 2, rows padded to 4 bytes.
    const Bytes eight{0, 1, 2, 0, 3, 2, 1, 0};
    for (bool topDown : {false, true}) {
        // With index 0 red, 1 green, 2 blue and 3 white, the stored row 0 1 2 reads red, green,
        // blue and the row 3 2 1 reads white, blue, green.
        const TBitmap b = Load(MakeBmp(3, topDown ? -2 : 2, 8, 0, pal, eight, 4));
        ASSERT_EQ(b.Width(), 3);
        ASSERT_EQ(b.Height(), 2);
        EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
        // The row stored first is the bottom one unless the height is negative.
        const int first = topDown ? 0 : 1, second = 1 - first;
        EXPECT_EQ(At(b, 0, first), kRed);
        EXPECT_EQ(At(b, 2, first), kBlue);
        EXPECT_EQ(At(b, 0, second), kWhite);
        EXPECT_EQ(At(b, 2, second), kGreen);
    }
    // 4 bits: high nibble first; 1 bit: high bit first.
    const TBitmap four = Load(MakeBmp(3, 1, 4, 0, pal, {0x31, 0x20, 0, 0}));
    EXPECT_EQ(At(four, 0, 0), kWhite);
    EXPECT_EQ(At(four, 1, 0), kGreen);
    EXPECT_EQ(At(four, 2, 0), kBlue);
    // 0xA0 is 1010 0000, so pixels 0 and 2 are white; 0x40 is 0100 0000, so pixel 8 is black and
    // pixel 9 white.
    const TBitmap one = Load(MakeBmp(10, 1, 1, 0, Palette({{0, 0, 0}, {255, 255, 255}}), {0xA0, 0x40, 0, 0}));
    EXPECT_EQ(At(one, 0, 0), kWhite);
    EXPECT_EQ(At(one, 1, 0), kBlack);
    EXPECT_EQ(At(one, 2, 0), kWhite);
    EXPECT_EQ(At(one, 9, 0), kWhite);
    EXPECT_EQ(At(one, 8, 0), kBlack);
}

TEST(BmpRead, IndexBeyondAShortPaletteIsBlack)
{
    // One palette entry is declared; index 200 has none and must come out black instead of
    // failing.
    const TBitmap b = Load(MakeBmp(2, 1, 8, 0, Palette({{9, 9, 9}}), {0, 200, 0, 0}, 1));
    EXPECT_EQ(At(b, 0, 0), (Px{9, 9, 9}));
    EXPECT_EQ(At(b, 1, 0), kBlack);
}

TEST(BmpRead, SixteenAndThirtyTwoBitsWithAndWithoutMasks)
{
    // 5-5-5 default: red 0x7C00, green 0x03E0, blue 0x001F.
    const TBitmap b555 = Load(MakeBmp(2, 1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00}));
    // The first pixel's bytes read little-endian as 0x7C00, every red bit set, and the second's as
    // 0x001F, every blue bit set.
    EXPECT_EQ(At(b555, 0, 0), kRed);
    EXPECT_EQ(At(b555, 1, 0), kBlue);
    // 5-6-5 through bit fields; green 0x07E0 full, then half green (32 of 63).
    Bytes masks(12);
    Put32(masks, 0, 0xF800);
    Put32(masks, 4, 0x07E0);
    Put32(masks, 8, 0x001F);
    // Compression 3 takes the 12 mask bytes after the header; the second pixel reads 0x0400, a
    // green field of 32, which must scale to 130 (32/63 of 255 is about 129.5).
    const TBitmap b565 = Load(MakeBmp(2, 1, 16, 3, masks, {0xE0, 0x07, 0x00, 0x04}));
    EXPECT_EQ(At(b565, 0, 0), kGreen);
    EXPECT_EQ(At(b565, 1, 0), (Px{0, 130, 0}));
    // 32 bits: plain is blue, green, red, unused.
    const TBitmap b32 = Load(MakeBmp(1, 1, 32, 0, {}, {10, 20, 30, 99}));
    EXPECT_EQ(At(b32, 0, 0), (Px{10, 20, 30}));
    Bytes m32(12);
    Put32(m32, 0, 0x000000FF); // red in the low byte
    Put32(m32, 4, 0x0000FF00);
    Put32(m32, 8, 0x00FF0000);
    const TBitmap b32m = Load(MakeBmp(1, 1, 32, 3, m32, {10, 20, 30, 99}));
    // With red in the low byte, the stored 10, 20, 30 mean red 10 and blue 30, so the triple comes
    // out reversed.
    EXPECT_EQ(At(b32m, 0, 0), (Px{30, 20, 10}));
}

TEST(BmpRead, Rle8RunsLiteralsMovesAndEnds)
{
    const Bytes pal = Palette({{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}});
    // 6 x 3. Bottom row: run of 2 red, literal (green, blue, red) padded, one blue.
    // Middle row: move right 4 and up 1 to the top row, one green, end of bitmap.
    const Bytes rle{2, 1, 0, 3, 2, 3, 1, 0, 1, 3, 0, 0, 0, 2, 4, 1, 1, 2, 0, 1};
    // Compression 1 is RLE8: the pairs 2 1 and 1 3 are runs, 0 3 opens three literals followed by
    // one pad byte, 0 0 ends the line, 0 2 4 1 moves, and 0 1 ends the bitmap. Output row 2 is the
    // bottom row.
    const TBitmap b = Load(MakeBmp(6, 3, 8, 1, pal, rle));
    EXPECT_EQ(At(b, 0, 2), kRed);
    EXPECT_EQ(At(b, 1, 2), kRed);
    EXPECT_EQ(At(b, 2, 2), kGreen);
    EXPECT_EQ(At(b, 3, 2), kBlue);
    EXPECT_EQ(At(b, 4, 2), kRed);
    EXPECT_EQ(At(b, 5, 2), kBlue);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(At(b, x, 1), kBlack) << x; // skipped pixels keep index 0
    EXPECT_EQ(At(b, 4, 0), kGreen);
    EXPECT_EQ(At(b, 5, 0), kBlack);
}

TEST(BmpRead, RlePixelsThatTheDataSkipsTakeTheFirstPaletteColour)
{
    const Bytes pal = Palette({{10, 20, 30}, {0, 0, 255}});
    // 5 x 4: one red pixel at (1, 0) from the bottom, a move up two rows and
    // right one, another red pixel, then the end of the bitmap.
    const Bytes rle{0, 2, 1, 0, 1, 1, 0, 2, 1, 2, 1, 1, 0, 1};
    // Entry 0 is not black here: 0 2 1 0 moves right one, 1 1 sets red at x 1 on the bottom row (y
    // 3), and 0 2 1 2 moves right one and up two to x 3, y 1.
    const TBitmap b = Load(MakeBmp(5, 4, 8, 1, pal, rle));
    const Px background{10, 20, 30};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool red = (x == 1 && y == 3) || (x == 3 && y == 1);
            EXPECT_EQ(At(b, x, y), red ? kRed : background) << x << ", " << y;
        }
}

TEST(BmpRead, RleFilesTooSmallForTheirPictureAreRefusedBeforeAllocating)
{
    const Bytes pal = Palette({{0, 0, 0}, {255, 255, 255}});
    Bytes endAtOnce{0, 1};
    // 16 Mpx open from any data: the end marker alone leaves them blank.
    const TBitmap blank = Load(MakeBmp(4096, 4096, 8, 1, pal, endAtOnce));
    EXPECT_EQ(At(blank, 4095, 4095), kBlack);
    // A 1 KB file that claims 16384 x 16384, and one of 156 bytes claiming a very wide picture.
    Bytes kilobyte(1000, 0);
    // The 1000 bytes are 499 end-of-line pairs and a final end-of-bitmap pair.
    kilobyte[999] = 1;
    // Each message names the width and height from the header; the RLE4 file with only an end
    // marker is refused at 16384 x 4096, while the 4096 x 4096 one above loads.
    const std::pair<Bytes, std::string> refused[] = {
        {MakeBmp(16384, 16384, 8, 1, pal, kilobyte), "16384 x 16384"},
        {MakeBmp(14745603, 12, 8, 1, pal, {255, 1, 0, 1}), "14745603 x 12"},
        {MakeBmp(16384, 4096, 4, 2, pal, endAtOnce), "16384 x 4096"},
    };
    for (const auto& [file, size] : refused) {
        try {
            Load(file);
            ADD_FAILURE() << size << ": no error";
        } catch (const EGraphicFormat& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid Windows bitmap: the file is too small for a " + size
                                                 + " picture (truncated or damaged)");
        }
    }
}

TEST(BmpRead, Rle4Nibbles)
{
    const Bytes pal = Palette({{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}});
    // 6 x 1: a run of 3 alternating 1, 2, 1, then the literal pixels 3, 2, 1 in two bytes.
    const Bytes rle{3, 0x12, 0, 3, 0x32, 0x10, 0, 1};
    // Compression 2 is RLE4: 3 0x12 gives three pixels alternating the nibbles 1, 2, 1, then 0 3
    // packs the literals 3, 2, 1 into 0x32 and the high nibble of 0x10, which is two bytes and
    // needs no pad.
    const TBitmap b = Load(MakeBmp(6, 1, 4, 2, pal, rle));
    EXPECT_EQ(At(b, 0, 0), kRed);
    EXPECT_EQ(At(b, 1, 0), kGreen);
    EXPECT_EQ(At(b, 2, 0), kRed);
    EXPECT_EQ(At(b, 3, 0), kBlue);
    EXPECT_EQ(At(b, 4, 0), kGreen);
    EXPECT_EQ(At(b, 5, 0), kRed);
}

TEST(BmpRead, CoreHeaderWithThreeBytePalette)
{
    const Bytes rest{0, 0, 255, 255, 0, 0, 0x40, 0, 0, 0};
    // A 12-byte core header: width, height, planes and bits are 16-bit fields at 18, 20, 22 and
    // 24, and the pixels follow a two-entry palette of 3 bytes per entry.
    Bytes f(26 + rest.size());
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 10, 26 + 6);
    Put32(f, 14, 12);
    Put16(f, 18, 2);
    Put16(f, 20, 1);
    Put16(f, 22, 1);
    Put16(f, 24, 1);
    std::copy(rest.begin(), rest.end(), f.begin() + 26);
    // Entry 0 is red and entry 1 blue, and 0x40 is 0100 0000, so pixel 0 is red and pixel 1 blue.
    const TBitmap b = Load(f);
    EXPECT_EQ(At(b, 0, 0), kRed);
    EXPECT_EQ(At(b, 1, 0), kBlue);
}

TEST(BmpRead, DamagedAndHostileFilesAreRefusedClearly)
{
    const Bytes pal2 = Palette({{0, 0, 0}, {255, 255, 255}});
    struct Case {
        const char* what;
        Bytes file;
    };
    // The pixel offset is set to 5000 in a 70-byte file; the second copy is cut to 30 bytes,
    // inside the info header.
    Bytes badOffset = MakeBmp(2, 2, 24, 0, {}, Bytes(16));
    Put32(badOffset, 10, 5000);
    Bytes shortHeader = MakeBmp(2, 2, 24, 0, {}, Bytes(16));
    shortHeader.resize(30);
    // For example, 5 1 is a run of five in a four-pixel row, 0 2 1 9 moves up nine rows in a
    // two-row picture, and 4 1 0 0 2 leaves its last pair without a second byte.
    const Case cases[] = {
        {"not a bitmap", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty", {}},
        {"header cut short", shortHeader},
        {"pixels past the data", MakeBmp(100, 100, 24, 0, {}, Bytes(64))},
        {"zero width", MakeBmp(0, 5, 24, 0, {}, Bytes(64))},
        {"negative width", MakeBmp(-3, 5, 24, 0, {}, Bytes(64))},
        {"7 bits", MakeBmp(2, 2, 7, 0, {}, Bytes(64))},
        {"jpeg inside", MakeBmp(2, 2, 24, 4, {}, Bytes(64))},
        {"masks with 24 bits", MakeBmp(2, 2, 24, 3, Bytes(12), Bytes(64))},
        {"rle8 with 4 bits", MakeBmp(2, 2, 4, 1, pal2, {0, 1})},
        {"pixel offset past the end", badOffset},
        {"run past the row", MakeBmp(4, 2, 8, 1, pal2, {5, 1, 0, 1})},
        {"literal past the row", MakeBmp(4, 2, 8, 1, pal2, {0, 6, 1, 1, 1, 1, 1, 1, 0, 1})},
        {"move outside", MakeBmp(4, 2, 8, 1, pal2, {0, 2, 1, 9, 0, 1})},
        {"rows beyond the picture", MakeBmp(4, 1, 8, 1, pal2, {0, 0, 0, 0, 0, 0, 4, 1})},
        {"rle cut short", MakeBmp(4, 3, 8, 1, pal2, {4, 1, 0, 0, 2})},
        {"literal cut short", MakeBmp(8, 1, 8, 1, pal2, {0, 8, 1, 1})},
        {"top-down rle", MakeBmp(4, -2, 8, 1, pal2, {0, 1})},
        {"palette cut short", MakeBmp(2, 1, 8, 0, Bytes(10), {}, 256)},
    };
    for (const Case& c : cases) {
        try {
            Load(c.file);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EGraphicFormat& e) {
            EXPECT_FALSE(std::string(e.what()).empty()) << c.what;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": unexpected " << e.what();
        }
    }
}

TEST(BmpRead, EmbeddedJpegAndPngPicturesAreNamed)
{
    // Such files give 0 bits per pixel and hold a whole JPEG or PNG file.
    auto message = [](const Bytes& file) {
        try {
            Load(file);
        } catch (const EGraphicFormat& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    EXPECT_EQ(message(MakeBmp(2, 2, 0, 4, {}, {0xFF, 0xD8, 0xFF, 0xE0})),
              "Invalid Windows bitmap: the file contains an embedded JPEG picture, which is not supported");
    EXPECT_EQ(message(MakeBmp(2, 2, 0, 5, {}, {0x89, 'P', 'N', 'G'})),
              "Invalid Windows bitmap: the file contains an embedded PNG picture, which is not supported");
    // In an OS/2 2.x header method 4 is run-length coded 24-bit pixels.
    Bytes os2 = MakeBmp(2, 2, 24, 4, Bytes(24), Bytes(16));
    Put32(os2, 14, 64);
    EXPECT_EQ(message(os2), "Invalid Windows bitmap: compression method 4 with 24 bits per pixel is not supported");
}

TEST(BmpRead, HugeDimensionsAreRefusedBeforeAnyPixelMemory)
{
    // Ten billion pixels, a width of 2147483647 and a top-down height of -2147483647 must each
    // raise EPictureTooLarge rather than a format error, though each file holds only 64 pixel
    // bytes.
    for (auto [w, h] : {std::pair{100000, 100000}, std::pair{2147483647, 2}, std::pair{1, -2147483647}}) {
        const Bytes f = MakeBmp(w, h, 24, 0, {}, Bytes(64));
        EXPECT_THROW(Load(f), EPictureTooLarge) << w << "x" << h;
    }
}

TEST(BmpWrite, HeaderLayoutAndRoundTrip)
{
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{4, 5}, std::pair{101, 37}}) {
        const TBitmap src = RandomBitmap(w, h, unsigned(w * h));
        const Bytes f = EncodeBMP(src);
        // Rows are padded to four bytes: a width of 101 gives 303 bytes and a stride of 304.
        const std::size_t stride = ((w * 3 + 3) / 4) * 4;
        ASSERT_EQ(f.size(), 54 + stride * h);
        EXPECT_EQ(f[0], 'B');
        EXPECT_EQ(f[1], 'M');
        // One byte is enough for each of these fields, since every value is below 256.
        EXPECT_EQ(f[10], 54);
        EXPECT_EQ(f[14], 40);
        EXPECT_EQ(f[28], 24);
        EXPECT_EQ(f[30], 0);
        // Bottom-up: the first stored row is the picture's last.
        EXPECT_EQ(0, std::memcmp(f.data() + 54, src.ScanLine(h - 1), w * 3));
        EXPECT_TRUE(SamePixels(Load(f), src));
    }
}

TEST(BmpWrite, QtReadsWhatWeWriteAndWeReadWhatQtWrites)
{
    const TBitmap src = RandomBitmap(37, 11, 77);
    const Bytes f = EncodeBMP(src);
    QImage q;
    ASSERT_TRUE(q.loadFromData(f.data(), int(f.size()), "BMP"));
    ASSERT_EQ(q.width(), 37);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x) {
            const QRgb c = q.pixel(x, y);
            ASSERT_EQ((Px{qBlue(c), qGreen(c), qRed(c)}), At(src, x, y));
        }

    // Qt writes 8-bit paletted files for indexed pictures and 24-bit for others.
    QImage indexed(13, 7, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(9, 250, 7)});
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            indexed.setPixel(x, y, (x + y) % 3);
    for (const QImage& image : {indexed, indexed.convertToFormat(QImage::Format_RGB32)}) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "BMP"));
        const TBitmap b = LoadBMPFromMemory(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                const QRgb c = image.pixel(x, y);
                ASSERT_EQ((Px{qBlue(c), qGreen(c), qRed(c)}), At(b, x, y));
            }
    }
}

TEST(BmpFile, SavedFilesAreTheEncodersBytesForEveryRowPadding)
{
    TempDir dir;
    for (int width = 1; width <= 5; ++width) {
        // Widths 1 to 5 give 3 to 15 bytes per row, so the padding runs through 1, 2, 3, 0 and 1
        // bytes.
        TBitmap picture = RandomBitmap(width, 3, unsigned(width));
        if (width == 5)
            picture.SetPixelFormat(TPixelFormat::pf8bit); // converted on the way
        const std::string path = dir.File(std::to_string(width) + ".bmp");
        SaveBMPFile(path, picture);
        // The file must match EncodeBMP byte for byte, so for the 8-bit picture both must convert
        // it the same way.
        const Bytes expected = EncodeBMP(picture);
        EXPECT_EQ(ReadWholeFile(path), std::string(expected.begin(), expected.end())) << width;
    }
}

TEST(BmpFile, SaveIsAtomicAndLoadReportsMissingFiles)
{
    TempDir dir;
    const std::string path = dir.File("a.bmp");
    const TBitmap src = RandomBitmap(9, 4, 1);
    SaveBMPFile(path, src);
    EXPECT_TRUE(SamePixels(LoadBMPFile(path), src));
    EXPECT_THROW(LoadBMPFile(dir.File("missing.bmp")), EFileError);
    // A save into a missing folder raises EFileError, and the file saved earlier still loads with
    // its pixels.
    EXPECT_THROW(SaveBMPFile(dir.File("no/such/folder/b.bmp"), src), EFileError);
    EXPECT_TRUE(SamePixels(LoadBMPFile(path), src));
}

} // namespace
