/*
 * Tests the atomic file writers. WriteFileAtomically must replace the target's content, keep the
 * old file's permissions, follow the umask for new files, and raise EFileError on failure with the
 * old content left intact. It must also leave no temporary file or open descriptor behind.
 * WriteNewFileAtomically must refuse to overwrite an existing file. The helpers count the entries
 * of /proc/self/fd and of the test folder, so leaks show up as differences.
 */
#include "common/Exception.h"
#include "common/SafeWrite.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int OpenDescriptors()
{
    int n = 0;
    // Each open descriptor of the process appears as one entry, and only the difference between
    // two counts is used.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

int FilesIn(const std::filesystem::path& folder)
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(SafeWrite, ReplacesTheFileAndLeavesNoTemporaryBehind)
{
    TempDir dir;
    const auto target = dir.File("config.xml");
    WriteWholeFile(target, "old");
    WriteFileAtomically(target, std::string("new content"));
    EXPECT_EQ(ReadWholeFile(target), "new content");
    // One entry means no temporary file was left beside the target.
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}

TEST(SafeWrite, KeepsThePermissionsOfTheFileItReplaces)
{
    TempDir dir;
    const auto target = dir.File("a.txt");
    WriteWholeFile(target, "x");
    chmod(target.c_str(), 0640);
    WriteFileAtomically(target, std::string("y"));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits of st_mode, so only the permissions are compared.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeWrite, AFailedWriteRaisesAndLeavesTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    TempDir dir;
    const auto target = dir.File("config.xml");
    WriteWholeFile(target, "old");
    // A read-only folder makes the write fail while the target itself stays readable.
    chmod(dir.Path().c_str(), 0555);
    EXPECT_THROW(WriteFileAtomically(target, std::string("new")), EFileError);
    // Restored straight after the call, so a failing expectation below cannot leave the folder
    // read-only.
    chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(ReadWholeFile(target), "old");
}

TEST(SafeWrite, AMissingFolderRaisesAFileError)
{
    TempDir dir;
    EXPECT_THROW(WriteFileAtomically(dir.File("no/such/folder/x"), std::string("y")), EFileError);
}

TEST(SafeWrite, NewFilesFollowTheUmaskWhichStaysAsItWas)
{
    TempDir dir;
    // umask returns the previous mask. old is put back below, and after shows whether the writer
    // left 027 in place.
    const mode_t old = umask(027);
    WriteFileAtomically(dir.File("new.txt"), std::string("x"));
    const mode_t after = umask(old);
    EXPECT_EQ(after, 027u);
    struct stat st {};
    ASSERT_EQ(stat(dir.File("new.txt").c_str(), &st), 0);
    // Umask 027 removes group write and every permission for others, so 0640 is expected.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeWrite, AWriteThatFailsHalfwayClosesAndRemovesItsTemporaryFile)
{
    TempDir dir;
    const auto target = dir.File("picture.bmp");
    WriteWholeFile(target, "old");
    // A file size limit makes the write fail after its first bytes, as a full disk would.
    struct rlimit oldLimit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; ignoring it
    // turns that into a failed write.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = oldLimit;
    // Only the soft limit is lowered, so it can be raised back without privileges. 5000 bytes
    // against a limit of 1000 makes the write stop partway.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Counted after the limit is set and right before the call, so a descriptor left open by the
    // writer shows as a difference.
    const int before = OpenDescriptors();
    std::string error;
    try {
        WriteFileAtomically(target, std::string(5000, 'n'));
    } catch (const EFileError& e) {
        error = e.what();
    }
    const int after = OpenDescriptors();
    // Limit and handler are restored before the expectations, because a failing EXPECT does not
    // stop the test.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    // The message must report a failed write, not just any EFileError.
    EXPECT_NE(error.find("write failed"), std::string::npos) << error;
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}

TEST(SafeWrite, ANewFileNeverReplacesOneThatIsThere)
{
    TempDir dir;
    const auto target = dir.File("NHM_001.jpg");
    const std::string first = "first picture";
    // Returns true when it creates the file and false, without throwing, when the target already
    // exists; a missing folder still throws.
    EXPECT_TRUE(WriteNewFileAtomically(target, first.data(), first.size()));
    EXPECT_EQ(ReadWholeFile(target), first);
    const std::string second = "second picture";
    EXPECT_FALSE(WriteNewFileAtomically(target, second.data(), second.size()));
    EXPECT_EQ(ReadWholeFile(target), first);
    EXPECT_EQ(FilesIn(dir.Path()), 1); // no temporary left behind either way
    EXPECT_THROW(WriteNewFileAtomically(dir.File("no/such/folder/x"), first.data(), first.size()), EFileError);
}
