// kavelo-cli tag: the record and the pixel size written into a copy,
// losslessly; bad arguments refused before anything is written.

#include "MetadataTools.h"
#include "RunCli.h"
#include "TempDir.h"
#include "camera/sim/SimPicture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using ::testing::HasSubstr;

namespace {

// Develops a 48 x 32 simulated shot as JPEG or TIFF and writes it as in.jpg or in.tif. A second
// call with the same flag overwrites the same file.
std::string SimPicture(const TempDir& dir, bool tiff)
{
    TShotRequest shot;
    shot.Width = 48;
    shot.Height = 32;
    shot.Tiff = tiff;
    const std::vector<std::uint8_t> bytes = DevelopShot(shot);
    const std::string path = dir.File(tiff ? "in.tif" : "in.jpg");
    WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

TEST(CliTag, WritesTheRecordIntoACopyAndLeavesTheInputAlone)
{
    TempDir dir;
    const std::string in = SimPicture(dir, false);
    // The input's bytes are kept so the test can show that tagging a copy leaves the input
    // untouched.
    const std::string before = ReadWholeFile(in);
    const std::string out = dir.File("out.jpg");
    const TRun run = RunCli({"tag", in, out, "--catalog", "NHM-E 1", "--object", "Carabus auratus", "--locality",
                             "Brno", "--notes", "det. J. N.", "--operator", "Jana", "--pixel-size", "1.6"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadWholeFile(in), before);
    const std::string tagged = ReadWholeFile(out);
    // Equal scan data means the tags were added without decoding and re-encoding the picture.
    EXPECT_EQ(JpegScanBytes({tagged.begin(), tagged.end()}), JpegScanBytes({before.begin(), before.end()}));
    // Without exiftool only the byte checks above run.
    if (!ToolInstalled("exiftool"))
        return;
    EXPECT_EQ(ExifToolValue(out, "-IPTC:ObjectName"), "NHM-E 1");
    // The object name and the notes share the caption, with a blank line between them.
    EXPECT_EQ(ExifToolValue(out, "-IPTC:Caption-Abstract"), "Carabus auratus\n\ndet. J. N.");
    EXPECT_EQ(ExifToolValue(out, "-IPTC:Sub-location"), "Brno");
    EXPECT_EQ(ExifToolValue(out, "-XMP-dc:Creator"), "Jana");
    // 6250 is 10000 / 1.6, the number of pixels in a centimetre at 1.6 µm each.
    EXPECT_EQ(ExifToolValue(out, "-IFD0:XResolution"), "6250");
}

TEST(CliTag, TagsATiffInPlace)
{
    TempDir dir;
    const std::string in = SimPicture(dir, true);
    // Input and output are the same path, and the option uses the --name=value form.
    const TRun run = RunCli({"tag", in, in, "--pixel-size=4"});
    ASSERT_EQ(run.status, 0) << run.err;
    if (ImageJInstalled()) {
        EXPECT_EQ(ImageJPixelSize(in, dir.Path().string()), "µm 4.000000000 4.000000000");
    }
}

TEST(CliTag, BadArgumentsWriteNothing)
{
    TempDir dir;
    const std::string jpg = SimPicture(dir, false);
    const std::string bmp = dir.File("in.bmp");
    // The file starts with "BM" but holds no bitmap, so it is refused by its content as well as
    // its extension.
    WriteWholeFile(bmp, "BM not really a bitmap");
    const std::string out = dir.File("out.jpg");
    const struct {
        std::vector<std::string> Args;
        int Status;
        const char* Message;
    } cases[] = {
        {{"tag", jpg, out}, 1, "Nothing to write"},
        {{"tag", jpg, out, "--pixel-size", "abc"}, 1, "not a number of micrometres"},
        {{"tag", jpg, out, "--pixel-size", "0"}, 1, "not within 0.001..1000000"},
        {{"tag", jpg, out, "--pixel-size", "-2"}, 1, "not within 0.001..1000000"},
        {{"tag", jpg, out, "--catalog", "a\nb"}, 1, "single line"},
        {{"tag", bmp, out, "--catalog", "A"}, 1, "Only JPEG and TIFF"},
        {{"tag", dir.File("missing.jpg"), out, "--catalog", "A"}, 1, "missing.jpg"},
        {{"tag", jpg, "--catalog", "A"}, 2, "takes 2 arguments"},
        {{"tag", jpg, out, "--quality", "80"}, 2, "unknown option --quality"},
        {{"tag", jpg, out, "--colour", "red"}, 2, "unknown option --colour"},
    };
    for (const auto& c : cases) {
        const TRun run = RunCli(c.Args);
        EXPECT_EQ(run.status, c.Status) << c.Message;
        EXPECT_THAT(run.err, HasSubstr(c.Message));
        EXPECT_FALSE(std::filesystem::exists(out)) << c.Message;
    }
}

} // namespace
