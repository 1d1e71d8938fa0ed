// The bridge on libgphoto2's directory camera: a folder of pictures as a
// camera (KAVELO_GPHOTO2_PORT=disk:/folder), driven through the program's
// wrapper.

#include "TempDir.h"

#include "camera/TarnDLL.h"

#include <gphoto2/gphoto2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// A JPEG-looking file of n bytes, every byte value in it.
std::string Jpeg(std::size_t n, unsigned char seed)
{
    // Fixed head and tail bytes with the middle filled from (i * 7 + seed) mod 256, so different
    // seeds give different contents. For n of 6 or more the result is exactly n bytes.
    std::string bytes = "\xFF\xD8\xFF\xE0";
    for (std::size_t i = 0; bytes.size() < n - 2; ++i)
        bytes += static_cast<char>((i * 7 + seed) & 0xFF);
    return bytes + "\xFF\xD9";
}

class GpDiskCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A card: pictures in two folders, oldest first by time, and files that are no pictures.
        fs::create_directories(card.Path() / "DCIM" / "100TEST");
        fs::create_directories(card.Path() / "DCIM" / "101TEST");
        // Times run against folder and name order, so passing tests show the bridge orders by
        // time: IMG_0001 in 101TEST is oldest, IMG_0101 newest.
        const auto now = fs::file_time_type::clock::now();
        const struct {
            const char* Path;
            std::size_t Size;
            int MinutesAgo;
        } files[] = {
            {"DCIM/101TEST/IMG_0001.JPG", 300000, 10}, // the oldest, though in the later folder
            {"DCIM/100TEST/IMG_0100.jpg", 5000, 5},
            {"DCIM/100TEST/IMG_0101.JPG", 70000, 1},
        };
        unsigned char seed = 1;
        for (const auto& f : files) {
            const std::string bytes = Jpeg(f.Size, seed++);
            WriteWholeFile(card.File(f.Path), bytes);
            fs::last_write_time(card.File(f.Path), now - std::chrono::minutes(f.MinutesAgo));
            // pictures keeps time order, so pictures[i - 1] is the bridge's picture number i.
            pictures.push_back({card.File(f.Path), bytes});
        }
        WriteWholeFile(card.File("DCIM/100TEST/NOTES.TXT"), "not a picture");
        // The variable names the folder as the camera and is set before the bridge is created.
        setenv("KAVELO_GPHOTO2_PORT", ("disk:" + card.Path().string()).c_str(), 1);
        tarn = std::make_unique<TTarnDLL>(KAVELO_BRIDGE);
        ASSERT_EQ(tarn->GetPropCameraCount(), 1);
        tarn->Connect();
    }
    void TearDown() override
    {
        // tarn is null if SetUp stopped before creating it. The variable is unset so it does not
        // leak into later tests.
        if (tarn)
            tarn->DisConnect();
        unsetenv("KAVELO_GPHOTO2_PORT");
    }

    struct TPicture {
        std::string Path;
        std::string Bytes;
    };
    TempDir card;
    std::vector<TPicture> pictures; // oldest first
    std::unique_ptr<TTarnDLL> tarn;
};

// Copies the stream's bytes, zero bytes included, into a string for exact comparison.
std::string StreamText(const TMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
}

} // namespace

TEST(GpDrivers, LibgphotoFindsThePtpAndDirectoryDrivers)
{
    CameraAbilitiesList* list = nullptr;
    // libgphoto2 calls return negative codes on failure; lookup_model returns the model's index,
    // so 0 or more means the driver is present.
    ASSERT_GE(gp_abilities_list_new(&list), 0);
    GPContext* context = gp_context_new();
    ASSERT_GE(gp_abilities_list_load(list, context), 0);
    EXPECT_GE(gp_abilities_list_lookup_model(list, "PTP/IP Camera"), 0) << "the ptp2 driver is missing";
    EXPECT_GE(gp_abilities_list_lookup_model(list, "Directory Browse"), 0) << "the directory driver is missing";
    gp_abilities_list_free(list);
    gp_context_unref(context);
}

TEST_F(GpDiskCamera, CountsAndDownloadsEveryPictureByteForByteOldestFirst)
{
    ASSERT_EQ(tarn->GetPropPicCount(), 3);
    EXPECT_GT(tarn->GetRemainCount(), 0);
    // Picture numbers are 1-based in time order. The last progress report must equal the file
    // size, so the whole file was reported.
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        std::vector<std::int32_t> progress;
        tarn->OnProgress = [&](void*, std::int32_t done, std::int32_t) { progress.push_back(done); };
        tarn->Download(i);
        const TPicture& p = pictures[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(tarn->PictureFileName, fs::path(p.Path).filename().string());
        EXPECT_TRUE(StreamText(tarn->PictureStream) == p.Bytes) << "the bytes differ";
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), static_cast<std::int32_t>(p.Bytes.size()));
        tarn->OnProgress = nullptr;
    }
    // -1 is expected to fetch the newest picture, IMG_0101.JPG.
    tarn->Download(-1);
    EXPECT_EQ(tarn->PictureFileName, "IMG_0101.JPG");
}

TEST_F(GpDiskCamera, ErasingRemovesTheFilesFromTheFolder)
{
    // After erasing number 3 the rest renumber, and number 1 is still the oldest. EraseAll then
    // removes the remaining picture but not NOTES.TXT.
    tarn->SetPropCurrentPicture(3);
    tarn->ErasePicture();
    EXPECT_FALSE(fs::exists(pictures[2].Path));
    EXPECT_EQ(tarn->GetPropPicCount(), 2);
    tarn->SetPropCurrentPicture(1);
    tarn->ErasePicture();
    EXPECT_FALSE(fs::exists(pictures[0].Path));
    EXPECT_TRUE(fs::exists(pictures[1].Path));
    tarn->EraseAll();
    EXPECT_EQ(tarn->GetPropPicCount(), 0);
    EXPECT_FALSE(fs::exists(pictures[1].Path));
    EXPECT_TRUE(fs::exists(card.File("DCIM/100TEST/NOTES.TXT"))) << "only pictures are erased";
}

TEST_F(GpDiskCamera, EraseLastNeverErasesAPictureThisConnectionDidNotTake)
{
    // A card whose clock ran ahead: the oldest picture is dated tomorrow, so it is "the newest".
    fs::last_write_time(pictures[0].Path, fs::file_time_type::clock::now() + std::chrono::hours(24));
    // With the oldest picture dated 24 hours ahead, the highest number names IMG_0001.JPG.
    // EraseLast must still refuse, because this connection captured nothing, and all three files
    // must survive.
    tarn->SetPropCurrentPicture(tarn->GetPropPicCount());
    EXPECT_EQ(tarn->GetPropFileName(), "IMG_0001.JPG");
    try {
        tarn->EraseLast();
        ADD_FAILURE() << "EraseLast erased without a capture";
    } catch (const ECameraError& e) {
        EXPECT_THAT(e.what(), HasSubstr("No picture was taken"));
    }
    for (const TPicture& p : pictures)
        EXPECT_TRUE(fs::exists(p.Path)) << p.Path;
    EXPECT_EQ(tarn->GetPropPicCount(), 3) << "the camera is still there";
}

TEST_F(GpDiskCamera, APictureThatChangesSizeAfterListingFailsAndSaysHow)
{
    const struct {
        std::size_t Size;
        const char* Says;
    } cases[] = {{150000, "grown"}, {60000, "shrunk"}};
    // The listing says 70000 bytes; the file is rewritten larger, then smaller, and GetPicture
    // must throw naming the change and the listed size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        ASSERT_EQ(tarn->GetPropPicCount(), 3);
        tarn->SetPropCurrentPicture(3);
        const std::int32_t size = tarn->GetPropPicSize();
        ASSERT_EQ(size, 70000);
        WriteWholeFile(pictures[2].Path, Jpeg(c.Size, 9));
        // Prefilled with 0xA5 so any write by the failing GetPicture shows in the count below.
        std::vector<unsigned char> buffer(static_cast<std::size_t>(size), 0xA5);
        try {
            tarn->GetPicture(size, buffer.data(), nullptr, nullptr);
            ADD_FAILURE() << "a picture of another size than listed was handed over";
        } catch (const ECameraError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Says));
            EXPECT_THAT(e.what(), HasSubstr("70000"));
        }
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), size) << "the buffer was written";
        // The folder camera lists a file's size once per connection.
        tarn->DisConnect();
        tarn->Connect();
        // Restores the original bytes after reconnecting; the Download after the loop checks that
        // the third picture reads whole again.
        WriteWholeFile(pictures[2].Path, pictures[2].Bytes);
    }
    tarn->Download(3);
    EXPECT_TRUE(StreamText(tarn->PictureStream) == pictures[2].Bytes);
}

TEST_F(GpDiskCamera, AnEmptyPictureSaysSo)
{
    WriteWholeFile(card.File("DCIM/100TEST/EMPTY.JPG"), "");
    // Dated an hour ago, it is older than every other picture (10 minutes at most), so it becomes
    // picture 1.
    fs::last_write_time(card.File("DCIM/100TEST/EMPTY.JPG"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_EQ(tarn->GetPropPicCount(), 4);
    tarn->SetPropCurrentPicture(1);
    ASSERT_EQ(tarn->GetPropFileName(), "EMPTY.JPG");
    try {
        // The size query itself must fail with "no data" rather than report 0.
        tarn->GetPropPicSize();
        ADD_FAILURE() << "an empty picture was offered";
    } catch (const ECameraError& e) {
        EXPECT_THAT(e.what(), HasSubstr("no data"));
    }
    EXPECT_EQ(tarn->GetPropPicCount(), 4) << "the camera is still there";
}

TEST_F(GpDiskCamera, WhatAFolderCannotDoFailsWithItsReason)
{
    try {
        tarn->Capture(0);
        ADD_FAILURE() << "a folder took a picture";
    } catch (const ECameraError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Unsupported"));
    }
    // Flash is expected to fail as PropertyError, unlike the capture's ECameraError.
    EXPECT_THROW(tarn->SetPropFlash(2), PropertyError);
    EXPECT_EQ(tarn->GetPropPicCount(), 3) << "the camera is still there";
    // A viewfinder switch it does not have is no failure.
    EXPECT_NO_THROW(tarn->SetLcdMode(2));
}

TEST_F(GpDiskCamera, AFolderThatIsNotThereIsNoCamera)
{
    tarn->DisConnect();
    // The count runs again with the variable naming a folder that does not exist, and it must find
    // no camera.
    setenv("KAVELO_GPHOTO2_PORT", ("disk:" + card.File("missing")).c_str(), 1);
    EXPECT_EQ(tarn->GetPropCameraCount(), 0);
}
