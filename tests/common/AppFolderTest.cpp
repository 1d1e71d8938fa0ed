/*
 * Tests how the application chooses the folders it reads program files from and writes its own
 * files to. The first test points KAVELO_HOME at a temporary folder through ScopedHome, checks
 * that the folder queries follow it, and checks that ProgramFile falls back to the executable's
 * folder for a file that is not there. WrittenFilesFolder takes TFolderFacts values directly, so
 * each rule is checked without touching the real environment. InstallationPrefix is checked
 * against a folder tree that the test builds one step at a time.
 */
#include "common/AppFolder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(AppFolder, HomeVariableReplacesTheExecutableFolder)
{
    TempDir dir;
    {
        ScopedHome home(dir.Path().string());
        EXPECT_EQ(ApplicationFolder(), dir.Folder());
        EXPECT_EQ(ProgramFilesFolder(TProgramFiles::Libraries), dir.Folder());
        EXPECT_EQ(ProgramFilesFolder(TProgramFiles::Programs), dir.Folder());
        EXPECT_EQ(ProgramFilesFolder(TProgramFiles::Help), dir.Folder() + "help/");
        // A file missing there comes from the installation.
        EXPECT_EQ(ProgramFile(TProgramFiles::Programs, "SetupWizard"), ExecutableFolder() + "SetupWizard");
        WriteWholeFile(dir.File("SetupWizard"), "#!/bin/sh\n");
        EXPECT_EQ(ProgramFile(TProgramFiles::Programs, "SetupWizard"), dir.Folder() + "SetupWizard");
    }
    // Unsetting the variable here keeps the rest of the test independent of any KAVELO_HOME the
    // test run inherited.
    unsetenv("KAVELO_HOME");
    // The test programs run from the build folder: portable, all in one place.
    EXPECT_EQ(ApplicationFolder(), ExecutableFolder());
    EXPECT_EQ(ExecutableFolder().back(), '/');
    EXPECT_EQ(InstalledFolder(TProgramFiles::Libraries), ExecutableFolder());
    EXPECT_EQ(InstalledFolder(TProgramFiles::Help), ExecutableFolder() + "help/");
}

TEST(AppFolder, WrittenFilesGoWhereTheUserMayWrite)
{
    struct Case {
        const char* what;
        TFolderFacts facts;
        const char* folder;
    };
    // Each row gives the facts by position, then the expected folder. A trailing slash is added
    // when missing ("/data/kv" gives "/data/kv/"), but it is not doubled ("/home/u/" gives
    // "/home/u/.config/Kavelo/").
    const Case cases[] = {
        {"KAVELO_HOME wins", {"/data/kv", "/opt/k/bin/", true, false, "/x", "/home/u"}, "/data/kv/"},
        {"portable build folder", {"", "/src/build/bin/", false, true, "/x", "/home/u"}, "/src/build/bin/"},
        {"installed, though writable", {"", "/usr/local/bin/", true, true, "", "/root"}, "/root/.config/Kavelo/"},
        {"read-only folder", {"", "/mnt/cd/kavelo/", false, false, "", "/home/u/"}, "/home/u/.config/Kavelo/"},
        {"XDG_CONFIG_HOME", {"", "/opt/k/bin/", true, false, "/home/u/cfg", "/home/u"}, "/home/u/cfg/Kavelo/"},
        {"relative XDG_CONFIG_HOME is ignored", {"", "/opt/k/bin/", true, false, "cfg", "/home/u"},
         "/home/u/.config/Kavelo/"},
        {"no home at all", {"", "/opt/k/bin/", true, false, "", ""}, "/opt/k/bin/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrittenFilesFolder(c.facts), c.folder) << c.what;
}

TEST(AppFolder, AnInstallationIsRecognisedByItsLayout)
{
    TempDir prefix;
    std::filesystem::create_directories(prefix.Path() / "bin");
    std::filesystem::create_directories(prefix.Path() / "build" / "bin");
    // A bin folder alone is not enough; the prefix is recognised only after share/kavelo exists
    // beside it.
    EXPECT_EQ(InstallationPrefix(prefix.File("bin")), "") << "no share/kavelo yet";
    std::filesystem::create_directories(prefix.Path() / "share" / "kavelo");
    EXPECT_EQ(InstallationPrefix(prefix.File("bin")), prefix.Folder());
    EXPECT_EQ(InstallationPrefix(prefix.File("bin") + "/"), prefix.Folder());
    // build/bin is refused because its parent, build, holds no share/kavelo, even though the
    // folder above does.
    EXPECT_EQ(InstallationPrefix(prefix.File("build/bin")), "");
    // Passing the prefix itself instead of its bin folder gives an empty result.
    EXPECT_EQ(InstallationPrefix(prefix.Folder()), "");
}
