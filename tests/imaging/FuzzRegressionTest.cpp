// Inputs the fuzzers once found troublesome (crashes, hangs, huge
// allocations), kept in fuzz-regressions/<reader>/: each must now end in a
// picture or in one of our errors.
#include "imaging/bmp.h"
#include "imaging/gfx_tiff.h"
#include "imaging/jpeg.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace {

// Uses the source-directory environment variable when it is set; otherwise the path is relative to
// the working directory, so the test then depends on where it is started.
fs::path RegressionFolder()
{
    const char* source = std::getenv("KAVELO_SOURCE_DIR");
    return fs::path(source ? source : ".") / "tests" / "imaging" / "fuzz-regressions";
}

using Decoder = std::function<void(const std::uint8_t*, std::size_t)>;

// Runs one decoder on the bytes and turns the result into a string: "decoded" on success, or the
// message of an Exception. Any other exception leaves this function, and gtest then reports it as
// a failure of the test.
std::string Outcome(const Decoder& decode, const std::string& bytes)
{
    try {
        decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const Exception& e) {
        return e.what();
    }
    return "decoded";
}

} // namespace

TEST(FuzzRegressions, EveryKeptInputEndsCleanly)
{
    // Each key names the subfolder whose files go to that reader. The lambdas throw the decoded
    // result away, because only the outcome counts.
    const std::map<std::string, Decoder> readers = {
        {"tiff", [](const std::uint8_t* d, std::size_t n) { TTIFFBitmap().LoadFromStream(d, n); }},
        {"jpeg", [](const std::uint8_t* d, std::size_t n) { (void)DecodeJPEG(d, n); }},
        {"bmp", [](const std::uint8_t* d, std::size_t n) { (void)LoadBMPFromMemory(d, n); }},
    };
    // The root folder must exist, but a reader without its own subfolder is skipped.
    ASSERT_TRUE(fs::is_directory(RegressionFolder())) << RegressionFolder();
    int files = 0;
    for (const auto& [name, decode] : readers) {
        const fs::path folder = RegressionFolder() / name;
        if (!fs::is_directory(folder))
            continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string outcome = Outcome(decode, ReadWholeFile(entry.path().string()));
            // Only an Exception with an empty message could give an empty outcome, so every input
            // must give either "decoded" or a readable message.
            EXPECT_FALSE(outcome.empty()) << entry.path();
            ++files;
        }
    }
    // Fails a run that found no files at all, which would otherwise pass without checking
    // anything.
    EXPECT_GT(files, 0);
}

TEST(FuzzRegressions, TinyCompressedFilesClaimingHugePicturesAreRefusedAtOnce)
{
    // Each once took more than half a gigabyte before it failed.
    const struct {
        const char* folder;
        const char* file;
        Decoder decode;
        const char* message;
    } cases[] = {
        {"bmp", "rle8-3x67108677-in-104-bytes.bmp", [](const std::uint8_t* d, std::size_t n) { (void)LoadBMPFromMemory(d, n); },
         "Invalid Windows bitmap: the file is too small for a 3 x 67108677 picture (truncated or damaged)"},
        {"jpeg", "progressive-3853x38419-in-62-bytes.jpg", [](const std::uint8_t* d, std::size_t n) { (void)DecodeJPEG(d, n); },
         "JPEG: the file is too small for a 3853 x 38419 picture (truncated or damaged)"},
    };
    for (const auto& c : cases) {
        const std::string bytes = ReadWholeFile((RegressionFolder() / c.folder / c.file).string());
        // An empty read means the file is not there, and the case cannot be checked without its
        // bytes.
        ASSERT_FALSE(bytes.empty()) << c.file;
        // The exact message carries the size read from the header, for example 3 x 67108677, which
        // shows that the refusal is based on the claimed size and not on decoded pixels.
        EXPECT_EQ(Outcome(c.decode, bytes), c.message) << c.file;
    }
}

TEST(FuzzRegressions, TinyFilesClaimingHugePicturesAreRefusedAtOnce)
{
    // Each once made a bitmap of tens of megabytes from under 300 bytes.
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"lab-12553x1536-in-290-bytes.tif", "TIFF: The file is too short for its picture (truncated or damaged)"},
        {"huge-picture-in-290-bytes.tif", "TIFF: The file is too short for its picture (truncated or damaged)"},
        // 768 samples per pixel, which cut to 8 bits once made it a palette picture.
        {"palette-43690x4102-packbits.tif", "TIFF: Unsupported number of samples per pixel"},
    };
    for (const auto& c : cases) {
        const std::string bytes = ReadWholeFile((RegressionFolder() / "tiff" / c.file).string());
        ASSERT_FALSE(bytes.empty()) << c.file;
        // All three files go to the same TIFF reader. The first two claim different sizes but give
        // the same message.
        EXPECT_EQ(Outcome([](const std::uint8_t* d, std::size_t n) { TTIFFBitmap().LoadFromStream(d, n); }, bytes), c.message)
            << c.file;
    }
}
