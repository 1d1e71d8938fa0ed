// Captures from the simulator saved the moment they arrive: under the
// pattern name, the camera's image data untouched, never over a file.

#include "PanelFixture.h"

#include "MetadataTools.h"
#include "config/CaptureAutoSave.h"

#include <gmock/gmock.h>

#include <filesystem>

using ::testing::ElementsAre;

namespace {

// Fixture on the shared panel harness: each test sets the options, connects to the simulator, then
// captures through the helper below and checks the file that results.
class AutoSaveCaptureTest : public PanelTest {
protected:
    // Captures one picture and hands it to the auto-save as the main window does.
    std::string CaptureAndAutoSave(double umPerPixel = 0)
    {
        // EXPECT rather than ASSERT lets the auto-save still run, so a failed capture also shows
        // up in the path that comes back.
        EXPECT_NE(session->CapturePicture(), nullptr);
        // Saves the main window's name and bytes, so the file holds exactly what was handed off;
        // returns the saved path, or an empty string when auto-save is off.
        return AutoSaveCaptureIfOn(*options, host.MainWindow.Name, host.MainWindow.Bytes, umPerPixel);
    }
    std::string Folder() const { return home.File("Saved"); }
};

TEST_F(AutoSaveCaptureTest, EachCaptureLandsUnderThePatternNameWithItsImageDataUnchanged)
{
    StartConnected("type=3", [this](TOptions& o) {
        o.CameraType = 3;
        o.SaveFolder = home.File("Saved");
        o.Record.Catalog = "NHM-E 7";
        o.Record.Object = "Carabus auratus";
        o.Record.Operator = "Jana Nováková";
        o.Naming.AutoSave = true;
        o.Naming.Counter = 1;
    });
    // 0.5 micrometres per pixel is 2 pixels per micrometre, which is 20000 per centimetre; the
    // XResolution and ResolutionUnit 3 (centimetres) checks below expect that.
    const std::string first = CaptureAndAutoSave(0.5);
    // Kept before the second capture replaces the main window's bytes.
    const std::vector<std::uint8_t> camera = host.MainWindow.Bytes;
    const std::string second = CaptureAndAutoSave(0.5);
    EXPECT_EQ(first, Folder() + "/NHM-E 7_001.jpg");
    EXPECT_EQ(second, Folder() + "/NHM-E 7_002.jpg");
    // The counter started at 1 and each save uses one number, so two saves leave it at 3.
    EXPECT_EQ(options->Naming.Counter, 3);

    const std::string saved = ReadWholeFile(first);
    const std::vector<std::uint8_t> bytes(saved.begin(), saved.end());
    // Stops the next comparison from passing on two empty scans.
    ASSERT_FALSE(JpegScanBytes(camera).empty());
    // Equal scan data and equal decoded pixels show that the metadata was added without
    // re-encoding the image.
    EXPECT_EQ(JpegScanBytes(bytes), JpegScanBytes(camera));
    EXPECT_EQ(DecodedJpegPixels(bytes), DecodedJpegPixels(camera));
    // The tag checks run only where exiftool is installed; the checks above hold everywhere.
    if (ToolInstalled("exiftool")) {
        EXPECT_EQ(ExifToolValue(first, "-IPTC:ObjectName"), "NHM-E 7");
        EXPECT_EQ(ExifToolValue(first, "-XMP-dc:Creator"), "Jana Nováková");
        EXPECT_EQ(ExifToolValue(first, "-IFD0:XResolution"), "20000");
        EXPECT_EQ(ExifToolValue(first, "-IFD0:ResolutionUnit"), "3");
        // The camera's own EXIF stays.
        const std::string original = home.File("camera.jpg");
        // Written out so exiftool can read the camera's own tags and compare them.
        WriteWholeFile(original, std::string(camera.begin(), camera.end()));
        for (const char* tag : {"-IFD0:Make", "-IFD0:Model", "-ExifIFD:ExposureTime", "-ExifIFD:DateTimeOriginal"}) {
            EXPECT_FALSE(ExifToolValue(original, tag).empty()) << tag;
            EXPECT_EQ(ExifToolValue(first, tag), ExifToolValue(original, tag)) << tag;
        }
    }
}

TEST_F(AutoSaveCaptureTest, AFileAlreadyThereIsNeverOverwritten)
{
    StartConnected("type=3", [this](TOptions& o) {
        o.CameraType = 3;
        o.SaveFolder = home.File("Saved");
        o.Record.Catalog = "B";
        o.Naming.Pattern = "{catalog}-{counter:02}";
        o.Naming.AutoSave = true;
        o.Naming.Counter = 1;
    });
    std::filesystem::create_directories(Folder());
    // Takes the name that counter 1 would give.
    WriteWholeFile(Folder() + "/B-01.jpg", "older picture");
    EXPECT_EQ(CaptureAndAutoSave(), Folder() + "/B-02.jpg");
    EXPECT_EQ(ReadWholeFile(Folder() + "/B-01.jpg"), "older picture");
    // 3, not 2: the number already on disk is skipped and the next one is used.
    EXPECT_EQ(options->Naming.Counter, 3);
}

TEST_F(AutoSaveCaptureTest, OffByDefaultWritesNothing)
{
    StartConnected("type=3", [this](TOptions& o) {
        o.CameraType = 3;
        o.SaveFolder = home.File("Saved");
    });
    EXPECT_FALSE(options->Naming.AutoSave);
    EXPECT_EQ(CaptureAndAutoSave(), "");
    // Not even the folder is created when auto-save is off.
    EXPECT_FALSE(std::filesystem::exists(Folder()));
    EXPECT_EQ(options->Naming.Counter, 1);
}

} // namespace
