/*
 * Tests DecodeJPEG and EncodeJPEG against libjpeg and its command-line tools. Round trips check
 * the form of the encoder's output and that decoded pixels stay close to the input. Files made by
 * cjpeg and jpegtran cover progressive and greyscale input, and those tests are skipped when the
 * tools are absent. Helpers call libjpeg directly to make CMYK and progressive files and to decode
 * cut-short files the way plain libjpeg does, so the two results can be compared row by row. Other
 * tests patch the width and height in the frame header to check the size limit and the check of
 * file size against picture size, both of which must refuse the file before decoding.
 */
#include "TempDir.h"
#include "imaging/jpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace {

// A smooth picture with some detail, which JPEG keeps close at high quality.
TBitmap TestPicture(int width, int height)
{
    TBitmap bmp(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bmp.ScanLine(y) + x * 3;
            // Blue rises across each row and green down each column. The max(1, ...) keeps a width
            // or height of 1 from dividing by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + y) / 9.0));
        }
    return bmp;
}

double MeanDifference(const TBitmap& a, const TBitmap& b)
{
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < a.Width() * 3; ++i)
            sum += std::abs(int(a.ScanLine(y)[i]) - int(b.ScanLine(y)[i]));
    return sum / (double(a.Width()) * a.Height() * 3);
}

std::vector<std::uint8_t> Bytes(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

TBitmap DecodeBytes(const std::vector<std::uint8_t>& b)
{
    return DecodeJPEG(b.data(), b.size());
}

std::string DecodeError(const std::vector<std::uint8_t>& b)
{
    try {
        DecodeBytes(b);
    } catch (const EInvalidGraphic& e) {
        return e.what();
    }
    return "(no error)";
}

bool HasMarker(const std::vector<std::uint8_t>& b, std::uint8_t marker)
{
    // Looks for the two-byte marker anywhere in the data.
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker)
            return true;
    return false;
}

void WritePPM(const std::string& path, const TBitmap& bmp)
{
    // Binary PPM header: width, height, then the maximum sample value 255.
    std::string data = "P6\n" + std::to_string(bmp.Width()) + " " + std::to_string(bmp.Height()) + "\n255\n";
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            const std::uint8_t* p = bmp.ScanLine(y) + x * 3;
            // PPM stores red, green, blue, so the bitmap's blue-first bytes are written in reverse
            // order.
            data += static_cast<char>(p[2]);
            data += static_cast<char>(p[1]);
            data += static_cast<char>(p[0]);
        }
    WriteWholeFile(path, data);
}

} // namespace

TEST(JpegCodec, EncodesBaselineJfifThatDecodesBack)
{
    const TBitmap picture = TestPicture(67, 45);
    const auto jpeg = EncodeJPEG(picture, 95);
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // The 2-byte start marker is followed by the APP0 marker and its 2-byte length, so the JFIF
    // identifier sits at bytes 6 to 9.
    EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
    EXPECT_TRUE(HasMarker(jpeg, 0xC0));  // baseline frame
    EXPECT_FALSE(HasMarker(jpeg, 0xC2)); // never progressive

    const TBitmap back = DecodeBytes(jpeg);
    ASSERT_EQ(back.Width(), 67);
    ASSERT_EQ(back.Height(), 45);
    EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf24bit);
    // At quality 95 the average error must stay under 3 levels per byte.
    EXPECT_LT(MeanDifference(picture, back), 3.0);
}

TEST(JpegCodec, QualityControlsSizeAndOtherFormatsAreConverted)
{
    const TBitmap picture = TestPicture(120, 80);
    const auto low = EncodeJPEG(picture, 10);
    const auto high = EncodeJPEG(picture, 100);
    EXPECT_LT(low.size(), high.size());

    TBitmap grey = picture;
    // Converted to an 8-bit copy, which the encoder must accept and convert back.
    grey.SetPixelFormat(TPixelFormat::pf8bit);
    const TBitmap back = DecodeBytes(EncodeJPEG(grey, 90));
    EXPECT_EQ(back.Width(), 120);
}

TEST(JpegCodec, EncodingAnEmptyPictureIsAnInvalidGraphic)
{
    EXPECT_THROW(EncodeJPEG(TBitmap(), 95), EInvalidGraphic);
}

class JpegFromTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shell command returns non-zero when either tool is missing, and the test is then
        // skipped instead of failing.
        if (std::system("command -v cjpeg > /dev/null 2>&1 && command -v jpegtran > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "cjpeg/jpegtran (libjpeg-turbo-progs) are not installed";
        picture_ = TestPicture(61, 37);
        WritePPM(dir_.File("in.ppm"), picture_);
    }

    std::vector<std::uint8_t> Run(const std::string& command)
    {
        const std::string out = dir_.File("out.jpg");
        // Every Run writes to the same out.jpg, overwriting the last one; the paths are
        // single-quoted for the shell.
        const std::string full = command + " > '" + out + "'";
        EXPECT_EQ(std::system(full.c_str()), 0) << full;
        return Bytes(ReadWholeFile(out));
    }

    std::string In() const { return "'" + dir_.File("in.ppm") + "'"; }

    TempDir dir_;
    TBitmap picture_;
};

TEST_F(JpegFromTools, BaselineProgressiveAndGreyscaleDecode)
{
    const auto baseline = Run("cjpeg -quality 95 " + In());
    const auto progressive = Run("cjpeg -quality 95 -progressive " + In());
    // Saved to its own file because the next Run overwrites out.jpg.
    WriteWholeFile(dir_.File("base.jpg"), std::string(baseline.begin(), baseline.end()));
    const auto transcoded = Run("jpegtran -progressive -optimize '" + dir_.File("base.jpg") + "'");
    const auto greyscale = Run("cjpeg -quality 95 -grayscale " + In());
    ASSERT_TRUE(HasMarker(progressive, 0xC2));

    for (const auto* data : {&baseline, &progressive, &transcoded}) {
        const TBitmap bmp = DecodeBytes(*data);
        ASSERT_EQ(bmp.Width(), 61);
        ASSERT_EQ(bmp.Height(), 37);
        EXPECT_LT(MeanDifference(picture_, bmp), 3.0);
    }
    // The lossless transcode decodes to exactly the same pixels.
    const TBitmap a = DecodeBytes(baseline), b = DecodeBytes(transcoded);
    EXPECT_TRUE(std::equal(a.Bits(), a.Bits() + a.ImageSize(), b.Bits()));

    const TBitmap grey = DecodeBytes(greyscale);
    // Greyscale input still decodes to 24-bit, with the three channels of each pixel equal.
    ASSERT_EQ(grey.PixelFormat(), TPixelFormat::pf24bit);
    for (int y = 0; y < grey.Height(); ++y)
        for (int x = 0; x < grey.Width(); ++x) {
            const std::uint8_t* p = grey.ScanLine(y) + x * 3;
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
        }
}

TEST_F(JpegFromTools, ProgressiveCoefficientsCountAgainstTheLimit)
{
    // 18000 x 18000 pixels fit in the limit as a bitmap, but a progressive
    // 4:4:4 picture keeps twice that in coefficients while decoding.
    std::vector<std::uint8_t> jpeg = Run("cjpeg -quality 90 -sample 1x1 -progressive " + In());
    bool patched = false;
    // Patches the first SOF2 header. After the marker come a 2-byte length and a 1-byte precision,
    // so bytes 5 and 6 hold the height and bytes 7 and 8 the width.
    for (std::size_t i = 0; i + 8 < jpeg.size() && !patched; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
            jpeg[i + 5] = 0x46; // 18000 = 0x4650
            jpeg[i + 6] = 0x50;
            jpeg[i + 7] = 0x46;
            jpeg[i + 8] = 0x50;
            patched = true;
        }
    ASSERT_TRUE(patched);
    // The file itself is small, so only the claimed size can cause the refusal.
    EXPECT_THROW(DecodeBytes(jpeg), EPictureTooLarge);
}

TEST(JpegCodec, AdobeCmykDecodesToRgb)
{
    // Adobe stores CMYK inverted; this pixel is pure magenta ink.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer with malloc, so it is copied and then freed with
    // std::free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // Keeps CMYK as the stored colour space instead of letting libjpeg convert it.
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(16 * 4);
    for (int x = 0; x < 16; ++x) {
        // The values are stored inverted, so 255 means no ink and 0 full ink.
        row[x * 4 + 0] = 255; // no cyan
        row[x * 4 + 1] = 0;   // full magenta
        row[x * 4 + 2] = 255; // no yellow
        row[x * 4 + 3] = 255; // no black
    }
    // The same row is written for all 16 rows.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);

    const TBitmap bmp = DecodeBytes(jpeg);
    const TRGBQuad p = bmp.Pixel(8, 8);
    // Magenta ink alone gives high red and blue and low green; the margins allow for JPEG loss.
    EXPECT_GE(p.Red, 250);
    EXPECT_LE(p.Green, 5);
    EXPECT_GE(p.Blue, 250);
}

TEST(JpegCodec, DamagedDataGivesClearErrors)
{
    const auto good = EncodeJPEG(TestPicture(64, 64), 90);

    EXPECT_EQ(DecodeError({}), "JPEG: the file is empty");
    // The message names the first two bytes of the data.
    EXPECT_EQ(DecodeError(Bytes("this is no picture at all")), "JPEG: Not a JPEG file: starts with 0x74 0x68");

    // Only the headers.
    const std::vector<std::uint8_t> headers(good.begin(), good.begin() + 20);
    // Only checks that some error is reported.
    EXPECT_NE(DecodeError(headers), "(no error)");

    // A broken frame header: zero components.
    std::vector<std::uint8_t> broken = good;
    for (std::size_t i = 0; i + 9 < broken.size(); ++i)
        if (broken[i] == 0xFF && broken[i + 1] == 0xC0) {
            // Byte 9 is the component count, which follows the precision, height and width.
            broken[i + 9] = 0;
            break;
        }
    EXPECT_NE(DecodeError(broken), "(no error)");
}

// libjpeg on its own, as djpeg runs it: warnings are shown and decoding goes on.
TBitmap DecodeAsLibjpegDoes(const std::vector<std::uint8_t>& b)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    // Warnings are silenced. Fatal errors still go to jpeg_std_error's default handler.
    jerr.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&cinfo);
    // When the data runs out early, libjpeg's memory source gives a warning and supplies an end
    // marker, so decoding goes on and the rest of the picture is filled in.
    jpeg_mem_src(&cinfo, b.data(), static_cast<unsigned long>(b.size()));
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg-turbo's BGR output writes rows straight into the 24-bit bitmap.
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    TBitmap out(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.ScanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

std::vector<std::uint8_t> EncodeWithLibjpeg(const TBitmap& picture, bool progressive)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.Width());
    cinfo.image_height = static_cast<JDIMENSION>(picture.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const row pointers but only reads from them.
        JSAMPROW row = const_cast<JSAMPROW>(picture.ScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// Writes width and height into the frame header.
void ClaimSize(std::vector<std::uint8_t>& jpeg, unsigned width, unsigned height)
{
    // Patches the first SOF0 or SOF2 header, with the same byte layout as the frame header above.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return;
        }
    ADD_FAILURE() << "no frame header";
}

TEST(JpegCodec, AFileCutShortOpensAsLibjpegShowsIt)
{
    for (const bool progressive : {false, true}) {
        const auto whole = EncodeWithLibjpeg(TestPicture(320, 240), progressive);
        // Keeps half of the file, then one fifth of it.
        for (const std::size_t keep : {whole.size() / 2, whole.size() / 5}) {
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(keep));
            const TBitmap ours = DecodeBytes(cut);
            const TBitmap reference = DecodeAsLibjpegDoes(cut);
            ASSERT_EQ(ours.Width(), 320);
            ASSERT_EQ(ours.Height(), 240);
            for (int y = 0; y < 240; ++y)
                ASSERT_EQ(std::memcmp(ours.ScanLine(y), reference.ScanLine(y), 320 * 3), 0)
                    << (progressive ? "progressive" : "baseline") << ", " << keep << " bytes, row " << y;
            if (!progressive) {
                // Where the data ends the picture is grey.
                EXPECT_EQ(ours.Pixel(319, 239), (TRGBQuad{128, 128, 128, 0})) << keep;
            }
        }
    }
}

TEST(JpegCodec, AFileTooSmallForThePictureItClaimsIsRefused)
{
    struct Case {
        bool progressive;
        unsigned width, height;
        const char* message; // nullptr: opens
    };
    // 4096 x 4096 is 16777216 pixels. 5000 x 5000 is 25000000 pixels, which needs about 24414
    // bytes, far more than a 16 x 16 file holds.
    const Case cases[] = {
        // 16 Mpx open from any file that has the headers.
        {false, 4096, 4096, nullptr},
        {true, 4096, 4096, nullptr},
        // Beyond that a file needs a byte for every 1024 pixels.
        {false, 5000, 5000, "JPEG: the file is too small for a 5000 x 5000 picture (truncated or damaged)"},
        {true, 3853, 38419, "JPEG: the file is too small for a 3853 x 38419 picture (truncated or damaged)"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> jpeg = EncodeWithLibjpeg(TestPicture(16, 16), c.progressive);
        ClaimSize(jpeg, c.width, c.height);
        const std::string outcome = DecodeError(jpeg);
        EXPECT_EQ(outcome, c.message ? c.message : "(no error)") << c.width << " x " << c.height;
    }

    // A real picture of that size opens when only part of it is there.
    TBitmap big(5000, 5000);
    for (int y = 0; y < 5000; ++y)
        std::memset(big.ScanLine(y), (y / 40) & 255, 5000 * 3);
    const auto whole = EncodeWithLibjpeg(big, false);
    // 5000 * 5000 / 1024 = 24414 bytes, plus 100, is just over the required minimum and still less
    // than the whole file.
    const std::size_t keep = 5000 * 5000 / 1024 + 100;
    ASSERT_LT(keep, whole.size());
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(keep));
    EXPECT_EQ(DecodeError(cut), "(no error)");
}

TEST(JpegCodec, OversizedPictureIsRefusedBeforeAllocating)
{
    // Claim 60000 x 60000 pixels in the frame header of a tiny file.
    std::vector<std::uint8_t> jpeg = EncodeJPEG(TestPicture(16, 16), 90);
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // 0xEA60 is 60000, written as both height and width.
            jpeg[i + 5] = 0xEA;
            jpeg[i + 6] = 0x60;
            jpeg[i + 7] = 0xEA;
            jpeg[i + 8] = 0x60;
            break;
        }
    try {
        DecodeBytes(jpeg);
        FAIL() << "no error";
    } catch (const EPictureTooLarge& e) {
        EXPECT_STREQ(e.what(), "Picture too large (60000 x 60000 pixels)");
    }
}
