/*
 * Checks that F1 opens the help contents from the information window but opens nothing from the
 * about box.
 */
#include "app/uAbout.h"
#include "app/uInfo.h"
#include "shell/HHComp.h"

#include "HelpTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpKey, F1InTheInformationWindowOpensTheContentsTheAboutBoxHasNone)
{
    TempDir home;
    ScopedHome scoped(home.Folder());
    CopyHelpTo(home);
    THHComp help;

    TfrmInfo info;
    PressF1In(&info);
    ASSERT_TRUE(help.HelpWindow());
    EXPECT_TRUE(help.HelpWindow()->isVisible());
    info.hide();

    // Closing the help first lets a null help window show the about box opened none.
    help.CloseAll();
    TfrmAbout about;
    PressF1In(&about);
    EXPECT_EQ(help.HelpWindow(), nullptr);
}

} // namespace
