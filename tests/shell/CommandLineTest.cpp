/*
 * Runs TCommandLine::Parse over a table of argument lists. As the cases show, the no-camera switch
 * counts in any letter case but only as the first argument. "debug" followed by another argument
 * sets DebugLog and makes that argument the picture, and a lone argument that is not the switch is
 * taken as the picture, even "DEBUG".
 */
#include "shell/CommandLine.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct TLineCase {
    QStringList Arguments;
    QString PictureFile;
    bool NoCamera;
    bool DebugLog;
};

class CommandLineCases : public ::testing::TestWithParam<TLineCase> {};

TEST_P(CommandLineCases, SwitchesAndThePictureComeFromTheirPlaces)
{
    const TLineCase c = GetParam();
    const TCommandLine line = TCommandLine::Parse(c.Arguments);
    // Fields are compared one by one so a failure names the field that differs.
    EXPECT_EQ(line.PictureFile, c.PictureFile);
    EXPECT_EQ(line.NoCamera, c.NoCamera);
    EXPECT_EQ(line.DebugLog, c.DebugLog);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineCases,
    ::testing::Values(TLineCase{{}, "", false, false}, TLineCase{{"-NOCAMERA"}, "", true, false},
                      TLineCase{{"-nocamera", "/x/pic.jpg"}, "/x/pic.jpg", true, false},
                      TLineCase{{"/x/pic.jpg"}, "/x/pic.jpg", false, false},
                      // the switch counts only first; last it is no picture either
                      TLineCase{{"/x/pic.jpg", "-NoCamera"}, "", false, false},
                      TLineCase{{"debug", "/x/pic.tif"}, "/x/pic.tif", false, true},
                      // alone, DEBUG is taken for a picture's name
                      TLineCase{{"DEBUG"}, "DEBUG", false, false}));

} // namespace
