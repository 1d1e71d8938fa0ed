// Saving a capture under the pattern name: the next free name, never an
// overwrite, and nothing written when the name or the picture is refused.

#include "config/CaptureAutoSave.h"

#include "MetadataTools.h"
#include "TempDir.h"
#include "camera/sim/SimPicture.h"
#include "common/Exception.h"
#include "config/uOptionsObject.h"
#include "config/uXMLConfigFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes CameraJpeg()
{
    TShotRequest shot;
    shot.Width = 64;
    shot.Height = 48;
    return DevelopShot(shot);
}

// Sorts the names because directory_iterator gives no fixed order; it throws when the folder does
// not exist, which is why callers check for the folder first.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh temporary folder; SetUp only names the Images subfolder and never creates
// it, so a save has to make it.
class CaptureAutoSave : public ::testing::Test {
protected:
    TempDir dir;
    TAutoSaveRequest request;
    void SetUp() override
    {
        request.Folder = dir.File("Images");
        request.CameraName = "SIM00002.JPG";
        request.Record.Catalog = "NHM-7";
        request.UmPerPixel = 1.25;
    }
};

// The counter starts at 1 and NHM-7_002.jpg already belongs to another file, so the names go 001,
// then 003 past the taken one, then 004, and NextCounter after the last save is 5; the foreign
// file must keep its text.
TEST_F(CaptureAutoSave, CounterMovesOnPastTakenNames)
{
    std::filesystem::create_directories(request.Folder);
    WriteWholeFile(request.Folder + "/NHM-7_002.jpg", "someone else's");
    request.Naming.Counter = 1;
    const Bytes camera = CameraJpeg();
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        // NextCaptureName only previews, and each preview must equal the name the following
        // AutoSaveCapture uses.
        EXPECT_EQ(NextCaptureName(request).FileName, i == 0 ? "NHM-7_001.jpg" : i == 1 ? "NHM-7_003.jpg" : "NHM-7_004.jpg");
        const TAutoSaveResult saved = AutoSaveCapture(request, camera);
        paths.push_back(std::filesystem::path(saved.Path).filename().string());
        request.Naming.Counter = saved.NextCounter;
    }
    EXPECT_THAT(paths, ElementsAre("NHM-7_001.jpg", "NHM-7_003.jpg", "NHM-7_004.jpg"));
    EXPECT_EQ(request.Naming.Counter, 5);
    EXPECT_EQ(ReadWholeFile(request.Folder + "/NHM-7_002.jpg"), "someone else's");
    const std::string first = ReadWholeFile(request.Folder + "/NHM-7_001.jpg");
    // Compares only the scan data, so the saved file may differ from the camera bytes in headers
    // and metadata but not in the picture itself.
    EXPECT_EQ(JpegScanBytes(Bytes(first.begin(), first.end())), JpegScanBytes(camera));
}

// Without {counter} the first save takes the bare name and later ones add _2, _3 before the
// extension rather than overwrite.
TEST_F(CaptureAutoSave, APatternWithoutCounterNumbersTheName)
{
    request.Naming.Pattern = "{catalog}";
    request.CameraName = "SIM00003.TIF";
    TShotRequest shot;
    shot.Width = 16;
    shot.Height = 16;
    shot.Tiff = true;
    const Bytes camera = DevelopShot(shot);
    for (int i = 0; i < 3; ++i)
        AutoSaveCapture(request, camera);
    EXPECT_THAT(FilesIn(request.Folder), ElementsAre("NHM-7.tif", "NHM-7_2.tif", "NHM-7_3.tif"));
}

// Each case must throw Exception with its message: a pattern that expands to nothing because the
// record has no object, an unknown field, and 100 bytes that are neither JPEG nor TIFF.
TEST_F(CaptureAutoSave, RefusalsWriteNothing)
{
    const struct {
        const char* Name;
        std::string Pattern;
        Bytes Picture;
        const char* Message;
    } cases[] = {
        {"empty name", "{object}", CameraJpeg(), "empty file name"},
        {"unknown field", "{nothing}", CameraJpeg(), "unknown field"},
        {"not a picture", "{catalog}", Bytes(100, 7), "Only JPEG and TIFF"},
    };
    for (const auto& c : cases) {
        request.Naming.Pattern = c.Pattern;
        try {
            AutoSaveCapture(request, c.Picture);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Message)) << c.Name;
        }
        // Passes when the folder is missing or empty; the exists check comes first because FilesIn
        // throws on a missing folder.
        EXPECT_FALSE(std::filesystem::exists(request.Folder) && !FilesIn(request.Folder).empty()) << c.Name;
    }
    request.Naming.Pattern = "{object}";
    // The preview reports the same refusal through Error instead of throwing.
    EXPECT_THAT(NextCaptureName(request).Error, HasSubstr("empty file name"));
}

// A plain file sits where the parent folder should be, so Images cannot be created below it and
// the save must fail with EFileError.
TEST_F(CaptureAutoSave, AnUnwritableFolderIsReported)
{
    WriteWholeFile(dir.File("file"), "x");
    request.Folder = dir.File("file") + "/Images";
    try {
        AutoSaveCapture(request, CameraJpeg());
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Cannot create the save folder"));
    }
}

} // namespace

// Each save must write the next counter, 8 then 9, into config.xml at once, while General and
// Calibrations keep their text and the in-memory Profile change stays out of the file.
TEST_F(CaptureAutoSave, TheCounterReachesConfigXmlRightAfterEachSaveAndNothingElseDoes)
{
    // Home points at the temporary folder, so TOptions reads and writes the config.xml made here.
    ScopedHome home{dir.Folder()};
    const std::string xml = dir.File("config.xml");
    const std::string general = "<General Profile='2' PicOnCard='False' CapSource='' VideoFormat='32' CameraType='0'/>";
    const std::string extra = "<Calibrations Count='0' Current=''/>";
    WriteWholeFile(xml, "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    " + general
                            + "\r\n    " + extra + "\r\n  </Kavelo>\r\n</XML>");
    auto options = std::make_unique<TOptions>();
    options->SaveFolder = request.Folder;
    options->Record.Catalog = "NHM-7";
    options->Naming.AutoSave = true;
    options->Naming.Counter = 7;
    // Changed in memory only: must not reach the file with the counter.
    options->Profile = 0;
    const Bytes camera = CameraJpeg();
    for (int expected : {8, 9}) {
        ASSERT_FALSE(AutoSaveCaptureIfOn(*options, "SIM00002.JPG", camera, 1.25).empty());
        TXMLConfigFile config(xml, "XML");
        // AutoSave is off so this reader cannot write config.xml back and disturb the next round.
        config.AutoSave = false;
        ASSERT_TRUE(config.OpenKey("Kavelo", false));
        TSpecimenRecord record;
        TNamingSettings naming;
        ReadSpecimenSettings(config, record, naming);
        EXPECT_EQ(naming.Counter, expected);
        EXPECT_TRUE(naming.AutoSave);
        EXPECT_EQ(record.Catalog, "NHM-7");
        const std::string text = ReadWholeFile(xml);
        EXPECT_THAT(text, HasSubstr(general));
        EXPECT_THAT(text, HasSubstr(extra));
    }
    // A crash: the program never writes its options at exit.
    options->NoSave = true;
    options.reset();
    TOptions after;
    EXPECT_EQ(after.Naming.Counter, 9);
    EXPECT_EQ(after.Profile, 2);
    after.NoSave = true;
}
