// The specimen record in the main window's saves: with auto-save on a
// capture is shown and saved at once under the pattern name (a failed
// auto-save leaves it shown and unsaved); a save by hand carries the record
// the capture arrived with.

#include "SaveFixture.h"

#include "MetadataTools.h"
#include "camera/sim/SimPicture.h"
#include "config/CalibrationTable.h"

#include <QAction>
#include <QPushButton>

#include <gmock/gmock.h>

#include <filesystem>

using ::testing::HasSubstr;

namespace {

class SpecimenSaveFixture : public SaveFixture {
protected:
    // Every test starts with auto-save on, a catalog value in the record and a save folder inside
    // the fixture's output folder that does not exist yet. SetOptions makes these the options the
    // window uses.
    void SetUp() override
    {
        SaveFixture::SetUp();
        options = std::make_unique<TOptions>();
        options->NoSave = true;
        options->SaveFolder = out.File("Images");
        options->Record.Catalog = "NHM-9";
        options->Naming.AutoSave = true;
        SetOptions(options.get());
    }
    // Options are unregistered before the base tear-down, so the window is not left pointing at
    // the fixture's options once they are destroyed.
    void TearDown() override
    {
        SetOptions(nullptr);
        SaveFixture::TearDown();
    }
    // A 40 x 30 simulated shot. Its width matches the AtWidth of 40 that UseCalibration writes, so
    // the calibrated pixel size applies unscaled.
    static std::vector<std::uint8_t> SimJpeg()
    {
        TShotRequest shot;
        shot.Width = 40;
        shot.Height = 30;
        return DevelopShot(shot);
    }
    // The calibration in use, at the simulated shot's width; the window reads it at start.
    void UseCalibration(double micronsPerPixel)
    {
        // A one-entry table is saved to the configuration file, then a new frame is made.
        TCalibrationTable table;
        table.Put({"Test objective", micronsPerPixel, 40});
        table.Save(TOptions::ConfigXmlPath());
        MakeFrame();
    }
    std::unique_ptr<TOptions> options;
};

TEST_F(SpecimenSaveFixture, ACaptureIsShownAsSavedUnderThePatternName)
{
    UseCalibration(2.0);
    const std::vector<std::uint8_t> camera = SimJpeg();
    Capture("SIM00004.JPG", camera);
    // The name is the catalog value plus a three-digit counter. The counter starts at 1, so the
    // first auto-save is _001 and the counter moves on to 2.
    const std::string path = options->SaveFolder + "/NHM-9_001.jpg";
    ASSERT_TRUE(std::filesystem::exists(path)) << (errors.empty() ? "" : errors.back().toStdString());
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(frame->Document().Saved());
    EXPECT_FALSE(frame->Document().NeedsSaveQuestion());
    EXPECT_EQ(frame->PictureOptions().FileName, "NHM-9_001.jpg");
    EXPECT_EQ(options->Naming.Counter, 2);
    const std::string saved = ReadWholeFile(path);
    // Only the JPEG scan data is compared: the file may carry added metadata, but the compressed
    // pixels are the camera's, not re-encoded.
    EXPECT_EQ(JpegScanBytes({saved.begin(), saved.end()}), JpegScanBytes(camera));
    if (ToolInstalled("exiftool")) {
        // At 2 micrometres per pixel the resolution is 10000 / 2 = 5000. The check runs only where
        // exiftool is installed.
        EXPECT_EQ(ExifToolValue(path, "-IFD0:XResolution"), "5000");
    }
    EXPECT_TRUE(requests.empty()); // no save dialog

    // A second capture takes the next counter value, giving _002.
    Capture("SIM00005.JPG", camera);
    EXPECT_EQ(frame->PictureOptions().FileName, "NHM-9_002.jpg");
}

TEST_F(SpecimenSaveFixture, AFailedAutoSaveSaysSoAndKeepsThePictureUnsaved)
{
    // The pattern names only the record's object, which is empty. The name comes out empty, and
    // the auto-save fails without advancing the counter.
    options->Naming.Pattern = "{object}"; // the record has no object: no name
    Capture("SIM00004.JPG", SimJpeg());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].toStdString(), HasSubstr("not saved automatically"));
    EXPECT_THAT(errors[0].toStdString(), HasSubstr("empty file name"));
    EXPECT_FALSE(frame->Picture().Empty());
    EXPECT_FALSE(frame->Document().Saved());
    EXPECT_TRUE(frame->Document().NeedsSaveQuestion());
    // The picture keeps the name it arrived with.
    EXPECT_EQ(frame->PictureOptions().FileName, "SIM00004.JPG");
    EXPECT_EQ(options->Naming.Counter, 1);
}

TEST_F(SpecimenSaveFixture, OffLeavesTheCaptureToTheSaveCommand)
{
    options->Naming.AutoSave = false;
    Capture("SIM00004.JPG", SimJpeg());
    // With auto-save off nothing is written; not even the save folder is created.
    EXPECT_FALSE(std::filesystem::exists(options->SaveFolder));
    EXPECT_FALSE(frame->Document().Saved());
}

TEST_F(SpecimenSaveFixture, ASaveByHandCarriesTheRecordTheCaptureArrivedWith)
{
    options->Naming.AutoSave = false;
    UseCalibration(0.8);
    const std::vector<std::uint8_t> camera = SimJpeg();
    Capture("SIM00004.JPG", camera);
    // The saved file must still carry the record that was current when the picture came in.
    options->Record.Catalog = "NHM-10"; // the next specimen's, typed meanwhile
    SaveAs(out.File("by-hand.jpg"));
    ASSERT_TRUE(frame->Document().Saved()) << (errors.empty() ? "" : errors.back().toStdString());
    const std::string saved = ReadWholeFile(out.File("by-hand.jpg"));
    EXPECT_EQ(JpegScanBytes({saved.begin(), saved.end()}), JpegScanBytes(camera));
    // The file is not a byte copy of the camera's: metadata was added while the scan data stayed
    // equal.
    EXPECT_NE(saved, AsString(camera));
    if (ToolInstalled("exiftool")) {
        EXPECT_EQ(ExifToolValue(out.File("by-hand.jpg"), "-IPTC:ObjectName"), "NHM-9");
        // 0.8 micrometres per pixel gives 10000 / 0.8 = 12500.
        EXPECT_EQ(ExifToolValue(out.File("by-hand.jpg"), "-IFD0:XResolution"), "12500");
    }
}

TEST_F(SpecimenSaveFixture, AnEditedPictureSavedAsJpegCarriesTheRecordToo)
{
    options->Naming.AutoSave = false;
    Capture("SIM00004.JPG", SimJpeg());
    frame->acEditMirror->trigger();
    SaveAs(out.File("edited.jpg"));
    // An edited picture has no camera bytes to keep, so saving it as JPEG goes through the
    // compression dialog, confirmed here.
    ASSERT_TRUE(compress->isVisible());
    compress->btnOk->click();
    ASSERT_TRUE(std::filesystem::exists(out.File("edited.jpg"))) << (errors.empty() ? "" : errors.back().toStdString());
    if (ToolInstalled("exiftool")) {
        EXPECT_EQ(ExifToolValue(out.File("edited.jpg"), "-IPTC:ObjectName"), "NHM-9");
    }
}

TEST_F(SpecimenSaveFixture, WithoutARecordTheCamerasBytesAreSavedAsTheyAre)
{
    options->Naming.AutoSave = false;
    options->Record = {};
    const std::vector<std::uint8_t> camera = SimJpeg();
    Capture("SIM00004.JPG", camera);
    SaveAs(out.File("plain.jpg"));
    // With an empty record there is nothing to add, so the file matches the camera's byte for
    // byte.
    EXPECT_EQ(ReadWholeFile(out.File("plain.jpg")), AsString(camera));
}

} // namespace

TEST_F(SpecimenSaveFixture, AFusedSeriesCarriesTheCalibrationAndTheRecordInUse)
{
    options->Naming.AutoSave = false;
    UseCalibration(2.0);
    // 20 pixels wide against the calibration's 40: the fused picture covers the calibrated field
    // at half the width.
    panel.CapturedGraphic = std::make_unique<TBitmap>(SavePattern(20, 15)); // cropped by the alignment
    panel.CapturedFileName = "stack-20261217-101500.jpg";
    ASSERT_TRUE(bool(panel.OnPictureFused));
    panel.OnPictureFused(&panel);
    EXPECT_DOUBLE_EQ(frame->Document().PixelSize(), 4.0) << "half the calibrated width: twice the pixel";
    EXPECT_EQ(frame->Document().CalibrationName(), "Test objective");
    EXPECT_EQ(frame->Document().Specimen().Catalog, "NHM-9");
    SaveAs(out.File("fused.jpg"));
    ASSERT_TRUE(compress->isVisible());
    compress->btnOk->click();
    ASSERT_TRUE(std::filesystem::exists(out.File("fused.jpg"))) << (errors.empty() ? "" : errors.back().toStdString());
    if (ToolInstalled("exiftool")) {
        EXPECT_EQ(ExifToolValue(out.File("fused.jpg"), "-IPTC:ObjectName"), "NHM-9");
        // The pixel size is 2.0 * 40 / 20 = 4 micrometres, so the resolution is 10000 / 4 = 2500.
        EXPECT_EQ(ExifToolValue(out.File("fused.jpg"), "-IFD0:XResolution"), "2500");
    }
}
