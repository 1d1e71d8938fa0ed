/*
 * Tests the JPEG size text, WriteJPEGFile, and TJpegCalculation. TJpegCalculation encodes a
 * picture once, keeps the bytes and their size text, and writes those same bytes on Save until
 * Invalidate is called. It has two replaceable encoders. Primary is used first, and Fallback,
 * which by default goes through a temporary file, is used only when Primary throws
 * EInvalidGraphic. The fixture makes a temporary folder the home folder, and TmpJpgExists looks
 * there for tmp.jpg, which must never be left behind.
 */
#include "TempDir.h"
#include "imaging/JPEG_IO.h"
#include "imaging/JpegCalculation.h"
#include "imaging/jpeg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

TBitmap Picture(int width = 40, int height = 30)
{
    TBitmap bmp(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            bmp.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 5 + y * 3);
    return bmp;
}

std::vector<std::uint8_t> FileBytesOf(const std::string& path)
{
    const std::string s = ReadWholeFile(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

class JpegWriting : public ::testing::Test {
protected:
    TempDir dir_;
    ScopedHome home_{dir_.Folder()};

    bool TmpJpgExists() const { return std::filesystem::exists(dir_.File("tmp.jpg")); }
};

} // namespace

TEST(JpegSizeText, KilobytesUpToOneMegabyteThenMegabytes)
{
    struct Case {
        std::size_t bytes;
        const char* separator;
        const char* text;
    };
    // Kilobytes are 1024 bytes, so 1536 shows as 1.50 kB. Exactly 1048576 still shows as 1024.00
    // kB, one byte more switches to MB, and 5 * 1048576 + 524288 is 5.50 MB. The separator is
    // inserted exactly as given.
    for (const Case& c : {Case{0, ".", "0.00 kB"}, Case{1536, ".", "1.50 kB"}, Case{1536, ",", "1,50 kB"},
                          Case{1048576, ".", "1024.00 kB"}, Case{1048576, ",", "1024,00 kB"},
                          Case{1048577, ".", "1.00 MB"}, Case{1048577, ",", "1,00 MB"}, Case{5 * 1048576 + 524288, ",", "5,50 MB"}})
        EXPECT_EQ(FormatJpegSize(c.bytes, c.separator), c.text) << c.bytes;
}

TEST_F(JpegWriting, WriteJPEGFileWritesTwentyFourAndEightBitPictures)
{
    const TBitmap picture = Picture();
    ASSERT_TRUE(WriteJPEGFile(picture, dir_.File("a.jpg"), 90));
    const auto a = FileBytesOf(dir_.File("a.jpg"));
    const TBitmap back = DecodeJPEG(a.data(), a.size());
    EXPECT_EQ(back.Width(), 40);
    EXPECT_EQ(back.Height(), 30);

    TBitmap grey(8, 8, TPixelFormat::pf8bit);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            grey.ScanLine(y)[x] = 200;
    ASSERT_TRUE(WriteJPEGFile(grey, dir_.File("g.jpg"), 100));
    const auto g = FileBytesOf(dir_.File("g.jpg"));
    // Grey 200 in an 8-bit picture comes back close to 200 in each channel; the margin of 2 allows
    // for JPEG loss.
    const TRGBQuad p = DecodeJPEG(g.data(), g.size()).Pixel(3, 3);
    EXPECT_NEAR(p.Red, 200, 2);
    EXPECT_NEAR(p.Blue, 200, 2);
}

TEST_F(JpegWriting, WriteJPEGFileFailuresAreWriteErrors)
{
    // A 4-bit picture and a folder that does not exist: both only say the write failed.
    const TBitmap fourBit(8, 8, TPixelFormat::pf4bit);
    WriteWholeFile(dir_.File("old.jpg"), "old");
    // The first case writes over a file that already exists, so the check after the loop proves
    // that a failed write leaves that file untouched.
    for (const auto& [bitmap, path] : {std::pair{fourBit, dir_.File("old.jpg")}, std::pair{Picture(), dir_.File("missing/x.jpg")}}) {
        try {
            WriteJPEGFile(bitmap, path, 95);
            ADD_FAILURE() << "no error for " << path;
        } catch (const EFileError& e) {
            EXPECT_STREQ(e.what(), "Error writing JPEG to file");
        }
    }
    EXPECT_EQ(ReadWholeFile(dir_.File("old.jpg")), "old");
}

TEST_F(JpegWriting, CalculationMeasuresAndKeepsTheEncodedBytes)
{
    TJpegCalculation calc;
    calc.DecimalSeparator = ",";
    EXPECT_FALSE(calc.Calculated());
    // Before any calculation the size text is "unknown".
    EXPECT_EQ(calc.SizeText(), "unknown");

    const TBitmap picture = Picture();
    int encodes = 0;
    calc.Primary = [&](const TBitmap& p, int q) { ++encodes; return EncodeJPEG(p, q); };
    calc.Calculate(picture, 95);
    EXPECT_TRUE(calc.Calculated());
    // Comparing with a fresh encode relies on the encoder giving the same bytes for the same
    // picture and quality.
    EXPECT_EQ(calc.Result(), EncodeJPEG(picture, 95));
    EXPECT_EQ(calc.SizeText(), FormatJpegSize(calc.Result().size(), ","));
    EXPECT_NE(calc.SizeText().find(','), std::string::npos);

    // Saving after a calculation writes those bytes without encoding again.
    calc.Save(picture, 95, dir_.File("out.jpg"));
    EXPECT_EQ(encodes, 1);
    EXPECT_EQ(FileBytesOf(dir_.File("out.jpg")), calc.Result());

    // A moved slider invalidates: the save encodes once more, at the new quality.
    calc.Invalidate();
    // Invalidate sets the text back to "unknown" and makes the next Save encode again.
    EXPECT_EQ(calc.SizeText(), "unknown");
    calc.Save(picture, 10, dir_.File("out.jpg"));
    EXPECT_EQ(encodes, 2);
    EXPECT_EQ(FileBytesOf(dir_.File("out.jpg")), EncodeJPEG(picture, 10));
    EXPECT_FALSE(TmpJpgExists());
}

TEST_F(JpegWriting, InvalidGraphicSwitchesToTheTempFileWriter)
{
    TJpegCalculation calc;
    // Primary refuses, so Fallback, left at its default, must produce bytes that decode.
    calc.Primary = [](const TBitmap&, int) -> std::vector<std::uint8_t> { throw EInvalidGraphic("refused"); };
    const TBitmap picture = Picture();
    calc.Calculate(picture, 80);
    EXPECT_TRUE(calc.Calculated());
    ASSERT_FALSE(calc.Result().empty());
    const TBitmap back = DecodeJPEG(calc.Result().data(), calc.Result().size());
    EXPECT_EQ(back.Width(), 40);
    EXPECT_FALSE(TmpJpgExists());

    calc.Save(picture, 80, dir_.File("saved.jpg"));
    EXPECT_EQ(FileBytesOf(dir_.File("saved.jpg")), calc.Result());
}

TEST_F(JpegWriting, FailedFallbackKeepsThePreviousResultAndLeavesNoTempFile)
{
    TJpegCalculation calc;
    const TBitmap picture = Picture();
    calc.Calculate(picture, 95);
    const std::vector<std::uint8_t> previous = calc.Result();
    calc.Invalidate();

    // The temp file is written, then reading it back fails.
    calc.Primary = [](const TBitmap&, int) -> std::vector<std::uint8_t> { throw EInvalidGraphic("refused"); };
    bool readAttempted = false;
    // Replaces the default fallback with the temporary-file route, using a reader that checks the
    // file was written and then fails.
    calc.Fallback = [&](const TBitmap& p, int q) {
        return EncodeJPEGViaTempFile(p, q, [&](const std::string& path) -> std::vector<std::uint8_t> {
            readAttempted = std::filesystem::exists(path);
            throw EFileError("cannot read " + path);
        });
    };
    calc.DecimalSeparator = ".";
    EXPECT_THROW(calc.Calculate(picture, 50), EFileError);
    EXPECT_TRUE(readAttempted);
    EXPECT_FALSE(TmpJpgExists());
    // After a failed calculation the state is not calculated and the size text is "0.00 kB" rather
    // than "unknown", but the previous bytes are kept.
    EXPECT_FALSE(calc.Calculated());
    EXPECT_EQ(calc.SizeText(), "0.00 kB");
    EXPECT_EQ(calc.Result(), previous);

    // The save routine calculates again, fails again and writes nothing.
    EXPECT_THROW(calc.Save(picture, 50, dir_.File("never.jpg")), EFileError);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("never.jpg")));
}

TEST_F(JpegWriting, FallbackWriteErrorIsPassedOnAndOtherErrorsAreNotCaught)
{
    TJpegCalculation calc;
    calc.Primary = [](const TBitmap&, int) -> std::vector<std::uint8_t> { throw EInvalidGraphic("refused"); };
    // An empty picture cannot be written by the second writer either.
    try {
        // An empty bitmap: Primary refuses it, and the fallback's write fails and is passed on as
        // EFileError.
        calc.Calculate(TBitmap(), 95);
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_STREQ(e.what(), "Error writing JPEG to file");
    }
    EXPECT_FALSE(TmpJpgExists());
    // HasResult is false because this calculation never stored any bytes.
    EXPECT_FALSE(calc.HasResult());

    int fallbacks = 0;
    // Only EInvalidGraphic leads to the fallback. Any other error passes straight through, and the
    // fallback counter stays at 0.
    calc.Primary = [](const TBitmap&, int) -> std::vector<std::uint8_t> { throw std::runtime_error("disk on fire"); };
    calc.Fallback = [&](const TBitmap&, int) { ++fallbacks; return std::vector<std::uint8_t>(); };
    EXPECT_THROW(calc.Calculate(Picture(), 95), std::runtime_error);
    EXPECT_EQ(fallbacks, 0);
}
