#include "common/Exception.h"
#include "common/SafeWrite.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(SafeWrite, ReplacesTheFileAndLeavesNoTemporaryBehind)
{
    TempDir dir;
    const auto target = dir.File("config.xml");
    WriteWholeFile(target, "old");
    WriteFileAtomically(target, std::string("new content"));
    EXPECT_EQ(ReadWholeFile(target), "new content");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1);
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
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeWrite, AFailedWriteRaisesAndLeavesTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    TempDir dir;
    const auto target = dir.File("config.xml");
    WriteWholeFile(target, "old");
    chmod(dir.Path().c_str(), 0555);
    EXPECT_THROW(WriteFileAtomically(target, std::string("new")), EFileError);
    chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(ReadWholeFile(target), "old");
}

TEST(SafeWrite, AMissingFolderRaisesAFileError)
{
    TempDir dir;
    EXPECT_THROW(WriteFileAtomically(dir.File("no/such/folder/x"), std::string("y")), EFileError);
}
