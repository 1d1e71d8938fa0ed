// Labels made by zint, read back: one code, several, none.

#include "imaging/BarcodeReader.h"

#include "TempDir.h"
#include "imaging/PictureFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Runs command -v through the shell with its output discarded; exit status 0 means zint is on the
// path, and otherwise the zint tests skip.
bool ZintInstalled()
{
    return std::system("command -v zint >/dev/null 2>&1") == 0;
}

// A label of the given zint symbology (20 Code 128, 58 QR, 71 Data Matrix,
// 13 EAN-13) as a picture.
TBitmap Label(const TempDir& dir, int symbology, const std::string& text)
{
    // Putting the symbology in the name gives each label made in one test its own file.
    const std::string path = dir.File("label" + std::to_string(symbology) + ".bmp");
    const std::string command = "zint -b " + std::to_string(symbology) + " --scale=3 --filetype=BMP -o '" + path +
                                "' -d '" + text + "' >/dev/null 2>&1";
    // A failed zint run throws with the command, instead of going on to load a missing or stale
    // file.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("zint failed: " + command);
    return LoadPictureFile(path);
}

// The pictures side by side on white, as on a label with two codes.
TBitmap SideBySide(const TBitmap& a, const TBitmap& b)
{
    // Margin around and between the pictures: two 100-pixel-wide pictures give a 380-pixel-wide
    // result.
    const int gap = 60;
    TBitmap out(a.Width() + gap + b.Width() + 2 * gap, std::max(a.Height(), b.Height()) + 2 * gap);
    for (int y = 0; y < out.Height(); ++y)
        std::memset(out.ScanLine(y), 255, std::size_t(out.Width()) * 3);
    // Converted copies let the rows be copied byte for byte at three bytes per pixel.
    TBitmap a24 = a, b24 = b;
    a24.SetPixelFormat(TPixelFormat::pf24bit);
    b24.SetPixelFormat(TPixelFormat::pf24bit);
    for (int y = 0; y < a24.Height(); ++y)
        std::memcpy(out.ScanLine(y + gap) + 3 * gap, a24.ScanLine(y), std::size_t(a24.Width()) * 3);
    for (int y = 0; y < b24.Height(); ++y)
        std::memcpy(out.ScanLine(y + gap) + 3 * (2 * gap + a24.Width()), b24.ScanLine(y), std::size_t(b24.Width()) * 3);
    return out;
}

TEST(BarcodeReader, ReadsTheCodeOfALabel)
{
    if (!ZintInstalled())
        GTEST_SKIP() << "zint is not installed";
    TempDir dir;
    const struct {
        int Symbology;
        const char* Text;
        const char* Type;
    } cases[] = {
        {20, "NHM-E 004512", "CODE-128"},
        {58, "ZMB 12345", "QR-Code"},
        {13, "401234567890", "EAN-13"},
    };
    for (const auto& c : cases) {
        const TBitmap label = Label(dir, c.Symbology, c.Text); // 1 bit as zint writes it
        const std::vector<TBarcode> codes = ReadBarcodes(label);
        // ASSERT ends the test on a wrong count, so codes[0] is never read from an empty result.
        ASSERT_EQ(codes.size(), 1u) << c.Text;
        EXPECT_EQ(codes[0].Type, c.Type);
        // EAN-13 gains its check digit.
        EXPECT_EQ(codes[0].Text.rfind(c.Text, 0), 0u) << codes[0].Text;
    }
}

TEST(BarcodeReader, SeveralCodesComeLeftToRightEachOnce)
{
    if (!ZintInstalled())
        GTEST_SKIP() << "zint is not installed";
    TempDir dir;
    const TBitmap qr = Label(dir, 58, "ZMB 12345");
    const TBitmap code128 = Label(dir, 20, "NHM-E 004512");
    const std::vector<TBarcode> codes = ReadBarcodes(SideBySide(qr, code128));
    // The QR label is on the left, so it must come first.
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].Text, "ZMB 12345");
    EXPECT_EQ(codes[1].Text, "NHM-E 004512");
    // The same code twice gives one entry.
    EXPECT_EQ(ReadBarcodes(SideBySide(qr, qr)).size(), 1u);
}

TEST(BarcodeReader, NoCodeGivesNothing)
{
    TBitmap grey(200, 100);
    for (int y = 0; y < grey.Height(); ++y)
        for (int x = 0; x < grey.Width() * 3; ++x)
            grey.ScanLine(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
    // A byte gradient with no code in it and an empty bitmap both give an empty result.
    EXPECT_TRUE(ReadBarcodes(grey).empty());
    EXPECT_TRUE(ReadBarcodes(TBitmap()).empty());
}

} // namespace
