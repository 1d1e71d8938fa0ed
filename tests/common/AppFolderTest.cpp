#include "common/AppFolder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

TEST(AppFolder, HomeVariableReplacesTheExecutableFolder)
{
    TempDir dir;
    {
        ScopedHome home(dir.Path().string());
        EXPECT_EQ(ApplicationFolder(), dir.Folder());
    }
    unsetenv("KAVELO_HOME");
    EXPECT_EQ(ApplicationFolder(), ExecutableFolder());
    EXPECT_EQ(ExecutableFolder().back(), '/');
}
