/*
 * Tests how picture files and captured bytes are turned into bitmaps. LoadPictureFile picks the
 * JPEG, TIFF or BMP decoder from the extension in any letter case and maps each failure to its own
 * exception: EGraphicFormat for an unsupported type or a refused picture, EInvalidGraphic when the
 * JPEG decoder rejects the bytes, and EFileError for files that are missing, are folders or are
 * too large. DecodeCapturedPicture chooses its decoder from the leading bytes instead. TFileView
 * gives the bytes of a whole file, and a file that shrinks while it is read shows zeros and a
 * failure flag rather than stopping the program.
 */
#include "TiffFixture.h"

#include "TempDir.h"
#include "imaging/FileBytes.h"
#include "imaging/PictureFiles.h"
#include "imaging/bmp.h"
#include "imaging/jpeg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Blue rises with x, green with y and red stays 90, so every pixel of the 24 x 16 picture is
// distinct enough to catch a decoder that shuffles pixels.
TBitmap ColourPicture()
{
    TBitmap bmp(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            std::uint8_t* p = bmp.ScanLine(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(x * 10);
            p[1] = static_cast<std::uint8_t>(y * 15);
            p[2] = 90;
        }
    return bmp;
}

std::string GreyTiff()
{
    // Samples are row by row, 4 per row, so sample 7 (value 1) is the pixel at (3, 1).
    fixture::Picture p;
    p.Width = 4;
    p.Height = 2;
    p.Samples = {0, 50, 100, 150, 200, 250, 255, 1};
    return fixture::Build(p);
}

} // namespace

TEST(PictureFiles, DecoderFollowsTheExtensionInAnyCase)
{
    TempDir dir;
    const auto jpeg = EncodePictureAsJPEG(ColourPicture(), 95);
    const std::string jpegBytes(jpeg.begin(), jpeg.end());
    for (const char* name : {"a.jpg", "b.JPG", "c.jpeg", "d.JpEg"}) {
        WriteWholeFile(dir.File(name), jpegBytes);
        const TBitmap bmp = LoadPictureFile(dir.File(name));
        EXPECT_EQ(bmp.Width(), 24) << name;
        EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit) << name;
    }
    for (const char* name : {"a.tif", "b.TIFF", "c.Tif"}) {
        WriteWholeFile(dir.File(name), GreyTiff());
        const TBitmap bmp = LoadPictureFile(dir.File(name));
        ASSERT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit) << name;
        // A grey TIFF still loads as 24-bit, with its sample copied into all three colours.
        EXPECT_EQ(bmp.Pixel(1, 0), (TRGBQuad{50, 50, 50, 0})) << name;
        EXPECT_EQ(bmp.Pixel(3, 1), (TRGBQuad{1, 1, 1, 0})) << name;
    }
    EXPECT_TRUE(IsPictureFileName("x/y.TIFF"));
    // Only the file name's own extension counts; a folder called x.tif does not make the path a
    // picture.
    EXPECT_FALSE(IsPictureFileName("x.tif/y"));
}

TEST(PictureFiles, WrongExtensionOrContentIsAnError)
{
    TempDir dir;
    WriteWholeFile(dir.File("p.png"), "\x89PNG");
    EXPECT_THROW(LoadPictureFile(dir.File("p.png")), EGraphicFormat);
    EXPECT_THROW(LoadPictureFile(dir.File("noextension")), EGraphicFormat);
    // The extension decides: a TIFF named .jpg goes to the JPEG decoder.
    WriteWholeFile(dir.File("t.jpg"), GreyTiff());
    // The JPEG decoder fails on the TIFF bytes with EInvalidGraphic, not with the EGraphicFormat
    // of an unknown extension.
    EXPECT_THROW(LoadPictureFile(dir.File("t.jpg")), EInvalidGraphic);
    EXPECT_THROW(LoadPictureFile(dir.File("missing.jpg")), EFileError);
    try {
        LoadPictureFile(dir.File("p.png"));
    } catch (const EGraphicFormat& e) {
        // rfind at position 0 checks that the message begins with this text.
        EXPECT_EQ(std::string(e.what()).rfind("Unsupported file type", 0), 0u);
    }
}

TEST(PictureFiles, CapturedDataIsTiffByItsFirstBytes)
{
    const std::string tiff = GreyTiff();
    // No extension here: the first bytes are enough to send the data to the TIFF decoder.
    const TBitmap a = DecodeCapturedPicture(reinterpret_cast<const std::uint8_t*>(tiff.data()), tiff.size());
    EXPECT_EQ(a.Pixel(2, 0).Red, 100);
    EXPECT_EQ(a.PixelFormat(), TPixelFormat::pf24bit);

    const auto jpeg = EncodePictureAsJPEG(ColourPicture(), 90);
    EXPECT_EQ(DecodeCapturedPicture(jpeg.data(), jpeg.size()).Height(), 16);

    // Text that begins like a big-endian TIFF but holds nothing else is refused as a format error.
    const std::string junk = "MM garbage";
    EXPECT_THROW(DecodeCapturedPicture(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()), EGraphicFormat);
}

TEST(PictureFiles, BitmapFilesLoadThroughTheBmpReader)
{
    TempDir dir;
    const TBitmap picture = ColourPicture();
    const auto bmp = EncodeBMP(picture);
    for (const char* name : {"a.bmp", "b.BMP"}) {
        WriteWholeFile(dir.File(name), std::string(bmp.begin(), bmp.end()));
        const TBitmap back = LoadPictureFile(dir.File(name));
        ASSERT_EQ(back.ImageSize(), picture.ImageSize()) << name;
        // The bitmap round trip keeps every byte, padding included, as ImageSize covers the whole
        // pixel buffer.
        EXPECT_TRUE(std::equal(back.Bits(), back.Bits() + back.ImageSize(), picture.Bits())) << name;
    }
    // A "BM" signature alone is not enough; the rest of the header must hold up.
    WriteWholeFile(dir.File("bad.bmp"), "BM not really");
    EXPECT_THROW(LoadPictureFile(dir.File("bad.bmp")), EGraphicFormat);
}

TEST(PictureFiles, FileBytesRefuseFoldersAndOversizedFiles)
{
    TempDir dir;
    WriteWholeFile(dir.File("twenty"), std::string(20, 'x'));
    // The second argument is a byte limit: a 20-byte file passes with 20 and throws with 19.
    EXPECT_EQ(ReadFileBytes(dir.File("twenty"), 20).size(), 20u);
    EXPECT_THROW(ReadFileBytes(dir.File("twenty"), 19), EFileError);
    EXPECT_THROW(ReadFileBytes(dir.Folder()), EFileError);
    std::filesystem::create_directory(dir.File("folder.tif"));
    // A folder whose name ends in .tif passes the extension check but fails as a file, not as a
    // format.
    EXPECT_THROW(LoadPictureFile(dir.File("folder.tif")), EFileError);
}

TEST(PictureFiles, HostileFilesAreRefusedWithTheirReason)
{
    TempDir dir;
    // A kilobyte of run-length bitmap claiming 16384 x 16384 pixels (768 MB).
    std::string rle(1024, '\0');
    // Writes v at offset o as four little-endian bytes, the byte order of a Windows bitmap header.
    auto put32 = [&](std::size_t o, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            rle[o + std::size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    rle[0] = 'B';
    rle[1] = 'M';
    // The pixel data begins after the 14-byte file header, the 40-byte info header and two 4-byte
    // palette entries.
    put32(10, 54 + 8);
    put32(14, 40);
    // Width and height at offsets 18 and 22; planes at 26, 8 bits per pixel at 28 and the
    // compression at 30.
    put32(18, 16384);
    put32(22, 16384);
    rle[26] = 1;
    rle[28] = 8;
    put32(30, 1);  // RLE8
    put32(46, 2);  // two palette entries
    rle[1023] = 1; // end of bitmap
    WriteWholeFile(dir.File("huge.bmp"), rle);
    // A TIFF 70000 pixels wide.
    fixture::Picture wide;
    wide.Width = 70000;
    wide.Height = 1;
    wide.Samples = fixture::Bytes(70000, 9);
    WriteWholeFile(dir.File("wide.tif"), fixture::Build(wide));

    // The expected messages are compared whole, so they must match the readers' text character for
    // character.
    const std::pair<const char*, const char*> cases[] = {
        {"huge.bmp", "Invalid Windows bitmap: the file is too small for a 16384 x 16384 picture (truncated or damaged)"},
        {"wide.tif", "TIFF: Illegal image dimensions"},
    };
    for (const auto& [name, message] : cases) {
        try {
            LoadPictureFile(dir.File(name));
            // Reached only when loading does not throw, which is itself a failure.
            ADD_FAILURE() << name << ": no error";
        } catch (const EGraphicFormat& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(PictureFiles, AFileViewSeesTheWholeFile)
{
    TempDir dir;
    // Byte i holds i * 7 modulo 256, so a view that reads from a wrong offset shows other bytes.
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    WriteWholeFile(dir.File("a.bin"), bytes);
    WriteWholeFile(dir.File("empty.bin"), "");
    const TFileView view(dir.File("a.bin"));
    ASSERT_EQ(view.Size(), bytes.size());
    EXPECT_TRUE(std::equal(view.Data(), view.Data() + view.Size(), reinterpret_cast<const std::uint8_t*>(bytes.data())));
    EXPECT_EQ(TFileView(dir.File("empty.bin")).Size(), 0u);
    // As with ReadFileBytes, the second argument is a size limit, and a 300000-byte file exceeds
    // 1000.
    EXPECT_THROW(TFileView(dir.File("a.bin"), 1000), EFileError);
    EXPECT_THROW(TFileView(dir.File("missing.bin")), EFileError);
    EXPECT_THROW(TFileView(dir.Folder()), EFileError);
}

TEST(PictureFiles, AFileThatShrinksWhileItIsReadGivesZerosAndAnError)
{
    TempDir dir;
    const std::string bytes(3 * 65536, 'k');
    WriteWholeFile(dir.File("a.tif"), bytes);
    const TFileView view(dir.File("a.tif"));
    ASSERT_EQ(view.Size(), bytes.size());
    EXPECT_FALSE(view.Failed());
    // The file is cut to 1000 bytes while the view is still open.
    ASSERT_EQ(truncate(dir.File("a.tif").c_str(), 1000), 0);
    EXPECT_EQ(view.Data()[500], 'k');
    // Offset 100000 is past the new end: the view reads a zero and records the failure instead of
    // crashing.
    EXPECT_EQ(view.Data()[100000], 0); // where the program would have stopped with a bus error
    EXPECT_TRUE(view.Failed());
    EXPECT_THROW(view.CheckIntact(), EFileError);

    // The loaders report the file, not what a decoder made of the zeros.
    WriteWholeFile(dir.File("b.tif"), bytes);
    const TFileView second(dir.File("b.tif"));
    // This decoder truncates the file under the view and then, finding a zero where data was,
    // throws a format error as a real decoder might.
    auto decode = [&] {
        if (truncate(dir.File("b.tif").c_str(), 10) != 0 || second.Data()[150000] == 0)
            throw EGraphicFormat("TIFF: Unsupported version");
        return 0;
    };
    try {
        // Because the view has failed, DecodeFileView reports the file as changed or unreadable
        // instead of passing on the decoder's format error.
        DecodeFileView(second, decode);
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("changed or could not be read"), std::string::npos) << e.what();
    }
}
