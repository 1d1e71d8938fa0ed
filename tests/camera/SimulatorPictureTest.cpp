/*
 * Tests that the simulator's captures are real pictures: JPEGs are decoded in-process with libjpeg
 * and checked for size, then checked with the external djpeg and exiv2 tools, and TIFFs are
 * checked with tiffinfo. The picture statistics are also checked to move with exposure bias, white
 * balance, focus and zoom. TDecoded holds the decoded RGB bytes and derives its statistics from
 * them; DecodeJpeg fills it from the camera's PictureStream after Download. SetUpCamera configures
 * the simulator and then replaces any previous TTarnDLL with a newly connected one. Shoot builds
 * on it with SQ2 resolution and a settings callback applied before the capture. Tests that need an
 * external tool skip when HaveTool does not find it.
 */
#include "SimControl.h"
#include "TempDir.h"

#include "camera/TarnDLL.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <sys/wait.h>

using ::testing::HasSubstr;

namespace {

// Rgb is packed three bytes per pixel, row after row, and holds Width * Height * 3 bytes as
// DecodeJpeg sizes it.
struct TDecoded {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb;

    std::array<double, 3> Mean() const
    {
        std::array<double, 3> sum{};
        // Byte i belongs to channel i % 3, so sum ends up holding the red, green and blue totals,
        // each divided below by the pixel count.
        for (std::size_t i = 0; i < Rgb.size(); ++i)
            sum[i % 3] += Rgb[i];
        for (auto& s : sum)
            s /= double(Rgb.size() / 3);
        return sum;
    }
    double Luminance() const
    {
        const auto m = Mean();
        // Rec. 601 luma weights, so the green mean counts most.
        return 0.299 * m[0] + 0.587 * m[1] + 0.114 * m[2];
    }
    // Mean difference between neighbours: falls when the picture blurs.
    double Sharpness() const
    {
        double sum = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 1; x < Width; ++x) {
                // The +1 picks the green byte; i - 3 is the same byte of the pixel to the left,
                // giving Width - 1 neighbour pairs per row.
                const std::size_t i = (static_cast<std::size_t>(y) * Width + x) * 3 + 1;
                sum += std::abs(int(Rgb[i]) - int(Rgb[i - 3]));
            }
        return sum / (double(Width - 1) * Height);
    }
    // Share of pixels clearly darker than the bare slide.
    double Covered() const
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < Rgb.size(); i += 3)
            n += (Rgb[i] + Rgb[i + 1] + Rgb[i + 2]) < 3 * 190;
        return double(n) / double(Rgb.size() / 3);
    }
};

TDecoded DecodeJpeg(const TMemoryStream& stream)
{
    TDecoded out;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.Memory(), static_cast<unsigned long>(stream.Size()));
    jpeg_read_header(&cinfo, TRUE);
    // Asks libjpeg for RGB output whatever the stored colour space, so Rgb keeps three bytes per
    // pixel.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.Width = static_cast<int>(cinfo.output_width);
    out.Height = static_cast<int>(cinfo.output_height);
    out.Rgb.resize(static_cast<std::size_t>(out.Width) * out.Height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Points libjpeg straight at the current scanline's place in out.Rgb, one row per call, so
        // no copy is needed.
        JSAMPROW row = out.Rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * out.Width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

bool HaveTool(const std::string& tool)
{
    // `command -v` exits 0 only when the shell finds the tool.
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command; returns its exit status and standard output (with errors).
std::pair<int, std::string> RunCommand(const std::string& command)
{
    std::string output;
    // Appending 2>&1 folds the tool's error messages into the returned output, which is what the
    // tests print on failure.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {-1, output};
    char buffer[4096];
    // Reads until fread returns 0 at end of output.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    // A command ended by a signal is reported as -1, the same as a failed popen.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class SimulatorPicture : public ::testing::Test {
protected:
    void SetUpCamera(const std::string& settings)
    {
        sim.Configure(settings);
        tarn = std::make_unique<TTarnDLL>(TSimControl::LibraryPath());
        tarn->Connect();
    }

    // Takes a picture with the given settings applied to an otherwise fresh camera.
    TDecoded Shoot(const std::function<void(TTarnDLL&)>& settings)
    {
        SetUpCamera("type=0");
        // SQ2 is 640x480 on type 0, as SizesGrowWithTheQuality shows.
        tarn->SetPropResolution(5); // SQ2: small and quick
        settings(*tarn);
        tarn->Capture(0);
        tarn->Download(-1);
        return DecodeJpeg(tarn->PictureStream);
    }

    std::string Save(const std::string& name)
    {
        const std::string path = dir.File(name);
        // Writes the downloaded bytes unchanged to a file in the temporary folder so the external
        // tools can open them.
        WriteWholeFile(path, std::string(reinterpret_cast<const char*>(tarn->PictureStream.Memory()),
                                         tarn->PictureStream.Size()));
        return path;
    }

    TempDir dir;
    ScopedHome home{dir.Folder()};
    TSimControl sim;
    std::unique_ptr<TTarnDLL> tarn;
};

} // namespace

TEST_F(SimulatorPicture, JpegCaptureOpensWithDjpegAndCarriesExif)
{
    SetUpCamera("type=3");
    tarn->SetPropResolution(9); // HQ of type 3
    tarn->SetPropIsoSpeed(3);
    tarn->SetPropFlash(1);
    tarn->SetPropWhiteBalance(2);
    tarn->SetPropExpoBias(-13);
    tarn->SetPropMetering(3);
    tarn->SetPropOpticalZoom(142);
    tarn->Capture(0);
    tarn->Download(-1);
    // A freshly configured camera numbers its first picture 00001.
    EXPECT_EQ(tarn->PictureFileName, "SIM00001.JPG");
    const std::string file = Save("capture.jpg");

    const TDecoded picture = DecodeJpeg(tarn->PictureStream);
    EXPECT_EQ(picture.Width, 2272);
    EXPECT_EQ(picture.Height, 1704);

    if (!HaveTool("djpeg") || !HaveTool("exiv2"))
        GTEST_SKIP() << "djpeg or exiv2 is not installed (packages libjpeg-turbo-progs, exiv2)";
    // The path is single-quoted for the shell that popen runs.
    const auto [djpegStatus, djpegOutput] = RunCommand("djpeg -outfile /dev/null '" + file + "'");
    EXPECT_EQ(djpegStatus, 0) << djpegOutput;
    // djpeg's warnings arrive through the merged error stream, so empty output means it decoded
    // without complaint.
    EXPECT_EQ(djpegOutput, "");

    const auto [status, listing] = RunCommand("exiv2 -q -Pkv '" + file + "'");
    ASSERT_EQ(status, 0) << listing;
    std::map<std::string, std::string> tags;
    std::istringstream lines(listing);
    // With -Pkv each line is a key and then a value; the key is read up to whitespace and the rest
    // of the line becomes the value.
    for (std::string key, value; lines >> key && std::getline(lines >> std::ws, value);)
        tags[key] = value;
    // tags[] inserts an empty value for a missing key, so an absent tag fails here.
    for (const char* present : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Image.DateTime",
                                "Exif.Photo.DateTimeOriginal", "Exif.Photo.ExposureTime", "Exif.Photo.FNumber"})
        EXPECT_FALSE(tags[present].empty()) << present;
    // Each value follows a setting above: ISO code 3 gives 400, flash 1 gives Exif Flash 9 (fired,
    // compulsory), white balance 2 gives manual white balance with light source 3 (tungsten), bias
    // -13 gives -1.3 EV, and zoom 142 gives a focal length of 14.2.
    const std::map<std::string, std::string> expected = {
        {"Exif.Image.Orientation", "1"},        {"Exif.Photo.ISOSpeedRatings", "400"},
        {"Exif.Photo.Flash", "9"},              {"Exif.Photo.WhiteBalance", "1"},
        {"Exif.Photo.LightSource", "3"},        {"Exif.Photo.ExposureBiasValue", "-13/10"},
        {"Exif.Photo.MeteringMode", "3"},       {"Exif.Photo.FocalLength", "142/10"},
        {"Exif.Photo.PixelXDimension", "2272"}, {"Exif.Photo.PixelYDimension", "1704"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(tags[key], value) << key;
}

TEST_F(SimulatorPicture, TiffCaptureOpensWithTiffinfo)
{
    SetUpCamera("type=0");
    tarn->SetPropResolution(38); // TIFF of type 0
    tarn->Capture(0);
    tarn->Download(-1);
    EXPECT_EQ(tarn->PictureFileName, "SIM00001.TIF");
    // Uncompressed 1600 x 1200 RGB needs 5,760,000 pixel bytes, so the file must be larger than
    // that.
    ASSERT_GT(tarn->PictureStream.Size(), 1600u * 1200 * 3);
    // "II*\0" is the little-endian TIFF signature.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tarn->PictureStream.Memory()), 4), std::string("II*\0", 4));
    const std::string file = Save("capture.tif");

    if (!HaveTool("tiffinfo"))
        GTEST_SKIP() << "tiffinfo is not installed (package libtiff-tools)";
    // -D reads every strip, so a bad offset or count would show as an error.
    const auto [status, info] = RunCommand("tiffinfo -D '" + file + "'");
    EXPECT_EQ(status, 0) << info;
    EXPECT_THAT(info, HasSubstr("Image Width: 1600 Image Length: 1200"));
    EXPECT_THAT(info, HasSubstr("Bits/Sample: 8"));
    EXPECT_THAT(info, HasSubstr("Samples/Pixel: 3"));
    EXPECT_THAT(info, HasSubstr("Compression Scheme: None"));
    EXPECT_THAT(info, HasSubstr("Photometric Interpretation: RGB color"));
    EXPECT_THAT(info, HasSubstr("Make: Kavelo"));
    // "rror" matches both "Error" and "error".
    EXPECT_THAT(info, ::testing::Not(HasSubstr("rror")));
}

TEST_F(SimulatorPicture, SizesGrowWithTheQuality)
{
    struct Case {
        int Code;
        int Width, Height;
    };
    // Type 0: SQ2, SQ1, HQ, SHQ.
    std::size_t previous = 0;
    // Codes 13 and 14 share a size, so the strictly growing file size must come from the quality
    // alone.
    for (const Case c : {Case{5, 640, 480}, Case{9, 1280, 960}, Case{13, 1600, 1200}, Case{14, 1600, 1200}}) {
        SCOPED_TRACE(c.Code);
        SetUpCamera("type=0");
        tarn->SetPropResolution(c.Code);
        tarn->Capture(0);
        tarn->Download(-1);
        const TDecoded picture = DecodeJpeg(tarn->PictureStream);
        EXPECT_EQ(picture.Width, c.Width);
        EXPECT_EQ(picture.Height, c.Height);
        // previous starts at 0, so the first case only needs a non-empty picture.
        EXPECT_GT(tarn->PictureStream.Size(), previous);
        previous = tarn->PictureStream.Size();
    }
}

TEST_F(SimulatorPicture, ThePictureFollowsTheSettings)
{
    const TDecoded plain = Shoot([](TTarnDLL&) {});

    const TDecoded brighter = Shoot([](TTarnDLL& t) { t.SetPropExpoBias(20); });
    const TDecoded darker = Shoot([](TTarnDLL& t) { t.SetPropExpoBias(-20); });
    // The bias is in tenths of a stop, as the exif -13/10 shows, so ±20 is two stops each way.
    EXPECT_GT(brighter.Luminance(), plain.Luminance() + 15);
    EXPECT_LT(darker.Luminance(), plain.Luminance() - 15);

    const auto neutral = plain.Mean();
    const auto tungsten = Shoot([](TTarnDLL& t) { t.SetPropWhiteBalance(2); }).Mean();
    const auto cloudy = Shoot([](TTarnDLL& t) { t.SetPropWhiteBalance(255); }).Mean();
    // Compares the blue-to-red ratio with the neutral picture's, so the slide's own colour cancels
    // out.
    EXPECT_GT(tungsten[2] / tungsten[0], 1.15 * neutral[2] / neutral[0]) << "tungsten light turns the slide blue";
    EXPECT_GT(cloudy[0] / cloudy[2], 1.1 * neutral[0] / neutral[2]) << "cloudy turns the slide warm";

    const TDecoded focused = Shoot([](TTarnDLL& t) {
        t.SetPropFocusMode(3);
        t.SetPropFocusPosition(121);
    });
    const TDecoded blurred = Shoot([](TTarnDLL& t) {
        t.SetPropFocusMode(3);
        t.SetPropFocusPosition(1);
    });
    // Focus positions 121 and 1 are compared under focus mode 3, and the blurred picture must lose
    // over 30% of its neighbour contrast.
    EXPECT_LT(blurred.Sharpness(), 0.7 * focused.Sharpness());

    const TDecoded zoomed = Shoot([](TTarnDLL& t) { t.SetPropOpticalZoom(213); });
    // Zoom 213 is the far end that the live-view test calls three times the size.
    EXPECT_GT(zoomed.Covered(), 1.5 * plain.Covered()) << "the specimen fills more of the frame";
}
